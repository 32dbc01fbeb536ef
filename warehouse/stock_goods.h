#pragma once
// Finished-goods and blank stock: "Склад ГП (50)" (Form50), on its own list.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_stock_goods.h"

class TForm50 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm50(QWidget *parent = nullptr);

    // Main menu "Склад ГП и заготовок".
    void openFromMenu();

    data::Dataset stock;

protected:
    void FormActivate() override;

private:
    void Button1Click();
    void Button2Click();

    Ui::TForm50 ui;
};

extern TForm50 *Form50;
