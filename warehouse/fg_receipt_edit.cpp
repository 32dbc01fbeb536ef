/*
 * A modal window writes a new finished-goods receipt order header from a date, a producing
 * department and a receiving warehouse. addOrder resets OrderId, opens both lookup lists, shows
 * the window and closes the lists again. Button1Click checks the choices, saves through
 * steps::saveReceiptOrder and sets OrderId only after the commit, so addOrder returns 0 when
 * nothing was written.
 */
#include "warehouse/fg_receipt_edit.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/lookup.h"
#include "platform/messages.h"
#include "steps/receipts.h"

#include <QDate>

TForm54 *Form54 = nullptr;

TForm54::TForm54(QWidget *parent)
    : TForm(parent), dep_from(&DataModule6->ADO_DB, this), dep_in(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button2);
    setDefaultButton(ui.Button1);
    platform::setupDatePicker(ui.DateT);
    dep_from.SetSQL(QStringLiteral("SELECT s_caption, s_type, id FROM cmn_department.department d where d.type =-1"));
    dep_in.SetSQL(QStringLiteral(
        "SELECT s_caption, s_type, id FROM cmn_department.department d where d.type =0 or d.type=1"));
    // Both boxes use the same setup: key id, shown caption s_caption.
    for (auto [box, list] : {std::pair{ui.lcb_dep_from, &dep_from}, std::pair{ui.lcb_stock, &dep_in}}) {
        box->setListSource(list);
        box->setKeyField(QStringLiteral("id"));
        box->setListField(QStringLiteral("s_caption"));
    }
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    closeOn(ui.Button2);
    FormCreate();
}

int TForm54::addOrder()
{
    setTag(1);
    OrderId = 0;
    dep_from.Open();
    dep_in.Open();
    ui.lcb_dep_from->setKeyValue(QVariant());
    ui.lcb_stock->setKeyValue(QVariant());
    ShowModal();
    dep_from.Close();
    dep_in.Close();
    return OrderId;
}

void TForm54::FormActivate()
{
    ui.DateT->setDate(QDate::currentDate());
}

void TForm54::Button1Click()
{
    const QVariant producer = ui.lcb_dep_from->KeyValue();
    const QVariant warehouse = ui.lcb_stock->KeyValue();
    // Text and key are both required, so a cleared box and a box with no chosen entry are refused
    // alike.
    if (ui.lcb_dep_from->Text().trimmed().isEmpty() || ui.lcb_stock->Text().trimmed().isEmpty()
        || !producer.isValid() || !warehouse.isValid()) {
        platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    const int order = steps::saveReceiptOrder(DataModule6->stepDb(),
                                              {0, ui.DateT->date(), QStringLiteral("0"), producer.toInt(), warehouse.toInt()});
    // The order list goes to the new order only once it is committed.
    platform::afterCommit([this, order] { OrderId = order; });
    // Close ends the ShowModal in addOrder, which then closes the lists and returns OrderId.
    Close();
}
