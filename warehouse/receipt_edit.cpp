/*
 * Edits the header of a receipt order in a modal window. addOrder and changeOrder fill the boxes
 * through showWith. The supplier comes from the contractor picker, registered under tag 39 to
 * write into Edit3 and ContractorId, and the warehouse from a list of departments of type 2.
 * Button1Click checks the boxes, saves the header as one step and reopens the shared order list
 * after the commit.
 */
#include "warehouse/receipt_edit.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/messages.h"
#include "reference/contractor_list.h"
#include "reference/picker.h"
#include "steps/receipts.h"
#include "warehouse/stock_common.h"


TForm39 *Form39 = nullptr;

TForm39::TForm39(QWidget *parent) : TForm(parent), department(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button2);
    setDefaultButton(ui.Button1);
    // Edit1 only shows the order number; a new order shows none and is saved with id 0.
    ui.Edit1->setEnabled(false);
    ui.Edit3->setReadOnly(true);
    platform::setupDatePicker(ui.DateTimePicker1);
    platform::installDigitsOnly(ui.Edit2);
    // The accompanying document's number is stored as text in varchar(254).
    ui.Edit2->setMaxLength(254);
    // Only departments of type 2 are offered as warehouses.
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
    // The warehouse list is open only while the window is shown and is closed again once ShowModal
    // returns.
    department.Open();
    // A warehouseId below zero, as addOrder leaves it, shows no warehouse selected.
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
    // The supplier is checked by its shown name; a missing or negative key counts as no warehouse.
    if (ui.Edit3->text().isEmpty() || !warehouse.isValid() || warehouse.toInt() < 0) {
        platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    // A blank document number is saved as "0".
    const QString documentNo = ui.Edit2->text().trimmed().isEmpty() ? QStringLiteral("0") : ui.Edit2->text().trimmed();
    // The document number is text, so "007" stays "007".
    steps::saveReceiptOrder(DataModule6->stepDb(), {Tag() == 1 ? 0 : ui.Edit1->text().toInt(),
                                                    ui.DateTimePicker1->date(), documentNo, ContractorId,
                                                    warehouse.toInt()});
    // The shared stock_in list is reopened only once the save has committed, so it shows the new
    // or changed header.
    platform::afterCommit([] {
        DataModule6->stock_in.Close();
        DataModule6->stock_in.Open();
    });
    Close();
}
