#pragma once
// Lines of one shipment request: "Спецификация (69)" (Form69). In the sales
// view lines are added and deleted; in the warehouse view they are shipped
// ("Отгрузить" or a double click).

#include "data/dataset.h"
#include "platform/form.h"
#include "shipments/ui_request_spec.h"

class TForm69 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm69(QWidget *parent = nullptr);

    // The lines of the current request of `requests` (the shipment request
    // list); the header shows that request. warehouseView: "Отгрузить"
    // instead of adding and deleting.
    void openRequest(data::Dataset *requests, bool warehouseView);

    Ui::TForm69 ui;
    data::Dataset app_spec;
    int ExecutorId = 0;        // the request's executor
    int RequestId = 0;         // the request's number

    void Button1Click();       // "Добавить"
    void Button3Click();       // "Удалить"
    void Button5Click();       // "Отгрузить"
    void DBGridEh1DblClick();

protected:
    void FormActivate() override;

private:
    // The request's state as stored now (another workstation may have
    // shipped its last line).
    void readRequestState();

    bool WarehouseView = false;
    int RequestState = 0;
};

extern TForm69 *Form69;
