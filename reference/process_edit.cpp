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
    setTotals(&full_price, [this](const data::Dataset &totals) {
        // No operations: the sum is NULL and "Итого:" stays empty.
        ui.LabelFullPrice->setText(totals.Active() && !totals.IsEmpty()
                                       ? totals.FieldByName(QStringLiteral("full_price")).DisplayText()
                                       : QString());
    });
    setHeaderMessages(QStringLiteral("Все поля должны быть заполнены."),
                      QStringLiteral("Сохранить изменения?"), QStringLiteral("Сохраннение"));
    setOwnerList(&processes());
    platform::onClick(ui.Button5, this, [this] { Button5Click(); });
    platform::onClick(ui.Button7, this, [this] { Button7Click(); });

    // Where the item lists hand the chosen product and material back.
    using namespace reference;
    registerPickTarget(PickList::Items, 33, ItemTarget{{ui.Edit2, ui.Edit3}, &ii_id});
    registerPickTarget(PickList::Items, 3, ItemTarget{{ui.Edit4}, &gds_id});
    registerPickTarget(PickList::ItemsPicker, 3, ItemTarget{{ui.Edit4}, &gds_id});
    registerPickTarget(PickList::ItemsPicker, 33, ItemTarget{{ui.Edit2, ui.Edit3}, &ii_id});
    FormCreate();
}

QString TForm33::itemPickSql(const QString &where)
{
    return QStringLiteral(
               "select ii.*, (CASE ii.ral WHEN true THEN 'Да' END) as s_ral, it.s_caption as s_type, "
               "n.s_caption as s_nom, s_identification,(select count(pt.id) from  mnf_proc_tech.proc_tech pt "
               "where pt.id_inventory_items = ii.id) as tp_cnt, pt2.id_gds, ii2.marka as s_caption_gds  "
               "from cmn_inventory_items.inventory_items ii left join cmn_inventory_items.ii_type it on "
               "ii.id_type = it.id left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join  "
               "cmn_msm.msm m on m.id = ii.id_msm left join mnf_proc_tech.proc_tech pt2 on "
               "ii.id=pt2.id_inventory_items left join cmn_inventory_items.inventory_items ii2 on "
               "ii2.id=pt2.id_gds ")
           + where;
}

// ----------------------------------------------------------- opening ---

void TForm33::setHeader(const QString &product, const QString &caption, const QString &material)
{
    ui.Edit2->setText(product);
    ui.Edit3->setText(caption);
    ui.Edit4->setText(material);
    ui.Edit1->clear();
    ui.GroupBox1->setTitle(processCaption(proc_id));
}

int TForm33::showProcess()
{
    const int result = ShowModal();
    lines()->Close();
    full_price.Close();
    return result;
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
    openTotals(QStringLiteral("id_pt"), 0);
    openLines(QStringLiteral("id_proc_tech"), 0);
    // Operations only once the process has been saved.
    setLinesEditable(false);
    gds_id = 0;
    proc_id = 0;
    ii_id = productId;
    saved_ii = saved_caption = saved_gds = productName;
    setHeader(productName, QString(), QString());
    return showProcess();
}

int TForm33::editProcess()
{
    const data::Dataset &list = processes();
    auto text = [&list](const char *field) { return list.FieldByName(QLatin1String(field)).AsString().trimmed(); };
    proc_id = list.FieldByName(QStringLiteral("id")).AsInteger();
    ii_id = list.FieldByName(QStringLiteral("id_inventory_items")).AsInteger();
    gds_id = list.FieldByName(QStringLiteral("id_gds")).AsInteger();
    openTotals(QStringLiteral("id_pt"), proc_id);
    setTag(0);
    openLines(QStringLiteral("id_proc_tech"), proc_id);
    setLinesEditable(true);
    saved_ii = text("s_ii");
    saved_caption = text("s_caption");
    saved_gds = text("s_gds");
    setHeader(saved_ii, saved_caption, saved_gds);
    return showProcess();
}

void TForm33::FormClose()
{
    ui.LabelFullPrice->clear();
}

// ------------------------------------------------------------ the header ---

void TForm33::pickItem(int tag, const QString &where, bool secondList)
{
    // The item list already open underneath (the process was reached from
    // its "…") cannot be shown a second time: the second item list serves.
    if (secondList || Form3->isVisible())
        Form303->pick(tag, {.sql = itemPickSql(where)});
    else
        Form3->pick(tag, {.sql = itemPickSql(where)});
}

void TForm33::Button5Click()
{
    pickItem(33, QStringLiteral("where ii.id_type <> 0"), false);
}

void TForm33::Button7Click()
{
    // A product that came from its item: its material is neither a blank
    // of type 1 nor a paint.
    if (Tag() == 11)
        pickItem(3, QStringLiteral("where ii.id_type <> 1 and ii.id_type <> 3"), true);
    else
        pickItem(3, QStringLiteral("where ii.id_type <> -1"), false);
}

bool TForm33::headerChanged() const
{
    const QString product = ui.Edit2->text();
    const QString caption = ui.Edit3->text();
    const QString material = ui.Edit4->text();
    if (product.isEmpty() && caption.isEmpty() && material.isEmpty())
        return false;
    return product != saved_ii || caption != saved_caption || material != saved_gds || proc_id == 0;
}

bool TForm33::headerComplete() const
{
    return !ui.Edit2->text().trimmed().isEmpty() && !ui.Edit3->text().trimmed().isEmpty()
           && !ui.Edit4->text().trimmed().isEmpty();
}

void TForm33::insertProcess(const QString &name)
{
    // The new row's id comes back from the insert itself, so another
    // client inserting a process at the same moment cannot mix them up.
    auto rows = DataModule6->ADO_DB.query(
        QStringLiteral("insert into mnf_proc_tech.proc_tech(s_caption, id_inventory_items, id_gds)VALUES(")
        + name + QStringLiteral(" ,") + QString::number(ii_id) + QStringLiteral(" ,")
        + QString::number(gds_id) + QStringLiteral(") returning id"));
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
    const QString name = data::quoted(ui.Edit3->text().trimmed());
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
    processes().Close();
    processes().Open();
    saved_gds = ui.Edit4->text();
    saved_ii = ui.Edit2->text();
    saved_caption = ui.Edit3->text();
}

// -------------------------------------------------------- the operations ---

void TForm33::addLine()
{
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
