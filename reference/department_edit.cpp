/*
 * Edits department records, with an optional warehouse type, from DataModule6->department. The
 * type list holds three warehouse types. Its index is stored as type and its text as s_type, with
 * -1 and no text for a plain department. CheckBox1 and setWarehouseType keep the box, the list and
 * its label in step. cb_department feeds the parent-department lookup. eventFilter stops the wheel
 * from changing the type unless the list has the focus.
 */
#include "reference/department_edit.h"

#include "data/data_module.h"
#include "platform/action.h"

#include <QEvent>

TForm31 *Form31 = nullptr;

TForm31::TForm31(QWidget *parent)
    : DirectoryEdit(parent), cb_department(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    // The item order is what gets stored: 0, 1 and 2 are written to type, so reordering changes
    // the meaning of saved rows.
    ui.type_combo->addItems({QStringLiteral("Склад ГП"), QStringLiteral("Склад заготовок"),
                             QStringLiteral("Склад сырья")});
    addLookup(ui.p_department, &cb_department,
              QStringLiteral("select * from cmn_department.department order by s_caption"));
    setupEdit({ui.Button1, ui.Button2});
    setColumnBoxes({{ui.Edit1, QStringLiteral("s_caption")}, {ui.Edit2, QStringLiteral("s_description")}});
    setRequired({ui.Edit1});
    platform::on(ui.CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    // Like the lookup lists: the wheel neither takes the focus nor changes
    // the type of a list the user is only passing over.
    ui.type_combo->setFocusPolicy(Qt::StrongFocus);
    ui.type_combo->installEventFilter(this);
    // The screen starts as a plain department.
    setWarehouseType(-1);
    FormCreate();
}

data::Dataset *TForm31::listDataset() const
{
    return &DataModule6->department;
}

void TForm31::setWarehouseType(int type)
{
    // For example, type 2 ticks the box and selects the third item, while -1 or 3 untick it and
    // clear the selection.
    const bool warehouse = type >= 0 && type < ui.type_combo->count();
    ui.CheckBox1->setChecked(warehouse);
    ui.type_combo->setEnabled(warehouse);
    ui.Label3->setEnabled(warehouse);
    ui.type_combo->setCurrentIndex(warehouse ? type : -1);
}

bool TForm31::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.type_combo && event->type() == QEvent::Wheel && !ui.type_combo->hasFocus()) {
        event->accept();
        // Returning true keeps the wheel event from reaching the list.
        return true;
    }
    return DirectoryEdit::eventFilter(watched, event);
}

void TForm31::CheckBox1Click()
{
    // Ticking the box by hand selects the first type, 0; unticking it clears the type.
    setWarehouseType(ui.CheckBox1->isChecked() ? 0 : -1);
}

QString TForm31::insertStatement()
{
    // With no type chosen, idx is -1, so type is written as -1 and s_type from an empty string.
    const int idx = ui.type_combo->currentIndex();
    return QStringLiteral("insert into cmn_department.department(s_caption, s_description, id_parent, type, s_type)VALUES(")
           + sqlText(ui.Edit1) + QStringLiteral(" ,") + sqlText(ui.Edit2) + QStringLiteral(", ")
           + keyText(ui.p_department) + QStringLiteral(", ") + QString::number(idx) + QStringLiteral(",")
           + data::quoted(idx >= 0 ? ui.type_combo->currentText() : QString()) + QStringLiteral(")");
}

QString TForm31::updateStatement()
{
    const int idx = ui.type_combo->currentIndex();
    return QStringLiteral("UPDATE cmn_department.department SET s_caption=") + sqlText(ui.Edit1)
           + QStringLiteral(", s_description=") + sqlText(ui.Edit2)
           + QStringLiteral(", id_parent=") + keyText(ui.p_department)
           + QStringLiteral(", type='") + QString::number(idx)
           + QStringLiteral("', s_type=") + data::quoted(idx >= 0 ? ui.type_combo->currentText() : QString())
           + QStringLiteral(" where id=") + rowId();
}

int TForm31::addRecord()
{
    setTag(1);
    openLookupTables();
    ui.Edit1->clear();
    ui.Edit2->clear();
    setWarehouseType(-1);
    return ShowModal();
}

int TForm31::editRecord()
{
    takeRow();
    setTag(0);
    ui.Edit1->setText(currentText(QStringLiteral("s_caption")));
    ui.Edit2->setText(currentText(QStringLiteral("s_description")));
    openLookupTables(false);
    // The type is read from the list's current row; any value outside 0..2 shows as unticked.
    setWarehouseType(listDataset()->FieldByName(QStringLiteral("type")).AsInteger());
    // The parent key is set after openLookupTables(false) has run.
    ui.p_department->setKeyValue(currentValue(QStringLiteral("id_parent")));
    return ShowModal();
}
