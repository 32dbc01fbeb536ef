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
    Form27->setTag(1);
    Form27->openLookupTables();
    Form27->ui.Edit1->clear();
    Form27->ui.Edit2->clear();
    Form27->ShowModal();
}

void TForm26::editRecord()
{
    const data::Dataset &list = DataModule6->staffpos;
    Form27->setTag(0);
    Form27->ui.Edit1->setText(list.FieldByName("s_caption").AsString().trimmed());
    Form27->ui.Edit2->setText(list.FieldByName("s_description").AsString().trimmed());
    Form27->openLookupTables(false);
    Form27->ui.p_department->setKeyValue(list.FieldByName("id_department").Value());
    Form27->ShowModal();
    Form27->closeLookupTables();
}
