/*
 * Helpers shared by the stock windows: a click handler for read-only boxes, a filter that hides
 * empty stock rows, and deletion of a receipt order with its check, question and rereading.
 */
#include "warehouse/stock_common.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "steps/receipts.h"

#include <QEvent>
#include <QLineEdit>

#include <stdexcept>

namespace warehouse {

namespace {

// Owned by the context object, so it lives as long as that object does.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject *parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick)) {}
protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonRelease)
            platform::runAction(m_onClick);
        // Returning false lets the box handle the click as usual.
        return false;
    }
private:
    std::function<void()> m_onClick;
};

} // namespace

void onBoxClick(QLineEdit *box, QObject *context, std::function<void()> handler)
{
    box->installEventFilter(new ClickFilter(context, std::move(handler)));
}

void hideEmptyStockRows(data::Dataset &stock)
{
    // Rows with neither stock nor reserve are hidden.
    stock.SetFilter(QStringLiteral("count>0 or reserve>0"));
    stock.SetFiltered(true);
}

namespace {

int linesOf(data::Dataset &lineCount, int orderId)
{
    // Reopened with the order id each time; what the count means is set by the caller's query,
    // which for Form37 counts accepted lines.
    lineCount.Close();
    lineCount.SetParam(QStringLiteral("id_stock_in"), orderId);
    lineCount.Open();
    const int n = lineCount.FieldByName(QStringLiteral("cnt")).AsInteger();
    lineCount.Close();
    return n;
}

} // namespace

void deleteReceiptOrder(data::Dataset &orders, data::Dataset &lineCount, const QString &question)
{
    if (!orders.Active() || orders.IsEmpty())
        return;
    const int orderId = orders.FieldByName(QStringLiteral("id")).AsInteger();
    const QString refusal = QStringLiteral("У ордера есть принятые строки спецификации!\nУдаление невозможно.");
    // Checked before the question, so an order with accepted lines is refused without asking.
    if (linesOf(lineCount, orderId) != 0) {
        platform::MessageBox(refusal, QStringLiteral("Ошибка"), 16);
        return;
    }
    const int position = orders.RecNo();
    if (platform::MessageBox(question, QStringLiteral("Удаление"), 36) != platform::idYes)
        return;
    steps::deleteReceiptOrder(DataModule6->stepDb(), orderId);
    // orders is captured by reference and must still exist when the commit runs; the cursor
    // returns to its old position unless the list is empty.
    platform::afterCommit([&orders, position] {
        orders.Close();
        orders.Open();
        if (!orders.IsEmpty())
            orders.SetRecNo(position);
    });
}

} // namespace warehouse
