#pragma once
// Contractors: the list "Контрагенты (34)" (Form34), also the customer and
// supplier picker of the request, receipt and shipment screens.

#include "reference/directory.h"
#include "ui_contractor_list.h"

class TForm34 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm34(QWidget *parent = nullptr);

    Ui::TForm34 ui;

    void openFromMenu() override;
    // "Заявки": only contractors that have purchase requests, or all.
    void CheckBox1Click();

    // The list's statement texts.
    static QString allContractorsSql();
    static QString withPurchaseRequestsSql();
    // Picks a supplier among those with purchase requests: "Заявки" ticked,
    // the list narrowed to them (the receipt order's supplier).
    bool pickWithPurchaseRequests(int tag);

protected:
    void FormClose() override;
    void addRecord() override;
    void editRecord() override;
};

extern TForm34 *Form34;
