/*
 * Adds one line to a purchase request. The item is picked on Form3 with itemPickSql and lands in
 * Edit2, ItemId and Label2. Button1Click checks that the boxes hold numbers, uses cnt_ii to see
 * whether the item is already in the request and requires a positive price. It then calls the
 * step, reopens Form62's lines and refreshes Form60's list.
 */
#include "purchasing/purchase_line.h"

#include "data/data_module.h"
#include "steps/purchases.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/messages.h"
#include "purchasing/purchase_db.h"
#include "purchasing/purchase_list.h"
#include "purchasing/purchase_spec.h"
#include "reference/item_list.h"
#include "reference/picker.h"

TForm63 *Form63 = nullptr;

namespace {
const char16_t *const k_cnt_ii = uR"SQL(SELECT count(ps.*) as cnt FROM stk_purchase.purchase_spec ps  where ps.id_gds =:id_gds and ps.id_purchase_doc = :id_purchase_doc)SQL";
// Only items of type 3 or 0 with a nonzero id are listed. Because of the left join, an item
// appears once for each of its tech processes, or once with an empty id_gds when it has none.
const char16_t *const k_item_pick = uR"SQL(select ii.*, (CASE ii.ral WHEN true THEN 'Да' END) as s_ral, it.s_caption as s_type, n.s_caption as s_nom, s_identification, (select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt,pt2.id_gds, ii2.marka as s_caption_gds from cmn_inventory_items.inventory_items ii left join cmn_inventory_items.ii_type it on ii.id_type = it.id left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join  cmn_msm.msm m on m.id = ii.id_msm left join mnf_proc_tech.proc_tech pt2 on ii.id=pt2.id_inventory_items left join cmn_inventory_items.inventory_items ii2 on ii2.id=pt2.id_gds where (ii.id_type = 3 or ii.id_type = 0) and ii.id<>0 order by ii.marka)SQL";

void error(const QString &text)
{
    platform::MessageBox(text, QStringLiteral("Ошибка"), platform::mb::IconError);
}
} // namespace

QString TForm63::itemPickSql() { return QString::fromUtf16(k_item_pick); }

TForm63::TForm63(QWidget *parent) : TForm(parent), cnt_ii(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button2);
    cnt_ii.SetSQL(QString::fromUtf16(k_cnt_ii));
    // The price and quantity boxes take a decimal comma.
    platform::installDecimalCommaFilter(ui.Edit1);
    platform::installDecimalCommaFilter(ui.Edit3);
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Close(); });
    platform::onClick(ui.Button5, this, [this] { Button5Click(); });
    // The target is registered under 63, matching the pick(63) made by Button5Click.
    reference::registerPickTarget(reference::PickList::Items, 63,
                                  reference::ItemTarget{{ui.Edit2}, &ItemId, nullptr, ui.Label2});
    FormCreate();
}

void TForm63::prepareAdd(int requestId)
{
    RequestId = requestId;
    ItemId = 0;
    ui.Edit1->clear();
    ui.Edit2->clear();
    ui.Edit3->clear();
    ui.GroupBox1->setTitle(QStringLiteral("Заявка на закупку № ") + QString::number(requestId));
    ui.Label2->clear();
    setTag(1);
}

void TForm63::Button5Click()
{
    Form3->pick(63, {.sql = itemPickSql()});
}

bool TForm63::itemInRequest()
{
    cnt_ii.Close();
    cnt_ii.SetParam(QStringLiteral("id_gds"), ItemId);
    cnt_ii.SetParam(QStringLiteral("id_purchase_doc"), RequestId);
    cnt_ii.Open();
    // Any count of 1 or more counts as a duplicate.
    const bool found = cnt_ii.FieldByName("cnt").AsInteger() >= 1;
    cnt_ii.Close();
    return found;
}

void TForm63::Button1Click()
{
    const QString quantity = ui.Edit3->text().trimmed();
    const QString price = ui.Edit1->text().trimmed();
    // A box holding no number (a lone ",") counts as not filled.
    if (ui.Edit2->text().trimmed().isEmpty() || ItemId == 0 || !purchasing::isNumber(quantity)
        || !purchasing::isNumber(price)) {
        error(QStringLiteral("Все поля должны быть заполнены!"));
        return;
    }
    if (itemInRequest()) {
        error(QStringLiteral("Такая позиция есть в спецификации!"));
        return;
    }
    // The price must be above zero; for example, "0,00" parses to 0 and is refused. The quantity
    // has no such check.
    if (purchasing::numberValue(price) <= 0) {
        error(QStringLiteral("Цена не может быть 0!"));
        return;
    }
    // The same item added on another workstation meanwhile is refused by
    // the step, under the request's lock.
    steps::addPurchaseLine(DataModule6->stepDb(), RequestId, ItemId, DataModule6->NormalizeDecimal(quantity),
                           DataModule6->NormalizeDecimal(price, 11));   // numeric(15,4)
    // The request's lines are reopened so the new line shows on Form62.
    Form62->purchase_spec.Close();
    Form62->purchase_spec.Open();
    // Form60 is refreshed only when its list is open, so its sum column includes the new line.
    if (Form60->purchase_doc.Active())
        Form60->refreshList();
    Close();
}
