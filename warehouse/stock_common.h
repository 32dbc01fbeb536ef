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

// Refuses an action whose check ran under row locks: the action is rolled
// back first (locks released), then the text is shown with the error title
// like any refusal. A message box shown while the locks are held would make
// other workstations wait for the person reading it.
[[noreturn]] void refuseLocked(const QString &text);

// A click on a read-only box runs handler as one user action (the boxes
// that open a picker, like their "..." buttons).
void onBoxClick(QLineEdit *box, QObject *context, std::function<void()> handler);

} // namespace warehouse
