#include "platform/action.h"
#include "platform/messages.h"

#include "data/connection.h"
#include "data/action_transaction.h"

#include <QAbstractButton>
#include <QAction>
#include <QTimer>
#include <QList>
#include <exception>
#include <utility>

namespace platform {

namespace {
data::Connection *g_connection = nullptr;

struct Pending {
    QString text;
    QString title;
    int flags;
};
int g_actionDepth = 0;
QList<Pending> g_pending;

// Counts the nesting of actions; the outermost one shows what was kept.
class Depth {
public:
    Depth() { ++g_actionDepth; }
    ~Depth() { --g_actionDepth; }
    bool outermost() const { return g_actionDepth == 1; }
};

void showPending()
{
    const QList<Pending> pending = std::exchange(g_pending, {});
    for (const Pending &p : pending)
        MessageBox(p.text, p.title, p.flags);
}
} // namespace

void tellAfterAction(const QString &text, const QString &title, int flags)
{
    if (g_actionDepth > 0)
        g_pending.append({text, title, flags});
    else
        MessageBox(text, title, flags);
}

void showNotes(const QList<data::Note> &notes)
{
    for (const data::Note &n : notes)
        MessageBox(n.text, n.title, n.flags);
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
    // While the wait window waits for a statement only its own "Отмена"
    // takes input; a timer tick meanwhile is skipped rather than run on a
    // connection that is busy.
    if (data::waitInProgress())
        return false;
    QString failure;
    QString detail;
    bool outermost = false;
    try {
        {
            Depth depth;
            outermost = depth.outermost();
            if (data::Connection *c = g_connection) {
                data::ActionScope scope(*c);
                handler();
                scope.commit();
            } else {
                handler();
            }
        }
        if (outermost) {
            data::forgetReopenedLists();
            showPending();
        }
        return true;
    } catch (const Refusal &r) {
        // Inside a modal screen opened by another action only this one's
        // savepoint is undone; the refusal is shown as the other errors are.
        data::reopenListsAfterFailedAction();
        if (outermost)
            showPending();
        MessageBox(r.text(), r.title(), r.flags());
        return false;
    } catch (const data::DbError &e) {
        // The scope's destructor has rolled the action back by now. The
        // failures a person can meet get a Russian sentence; the server's
        // text goes under the box's details.
        failure = data::friendlySentence(e);
        if (failure.isEmpty())
            failure = e.message();
        else
            detail = data::technicalDetail(e);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Неизвестная ошибка");
    }
    if (failure.isEmpty())
        failure = QStringLiteral("Неизвестная ошибка");
    // The lists the action left closed show the rolled-back state again.
    data::reopenListsAfterFailedAction();
    if (outermost)
        showPending();
    ShowError(failure, detail);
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
