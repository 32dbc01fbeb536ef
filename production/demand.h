#pragma once
// Material demand: "Потребность ТМЦ (59)" (Form59), from the main menu
// "Снабжение" → "Потребность". Per raw material: the need of the lines not
// yet reserved, the stock in all warehouses and what is left to buy.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_demand.h"

class TForm59 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm59(QWidget *parent = nullptr);

    Ui::TForm59 ui;
    data::Dataset gds_needed;

    void openFromMenu();
};

extern TForm59 *Form59;
