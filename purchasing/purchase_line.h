#pragma once
// A new line of a purchase request: "Закупка (63)" (Form63). An item at most
// once per request; a line typed here needs what it buys.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_purchase_line.h"

class TForm63 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm63(QWidget *parent = nullptr);

    Ui::TForm63 ui;
    int ItemId = 0;         // the chosen item (0: none)
    int RequestId = 0;      // the request the line goes into
    data::Dataset cnt_ii;

    // "Добавить" of the lines: empty boxes, the request's number in the caption.
    void prepareAdd(int requestId);
    void Button1Click();    // "Записать"
    void Button5Click();    // "..." at the item

    // The item list's text while picking: materials and purchased items.
    static QString itemPickSql();

private:
    bool itemInRequest();
};

extern TForm63 *Form63;
