#pragma once
// Receipt orders of raw materials and blanks: "Приходные ордера (37)"
// (Form37), on the data module's shared list `stock_in`.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_receipt_list.h"

class TForm37 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm37(QWidget *parent = nullptr);

    // "Приход" of the raw-material stock: the list newest first, shown
    // modally, closed afterwards.
    void openFromStock();

private:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void openSpecification();
    void DBGridEh1TitleClick(int column);

    Ui::TForm37 ui;
    data::Dataset cnt_order_in;
};

extern TForm37 *Form37;
