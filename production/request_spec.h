#pragma once
// The specification of one production request: "Ведение данных (42)"
// (Form42). One grid row stands for all lines of one product, colour, price
// and cost price; lines are added on Form44 and deleted per row.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_request_spec.h"

class TForm42 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm42(QWidget *parent = nullptr);

    Ui::TForm42 ui;
    int RequestId = 0;          // the request whose specification is shown

    data::Dataset app_spec;
    data::Dataset in_purchase;  // kept for the warehouse screens; unused here

    // Shows the specification of a request modally; readOnly: the request
    // has left state 0, so lines can be neither added nor deleted.
    void showRequest(int requestId, bool readOnly);

    void Button1Click();    // "Добавить"
    void Button3Click();    // "Удалить"

protected:
    void FormShow() override;
};

extern TForm42 *Form42;
