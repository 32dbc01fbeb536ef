/*
 * A modal dialog that takes the quantity and warehouse of a new shipment line. enterQuantity
 * resets the result fields, presets the quantity with what is made and not yet placed, and opens
 * the warehouse list for the product's item and colour before showing the dialog. Button1Click
 * checks the input, adds the line through shipments::addLine, and only then fills Quantity and
 * StockId and closes. enterQuantity reports a line as added only when both fields are positive
 * after the dialog closes.
 */
#include "shipments/quantity.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/inputs.h"
#include "platform/messages.h"

#include <QLocale>

TForm71 *Form71 = nullptr;

namespace {
// Warehouses with free stock (count minus reserve above zero) of one item and colour. The caption
// shows the free amount to two decimals with a comma.
const char16_t *const k_stock = uR"SQL(SELECT d.id as id_stock, d.s_caption, s.count-s.reserve as cnt, s.id_ii, ii.marka as ii_s_caption, m.s_identification as msm_s_caption, format('%s - %s - свободно %s %s'::text,d.s_caption, ii.marka, replace((s.count-s.reserve)::numeric(10,2)::text, '.', ','), m.s_identification) AS s_full_caption FROM cmn_department.department d, cmn_inventory_items.inventory_items ii, cmn_msm.msm m, stk_stocks.stock s where s.id_ii = ii.id and m.id = ii.id_msm and d.id = s.id_stock and ii.id=:id_ii and s.count-s.reserve>0 and s.id_ral=:id_ral)SQL";
}

TForm71::TForm71(QWidget *parent) : TForm(parent), stock(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button2);
    stock.SetSQL(QString::fromUtf16(k_stock));
    ui.cb_stock->setKeyField(QStringLiteral("id_stock"));
    ui.cb_stock->setListField(QStringLiteral("s_full_caption"));
    ui.cb_stock->setListSource(&stock);
    platform::installDecimalFilter(ui.Edit1);
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    closeOn(ui.Button2);
    FormCreate();
}

bool TForm71::enterQuantity(int shipmentId, const shipments::ReadyProduct &p)
{
    ShipmentId = shipmentId;
    Product = p;
    // The fields are reset so that a cancelled dialog returns false, even after an earlier call
    // added a line.
    Quantity = 0;
    StockId = 0;
    ui.GroupBox1->setTitle(QStringLiteral("Заявка на отгрузку № %1").arg(shipmentId));
    // The preset uses a decimal comma, so 12.5 shows as "12,5".
    ui.Edit1->setText(QString::number(p.madeNotPlaced, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')));
    ui.cb_stock->setKeyValue(QVariant());
    // The dataset is closed before new parameters are set, so it reopens for this product's item
    // and colour.
    stock.Close();
    stock.SetParam(QStringLiteral("id_ii"), p.itemId);
    stock.SetParam(QStringLiteral("id_ral"), p.colourId);
    stock.Open();
    ShowModal();
    stock.Close();
    return Quantity > 0 && StockId > 0;
}

void TForm71::Button1Click()
{
    const QVariant warehouse = ui.cb_stock->KeyValue();
    if (ui.Edit1->text().trimmed().isEmpty() || !warehouse.isValid() || warehouse.toInt() <= 0) {
        platform::MessageBox(QStringLiteral("Все поля должны быть заполнены!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    const QString quantity = shipments::quantityLiteral(ui.Edit1->text());
    if (quantity.isEmpty()) {
        platform::MessageBox(QStringLiteral("Количество должно быть числом больше нуля!"), QStringLiteral("Ошибка"), 16);
        return;
    }
    // Checked again under the locks of the shipping plan and the stock row,
    // and written in the same transaction.
    shipments::addLine(DataModule6->stepDb(), ShipmentId, Product, warehouse.toInt(), quantity);
    // The literal is read back with the C locale, the same form passed to addLine.
    Quantity = QLocale::c().toDouble(quantity);
    StockId = warehouse.toInt();
    Close();
}
