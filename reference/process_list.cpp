#include "reference/process_list.h"

#include "data/data_module.h"
#include "platform/action.h"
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
        const int pos = list.RecNo();
        editRecord();
        if (list.Active() && !list.IsEmpty())
            list.SetRecNo(pos);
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

void TForm4::addRecord()
{
    Form33->setTag(1);
    Form33->openFullPrice(0);
    Form33->openOperations(0);
    Form33->setOperationsEnabled(false);
    Form33->gds_id = 0;
    Form33->proc_id = 0;
    if (Tag() == 2) {
        Form33->ii_id = preset_ii_id;
        Form33->ui.Edit2->setText(preset_ii_name);
        Form33->saved_ii = Form33->saved_caption = Form33->saved_gds = preset_ii_name;
        Form33->setTag(11);
    } else {
        Form33->ii_id = 0;
        Form33->ui.Edit2->clear();
        Form33->saved_ii = Form33->saved_caption = Form33->saved_gds = QString();
    }
    Form33->ui.GroupBox1->setTitle(QStringLiteral("Техпроцесс № "));
    Form33->ui.Edit1->clear();
    Form33->ui.Edit3->clear();
    Form33->ui.Edit4->clear();
    Form33->ShowModal();
    DataModule6->operation.Close();
    Form33->full_price.Close();
    // Operations added after the first save change the process price.
    if (DataModule6->proc_tech.Active())
        DataModule6->proc_tech.Refresh();
}

void TForm4::editRecord()
{
    data::Dataset &list = DataModule6->proc_tech;
    Form33->proc_id = list.FieldByName(QStringLiteral("id")).AsInteger();
    Form33->ii_id = list.FieldByName(QStringLiteral("id_inventory_items")).AsInteger();
    Form33->gds_id = list.FieldByName(QStringLiteral("id_gds")).AsInteger();
    Form33->openFullPrice(Form33->proc_id);
    Form33->setTag(0);
    Form33->ui.GroupBox1->setTitle(QStringLiteral("Техпроцесс № ") + QString::number(Form33->proc_id));
    Form33->openOperations(Form33->proc_id);
    Form33->setOperationsEnabled(true);
    const QString product = list.FieldByName(QStringLiteral("s_ii")).AsString().trimmed();
    const QString caption = list.FieldByName(QStringLiteral("s_caption")).AsString().trimmed();
    const QString material = list.FieldByName(QStringLiteral("s_gds")).AsString().trimmed();
    Form33->ui.Edit2->setText(product);
    Form33->ui.Edit3->setText(caption);
    Form33->ui.Edit4->setText(material);
    Form33->saved_ii = product;
    Form33->saved_caption = caption;
    Form33->saved_gds = material;
    Form33->ui.Edit1->clear();
    Form33->ShowModal();
    DataModule6->operation.Close();
    Form33->full_price.Close();
    list.Close();
    list.Open();
}
