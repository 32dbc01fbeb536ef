#pragma once
// Operation types: the edit screen "Ведение оераций" (Form9).

#include "reference/directory.h"
#include "ui_operation_type_edit.h"

class TForm9 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);

    Ui::TForm9 ui;

protected:
    void FormActivate() override;
    QString insertStatement() override;
    QString updateStatement() override;
    data::Dataset *listDataset() const override;
};

extern TForm9 *Form9;
