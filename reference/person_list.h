#pragma once
// Personnel: the list "Список сотрудников (5)" (Form5), also the worker and
// executor picker of the shift record, production, purchase and shipment
// request screens.

#include "reference/directory.h"
#include "ui_person_list.h"

class TForm5 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm5(QWidget *parent = nullptr);

    Ui::TForm5 ui;
    // 1 when the last pick for a shift record (Tag 11) chose a worker other
    // than the record's saved one; 0 otherwise. Reset on every activation.
    int worker_picked = 0;

protected:
    void FormActivate() override;
    void addRecord() override;
    void editRecord() override;
};

extern TForm5 *Form5;
