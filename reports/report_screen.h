#pragma once
// "Отчеты" (Form18): the summary reports on shift output for a period, five
// printed reports and the output by product as a spreadsheet.
//
// The period is half-open: from the "с" date up to, not including, the
// "по" date. The product kind narrows every report: all, finished products
// (naimen=0) or blanks (naimen=1).

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_report_screen.h"

#include <QDate>

namespace reports { class ReportLayout; class Spreadsheet; }

class TForm18 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm18(QWidget *parent = nullptr);

    struct Period { QDate from; QDate to; };
    // The previous calendar month as a half-open period: in January,
    // 1 December of the previous year to 1 January.
    static Period previousMonth(const QDate &today);

    // What the shift journal's "Сводные отчеты" does.
    void openForPeriod(const QDate &from, const QDate &to);

    // Row filter of the chosen product kind; empty for all.
    QString kindFilter() const;

    data::Dataset XLS_Rep;

private:
    void printReport(reports::ReportLayout &layout, const QString &heading, bool closeFirst);
    void setPeriodAndKind(data::Dataset &query) const;
    void Button6Click();
    void writeExportRow(reports::Spreadsheet &book, int row);

    Ui::TForm18 ui;
};

extern TForm18 *Form18;
