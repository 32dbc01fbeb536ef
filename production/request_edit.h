#pragma once
// The header of one production request: "Ведение данных (43)" (Form43).
// Tag 1 adds a request, 0 changes the one the list's cursor was on when
// the screen opened (kept across a failed save, wherever the cursor goes).

#include "platform/form.h"
#include "ui_request_edit.h"

namespace data { class Dataset; }

class TForm43 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm43(QWidget *parent = nullptr);

    Ui::TForm43 ui;
    int ExecutorId = 0;     // the chosen executor (0: none)
    int ContractorId = 0;   // the chosen contractor (0: none)

    // "Добавить" of the list: add mode, today's dates, no choices.
    void prepareAdd();
    // "Изменить" of the list: change mode with the request's values.
    void prepareChange(const data::Dataset &request);

    void Button1Click();    // "Записать"
    void pickContractor();  // "..." or a click on the contractor box
    void pickExecutor();    // "..." or a click on the executor box

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_requestId = 0;    // the request being changed
};

extern TForm43 *Form43;
