/*
 * Add and change screen for a nomenclature kind: a caption plus a department picked from a lookup
 * list, saved as an insert or update of cmn_inventory_items.nomenclature for the kind list's
 * dataset. addRecord and editRecord fill the boxes, set the mode Tag and show the screen modally,
 * and the statements read the boxes back.
 */
#include "reference/nomenclature_edit.h"

#include "data/data_module.h"

TForm29 *Form29 = nullptr;

TForm29::TForm29(QWidget *parent)
    : DirectoryEdit(parent), cb_department(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    addLookup(ui.p_department, &cb_department,
              QStringLiteral("select * from cmn_department.department order by s_caption"));
    setupEdit({ui.Button1, ui.Button2});
    setColumnBoxes({{ui.Edit1, QStringLiteral("s_caption")}});
    // Only the caption box is listed as required, so a kind may be saved with no department
    // chosen.
    setRequired({ui.Edit1});
    FormCreate();
}

data::Dataset *TForm29::listDataset() const
{
    return &DataModule6->nomenclature;
}

QString TForm29::insertStatement()
{
    return QStringLiteral("insert into cmn_inventory_items.nomenclature(s_caption, id_department)VALUES(")
           + sqlText(ui.Edit1) + QStringLiteral(" ,") + keyText(ui.p_department) + QStringLiteral(")");
}

QString TForm29::updateStatement()
{
    return QStringLiteral("UPDATE cmn_inventory_items.nomenclature SET s_caption=") + sqlText(ui.Edit1)
           + QStringLiteral(", id_department=") + keyText(ui.p_department)
           + QStringLiteral(" where id=") + rowId();
}

int TForm29::addRecord()
{
    setTag(1);
    ui.Edit1->clear();
    openLookupTables();
    return ShowModal();
}

int TForm29::editRecord()
{
    takeRow();
    setTag(0);
    ui.Edit1->setText(currentText(QStringLiteral("s_caption")));
    // The department list is opened before its key is set, so the kind's stored department can be
    // matched to a row.
    openLookupTables(false);
    ui.p_department->setKeyValue(currentValue(QStringLiteral("id_department")));
    return ShowModal();
}
