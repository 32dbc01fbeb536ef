#pragma once
// Purchase requests: the list "Заявки на закупку (60)" (Form60), from the
// main menu "Снабжение" → "Закупка". A request is drafted (state 0), handed
// to purchasing (1) when its line screen closes, and done (2) once a
// receipt line made from it is accepted.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_purchase_list.h"

class TForm60 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm60(QWidget *parent = nullptr);

    Ui::TForm60 ui;
    data::Dataset purchase_doc;

    // Main menu: the list opened, shown modally and closed afterwards.
    void openFromMenu();
    // Reopens the list keeping the cursor on the same row number.
    void refreshList();

    void Button1Click();    // "Добавить"
    void Button2Click();    // "Изменить"
    void Button3Click();    // "Удалить"
    void pickSupplier();    // "…" in "Контрагент"
    void openLines();       // double click: the request's lines

private:
    bool currentInDrafting() const;
    int m_supplierFor = 0;  // the request a supplier is being picked for
};

extern TForm60 *Form60;
