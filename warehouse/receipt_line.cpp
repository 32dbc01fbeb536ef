/*
 * Adds one hand-typed line to a receipt order in a modal window. The item comes from the item
 * list, registered as picker under mode 4 so that it writes into Edit2, ItemId, UnitId and Label5;
 * quantity and price are typed. Button1Click turns both numbers into point-separated text, checks
 * their size against the columns and adds the line as one step. Rereading the order's lines is
 * left to the caller.
 */
#include "warehouse/receipt_line.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/messages.h"
#include "reference/item_list.h"
#include "reference/picker.h"
#include "steps/receipts.h"
#include "warehouse/stock_common.h"

#include <QRegularExpression>

TForm40 *Form40 = nullptr;

namespace {

// The item list serves this window under its picking mode 4.
constexpr int kItemPickTag = 4;

// A number typed with a comma or a point, as the server reads it; empty when
// the text is no number.
QString decimalText(const QString &typed)
{
    // Trimmed, with a comma read as a point: "1,5" becomes "1.5"; "1.", ".5" and "007" pass, while
    // "-2", "1e3" or "1,5,0" give an empty result.
    QString t = typed.trimmed();
    t.replace(',', '.');
    static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]*)?$|^\\.[0-9]+$"));
    return number.match(t).hasMatch() ? t : QString();
}

} // namespace

TForm40::TForm40(QWidget *parent) : TForm(parent)
{
    ui.setupUi(this);
    setCancelButton(ui.Button2);
    setDefaultButton(ui.Button1);
    ui.Edit2->setReadOnly(true);
    platform::installDecimalFilter(ui.Edit3);
    platform::installDecimalFilter(ui.Edit4);
    reference::registerPickTarget(reference::PickList::Items, kItemPickTag,
                                  reference::ItemTarget{{ui.Edit2}, &ItemId, &UnitId, ui.Label5});
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Close(); });
    platform::onClick(ui.Button5, this, [this] { pickItem(); });
    warehouse::onBoxClick(ui.Edit2, this, [this] { pickItem(); });
    FormCreate();
}

QString TForm40::itemPickSql()
{
    // Items of type 1 and the row with id 0 are left out; tp_cnt counts each item's proc_tech
    // rows.
    return QStringLiteral(
        "SELECT os.s_caption as s_type, ii.marka, massa, width, ral, ral_cons, thick, ii.id, id_nom,  n.s_caption s_nom, "
        "ii.id_type, ii.id_msm, (select count(pt.id) from  mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id) as tp_cnt, "
        "(CASE ral WHEN true THEN '+' END) as s_ral, m.s_identification, n.s_caption, NULL as s_caption_gds, 0::t_id as id_gds, "
        "0.0 as cost_price, ii.massa_kg FROM cmn_inventory_items.inventory_items ii "
        "left join cmn_inventory_items.nomenclature n on  ii.id_nom = n.id left join cmn_msm.msm m on ii.id_msm = m.id "
        "left join mnf_operation.operation_state os on os.id = ii.id_type where ii.id_type != 1 and ii.id<>0 order by ii.marka");
}

void TForm40::addLine(int orderId)
{
    OrderId = orderId;
    ItemId = 0;
    // The ids are reset so that an earlier window's pick does not carry over.
    UnitId = 0;
    ui.Edit2->clear();
    ui.Edit3->clear();
    ui.Edit4->clear();
    ui.GroupBox1->setTitle(QStringLiteral("Приходный ордер № ") + QString::number(orderId));
    setTag(1);
    // The units list is open only while the window is shown.
    DataModule6->msm.Open();
    ShowModal();
    DataModule6->msm.Close();
}

void TForm40::FormClose()
{
    // Cleared on close so that the next window starts without the previous pick's text.
    ui.Label5->clear();
}

// The item list as the picker: every item but blanks of type 1; its buttons
// and query text are put back afterwards.
void TForm40::pickItem()
{
    Form3->pick(kItemPickTag, {.sql = itemPickSql()});
}

void TForm40::Button1Click()
{
    if (ui.Edit2->text().trimmed().isEmpty() || ui.Edit3->text().trimmed().isEmpty()
        || ui.Edit4->text().trimmed().isEmpty()) {
        platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    // Both come back empty when the text is no number, for example "12a".
    const QString quantity = decimalText(ui.Edit3->text());
    const QString price = decimalText(ui.Edit4->text());
    if (quantity.isEmpty() || price.isEmpty()) {
        platform::MessageBox(QStringLiteral("Количество и цена должны быть числами!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    // The quantity column holds 22 digits before the point, the price
    // (numeric(15,4)) 11.
    for (const auto &[number, digits] : {std::pair{quantity, 22}, std::pair{price, 11}})
        if (number.section(u'.', 0, 0).remove(QRegularExpression(QStringLiteral("^0+"))).size() > digits) {
            // Reached when the integer part, leading zeros removed, is longer than its limit:
            // "000123.45" counts 3 digits and ".5" none.
            platform::MessageBox(QStringLiteral("Число %1 слишком велико.").arg(number), QStringLiteral("Ошибка"), 16);
            return;
        }
    // The window closes without rereading the lines; Form38 does that after the commit.
    steps::addReceiptLine(DataModule6->stepDb(), {OrderId, ItemId, UnitId, quantity, price});
    Close();
}
