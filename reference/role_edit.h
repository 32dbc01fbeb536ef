#pragma once
// Roles: the edit screen "Ведение ролей (58)" (Form58). Its Tag is reversed
// against the other edit screens: 0 adds a role, 1 changes the current one.

#include "reference/directory.h"
#include "ui_role_edit.h"

class TForm58 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm58(QWidget *parent = nullptr);

    Ui::TForm58 ui;

    // Opening: add mode with empty boxes, or change mode with the list's
    // current record copied in; both show the screen modally.
    int addRecord();
    int editRecord();

protected:
    bool isAddMode() const override { return Tag() == 0; }
    QString insertStatement() override;
    QString updateStatement() override;
    data::Dataset *listDataset() const override;
};

extern TForm58 *Form58;
