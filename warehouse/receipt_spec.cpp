/*
 * Shows the lines of one receipt order and acts on them. Lines can be added by hand through Form40
 * or from purchase requests through Form65, accepted with a double click, or deleted while still
 * unaccepted. Each change is a step of its own. spec_in, the order list and the stock list are
 * reread only after the commit, by callbacks given to platform::afterCommit. The header fields are
 * bound to the order list's current row while the window is open.
 */
#include "warehouse/receipt_spec.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "purchasing/purchase_pick.h"
#include "steps/receipts.h"
#include "warehouse/receipt_line.h"
#include "warehouse/stock_common.h"

TForm38 *Form38 = nullptr;

TForm38::TForm38(QWidget *parent) : TForm(parent), spec_in(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button4);
    setDefaultButton(ui.Button6);
    // One row for each line of the order given by id_stock_in, with its amount, its unit, and 'ok'
    // or 'no' for acceptance.
    spec_in.SetSQL(QStringLiteral(
        "select ii.marka, si.*, (si.price*si.cnt_gds) as summa, m.s_identification as msm_caption, "
        "(select ps.id_purchase_doc from stk_purchase.purchase_spec ps where si.id_purchase_spec =ps.id), "
        "case when si.accept then 'ok' else 'no' end as plus "
        "from stk_stocks.spec_in si, cmn_inventory_items.inventory_items ii, cmn_msm.msm m "
        "where si.id_gds = ii.id and si.id_msm = m.id and si.id_stock_in = :id_stock_in order by ii.marka, si.id"));
    ui.DBGridEh1->addColumn(QStringLiteral("marka"), QStringLiteral("ТМЦ"), 240);
    ui.DBGridEh1->addColumn(QStringLiteral("cnt_gds"), QStringLiteral("Кол-во"), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("msm_caption"), QStringLiteral("Ед. изм."), 70);
    ui.DBGridEh1->addColumn(QStringLiteral("price"), QStringLiteral("Цена"), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("summa"), QStringLiteral("Сумма"), 100);
    ui.DBGridEh1->addColumn(QStringLiteral("plus"), QString(), 40);
    ui.DBGridEh1->setDataset(&spec_in);
    ui.DBGridEh1->setRowColor([this](int row) -> std::optional<QColor> {
        const int column = spec_in.FieldIndex(QStringLiteral("accept"));
        // Unaccepted lines are the coloured ones.
        if (column >= 0 && spec_in.FieldAt(row, column).AsInteger() == 0)
            return QColor(255, 238, 238);
        return std::nullopt;
    });
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    platform::on(ui.DBGridEh1, &platform::DBGridEh::dblClick, this, [this] { DBGridEh1DblClick(); });
    platform::onClick(ui.Button6, this, [this] {
        // The lines are reread after the commit of the picking, through the callback Form65 is
        // given.
        Form65->pickInto(OrderId, [this] { platform::afterCommit([this] { spec_in.Refresh(); }); });
    });
    FormCreate();
}

void TForm38::openOrder(int orderId, data::Dataset *orders)
{
    OrderId = orderId;
    m_orders = orders;
    setTag(1);
    // Fields 1 and 4 both show the order id.
    ui.DBEditEh1->setDataSource(orders, QStringLiteral("id"));
    ui.DBEditEh2->setDataSource(orders, QStringLiteral("date_in"));
    ui.DBEditEh3->setDataSource(orders, QStringLiteral("jp_caption"));
    ui.DBEditEh4->setDataSource(orders, QStringLiteral("id"));
    ui.DBEditEh5->setDataSource(orders, QStringLiteral("dep_caption"));
    spec_in.Close();
    spec_in.SetParam(QStringLiteral("id_stock_in"), orderId);
    spec_in.Open();
    ShowModal();
    spec_in.Close();
    // The order list shows acceptances in its colours.
    platform::afterCommit([orders] {
        if (orders->Active())
            orders->Refresh();
    });
    // Unbound so that the fields stop following the list once the window is closed.
    for (platform::DBText *t : {ui.DBEditEh1, ui.DBEditEh2, ui.DBEditEh3, ui.DBEditEh4, ui.DBEditEh5})
        t->setDataset(nullptr);
    m_orders = nullptr;
}

void TForm38::Button1Click()
{
    // The line window's save commits on its own; the lines are read again
    // afterwards, and a failed reading leaves the new line written.
    Form40->addLine(OrderId);
    platform::afterCommit([this] { spec_in.Refresh(); });
}

void TForm38::DBGridEh1DblClick()
{
    // Accepted lines are skipped here; the step checks again under its locks.
    if (spec_in.IsEmpty() || spec_in.FieldByName(QStringLiteral("accept")).AsInteger() != 0)
        return;
    // The position is kept so that the cursor returns to the same line after the rereading.
    const int position = spec_in.RecNo();
    // False when the line is gone or was accepted meanwhile; nothing was written then, and nothing
    // is reread.
    if (!steps::acceptReceiptLine(DataModule6->stepDb(), spec_in.FieldByName(QStringLiteral("id")).AsInteger()))
        return;
    // The lines and the stock are read again after the commit, outside the
    // acceptance's locks on the stock rows.
    platform::afterCommit([this, position] {
        spec_in.Close();
        spec_in.Open();
        spec_in.SetRecNo(position);
    });
    // The stock list is refreshed only if it is open, since acceptance changed its counts and
    // prices.
    platform::afterCommit([] {
        if (DataModule6->stock.Active())
            DataModule6->stock.Refresh();
    });
}

void TForm38::Button3Click()
{
    if (spec_in.IsEmpty())
        return;
    // The same text the step refuses with, shown here before asking.
    const QString refusal = QStringLiteral("Невозможно удалить принятую строку спецификации!");
    if (spec_in.FieldByName(QStringLiteral("accept")).AsInteger() != 0) {
        platform::MessageBox(refusal, QStringLiteral("Ошибка"), 16);
        return;
    }
    const int position = spec_in.RecNo();
    const int lineId = spec_in.FieldByName(QStringLiteral("id")).AsInteger();
    if (platform::MessageBox(QStringLiteral("Удалить строку?"), QStringLiteral("Удаление"), 36) != platform::idYes)
        return;
    steps::deleteReceiptLine(DataModule6->stepDb(), lineId);
    platform::afterCommit([this, position] {
        spec_in.Close();
        spec_in.Open();
        // On an empty list no position is restored.
        if (!spec_in.IsEmpty())
            spec_in.SetRecNo(position);
    });
}
