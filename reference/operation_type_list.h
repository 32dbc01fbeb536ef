#pragma once
// Operation types: the list "Операции" (Form8), also the operation-type
// picker of the operation screen (Form10).

#include "reference/directory.h"
#include "ui_operation_type_list.h"

class TForm8 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm8(QWidget *parent = nullptr);

    Ui::TForm8 ui;

    // The Tag the operation screen opens the list with when it picks a type.
    static constexpr int OperationTypePickTag = 1;

protected:
    void FormActivate() override;
    void addRecord() override;
    void editRecord() override;
};

extern TForm8 *Form8;
