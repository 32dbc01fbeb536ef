#pragma once
// Contractors: the edit screen "Ведение контрагентов" (Form14).

#include "reference/directory.h"
#include "ui_contractor_edit.h"

class TForm14 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm14(QWidget *parent = nullptr);

    Ui::TForm14 ui;

    // Opening: add mode with empty boxes, or change mode with the list's
    // current record copied in; both show the screen modally.
    int addRecord();
    int editRecord();

protected:
    QString insertStatement() override;
    QString updateStatement() override;
    data::Dataset *listDataset() const override;
};

extern TForm14 *Form14;
