#pragma once
// User actions: every button press, menu command, timer tick (and the
// screens' own hooks) runs as one database action.
//
// runAction opens a data::ActionScope on the registered connection, runs
// the handler and commits. When the handler throws (data::DbError, or any
// std::exception) the action is rolled back as a whole, the message is
// shown through ShowError and the program goes on. Without a registered
// connection the handler just runs, with the same error display. While the
// wait window waits for a statement (platform/wait_window.h) nothing else
// runs: an action started then (a timer tick) is skipped.
//
// Screens connect their handlers only through these helpers:
//   platform::onClick(ui.Button1, this, [this] { Button1Click(); });
//   platform::onTriggered(ui.N13, this, [this] { N13Click(); });
//   platform::on(ui.Edit1, &QLineEdit::textChanged, this,
//                [this](const QString &t) { Edit1Change(t); });

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

class QAbstractButton;
class QAction;
class QTimer;

#include "data/step.h"

namespace data { class Connection; }

namespace platform {

void setActionConnection(data::Connection *connection);
data::Connection *actionConnection();

// Runs one user action; true when it ended without an error.
bool runAction(const std::function<void()> &handler);

// A refusal decided inside an action, usually by a check that ran under a
// lock (data/step.h): the action is rolled back as a whole and, once its
// locks are released, the message is shown as given (MessageBox flags).
using Refusal = data::Refusal;
using data::refuse;

// A message produced inside an action (a refusal that writes nothing, or a
// report of what was done): kept until an action ends with no transaction
// left open (committed or rolled back), so no transaction waits on a person
// reading it. Outside an action the message is shown at once.
void tellAfterAction(const QString &text, const QString &title, int flags);

// A list read again after a write: queued inside an action, it runs once the
// transaction holding the action's writes has COMMITTED (at the end of the
// action that owns it: the outermost action when a nested one's writes are
// a savepoint of it), as an action of its own, so its reads hold none of the
// write's locks. When that transaction rolls back the function is dropped.
// Outside an action it runs at once.
//
// The write is kept whatever the re-read meets: its failure says so
// ("Записано. Список не обновлён: <причина>…", the server's text in the
// details), after the action's own messages, and the lists it closed are
// opened again as far as they can be. Screen state that follows from what
// was written (the saved record's number) is set in the function too, so it
// never shows a record that was rolled back.
void afterCommit(std::function<void()> reread);

// True while a re-read queued with afterCommit runs (the fault tests leave
// its statements alone: they are not part of the write).
bool rereadingAfterCommit();

// Shows what a writing step reported (its result's notes), in order. Called
// by a screen once the step's action has ended.
void showNotes(const QList<data::Note> &notes);

QMetaObject::Connection onClick(QAbstractButton *button, QObject *context, std::function<void()> handler);
QMetaObject::Connection onTriggered(QAction *action, QObject *context, std::function<void()> handler);
QMetaObject::Connection onTimeout(QTimer *timer, QObject *context, std::function<void()> handler);

// Any signal: the handler takes the signal's arguments (or none).
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection on(Sender *sender, Signal signal, QObject *context, Handler handler)
{
    return QObject::connect(sender, signal, context,
                            [handler = std::move(handler)](auto &&...args) {
                                runAction([&] {
                                    if constexpr (std::is_invocable_v<const Handler &, decltype(args)...>)
                                        handler(args...);
                                    else
                                        handler();
                                });
                            });
}

} // namespace platform
