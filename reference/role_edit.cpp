/*
 * Edits one role. addRecord and editRecord fill the two text boxes and the active box, set Tag (0
 * to add, 1 to change) and show the screen modally. isAddMode reads that Tag, and insertStatement
 * or updateStatement builds the SQL from the boxes; the role dataset serves as the list.
 */
#include "reference/role_edit.h"

#include "data/data_module.h"

TForm58 *Form58 = nullptr;

TForm58::TForm58(QWidget *parent) : DirectoryEdit(parent)
{
    ui.setupUi(this);
    setupEdit({ui.Button5, ui.Button4});
    setColumnBoxes({{ui.Edit1, QStringLiteral("s_name")}, {ui.Edit2, QStringLiteral("s_caption")}});
    setRequired({ui.Edit1, ui.Edit2});
    FormCreate();
}

data::Dataset *TForm58::listDataset() const
{
    return &DataModule6->role;
}

QString TForm58::insertStatement()
{
    const QString active = ui.CheckBox1->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    // A new role's period starts today, and its active flag comes from the box.
    return QStringLiteral("INSERT INTO adm_role.roles(s_name, s_caption, d_begin, b_active)VALUES(")
           + sqlText(ui.Edit1) + QStringLiteral(", ") + sqlText(ui.Edit2)
           + QStringLiteral(", now()::t_date, ") + active + QStringLiteral("::t_boolean)");
}

QString TForm58::updateStatement()
{
    const bool on = ui.CheckBox1->isChecked();
    QString sql = QStringLiteral("UPDATE adm_role.roles SET s_caption=") + sqlText(ui.Edit2)
                  + QStringLiteral(", s_name= ") + sqlText(ui.Edit1)
                  + QStringLiteral(", b_active= ") + (on ? QStringLiteral("1") : QStringLiteral("0"))
                  + QStringLiteral("::t_boolean, ");
    // Turning a role on restarts its period from today and clears its end date; turning it off
    // only sets the end to today and keeps the start.
    sql += on ? QStringLiteral("d_begin=now()::t_date, d_end=NULL") : QStringLiteral("d_end=now()::t_date");
    return sql + QStringLiteral(" where id=") + rowId();
}

int TForm58::addRecord()
{
    ui.Edit1->clear();
    ui.Edit2->clear();
    ui.CheckBox1->setChecked(true);
    setTag(0);
    return ShowModal();
}

int TForm58::editRecord()
{
    takeRow();
    setTag(1);
    ui.Edit2->setText(currentText(QStringLiteral("s_caption")));
    ui.Edit1->setText(currentText(QStringLiteral("s_name")));
    // Only a stored 1 checks the box; any other value leaves it unchecked.
    ui.CheckBox1->setChecked(listDataset()->FieldByName(QStringLiteral("b_active")).AsInteger() == 1);
    return ShowModal();
}
