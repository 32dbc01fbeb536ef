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
    setSearchFilter(QStringLiteral("s_caption like '{t}%'"));
    setDelete(QStringLiteral("Удалить строку?"),
              QStringLiteral("delete from cmn_department.department where id="));
    FormCreate();
}

void TForm30::addRecord()
{
    Form31->setTag(1);
    Form31->openLookupTables();
    Form31->ui.Edit1->clear();
    Form31->ui.Edit2->clear();
    Form31->setWarehouseType(-1);
    Form31->ShowModal();
}

void TForm30::editRecord()
{
    const data::Dataset &list = DataModule6->department;
    Form31->setTag(0);
    Form31->ui.Edit1->setText(list.FieldByName("s_caption").AsString().trimmed());
    Form31->ui.Edit2->setText(list.FieldByName("s_description").AsString().trimmed());
    Form31->openLookupTables(false);
    Form31->setWarehouseType(list.FieldByName("type").AsInteger());
    Form31->ui.p_department->setKeyValue(list.FieldByName("id_parent").Value());
    Form31->ShowModal();
}
