#pragma once
// The login window as a person uses it: the window shown and active, the
// keys sent where the window system sends them (the focused control of the
// active window), Tab to the password, Enter for "Вход".

#include "data/data_module.h"
#include "platform/testing.h"
#include "shell/login.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QtTest>

namespace logintest {

struct Outcome {
    bool mainWindowShown = false;
    QString mainCaption;
    QList<platform::ShownMessage> messages;     // the boxes shown meanwhile
    QStringList failures;                       // the seams' failures meanwhile
};

// Shows the login window again (as at start: its activation runs) unless it
// is up, and makes it the active window.
inline bool showLoginWindow()
{
    if (!Form23->isVisible())
        Form23->show();
    Form23->activateWindow();
    QApplication::setActiveWindow(Form23);
    return QTest::qWaitForWindowActive(Form23);
}

inline QWidget *focused() { return QApplication::focusWidget(); }

// Keys to the focused control of the active window.
inline void typeKeys(const QString &text) { QTest::keyClicks(focused(), text); }
inline void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(), Qt::Key(key), modifiers);
}

// Enter where the focus is; the main window, if it opens, is closed at once.
inline Outcome pressEnter()
{
    Outcome out;
    platform::Seams::onNextModal([&out](QDialog *d) {
        out.mainWindowShown = d == Form1;
        out.mainCaption = d->windowTitle();
        d->reject();
    });
    pressKey(Qt::Key_Return);
    out.messages = platform::Seams::messages();
    out.failures = platform::Seams::failures();
    // The main window did not open: its callback must not wait for another
    // window (what was recorded is in the outcome).
    if (!out.mainWindowShown && platform::Seams::pendingModals() > 0)
        platform::Seams::reset();
    return out;
}

// A person clicks into "Логин", replaces what it holds, Tab, replaces the
// password, Enter.
inline Outcome loginByKeys(const QString &login, const QString &password)
{
    if (!showLoginWindow())
        return {};
    QTest::mouseClick(Form23->Edit1, Qt::LeftButton);
    pressKey(Qt::Key_A, Qt::ControlModifier);
    if (login.isEmpty())
        pressKey(Qt::Key_Delete);
    else
        typeKeys(login);
    pressKey(Qt::Key_Tab);
    pressKey(Qt::Key_A, Qt::ControlModifier);
    if (password.isEmpty())
        pressKey(Qt::Key_Delete);
    else
        typeKeys(password);
    return pressEnter();
}

} // namespace logintest
