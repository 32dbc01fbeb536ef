#pragma once
// The header of one purchase request: "Ведение данных (61)" (Form61):
// supplier, executor and delivery date. Tag 1 adds a request, 0 changes the
// current one of the list.

#include "platform/form.h"
#include "ui_purchase_edit.h"

namespace data { class Dataset; }

class TForm61 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm61(QWidget *parent = nullptr);

    Ui::TForm61 ui;
    int ContractorId = 0;   // the chosen supplier (0: none)
    int ExecutorId = 0;     // the chosen executor (0: none)

    // "Добавить" of the list: add mode, delivery tomorrow; the supplier and
    // executor chosen last stay, as a buyer usually drafts several for them.
    void prepareAdd();
    // "Изменить" of the list: change mode with the request's values.
    void prepareChange(const data::Dataset &request);

    void Button1Click();    // "Записать"
    void pickContractor();  // "..." at the supplier
    void pickExecutor();    // "..." at the executor

private:
    int m_requestId = 0;    // the request changed (Tag 0)
};

extern TForm61 *Form61;
