/*
 * Builds a monthly timesheet and earnings grid with four views: piece work, the time-rate kinds
 * 7777 and 7778, and all work together. showView applies one view's settings and points
 * ViewDataset at its query. It then sets the current month and year with signals blocked, opens
 * the year list, reloads once and shows the window modally. Each reload, whether from showView,
 * the month box or the year lookup, binds month, year and date-range parameters and reopens the
 * view. It then reopens the four total queries and re-marks the day columns. ViewDataset is null
 * outside showView, so reloads triggered then do nothing, and m_weekend is filled by markDays and
 * read by the grid's cell painter.
 */
#include "timesheet/earnings_grid.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dbgrid.h"
#include "platform/lookup.h"

#include <QSignalBlocker>

// Set by the constructor to the newly built form.
TForm78 *Form78 = nullptr;

namespace {

// "sum(coalesce(h.d1,0)) d1, ... d31 " — the day sums every view shares.
QString daySums()
{
    // Each day's sum goes through coalesce, so a day with no hours shows 0 instead of null; the
    // trailing space lets the following "from" fragment join directly, e.g. "...
    // sum(coalesce(h.d31,0)) d31 from ...".
    QStringList sums;
    for (int day = 1; day <= 31; ++day)
        sums << QStringLiteral("sum(coalesce(h.d%1,0)) d%1").arg(day);
    return sums.join(QStringLiteral(", ")) + QLatin1Char(' ');
}

QString pieceWorkSql()
{
    // Each subquery takes its own pair of date parameters: the odd one is the exclusive upper
    // bound and the even one the inclusive lower bound, as ComboBox1Change binds them;
    // average_price is 0 when total time is 0, so nothing is divided by zero.
    return QStringLiteral(
               "select p.s_caption fio, p.id,h.i_type, (select sum(s.time) from accounts_dep.smena s where "
               "s.data<:d_date1 and s.data>=:d_date2 and s.w_id=p.id) i_time, (select "
               "sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2)from accounts_dep.smena s where s.data<:d_date3 and "
               "s.data>=:d_date4 and s.w_id=p.id) f_price, (select case when coalesce(sum(s.time),0)::numeric(10,2)=0 "
               "then 0 else coalesce(sum((s.kol_vo-s.brak)*s.cena)/sum(time),0)::numeric(10,2) end from "
               "accounts_dep.smena s where s.data<:d_date5 and s.data>=:d_date6 and s.w_id=p.id) average_price,")
        + daySums()
        + QStringLiteral("from  cmn_contractor.person p, accounts_dep.h_tabel h where h.year=:i_year and "
                         "h.month=:i_month and h.w_id=p.id and i_type=0 group by p.id, p.s_caption, h.i_type order by fio");
}

// Auxiliary work (7777) and work at the average piece rate (7778): one row
// per worker and night flag.
QString timeRateSql(int kind)
{
    // The kind is substituted into both the subqueries and the outer filter; grouping by i_night
    // gives a worker one row for day work and one for night work, labelled by s_night.
    return QStringLiteral(
               "select p.s_caption fio, p.id,h.i_type, case when h.i_night=0 then 'дн.' else 'ноч.' end as s_night, "
               "h.i_night, (select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date1 and "
               "f.d_date>=:d_date2 and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) i_time, (select "
               "sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<:d_date3 and "
               "f.d_date>=:d_date4 and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) f_price, (select case when "
               "coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else "
               "coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end from accounts_dep.fatigue f where "
               "f.d_date<:d_date5 and f.d_date>=:d_date6 and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) "
               "average_price,")
               .arg(kind)
        + daySums()
        + QStringLiteral("from cmn_contractor.person p, accounts_dep.h_tabel h where h.year=:i_year and "
                         "h.month=:i_month and h.w_id=p.id and i_type=%1 group by p.id, p.s_caption, h.i_type, "
                         "h.i_night order by fio")
              .arg(kind);
}

QString allWorkSql()
{
    // There is no i_type filter, and piece and time-rate parts are each coalesced to 0, so a
    // worker with only one kind still gets a total; the query returns no s_night or average_price,
    // and the All view hides those columns while it is shown.
    return QStringLiteral(
               "select p.s_caption fio, p.id, coalesce((select sum(s.time) from accounts_dep.smena s where "
               "s.data<:d_date1 and s.data>=:d_date2 and s.w_id=p.id),0)+ coalesce((select sum(f.cnt) from "
               "accounts_dep.fatigue f where f.d_date<:d_date7 and f.d_date>=:d_date8 and f.id_p=p.id),0) i_time, "
               "coalesce((select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2)from accounts_dep.smena s where "
               "s.data<:d_date3 and s.data>=:d_date4 and s.w_id=p.id),0)+ coalesce((select "
               "sum(f.cnt*f.price)::numeric(10,2)from accounts_dep.fatigue f where f.d_date<:d_date5 and "
               "f.d_date>=:d_date6 and f.id_p=p.id),0) f_price,")
        + daySums()
        + QStringLiteral("from cmn_contractor.person p, accounts_dep.h_tabel h where h.year=:i_year and "
                         "h.month=:i_month and h.w_id=p.id group by p.id, p.s_caption order by fio");
}

// Only rows with a positive price and quantity count towards the piece-work total.
const char16_t *const k_price = uR"SQL(select sum((s.kol_vo-s.brak)*s.cena)::numeric(100,2) as price from accounts_dep.smena s where s.data<:d_date1 and s.data>=:d_date2 and s.cena>0 and s.kol_vo>0)SQL";
// Also the template for price8, which is derived from this text by replacing the id_o condition.
const char16_t *const k_price7 = uR"SQL(select sum(f.cnt*f.price)::numeric(100,2) as price from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 and f.cnt>0 and f.price>0 and f.id_o=7777)SQL";
// Piece work plus every time-rate entry; a part without rows counts as 0.
const char16_t *const k_all_price = uR"SQL(select (coalesce((select sum((s.kol_vo-s.brak)*s.cena)::numeric(100,2) from accounts_dep.smena s where s.data<:d_date1 and s.data>=:d_date2 and s.cena>0 and s.kol_vo>0),0) + coalesce((select sum(f.cnt*f.price) from accounts_dep.fatigue f where f.d_date<:d_date3 and f.d_date>=:d_date4 and f.cnt>0 and f.price>0),0))::numeric(20,2) as price)SQL";
// Feeds the year lookup, so only years that have timesheet rows can be chosen.
const char16_t *const k_q_year = u"select distinct ht.year from accounts_dep.h_tabel ht order by year";

const QColor k_totalColumns(225, 228, 255);
const QColor k_weekend(Qt::red);

} // namespace

// One view's window caption, dataset, base name-column width and whether the night and hour-price
// columns are shown.
struct TForm78::ViewSettings {
    QString caption;
    data::Dataset *dataset;
    int nameWidth;
    bool extraColumnsShown;             // " " and "Час (р.)"
};

// Every query runs on the shared connection held by DataModule6.
TForm78::TForm78(QWidget *parent)
    : TForm(parent),
      H_Tabel0(&DataModule6->ADO_DB, this), H_Tabel7777(&DataModule6->ADO_DB, this),
      H_Tabel7778(&DataModule6->ADO_DB, this), H_Tabel_all(&DataModule6->ADO_DB, this),
      price(&DataModule6->ADO_DB, this), price7(&DataModule6->ADO_DB, this), price8(&DataModule6->ADO_DB, this),
      all_price(&DataModule6->ADO_DB, this), q_year(&DataModule6->ADO_DB, this)
{
    Form78 = this;
    ui.setupUi(this);
    setCancelButton(ui.Button1);
    closeOn(ui.Button1);

    H_Tabel0.SetSQL(pieceWorkSql());
    H_Tabel7777.SetSQL(timeRateSql(7777));
    H_Tabel7778.SetSQL(timeRateSql(7778));
    H_Tabel_all.SetSQL(allWorkSql());
    price.SetSQL(QString::fromUtf16(k_price));
    price7.SetSQL(QString::fromUtf16(k_price7));
    // The replace only works while k_price7 contains exactly "f.id_o=7777"; otherwise price8 would
    // silently repeat price7.
    price8.SetSQL(QString::fromUtf16(k_price7).replace(QStringLiteral("f.id_o=7777"), QStringLiteral("f.id_o=7778")));
    all_price.SetSQL(QString::fromUtf16(k_all_price));
    q_year.SetSQL(QString::fromUtf16(k_q_year));

    // The box index runs 0 to 11, and ComboBox1Change adds 1 to turn it into the month number.
    ui.ComboBox1->addItems({QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
                            QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
                            QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
                            QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")});
    ui.cb_year->setKeyField(QStringLiteral("year"));
    ui.cb_year->setListField(QStringLiteral("year"));
    ui.cb_year->setListSource(&q_year);
    setUpColumns();

    // Connected before any view is chosen; ComboBox1Change returns at once while ViewDataset is
    // null.
    platform::on(ui.ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    // Another year reloads at once, like another month.
    platform::on(ui.cb_year, &platform::DBLookupComboboxEh::keyValueChanged, this, [this] {
        if (ViewDataset)
            ComboBox1Change();
    });
    FormCreate();
}

void TForm78::setUpColumns()
{
    // Column order is name, night flag, days 1 to 31, then the three totals, all shaded alike.
    platform::DBGridEh *grid = ui.DBGrid;
    grid->setTitlesBold(true);
    grid->addColumn(QStringLiteral("fio"), QStringLiteral("Фамилия И. О."), m_nameWidth);
    grid->addColumn(QStringLiteral("s_night"), QStringLiteral(" "), 36, Qt::AlignCenter);
    for (int day = 1; day <= 31; ++day)
        grid->addColumn(QStringLiteral("d%1").arg(day), QString::number(day), 28, Qt::AlignCenter);
    for (const auto &[field, title] : {std::pair{"f_price", "Итого (р.)"}, std::pair{"i_time", "Итого (ч.)"},
                                       std::pair{"average_price", "Час (р.)"}}) {
        const int column = grid->addColumn(QString::fromLatin1(field), QString::fromUtf8(title), 80);
        grid->setColumnColor(column, k_totalColumns);
    }
    // Saturdays and Sundays in red.
    grid->setCellParams([this](int, int column, platform::CellParams &params) {
        // Converts the grid column to a day number, e.g. the sixth day column gives day 6; the
        // bounds check against m_weekend keeps columns past the month's end, and any column before
        // markDays has run, uncoloured.
        const int day = column - FirstDayColumn + 1;
        if (day >= 1 && day <= m_weekend.size() && m_weekend[day - 1])
            params.foreground = k_weekend;
    });
}

void TForm78::FormActivate()
{
    // Rebinds the grid only while a view is open and the grid shows some other dataset.
    if (ViewDataset && ui.DBGrid->dataset() != ViewDataset)
        ui.DBGrid->setDataset(ViewDataset);
}

void TForm78::applyView(const ViewSettings &settings)
{
    // m_nameWidth is the base that markDays widens for hidden day columns, so it must be set
    // before the next reload.
    setWindowTitle(settings.caption);
    ViewDataset = settings.dataset;
    m_nameWidth = settings.nameWidth;
    ui.DBGrid->setGridColumnWidth(NameColumn, m_nameWidth);
    ui.DBGrid->setColumnVisible(NightColumn, settings.extraColumnsShown);
    ui.DBGrid->setColumnVisible(HourPriceColumn, settings.extraColumnsShown);
}

void TForm78::showView(View view)
{
    switch (view) {
    case View::Piece: applyView({QStringLiteral("Табель сделка (27)"), &H_Tabel0, 304, false}); break;
    case View::Auxiliary: applyView({QStringLiteral("Табель хоз. работы (27)"), &H_Tabel7777, 208, true}); break;
    case View::AveragePiece: applyView({QStringLiteral("Табель ср. сдельная (27)"), &H_Tabel7778, 208, true}); break;
    case View::All: applyView({QStringLiteral("Общий табель (27)"), &H_Tabel_all, 304, false}); break;
    }
    // Bound here because FormActivate only rebinds when the dataset differs.
    ui.DBGrid->setDataset(ViewDataset);
    const QDate today = QDate::currentDate();
    {
        // The blockers stop both changes from firing ComboBox1Change before q_year is open; the
        // single explicit reload below replaces them.
        const QSignalBlocker blockMonth(ui.ComboBox1);
        const QSignalBlocker blockYear(ui.cb_year);
        ui.ComboBox1->setCurrentIndex(today.month() - 1);
        ui.cb_year->setKeyValue(today.year());
    }
    q_year.Open();
    ComboBox1Change();
    // Blocks until the window closes; everything after it tears the view down.
    ShowModal();
    ViewDataset->Close();
    q_year.Close();
    for (data::Dataset *totals : {&price, &price7, &price8, &all_price})
        totals->Close();
    // After the All view, width 208 and the extra columns are restored, so the next view does not
    // start with them hidden.
    if (view == View::All)
        applyView({windowTitle(), ViewDataset, 208, true});
    // From here on, month and year changes do not reload anything.
    ViewDataset = nullptr;
}

void TForm78::ComboBox1Change()
{
    if (!ViewDataset)
        return;
    // Closed first, so an invalid date below leaves the grid empty instead of showing the previous
    // month.
    ViewDataset->Close();
    const int month = ui.ComboBox1->currentIndex() + 1;
    const int year = ui.cb_year->KeyValue().toInt();
    const QDate first(year, month, 1);
    // A year lookup with no value gives toInt() 0, and a year-0 date is invalid, so nothing is
    // opened.
    if (!first.isValid())
        return;
    // For February 2024, first is 2024-02-01 and next is 2024-03-01, so every subquery covers [Feb
    // 1, Mar 1).
    const QDate next = first.addMonths(1);
    ViewDataset->SetParam(QStringLiteral("i_month"), month);
    ViewDataset->SetParam(QStringLiteral("i_year"), year);
    for (const QString &name : ViewDataset->ParamNames()) {
        if (!name.startsWith(QStringLiteral("d_date")))
            continue;
        // Odd numbers are the upper bound (the next month's first day).
        const bool upper = name.mid(6).toInt() % 2 == 1;
        ViewDataset->SetParam(name, upper ? next : first);
    }
    ViewDataset->Open();
    openTotals(first, next);
    markDays(first);
}

void TForm78::openTotals(const QDate &first, const QDate &next)
{
    // Every parameter of the total queries is named d_dateN, so the same odd/even rule binds all
    // of them without a prefix check.
    for (data::Dataset *totals : {&price, &price7, &price8, &all_price}) {
        totals->Close();
        for (const QString &name : totals->ParamNames())
            totals->SetParam(name, name.mid(6).toInt() % 2 == 1 ? next : first);
        totals->Open();
    }
    showTotals();
}

void TForm78::showTotals()
{
    const auto shown = [](const data::Dataset &ds) {
        const data::Field f = ds.FieldByName(QStringLiteral("price"));
        // A sum over no rows is null, and it is shown as "0" instead of a blank label.
        return f.IsNull() ? QStringLiteral("0") : f.DisplayText();
    };
    ui.LabelPrice8->setText(shown(price8));
    ui.LabelPrice7->setText(shown(price7));
    ui.LabelPrice->setText(shown(price));
    ui.LabelAllPrice->setText(shown(all_price));
}

// Days of the month shown, weekends in red; days past the month's end
// hidden, each widening the name column by 20.
void TForm78::markDays(const QDate &first)
{
    platform::DBGridEh *grid = ui.DBGrid;
    // For April, days is 30: column 31 is hidden and the name column grows by 20; for February
    // 2023, days 29 to 31 are hidden, adding 60.
    const int days = first.daysInMonth();
    m_weekend.clear();
    // Starts from the view's base width on each call, so repeated reloads do not keep widening the
    // column.
    int nameWidth = m_nameWidth;
    for (int day = 1; day <= 31; ++day) {
        const int column = dayColumn(day);
        const bool inMonth = day <= days;
        grid->setColumnVisible(column, inMonth);
        if (!inMonth) {
            nameWidth += 20;
            continue;
        }
        // Qt numbers Saturday 6 and Sunday 7, so only those count as weekend; m_weekend ends up
        // with exactly one entry per day of the month.
        const bool weekend = first.addDays(day - 1).dayOfWeek() >= 6;
        m_weekend << weekend;
        // nullopt clears a red title left from a previous month whose weekends fell on other days.
        grid->setColumnTitleColor(column, weekend ? std::optional<QColor>(k_weekend) : std::nullopt);
    }
    grid->setGridColumnWidth(NameColumn, nameWidth);
    grid->refreshView();
}
