/*
 * A modal list of finished-goods receipt orders, newest first, from which orders are added,
 * deleted and opened. openFromStock opens stock_in around ShowModal. Button1Click hands over to
 * Form54 and openSpecification to Form53. Each of them reopens stock_in only after the commit of
 * what the other window wrote. Deletion goes to warehouse::deleteReceiptOrder together with
 * cnt_order_in, which counts an order's accepted lines.
 */
#include "warehouse/fg_receipt_list.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/messages.h"
#include "warehouse/fg_receipt_edit.h"
#include "warehouse/fg_receipt_spec.h"
#include "warehouse/stock_common.h"

TForm51 *Form51 = nullptr;

TForm51::TForm51(QWidget *parent)
    : TForm(parent), stock_in(&DataModule6->ADO_DB, this), cnt_order_in(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button4);
    setDefaultButton(ui.Button1);
    // The inner joins leave out an order whose id_department or id_jur_pers has no department row.
    stock_in.SetSQL(QStringLiteral(
        "select si.*, d.s_caption as dep_caption, d1.s_caption as jp_caption "
        "from stk_stocks.stock_in si, cmn_department.department d, cmn_department.department d1 "
        "where si.id_department = d.id and si.id_jur_pers = d1.id and (d.\"type\" =0 or d.\"type\" =1) "
        "order by si.id DESC"));
    cnt_order_in.SetSQL(QStringLiteral(
        "select count(si.id) as cnt from stk_stocks.spec_in si where si.id_stock_in = :id_stock_in and si.accept=true"));
    ui.DBGridEh1->addColumn(QStringLiteral("date_in"), QStringLiteral("Дата"), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("id"), QStringLiteral("№ ордера"), 80);
    ui.DBGridEh1->addColumn(QStringLiteral("jp_caption"), QStringLiteral("Подразделение"), 200);
    ui.DBGridEh1->addColumn(QStringLiteral("dep_caption"), QStringLiteral("Склад"), 180);
    platform::GridColumn spec;
    spec.width = 30;
    spec.button = platform::GridColumn::Button::AllRows;
    // The index of this button column is kept so that the edit-button handler reacts only to it.
    const int specColumn = ui.DBGridEh1->addColumn(spec);
    ui.DBGridEh1->setDataset(&stock_in);
    // An order's header is not changed once written: "Изменить" has nothing to do.
    ui.Button2->setEnabled(false);
    ui.Button2->setToolTip(QStringLiteral("Заголовок приходного ордера ГП не изменяется"));
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    closeOn(ui.Button4);
    platform::on(ui.DBGridEh1, &platform::DBGridEh::dblClick, this, [this] { openSpecification(); });
    platform::on(ui.DBGridEh1, &platform::DBGridEh::editButtonClick, this, [this, specColumn](int column) {
        if (column == specColumn)
            openSpecification();
    });
    FormCreate();
}

void TForm51::openFromStock()
{
    setTag(0);
    stock_in.Open();
    ui.Button1->setVisible(true);
    ui.Button3->setVisible(true);
    ShowModal();
    stock_in.Close();
}

void TForm51::openSpecification()
{
    if (!stock_in.Active() || stock_in.IsEmpty())
        return;
    Form53->openOrder(&stock_in);
    // The reread is deferred past the commit; by then openOrder has already unbound its header
    // fields from stock_in.
    platform::afterCommit([this] { platform::reopenKeepingPosition(stock_in); });
}

void TForm51::Button1Click()
{
    const int order = Form54->addOrder();
    // Closing and opening reads the new order, and Locate moves the cursor to it; an order of 0
    // (nothing written) skips the Locate.
    platform::afterCommit([this, order] {
        stock_in.Close();
        stock_in.Open();
        if (order != 0)
            stock_in.Locate(QStringLiteral("id"), order);
    });
}

void TForm51::Button3Click()
{
    warehouse::deleteReceiptOrder(stock_in, cnt_order_in, QStringLiteral("Удалить заявку?"));
}
