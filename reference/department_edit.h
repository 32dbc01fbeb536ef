#pragma once
// Departments and warehouses: the edit screen "Ведение подразделений (31)" (Form31).

#include "data/dataset.h"
#include "reference/directory.h"
#include "ui_department_edit.h"

class TForm31 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm31(QWidget *parent = nullptr);

    Ui::TForm31 ui;
    // Departments for the "Род. подразделение" list.
    data::Dataset cb_department;

    // Opening: add mode with empty boxes, or change mode with the list's
    // current record copied in; both show the screen modally.
    int addRecord();
    int editRecord();

    // Shows a warehouse type: 0..2 ticks "Склад" and selects that type;
    // anything else unticks it and leaves the type list empty and disabled.
    void setWarehouseType(int type);

    // "Склад" ticked or unticked by hand.
    void CheckBox1Click();

protected:
    // The wheel steps the type list only while it has the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;
    QString insertStatement() override;
    QString updateStatement() override;
    data::Dataset *listDataset() const override;
};

extern TForm31 *Form31;
