#pragma once
// A new line of a production request: "Ведение данных (44)" (Form44).
// The product comes from the item list (Tag 44, only items with a
// technological process); the line and its shipping-plan row are written
// together.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_request_line.h"

class TForm44 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm44(QWidget *parent = nullptr);

    Ui::TForm44 ui;
    int ItemId = 0;         // the chosen product
    int MaterialId = 0;     // id_gds of its technological process
    int PaintFlag = 0;      // nonzero: the product is painted
    int ColourId = 0;       // the colour chosen at save time

    data::Dataset ral;
    data::Dataset cost_price;
    data::Dataset gds_needed;   // kept for the warehouse screens; unused here

    // "Добавить" of the specification: empty boxes, no colour, add mode.
    void prepareAdd(int requestId);

    void Button1Click();    // "Записать"
    void Button5Click();    // product picker

    // The item list's statement while it serves as the product picker.
    static QString productPickSql();

protected:
    void FormClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_requestId = 0;
};

extern TForm44 *Form44;
