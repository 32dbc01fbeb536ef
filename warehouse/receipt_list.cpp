/*
 * Lists the receipt orders of the shared stock_in dataset in a grid and leads to the header window
 * (Form39), the lines window (Form38) and order deletion. The list is open only while the window
 * is shown, sorted newest first. Title clicks re-sort it through nextSort, and rows are coloured
 * from the cnt_accept column. Deletion goes through warehouse::deleteReceiptOrder with
 * cnt_order_in, which counts an order's accepted lines.
 */
#include "warehouse/receipt_list.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "warehouse/receipt_edit.h"
#include "warehouse/receipt_spec.h"
#include "warehouse/stock_common.h"

TForm37 *Form37 = nullptr;

namespace {

// The list belongs to the data module, so the rereading that Form39 and Form38 schedule after
// their commits shows here.
data::Dataset &orders() { return DataModule6->stock_in; }

// Title clicks: the first two columns toggle, the others sort ascending by
// the column and then by date, newest first.
QString nextSort(int column, bool descendingNow)
{
    // The direction is read from the whole sort text: after "date_in DESC" a click on column 0
    // gives "date_in, id ASC", and the next click "date_in DESC, id ASC". The sorts of columns 2
    // to 4 contain DESC as well, so a click on column 0 right after one of them gives ascending
    // dates.
    switch (column) {
    case 0: return descendingNow ? QStringLiteral("date_in, id ASC") : QStringLiteral("date_in DESC, id ASC");
    case 1: return descendingNow ? QStringLiteral("id ASC") : QStringLiteral("id DESC");
    case 2: return QStringLiteral("id_accomp_doc, date_in DESC");
    case 3: return QStringLiteral("jp_caption, date_in DESC");
    case 4: return QStringLiteral("dep_caption, date_in DESC");
    // Any other column, such as the button column, leaves the sort as it is.
    default: return QString();
    }
}

} // namespace

TForm37::TForm37(QWidget *parent) : TForm(parent), cnt_order_in(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    setCancelButton(ui.Button4);
    setDefaultButton(ui.Button1);
    // Counts only accepted lines; deletion is refused when the count is not zero.
    cnt_order_in.SetSQL(QStringLiteral(
        "select count(si.id) as cnt from stk_stocks.spec_in si where si.id_stock_in = :id_stock_in and si.accept=true"));
    ui.DBGridEh1->addColumn(QStringLiteral("date_in"), QStringLiteral("Дата"), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("id"), QStringLiteral("№ ордера"), 80);
    ui.DBGridEh1->addColumn(QStringLiteral("id_accomp_doc"), QStringLiteral("№ сопр. док-та"), 110);
    ui.DBGridEh1->addColumn(QStringLiteral("jp_caption"), QStringLiteral("Контрагент"), 220);
    ui.DBGridEh1->addColumn(QStringLiteral("dep_caption"), QStringLiteral("Склад"), 160);
    platform::GridColumn spec;
    spec.width = 30;
    spec.button = platform::GridColumn::Button::AllRows;
    // A narrow column with a button on every row; its click opens the lines, as a double click
    // does.
    const int specColumn = ui.DBGridEh1->addColumn(spec);
    ui.DBGridEh1->setDataset(&orders());
    // Orders with lines not yet accepted stand out.
    ui.DBGridEh1->setRowColor([](int row) -> std::optional<QColor> {
        // The index is looked up for each row; without a cnt_accept column no row is coloured.
        const int column = orders().FieldIndex(QStringLiteral("cnt_accept"));
        if (column >= 0 && orders().FieldAt(row, column).AsInteger() > 0)
            return QColor(255, 238, 238);
        return std::nullopt;
    });
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Button2Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    platform::onClick(ui.Button4, this, [this] { Close(); });
    platform::on(ui.DBGridEh1, &platform::DBGridEh::dblClick, this, [this] { openSpecification(); });
    platform::on(ui.DBGridEh1, &platform::DBGridEh::editButtonClick, this, [this, specColumn](int column) {
        if (column == specColumn)
            openSpecification();
    });
    platform::on(ui.DBGridEh1, &platform::DBGridEh::titleClick, this,
                 [this](int column, const QString &) { DBGridEh1TitleClick(column); });
    FormCreate();
}

void TForm37::openFromStock()
{
    setTag(0);
    orders().Open();
    // Sort and list are reset after the window closes, so each opening starts the same way.
    orders().SetSort(QStringLiteral("date_in DESC"));
    ui.Button1->setVisible(true);
    ui.Button3->setVisible(true);
    ShowModal();
    orders().Close();
    orders().SetSort(QString());
}

void TForm37::DBGridEh1TitleClick(int column)
{
    const QString sort = nextSort(column, orders().Sort().contains(QStringLiteral("DESC")));
    if (!sort.isEmpty())
        orders().SetSort(sort);
}

void TForm37::openSpecification()
{
    if (!orders().Active() || orders().IsEmpty())
        return;
    // The order list itself is passed, so the lines window shows its current row in the header
    // fields and refreshes it on exit.
    Form38->openOrder(orders().FieldByName(QStringLiteral("id")).AsInteger(), &orders());
}

void TForm37::Button1Click()
{
    Form39->addOrder();
}

void TForm37::Button2Click()
{
    if (!orders().Active() || orders().IsEmpty())
        return;
    const data::Dataset &o = orders();
    TForm39::Header h;
    h.id = o.FieldByName(QStringLiteral("id")).AsInteger();
    h.documentNo = o.FieldByName(QStringLiteral("id_accomp_doc")).AsString();
    h.contractorId = o.FieldByName(QStringLiteral("id_jur_pers")).AsInteger();
    h.contractorName = o.FieldByName(QStringLiteral("jp_caption")).AsString();
    h.date = o.FieldByName(QStringLiteral("date_in")).AsDate();
    h.warehouseId = o.FieldByName(QStringLiteral("id_department")).AsInteger();
    Form39->changeOrder(h);
}

void TForm37::Button3Click()
{
    warehouse::deleteReceiptOrder(orders(), cnt_order_in,
                                  QStringLiteral("Удалить ордер (будут удалены все строки спецификации)?"));
}
