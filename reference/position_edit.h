#pragma once
// Positions: the edit screen "Ведение должностей" (Form27).

#include "data/dataset.h"
#include "reference/directory.h"
#include "ui_position_edit.h"

class TForm27 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm27(QWidget *parent = nullptr);

    Ui::TForm27 ui;
    // Departments for the "Подразделение" list.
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

extern TForm27 *Form27;
