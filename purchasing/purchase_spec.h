#pragma once
// The lines of one purchase request: "Заявка на закупку (62)" (Form62).
// While the request is drafted, a double click moves a line between drafting
// and purchasing, "…" changes its quantity or price, lines are added and
// deleted; closing with no line left in drafting hands the request over.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_purchase_spec.h"

class TForm62 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm62(QWidget *parent = nullptr);

    Ui::TForm62 ui;
    int RequestId = 0;          // the request whose lines are shown

    data::Dataset purchase_spec;
    data::Dataset cnt_purchase;

    // Shows the request's lines modally; readOnly: the request has left
    // drafting, nothing can be added, changed or deleted.
    void showRequest(int requestId, bool readOnly);

    void Button1Click();        // "Добавить"
    void Button3Click();        // "Удалить"
    void toggleLine();          // double click on a line
    void editValue(int column); // "…" in "Количество" or "Цена"

    void done(int result) override;

protected:
    void FormShow() override;

private:
    bool editable() const;
    // The closing question; false keeps the window open.
    bool confirmClose();
};

extern TForm62 *Form62;
