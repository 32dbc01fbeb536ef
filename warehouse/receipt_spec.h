#pragma once
// Lines of a raw-material receipt order: "Ведение спецификаций (38)"
// (Form38). A double click accepts a line into stock at the averaged price.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_receipt_spec.h"

class TForm38 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm38(QWidget *parent = nullptr);

    // Shows the lines of order orderId; the header fields show the current
    // row of orders (Form37's list), refreshed with its position on exit.
    void openOrder(int orderId, data::Dataset *orders);

    data::Dataset spec_in;

private:
    void Button1Click();
    void Button3Click();
    void DBGridEh1DblClick();

    Ui::TForm38 ui;
    data::Dataset *m_orders = nullptr;
    int OrderId = 0;
};

extern TForm38 *Form38;
