#pragma once
// The hour time sheet "Табель по времени" (Form19): the hours of each worker
// per day of one month, one grid per shift (the data module's H_Tabel_1..3),
// with the month rebuilt from the shift records, printed and written to a
// spreadsheet.

#include "platform/form.h"
#include "steps/time_sheet.h"
#include "ui_hour_sheet.h"

#include <QDate>
#include <QList>

namespace data { class Connection; class Dataset; }

namespace timesheet {

// How a day column of a month is shown: days past the month's end are
// hidden, Saturdays and Sundays are red.
struct DayColumnLook {
    bool inMonth = true;
    bool weekend = false;
};
DayColumnLook dayColumnLook(int month, int year, int day);

// How a day cell is drawn, from its hours and its column.
enum class DayText { AsColumn, Silver, Invisible, WindowText };
struct DayCellLook {
    DayText text = DayText::AsColumn;
    bool bold = false;
    bool paleGreen = false;         // background RGB (192, 220, 192)
};
DayCellLook dayCellLook(int hours, const DayColumnLook &column);

// "Перестроить" is steps::rebuildShiftSheet; this name, on a bare
// connection, stays for the time-sheet benchmark.
inline void rebuildShiftSheet(data::Connection &db, int month, int year)
{
    steps::rebuildShiftSheet(data::StepDb{db}, month, year);
}

} // namespace timesheet

class TForm19 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm19(QWidget *parent = nullptr);

    // "Табель по сменам" of the shift journal: selects the month and year
    // of date, loads the three lists, shows the screen modally and closes
    // the lists afterwards.
    int showMonthOf(const QDate &date);

    // The month and year chosen in the two boxes.
    int month() const;
    int year() const;

    void ComboBox1Change();         // month or year changed: lists and columns
    void Button1Click();            // "Перестроить"
    void Button2Click();            // "Excel"
    void Button5Click();            // "Обновить"
    void Button6Click();            // "Печать"

    // The three shift grids and their lists.
    QList<platform::DBGridEh *> grids() const;
    static QList<data::Dataset *> shiftLists();

    // Grid columns: name, days 1..31, total.
    static constexpr int NameColumn = 0;
    static constexpr int FirstDayColumn = 1;
    static constexpr int TotalColumn = 32;
    static int dayColumn(int day) { return FirstDayColumn + day - 1; }

    Ui::TForm19 ui;

protected:
    void FormActivate() override;

private:
    void setUpGrid(platform::DBGridEh *grid);
    void markDays();
    void selectYear(int year);
    void openLists();

    QList<timesheet::DayColumnLook> m_days;   // per day 1..31 of the month shown
};

extern TForm19 *Form19;
