#pragma once
// Issue to production: "Отпуск в производство (72)" (Form72). Reserves the
// material and paint of one request line (whole or a part, which splits the
// line) in chosen warehouses; in surplus mode (Tag 48) it creates a new line
// for output beyond the order and issues its material at once. Opened only
// by Form48's Reserve, which reads the outcome from Form48's IssueDone.

#include "data/dataset.h"
#include "platform/form.h"
#include "production/material.h"
#include "ui_issue.h"

class TForm72 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm72(QWidget *parent = nullptr);

    Ui::TForm72 ui;
    data::Dataset Stock;        // warehouses with free material
    data::Dataset ral_stock;    // warehouses holding the colour

    // What Reserve sets before showing the screen: the line, the mode, the
    // surplus quantity, the material need shown, the Tag.
    void prepare(const production::LineFigures &line, bool surplus, double surplusQty, double need, int tag);

    void Button1Click();        // "Записать"

protected:
    void FormActivate() override;
    void FormClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNeed();
    production::LineFigures m_line;
};

extern TForm72 *Form72;
