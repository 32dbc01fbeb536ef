#include "reference/nomenclature_list.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "reference/item_list.h"
#include "reference/nomenclature_edit.h"

TForm28 *Form28 = nullptr;

TForm28::TForm28(QWidget *parent) : DirectoryList(parent)
{
    ui.setupUi(this);
    ui.DBGridEh1->addColumn(QStringLiteral("s_caption"), QStringLiteral("Наименование"), 260);
    ui.DBGridEh1->addColumn(QStringLiteral("s_department"), QStringLiteral("Подразделение"), 220);
    platform::GridColumn items;
    items.title = QStringLiteral("ТМЦ");
    items.width = 40;
    items.button = platform::GridColumn::Button::CurrentRow;
    ui.DBGridEh1->addColumn(items);
    platform::on(ui.DBGridEh1, &platform::DBGridEh::editButtonClick, this,
                 [this] { DBGridEh1EditButtonClick(); });
    setupDirectory({ui.DBGridEh1, ui.Edit1, ui.Button5, ui.Button2, ui.Button3, ui.Button4},
                   &DataModule6->nomenclature);
    setSearchFilter(QStringLiteral("s_caption like '{t}%'"));
    setDelete(QStringLiteral("Удалить строку?"),
              QStringLiteral("delete from cmn_inventory_items.nomenclature where id="));
    FormCreate();
}

void TForm28::addRecord()
{
    Form29->setTag(1);
    Form29->ui.Edit1->clear();
    Form29->openLookupTables();
    Form29->ShowModal();
}

void TForm28::editRecord()
{
    const data::Dataset &list = DataModule6->nomenclature;
    Form29->setTag(0);
    Form29->ui.Edit1->setText(list.FieldByName("s_caption").AsString().trimmed());
    Form29->openLookupTables(false);
    Form29->ui.p_department->setKeyValue(list.FieldByName("id_department").Value());
    Form29->ShowModal();
}

void TForm28::DBGridEh1EditButtonClick()
{
    data::Dataset &kinds = DataModule6->nomenclature;
    if (!kinds.Active() || kinds.IsEmpty())
        return;
    const QString kindId = kinds.FieldByName("id").AsString().trimmed();
    data::Dataset &items = DataModule6->inventory_items;
    items.Open();
    items.SetFilter(QStringLiteral("id_nom=") + kindId);
    items.SetFiltered(true);
    Form3->default_nom_id = kindId.toInt();
    // The item list is opened for maintenance: a picker's tag left by its
    // last caller would hand the item back there instead of opening it.
    Form3->setTag(0);
    Form3->ShowModal();
    items.Close();
    items.SetFiltered(false);
    items.SetFilter(QString());
}
