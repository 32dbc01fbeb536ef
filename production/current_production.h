#pragma once
// Current production: "Текущее производство (46)" (Form46), from the main
// menu "Производство" → "Номенклатура". Open request lines without material
// yet, summed per product, colour and state; a double click opens the
// reservation screen on that product's lines.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_current_production.h"

class TForm46 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm46(QWidget *parent = nullptr);

    Ui::TForm46 ui;
    data::Dataset app_spec;

    void openFromMenu();
    void DBGridEh1DblClick();
    // After a supply request: the list again, on the same record number.
    void reopenKeepingPosition();
};

extern TForm46 *Form46;
