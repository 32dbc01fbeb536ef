/*
 * Screen for picking a period and a product kind, then printing one of five layout reports or
 * exporting output to a spreadsheet. Each report button closes that layout's query, sets its
 * `data1`/`data2` parameters and kind filter, opens it under a wait cursor, writes the title,
 * previews and closes it again. The export runs its own grouped query over the same period and
 * writes one sheet row per record below a header row. The global `Form16`…`Form25` layouts and
 * `DataModule6` must exist before a button is clicked.
 */
#include "reports/report_screen.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/app.h"
#include "reports/banded.h"
#include "reports/layouts.h"
#include "reports/spreadsheet.h"

#include <QCoreApplication>
#include <cmath>

TForm18 *Form18 = nullptr;

namespace {

// Sums good pieces (`kol_vo` minus `brak`) per item, colour, kind and operation type, with mass as
// item mass times that sum. Dates run from `data1` inclusive to `data2` exclusive.
const char16_t *const k_XLS_Rep = uR"SQL(select sum(smena.kol_vo-smena.brak) as kolvo, vid_oper.vid, inventory_items.nom, oper.naimen, color,inventory_items.massa*sum(smena.kol_vo-smena.brak) as mass  from accounts_dep.smena,accounts_dep.inventory_items,accounts_dep.vid_oper, accounts_dep.oper where inventory_items.id=smena.i_id and vid_oper.id=oper.vid and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1  group by inventory_items.nom,color, oper.naimen, vid_oper.vid, inventory_items.massa order by inventory_items.nom)SQL";

QString shortDate(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

// Column 2 of the export: the operation with the paint it was done in.
QString operationWithColour(const QString &vid, int color)
{
    // Colour 1 marks primer and larger numbers are printed; 0 or negative leaves the operation
    // bare.
    if (color == 1)
        return vid + QStringLiteral(" (грунт)");
    if (color > 1)
        return vid + QStringLiteral(" (цвет: %1)").arg(color);
    return vid;
}

} // namespace

TForm18::TForm18(QWidget *parent)
    : TForm(parent), XLS_Rep(&DataModule6->ADO_DB, this)
{
    // Sets the global pointer before `FormCreate` and before any click can use it.
    Form18 = this;
    ui.setupUi(this);
    setCancelButton(ui.Button5);
    XLS_Rep.SetSQL(QString::fromUtf16(k_XLS_Rep));
    platform::onClick(ui.Button4, this, [this] {
        printReport(*Form16, QStringLiteral("   Отчет по рабочим за период с "), false);
    });
    platform::onClick(ui.Button2, this, [this] {
        printReport(*Form17, QStringLiteral("   Отчет по продукции за период с "), false);
    });
    platform::onClick(ui.Button1, this, [this] {
        printReport(*Form20, QStringLiteral("   Детальный отчет по рабочим за период с "), true);
    });
    platform::onClick(ui.Button3, this, [this] {
        printReport(*Form21, QStringLiteral("   Детальный отчет по продукции за период с "), false);
    });
    platform::onClick(ui.Button7, this, [this] {
        printReport(*Form25, QStringLiteral("   Детальный отчет по заявкам за период с "), false);
    });
    platform::onClick(ui.Button6, this, [this] { Button6Click(); });
    platform::onClick(ui.Button5, this, [this] { Close(); });
    FormCreate();
}

// A day in March gives 1 February to 1 March; with the export query's `data<:data2`, that covers
// all of February and no day of March.
TForm18::Period TForm18::previousMonth(const QDate &today)
{
    const QDate thisMonth(today.year(), today.month(), 1);
    return {thisMonth.addMonths(-1), thisMonth};
}

void TForm18::openForPeriod(const QDate &from, const QDate &to)
{
    ui.DTPicker1->setDate(from);
    ui.DTPicker2->setDate(to);
    ShowModal();
}

QString TForm18::kindFilter() const
{
    // Button 2 keeps kind 0, which `productKindText` prints as finished goods. Button 3 keeps kind
    // 1. Otherwise there is no filter.
    if (ui.RadioButton2->isChecked())
        return QStringLiteral("naimen=0");
    if (ui.RadioButton3->isChecked())
        return QStringLiteral("naimen=1");
    return {};
}

void TForm18::setPeriodAndKind(data::Dataset &query) const
{
    query.SetParam(QStringLiteral("data1"), ui.DTPicker1->date());
    query.SetParam(QStringLiteral("data2"), ui.DTPicker2->date());
    const QString filter = kindFilter();
    if (!filter.isEmpty())
        query.SetFilter(filter);
    // Filtering is switched off when there is no filter, so a kind chosen in an earlier run does
    // not linger on the reused query.
    query.SetFiltered(!filter.isEmpty());
}

void TForm18::printReport(reports::ReportLayout &layout, const QString &heading, bool closeFirst)
{
    data::Dataset &query = layout.query();
    if (closeFirst)
        query.Close();
    query.Close();                       // a new period is read afresh
    setPeriodAndKind(query);
    {
        platform::WaitCursor wait;
        query.Open();
    }
    // The title ends as "… с dd.MM.yyyy по dd.MM.yyyy" from the two pickers.
    layout.QRLabel1 = heading + shortDate(ui.DTPicker1->date()) + QStringLiteral(" по ") + shortDate(ui.DTPicker2->date());
    layout.preview();
    // The query is closed after the preview returns, so each run rereads the data.
    query.Close();
}

// Fills columns 1–5 of one row from the current record. The quantity is rounded to a whole number,
// and the mass goes through `formatPlain`.
void TForm18::writeExportRow(reports::Spreadsheet &book, int row)
{
    const auto f = [this](const char *name) { return XLS_Rep.FieldByName(QString::fromLatin1(name)); };
    book.writeCell(1, 1, row, f("nom").AsString());
    book.writeCell(1, 2, row, operationWithColour(f("vid").AsString(), f("color").AsInteger()));
    book.writeCell(1, 3, row, reports::productKindText(f("naimen").AsInteger()));
    book.writeCell(1, 4, row, reports::formatPlain(f("mass").AsFloat()));
    book.writeCell(1, 5, row, QString::number(qRound64(f("kolvo").AsFloat())));
}

void TForm18::Button6Click()
{
    platform::WaitCursor wait;
    XLS_Rep.Close();
    setPeriodAndKind(XLS_Rep);
    XLS_Rep.Open();
    reports::Spreadsheet book(QStringLiteral("Выпуск по продукции %1-%2")
                                  .arg(shortDate(ui.DTPicker1->date()), shortDate(ui.DTPicker2->date())));
    // Any result from `open` other than 1 abandons the export and releases the query.
    if (book.open() != 1) {
        XLS_Rep.Close();
        return;
    }
    const int total = XLS_Rep.RecordCount();
    ui.Button6->setText(QStringLiteral("Excel (0 из %1)").arg(total));
    const QStringList titles{QStringLiteral("Наименование"), QStringLiteral("Операция"), QStringLiteral("Вид продукции"),
                             QStringLiteral("Коробки"), QStringLiteral("Кол-во")};
    for (int c = 0; c < titles.size(); ++c)
        book.writeCell(1, c + 1, 1, titles[c]);
    // The caption counts the rows while they are written; once the workbook
    // is open it is the plain "Excel" again.
    for (int written = 1; written <= total; ++written) {
        // Records are numbered from 1, and each is written one row lower to leave row 1 for the
        // headings: record 1 goes to row 2.
        XLS_Rep.SetRecNo(written);
        writeExportRow(book, written + 1);
        ui.Button6->setText(QStringLiteral("Excel (%1 из %2)").arg(written).arg(total));
        // Lets the button caption repaint between rows.
        QCoreApplication::processEvents();
    }
    book.show(true);
    XLS_Rep.Close();
    ui.Button6->setText(QStringLiteral("Excel"));
}
