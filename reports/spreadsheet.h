#pragma once
// Spreadsheet output: reports write their cells here and "show" the result.
//
// The workbook is collected in memory and written as a real .xlsx file
// (libxlsxwriter) when it is shown: into the user's documents folder under
// a name that tells what it is and when, never over an earlier file, and
// then opened with the desktop's spreadsheet application.
//
// Operations answer as the callers expect: open and write give 1 on
// success and -1 on failure (after a message box), show always gives 1.
// Sheets and cells are counted from 1. A new workbook has one sheet.
//
// Values: text that reads as a number ("12", "-3,5", "0.25") is written as
// a number, anything else as text; with the as-text flag the cell gets the
// text format and keeps what was written ("007" stays "007").

#include <QDateTime>
#include <QMap>
#include <QString>
#include <functional>

namespace reports {

class Spreadsheet {
public:
    // title names the saved file: "<title> <yyyy-MM-dd HH-mm-ss>.xlsx".
    explicit Spreadsheet(QString title = QStringLiteral("Отчет"));

    // Starts a new workbook. A file name cannot be opened (the program only
    // writes workbooks): it is refused with the open failure message.
    int open(const QString &fileName = QString());

    // Plain writer.
    int writeCell(int sheet, int column, int row, const QString &text);
    // Formatted writer.
    int writeCell(int sheet, int column, int row, const QString &text, bool asText, bool autoFit, bool bold);

    // Saves the workbook and opens it (visible) with the desktop's
    // application; without one, a message names the file. Nothing happens
    // before open. Always 1.
    int show(bool visible = true);

    // Where the last show saved the workbook (empty when it could not).
    QString savedFile() const { return m_saved; }

    // Writes the workbook into path; false when the file cannot be created.
    bool saveAs(const QString &path) const;

    // The folder saved workbooks (and reports saved as PDF) go to: the
    // user's documents unless a test set another.
    static QString outputFolderPath();

    // Test seams: the folder the workbooks go to (default: documents), and
    // what opens a saved file (default: the desktop's handler).
    static void setOutputFolder(const QString &folder);
    static void setOpener(std::function<bool(const QString &path)> opener);
    static void setClock(std::function<QDateTime()> clock);

    // True when text is written as a number: optional minus, digits,
    // optional decimal point or comma with digits.
    static bool looksNumeric(const QString &text);
    static double numericValue(const QString &text);

private:
    struct Cell {
        QString text;
        bool asText = false;
        bool bold = false;
    };
    using Key = QPair<int, int>;                 // row, column (1-based)
    struct Sheet {
        QMap<Key, Cell> cells;
        QMap<int, int> fittedWidths;             // column -> characters
    };

    QString freshFileName() const;

    QString m_title;
    bool m_opened = false;
    QList<Sheet> m_sheets;
    QString m_saved;
};

} // namespace reports
