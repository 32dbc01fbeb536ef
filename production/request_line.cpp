/*
 * Adds one line to a production request. The constructor binds three queries to the shared
 * connection: the colour list for the LCB_ral combo, the chosen item's cost price, and a process
 * query. prepareAdd must run before the window is shown. Button5Click opens the item picker, whose
 * target registered under 44 fills ItemId, PaintFlag, MaterialId and the unit label, and then
 * reads the cost price for that item. Button1Click checks the input, asks when the price is below
 * cost, writes the line through steps::addProductionRequestLine and rereads Form42's
 * specification.
 */
#include "production/request_line.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/messages.h"
#include "production/material.h"
#include "production/request_spec.h"
#include "reference/item_list.h"
#include "reference/picker.h"
#include "steps/requests.h"

#include <QEvent>

TForm44 *Form44 = nullptr;

namespace {
// The colour list holds items of type 3, without id 0. The combo keys them by id and shows marka,
// so key 0 stands for no colour chosen.
const char16_t *const k_ral = uR"SQL(select ii.id, ii.marka as s_code from cmn_inventory_items.inventory_items ii where ii.id_type =3 and id<>0 order by s_code)SQL";
// cost_price is the stored cost times 1.2 and cost_price_20 is the stored cost unchanged; a stored
// 100 gives 120 and 100.
const char16_t *const k_cost_price = uR"SQL(select (ii.cost_price*1.2)::t_money as cost_price,(ii.cost_price)::t_money as cost_price_20 from cmn_inventory_items.inventory_items ii where ii.id=:id_ii)SQL";
const char16_t *const k_gds_needed = uR"SQL(select pt.*, ii.massa from mnf_proc_tech.proc_tech pt, cmn_inventory_items.inventory_items ii where pt.id_inventory_items = :id_ii and ii.id =:id_ii)SQL";
// tp_cnt counts each item's processes. The left join to proc_tech yields one row per process, with
// its id_gds and that material's marka.
const char16_t *const k_product_pick = uR"SQL(select ii.*, (CASE ii.ral WHEN true THEN 'Да' END) as s_ral, it.s_caption as s_type, n.s_caption as s_nom, s_identification, (select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt,pt2.id_gds, ii2.marka as s_caption_gds from cmn_inventory_items.inventory_items ii left join cmn_inventory_items.ii_type it on ii.id_type = it.id left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join  cmn_msm.msm m on m.id = ii.id_msm left join mnf_proc_tech.proc_tech pt2 on ii.id=pt2.id_inventory_items left join cmn_inventory_items.inventory_items ii2 on ii2.id=pt2.id_gds where ii.id_type <> 0 and ii.id <> 0 order by ii.marka)SQL";

// A refusal of the input: the action ends (nothing was written) and the
// message shows; the window keeps what was typed.
[[noreturn]] void refuse(const QString &text) { data::refuse(text); }
} // namespace

QString TForm44::productPickSql() { return QString::fromUtf16(k_product_pick); }

TForm44::TForm44(QWidget *parent)
    : TForm(parent), ral(&DataModule6->ADO_DB, this),
      cost_price(&DataModule6->ADO_DB, this), gds_needed(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button2);
    ral.SetSQL(QString::fromUtf16(k_ral));
    cost_price.SetSQL(QString::fromUtf16(k_cost_price));
    gds_needed.SetSQL(QString::fromUtf16(k_gds_needed));

    // The combo stores the row's id as its key and shows s_code.
    ui.LCB_ral->setListSource(&ral);
    ui.LCB_ral->setKeyField(QStringLiteral("id"));
    ui.LCB_ral->setListField(QStringLiteral("s_code"));
    // The label shows the cost_price column of the dataset, so reopening the dataset for a new
    // item also updates the label.
    ui.DBText1->setDataSource(&cost_price, QStringLiteral("cost_price"));
    platform::installDecimalCommaFilter(ui.Edit3);
    platform::installDecimalCommaFilter(ui.Edit1);
    // The product box takes clicks through eventFilter and opens the picker, like the "..."
    // button.
    ui.Edit2->installEventFilter(this);

    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Close(); });
    platform::onClick(ui.Button5, this, [this] { Button5Click(); });

    // After a pick, the target fills the name box, ItemId, the unit label, PaintFlag and
    // MaterialId; requireProcess limits the choice to items with a process.
    reference::ItemTarget target;
    target.nameBoxes = {ui.Edit2};
    target.itemId = &ItemId;
    target.unitLabel = ui.Label2;
    target.paintFlag = &PaintFlag;
    target.materialId = &MaterialId;
    target.requireProcess = true;
    reference::registerPickTarget(reference::PickList::Items, 44, target);
    FormCreate();
}

bool TForm44::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.Edit2 && event->type() == QEvent::MouseButtonRelease)
        platform::runAction([this] { Button5Click(); });
    return TForm::eventFilter(watched, event);
}

void TForm44::prepareAdd(int requestId)
{
    m_requestId = requestId;
    ui.Edit1->clear();
    ui.Edit2->clear();
    ui.Edit3->clear();
    ral.Close();
    ral.Open();
    // Key 0 matches no colour row, so the combo starts empty.
    ui.LCB_ral->setKeyValue(0);
    ui.GroupBox1->setTitle(QStringLiteral("Заявка в производство № ") + QString::number(requestId));
    ui.Label2->clear();
    // Tag 1 is the only mode in which Button1Click writes.
    setTag(1);
}

void TForm44::Button5Click()
{
    // Only products with a technological process are offered, and without
    // the list's "…" to their processes.
    Form3->pickProductWithProcess(44, productPickSql());

    // The picker has set ItemId by now, so the cost is read for the chosen product.
    cost_price.Close();
    cost_price.SetParam(QStringLiteral("id_ii"), ItemId);
    cost_price.Open();
}

void TForm44::Button1Click()
{
    ColourId = ui.LCB_ral->KeyValue().toInt();
    if (ui.Edit2->text().trimmed().isEmpty() || ui.Edit3->text().trimmed().isEmpty()
        || ui.Edit1->text().trimmed().isEmpty())
        refuse(QStringLiteral("Все поля должны быть заполнены!"));
    const int requestId = Form42->RequestId;
    // The colour counts only for painted products. An unpainted product is checked for duplicates
    // and written with colour 0, whatever the combo shows.
    const int colour = PaintFlag != 0 ? ColourId : 0;
    if (steps::requestHasPosition(DataModule6->stepDb(), requestId, ItemId, colour))
        refuse(QStringLiteral("Такая позиция есть в спецификации!"));
    if (PaintFlag != 0 && ColourId == 0)
        refuse(QStringLiteral("Необходимо указать RAL!"));
    double quantity = 0, price = 0;
    // The quantity column holds 22 digits before the point, the price 11.
    if (!production::parseDecimal(ui.Edit3->text(), &quantity) || quantity <= 0 || quantity >= 1e22)
        refuse(QStringLiteral("Количество указано неверно!"));
    if (!production::parseDecimal(ui.Edit1->text(), &price) || price >= 1e11)
        refuse(QStringLiteral("Цена указана неверно!"));
    if (price <= 0)
        return;
    // FormClose closes cost_price, so a save without a fresh pick reads the cost again for ItemId.
    if (!cost_price.Active() || cost_price.FieldByName("cost_price").AsString().isEmpty()) {
        cost_price.Close();
        cost_price.SetParam(QStringLiteral("id_ii"), ItemId);
        cost_price.Open();
    }
    // An item with no cost row skips the question. With a stored cost of 100, a price of 110 is
    // below 120 and asks; any answer but Yes keeps the window open.
    if (!cost_price.IsEmpty() && price < cost_price.FieldByName("cost_price").AsFloat()
        && platform::MessageBox(QStringLiteral("Цена НИЖЕ себестоимости! Принять цену?"), QStringLiteral("Внимание"),
                                platform::mb::YesNo | platform::mb::IconWarning) != platform::idYes)
        return;
    if (Tag() != 1)
        return;

    // The question was answered without locks; the step locks the request
    // and checks the duplicate again, so two workstations cannot both add
    // it. The line and its shipping-plan row are one action, and a refusal
    // is shown after it rolled back; the screen keeps what was typed.
    // The lines are read again inside the action: a failed reading undoes
    // the line with it, never leaving it written behind an error.
    const QString costWithoutVat = cost_price.IsEmpty() ? QStringLiteral("0")
                                                        : cost_price.FieldByName("cost_price_20").AsString();
    // The typed texts are passed after NormalizeDecimal, not the parsed doubles; the checks above
    // only limit which texts get this far.
    steps::addProductionRequestLine(DataModule6->stepDb(),
                                    {requestId, ItemId, colour, MaterialId,
                                     DataModule6->NormalizeDecimal(ui.Edit3->text().trimmed()),
                                     DataModule6->NormalizeDecimal(ui.Edit1->text().trimmed()), costWithoutVat});
    // Reopening Form42's specification makes the new line visible before this window closes.
    Form42->app_spec.Close();
    Form42->app_spec.Open();
    Close();
}

void TForm44::FormClose()
{
    // Closing the cost dataset makes the next opening read a fresh cost.
    cost_price.Close();
}
