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

protected:
    QString insertStatement() override;
    QString updateStatement() override;
    data::Dataset *listDataset() const override;
};

extern TForm29 *Form29;
