/*
 * Edits one time-rate entry in a modal dialog. addEntry and editEntry record the day and the entry
 * as it was, then show the dialog through showEntry. type_work lists kinds 7777 and 7778 with
 * their norm price and the price times :cnt, and showPrice copies the chosen kind's values into
 * two edits. Button1Click checks the fields and builds a steps::TimeRateEntry with the hour price
 * from hourPrice. It saves through steps::saveTimeRateEntry, passing the old worker, kind and
 * night as well.
 */
#include "timesheet/time_work_edit.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/lookup.h"
#include "platform/messages.h"
#include "reference/nomenclature_list.h"
#include "reference/person_list.h"
#include "reference/picker.h"
#include "steps/time_sheet.h"

TForm77 *Form77 = nullptr;

namespace {
constexpr int kPickTag = 77;
const char16_t *const k_type_work = uR"SQL(select vo.id, vo.vid, n.price, (n.price*:cnt) as summ from accounts_dep.vid_oper vo,accounts_dep.norm n, accounts_dep.oper o where n.o_id =o.id and o.vid=vo.id and (vo.id = 7777 or vo.id = 7778))SQL";
} // namespace

TForm77::TForm77(QWidget *parent)
    : TForm(parent), type_work(&DataModule6->ADO_DB, this)
{
    Form77 = this;
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button6);
    closeOn(ui.Button6);
    type_work.SetSQL(QString::fromUtf16(k_type_work));
    // cnt is 0 and is not set again in this file, so summ reads 0 for each kind.
    type_work.SetParam(QStringLiteral("cnt"), 0);
    ui.cb_type_work->setKeyField(QStringLiteral("id"));
    ui.cb_type_work->setListField(QStringLiteral("vid"));
    ui.cb_type_work->setListSource(&type_work);
    // Edit6 takes digits only, so toInt never reads a negative number; an empty edit reads 0 and
    // is refused as under 1.
    platform::installDigitsOnly(ui.Edit6);

    // Worker from the personnel list, class from the nomenclature kinds
    // (the level-2 classes).
    reference::registerPickTarget(reference::PickList::Personnel, kPickTag,
                                  reference::IdNameTarget{ui.Edit1, &WorkerId});
    reference::registerPickTarget(reference::PickList::Nomenclature, kPickTag,
                                  reference::IdNameTarget{ui.Edit2, &NomId});
    // Both pickers use tag 77, which sends the choice back into Edit1 and WorkerId or Edit2 and
    // NomId, as registered above.
    platform::onClick(ui.ButtonWorker, this, [] { Form5->pick(kPickTag); });
    platform::onClick(ui.ButtonNom, this, [] { Form28->pick(kPickTag); });
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::on(ui.cb_type_work, &platform::DBLookupComboboxEh::keyValueChanged, this, [this] { showPrice(); });
    FormCreate();
}

// A day off doubles the norm price and night adds 20%; both together multiply it by 2.4, so a norm
// of 100 becomes 240.
double TForm77::hourPrice(double normPrice, bool holiday, bool night)
{
    double p = normPrice;
    if (holiday)
        p *= 2;
    if (night)
        p *= 1.2;
    return p;
}

int TForm77::addEntry(const TimeWorkDay &day)
{
    // Tag 0 marks a new entry, and Button1Click then saves it with id 0. Clearing m_saved makes
    // the old key handed to the save all zero.
    setTag(0);
    m_day = day;
    m_saved = {};
    ui.Edit1->clear();
    ui.Edit2->clear();
    ui.Edit6->setText(QStringLiteral("0"));
    ui.CBox1->setChecked(false);
    ui.CBox1->setEnabled(true);
    NomId = 0;
    WorkerId = 0;
    type_work.Open();
    // The kind is set after the list is open, so the lookup can find 7777.
    ui.cb_type_work->setKeyValue(7777);
    return showEntry();
}

int TForm77::editEntry(const TimeWorkDay &day, const TimeWorkEntry &entry)
{
    setTag(1);
    m_day = day;
    m_saved = entry;
    ui.Edit1->setText(entry.worker);
    ui.Edit2->setText(entry.nomenclature);
    ui.Edit6->setText(QString::number(entry.hours));
    NomId = entry.nomId;
    WorkerId = entry.workerId;
    type_work.Open();
    ui.cb_type_work->setKeyValue(entry.kind);
    ui.CBox1->setChecked(entry.night);
    // Night stays locked during an edit; it is part of the old key passed to the save.
    ui.CBox1->setEnabled(false);
    return showEntry();
}

int TForm77::showEntry()
{
    showPrice();
    const int result = ShowModal();
    // The kind list is closed after the dialog ends, whatever it returns.
    type_work.Close();
    return result;
}

void TForm77::showPrice()
{
    if (!type_work.Active() || !type_work.Locate(QStringLiteral("id"), ui.cb_type_work->KeyValue())) {
        ui.DBEdit1->clear();
        ui.DBEdit2->clear();
        return;
    }
    ui.DBEdit1->setText(type_work.FieldByName(QStringLiteral("price")).DisplayText());
    ui.DBEdit2->setText(type_work.FieldByName(QStringLiteral("summ")).DisplayText());
}

QString TForm77::priceText() const
{
    const double norm = type_work.FieldByName(QStringLiteral("price")).AsFloat();
    const double p = hourPrice(norm, m_day.holiday, ui.CBox1->isChecked());
    // The price is formatted with four decimals before NormalizeDecimal, so 240 becomes "240.0000"
    // first.
    return DataModule6->NormalizeDecimal(QString::number(p, 'f', 4));
}

void TForm77::Button1Click()
{
    if (NomId == 0 || WorkerId == 0) {
        platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    const int hours = ui.Edit6->text().toInt();
    if (hours < 1) {
        platform::MessageBox(QStringLiteral("Нужно завести количество!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    // A day has no more hours (the table refuses them too).
    if (hours > 24) {
        platform::MessageBox(QStringLiteral("Время указано неверно!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    const int kind = ui.cb_type_work->KeyValue().toInt();
    // Locate also moves type_work to this kind, and priceText below reads the price from that
    // current row.
    if (!type_work.Locate(QStringLiteral("id"), kind)) {
        platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    const int holiday = m_day.holiday ? 1 : 0;
    const int night = ui.CBox1->isChecked() ? 1 : 0;
    steps::TimeRateEntry entry;
    // A new entry goes with id 0; an edit keeps the stored id.
    entry.id = Tag() == 0 ? 0 : m_saved.id;
    entry.nomId = NomId;
    entry.key = {WorkerId, kind, night != 0};
    entry.day = m_day.date;
    entry.shift = m_day.shift;
    entry.hours = hours;
    entry.price = priceText();
    entry.holiday = holiday != 0;
    // A change to another worker or kind takes the hours off the old row.
    steps::saveTimeRateEntry(DataModule6->stepDb(), entry, {m_saved.workerId, m_saved.kind, m_saved.night});
    // mrOk tells the caller to reopen its list.
    setModalResult(platform::mrOk);
}
