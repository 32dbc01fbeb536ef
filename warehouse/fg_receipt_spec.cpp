/*
 * A modal window fills an empty receipt order from finished request lines, or shows the lines of
 * an order already filled. openOrder chooses the mode from spec_in and binds the header fields to
 * the caller's current order row until ShowModal returns. In fill mode, app_spec_in lists the
 * receivable lines. Button1Click toggles one line's mark through steps::toggleFinishedLine, and
 * Button3Click receives all marked lines through steps::receiveFinishedGoods and closes. Lists are
 * reread, and ReceivedLines is set, only after the commit.
 */
#include "warehouse/fg_receipt_spec.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "steps/receipts.h"

TForm53 *Form53 = nullptr;

TForm53::TForm53(QWidget *parent)
    : TForm(parent), app_spec_in(&DataModule6->ADO_DB, this), spec_in(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button4);
    setDefaultButton(ui.Button1);
    // Lines made (state above 2) with something made and not yet received;
    // a line without a colour is listed too, one without shift records with
    // labour 0.
    app_spec_in.SetSQL(QStringLiteral(
        "select as2.*, ii.marka, ii2.marka as ral_s_caption, "
        "coalesce((select max(s.cena)::t_money from accounts_dep.smena s where s.i_id=as2.id_ii and s.id_doc=as2.id_app_doc)"
        "*cnt::t_money, 0) as job_price_s, "
        "(as2.job_price + as2.gds_price)::t_money as one_price, "
        "case when as2.accept_stock=1 then '+' else '-' end as plus "
        "from mnf_app.app_spec as2 join cmn_inventory_items.inventory_items ii on ii.id=as2.id_ii "
        "left join cmn_inventory_items.inventory_items ii2 on ii2.id = as2.id_ral "
        "where as2.state >2 and as2.done >0 and as2.accept_stock<>2 order by ii.marka, as2.id"));
    // one_price divides the line total by its quantity, and nullif turns a zero quantity into
    // null: price 30 over cnt_gds 5 shows 6. The left joins keep lines without a unit or a request
    // line.
    spec_in.SetSQL(QStringLiteral(
        "select ii.marka, si.*, (si.price/nullif(si.cnt_gds, 0))::t_money as one_price, m.s_identification as msm_caption, "
        "as2.id_app_doc, case when si.accept then 'ok' else 'no' end as plus "
        "from stk_stocks.spec_in si join cmn_inventory_items.inventory_items ii on si.id_gds = ii.id "
        "left join cmn_msm.msm m on si.id_msm = m.id left join mnf_app.app_spec as2 on as2.id = si.id_app_spec "
        "where si.id_stock_in = :id_stock_in order by ii.marka"));
    ui.DBGridEh1->addColumn(QStringLiteral("marka"), QStringLiteral("Продукция"), 240);
    ui.DBGridEh1->addColumn(QStringLiteral("done"), QStringLiteral("Кол-во"), 80);
    ui.DBGridEh1->addColumn(QStringLiteral("ral_s_caption"), QStringLiteral("Краска"), 150);
    ui.DBGridEh1->addColumn(QStringLiteral("job_price_s"), QStringLiteral("Работа (р.)"), 100);
    ui.DBGridEh1->addColumn(QStringLiteral("id_app_doc"), QStringLiteral("Заявка"), 70);
    ui.DBGridEh1->addColumn(QStringLiteral("plus"), QStringLiteral("!"), 30);
    ui.DBGridEh1->setDataset(&app_spec_in);
    ui.DBGridEh2->addColumn(QStringLiteral("marka"), QStringLiteral("Продукция"), 240);
    ui.DBGridEh2->addColumn(QStringLiteral("cnt_gds"), QStringLiteral("Кол-во"), 80);
    ui.DBGridEh2->addColumn(QStringLiteral("msm_caption"), QStringLiteral("Ед. изм."), 70);
    ui.DBGridEh2->addColumn(QStringLiteral("one_price"), QStringLiteral("Цена"), 100);
    ui.DBGridEh2->addColumn(QStringLiteral("price"), QStringLiteral("Сумма"), 100);
    ui.DBGridEh2->addColumn(QStringLiteral("id_app_doc"), QStringLiteral("Заявка"), 70);
    ui.DBGridEh2->setDataset(&spec_in);
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::on(ui.DBGridEh1, &platform::DBGridEh::dblClick, this, [this] { Button1Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    closeOn(ui.Button4);
    FormCreate();
}

int TForm53::openOrder(data::Dataset *orders)
{
    setTag(1);
    ReceivedLines = 0;
    // The order id is read once here; the header fields bound below follow the caller's current
    // row.
    OrderId = orders->FieldByName(QStringLiteral("id")).AsInteger();
    ui.DBEditEh1->setDataSource(orders, QStringLiteral("date_in"));
    ui.DBEditEh2->setDataSource(orders, QStringLiteral("jp_caption"));
    ui.DBEditEh3->setDataSource(orders, QStringLiteral("dep_caption"));
    spec_in.Close();
    spec_in.SetParam(QStringLiteral("id_stock_in"), OrderId);
    spec_in.Open();
    // An order that has lines is only shown; lines come into an order in
    // one save.
    const bool filled = !spec_in.IsEmpty();
    ui.DBGridEh2->setVisible(filled);
    ui.DBGridEh1->setVisible(!filled);
    ui.Button1->setVisible(!filled);
    ui.Button3->setVisible(!filled);
    setDefaultButton(filled ? ui.Button4 : ui.Button1);
    // The receivable list is needed, and opened, only in fill mode.
    if (!filled)
        app_spec_in.Open();
    ShowModal();
    spec_in.Close();
    app_spec_in.Close();
    // The header fields are unbound before returning, since orders is the caller's dataset and may
    // be closed or reopened afterwards.
    for (platform::DBText *t : {ui.DBEditEh1, ui.DBEditEh2, ui.DBEditEh3})
        t->setDataset(nullptr);
    return ReceivedLines;
}

// "Принять" and a double click: the current line's receipt mark on or off.
void TForm53::Button1Click()
{
    if (!app_spec_in.Active() || app_spec_in.IsEmpty())
        return;
    // The line id is read before the call; the list is not reread until after the commit.
    const int mark = steps::toggleFinishedLine(DataModule6->stepDb(), app_spec_in.FieldByName(QStringLiteral("id")).AsInteger());
    // A line received elsewhere was left alone (nothing written): the list
    // read again shows it gone, then the message says why.
    if (mark < 0)
        platform::tellAfterAction(QStringLiteral("Строка уже принята на склад на другом рабочем месте."),
                                  QStringLiteral("Ошибка"), 16);
    // The list is reread after every toggle, including -1, so the plus column and any line
    // received elsewhere are shown as they now are.
    platform::afterCommit([this] { platform::reopenKeepingPosition(app_spec_in); });
}

// "Сохранить": the marked lines into the order and the stock.
void TForm53::Button3Click()
{
    // OrderId was set by openOrder; received is the number of lines written.
    const int received = steps::receiveFinishedGoods(DataModule6->stepDb(), OrderId);
    platform::afterCommit([this, received] {
        ReceivedLines = received;
        // The shared stock list is refreshed only when it is open, so its quantities include the
        // received lines.
        if (DataModule6->stock.Active())
            DataModule6->stock.Refresh();
    });
    // Close ends openOrder's ShowModal.
    Close();
}
