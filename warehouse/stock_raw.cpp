/*
 * Shows raw-material and blank stock from the data module's shared stock list. The menu entry
 * opens that list sorted by item caption for the modal session and closes it afterwards. Each
 * activation hides empty rows, and closing the window lifts that filter. The buttons open the
 * receipt list, the move form limited to warehouse types 1 and 2, and the production issue screen.
 */
#include "warehouse/stock_raw.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "warehouse/move.h"
#include "warehouse/receipt_list.h"
#include "production/issue_list.h"
#include "warehouse/stock_common.h"

TForm36 *Form36 = nullptr;

TForm36::TForm36(QWidget *parent) : TForm(parent)
{
    ui.setupUi(this);
    setCancelButton(ui.Button4);
    setDefaultButton(ui.Button1);
    ui.DBGridEh1->addColumn(QStringLiteral("ii_caption"), QStringLiteral("ТМЦ"), 260);
    ui.DBGridEh1->addColumn(QStringLiteral("count"), QStringLiteral("На складе"), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("reserve"), QStringLiteral("Резерв"), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("balance"), QStringLiteral("Свобод. ост."), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("d_caption"), QStringLiteral("Склад"), 160);
    ui.DBGridEh1->addColumn(QStringLiteral("price"), QStringLiteral("Цена"), 90);
    ui.DBGridEh1->setDataset(&DataModule6->stock);
    platform::onClick(ui.Button1, this, [this] { Form37->openFromStock(); });
    platform::onClick(ui.Button2, this, [this] { Button2Click(); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    // The material issue screen belongs to production and is not here yet.
    platform::onClick(ui.Button3, this, [] { Form47->openFromWarehouse(); });
    FormCreate();
}

void TForm36::openFromMenu()
{
    data::Dataset &stock = DataModule6->stock;
    // Every menu opening starts from tag 0 with Button1 and Button3 shown, whatever state an
    // earlier opening left.
    setTag(0);
    stock.Open();
    // The sort is applied after Open, on the list that was just opened.
    stock.SetSort(QStringLiteral("ii_caption ASC"));
    ui.Button1->setVisible(true);
    ui.Button3->setVisible(true);
    ShowModal();
    stock.Close();
}

void TForm36::FormActivate()
{
    warehouse::hideEmptyStockRows(DataModule6->stock);
}

void TForm36::FormClose()
{
    // Other screens use the shared list unfiltered.
    DataModule6->stock.SetFiltered(false);
}

void TForm36::Button2Click()
{
    // An empty list leaves nothing to move.
    if (DataModule6->stock.IsEmpty())
        return;
    // The filter limits the move form to warehouse types 1 and 2, unlike the 1 and 0 used on the
    // finished-goods screen.
    Form73->moveFrom(36, &DataModule6->stock, QStringLiteral("type =1 OR type =2"));
}
