#pragma once
// The hour time sheet of a month on paper (Form15, landscape) and in a
// spreadsheet: one row per worker with every hour the time sheet holds for
// that worker in the month -- the rows of all shifts, overtime (shift 4)
// and time-rate work (kinds 7777 and 7778) added up day by day -- and the
// row total. The screen shows the shifts one per tab; the paper is the
// worker's whole month, so its heading says what it adds up. The same sums
// are the earnings grid's "Общий табель".
//
// The time-sheet screen's two buttons:
//   Form15->previewMonth(month, year);                                  // "Печать"
//   reports::Spreadsheet book(QStringLiteral("Табель ") + reports::monthHeading(month, year));
//   reports::exportTimeSheet(month, year, book, [this](int k, int n) {  // "Excel"
//       ui.Button2->setText(QStringLiteral("Excel (%1 из %2)").arg(k).arg(n));
//   });

#include "data/dataset.h"
#include "reports/banded.h"

#include <QObject>
#include <functional>

namespace reports {

class Spreadsheet;

QString monthName(int month);                       // "Январь" ... "Декабрь"
QString monthHeading(int month, int year);          // "Март 2021 г."
// What the paper adds up, after the month: " — все часы: смены 1–3, ..."
QString timeSheetScope();

// Fields fio, sd1 .. sd31: one row per worker, ordered by name (Form15's
// H_Tabel, opened for the month and closed again).
Table timeSheetTable(int month, int year);

class TForm15 : public QObject {
    Q_OBJECT
public:
    TForm15();
    QString QRLabel33 = QStringLiteral("Данные за:");   // the period heading
    // Parameters mnth and yea: every time-sheet row of each worker in the
    // month summed per day.
    data::Dataset H_Tabel;
    Layout layout() const;
    // "Печать" of the time sheet: heading, rows and the print preview.
    void previewMonth(int month, int year);
};

// "Excel" of the time sheet, written into book (opened here); progress(k, n)
// after each worker. Returns -1 when the workbook cannot be opened.
int exportTimeSheet(int month, int year, Spreadsheet &book,
                    const std::function<void(int done, int total)> &progress = {});

} // namespace reports

using reports::TForm15;
extern TForm15 *Form15;
