#include "reference/item_picker.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dbgrid.h"
#include "reference/item_list.h"

TForm303 *Form303 = nullptr;

QString TForm303::defaultSql()
{
    return QStringLiteral(
        "select ii.*, (CASE ral WHEN true THEN '+' END) as s_ral, it.s_caption as s_type, "
        "n.s_caption as s_nom,  m.s_identification, (select count(pt.id) from  mnf_proc_tech.proc_tech pt "
        "where pt.id_inventory_items = ii.id) as tp_cnt  from cmn_inventory_items.inventory_items ii  "
        "left join cmn_inventory_items.ii_type it on ii.id_type = it.id  "
        "left join cmn_inventory_items.nomenclature n on ii.id_nom = n.id left join  "
        "cmn_msm.msm m on m.id = ii.id_msm ");
}

TForm303::TForm303(QWidget *parent)
    : DirectoryList(parent), inventory_items(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    inventory_items.SetSQL(defaultSql());
    platform::DBGridEh *grid = ui.DBGridEh1;
    grid->addColumn(QStringLiteral("marka"), QStringLiteral("Наименование"), 240);
    grid->addColumn(QStringLiteral("s_nom"), QStringLiteral("Номенклатура"), 175);
    grid->addColumn(QStringLiteral("s_identification"), QStringLiteral("Ед. изм."), 60);
    grid->addColumn(QStringLiteral("width"), QStringLiteral("Длина"), 60);
    grid->addColumn(QStringLiteral("thick"), QStringLiteral("Толщина"), 70);
    grid->addColumn(QStringLiteral("massa"), QStringLiteral("Масса"), 60);
    grid->addColumn(QStringLiteral("s_ral"), QStringLiteral("Краска"), 60);
    grid->addColumn(QStringLiteral("ral_cons"), QStringLiteral("Расх. кр."), 70);
    grid->addColumn(QStringLiteral("s_type"), QStringLiteral("Тип ТМЦ"), 135);

    setupDirectory({grid, ui.Edit1, nullptr, ui.Button2, nullptr, ui.Button8}, &inventory_items);
    setSearchFilter(QStringLiteral("marka like '%{t}%'"));
    setSearchKeys(reference::SearchKeys::ArrowsOnly);
    setDefaultButton(ui.Button2);

    grid->setRowColor([this](int row) -> std::optional<QColor> {
        const int col = inventory_items.FieldIndex(QStringLiteral("ral"));
        if (col >= 0 && inventory_items.FieldAt(row, col).AsInteger() == 1)
            return QColor(238, 255, 238);
        return std::nullopt;
    });
    platform::on(grid, &platform::DBGridEh::titleClick, this,
                 [this](int column, const QString &) { TForm3::sortByTitle(inventory_items, column); });

    // The process screen's material (Tag 3); its product (Tag 33) only when
    // the process screen was reached from the item list, which is then open
    // underneath and cannot serve as the picker.
    setRegisteredPick(3, reference::PickList::ItemsPicker, QStringLiteral("marka"));
    setRegisteredPick(33, reference::PickList::ItemsPicker, QStringLiteral("marka"));
    // A pick's query text stays until the next pick; the search box keeps
    // its text.
    setPickStyle({.clearSearch = false, .keepSql = true});
    FormCreate();
}

void TForm303::FormShow()
{
    // Its statement has no order of its own: by name, as the item list.
    inventory_items.Open();
    inventory_items.SetSort(QStringLiteral("marka, s_nom ASC"));
    inventory_items.First();
}

void TForm303::FormActivate()
{
    focusSearch();
}

void TForm303::FormClose()
{
    // Fetched anew on the next showing.
    inventory_items.Close();
}
