#pragma once
// Departments and warehouses: the list "Подразделения (30)" (Form30).

#include "reference/directory.h"
#include "ui_department_list.h"

class TForm30 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm30(QWidget *parent = nullptr);

    Ui::TForm30 ui;

protected:
    void addRecord() override;
    void editRecord() override;
};

extern TForm30 *Form30;
