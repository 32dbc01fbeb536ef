/*
 * Lists production request lines that are made and accepted into stock, with what is made, what is
 * already on shipment lines, what is required and what is free in stock, and lets a shipment
 * request take one of them. pickForRequest narrows the list to one executor and shows it modally.
 * It then reports whether Button1Click got a quantity and warehouse from Form71. openOverview
 * shows every row with choosing disabled, and the Tag each entry point sets decides whether a
 * choice is possible.
 */
#include "shipments/ready_list.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "shipments/quantity.h"
#include "shipments/shipping.h"

TForm70 *Form70 = nullptr;

namespace {
// Rows group lines in state 3 or 4 with accept_stock 2 by request, product, colour, price and cost
// price. done also adds the made quantity of matching state 5 lines: 10 made on open lines plus 4
// on shipped ones, with 12 shipped, gives done 14 and done_shipped 2. stk_cnt is count minus
// reserve summed over every stock row of the product and colour, whatever the warehouse.
const char16_t *const k_app_spec = uR"SQL(select ad.id as id_app_doc, jp.s_full_caption, m.s_identification, ii.marka as ii_s_caption, ii1.marka as ral_s_caption,p.s_caption as p_s_caption, as1.price, (sum(as1.done) + coalesce((select sum(a5.done) from mnf_app.app_spec a5 where a5.id_app_doc = ad.id and a5.id_ii = as1.id_ii and a5.id_ral = as1.id_ral and a5.price = as1.price and a5.cost_price = as1.cost_price and a5.state = 5 and a5.accept_stock = 2), 0)) as done, ash.shipped, (sum(as1.done) + coalesce((select sum(a5.done) from mnf_app.app_spec a5 where a5.id_app_doc = ad.id and a5.id_ii = as1.id_ii and a5.id_ral = as1.id_ral and a5.price = as1.price and a5.cost_price = as1.cost_price and a5.state = 5 and a5.accept_stock = 2), 0))-ash.shipped as done_shipped, ash.cnt, (select sum(s.count-s.reserve) from stk_stocks.stock s where s.id_ii=as1.id_ii and s.id_ral=as1.id_ral) as stk_cnt, ad.d_out, as1.id_ii, ad.id_person, as1.id_ral from mnf_app.app_spec as1,cmn_inventory_items.inventory_items ii, cmn_msm.msm m, mnf_app.app_doc ad, cmn_contractor.jur_person jp,cmn_inventory_items.inventory_items ii1, cmn_contractor.person p, mnf_app.app_spec_ship ash where(as1.state=3 or as1.state=4) and as1.accept_stock =2 and as1.id_ii = ii.id and m.id = ii.id_msm and ad.id =as1.id_app_doc and jp.id = ad.id_jur_person and as1.id_ral = ii1.id and ad.id_person = p.id and ash.id_ii = as1.id_ii and ash.id_ral = as1.id_ral and ash.id_app_doc = as1.id_app_doc group by jp.s_full_caption, m.s_identification, ii.marka, ii1.marka, ash.shipped,as1.id_ii,as1.id_ral,ad.id_person,ad.d_out, as1.price, as1.cost_price,as1.id_ii,p.s_caption, ad.id, ash.cnt order by d_out, p.s_caption, ii.marka)SQL";
}

TForm70::TForm70(QWidget *parent) : TForm(parent), app_spec(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button4);
    app_spec.SetSQL(QString::fromUtf16(k_app_spec));

    platform::DBGridEh *grid = ui.DBGridEh2;
    grid->addColumn(QStringLiteral("id_app_doc"), QStringLiteral("Заявка"), 60);
    grid->addColumn(QStringLiteral("d_out"), QStringLiteral("Дата отгр."), 85);
    grid->addColumn(QStringLiteral("s_full_caption"), QStringLiteral("Контрагент"), 170);
    grid->addColumn(QStringLiteral("p_s_caption"), QStringLiteral("Исполнитель"), 110);
    grid->addColumn(QStringLiteral("ii_s_caption"), QStringLiteral("Изделие"), 170);
    grid->addColumn(QStringLiteral("ral_s_caption"), QStringLiteral("Цвет"), 120);
    grid->addColumn(QStringLiteral("s_identification"), QStringLiteral("Ед. изм."), 55);
    grid->addColumn(QStringLiteral("done"), QStringLiteral("Готово"), 65);
    grid->addColumn(QStringLiteral("shipped"), QStringLiteral("Отгружено"), 70);
    grid->addColumn(QStringLiteral("cnt"), QStringLiteral("Требуется"), 70);
    grid->addColumn(QStringLiteral("stk_cnt"), QStringLiteral("На складе"), 70);
    grid->addColumn(QStringLiteral("price"), QStringLiteral("Цена"), 70);
    grid->setDataset(&app_spec);

    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { Button1Click(); });
    platform::on(ui.CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    closeOn(ui.Button4);
    FormCreate();
}

// Each call resets the result fields, so closing without a choice returns false. The filter is
// applied here directly because setChecked(false) on a box that is already unchecked emits no
// toggled signal.
bool TForm70::pickForRequest(int shipmentId, int executorId)
{
    setTag(1);
    ShipmentId = shipmentId;
    ShipQuantity = 0;
    ShipStockId = 0;
    // For executorId 7 the filter reads id_person=7.
    app_spec.SetFilter(QStringLiteral("id_person=") + QString::number(executorId));
    app_spec.SetFiltered(true);
    ui.CheckBox1->setChecked(false);
    app_spec.Open();
    ShowModal();
    app_spec.Close();
    return ShipQuantity > 0 && ShipStockId > 0;
}

// Tag 0 makes Button1Click and the double click do nothing. The button is disabled only while this
// modal dialog runs, then enabled again for the next pick.
void TForm70::openOverview()
{
    setTag(0);
    app_spec.SetFilter(QString());
    app_spec.SetFiltered(false);
    ui.CheckBox1->setChecked(true);
    ui.Button1->setEnabled(false);
    app_spec.Open();
    ShowModal();
    ui.Button1->setEnabled(true);
    app_spec.Close();
}

void TForm70::CheckBox1Click()
{
    // The executor filter applies only with the box unchecked and a filter set, so in the
    // overview, whose filter is empty, every row stays visible either way.
    app_spec.SetFiltered(!ui.CheckBox1->isChecked() && !app_spec.Filter().isEmpty());
}

void TForm70::Button1Click()
{
    // A double click reaches here too, so only picker mode on an open, non-empty list goes on, and
    // only for rows whose done_shipped, read as an integer, is above zero.
    if (Tag() != 1 || !app_spec.Active() || app_spec.IsEmpty())
        return;
    if (app_spec.FieldByName(QStringLiteral("done_shipped")).AsInteger() <= 0)
        return;
    shipments::ReadyProduct p;
    p.requestId = app_spec.FieldByName(QStringLiteral("id_app_doc")).AsInteger();
    p.itemId = app_spec.FieldByName(QStringLiteral("id_ii")).AsInteger();
    p.colourId = app_spec.FieldByName(QStringLiteral("id_ral")).AsInteger();
    p.price = app_spec.FieldByName(QStringLiteral("price")).AsString();
    p.madeNotPlaced = app_spec.FieldByName(QStringLiteral("done_shipped")).AsFloat();
    // Cleared before asking, so a refused or cancelled quantity leaves no result for
    // pickForRequest.
    ShipQuantity = 0;
    ShipStockId = 0;
    if (!Form71->enterQuantity(ShipmentId, p))
        return;
    ShipQuantity = Form71->Quantity;
    ShipStockId = Form71->StockId;
    // Closing ends the ShowModal call in pickForRequest, which then returns true.
    Close();
}
