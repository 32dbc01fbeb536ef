#pragma once
// Shipment requests: "Заявки на отгрузку (67)" (Form67). Sales view (Tag 32,
// main menu "Маркетинг" → "Заявки на отгрузку"): requests are added and
// changed, their lines added and deleted. Warehouse view (Tag 50, "Отгрузка"
// of "Склад ГП (50)"): the request buttons are hidden and lines are shipped.

#include "data/dataset.h"
#include "platform/form.h"
#include "shipments/ui_request_list.h"

class TForm67 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm67(QWidget *parent = nullptr);

    void openSales();        // Tag 32
    void openWarehouse();    // Tag 50

    Ui::TForm67 ui;
    data::Dataset stock_out;

    void Button1Click();     // "Добавить"
    void Button2Click();     // "Изменить"
    void openLines();        // double click on a request

protected:
    void FormActivate() override;

private:
    void open(int tag);
};

extern TForm67 *Form67;
