#pragma once
// "Администрирование" → "Проверка склада": the rows of the database's stock
// ledger check (public.stock_ledger_check(), administrators only), one per
// place where stock, reserves, request lines and shipments disagree. An
// empty list says so in words. "Обновить" asks again; Esc or "Выход" closes.

#include "data/dataset.h"
#include "platform/form.h"

class QLabel;
class QPushButton;

namespace platform {
class DBGridEh;
}

class TFormLedgerCheck : public platform::TForm {
    Q_OBJECT
public:
    explicit TFormLedgerCheck(QWidget *parent = nullptr);

    // Reads the check and shows the window modally.
    void openFromMenu();

    data::Dataset rows;         // kind, table_name, row_id, expected, found, description
    platform::DBGridEh *grid = nullptr;
    QLabel *summary = nullptr;
    QPushButton *refreshButton = nullptr;
    QPushButton *exitButton = nullptr;

private:
    // Runs the check again; false when it could not be read (the error has
    // been shown).
    bool reread();
};

namespace shell {
// The window, made on first use (its parent is the main window).
TFormLedgerCheck *ledgerCheck();
} // namespace shell
