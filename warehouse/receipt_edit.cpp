#include "warehouse/receipt_edit.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/messages.h"
#include "reference/contractor_list.h"
#include "reference/picker.h"
#include "warehouse/stock_common.h"


TForm39 *Form39 = nullptr;

TForm39::TForm39(QWidget *parent) : TForm(parent), department(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button2);
    setDefaultButton(ui.Button1);
    ui.Edit1->setEnabled(false);
    ui.Edit3->setReadOnly(true);
    platform::setupDatePicker(ui.DateTimePicker1);
    platform::installDigitsOnly(ui.Edit2);
    // The accompanying document's number is stored as text in varchar(254).
    ui.Edit2->setMaxLength(254);
    department.SetSQL(QStringLiteral(
        "SELECT s_caption, s_type, id FROM cmn_department.department d where d.type =2"));
    ui.cb_department->setListSource(&department);
    ui.cb_department->setKeyField(QStringLiteral("id"));
    ui.cb_department->setListField(QStringLiteral("s_caption"));
    reference::registerPickTarget(reference::PickList::Contractors, 39,
                                  reference::IdNameTarget{ui.Edit3, &ContractorId});
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Close(); });
    platform::onClick(ui.Button3, this, [this] { pickContractor(); });
    // A click on the read-only supplier box opens the picker, as "..." does.
    warehouse::onBoxClick(ui.Edit3, this, [this] { pickContractor(); });
    FormCreate();
}

void TForm39::addOrder()
{
    Header h;
    h.date = QDate::currentDate();
    showWith(h, 1);
}

void TForm39::changeOrder(const Header &h)
{
    showWith(h, 0);
}

void TForm39::showWith(const Header &h, int tag)
{
    setTag(tag);
    ui.Edit1->setText(tag == 1 ? QString() : QString::number(h.id));
    ui.Edit2->setText(h.documentNo);
    ui.Edit3->setText(h.contractorName);
    ContractorId = h.contractorId;
    ui.DateTimePicker1->setDate(h.date);
    department.Open();
    ui.cb_department->setKeyValue(h.warehouseId < 0 ? QVariant() : QVariant(h.warehouseId));
    ShowModal();
    department.Close();
}

// The contractor list as the supplier picker: only suppliers that have
// purchase requests ("Заявки" ticked). The list puts back its own query
// text when it closes.
void TForm39::pickContractor()
{
    Form34->pickWithPurchaseRequests(39);
}

void TForm39::Button1Click()
{
    const QVariant warehouse = ui.cb_department->KeyValue();
    if (ui.Edit3->text().isEmpty() || !warehouse.isValid() || warehouse.toInt() < 0) {
        platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    const QString documentNo = ui.Edit2->text().trimmed().isEmpty() ? QStringLiteral("0") : ui.Edit2->text().trimmed();
    data::Command save(&DataModule6->ADO_DB);
    if (Tag() == 1) {
        save.SetCommandText(QStringLiteral(
            "INSERT INTO stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) "
            "VALUES (:date_in, :doc, :jp, :dep)"));
    } else {
        save.SetCommandText(QStringLiteral(
            "UPDATE stk_stocks.stock_in SET id_jur_pers = :jp, id_accomp_doc = :doc, date_in = :date_in, "
            "id_department = :dep where id = :id"));
        save.SetParam(QStringLiteral("id"), ui.Edit1->text().toInt());
    }
    save.SetParam(QStringLiteral("date_in"), ui.DateTimePicker1->date());
    // The document number is text: written quoted, so "007" stays "007".
    save.SetParam(QStringLiteral("doc"), documentNo);
    save.SetParam(QStringLiteral("jp"), ContractorId);
    save.SetParam(QStringLiteral("dep"), warehouse.toInt());
    save.Execute();
    DataModule6->stock_in.Close();
    DataModule6->stock_in.Open();
    Close();
}
