#pragma once
// Nomenclature kinds: the edit screen "Номенклатура" (Form29).

#include "data/dataset.h"
#include "reference/directory.h"
#include "ui_nomenclature_edit.h"

class TForm29 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm29(QWidget *parent = nullptr);

    Ui::TForm29 ui;
    // Departments for the "Склад" list.
    data::Dataset cb_department;

    // Opening: add mode with empty boxes, or change mode with the list's
    // current record copied in; both show the screen modally.
    int addRecord();
    int editRecord();

protected:
    QString insertStatement() override;
    QString updateStatement() override;
    data::Dataset *listDataset() const override;
};

extern TForm29 *Form29;
