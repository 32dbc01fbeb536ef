#pragma once
// Header of a raw-material receipt order: "Ведение приходных ордеров (39)"
// (Form39). Tag 1 adds an order, 0 changes the current one of Form37.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_receipt_edit.h"

#include <QDate>

class TForm39 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm39(QWidget *parent = nullptr);

    struct Header {
        int id = 0;
        QString documentNo;
        int contractorId = 0;
        QString contractorName;
        QDate date;
        int warehouseId = -1;
    };

    // Shows the window for a new order (empty boxes, today, no warehouse).
    void addOrder();
    // Shows the window for the order h.
    void changeOrder(const Header &h);

    // The supplier chosen (the contractor picker writes it).
    int ContractorId = 0;

private:
    void showWith(const Header &h, int tag);
    void Button1Click();
    void pickContractor();

    Ui::TForm39 ui;
    data::Dataset department;
};

extern TForm39 *Form39;
