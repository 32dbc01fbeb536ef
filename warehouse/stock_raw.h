#pragma once
// Raw-material and blank stock: "Склад сырья и заготовок (36)" (Form36), on
// the data module's shared list `stock`.

#include "platform/form.h"
#include "ui_stock_raw.h"

class TForm36 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm36(QWidget *parent = nullptr);

    // Main menu "Склад сырья и заготовок": opens the list sorted by item,
    // shows the screen, closes the list afterwards.
    void openFromMenu();

protected:
    void FormActivate() override;
    void FormClose() override;

private:
    void Button2Click();

    Ui::TForm36 ui;
};

extern TForm36 *Form36;
