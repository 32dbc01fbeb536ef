#include "reports/timesheet_output.h"

#include "data/dataset.h"
#include "reports/spreadsheet.h"

#include <QCoreApplication>
#include <QMap>
#include <algorithm>

TForm15 *Form15 = nullptr;

namespace reports {

namespace {

constexpr int kDays = 31;

QString dayField(int day) { return QStringLiteral("sd%1").arg(day); }

// Opens the lists that are not open yet for the month; closes those again.
class OpenedForMonth {
public:
    OpenedForMonth(int month, int year, const QList<data::Dataset *> &shifts)
    {
        for (data::Dataset *ds : shifts) {
            if (ds->Active())
                continue;
            ds->SetParam(QStringLiteral("mnth"), month);
            ds->SetParam(QStringLiteral("yea"), year);
            ds->Open();
            m_opened.append(ds);
        }
    }
    ~OpenedForMonth()
    {
        for (data::Dataset *ds : m_opened)
            ds->Close();
    }
private:
    QList<data::Dataset *> m_opened;
};

double rowTotal(const Context &c)
{
    double total = 0;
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
    return month >= 1 && month <= 12 ? names[month - 1] : QString();
}

QString monthHeading(int month, int year) { return QStringLiteral("%1 %2 г.").arg(monthName(month)).arg(year); }

Table timeSheetTable(int month, int year, const QList<data::Dataset *> &shifts)
{
    const OpenedForMonth open(month, year, shifts);
    struct Worker { QString name; QList<double> hours = QList<double>(kDays, 0.0); };
    QMap<qint64, Worker> workers;
    for (data::Dataset *ds : shifts) {
        for (int r = 0; r < ds->RecordCount(); ++r) {
            Worker &w = workers[ds->FieldAt(r, ds->FieldIndex(QStringLiteral("w_id"))).AsLargeInt()];
            w.name = ds->FieldAt(r, ds->FieldIndex(QStringLiteral("fio"))).AsString();
            for (int day = 1; day <= kDays; ++day)
                w.hours[day - 1] += ds->FieldAt(r, ds->FieldIndex(QStringLiteral("d%1").arg(day))).AsFloat();
        }
    }
    QList<Worker> ordered = workers.values();
    std::stable_sort(ordered.begin(), ordered.end(), [](const Worker &a, const Worker &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    Table t;
    t.fields.append(QStringLiteral("fio"));
    for (int day = 1; day <= kDays; ++day)
        t.fields.append(dayField(day));
    for (const Worker &w : ordered) {
        QVariantList row{w.name};
        for (double h : w.hours)
            row.append(h);
        t.rows.append(row);
    }
    return t;
}

TForm15::TForm15() { Form15 = this; }

Layout TForm15::layout() const
{
    constexpr double nameWidth = 45, dayWidth = 6.5, totalLeft = nameWidth + kDays * dayWidth;
    Layout l;
    l.title = QStringLiteral("Табель");
    l.orientation = QPageLayout::Landscape;
    l.headerOnEveryPage = true;
    l.fitWholePage = true;
    l.fontPoints = 7;
    const QString heading = QRLabel33;
    l.header.height = 6;
    l.header.items.append({0, nameWidth, [heading](const Context &) { return heading; }, Qt::AlignLeft, true});
    l.detail.height = 5;
    l.detail.items.append({0, nameWidth, [](const Context &c) { return c.text(QStringLiteral("fio")); }});
    for (int day = 1; day <= kDays; ++day) {
        const double left = nameWidth + (day - 1) * dayWidth;
        const QString title = QString::number(day);
        l.header.items.append({left, dayWidth, [title](const Context &) { return title; }, Qt::AlignHCenter, true});
        l.detail.items.append({left, dayWidth, [day](const Context &c) { return c.text(dayField(day)); }, Qt::AlignHCenter});
    }
    l.header.items.append({totalLeft, 20, [](const Context &) { return QStringLiteral("Итого"); }, Qt::AlignRight, true});
    l.detail.items.append({totalLeft, 20, [](const Context &c) { return formatPlain(rowTotal(c)); }, Qt::AlignRight, true});
    return l;
}

void TForm15::previewMonth(int month, int year, const QList<data::Dataset *> &shifts)
{
    const Table rows = timeSheetTable(month, year, shifts);
    QRLabel33 = monthHeading(month, year);
    preview(layout(), rows);
}

int exportTimeSheet(int month, int year, const QList<data::Dataset *> &shifts, Spreadsheet &book,
                    const std::function<void(int, int)> &progress)
{
    const Table rows = timeSheetTable(month, year, shifts);
    if (book.open() != 1)
        return -1;
    const int total = int(rows.rows.size());
    if (progress)
        progress(0, total);
    book.writeCell(1, 1, 1, monthName(month) + QLatin1Char(' ') + QString::number(year), true, true, true);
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
        QCoreApplication::processEvents();
    }
    book.show(true);
    return 1;
}

} // namespace reports
