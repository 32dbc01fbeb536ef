#include "warehouse/stock_common.h"

#include <QPushButton>

#include <stdexcept>

namespace warehouse {

void hideEmptyStockRows(data::Dataset &stock)
{
    stock.SetFilter(QStringLiteral("count>0 or reserve>0"));
    stock.SetFiltered(true);
}

void refuseLocked(const QString &text)
{
    // runAction rolls the action back and shows the text through ShowError
    // (title "Ошибка", error icon).
    throw std::runtime_error(text.toStdString());
}

void notYetAvailable(QPushButton *button)
{
    button->setEnabled(false);
    button->setToolTip(QStringLiteral("Экран пока недоступен в этой версии программы"));
}

} // namespace warehouse
