#include "reference/operation_type_list.h"

#include "data/data_module.h"
#include "reference/operation_type_edit.h"

TForm8 *Form8 = nullptr;

TForm8::TForm8(QWidget *parent) : DirectoryList(parent)
{
    ui.setupUi(this);
    ui.DBGrid1->addColumn(QStringLiteral("s_caption"), QStringLiteral("Операции"), 260);
    ui.DBGrid1->addColumn(QStringLiteral("s_description"), QStringLiteral("Описание"), 380);
    setupDirectory({ui.DBGrid1, ui.Edit1, ui.Button1, ui.Button2, ui.Button3, ui.Button4},
                   &DataModule6->operation_type);
    setSearchFilter(QStringLiteral("s_caption like '{t}%'"));
    setDelete(QStringLiteral("Удалить строку?"),
              QStringLiteral("delete from mnf_operation.operation_type where id="));
    setMenuShowsButtons(true);

    // Every picker tag hands the type back the same way: name and id as they
    // are (an empty list passes an empty name and 0). The operation screen
    // registers its target under the tag it opens the list with.
    setAnyTagPickHandler([this]() -> bool {
        using namespace reference;
        const PickTarget *target = pickTarget(PickList::OperationTypes, Tag());
        if (!target)
            target = pickTarget(PickList::OperationTypes, OperationTypePickTag);
        if (const auto *plain = target ? std::get_if<PlainTarget>(target) : nullptr)
            return handBackPlain(*listDataset(), QStringLiteral("s_caption"), *plain);
        return true;
    });
    // "Изменить" keeps its caption while it chooses; afterwards the list is
    // as the menu left it.
    setPickStyle({.changeCaption = QString(), .restoreControls = true});
    FormCreate();
}

void TForm8::FormActivate()
{
    focusSearch();
}

void TForm8::addRecord()
{
    Form9->addRecord();
}

void TForm8::editRecord()
{
    Form9->editRecord();
}
