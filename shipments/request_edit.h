#pragma once
// The header of one shipment request: "Ведение заявки(68)" (Form68):
// customer, executor, shipping date. Tag 1 adds a request, 0 changes one.

#include "platform/form.h"
#include "shipments/ui_request_edit.h"

namespace data { class Dataset; }

class TForm68 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm68(QWidget *parent = nullptr);

    // "Добавить" of the list: no choices, today's date; shown modally.
    int addRequest();
    // "Изменить" of the list: the request's values; shown modally.
    int changeRequest(const data::Dataset &request);

    Ui::TForm68 ui;
    int ContractorId = 0;   // the chosen customer (0: none)
    int ExecutorId = 0;     // the chosen executor (0: none)

    void Button1Click();            // "Записать"
    void pickContractor();          // "..." at the customer
    void pickExecutor();            // "..." at the executor
    void pickProductionRequest();   // customer, executor and date of a production request

private:
    int RequestId = 0;      // the request changed (Tag 0)
};

extern TForm68 *Form68;
