#pragma once
// The movement journal: "Движение МТР (74)" (Form74), every change of a stock
// row's quantity as the database records it, for all warehouses or one.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_stock_moves.h"

class TForm74 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm74(QWidget *parent = nullptr);

    // Main menu "Движение": all warehouses, in time order.
    void openFromMenu();

    data::Dataset stock;        // the journal
    data::Dataset stocks;       // warehouses to pick from

private:
    void CheckBox1Click();
    void cb_stockCloseUp();
    void showPickedWarehouse();

    Ui::TForm74 ui;
};

extern TForm74 *Form74;
