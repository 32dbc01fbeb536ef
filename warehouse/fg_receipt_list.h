#pragma once
// Finished-goods receipt orders: "Приход ГП (51)" (Form51), on its own list.
// An order names the producing department and the receiving warehouse; its
// lines are written by "Приход готовой продукци (53)".

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_fg_receipt_list.h"

class TForm51 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm51(QWidget *parent = nullptr);

    // "Приход" of the finished-goods stock: the list newest first, shown
    // modally, closed afterwards.
    void openFromStock();

    data::Dataset stock_in;

    Ui::TForm51 ui;

private:
    void Button1Click();
    void Button3Click();
    void openSpecification();

    data::Dataset cnt_order_in;
};

extern TForm51 *Form51;
