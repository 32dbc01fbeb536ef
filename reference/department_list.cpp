/*
 * Lists departments from DataModule6->department with name, note, parent and warehouse type
 * columns. Search matches names that begin with the typed text. Adding and changing go to Form31,
 * and deletion asks first and then deletes by id.
 */
#include "reference/department_list.h"

#include "data/data_module.h"
#include "reference/department_edit.h"

TForm30 *Form30 = nullptr;

TForm30::TForm30(QWidget *parent) : DirectoryList(parent)
{
    ui.setupUi(this);
    ui.DBGridEh1->addColumn(QStringLiteral("s_caption"), QStringLiteral("Наименование"), 220);
    ui.DBGridEh1->addColumn(QStringLiteral("s_description"), QStringLiteral("Примечание"), 200);
    ui.DBGridEh1->addColumn(QStringLiteral("s_parent"), QStringLiteral("Род.  подразделение"), 200);
    ui.DBGridEh1->addColumn(QStringLiteral("s_type"), QStringLiteral("Тип склада"), 140);
    setupDirectory({ui.DBGridEh1, ui.Edit1, ui.Button1, ui.Button2, ui.Button3, ui.Button4},
                   &DataModule6->department);
    // Only a prefix is matched: typing "Цех" finds "Цех 1" but not "Главный цех".
    setSearchFilter(QStringLiteral("s_caption like '{t}%'"));
    setDelete(QStringLiteral("Удалить строку?"),
              QStringLiteral("delete from cmn_department.department where id="));
    FormCreate();
}

void TForm30::addRecord()
{
    Form31->addRecord();
}

void TForm30::editRecord()
{
    Form31->editRecord();
}
