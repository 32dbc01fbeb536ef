/*
 * Add and change screen for a worker record in cmn_contractor.person: surname, name and patronymic
 * boxes plus position, department and role lookups, all listed as required. Saving stores the
 * three parts separately and also joined with single spaces as s_caption; checkMore refuses names
 * whose joined form would not fit that column. editRecord remembers the row's id in person_id,
 * which updateStatement uses, so a change is saved against the row that was current when the
 * screen opened.
 */
#include "reference/person_edit.h"

#include "data/data_module.h"
#include "platform/messages.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent)
    : DirectoryEdit(parent),
      staffpos(&DataModule6->ADO_DB),
      department(&DataModule6->ADO_DB),
      roles(&DataModule6->ADO_DB),
      cmd_person(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    addLookup(ui.LCB_staffpos, &staffpos, QStringLiteral("select * from hrms_staffpos.staffpos order by s_caption"));
    addLookup(ui.LCB_department, &department, QStringLiteral("select * from cmn_department.department order by s_caption"));
    addLookup(ui.LCB_roles, &roles, QStringLiteral("select * from adm_role.roles order by s_caption"));
    setupEdit({ui.Button1, ui.Button2});
    setColumnBoxes({{ui.Edit1, QStringLiteral("s_second_name")}, {ui.Edit2, QStringLiteral("s_first_name")},
                    {ui.Edit3, QStringLiteral("s_third_name")}});
    setRequired({ui.Edit1, ui.Edit2, ui.Edit3, ui.LCB_staffpos, ui.LCB_department, ui.LCB_roles});
    FormCreate();
}

void TForm2::FormActivate()
{
    ui.Edit1->setFocus();
}

data::Dataset *TForm2::listDataset() const
{
    return &DataModule6->workers;
}

data::Command *TForm2::carrier() const
{
    // The method is const, so the member is const here; const_cast lets it be returned through the
    // non-const pointer type.
    return const_cast<data::Command *>(&cmd_person);
}

bool TForm2::checkMore()
{
    // s_caption holds "surname name patronymic"; each box alone fits its own
    // column, but together they may not fit this one.
    int limit = 254;
    if (const data::ResultSet *rows = DataModule6->workers.rows()) {
        const int col = rows->columnIndex(QStringLiteral("s_caption"));
        if (col >= 0 && rows->columns[size_t(col)].size > 0)
            limit = int(rows->columns[size_t(col)].size);
    }
    // The 2 counts the two separating spaces: parts of 120, 100 and 40 characters make 262, which
    // a 254 limit refuses.
    const qsizetype length = trimmedText(ui.Edit1).size() + trimmedText(ui.Edit2).size()
                             + trimmedText(ui.Edit3).size() + 2;
    if (length <= limit)
        return true;
    platform::MessageBox(QStringLiteral("Фамилия, имя и отчество вместе не должны быть длиннее %1 знаков!").arg(limit),
                         QStringLiteral("Ошибка"), 16);
    return false;
}

QString TForm2::insertStatement()
{
    // The same three texts are joined for s_caption and stored one by one, so the full name
    // matches its parts in both statements.
    const QString f = trimmedText(ui.Edit1), i = trimmedText(ui.Edit2), o = trimmedText(ui.Edit3);
    return QStringLiteral("INSERT INTO cmn_contractor.person (s_caption, s_second_name, s_first_name, s_third_name, id_staffpos, id_department, id_role)VALUES(")
           + data::quoted(f + u' ' + i + u' ' + o) + QStringLiteral(", ") + data::quoted(f)
           + QStringLiteral(", ") + data::quoted(i) + QStringLiteral(", ") + data::quoted(o)
           + QStringLiteral(", ") + keyText(ui.LCB_staffpos) + QStringLiteral(", ")
           + keyText(ui.LCB_department) + QStringLiteral(", ") + keyText(ui.LCB_roles)
           + QStringLiteral(")");
}

QString TForm2::updateStatement()
{
    const QString f = trimmedText(ui.Edit1), i = trimmedText(ui.Edit2), o = trimmedText(ui.Edit3);
    return QStringLiteral("UPDATE cmn_contractor.person SET s_caption=") + data::quoted(f + u' ' + i + u' ' + o)
           + QStringLiteral(", s_second_name=") + data::quoted(f)
           + QStringLiteral(", s_first_name=") + data::quoted(i)
           + QStringLiteral(", s_third_name=") + data::quoted(o)
           + QStringLiteral(", id_staffpos=") + keyText(ui.LCB_staffpos)
           + QStringLiteral(", id_department=") + keyText(ui.LCB_department)
           + QStringLiteral(", id_role=") + keyText(ui.LCB_roles)
           + QStringLiteral(" where cmn_contractor.person.id=") + QString::number(person_id);
}

int TForm2::addRecord()
{
    ui.Edit1->clear();
    ui.Edit2->clear();
    ui.Edit3->clear();
    setWindowTitle(QStringLiteral("Заведение данных нового работника"));
    setTag(1);
    openLookupTables();
    return ShowModal();
}

int TForm2::editRecord()
{
    setWindowTitle(QStringLiteral("Изменение данных работника"));
    setTag(2);
    // Closed and opened again before the keys below are set, so each stored id is looked up in an
    // open list.
    closeLookupTables();
    openLookupTables(false);
    ui.Edit1->setText(currentText(QStringLiteral("s_second_name")));
    ui.Edit2->setText(currentText(QStringLiteral("s_first_name")));
    ui.Edit3->setText(currentText(QStringLiteral("s_third_name")));
    // The list row carries these ids as role_id, dep_id and staff_id, not under the person columns
    // id_role, id_department and id_staffpos.
    ui.LCB_roles->setKeyValue(currentValue(QStringLiteral("role_id")));
    ui.LCB_department->setKeyValue(currentValue(QStringLiteral("dep_id")));
    ui.LCB_staffpos->setKeyValue(currentValue(QStringLiteral("staff_id")));
    // Read from the list's current row before the screen shows; updateStatement addresses the row
    // by this id.
    person_id = listDataset()->FieldByName(QStringLiteral("id")).AsInteger();
    return ShowModal();
}
