#include "reference/process_list.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/dbgrid.h"
#include "reference/process_edit.h"

#include <QLineEdit>
#include <QPushButton>

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent) : DirectoryList(parent)
{
    ui.setupUi(this);
    platform::DBGridEh *grid = ui.DBGrid1;
    grid->addColumn(QStringLiteral("id"), QStringLiteral("Номер"), 60);
    grid->addColumn(QStringLiteral("s_ii"), QStringLiteral("Изделие"), 240);
    grid->addColumn(QStringLiteral("s_gds"), QStringLiteral("Материал"), 200);
    grid->addColumn(QStringLiteral("s_caption"), QStringLiteral("Наименование"), 240);
    grid->addColumn(QStringLiteral("full_price"), QStringLiteral("Цена"), 80);
    setupDirectory({grid, ui.Edit1, ui.Button1, ui.Button2, ui.Button3, ui.Button4},
                   &DataModule6->proc_tech);
    setSearchFilter(QStringLiteral("s_ii like '{t}%'"));
    setDelete(QStringLiteral("Удалить строку (будет удалена вся спецификация ТП)?"),
              QStringLiteral("delete from mnf_proc_tech.proc_tech where id="));
    setMenuShowsButtons(true);
    // The list is nobody's picker: opened from an item (Tag 2) "Изменить"
    // and a double click still open the process.
    setAnyTagPickHandler([this]() -> bool {
        data::Dataset &list = DataModule6->proc_tech;
        if (!list.Active() || list.IsEmpty())
            return false;
        editRecord();
        return false;   // the list stays open
    });
    platform::on(grid, &platform::DBGridEh::titleClick, this,
                 [this](int column, const QString &) { DBGrid1TitleClick(column); });
    FormCreate();
}

QString TForm4::titleSort(const QString &title, const QString &currentSort)
{
    const bool descending = currentSort.contains(QStringLiteral("DESC"));
    if (title == QStringLiteral("Номер"))
        return descending ? QStringLiteral("id ASC") : QStringLiteral("id DESC, s_ii ASC");
    if (title == QStringLiteral("Изделие"))
        return descending ? QStringLiteral("s_ii ASC") : QStringLiteral("s_ii DESC, id ASC");
    if (title == QStringLiteral("Наименование"))
        return descending ? QStringLiteral("s_caption  ASC") : QStringLiteral("s_caption DESC, s_ii, id ASC");
    if (title == QStringLiteral("Цена"))
        return descending ? QStringLiteral("full_price, s_ii, id ASC")
                          : QStringLiteral("full_price DESC, s_ii, id ASC");
    return {};   // "Материал" does not sort
}

void TForm4::DBGrid1TitleClick(int column)
{
    data::Dataset &list = DataModule6->proc_tech;
    const QString sort = titleSort(ui.DBGrid1->gridColumn(column).title, list.Sort());
    if (!sort.isEmpty())
        list.SetSort(sort);
}

QString TForm4::itemFilter() const
{
    return QStringLiteral("id_inventory_items=") + QString::number(preset_ii_id);
}

void TForm4::FormActivate()
{
    // Opened from an item the list holds that item's processes only: a
    // search narrows them and never brings in the processes of other items.
    if (Tag() == 2)
        setSearchFilter(itemFilter() + QStringLiteral(" and s_ii like '{t}%'"));
    else
        setSearchFilter(QStringLiteral("s_ii like '{t}%'"));
    focusSearch();
    const QString text = ui.Edit1->text();
    if (!text.trimmed().isEmpty())
        searchChange(text);
}

void TForm4::searchCleared()
{
    if (Tag() == 2) {
        DataModule6->proc_tech.SetFilter(itemFilter());
        DataModule6->proc_tech.SetFiltered(true);
        return;
    }
    DirectoryList::searchCleared();
}

void TForm4::showItemProcesses(int itemId, const QString &itemName)
{
    // Picking for a process reached from this list: the list is open
    // underneath already (and its processes are what the user works on).
    if (isVisible())
        return;
    platform::DatasetBorrow borrow(DataModule6->proc_tech);
    preset_ii_id = itemId;
    preset_ii_name = itemName;
    borrow.narrow(itemFilter());
    setTag(2);
    ShowModal();
    setTag(0);
}

void TForm4::addRecord()
{
    if (Tag() == 2)
        Form33->addProcessFor(preset_ii_id, preset_ii_name);
    else
        Form33->addProcess();
    // Operations added after the first save change the process price.
    if (DataModule6->proc_tech.Active())
        DataModule6->proc_tech.Refresh();
}

void TForm4::editRecord()
{
    Form33->editProcess();
    DataModule6->proc_tech.Close();
    DataModule6->proc_tech.Open();
}
