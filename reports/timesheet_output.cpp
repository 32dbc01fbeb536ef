/*
 * Builds a month's time sheet from a summed query and lays it out for the print preview or a
 * spreadsheet. TForm15's constructor registers itself as Form15 and gives H_Tabel its SQL;
 * timeSheetTable goes through that pointer, so a TForm15 must exist before either output runs.
 * timeSheetTable opens the dataset with the month and year, copies the rows into a Table and
 * closes it. The print path sets QRLabel33 before building the layout that reads it, while the
 * export writes the same columns into a Spreadsheet. Both compute the row total from the 31 day
 * fields of the Table rather than in SQL.
 */
#include "reports/timesheet_output.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "reports/spreadsheet.h"

#include <QCoreApplication>
#include <algorithm>

TForm15 *Form15 = nullptr;

namespace reports {

namespace {

// Every month gets 31 day columns, whatever its length.
constexpr int kDays = 31;

QString dayField(int day) { return QStringLiteral("sd%1").arg(day); }

// Every row of the month counts, whatever its shift or kind: the paper is
// the worker's whole month. Grouped by the person as well as the name, so
// two workers of the same name keep their own rows.
QString timeSheetSql()
{
    QStringList sums;
    for (int day = 1; day <= kDays; ++day)
        sums << QStringLiteral("sum(d%1) as sd%1").arg(day);
    // Grouping by person.id separates namesakes; fio is grouped too because it is selected, and
    // ordering by person.id after fio keeps namesakes in a fixed order.
    return QStringLiteral("select person.s_caption fio,%1 from accounts_dep.h_tabel, cmn_contractor.person person "
                          "where h_tabel.w_id=person.s_code::t_integer and month=:mnth and year=:yea "
                          "group by person.id, fio order by fio, person.id")
        .arg(sums.join(QLatin1Char(',')));
}

double rowTotal(const Context &c)
{
    double total = 0;
    // Day sums of 8, 8 and 4 on three days and 0 on the rest give 20.
    for (int day = 1; day <= kDays; ++day)
        total += c.number(dayField(day));
    return total;
}

} // namespace

QString monthName(int month)
{
    static const QStringList names{
        QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"), QStringLiteral("Апрель"),
        QStringLiteral("Май"), QStringLiteral("Июнь"), QStringLiteral("Июль"), QStringLiteral("Август"),
        QStringLiteral("Сентябрь"), QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
    // A month outside 1..12 gives an empty name instead of indexing past the list, so
    // monthHeading(13, 2021) reads " 2021 г.".
    return month >= 1 && month <= 12 ? names[month - 1] : QString();
}

QString monthHeading(int month, int year) { return QStringLiteral("%1 %2 г.").arg(monthName(month)).arg(year); }

QString timeSheetScope()
{
    return QStringLiteral(" — все часы работника: смены 1–3, переработка, хоз. и ср. сдельные работы");
}

Table timeSheetTable(int month, int year)
{
    data::Dataset &rows = Form15->H_Tabel;
    // Closed before the parameters are set and again after the copy; callers get only the Table,
    // never the open dataset.
    rows.Close();
    rows.SetParam(QStringLiteral("mnth"), month);
    rows.SetParam(QStringLiteral("yea"), year);
    rows.Open();
    Table t = Table::fromDataset(rows);
    rows.Close();
    return t;
}

TForm15::TForm15() : H_Tabel(&DataModule6->ADO_DB, this)
{
    // The most recently constructed TForm15 becomes Form15, which timeSheetTable reads.
    Form15 = this;
    H_Tabel.SetSQL(timeSheetSql());
}

Layout TForm15::layout() const
{
    // 45 for the name plus 31 × 6.5 = 201.5 puts the total column at 246.5; with its width of 20
    // it ends at 266.5, inside the 277 the heading spans.
    constexpr double nameWidth = 45, dayWidth = 6.5, totalLeft = nameWidth + kDays * dayWidth;
    Layout l;
    l.title = QStringLiteral("Табель");
    l.orientation = QPageLayout::Landscape;
    l.headerOnEveryPage = true;
    l.fitWholePage = true;
    l.fontPoints = 7;
    // The heading has a line of its own across the page: it says the month
    // and what is added up, which the day columns' width would cut.
    const QString heading = QRLabel33;
    constexpr double line = 5, pageWidth = 277;
    // Two lines: the heading takes the first, the day numbers and "Итого" the second.
    l.header.height = 2 * line;
    // The heading text is captured by value when layout() runs, so QRLabel33 must already hold the
    // month's heading.
    l.header.items.append({0, pageWidth, [heading](const Context &) { return heading; }, Qt::AlignLeft, true, 0, line});
    l.detail.height = 5;
    l.detail.items.append({0, nameWidth, [](const Context &c) { return c.text(QStringLiteral("fio")); }});
    for (int day = 1; day <= kDays; ++day) {
        const double left = nameWidth + (day - 1) * dayWidth;
        const QString title = QString::number(day);
        l.header.items.append({left, dayWidth, [title](const Context &) { return title; }, Qt::AlignHCenter, true, line});
        l.detail.items.append({left, dayWidth, [day](const Context &c) { return c.text(dayField(day)); }, Qt::AlignHCenter});
    }
    l.header.items.append({totalLeft, 20, [](const Context &) { return QStringLiteral("Итого"); }, Qt::AlignRight, true, line});
    // The total is recomputed from the row's day fields, not read from the query.
    l.detail.items.append({totalLeft, 20, [](const Context &c) { return formatPlain(rowTotal(c)); }, Qt::AlignRight, true});
    return l;
}

void TForm15::previewMonth(int month, int year)
{
    const Table rows = timeSheetTable(month, year);
    // Set before layout() is called, since layout copies it into the heading.
    QRLabel33 = QStringLiteral("Данные за: ") + monthHeading(month, year) + timeSheetScope();
    preview(layout(), rows);
}

int exportTimeSheet(int month, int year, Spreadsheet &book, const std::function<void(int, int)> &progress)
{
    const Table rows = timeSheetTable(month, year);
    // The rows are read before the workbook opens; -1 only when open refuses, and then nothing is
    // shown.
    if (book.open() != 1)
        return -1;
    const int total = int(rows.rows.size());
    // progress(0, total) lets the caller show the count before the first row, including 0 of 0 for
    // an empty month.
    if (progress)
        progress(0, total);
    // Row 1 holds the heading, row 2 the column titles, workers start at row 3; the name is column
    // 1, day d is column d + 1, the total is column 33.
    book.writeCell(1, 1, 1, monthName(month) + QLatin1Char(' ') + QString::number(year) + timeSheetScope(), true, true,
                   true);
    book.writeCell(1, 1, 2, QStringLiteral("Фамилия И.О."), true, true, true);
    for (int day = 1; day <= kDays; ++day)
        book.writeCell(1, day + 1, 2, QString::number(day), false, true, true);
    book.writeCell(1, kDays + 2, 2, QStringLiteral("Итого"), true, true, true);
    const QHash<QString, double> none;
    for (int r = 0; r < total; ++r) {
        const Context c(rows, r, none);
        book.writeCell(1, 1, r + 3, c.text(QStringLiteral("fio")), true, true, false);
        for (int day = 1; day <= kDays; ++day)
            book.writeCell(1, day + 1, r + 3, formatPlain(c.number(dayField(day))), false, true, false);
        book.writeCell(1, kDays + 2, r + 3, formatPlain(rowTotal(c)), false, true, false);
        if (progress)
            progress(r + 1, total);
        // Handling events after each row lets the progress text repaint during a long export.
        QCoreApplication::processEvents();
    }
    // show always returns 1, and a save failure is announced by its own message box.
    book.show(true);
    return 1;
}

} // namespace reports
