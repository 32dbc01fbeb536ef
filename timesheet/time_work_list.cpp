/*
 * Shows one day's time-rate entries from fatigue in a grid and lets the user add, edit or delete
 * them, or set the average piece rates. The date picker drives everything: each change sets the
 * day-off box from the weekend and reopens the list with d_date. The box's state goes into the
 * TimeWorkDay handed to Form77, whose hour price doubles on a day off. After each change that
 * writes, KeepPosition holds the current row while reopenList runs the query again.
 */
#include "timesheet/time_work_list.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/dbgrid.h"
#include "platform/messages.h"
#include "steps/time_sheet.h"

TForm76 *Form76 = nullptr;

namespace {
// Only entries of the given d_date are listed, ordered by name and then id. summ is cnt times
// price, and the two flags become "+" or empty for the grid.
const char16_t *const k_fatigue = uR"SQL(select distinct vo.vid, p.fio, i.s_caption, (f.cnt*f.price) as summ, f.*, case when f.i_holiday=0 then '' else '+' end as s_holiday, case when f.i_night=0 then '' else '+' end as s_night from accounts_dep.fatigue f, cmn_classifier.item i, accounts_dep.person p,accounts_dep.vid_oper vo, accounts_dep.oper o where f.id_nom =i.id and p.id=f.id_p and vo.id = f.id_o and o.i_id >=7777 and o.vid >=7777 and f.d_date = :d_date order by p.fio, f.id)SQL";

bool isWeekend(const QDate &d) { return d.dayOfWeek() >= 6; }
} // namespace

TForm76::TForm76(QWidget *parent)
    : TForm(parent), fatigue(&DataModule6->ADO_DB, this)
{
    Form76 = this;
    ui.setupUi(this);
    setCancelButton(ui.Button8);
    closeOn(ui.Button8);
    fatigue.SetSQL(QString::fromUtf16(k_fatigue));

    platform::DBGridEh *grid = ui.DBGrid1;
    grid->setTitlesBold(true);
    grid->addColumn(QStringLiteral("fio"), QStringLiteral("ФИО"), 200);
    grid->addColumn(QStringLiteral("s_caption"), QStringLiteral("Номенклатура"), 160);
    grid->addColumn(QStringLiteral("vid"), QStringLiteral("Работа"), 110);
    grid->addColumn(QStringLiteral("price"), QStringLiteral("Цена"), 70);
    grid->addColumn(QStringLiteral("cnt"), QStringLiteral("Кол-во"), 60);
    grid->addColumn(QStringLiteral("summ"), QStringLiteral("Итого"), 80);
    grid->addColumn(QStringLiteral("s_holiday"), QStringLiteral("Вых."), 45, Qt::AlignCenter);
    grid->addColumn(QStringLiteral("s_night"), QStringLiteral("Ноч."), 45, Qt::AlignCenter);
    grid->setDataset(&fatigue);

    platform::on(ui.DTPcker1, &QDateEdit::dateChanged, this, [this] { DTPcker1Change(); });
    platform::on(ui.CBox1, &QCheckBox::toggled, this, [this] { CBox1Click(); });
    platform::onClick(ui.Button5, this, [this] { Button5Click(); });
    platform::onClick(ui.Button6, this, [this] { Button6Click(); });
    platform::onClick(ui.Button7, this, [this] { Button7Click(); });
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    // A double click edits the current row, as Button6 does.
    platform::on(ui.DBGrid1, &platform::DBGridEh::dblClick, this, [this] { Button6Click(); });
    FormCreate();
}

int TForm76::openForDate(const QDate &date)
{
    ui.DTPcker1->setDate(date);
    DTPcker1Change();       // also when the picker held that date already
    const int result = ShowModal();
    // The list is closed after the modal screen ends, whatever it returns.
    fatigue.Close();
    return result;
}

void TForm76::FormActivate()
{
    // Every activation rereads the list and sets EntryShift back to 1, the shift passed with each
    // entry's day.
    reopenList();
    EntryShift = 1;
}

void TForm76::reopenList()
{
    fatigue.Close();
    fatigue.SetParam(QStringLiteral("d_date"), ui.DTPcker1->date());
    fatigue.Open();
}

void TForm76::DTPcker1Change()
{
    // The day-off box follows the date but can still be changed by hand, and the entries take the
    // box's state, not the calendar's.
    ui.CBox1->setChecked(isWeekend(ui.DTPcker1->date()));
    reopenList();
}

void TForm76::CBox1Click()
{
    // A checked box is drawn red and bold so that a day-off date stands out.
    ui.CBox1->setStyleSheet(ui.CBox1->isChecked()
        ? QStringLiteral("QCheckBox { background-color: red; font-weight: bold; }")
        : QString());
}

TimeWorkDay TForm76::currentDay() const
{
    return {ui.DTPcker1->date(), ui.CBox1->isChecked(), EntryShift};
}

void TForm76::Button5Click()
{
    if (Form77->addEntry(currentDay()) == platform::mrOk) {
        platform::KeepPosition keep(fatigue);
        reopenList();
    }
}

void TForm76::Button6Click()
{
    // An empty list has no current row to read, so nothing opens.
    if (fatigue.IsEmpty())
        return;
    // The entry is copied from the current row; fio and s_caption come from the joined tables, the
    // rest from fatigue itself.
    const auto field = [this](const char *name) { return fatigue.FieldByName(QString::fromLatin1(name)); };
    TimeWorkEntry entry;
    entry.id = field("id").AsInteger();
    entry.workerId = field("id_p").AsInteger();
    entry.worker = field("fio").AsString();
    entry.nomId = field("id_nom").AsInteger();
    entry.nomenclature = field("s_caption").AsString();
    entry.kind = field("id_o").AsInteger();
    entry.hours = field("cnt").AsInteger();
    entry.night = field("i_night").AsInteger() != 0;
    if (Form77->editEntry(currentDay(), entry) == platform::mrOk) {
        platform::KeepPosition keep(fatigue);
        reopenList();
    }
}

void TForm76::Button7Click()
{
    if (fatigue.IsEmpty())
        return;
    // Only a Yes answer goes on to delete.
    if (platform::MessageBox(QStringLiteral("Удалить позицию из списка?"), QStringLiteral("Удаление"), 36)
        != platform::idYes)
        return;
    // The id is read from the current row before the list is reopened.
    steps::deleteTimeRateEntry(DataModule6->stepDb(), fatigue.FieldByName(QStringLiteral("id")).AsInteger());
    platform::KeepPosition keep(fatigue);
    reopenList();
}

void TForm76::Button1Click()
{
    // The average piece rates are set from the picked date, and the list is then read again so the
    // grid shows the new prices.
    steps::setAveragePieceRates(DataModule6->stepDb(), ui.DTPcker1->date());
    platform::KeepPosition keep(fatigue);
    reopenList();
}
