#pragma once
// Test seams: how tests drive screens without a person at the keyboard.
//
//  * Message boxes. While the seams are active no box is shown: every
//    message (errors included) is recorded with its text, title and flags,
//    and a question takes the next queued answer (answerNext). A question
//    with no queued answer is a failure: it is recorded in failures() and
//    answered No (Cancel where the box has one). OK-only boxes answer OK and
//    never take a queued answer.
//  * Modal windows. onNextModal queues a callback that runs inside the real
//    modal loop of the next window the platform shows modally (TForm::ShowModal,
//    platform::execModal). Callbacks queue up for nested windows: the first
//    runs in the outer window, a window opened from it takes the second.
//    A window that opens with nothing queued, or that is still open when its
//    callback returns, is recorded in failures() and closed with Cancel, so a
//    test never hangs on a forgotten window. A window or box opened after
//    its action has written is listed in modalsAfterWrite().
//  * Finding controls as a user would: by caption, by label, by accessible
//    name, windows by title; clicking and typing through key events so that
//    key filters run.

#include <QString>
#include <QStringList>
#include <QList>
#include <functional>
#include <QtCore/qnamespace.h>

class QDialog;
class QWidget;
class QAbstractButton;
class QLineEdit;

namespace platform {

struct ShownMessage {
    QString text;
    QString title;
    int flags = 0;
    int answer = 0;
};

class Seams {
public:
    static void enable();
    static void disable();
    static bool active();
    // Clears queued answers and callbacks, recorded messages and failures.
    static void reset();

    static void answerNext(int answer);
    static int pendingAnswers();
    // Runs callback (with the text) when the next message box opens, as
    // something another workstation does while a person reads the box.
    static void whileNextMessage(std::function<void(const QString &)> callback);
    static QList<ShownMessage> messages();
    static ShownMessage lastMessage();      // empty when none was shown
    static void clearMessages();

    static void onNextModal(std::function<void(QDialog *)> callback);
    static int pendingModals();

    // Unanswered questions, unexpected or abandoned windows.
    static QStringList failures();
    // Titles of windows and message boxes that opened while their action's
    // transaction was open (it had written): such a window makes other
    // workstations wait for a person. Also warned about on the console.
    static QStringList modalsAfterWrite();

    // Enables the seams for a scope (a test case) and resets on both ends.
    struct Scope {
        Scope() { enable(); reset(); }
        ~Scope() { reset(); disable(); }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };

    // --- used by the platform itself --------------------------------------
    // Records a message and returns its answer (seams active only).
    static int recordMessage(const QString &text, const QString &title, int flags);
    // Arranges the queued callback for a dialog about to run its modal loop.
    static void prepareModal(QDialog *dialog);
};

// --- finding controls ------------------------------------------------------
// Caption compare ignores "&" and surrounding blanks. Controls that the user
// can see are preferred; hidden ones are found only when nothing visible
// matches. nullptr when nothing matches.
QAbstractButton *findButton(QWidget *root, const QString &caption);
// The control whose label (its buddy label) reads text; a trailing ":" on
// either side is ignored. Falls back to the accessible name.
QWidget *findByLabel(QWidget *root, const QString &labelText);
// The control whose accessible name is name.
QWidget *findByAccessibleName(QWidget *root, const QString &name);
// A visible top-level window with this title.
QWidget *findWindow(const QString &title);

template <class T> T *findByLabelAs(QWidget *root, const QString &labelText)
{
    return qobject_cast<T *>(findByLabel(root, labelText));
}

// --- acting as a user ------------------------------------------------------
// Clicks a button the way a mouse click does (nothing happens when the button
// is disabled). Returns false (and records a failure) when the button is
// missing, hidden or disabled.
bool click(QAbstractButton *button);
// Types text key by key (press and release events), so key filters see
// every key. "\b" in the text stands for Backspace; a character outside the
// BMP (a surrogate pair) is one key. clearFirst empties the box first.
void typeInto(QLineEdit *edit, const QString &text, bool clearFirst = true);
// Sends one key press and release to a widget.
void pressKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString &text = QString());

} // namespace platform
