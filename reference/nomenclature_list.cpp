/*
 * List screen of nomenclature kinds over DataModule6->nomenclature, with search by caption prefix,
 * add and change through the Form29 edit screen, delete by id, and a pick for tag 77. The third
 * column's cell button opens the item list narrowed to the current kind.
 */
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
    // Prefix match: typing "ab" keeps captions that start with "ab", not those that only contain
    // it further on.
    setSearchFilter(QStringLiteral("s_caption like '{t}%'"));
    setDelete(QStringLiteral("Удалить строку?"),
              QStringLiteral("delete from cmn_inventory_items.nomenclature where id="));
    // The time-rate entry picks its nomenclature class here.
    setRegisteredPick(77, reference::PickList::Nomenclature, QStringLiteral("s_caption"));
    FormCreate();
}

void TForm28::addRecord()
{
    Form29->addRecord();
}

void TForm28::editRecord()
{
    Form29->editRecord();
}

void TForm28::DBGridEh1EditButtonClick()
{
    const data::Dataset &kinds = DataModule6->nomenclature;
    // An inactive or empty list has no current kind, so nothing is opened.
    if (!kinds.Active() || kinds.IsEmpty())
        return;
    // The id is read as text and trimmed before the conversion; text that is not a number would
    // give kind 0.
    Form3->showKind(kinds.FieldByName(QStringLiteral("id")).AsString().trimmed().toInt());
}
