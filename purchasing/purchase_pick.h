#pragma once
// The bought lines of every purchase request, as the picker of a receipt
// order: "Заявки на закупку (65)" (Form65). Each chosen line becomes one
// receipt line with its quantity, unit and price, and leaves purchasing.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_purchase_pick.h"

#include <functional>

class TForm65 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm65(QWidget *parent = nullptr);

    Ui::TForm65 ui;
    data::Dataset purchase_spec;

    // The picker of the receipt order orderId, in one call: the lines in
    // purchasing listed, the screen shown modally; after a choice
    // reloadLines reopens the receipt order's lines. Returns whether lines
    // were taken.
    bool pickInto(int orderId, const std::function<void()> &reloadLines);

    void Button2Click();    // "Выбрать" (also a double click)

private:
    int m_orderId = 0;
    bool m_taken = false;
    std::function<void()> m_reloadLines;
};

extern TForm65 *Form65;
