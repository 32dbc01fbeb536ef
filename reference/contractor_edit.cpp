/*
 * Edits contractor records from the list DataModule6->jur_person. The DirectoryEdit base gets the
 * buttons, the mapping from boxes to columns and the one required box. Tag 1 marks adding and 0
 * marks changing. Both statements are built from the four boxes.
 */
#include "reference/contractor_edit.h"

#include "data/data_module.h"

TForm14 *Form14 = nullptr;

TForm14::TForm14(QWidget *parent) : DirectoryEdit(parent)
{
    ui.setupUi(this);
    setupEdit({ui.Button1, ui.Button2});
    setColumnBoxes({{ui.Edit1, QStringLiteral("s_full_caption")}, {ui.Edit2, QStringLiteral("s_caption")},
                    {ui.Edit3, QStringLiteral("s_inn")}, {ui.Edit4, QStringLiteral("s_ogrn")}});
    // Only the full name is required; the values are stored as typed.
    setRequired({ui.Edit1});
    FormCreate();
}

data::Dataset *TForm14::listDataset() const
{
    return &DataModule6->jur_person;
}

QString TForm14::insertStatement()
{
    // The columns are listed as s_caption, s_full_caption, s_ogrn, s_inn, which take their text
    // from Edit2, Edit1, Edit4 and Edit3, not in box order.
    return QStringLiteral("INSERT INTO cmn_contractor.jur_person(s_caption, s_full_caption, s_ogrn, s_inn)VALUES(")
           + sqlText(ui.Edit2, false) + QStringLiteral(",") + sqlText(ui.Edit1, false)
           + QStringLiteral(" ,") + sqlText(ui.Edit4, false) + QStringLiteral(", ")
           + sqlText(ui.Edit3, false) + QStringLiteral(")");
}

QString TForm14::updateStatement()
{
    return QStringLiteral("UPDATE cmn_contractor.jur_person  SET s_caption=") + sqlText(ui.Edit2, false)
           + QStringLiteral(", s_full_caption=") + sqlText(ui.Edit1, false)
           + QStringLiteral(", s_ogrn=") + sqlText(ui.Edit4, false)
           + QStringLiteral(", s_inn=") + sqlText(ui.Edit3, false)
           + QStringLiteral(" WHERE id=") + rowId();
}

int TForm14::addRecord()
{
    setTag(1);
    for (QLineEdit *box : {ui.Edit1, ui.Edit2, ui.Edit3, ui.Edit4})
        box->clear();
    return ShowModal();
}

int TForm14::editRecord()
{
    // takeRow runs first, ahead of the Tag change and the box filling.
    takeRow();
    setTag(0);
    ui.Edit2->setText(currentText(QStringLiteral("s_caption")));
    ui.Edit1->setText(currentText(QStringLiteral("s_full_caption")));
    ui.Edit3->setText(currentText(QStringLiteral("s_inn")));
    ui.Edit4->setText(currentText(QStringLiteral("s_ogrn")));
    return ShowModal();
}
