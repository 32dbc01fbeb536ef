/*
 * Shows the movement journal: every stk_move row joined to its item and warehouse, ordered by date
 * and then id, with yesno derived from the sign of cnt. A second list, of departments with type 0
 * or above, feeds the warehouse picker. The menu entry opens both lists, clears the picker, ticks
 * "all" and shows the window modally. Unticking enables the picker and filters the journal by
 * id_stock on the client. Each new pick made while "all" is unticked applies a new filter.
 */
#include "warehouse/stock_moves.h"

#include "data/data_module.h"
#include "platform/action.h"

TForm74 *Form74 = nullptr;

TForm74::TForm74(QWidget *parent)
    : TForm(parent), stock(&DataModule6->ADO_DB, this), stocks(&DataModule6->ADO_DB, this)
{
    ui.setupUi(this);
    // A list to look at: "Выход" and Esc close it, like every other window.
    setCancelButton(ui.Button4);
    closeOn(ui.Button4);
    // A cnt of exactly 0 is labelled "Расход", as it is by any value that is not above zero.
    stock.SetSQL(QStringLiteral(
        "select ii.marka, d.s_caption, case when sm.cnt>0 then 'Приход' else 'Расход' end as yesno, sm.*  "
        "from stk_stocks.stk_move sm, cmn_inventory_items.inventory_items ii, cmn_department.department d "
        "where sm.id_ii = ii.id and d.id = sm.id_stock order by d_date, sm.id"));
    stocks.SetSQL(QStringLiteral("select * from cmn_department.department d where d.type>=0"));
    ui.cb_stock->setListSource(&stocks);
    ui.cb_stock->setKeyField(QStringLiteral("id"));
    ui.cb_stock->setListField(QStringLiteral("s_caption"));
    ui.DBGridEh1->addColumn(QStringLiteral("marka"), QStringLiteral("МТР"), 240);
    ui.DBGridEh1->addColumn(QStringLiteral("s_caption"), QStringLiteral("Склад"), 160);
    ui.DBGridEh1->addColumn(QStringLiteral("cnt"), QStringLiteral("Кол-во"), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("yesno"), QStringLiteral("Движение"), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("all_cnt"), QStringLiteral("Остаток"), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("s_user"), QStringLiteral("Пользователь"), 110);
    ui.DBGridEh1->addColumn(QStringLiteral("d_date"), QStringLiteral("Дата"), 140);
    ui.DBGridEh1->setDataset(&stock);
    // Incoming movements green, outgoing red; by the sign of the quantity,
    // so that the colour always agrees with the "Движение" column.
    ui.DBGridEh1->setRowColor([this](int row) -> std::optional<QColor> {
        // The column is looked up for each painted row, and when it is absent the row keeps its
        // default colour. Example: cnt 5 paints green, while cnt -3 or 0 paints red.
        const int column = stock.FieldIndex(QStringLiteral("cnt"));
        if (column < 0)
            return std::nullopt;
        return stock.FieldAt(row, column).AsFloat() > 0 ? QColor(238, 255, 238) : QColor(255, 238, 238);
    });
    platform::on(ui.CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    platform::on(ui.cb_stock, &platform::DBLookupComboboxEh::keyValueChanged, this,
                 [this] { cb_stockCloseUp(); });
    FormCreate();
}

void TForm74::openFromMenu()
{
    stocks.Open();
    stock.Open();
    // Clears any pick from an earlier opening, so unticking shows every warehouse until one is
    // chosen.
    ui.cb_stock->setKeyValue(QVariant());
    ui.CheckBox1->setChecked(true);
    // Called directly because setChecked from code does not emit clicked.
    CheckBox1Click();
    ShowModal();
    // Both lists are closed after the modal window returns.
    stock.Close();
    stocks.Close();
}

void TForm74::CheckBox1Click()
{
    const bool all = ui.CheckBox1->isChecked();
    ui.cb_stock->setEnabled(!all);
    if (all)
        stock.SetFiltered(false);
    else
        showPickedWarehouse();
}

void TForm74::cb_stockCloseUp()
{
    // While "all" is ticked, the pick is kept but not applied.
    if (!ui.CheckBox1->isChecked())
        showPickedWarehouse();
}

// The movements of the warehouse picked last; all of them while none was.
void TForm74::showPickedWarehouse()
{
    const QVariant picked = ui.cb_stock->KeyValue();
    if (!picked.isValid()) {
        stock.SetFiltered(false);
        return;
    }
    // The filter text is built from the key as an integer, so key 12 gives "id_stock=12".
    stock.SetFilter(QStringLiteral("id_stock=") + QString::number(picked.toLongLong()));
    stock.SetFiltered(true);
}
