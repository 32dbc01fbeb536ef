#pragma once
// Small pieces the stock screens share.

#include "data/dataset.h"

#include <QString>
#include <functional>

class QLineEdit;
class QObject;

namespace warehouse {

// Rows with nothing on hand and nothing reserved are not shown.
void hideEmptyStockRows(data::Dataset &stock);

// "Удалить" of a receipt-order list on its current order: an order with
// lines (lineCount: a query with parameter :id_stock_in and column cnt) is
// refused; otherwise question is asked, the count is checked again under
// the order's lock (lines may have come in on another workstation meanwhile)
// and the order goes with its lines. The list is read again at the same
// position.
void deleteReceiptOrder(data::Dataset &orders, data::Dataset &lineCount, const QString &question);

// A click on a read-only box runs handler as one user action (the boxes
// that open a picker, like their "..." buttons).
void onBoxClick(QLineEdit *box, QObject *context, std::function<void()> handler);

} // namespace warehouse
