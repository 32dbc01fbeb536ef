/*
 * Edits one row of the data module's staffpos list: caption and description boxes, a department
 * lookup filled from cb_department, and a required caption. addRecord sets Tag 1 and clears the
 * boxes. editRecord takes the current row, sets Tag 0 and copies that row's values in. The insert
 * and update statements are built from whatever the boxes and the department key hold at that
 * moment.
 */
#include "reference/position_edit.h"

#include "data/data_module.h"

TForm27 *Form27 = nullptr;

TForm27::TForm27(QWidget *parent)
    : DirectoryEdit(parent), cb_department(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    addLookup(ui.p_department, &cb_department,
              QStringLiteral("select * from cmn_department.department order by s_caption"));
    setupEdit({ui.Button1, ui.Button2});
    setColumnBoxes({{ui.Edit1, QStringLiteral("s_caption")}, {ui.Edit2, QStringLiteral("s_description")}});
    setRequired({ui.Edit1});
    FormCreate();
}

data::Dataset *TForm27::listDataset() const
{
    return &DataModule6->staffpos;
}

QString TForm27::insertStatement()
{
    return QStringLiteral("insert into hrms_staffpos.staffpos(s_caption, s_description, id_department)VALUES(")
           + sqlText(ui.Edit1) + QStringLiteral(" ,") + sqlText(ui.Edit2) + QStringLiteral(", ")
           + keyText(ui.p_department) + QStringLiteral(")");
}

QString TForm27::updateStatement()
{
    return QStringLiteral("UPDATE hrms_staffpos.staffpos SET s_caption=") + sqlText(ui.Edit1)
           + QStringLiteral(", s_description=") + sqlText(ui.Edit2)
           + QStringLiteral(", id_department=") + keyText(ui.p_department)
           + QStringLiteral(" where id=") + rowId();
}

int TForm27::addRecord()
{
    setTag(1);
    openLookupTables();
    ui.Edit1->clear();
    ui.Edit2->clear();
    return ShowModal();
}

int TForm27::editRecord()
{
    takeRow();
    setTag(0);
    ui.Edit1->setText(currentText(QStringLiteral("s_caption")));
    ui.Edit2->setText(currentText(QStringLiteral("s_description")));
    // The department key is set only after the lookup tables are opened. Closing them after the
    // modal run happens here and not in addRecord.
    openLookupTables(false);
    ui.p_department->setKeyValue(currentValue(QStringLiteral("id_department")));
    const int result = ShowModal();
    closeLookupTables();
    return result;
}
