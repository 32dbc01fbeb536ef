#pragma once
// The storekeeper's issue list: "Потребность ТМЦ (47)" (Form47). "Отгрузить"
// confirms the issue of a line: its route operations, its material cost and
// state 2. Opened from the raw-material warehouse screen.

#include "platform/form.h"
#include "ui_issue_list.h"

class TForm47 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm47(QWidget *parent = nullptr);

    Ui::TForm47 ui;

    // What the warehouse screen's "Расход" does: Tag 0, the list opened.
    void openFromWarehouse();
    void Button1Click();    // "Отгрузить"

protected:
    void FormClose() override;
};

extern TForm47 *Form47;
