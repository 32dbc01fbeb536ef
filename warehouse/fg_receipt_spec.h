#pragma once
// Finished-goods receipt: "Приход готовой продукци (53)" (Form53).
//
// An order without lines is filled here from the request lines production
// has finished: "Принять" (or a double click) marks a line, fixing its
// labour cost, and "Сохранить" receives the marked lines at averaged unit
// costs (warehouse/fg_receipt.h). An order that has lines is only shown.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_fg_receipt_spec.h"

class TForm53 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm53(QWidget *parent = nullptr);

    // Shows the current order of orders (Form51's list: id, id_department,
    // date_in, jp_caption, dep_caption) modally. Returns the number of lines
    // received by "Сохранить" (0 when the screen was only looked at).
    int openOrder(data::Dataset *orders);

    // Lines received by the last "Сохранить".
    int ReceivedLines = 0;

    data::Dataset app_spec_in;  // lines ready for receipt
    data::Dataset spec_in;      // lines of an order already filled

    Ui::TForm53 ui;

private:
    void Button1Click();
    void Button3Click();

    int OrderId = 0;
};

extern TForm53 *Form53;
