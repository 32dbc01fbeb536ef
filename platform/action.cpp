#include "platform/action.h"
#include "platform/messages.h"

#include "data/connection.h"
#include "data/action_transaction.h"

#include <QAbstractButton>
#include <QAction>
#include <QTimer>
#include <QList>
#include <exception>
#include <optional>
#include <utility>

namespace platform {

namespace {
data::Connection *g_connection = nullptr;

struct Pending {
    QString text;
    QString title;
    int flags;
    QString detail;
};
QList<Pending> g_pending;

// A re-read waiting for a commit (afterCommit).
struct Reread {
    std::function<void()> run;
    bool waitsForCommit = false;    // queued while the transaction was open
    bool written = false;           // what it follows is known to be written
};

// One running action (or re-read): what it queued, and how many commits
// had been made when it began (a commit since: something was written).
struct Level {
    QList<Reread> rereads;
    int commitsAtStart = 0;
};
QList<Level> g_levels;
int g_commits = 0;
int g_rereading = 0;

bool transactionOpen()
{
    return g_connection && g_connection->inTransaction();
}

void showPending()
{
    const QList<Pending> pending = std::exchange(g_pending, {});
    for (const Pending &p : pending) {
        if (p.detail.isEmpty())
            MessageBox(p.text, p.title, p.flags);
        else
            MessageBox(p.text, p.title, p.flags, p.detail);
    }
}

// Messages are kept while a transaction is open, and until the outermost
// action has ended when there is no connection to ask.
void showPendingIfNothingOpen(bool outermost)
{
    if (g_connection ? !g_connection->inTransaction() : outermost)
        showPending();
}

// Why a re-read failed, in a few words that do not contradict the write
// (the sentences for failed actions say "данные не изменены").
QString rereadReason(const data::DbError &e)
{
    if (e.connectionLost())
        return QStringLiteral("связь с базой данных потеряна");
    const QString state = e.sqlState();
    if (state == u"57014" || state == u"57C01" || state == u"55P03")
        return QStringLiteral("база данных не ответила вовремя");
    if (state == u"42501")
        return QStringLiteral("недостаточно прав для чтения");
    return QStringLiteral("ошибка чтения из базы данных");
}

void runReread(const Reread &r, bool written);

// The re-reads of an action that has ended well: run now when its writes are
// committed (no transaction open), else handed to the action around it,
// whose transaction holds them.
void settleRereads(Level &&level, bool outermost)
{
    if (level.rereads.isEmpty())
        return;
    const bool wait = g_connection ? g_connection->inTransaction() : !outermost;
    if (wait && !g_levels.isEmpty()) {
        for (Reread &r : level.rereads) {
            r.waitsForCommit = r.waitsForCommit || g_connection != nullptr;
            r.written = r.written || g_commits > level.commitsAtStart || g_connection != nullptr;
            g_levels.last().rereads.append(std::move(r));
        }
        return;
    }
    const bool written = g_commits > level.commitsAtStart;
    for (const Reread &r : std::as_const(level.rereads))
        runReread(r, r.written || written);
}

// After a rollback: the re-reads that waited for the rolled-back
// transaction go, at every level.
void dropRereads(bool transactionGone)
{
    if (!transactionGone)
        return;
    for (Level &l : g_levels)
        l.rereads.removeIf([](const Reread &r) { return r.waitsForCommit; });
}

void runReread(const Reread &r, bool written)
{
    g_levels.append({{}, g_commits});
    ++g_rereading;
    QString reason;
    QString detail;
    bool ok = false;
    try {
        if (data::Connection *c = g_connection) {
            data::ActionScope scope(*c);
            r.run();
            const bool open = c->inTransaction();
            scope.commit();
            if (open && !c->inTransaction())
                ++g_commits;
        } else {
            r.run();
        }
        ok = true;
    } catch (const Refusal &e) {
        reason = e.text();
    } catch (const data::DbError &e) {
        reason = rereadReason(e);
        detail = data::technicalDetail(e);
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
        reason = QStringLiteral("неизвестная ошибка");
    }
    --g_rereading;
    Level level = g_levels.takeLast();
    if (ok) {
        settleRereads(std::move(level), false);
        return;
    }
    // The lists it closed show what the database holds, as far as they can
    // be read; the screen stays usable.
    data::reopenListsAfterFailedAction();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    const QString text = (written ? QStringLiteral("Записано. ") : QString())
        + QStringLiteral("Список не обновлён: %1. Нажмите «Обновить» или откройте окно заново.").arg(reason);
    // Several lists of one save failing alike are said once.
    if (g_pending.isEmpty() || g_pending.last().text != text)
        g_pending.append({text, QStringLiteral("Внимание"), 48, detail});
}
} // namespace

void tellAfterAction(const QString &text, const QString &title, int flags)
{
    if (!g_levels.isEmpty())
        g_pending.append({text, title, flags, {}});
    else
        MessageBox(text, title, flags);
}

void afterCommit(std::function<void()> reread)
{
    if (!reread)
        return;
    if (g_levels.isEmpty()) {
        runReread({std::move(reread), false, false}, false);
        showPending();
        return;
    }
    g_levels.last().rereads.append({std::move(reread), transactionOpen(), false});
}

bool rereadingAfterCommit()
{
    return g_rereading > 0;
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
    std::optional<Refusal> refusal;
    g_levels.append({{}, g_commits});
    const bool outermost = g_levels.size() == 1;
    bool ok = false;
    try {
        if (data::Connection *c = g_connection) {
            data::ActionScope scope(*c);
            handler();
            const bool open = c->inTransaction();
            scope.commit();
            if (open && !c->inTransaction())
                ++g_commits;
        } else {
            handler();
        }
        ok = true;
    } catch (const Refusal &r) {
        refusal = r;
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
    Level level = g_levels.takeLast();
    if (ok) {
        // The lists are read again once the write is committed, before the
        // action's messages are shown: the person reads them over fresh lists.
        settleRereads(std::move(level), outermost);
        if (outermost)
            data::forgetReopenedLists();
        showPendingIfNothingOpen(outermost);
        return true;
    }
    // Rolled back: what it queued goes, and so does what waited for a
    // transaction that is no longer open.
    dropRereads(!transactionOpen());
    // The lists the action left closed show the rolled-back state again.
    data::reopenListsAfterFailedAction();
    showPendingIfNothingOpen(outermost);
    if (refusal) {
        // Inside a modal screen opened by another action only this one's
        // savepoint is undone; the refusal is shown as the other errors are.
        MessageBox(refusal->text(), refusal->title(), refusal->flags());
        return false;
    }
    if (failure.isEmpty())
        failure = QStringLiteral("Неизвестная ошибка");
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
