#pragma once
// The price or the quantity of one purchase line: "Ведение цены (66)"
// (Form66). Tag 0 changes the price, 1 the quantity, which never goes below
// the line's need.

#include "platform/form.h"
#include "ui_purchase_price.h"

namespace data { class Dataset; }

class TForm66 : public platform::TForm {
    Q_OBJECT
public:
    enum Mode { Price = 0, Quantity = 1 };
    explicit TForm66(QWidget *parent = nullptr);

    Ui::TForm66 ui;

    // The line under the cursor of the request's lines.
    void prepare(Mode mode, const data::Dataset &line);
    void Button1Click();    // "Записать"

private:
    int m_lineId = 0;
};

extern TForm66 *Form66;
