#include "warehouse/stock_common.h"

#include "platform/action.h"

#include <QEvent>
#include <QLineEdit>

#include <stdexcept>

namespace warehouse {

namespace {

class ClickFilter : public QObject {
public:
    ClickFilter(QObject *parent, std::function<void()> onClick) : QObject(parent), m_onClick(std::move(onClick)) {}
protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonRelease)
            platform::runAction(m_onClick);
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
    stock.SetFilter(QStringLiteral("count>0 or reserve>0"));
    stock.SetFiltered(true);
}

void refuseLocked(const QString &text)
{
    platform::refuse(text);
}

} // namespace warehouse
