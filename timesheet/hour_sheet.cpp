/*
 * Runs the hour time sheet screen. Two boxes choose a month and year, and three shift grids show
 * each worker's hours per day from the data module's shift lists. Buttons rebuild, refresh, print
 * or export that month. A change in either box goes through ComboBox1Change, which reopens the
 * lists with the month and year as parameters and then rebuilds m_days. markDays applies m_days to
 * column visibility and title colours, and each grid's cell callback reads it when drawing a day
 * cell. dayColumnLook and dayCellLook decide those looks from the calendar and the hours alone, so
 * the drawing code only maps their results to colours.
 */
#include "timesheet/hour_sheet.h"

#include "data/connection.h"
#include "data/data_module.h"
#include "data/sqltext.h"
#include "platform/action.h"
#include "platform/app.h"
#include "platform/dbgrid.h"
#include "reports/spreadsheet.h"
#include "reports/timesheet_output.h"

#include <QApplication>
#include <QSignalBlocker>
#include <algorithm>

TForm19 *Form19 = nullptr;

namespace timesheet {

namespace {
constexpr int kFirstYear = 2007;
constexpr int kLastListedYear = 2025;
} // namespace

// A day is in the month only if year and month form a valid date and the day lies within its
// length: February 2024 with day 30 gives {false, false}, so that column is hidden. The weekend
// test uses Qt's dayOfWeek, where 6 and 7 are Saturday and Sunday.
DayColumnLook dayColumnLook(int month, int year, int day)
{
    const QDate first(year, month, 1);
    if (!first.isValid() || day < 1 || day > first.daysInMonth())
        return {false, false};
    return {true, first.addDays(day - 1).dayOfWeek() >= 6};
}

DayCellLook dayCellLook(int hours, const DayColumnLook &column)
{
    DayCellLook look;
    // Zero hours are silver on a working day and invisible past the month's end; on a weekend they
    // keep AsColumn and take the column's red. Exactly 8 hours is bold, in window text except on a
    // weekend. More than 8 is bold on pale green. Any other value, 1..7 or negative, keeps the
    // default look.
    if (hours == 0) {
        if (!column.inMonth)
            look.text = DayText::Invisible;
        else if (!column.weekend)
            look.text = DayText::Silver;
    } else if (hours == 8) {
        look.bold = true;
        if (!column.weekend)
            look.text = DayText::WindowText;
    } else if (hours > 8) {
        look.bold = true;
        look.paleGreen = true;
    }
    return look;
}

} // namespace timesheet

namespace {

// Colours used by the grids: the total column's background, dimmed zeros and out-of-month titles,
// the background for more than 8 hours, and weekend text and titles.
const QColor k_totalColumn(225, 228, 255);
const QColor k_silver(192, 192, 192);
const QColor k_paleGreen(192, 220, 192);
const QColor k_weekend(Qt::red);

} // namespace

TForm19::TForm19(QWidget *parent)
    : TForm(parent)
{
    Form19 = this;
    ui.setupUi(this);
    setCancelButton(ui.Button4);
    closeOn(ui.Button4);

    ui.ComboBox1->addItems({QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
                            QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
                            QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
                            QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")});
    // The years the factory has kept, and a few to plan.
    const int lastYear = std::max(timesheet::kLastListedYear, QDate::currentDate().year() + 5);
    // The list runs from kFirstYear to at least kLastListedYear, and always to five years past the
    // current one; in 2030 it would end at 2035.
    for (int y = timesheet::kFirstYear; y <= lastYear; ++y)
        ui.ComboBox2->addItem(QString::number(y));

    // Grid i gets list i, so grids() and shiftLists() must keep the same order and length.
    const QList<data::Dataset *> lists = shiftLists();
    const QList<platform::DBGridEh *> shiftGrids = grids();
    for (int i = 0; i < shiftGrids.size(); ++i) {
        setUpGrid(shiftGrids[i]);
        shiftGrids[i]->setDataset(lists[i]);
    }
    ui.PB->hide();

    // Both boxes reload through ComboBox1Change; showMonthOf blocks these signals while it sets
    // the two boxes.
    platform::on(ui.ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    platform::on(ui.ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Button2Click(); });
    platform::onClick(ui.Button5, this, [this] { Button5Click(); });
    platform::onClick(ui.Button6, this, [this] { Button6Click(); });
    FormCreate();
}

QList<platform::DBGridEh *> TForm19::grids() const { return {ui.DBGrid1, ui.DBGrid2, ui.DBGrid3}; }

QList<data::Dataset *> TForm19::shiftLists()
{
    return {&DataModule6->H_Tabel_1, &DataModule6->H_Tabel_2, &DataModule6->H_Tabel_3};
}

// The month box holds January..December in order, so index 0 is month 1.
int TForm19::month() const { return ui.ComboBox1->currentIndex() + 1; }
int TForm19::year() const { return ui.ComboBox2->currentText().toInt(); }

void TForm19::setUpGrid(platform::DBGridEh *grid)
{
    grid->setTitlesBold(true);
    grid->addColumn(QStringLiteral("fio"), QStringLiteral("Фамилия И. О."), 170);
    for (int day = 1; day <= 31; ++day)
        grid->addColumn(QStringLiteral("d%1").arg(day), QString::number(day), 28, Qt::AlignCenter);
    const int total = grid->addColumn(QStringLiteral("summ"), QStringLiteral("Итого"), 56, Qt::AlignCenter);
    grid->setColumnColor(total, k_totalColumn);
    // The callback runs for each drawn cell and reads m_days, so the looks must be set before a
    // repaint; markDays ends with refreshView for that reason.
    grid->setCellParams([this, grid](int row, int column, platform::CellParams &params) {
        if (column == TotalColumn) {
            params.bold = true;
            return;
        }
        // Column 1 is day 1, so the name column gives day 0 and the range check below skips it.
        const int day = column - FirstDayColumn + 1;
        data::Dataset *ds = grid->dataset();
        // m_days is empty before the first load, and the size check keeps the lookup in range
        // until then.
        if (day < 1 || day > 31 || day > m_days.size() || !ds || !ds->Active())
            return;
        // The highlighted row is drawn as the grid draws it.
        if (ds->RecNo() == row + 1)
            return;
        const timesheet::DayColumnLook columnLook = m_days[day - 1];
        const timesheet::DayCellLook look =
            timesheet::dayCellLook(ds->FieldAt(row, grid->columnFieldIndex(column)).AsInteger(), columnLook);
        switch (look.text) {
        case timesheet::DayText::Silver: params.foreground = k_silver; break;
        case timesheet::DayText::Invisible: params.foreground = grid->palette().color(QPalette::Base); break;
        case timesheet::DayText::WindowText: params.foreground = grid->palette().color(QPalette::Text); break;
        // AsColumn cells take the column's look: base colour past the month's end, red on a
        // weekend, otherwise the grid's default text.
        case timesheet::DayText::AsColumn:
            if (!columnLook.inMonth)
                params.foreground = grid->palette().color(QPalette::Base);
            else if (columnLook.weekend)
                params.foreground = k_weekend;
            break;
        }
        params.bold = look.bold;
        if (look.paleGreen)
            params.background = k_paleGreen;
    });
}

// The caption is reset on every activation, so a progress count left by an export does not stay on
// the button.
void TForm19::FormActivate()
{
    ui.Button2->setText(QStringLiteral("Excel"));
}

void TForm19::selectYear(int year)
{
    const QString text = QString::number(year);
    int index = ui.ComboBox2->findText(text);
    // A missing year is inserted before the first larger entry, which keeps the list ascending;
    // 2006 would go to index 0, ahead of 2007.
    if (index < 0) {
        // A year outside the list is added in its place.
        index = 0;
        while (index < ui.ComboBox2->count() && ui.ComboBox2->itemText(index).toInt() < year)
            ++index;
        ui.ComboBox2->insertItem(index, text);
    }
    ui.ComboBox2->setCurrentIndex(index);
}

int TForm19::showMonthOf(const QDate &date)
{
    {
        // The blockers stop each box from reloading on its own change, so ComboBox1Change runs
        // once with both values set, not once with the new month and the old year.
        const QSignalBlocker blockMonth(ui.ComboBox1);
        const QSignalBlocker blockYear(ui.ComboBox2);
        ui.ComboBox1->setCurrentIndex(date.month() - 1);
        selectYear(date.year());
    }
    ComboBox1Change();
    const int result = ShowModal();
    // The lists are closed after the modal screen ends, whatever result it returns.
    for (data::Dataset *ds : shiftLists())
        ds->Close();
    return result;
}

void TForm19::openLists()
{
    for (data::Dataset *ds : shiftLists()) {
        // Each list is closed before its parameters change, so Open runs the query again with the
        // mnth and yea now in the boxes.
        ds->Close();
        ds->SetParam(QStringLiteral("mnth"), month());
        ds->SetParam(QStringLiteral("yea"), year());
        ds->Open();
    }
}

void TForm19::ComboBox1Change()
{
    // year() is 0 when the box text is not a number, and year 0 makes the date invalid, so nothing
    // is reloaded.
    if (!QDate(year(), month(), 1).isValid())
        return;
    openLists();
    markDays();
}

void TForm19::markDays()
{
    // m_days gets all 31 days on every load. Days past the month's end are hidden in every grid
    // and their titles are drawn silver.
    m_days.clear();
    for (int day = 1; day <= 31; ++day)
        m_days << timesheet::dayColumnLook(month(), year(), day);
    for (platform::DBGridEh *grid : grids()) {
        for (int day = 1; day <= 31; ++day) {
            const timesheet::DayColumnLook &look = m_days[day - 1];
            const int column = dayColumn(day);
            grid->setColumnVisible(column, look.inMonth);
            grid->setColumnTitleTextColor(column, !look.inMonth ? std::optional<QColor>(k_silver)
                                                  : look.weekend ? std::optional<QColor>(k_weekend)
                                                                 : std::nullopt);
        }
        grid->refreshView();
    }
}

void TForm19::Button1Click()
{
    const int m = month();
    const int y = year();
    const QDate first(y, m, 1);
    if (!first.isValid())
        return;
    for (data::Dataset *ds : shiftLists())
        ds->Close();
    // The bar spans the days of the month: for 30 days it starts at 1 of 30 and jumps to 30 once
    // the rebuild is done, with no steps between.
    ui.PB->setRange(0, first.daysInMonth());
    ui.PB->setValue(1);
    ui.PB->show();
    // User input is excluded, so the bar is painted without letting clicks run during the rebuild.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The month is written as one action of its own: a failure leaves the
    // rows as they were, and the lists come back either way.
    // The lists are read inside it, so a failed reading undoes the rebuild
    // too instead of showing an error for a month that was rewritten.
    const bool rebuilt = platform::runAction([&] {
        steps::rebuildShiftSheet(DataModule6->stepDb(), m, y);
        ui.PB->setValue(first.daysInMonth());
        openLists();
    });
    // runAction returns false on failure; the lists are then reopened outside it, so the grids
    // show the rows as they stand.
    if (!rebuilt)
        openLists();
    markDays();
    ui.PB->hide();
}

void TForm19::Button2Click()
{
    const int m = month();
    const int y = year();
    // The wait cursor lasts until the function returns, so it covers the whole export.
    platform::WaitCursor wait;
    reports::Spreadsheet book(QStringLiteral("Табель ") + reports::monthHeading(m, y));
    reports::exportTimeSheet(m, y, book, [this](int done, int total) {
        ui.Button2->setText(QStringLiteral("Excel (%1 из %2)").arg(done).arg(total));
    });
    // The count shows the export going on; once the workbook is open the
    // button is the plain "Excel" again.
    ui.Button2->setText(QStringLiteral("Excel"));
}

// Refresh reopens the lists with the parameters they already hold; columns are not marked again
// because the month and year are unchanged.
void TForm19::Button5Click()
{
    for (data::Dataset *ds : shiftLists())
        ds->Close();
    for (data::Dataset *ds : shiftLists())
        ds->Open();
}

void TForm19::Button6Click()
{
    // Printing goes to Form15 with the chosen month and year.
    Form15->previewMonth(month(), year());
}
