#pragma once
// Operation types: the edit screen "Ведение оераций" (Form9).

#include "reference/directory.h"
#include "ui_operation_type_edit.h"

class TForm9 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);

    Ui::TForm9 ui;

    // Opening: add mode with empty boxes, or change mode with the list's
    // current record copied in; both show the screen modally.
    int addRecord();
    int editRecord();

protected:
    void FormActivate() override;
    QString insertStatement() override;
    QString updateStatement() override;
    data::Dataset *listDataset() const override;
};

extern TForm9 *Form9;
