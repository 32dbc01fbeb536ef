#include "platform/action.h"
#include "platform/messages.h"

#include "data/connection.h"

#include <QAbstractButton>
#include <QAction>
#include <QTimer>
#include <exception>

namespace platform {

namespace {
data::Connection *g_connection = nullptr;
}

void setActionConnection(data::Connection *connection)
{
    g_connection = connection;
}

data::Connection *actionConnection()
{
    return g_connection;
}

bool runAction(const std::function<void()> &handler)
{
    if (!handler)
        return true;
    QString failure;
    try {
        if (data::Connection *c = g_connection) {
            data::ActionScope scope(*c);
            handler();
            scope.commit();
        } else {
            handler();
        }
        return true;
    } catch (const data::DbError &e) {
        // The scope's destructor has rolled the action back by now. The
        // common failures get a Russian sentence above the server's text.
        failure = data::userMessage(e);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Неизвестная ошибка");
    }
    if (failure.isEmpty())
        failure = QStringLiteral("Неизвестная ошибка");
    ShowError(failure);
    return false;
}

QMetaObject::Connection onClick(QAbstractButton *button, QObject *context, std::function<void()> handler)
{
    return QObject::connect(button, &QAbstractButton::clicked, context,
                            [handler = std::move(handler)] { runAction(handler); });
}

QMetaObject::Connection onTriggered(QAction *action, QObject *context, std::function<void()> handler)
{
    return QObject::connect(action, &QAction::triggered, context,
                            [handler = std::move(handler)] { runAction(handler); });
}

QMetaObject::Connection onTimeout(QTimer *timer, QObject *context, std::function<void()> handler)
{
    return QObject::connect(timer, &QTimer::timeout, context,
                            [handler = std::move(handler)] { runAction(handler); });
}

} // namespace platform
