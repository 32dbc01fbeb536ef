#pragma once
// A new finished-goods receipt order: "Приход (54)" (Form54).

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_fg_receipt_edit.h"

class TForm54 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm54(QWidget *parent = nullptr);

    // Shows the window for a new order (today, nothing chosen); returns the
    // new order's number, 0 when none was written.
    int addOrder();

    // The order written by the last "Записать" (0: none).
    int OrderId = 0;

    Ui::TForm54 ui;

protected:
    void FormActivate() override;

private:
    void Button1Click();

    data::Dataset dep_from;     // producing departments
    data::Dataset dep_in;       // finished-goods and blank warehouses
};

extern TForm54 *Form54;
