#pragma once
// The hour time sheet of a month on paper (Form15, landscape) and in a
// spreadsheet: one row per worker with the hours of each day summed over
// the three shifts, and the row total.
//
// Both take the month, the year and the shift lists of the time-sheet
// screen (DataModule6's H_Tabel_1..3). A list that is not open is opened
// for the month and closed again afterwards.
//
// The time-sheet screen's two buttons:
//   const QList<data::Dataset *> shifts{&DataModule6->H_Tabel_1, &DataModule6->H_Tabel_2, &DataModule6->H_Tabel_3};
//   Form15->previewMonth(month, year, shifts);                                  // "Печать"
//   reports::Spreadsheet book(QStringLiteral("Табель ") + reports::monthHeading(month, year));
//   reports::exportTimeSheet(month, year, shifts, book, [this](int k, int n) {  // "Excel"
//       ui.Button2->setText(QStringLiteral("Excel (%1 из %2)").arg(k).arg(n));
//   });

#include "reports/banded.h"

#include <QObject>
#include <functional>

namespace data { class Dataset; }

namespace reports {

class Spreadsheet;

QString monthName(int month);                       // "Январь" ... "Декабрь"
QString monthHeading(int month, int year);          // "Март 2021 г."

// Fields fio, sd1 .. sd31: one row per worker (by w_id), ordered by name.
Table timeSheetTable(int month, int year, const QList<data::Dataset *> &shifts);

class TForm15 : public QObject {
    Q_OBJECT
public:
    TForm15();
    QString QRLabel33 = QStringLiteral("Данные за:");   // the period heading
    Layout layout() const;
    // "Печать" of the time sheet: heading, rows and the print preview.
    void previewMonth(int month, int year, const QList<data::Dataset *> &shifts);
};

// "Excel" of the time sheet, written into book (opened here); progress(k, n)
// after each worker. Returns -1 when the workbook cannot be opened.
int exportTimeSheet(int month, int year, const QList<data::Dataset *> &shifts, Spreadsheet &book,
                    const std::function<void(int done, int total)> &progress = {});

} // namespace reports

using reports::TForm15;
extern TForm15 *Form15;
