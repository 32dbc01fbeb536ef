#pragma once
// Contractors: the edit screen "Ведение контрагентов" (Form14).

#include "reference/directory.h"
#include "ui_contractor_edit.h"

class TForm14 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm14(QWidget *parent = nullptr);

    Ui::TForm14 ui;

protected:
    QString insertStatement() override;
    QString updateStatement() override;
    data::Dataset *listDataset() const override;
};

extern TForm14 *Form14;
