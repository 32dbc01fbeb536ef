#pragma once
// A hand-typed receipt-order line: "Ведение спецификации (40)" (Form40).

#include "platform/form.h"
#include "ui_receipt_line.h"

class TForm40 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm40(QWidget *parent = nullptr);

    // Shows the window for a new line of order orderId.
    void addLine(int orderId);

    // The picked item and its unit (the item picker writes them).
    int ItemId = 0;
    int UnitId = 0;

    // The item list's query while it picks for this window.
    static QString itemPickSql();

protected:
    void FormClose() override;

private:
    void Button1Click();
    void pickItem();

    Ui::TForm40 ui;
    int OrderId = 0;
};

extern TForm40 *Form40;
