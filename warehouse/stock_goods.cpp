/*
 * Shows finished-goods and blank stock with its own query. The query joins stock rows to item
 * names and to warehouses of type 0 or 1, and computes balance as count minus reserve. The menu
 * entry opens the list for the modal session and closes it afterwards. Each activation hides empty
 * rows through the shared helper. "Приход" opens the receipt-order list and then rereads the
 * stock, and the move button hands the current list to the move form.
 */
#include "warehouse/stock_goods.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "shipments/request_list.h"
#include "warehouse/fg_receipt_list.h"
#include "warehouse/move.h"
#include "warehouse/stock_common.h"

TForm50 *Form50 = nullptr;

TForm50::TForm50(QWidget *parent) : TForm(parent), stock(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button4);
    setDefaultButton(ui.Button1);
    stock.SetSQL(QStringLiteral(
        "select s.*, (s.count - s.reserve) as balance, ii.marka as ii_caption, d.s_caption d_caption "
        "from stk_stocks.stock s, cmn_inventory_items.inventory_items ii, cmn_department.department d "
        "where s.id_ii = ii.id and s.id_stock =d.id and (d.\"type\" =0 or d.\"type\" =1)"));
    ui.DBGridEh1->addColumn(QStringLiteral("ii_caption"), QStringLiteral("Продукция"), 240);
    ui.DBGridEh1->addColumn(QStringLiteral("d_caption"), QStringLiteral("Склад"), 150);
    ui.DBGridEh1->addColumn(QStringLiteral("count"), QStringLiteral("Кол-во"), 80);
    ui.DBGridEh1->addColumn(QStringLiteral("reserve"), QStringLiteral("Резерв"), 80);
    ui.DBGridEh1->addColumn(QStringLiteral("balance"), QStringLiteral("Остаток"), 80);
    ui.DBGridEh1->addColumn(QStringLiteral("price"), QStringLiteral("Себестоимость"), 100);
    ui.DBGridEh1->addColumn(QStringLiteral("gds_price"), QStringLiteral("МТР"), 80);
    ui.DBGridEh1->addColumn(QStringLiteral("job_price"), QStringLiteral("Работа"), 80);
    ui.DBGridEh1->setDataset(&stock);
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Button2Click(); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    // Opens Form67's warehouse screen and rereads the stock once that call returns.
    platform::onClick(ui.Button3, this, [this] { Form67->openWarehouse(); stock.Refresh(); });
    FormCreate();
}

void TForm50::openFromMenu()
{
    stock.Open();
    ShowModal();
    stock.Close();
}

void TForm50::FormActivate()
{
    warehouse::hideEmptyStockRows(stock);
}

// "Приход": the finished-goods receipt orders; the list shows what came in.
void TForm50::Button1Click()
{
    Form51->openFromStock();
    // The list is reread only when it is open, and reopenKeepingPosition keeps the current row
    // selected.
    if (stock.Active())
        platform::reopenKeepingPosition(stock);
}

void TForm50::Button2Click()
{
    // With no rows there is nothing to move from.
    if (stock.IsEmpty())
        return;
    // The filter limits the move form to warehouse types 1 and 0, the same two types the stock
    // query keeps.
    Form73->moveFrom(50, &stock, QStringLiteral("type =1 OR type =0"));
}
