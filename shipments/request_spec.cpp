/*
 * Shows the lines of one shipment request and changes them. openRequest binds the header fields to
 * the current row of the request list, loads its lines and shows the dialog. FormActivate enables
 * the buttons from the view and the request's state. Adding goes through Form70 inside a nested
 * transaction; deleting, accepting and shipping go through the shipments functions on stepDb.
 * After each change the lines are read again and readRequestState refreshes the state and buttons.
 */
#include "shipments/request_spec.h"

#include "data/action_transaction.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/messages.h"
#include "shipments/ready_list.h"
#include "shipments/shipping.h"

TForm69 *Form69 = nullptr;

namespace {
// The comma joins drop lines whose product, colour, unit, warehouse or request row is missing.
// so.* supplies id, so_state, accept, cnt_gds and price, which the grid, row colour and buttons
// use.
const char16_t *const k_app_spec = uR"SQL(SELECT ii.marka as s_ii, m.s_identification as s_msm, ii1.marka as s_ral, d.s_caption as s_stock_out, ii.id as id_ii, so2.id_jur_pers, case when so.so_state=0 then 'Отгрузка' when so.so_state=1 then 'Отгружено' else '' end as s_state, so.* FROM stk_stocks.spec_out so, cmn_inventory_items.inventory_items ii, cmn_department.department d, cmn_inventory_items.inventory_items ii1, cmn_msm.msm m, stk_stocks.stock_out so2 where so.id_stock_out =:id_stock_out and ii.id = so.id_gds and so.id_stock = d.id and ii1.id=so.id_ral and m.id =ii.id_msm and so2.id=so.id_stock_out order by s_ii, id)SQL";
}

TForm69::TForm69(QWidget *parent) : TForm(parent), app_spec(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button4);
    app_spec.SetSQL(QString::fromUtf16(k_app_spec));

    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->addColumn(QStringLiteral("s_ii"), QStringLiteral("Изделие"), 220);
    grid->addColumn(QStringLiteral("s_stock_out"), QStringLiteral("Склад"), 130);
    grid->addColumn(QStringLiteral("s_ral"), QStringLiteral("Цвет"), 140);
    grid->addColumn(QStringLiteral("cnt_gds"), QStringLiteral("Требуется"), 80);
    grid->addColumn(QStringLiteral("s_msm"), QStringLiteral("Ед. изм."), 60);
    grid->addColumn(QStringLiteral("price"), QStringLiteral("Цена"), 80);
    grid->addColumn(QStringLiteral("s_state"), QStringLiteral("Состояние"), 90);
    grid->setDataset(&app_spec);
    // Lines the warehouse has not marked stand out.
    grid->setRowColor([this](int row) -> std::optional<QColor> {
        // The column is looked up on each call. With no accept field the index is below zero and
        // rows keep their default colour.
        const int column = app_spec.FieldIndex(QStringLiteral("accept"));
        if (WarehouseView && column >= 0 && app_spec.FieldAt(row, column).AsInteger() == 0)
            return QColor(255, 238, 238);
        return std::nullopt;
    });

    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    platform::onClick(ui.Button5, this, [this] { Button5Click(); });
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { DBGridEh1DblClick(); });
    closeOn(ui.Button4);
    FormCreate();
}

void TForm69::openRequest(data::Dataset *requests, bool warehouseView)
{
    setTag(67);
    WarehouseView = warehouseView;
    ExecutorId = requests->FieldByName(QStringLiteral("id_person")).AsInteger();
    RequestId = requests->FieldByName(QStringLiteral("id")).AsInteger();
    // The state comes from the list row and can be out of date; readRequestState replaces it after
    // each write.
    RequestState = requests->FieldByName(QStringLiteral("state")).AsInteger();
    ui.DBEditEh1->setDataSource(requests, QStringLiteral("id"));
    ui.DBEditEh2->setDataSource(requests, QStringLiteral("jp_caption"));
    ui.DBEditEh3->setDataSource(requests, QStringLiteral("date_out"));
    ui.DBEditEh4->setDataSource(requests, QStringLiteral("p_caption"));
    // Closed first so the new request id is used when the query opens.
    app_spec.Close();
    app_spec.SetParam(QStringLiteral("id_stock_out"), RequestId);
    app_spec.Open();
    ShowModal();
    app_spec.Close();
    // Unbound after closing so the header no longer follows the list's current row.
    for (platform::DBText *t : {ui.DBEditEh1, ui.DBEditEh2, ui.DBEditEh3, ui.DBEditEh4})
        t->setDataset(nullptr);
}

void TForm69::FormActivate()
{
    // State 1 means shipped. In the sales view with state 0, Add and Delete are enabled and Ship
    // is hidden; in the warehouse view with state 1, Ship is visible but disabled.
    const bool open = RequestState != 1;
    ui.Button1->setEnabled(!WarehouseView && open);
    ui.Button3->setEnabled(!WarehouseView && open);
    ui.Button5->setVisible(WarehouseView);
    ui.Button5->setEnabled(WarehouseView && open);
}

void TForm69::readRequestState()
{
    data::Dataset state(&DataModule6->ADO_DB);
    state.SetSQL(QStringLiteral("select state from stk_stocks.stock_out where id = :id"));
    state.SetParam(QStringLiteral("id"), RequestId);
    state.Open();
    // A request no longer found reads as state 0; FormActivate then applies the new state to the
    // buttons.
    RequestState = state.IsEmpty() ? 0 : state.FieldByName(QStringLiteral("state")).AsInteger();
    FormActivate();
}

void TForm69::Button1Click()
{
    // The quantity screen's save and the lines read again here are one
    // transaction: a failed reading undoes the new line with it.
    data::keepNestedWrites(DataModule6->ADO_DB);
    // False means no line was added, so nothing is reloaded.
    if (!Form70->pickForRequest(RequestId, ExecutorId))
        return;
    platform::reopenKeepingPosition(app_spec);
}

void TForm69::Button3Click()
{
    if (!app_spec.Active() || app_spec.IsEmpty())
        return;
    if (app_spec.FieldByName(QStringLiteral("so_state")).AsInteger() != 0) {
        platform::MessageBox(QStringLiteral("Невозможно удалить принятую в работу строку спецификации!"),
                             QStringLiteral("Ошибка"), 16);
        return;
    }
    const int lineId = app_spec.FieldByName(QStringLiteral("id")).AsInteger();
    if (platform::MessageBox(QStringLiteral("Удалить строку?"), QStringLiteral("Удаление"), 36) != platform::idYes)
        return;
    // Asked without locks; deleteLine checks the line again under its lock.
    shipments::deleteLine(DataModule6->stepDb(), lineId);
    // The lines are reloaded first, then the state is read again because another workstation may
    // have shipped the request meanwhile.
    platform::reopenKeepingPosition(app_spec);
    readRequestState();
}

void TForm69::Button5Click()
{
    if (!app_spec.Active() || app_spec.IsEmpty()
        || app_spec.FieldByName(QStringLiteral("so_state")).AsInteger() != 0)
        return;
    // The result of shipLine is not used. Shipping the last open line marks the request shipped,
    // which readRequestState picks up, and Ship is then disabled.
    shipments::shipLine(DataModule6->stepDb(), app_spec.FieldByName(QStringLiteral("id")).AsInteger());
    platform::reopenKeepingPosition(app_spec);
    readRequestState();
}

void TForm69::DBGridEh1DblClick()
{
    // Shipping is the warehouse's: in the sales view a double click does
    // nothing.
    if (!WarehouseView || RequestState == 1 || !app_spec.Active() || app_spec.IsEmpty()
        || app_spec.FieldByName(QStringLiteral("so_state")).AsInteger() != 0)
        return;
    // The accept mark is toggled and the lines are reloaded at the same position, so Button5Click
    // then tries to ship that same row: one double click both toggles and ships.
    shipments::toggleAccept(DataModule6->stepDb(), app_spec.FieldByName(QStringLiteral("id")).AsInteger());
    platform::reopenKeepingPosition(app_spec);
    Button5Click();
}
