// Esc as a person presses it: the key goes to the focused control of the
// active window, not to the window object. With the main window up, as after
// a login, every window the program creates is opened as its main-menu entry
// opens it (plainly, by ShowModal, when no entry does); each kind of control
// in it takes the focus in turn, and Esc pressed there must close the window
// through its "Выход" or "Отмена".

#include "shell/shell_fixture.h"

#include "platform/form.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "warehouse/stock_moves.h"
#include "warehouse/stock_raw.h"

#include <QAction>
#include <QApplication>
#include <QSet>
#include <QtTest>
#include <functional>

using platform::Seams;

namespace {

// The controls of a window a person can reach with the keyboard, one of
// each kind (class). Qt's own parts of a control (the line edit of a date
// box, a tab widget's bar: objects named qt_...) count as the control.
QList<QWidget *> oneControlOfEachKind(QWidget *window)
{
    QList<QWidget *> controls;
    QSet<QString> kinds;
    const auto all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window) || !w->isEnabled()
            || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QString kind = QString::fromLatin1(w->metaObject()->className());
        if (!kinds.contains(kind)) {
            kinds.insert(kind);
            controls << w;
        }
    }
    return controls;
}

QString describe(const QWidget *w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

// How a window is opened: its menu entry, or ShowModal.
struct Opening {
    QString how;
    std::function<void()> open;
};

class EscapeRun {
public:
    QStringList faults;
    QSet<QDialog *> seen;

    // Every kind of control of the window the opening shows, one opening
    // each, and once more with the focus where the window puts it.
    // Returns the window shown, nullptr when none opened.
    QDialog *fromEveryControl(const Opening &opening)
    {
        QDialog *shown = nullptr;
        const int controls = fromControl(opening, 0, &shown);
        for (int i = 1; i <= controls; ++i)
            fromControl(opening, i, &shown);
        if (shown)
            seen.insert(shown);
        return shown;
    }

private:
    // Opens the window, focuses its control number `control` (none past
    // the last) and presses Esc where the focus is. Returns the number of
    // controls, -1 when no window opened.
    int fromControl(const Opening &opening, int control, QDialog **shown)
    {
        Seams::reset();
        int count = -1;
        Seams::onNextModal([&](QDialog *d) {
            *shown = d;
            QApplication::setActiveWindow(d);
            const QList<QWidget *> controls = oneControlOfEachKind(d);
            count = int(controls.size());
            QString focused = QStringLiteral("where the window puts the focus");
            if (control < count) {
                controls[control]->setFocus(Qt::TabFocusReason);
                focused = describe(controls[control]);
            }
            QWidget *target = QApplication::focusWidget();
            if (QApplication::activeWindow() != d || !target || target->window() != d) {
                faults << QStringLiteral("%1 [%2]: the focus is not in the window (%3)")
                              .arg(d->windowTitle(), opening.how, focused);
                return;
            }
            QTest::keyClick(target, Qt::Key_Escape);
            if (d->isVisible())
                faults << QStringLiteral("%1 [%2]: Esc on %3 (%4)")
                              .arg(d->windowTitle(), opening.how, focused, describe(target));
        });
        opening.open();
        if (Seams::pendingModals() > 0) {
            Seams::reset();
            return -1;
        }
        for (const QString &f : Seams::failures())
            faults << QStringLiteral("[%1] %2").arg(opening.how, f);
        return count;
    }
};

} // namespace

class TestEscape : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-escape-test");
        MELVIX_REQUIRE_DB(*db);
    }
    void cleanupTestCase() { shelltest::stopProgram(db); }

    void everyWindowEveryFocus()
    {
        EscapeRun run;
        int plain = 0;
        Seams::reset();
        Seams::onNextModal([&](QDialog *main) {
            // The menu entries first, as a person opens the windows; not
            // "Выход" (ends the program) nor "Очистить базу".
            const auto actions = main->findChildren<QAction *>();
            for (QAction *action : actions) {
                if (!action->objectName().startsWith(QLatin1Char('N')) || action == Form1->N5
                    || action == Form1->N28 || action->menu() || !action->isEnabled())
                    continue;
                run.fromEveryControl({QStringLiteral("меню «%1»").arg(action->text()), [action] { action->trigger(); }});
            }
            // The rest as their callers open them, plainly. The main window
            // has no control but its menu (its Esc is tested with the menu);
            // Esc on the login window ends the program (tested with the login).
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *form = qobject_cast<platform::TForm *>(w);
                if (!form || form == Form1 || form == Form23 || run.seen.contains(form))
                    continue;
                ++plain;
                run.fromEveryControl({form->objectName(), [form] { form->ShowModal(); }});
            }
            main->reject();
        });
        Form1->ShowModal();
        Seams::reset();
        QVERIFY2(run.seen.contains(Form74) && run.seen.contains(Form36), "the stock windows open from the menu");
        QVERIFY(run.seen.size() > 60);
        QVERIFY(plain > 40);
        QVERIFY2(run.faults.isEmpty(), qPrintable(run.faults.join('\n')));
    }
};

QTEST_MAIN(TestEscape)
#include "tst_escape.moc"
