#include "reference/item_list.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/dbgrid.h"
#include "reference/item_edit.h"
#include "reference/item_picker.h"
#include "reference/process_list.h"

#include <QLineEdit>

TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent) : DirectoryList(parent)
{
    ui.setupUi(this);
    platform::DBGridEh *grid = ui.DBGridEh1;
    // Widths chosen so that every column, the "…" button included, fits
    // the window without scrolling sideways.
    grid->addColumn(QStringLiteral("marka"), QStringLiteral("Наименование"), 215);
    grid->addColumn(QStringLiteral("s_nom"), QStringLiteral("Вид номенклатуры"), 175);
    grid->addColumn(QStringLiteral("cost_price"), QStringLiteral("Себес."), 65);
    grid->addColumn(QStringLiteral("s_identification"), QStringLiteral("Ед. изм."), 60);
    grid->addColumn(QStringLiteral("width"), QStringLiteral("Длина"), 55);
    grid->addColumn(QStringLiteral("thick"), QStringLiteral("Толщина"), 70);
    grid->addColumn(QStringLiteral("massa_kg"), QStringLiteral("Масса"), 55);
    grid->addColumn(QStringLiteral("massa"), QStringLiteral("Расх. МТР"), 75);
    grid->addColumn(QStringLiteral("s_ral"), QStringLiteral("Краска"), 60);
    grid->addColumn(QStringLiteral("ral_cons"), QStringLiteral("Расх. кр."), 70);
    grid->addColumn(QStringLiteral("s_type"), QStringLiteral("Тип ТМЦ"), 135);
    grid->addColumn(QStringLiteral("tp_cnt"), QStringLiteral("ТП"), 35);
    platform::GridColumn processes;
    processes.title = QStringLiteral("…");
    processes.width = 30;
    processes.button = platform::GridColumn::Button::AllRows;
    grid->addColumn(processes);

    setupDirectory({grid, ui.Edit1, ui.Button1, ui.Button2, ui.Button3, ui.Button8},
                   &DataModule6->inventory_items);
    // Items that have a process and whose name contains the text, and every
    // item whose kind contains it.
    setSearchFilter(QStringLiteral("tp_cnt>0 and marka like '%{t}%' or s_nom like '%{t}%'"));
    setSearchKeys(reference::SearchKeys::ArrowsOnly);
    setDelete(QStringLiteral("Удалить строку?"),
              QStringLiteral("delete from cmn_inventory_items.inventory_items where id="));
    setMenuShowsButtons(true);
    setDefaultButton(ui.Button2);

    // Painted items are shown light green.
    grid->setRowColor([](int row) -> std::optional<QColor> {
        const data::Dataset &list = DataModule6->inventory_items;
        const int col = list.FieldIndex(QStringLiteral("ral"));
        if (col >= 0 && list.FieldAt(row, col).AsInteger() == 1)
            return QColor(238, 255, 238);
        return std::nullopt;
    });

    platform::on(grid, &platform::DBGridEh::titleClick, this,
                 [](int column, const QString &) { sortByTitle(DataModule6->inventory_items, column); });
    platform::on(grid, &platform::DBGridEh::editButtonClick, this,
                 [this](int column) {
                     if (column == ProcessesColumn)
                         DBGridEh1EditButtonClick();
                 });

    // The callers of the picker table: process product (33) and material (3),
    // receipt line (4), request line (44), purchase line (63).
    for (int tag : {3, 33, 4, 44, 63})
        setRegisteredPick(tag, reference::PickList::Items, QStringLiteral("marka"));
    // Its callers narrow the list by their own query and get the list back
    // as it was; the search box keeps its text.
    setPickStyle({.clearSearch = false, .restoreControls = true});
    // Shown already (the process screen was reached from this list's "…"),
    // the second item list serves the pick.
    setStandIn([] { return Form303; });
    FormCreate();
}

QString TForm3::processPickSql(const QString &where)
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

void TForm3::sortByTitle(data::Dataset &list, int column)
{
    const bool descending = list.Sort().contains(QStringLiteral("DESC"));
    if (column == 0)
        list.SetSort(descending ? QStringLiteral("marka, s_nom ASC") : QStringLiteral("marka DESC, s_nom ASC"));
    else if (column == 1)
        list.SetSort(descending ? QStringLiteral("s_nom, marka ASC") : QStringLiteral("s_nom DESC, marka ASC"));
}

void TForm3::FormShow()
{
    data::Dataset &list = DataModule6->inventory_items;
    list.Open();
    list.SetSort(QStringLiteral("marka, s_nom ASC"));
    // The list starts on its first row by that order.
    list.First();
}

void TForm3::FormActivate()
{
    focusSearch();
}

void TForm3::FormClose()
{
    DataModule6->inventory_items.Close();
    default_nom_id = -1;
}

void TForm3::searchCleared()
{
    // An emptied box leaves the items that have a process; the filter switch
    // stays as it is, so a list never searched still shows every item.
    DataModule6->inventory_items.SetFilter(QStringLiteral("tp_cnt>0"));
}

void TForm3::addRecord()
{
    platform::KeepPosition keep(DataModule6->inventory_items);
    Form7->addRecord(default_nom_id);
}

void TForm3::editRecord()
{
    Form7->editRecord();
}

void TForm3::DBGridEh1EditButtonClick()
{
    const data::Dataset &list = DataModule6->inventory_items;
    if (!list.Active() || list.IsEmpty())
        return;
    Form4->showItemProcesses(list.FieldByName(QStringLiteral("id")).AsInteger(),
                             list.FieldByName(QStringLiteral("marka")).AsString().trimmed());
}

void TForm3::showKind(int kindId)
{
    platform::DatasetBorrow borrow(DataModule6->inventory_items);
    borrow.narrow(QStringLiteral("id_nom=") + QString::number(kindId));
    default_nom_id = kindId;
    // Opened for maintenance: a picker's tag left by its last caller would
    // hand the item back there instead of opening it.
    setTag(0);
    ShowModal();
}

bool TForm3::pickProductWithProcess(int tag, const QString &sql)
{
    data::Dataset &items = DataModule6->inventory_items;
    items.SetFilter(QStringLiteral("tp_cnt>0"));
    items.SetFiltered(true);
    ui.DBGridEh1->setColumnButtonVisible(ProcessesColumn, false);
    struct Restore {
        TForm3 *list;
        ~Restore()
        {
            list->ui.DBGridEh1->setColumnButtonVisible(ProcessesColumn, true);
            DataModule6->inventory_items.SetFiltered(false);
        }
    } restore{this};
    return pick(tag, {.sql = sql});
}
