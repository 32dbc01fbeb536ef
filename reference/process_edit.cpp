#include "reference/process_edit.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dbgrid.h"
#include "platform/lookup.h"
#include "platform/messages.h"
#include "reference/item_list.h"
#include "reference/item_picker.h"
#include "reference/operation_edit.h"
#include "reference/picker.h"

#include <QLineEdit>
#include <QPushButton>

TForm33 *Form33 = nullptr;

namespace {

data::Dataset &operations() { return DataModule6->operation; }

void showError(const QString &text)
{
    platform::MessageBox(text, QStringLiteral("Ошибка"), platform::mb::IconError);
}

} // namespace

TForm33::TForm33(QWidget *parent) : TForm(parent), full_price(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    full_price.SetSQL(QStringLiteral(
        "select sum(o.price) as full_price from mnf_operation.operation o   where o.id_proc_tech = :id_pt"));

    platform::DBGridEh *grid = ui.DBGrid1;
    grid->addColumn(QStringLiteral("orderby"), QStringLiteral("Номер п.п."), 80);
    grid->addColumn(QStringLiteral("s_type"), QStringLiteral("Операция"), 260);
    grid->addColumn(QStringLiteral("s_state"), QStringLiteral("Результат"), 160);
    grid->addColumn(QStringLiteral("price"), QStringLiteral("Цена"), 90);
    grid->setDataset(&operations());

    setDefaultButton(ui.Button1);
    setCancelButton(ui.Button8);
    connect(ui.Button8, &QPushButton::clicked, this, [this] { Close(); });
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button2, this, [this] { Button2Click(); });
    platform::on(grid, &platform::DBGridEh::dblClick, this, [this] { Button2Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    platform::onClick(ui.Button4, this, [this] { Button4Click(); });
    platform::onClick(ui.Button5, this, [this] { Button5Click(); });
    platform::onClick(ui.Button6, this, [this] { Button6Click(); });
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

void TForm33::openFullPrice(int processId)
{
    full_price.Close();
    full_price.SetParam(QStringLiteral("id_pt"), processId);
    full_price.Open();
    showFullPrice();
}

void TForm33::reopenFullPrice()
{
    full_price.Close();
    full_price.Open();
    showFullPrice();
}

void TForm33::showFullPrice()
{
    // No operations: the sum is NULL and "Итого:" stays empty.
    QString text;
    if (full_price.Active() && !full_price.IsEmpty())
        text = full_price.FieldByName(QStringLiteral("full_price")).DisplayText();
    ui.LabelFullPrice->setText(text);
}

void TForm33::openOperations(int processId)
{
    data::Dataset &list = operations();
    list.Close();
    list.SetParam(QStringLiteral("id_proc_tech"), processId);
    list.Open();
}

void TForm33::setOperationsEnabled(bool on)
{
    ui.Button1->setEnabled(on);
    ui.Button2->setEnabled(on);
    ui.Button3->setEnabled(on);
    ui.Button4->setEnabled(on);
}

void TForm33::FormClose()
{
    ui.LabelFullPrice->clear();
}

// ------------------------------------------------------------ the header ---

void TForm33::pickFromSecondList(int tag, const QString &sql)
{
    Form303->ui.Button2->setText(QStringLiteral("Выбрать"));
    data::Dataset &items = Form303->inventory_items;
    items.Close();
    items.SetSQL(sql);   // the list keeps this text until the next pick
    items.Open();
    Form303->setTag(tag);
    Form303->ShowModal();
}

void TForm33::pickFromItemList(int tag, const QString &sql)
{
    // Reached from the item list (its "…" button), that list is open
    // underneath and cannot be shown a second time: the second item list
    // serves instead, and the list underneath keeps its rows.
    if (Form3->isVisible()) {
        pickFromSecondList(tag, sql);
        return;
    }
    data::Dataset &items = DataModule6->inventory_items;
    Form3->ui.Button1->setVisible(false);
    Form3->ui.Button3->setVisible(false);
    Form3->ui.Button2->setText(QStringLiteral("Выбрать"));
    const QString savedSql = items.SQL();
    items.Close();
    items.SetSQL(sql);
    items.Open();
    Form3->setTag(tag);
    Form3->ShowModal();
    Form3->ui.Button1->setVisible(true);
    Form3->ui.Button3->setVisible(true);
    Form3->ui.Button2->setText(QStringLiteral("Изменить"));
    items.Close();
    items.SetSQL(savedSql);
}

void TForm33::Button5Click()
{
    pickFromItemList(33, itemPickSql(QStringLiteral("where ii.id_type <> 0")));
}

void TForm33::Button7Click()
{
    if (Tag() == 11) {
        // The product came from its item: its material is neither a blank
        // of type 1 nor a paint.
        pickFromSecondList(3, itemPickSql(QStringLiteral("where ii.id_type <> 1 and ii.id_type <> 3")));
    } else {
        pickFromItemList(3, itemPickSql(QStringLiteral("where ii.id_type <> -1")));
    }
}

TForm33::SaveResult TForm33::saveProcess()
{
    data::Dataset &list = DataModule6->proc_tech;
    const int pos = list.RecNo();
    const QString product = ui.Edit2->text();
    const QString caption = ui.Edit3->text();
    const QString material = ui.Edit4->text();
    if (product.isEmpty() && caption.isEmpty() && material.isEmpty())
        return SaveResult::Nothing;

    auto restoreCursor = [&list, pos] {
        if (list.Active() && !list.IsEmpty())
            list.SetRecNo(pos);
    };
    const bool changed = product != saved_ii || caption != saved_caption
                         || material != saved_gds || proc_id == 0;
    if (!changed) {
        restoreCursor();
        return SaveResult::Nothing;
    }
    if (product.trimmed().isEmpty() || caption.trimmed().isEmpty() || material.trimmed().isEmpty()) {
        showError(QStringLiteral("Все поля должны быть заполнены."));
        restoreCursor();
        return SaveResult::Refused;
    }
    if (platform::MessageBox(QStringLiteral("Сохранить изменения?"), QStringLiteral("Сохраннение"),
                             platform::mb::YesNo | platform::mb::IconQuestion) != platform::idYes) {
        restoreCursor();
        return SaveResult::Declined;
    }

    const QString name = data::quoted(caption.trimmed());
    if (Tag() == 1 || Tag() == 11) {
        // The new row's id comes back from the insert itself, so another
        // client inserting a process at the same moment cannot mix them up.
        auto rows = DataModule6->ADO_DB.query(
            QStringLiteral("insert into mnf_proc_tech.proc_tech(s_caption, id_inventory_items, id_gds)VALUES(")
            + name + QStringLiteral(" ,") + QString::number(ii_id) + QStringLiteral(" ,")
            + QString::number(gds_id) + QStringLiteral(") returning id"));
        const int col = rows ? rows->columnIndex(QStringLiteral("id")) : -1;
        proc_id = (col >= 0 && rows->rowCount() > 0) ? rows->text(0, col).toString().toInt() : 0;
        ui.GroupBox1->setTitle(QStringLiteral("Техпроцесс № ") + QString::number(proc_id));
        operations().SetParam(QStringLiteral("id_proc_tech"), proc_id);
        // "Итого:" follows the process from now on.
        full_price.SetParam(QStringLiteral("id_pt"), proc_id);
        list.Close();
        list.Open();
        setTag(0);
    } else {
        DataModule6->cmd_all.SetCommandText(
            QStringLiteral("UPDATE mnf_proc_tech.proc_tech SET s_caption=") + name
            + QStringLiteral(", id_inventory_items=") + QString::number(ii_id)
            + QStringLiteral(", id_gds=") + QString::number(gds_id)
            + QStringLiteral(" where id=") + QString::number(proc_id));
        DataModule6->cmd_all.Execute();
        list.Close();
        list.Open();
    }
    saved_gds = material;
    saved_ii = product;
    saved_caption = caption;
    setOperationsEnabled(true);
    restoreCursor();
    return SaveResult::Saved;
}

void TForm33::Button6Click()
{
    saveProcess();
}

void TForm33::Button4Click()
{
    // Closes unless the header was refused: what the user typed stays for
    // them to complete.
    if (saveProcess() != SaveResult::Refused)
        setModalResult(platform::mrOk);
}

// -------------------------------------------------------- the operations ---

void TForm33::Button1Click()
{
    Form10->setTag(1);
    if (ii_id == 0 || gds_id == 0) {
        showError(QStringLiteral("Необходимо выбрать издение и материал."));
        return;
    }
    Form10->max_num.Close();
    Form10->max_num.SetParam(QStringLiteral("id_pt"), proc_id);
    Form10->max_num.Open();
    Form10->ui.Edit1->setText(Form10->max_num.FieldByName(QStringLiteral("orderby")).AsString());
    Form10->ui.Edit2->clear();
    Form10->ui.Edit3->clear();
    Form10->openLookupTables();
    Form10->ui.cb_operation_state->setKeyValue(-1);
    Form10->ShowModal();
    Form10->max_num.Close();
    Form10->closeLookupTables();
    reopenFullPrice();
}

void TForm33::Button2Click()
{
    data::Dataset &list = operations();
    if (!list.Active() || list.IsEmpty() || !ui.Button2->isEnabled())
        return;
    const int pos = list.RecNo();
    Form10->setTag(0);
    Form10->type_id = list.FieldByName(QStringLiteral("id_type")).AsInteger();
    Form10->ui.Edit1->setText(list.FieldByName(QStringLiteral("orderby")).AsString().trimmed());
    Form10->ui.Edit2->setText(list.FieldByName(QStringLiteral("s_type")).AsString().trimmed());
    QString price = list.FieldByName(QStringLiteral("price")).AsString().trimmed();
    price.replace(QLatin1Char('.'), QLatin1Char(','));
    Form10->ui.Edit3->setText(price);
    Form10->openLookupTables();
    Form10->ui.cb_operation_state->setKeyValue(list.FieldByName(QStringLiteral("id_state")).Value());
    Form10->ShowModal();
    Form10->closeLookupTables();
    if (list.Active() && !list.IsEmpty())
        list.SetRecNo(pos);
    reopenFullPrice();
}

void TForm33::Button3Click()
{
    data::Dataset &list = operations();
    if (!list.Active() || list.IsEmpty())
        return;
    const int pos = list.RecNo();
    if (platform::MessageBox(QStringLiteral("Удалить строку (будет удалена вся спецификация ТП)?"),
                             QStringLiteral("Удаление"),
                             platform::mb::YesNo | platform::mb::IconQuestion) == platform::idYes) {
        DataModule6->cmd_all.SetCommandText(QStringLiteral("delete from mnf_operation.operation where id=")
                                            + list.FieldByName(QStringLiteral("id")).AsString().trimmed());
        DataModule6->cmd_all.Execute();
        list.Close();
        list.Open();
    }
    if (list.Active() && !list.IsEmpty())
        list.SetRecNo(pos);
    reopenFullPrice();
}
