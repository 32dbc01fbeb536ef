/*
 * Sets up the positions list over the data module's staffpos dataset, with a caption search and
 * row deletion, and passes adding and changing to the Form27 edit screen. Unlike the personnel
 * list, it does not reopen its dataset after the edit screen returns.
 */
#include "reference/position_list.h"

#include "data/data_module.h"
#include "reference/position_edit.h"

TForm26 *Form26 = nullptr;

TForm26::TForm26(QWidget *parent) : DirectoryList(parent)
{
    ui.setupUi(this);
    ui.DBGridEh1->addColumn(QStringLiteral("s_caption"), QStringLiteral("Наименование"), 220);
    ui.DBGridEh1->addColumn(QStringLiteral("s_description"), QStringLiteral("Описание"), 260);
    ui.DBGridEh1->addColumn(QStringLiteral("s_dep"), QStringLiteral("Подразделение"), 220);
    setupDirectory({ui.DBGridEh1, ui.Edit1, ui.Button1, ui.Button2, ui.Button3, ui.Button4},
                   &DataModule6->staffpos);
    setSearchFilter(QStringLiteral("s_caption like '{t}%'"));
    setDelete(QStringLiteral("Удалить строку?"),
              QStringLiteral("delete from hrms_staffpos.staffpos where id="));
    FormCreate();
}

void TForm26::addRecord()
{
    Form27->addRecord();
}

void TForm26::editRecord()
{
    Form27->editRecord();
}
