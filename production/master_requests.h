#pragma once
// The production master's requests: "Заявки в производство (55)" (Form55).
// Every request line, by default those with something left to make ("Все"
// lists them all). A double-click reserves the line's whole material and
// paint need in one step when the free stock covers it, otherwise raises a
// blanks request or purchase requests for the shortfall. Opened from the
// shift journal the screen also offers "Очистить работы", which undoes the
// line's recorded work.

#include "data/dataset.h"
#include "platform/form.h"
#include "production/material.h"
#include "ui_master_requests.h"

class TForm55 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm55(QWidget *parent = nullptr);

    Ui::TForm55 ui;
    data::Dataset app_spec;

    // The shift journal's "Заявки": the list with "Очистить работы".
    void showFromJournal();
    // The main menu's "Производство" → "Заявки": the list without it.
    void showFromMenu();

    void DBGridEh1DblClick();   // reserve the current line
    void Button1Click();        // "Очистить работы"
    void CheckBox1Click();      // "Все"


protected:
    void FormActivate() override;

private:
    void showList();
    void applyFilter();
};

extern TForm55 *Form55;
