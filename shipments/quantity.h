#pragma once
// Quantity and warehouse of a new shipment line: "Ввод количества (71)"
// (Form71), opened by the ready list's "Выбрать".

#include "data/dataset.h"
#include "platform/form.h"
#include "shipments/shipping.h"
#include "shipments/ui_quantity.h"

class TForm71 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm71(QWidget *parent = nullptr);

    // Asks for the quantity of product p to ship on shipment request
    // shipmentId (preset with what is made and not yet placed) and the
    // warehouse to reserve it in; "Записать" adds the line. True when a line
    // was added: Quantity and StockId then hold it.
    bool enterQuantity(int shipmentId, const shipments::ReadyProduct &p);

    Ui::TForm71 ui;
    data::Dataset stock;      // warehouses with free stock of the product and colour
    double Quantity = 0;      // the line's quantity (0: none added)
    int StockId = 0;          // its warehouse (0: none added)

    void Button1Click();      // "Записать"

private:
    int ShipmentId = 0;
    shipments::ReadyProduct Product;
};

extern TForm71 *Form71;
