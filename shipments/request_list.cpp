/*
 * Lists shipment requests newest first and opens them in a sales or warehouse mode chosen by Tag.
 * FormActivate hides the request buttons in warehouse mode. Adding and changing go through Form68
 * and the lines through Form69, and the list is read again after each.
 */
#include "shipments/request_list.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "shipments/request_edit.h"
#include "shipments/request_spec.h"

TForm67 *Form67 = nullptr;

namespace {
// Left joins keep requests with no customer or executor. State 0 reads as 'Отгрузка', 1 as
// 'Отгружено', and any other value as blank.
const char16_t *const k_stock_out = uR"SQL(select so.*, jp.s_full_caption as jp_caption, p.s_caption as p_caption, case when so.state=0 then 'Отгрузка' when so.state=1 then 'Отгружено' else '' end as s_state from stk_stocks.stock_out so left join cmn_contractor.jur_person jp on so.id_jur_pers = jp.id left join cmn_contractor.person p on so.id_person = p.id order by so.id DESC)SQL";
}

TForm67::TForm67(QWidget *parent) : TForm(parent), stock_out(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button4);
    stock_out.SetSQL(QString::fromUtf16(k_stock_out));

    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->addColumn(QStringLiteral("date_out"), QStringLiteral("Дата отгрузки"), 100);
    grid->addColumn(QStringLiteral("id"), QStringLiteral("№ ордера"), 80);
    grid->addColumn(QStringLiteral("p_caption"), QStringLiteral("Исполнитель"), 160);
    grid->addColumn(QStringLiteral("jp_caption"), QStringLiteral("Контрагент"), 260);
    grid->addColumn(QStringLiteral("s_state"), QStringLiteral("Состояние"), 100);
    grid->setDataset(&stock_out);

    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Button2Click(); });
    // "Удалить" has no action: requests are not deleted.
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { openLines(); });
    closeOn(ui.Button4);
    FormCreate();
}

void TForm67::openSales()
{
    open(32);
}

void TForm67::openWarehouse()
{
    open(50);
}

void TForm67::open(int tag)
{
    setTag(tag);
    stock_out.Open();
    ShowModal();
    stock_out.Close();
}

void TForm67::FormActivate()
{
    stock_out.Open();
    // Any Tag other than 50 counts as the sales view. The default button is dropped in the
    // warehouse view so that Enter does not press a hidden button.
    const bool sales = Tag() != 50;
    for (QPushButton *b : {ui.Button1, ui.Button2, ui.Button3})
        b->setVisible(sales);
    setDefaultButton(sales ? ui.Button1 : nullptr);
}

void TForm67::Button1Click()
{
    // The list is reloaded only after a save, so a cancelled add runs no query.
    if (Form68->addRequest() == platform::mrOk) {
        stock_out.Close();
        stock_out.Open();
    }
}

void TForm67::Button2Click()
{
    if (!stock_out.Active() || stock_out.IsEmpty())
        return;
    if (Form68->changeRequest(stock_out) == platform::mrOk)
        platform::reopenKeepingPosition(stock_out);
}

void TForm67::openLines()
{
    if (!stock_out.Active() || stock_out.IsEmpty())
        return;
    // Tag 50 opens the lines in the warehouse view, where they are shipped.
    Form69->openRequest(&stock_out, Tag() == 50);
    // The request may be shipped now.
    platform::reopenKeepingPosition(stock_out);
}
