/*
 * Runs the technological-process screen as a document. The process row (product, name and
 * material) is the header, its operations from the data module's operation dataset are the lines,
 * and the price sum in full_price is the total. The opening methods set Tag to 1, 11 or 0 and load
 * either empty boxes or the process list's current row. headerChanged compares the boxes with the
 * saved texts, writeHeader inserts or updates the row, and headerWriteUndone restores the earlier
 * state when that save fails. The item lists hand the chosen product and material back through
 * registered pick targets.
 */
#include "reference/process_edit.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dbgrid.h"
#include "platform/messages.h"
#include "reference/item_list.h"
#include "reference/item_picker.h"
#include "reference/operation_edit.h"
#include "reference/picker.h"

#include <QLineEdit>
#include <QPushButton>

TForm33 *Form33 = nullptr;

namespace {

data::Dataset &processes() { return DataModule6->proc_tech; }

QString processCaption(int id)
{
    // An id of 0 leaves only the bare prefix, as on a new process.
    return QStringLiteral("Техпроцесс № ") + (id ? QString::number(id) : QString());
}

} // namespace

TForm33::TForm33(QWidget *parent) : DocumentForm(parent), full_price(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    full_price.SetSQL(QStringLiteral(
        "select sum(o.price) as full_price from mnf_operation.operation o   where o.id_proc_tech = :id_pt"));

    platform::DBGridEh *grid = ui.DBGrid1;
    grid->addColumn(QStringLiteral("orderby"), QStringLiteral("Номер п.п."), 80);
    grid->addColumn(QStringLiteral("s_type"), QStringLiteral("Операция"), 260);
    grid->addColumn(QStringLiteral("s_state"), QStringLiteral("Результат"), 160);
    grid->addColumn(QStringLiteral("price"), QStringLiteral("Цена"), 90);
    setupDocument({grid, ui.Button1, ui.Button2, ui.Button3, ui.Button6, ui.Button4, ui.Button8},
                  &DataModule6->operation);
    setLineDelete(QStringLiteral("Удалить строку (будет удалена вся спецификация ТП)?"),
                  QStringLiteral("delete from mnf_operation.operation where id="));
    // No operations: the sum is NULL and "Итого:" stays empty.
    setTotals(&full_price, QStringLiteral("full_price"), ui.LabelFullPrice);
    setHeaderMessages(QStringLiteral("Все поля должны быть заполнены."),
                      QStringLiteral("Сохранить изменения?"), QStringLiteral("Сохраннение"));
    setHeaderRequired({ui.Edit2, ui.Edit3, ui.Edit4});
    setHeaderColumn(ui.Edit3, QStringLiteral("s_caption"));
    setOwnerList(&processes());
    platform::onClick(ui.Button5, this, [this] { Button5Click(); });
    platform::onClick(ui.Button7, this, [this] { Button7Click(); });

    // Where the item lists hand the chosen product and material back.
    using namespace reference;
    for (PickList list : {PickList::Items, PickList::ItemsPicker}) {
        // Tag 33 fills both the product box and the name box and sets ii_id. Tag 3 fills the
        // material box and sets gds_id. Both item lists register because Button7Click may use
        // either one.
        registerPickTarget(list, 33, ItemTarget{{ui.Edit2, ui.Edit3}, &ii_id});
        registerPickTarget(list, 3, ItemTarget{{ui.Edit4}, &gds_id});
    }
    FormCreate();
}

void TForm33::setHeader(const QString &product, const QString &caption, const QString &material)
{
    ui.Edit2->setText(product);
    ui.Edit3->setText(caption);
    ui.Edit4->setText(material);
    ui.Edit1->clear();
    ui.GroupBox1->setTitle(processCaption(proc_id));
}

int TForm33::addProcess()
{
    return showNewProcess(1, 0, QString());
}

int TForm33::addProcessFor(int productId, const QString &productName)
{
    return showNewProcess(11, productId, productName);
}

int TForm33::showNewProcess(int tag, int productId, const QString &productName)
{
    setTag(tag);
    // The total and the lines are opened with process id 0 until insertProcess supplies the new
    // id.
    openTotals(QStringLiteral("id_pt"), 0);
    openLines(QStringLiteral("id_proc_tech"), 0);
    // Operations only once the process has been saved.
    setLinesEditable(false);
    gds_id = 0;
    proc_id = 0;
    ii_id = productId;
    // All three saved texts take the product name. While proc_id is 0, headerChanged reports true
    // whenever any box has text, so even an untouched new screen gets written.
    saved_ii = saved_caption = saved_gds = productName;
    setHeader(productName, QString(), QString());
    return showDocument();
}

int TForm33::editProcess()
{
    const data::Dataset &list = processes();
    auto text = [&list](const char *field) { return list.FieldByName(QLatin1String(field)).AsString().trimmed(); };
    auto number = [&list](const char *field) { return list.FieldByName(QLatin1String(field)).AsInteger(); };
    proc_id = number("id");
    ii_id = number("id_inventory_items");
    gds_id = number("id_gds");
    openTotals(QStringLiteral("id_pt"), proc_id);
    setTag(0);
    // Tag 0 selects the update branch in writeHeader.
    openLines(QStringLiteral("id_proc_tech"), proc_id);
    setLinesEditable(true);
    saved_ii = text("s_ii");
    saved_caption = text("s_caption");
    saved_gds = text("s_gds");
    setHeader(saved_ii, saved_caption, saved_gds);
    return showDocument();
}

void TForm33::FormClose()
{
    ui.LabelFullPrice->clear();
}

void TForm33::Button5Click()
{
    // The product pick offers only items whose id_type is not 0.
    Form3->pick(33, {.sql = TForm3::processPickSql(QStringLiteral("where ii.id_type <> 0"))});
}

void TForm33::Button7Click()
{
    // A product that came from its item: its material is neither a blank
    // of type 1 nor a paint, and the second item list serves.
    if (Tag() == 11)
        Form303->pick(3, {.sql = TForm3::processPickSql(QStringLiteral("where ii.id_type <> 1 and ii.id_type <> 3"))});
    else
        Form3->pick(3, {.sql = TForm3::processPickSql(QStringLiteral("where ii.id_type <> -1"))});
}

bool TForm33::headerChanged() const
{
    const QString product = ui.Edit2->text();
    const QString caption = ui.Edit3->text();
    const QString material = ui.Edit4->text();
    if (product.isEmpty() && caption.isEmpty() && material.isEmpty())
        return false;
    // Example: saved texts A, B, C with boxes A, B, C and proc_id 5 give false. The same boxes
    // with proc_id 0 give true, so a new process with filled boxes is always written.
    return product != saved_ii || caption != saved_caption || material != saved_gds || proc_id == 0;
}

void TForm33::insertProcess(const QString &name)
{
    // The new row's id comes back from the insert itself, so another
    // client inserting a process at the same moment cannot mix them up.
    auto rows = DataModule6->ADO_DB.query(
        QStringLiteral("insert into mnf_proc_tech.proc_tech(s_caption, id_inventory_items, id_gds)VALUES(")
        + name + QStringLiteral(" ,") + QString::number(ii_id) + QStringLiteral(" ,")
        + QString::number(gds_id) + QStringLiteral(") returning id"));
    // A null result, a missing id column or an empty result gives proc_id 0.
    const int col = rows ? rows->columnIndex(QStringLiteral("id")) : -1;
    proc_id = (col >= 0 && rows->rowCount() > 0) ? rows->text(0, col).toString().toInt() : 0;
    ui.GroupBox1->setTitle(processCaption(proc_id));
    lines()->SetParam(QStringLiteral("id_proc_tech"), proc_id);
    // "Итого:" follows the process from now on.
    full_price.SetParam(QStringLiteral("id_pt"), proc_id);
    setTag(0);
}

void TForm33::writeHeader()
{
    // Taken before anything changes, so headerWriteUndone can restore the saved texts, the process
    // id and the tag.
    m_beforeWrite = {saved_ii, saved_caption, saved_gds, proc_id, Tag()};
    const QString name = data::quoted(ui.Edit3->text().trimmed());
    // Tags 1 and 11 mean that no row exists yet. insertProcess then sets Tag to 0, so a second
    // save updates the same row.
    if (Tag() == 1 || Tag() == 11) {
        insertProcess(name);
    } else {
        DataModule6->cmd_all.SetCommandText(
            QStringLiteral("UPDATE mnf_proc_tech.proc_tech SET s_caption=") + name
            + QStringLiteral(", id_inventory_items=") + QString::number(ii_id)
            + QStringLiteral(", id_gds=") + QString::number(gds_id)
            + QStringLiteral(" where id=") + QString::number(proc_id));
        DataModule6->cmd_all.Execute();
    }
    // The saved texts take the untrimmed box text, the same text that headerChanged compares.
    saved_gds = ui.Edit4->text();
    saved_ii = ui.Edit2->text();
    saved_caption = ui.Edit3->text();
}

void TForm33::headerWriteUndone()
{
    saved_ii = m_beforeWrite.ii;
    saved_caption = m_beforeWrite.caption;
    saved_gds = m_beforeWrite.gds;
    // Only an insert changes proc_id, so undoing an update restores just the texts.
    if (proc_id != m_beforeWrite.procId) {
        // The inserted process is gone again: the screen is a new one once more.
        proc_id = m_beforeWrite.procId;
        ui.GroupBox1->setTitle(processCaption(proc_id));
        lines()->SetParam(QStringLiteral("id_proc_tech"), proc_id);
        full_price.SetParam(QStringLiteral("id_pt"), proc_id);
        setTag(m_beforeWrite.tag);
    }
}

void TForm33::addLine()
{
    // Operations need both a product and a material. If either id is 0, the message is shown and
    // Form10 is not opened.
    if (ii_id == 0 || gds_id == 0) {
        platform::MessageBox(QStringLiteral("Необходимо выбрать издение и материал."), QStringLiteral("Ошибка"),
                             platform::mb::IconError);
        return;
    }
    Form10->addOperation(proc_id, ii_id);
}

void TForm33::editLine()
{
    Form10->editOperation(proc_id, ii_id);
}
