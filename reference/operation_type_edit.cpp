/*
 * Add and change screen for an operation type: a caption and a description saved into
 * mnf_operation.operation_type for the operation-type list's dataset. addRecord sets Tag 1, and
 * editRecord sets Tag 2 after copying the current row's text into both boxes.
 */
#include "reference/operation_type_edit.h"

#include "data/data_module.h"

#include <QLineEdit>

TForm9 *Form9 = nullptr;

TForm9::TForm9(QWidget *parent) : DirectoryEdit(parent)
{
    ui.setupUi(this);
    setupEdit({ui.Button1, ui.Button2});
    setColumnBoxes({{ui.Edit1, QStringLiteral("s_caption")}, {ui.Edit2, QStringLiteral("s_description")}});
    // Only the caption is listed as required, so the description may be left empty.
    setRequired({ui.Edit1});
    FormCreate();
}

void TForm9::FormActivate()
{
    // Focus starts on the caption box each time the screen is activated.
    ui.Edit1->setFocus();
}

data::Dataset *TForm9::listDataset() const
{
    return &DataModule6->operation_type;
}

QString TForm9::insertStatement()
{
    return QStringLiteral("insert into mnf_operation.operation_type(s_caption, s_description)VALUES(")
           + sqlText(ui.Edit1) + QStringLiteral(" ,") + sqlText(ui.Edit2) + QStringLiteral(")");
}

QString TForm9::updateStatement()
{
    return QStringLiteral("UPDATE mnf_operation.operation_type SET s_caption=") + sqlText(ui.Edit1)
           + QStringLiteral(", s_description=") + sqlText(ui.Edit2)
           + QStringLiteral(" where id=") + rowId();
}

int TForm9::addRecord()
{
    // The description box keeps what it last held.
    ui.Edit1->clear();
    setTag(1);
    return ShowModal();
}

int TForm9::editRecord()
{
    takeRow();
    setTag(2);
    ui.Edit1->setText(currentText(QStringLiteral("s_caption")));
    ui.Edit2->setText(currentText(QStringLiteral("s_description")));
    return ShowModal();
}
