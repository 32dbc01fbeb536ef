#pragma once
// Products ready to ship: "Спецификация (70)" (Form70). Production request
// lines made and received into the finished-goods warehouse, one row per
// request, product, colour and price. Picker of a new shipment line (Tag 1)
// and, from the main menu "Маркетинг" → "Отгрузки", a read-only overview
// (Tag 0).

#include "data/dataset.h"
#include "platform/form.h"
#include "shipments/ui_ready_list.h"

class TForm70 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm70(QWidget *parent = nullptr);

    // "Добавить" of a shipment request's lines: the products of the
    // executor's production requests ("Все": of every executor); "Выбрать"
    // asks for quantity and warehouse and adds the line to shipmentId.
    // True when a line was added (ShipQuantity, ShipStockId hold it).
    bool pickForRequest(int shipmentId, int executorId);
    // Main menu "Отгрузки": everything ready to ship, nothing to choose.
    void openOverview();

    Ui::TForm70 ui;
    data::Dataset app_spec;
    double ShipQuantity = 0;   // quantity of the line added (0: none)
    int ShipStockId = 0;       // its warehouse (0: none)

    void Button1Click();       // "Выбрать", also a double click
    void CheckBox1Click();     // "Все": the executor filter off, or on again

private:
    int ShipmentId = 0;
};

extern TForm70 *Form70;
