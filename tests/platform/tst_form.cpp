// TForm (keys, modal loop, hooks, window settings), the modal driver of the
// test seams, user actions and the accessibility names.
#include "platform/access.h"
#include "platform/action.h"
#include "platform/dbgrid.h"
#include "platform/form.h"
#include "platform/lookup.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "data/connection.h"
#include "common/testdb.h"

#include <QAccessible>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace platform;

namespace {

// A small edit screen: a labelled box, "Записать" (default), "Изменить",
// "Отмена" (cancel), a search box and a grid.
class EditForm : public TForm {
public:
    // Builds the screen used by every test below; log is optional, and with a null log the show,
    // activate and close hooks record nothing.
    explicit EditForm(const QString &title, QStringList *log = nullptr)
        : m_log(log)
    {
        setWindowTitle(title);
        // The layout is parented to the form, so it becomes the form's layout and all widgets
        // added to it sit inside the modal window.
        auto *l = new QGridLayout(this);
        label = new QLabel(QStringLiteral("&Логин:"), this);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit1"));
        // The buddy link is what the accessibleNames test relies on: the box is expected to be
        // reported as "Логин", the label's caption without its mnemonic ampersand and trailing
        // colon.
        label->setBuddy(edit);
        // as on the directory lists: the search box carries a label of its
        // own, which comes first among the window's children
        auto *searchLabel = new QLabel(QStringLiteral("Поиск:"), this);
        search = new QLineEdit(this);
        search->setObjectName(QStringLiteral("Edit2"));
        markSearchBox(search);
        searchLabel->setBuddy(search);
        // The grid gets no label, so accessibleNames expects its object name "DBGridEh1" to serve
        // as its accessible name.
        grid = new DBGridEh(this);
        grid->setObjectName(QStringLiteral("DBGridEh1"));
        lookup = new DBLookupComboboxEh(this);
        lookup->setObjectName(QStringLiteral("LCB_ral"));
        auto *lookupLabel = new QLabel(QStringLiteral("RAL:"), this);
        lookupLabel->setBuddy(lookup);
        save = new QPushButton(QStringLiteral("&Записать"), this);
        change = new QPushButton(QStringLiteral("Изменить"), this);
        cancel = new QPushButton(QStringLiteral("Отмена"), this);
        l->addWidget(label, 0, 0);
        l->addWidget(edit, 0, 1);
        l->addWidget(lookupLabel, 1, 0);
        l->addWidget(lookup, 1, 1);
        l->addWidget(searchLabel, 2, 0);
        l->addWidget(search, 2, 1);
        l->addWidget(grid, 3, 0, 1, 2);
        l->addWidget(save, 4, 0);
        l->addWidget(change, 4, 1);
        l->addWidget(cancel, 5, 1);
        // Enter goes to the default button and Esc to the cancel button; the keys test swaps or
        // disables these to check each path.
        setDefaultButton(save);
        setCancelButton(cancel);
        // Setting a modal result ends the modal loop, and ShowModal returns that value; the
        // counters show which handler ran.
        onClick(save, this, [this] { ++saves; setModalResult(mrOk); });
        onClick(change, this, [this] { ++changes; setModalResult(mrYes); });
        // Cancel closes instead of setting a result, and the tests expect a plain Close to make
        // ShowModal return mrCancel.
        onClick(cancel, this, [this] { Close(); });
        // Called last so the hook sees every child widget already built and laid out.
        FormCreate();
    }
    QLabel *label;
    QLineEdit *edit;
    QLineEdit *search;
    DBGridEh *grid;
    DBLookupComboboxEh *lookup;
    QPushButton *save;
    QPushButton *change;
    QPushButton *cancel;
    int saves = 0;
    int changes = 0;
    // Called on every activation; failingHookDoesNotBreakTheScreen throws from it to check that
    // the screen survives.
    std::function<void()> onActivate;

protected:
    void FormShow() override { note(QStringLiteral("show")); }
    void FormActivate() override
    {
        note(QStringLiteral("activate"));
        if (onActivate)
            onActivate();
    }
    void FormClose() override { note(QStringLiteral("close")); }

private:
    // Entries read "title:event", so nested screens with different titles can be told apart in one
    // shared log.
    void note(const QString &what)
    {
        if (m_log)
            m_log->append(windowTitle() + QLatin1Char(':') + what);
    }
    QStringList *m_log;
};

// Returns an empty string when the widget has no accessible interface.
QString accName(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Walks the accessibility tree depth first, collecting every node's name; the depth check bounds
// the recursion at 21 levels.
void collectNames(QAccessibleInterface *iface, QStringList &out, int depth = 0)
{
    if (!iface || depth > 20)
        return;
    out << iface->text(QAccessible::Name);
    for (int i = 0; i < iface->childCount(); ++i)
        collectNames(iface->child(i), out, depth + 1);
}

} // namespace

class TestForm : public QObject {
    Q_OBJECT
    std::unique_ptr<Seams::Scope> seams;

private slots:
    // A fresh seam scope per test, so queued modal callbacks, recorded messages and failures don't
    // leak between tests.
    void init() { seams = std::make_unique<Seams::Scope>(); }
    void cleanup()
    {
        // Any seam failure fails the test here; tests that provoke failures on purpose call
        // Seams::reset before they finish.
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join(QLatin1Char('\n'))));
        seams.reset();
        // Drops the action connection so it does not outlive a test's local Connection object.
        setActionConnection(nullptr);
    }

    // Each row is one key press on the open form. For example, "default switched at run time"
    // makes "Изменить" the default, so Return in the login box runs its handler: result mrYes,
    // saves 0, changes 1.
    void keys_data()
    {
        QTest::addColumn<QString>("focus");       // edit, search, change, none
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("defaultButton");   // save, change, disabled
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("changes");
        QTest::newRow("Enter in a box: default button") << "edit" << int(Qt::Key_Return) << "save" << int(mrOk) << 1 << 0;
        QTest::newRow("keypad Enter in the search box") << "search" << int(Qt::Key_Enter) << "save" << int(mrOk) << 1 << 0;
        QTest::newRow("default switched at run time") << "edit" << int(Qt::Key_Return) << "change" << int(mrYes) << 0 << 1;
        // A focused button takes Enter itself, even though "Записать" is still the default.
        QTest::newRow("Enter on a focused button presses it") << "change" << int(Qt::Key_Return) << "save" << int(mrYes) << 0 << 1;
        QTest::newRow("disabled default: nothing") << "edit" << int(Qt::Key_Return) << "disabled" << int(mrNone) << 0 << 0;
        QTest::newRow("Esc: cancel button") << "edit" << int(Qt::Key_Escape) << "save" << int(mrCancel) << 0 << 0;
    }
    void keys()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(QString, defaultButton);
        QFETCH(int, result);
        QFETCH(int, saves);
        QFETCH(int, changes);
        EditForm form(QStringLiteral("Ведение"));
        if (defaultButton == QLatin1String("change"))
            form.setDefaultButton(form.change);
        if (defaultButton == QLatin1String("disabled"))
            form.save->setEnabled(false);
        // The callback runs once the next modal dialog is shown, receiving that dialog while
        // ShowModal is still blocked.
        Seams::onNextModal([&](QDialog *d) {
            // Any focus value other than "edit" or "search" targets the "Изменить" button.
            QWidget *target = focus == QLatin1String("edit") ? static_cast<QWidget *>(form.edit)
                : focus == QLatin1String("search") ? static_cast<QWidget *>(form.search)
                : static_cast<QWidget *>(form.change);
            target->setFocus();
            // Key_Enter is the keypad key, so it is sent with the keypad modifier as a real
            // keyboard would send it.
            QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            // A window still open means the key had no effect, which only the mrNone rows allow;
            // closing it lets ShowModal return.
            if (d->isVisible()) {
                QCOMPARE(result, int(mrNone));
                static_cast<TForm *>(d)->setModalResult(mrNone);   // stays open
                QVERIFY(d->isVisible());
                static_cast<TForm *>(d)->Close();
            }
        });
        const int r = form.ShowModal();
        // A row expecting no effect ends by Close, which ShowModal reports as mrCancel.
        QCOMPARE(r, result == mrNone ? int(mrCancel) : result);
        QCOMPARE(form.saves, saves);
        QCOMPARE(form.changes, changes);
    }

    void escWithoutCancelButtonKeepsScreenOpen()
    {
        EditForm form(QStringLiteral("Ведение"));
        // With no cancel button, Esc must leave the window open; stillOpen records that before
        // "Записать" ends the loop with mrOk.
        form.setCancelButton(nullptr);
        bool stillOpen = false;
        Seams::onNextModal([&](QDialog *d) {
            QTest::keyClick(form.edit, Qt::Key_Escape);
            stillOpen = d->isVisible();
            click(form.save);
        });
        QCOMPARE(form.ShowModal(), int(mrOk));
        QVERIFY(stillOpen);
    }

    void nestedModalsAndActivation()
    {
        QStringList log;
        EditForm outer(QStringLiteral("Список"), &log);
        EditForm inner(QStringLiteral("Ведение"), &log);
        QString typedInInner;
        int innerResult = -1;
        // Removes the existing handler, whose context object is outer, so the button only opens
        // the inner screen.
        outer.change->disconnect(&outer);   // "Изменить" opens the inner screen instead
        onClick(outer.change, &outer, [&] {
            inner.setTag(1);
            // ShowModal runs a nested loop inside this click handler; the second queued callback
            // is consumed by that inner window.
            innerResult = inner.ShowModal();
            typedInInner = inner.edit->text();
        });
        // Callbacks are consumed in queue order: this one serves the outer window, the next one
        // the inner.
        Seams::onNextModal([&](QDialog *d) {
            QCOMPARE(d, static_cast<QDialog *>(&outer));
            QCOMPARE(TForm::activeModalForm(), &outer);
            QVERIFY(findWindow(QStringLiteral("Список")));
            QVERIFY(click(findButton(d, QStringLiteral("Изменить"))));   // opens the inner screen
            // back in the outer loop once the inner one has finished
            QCOMPARE(innerResult, int(mrOk));
            QVERIFY(d->isVisible());
            QVERIFY(click(findButton(d, QStringLiteral("Записать"))));
        });
        Seams::onNextModal([&](QDialog *d) {
            QCOMPARE(d, static_cast<QDialog *>(&inner));
            QCOMPARE(QApplication::activeModalWidget(), d);
            QCOMPARE(TForm::activeModalForm(), &inner);
            QCOMPARE(inner.Tag(), 1);
            typeInto(findByLabelAs<QLineEdit>(d, QStringLiteral("Логин")), QStringLiteral("petrov"));
            QVERIFY(click(findButton(d, QStringLiteral("Записать"))));
        });
        QCOMPARE(outer.ShowModal(), int(mrOk));
        QCOMPARE(typedInInner, QStringLiteral("petrov"));
        QCOMPARE(Seams::pendingModals(), 0);
        // Closing the inner screen makes the outer one active again, hence the second
        // "Список:activate" before the outer close.
        QCOMPARE(log, (QStringList{
            "Список:show", "Список:activate",
            "Ведение:show", "Ведение:activate", "Ведение:close",
            "Список:activate",          // the opener is active again
            "Список:close"}));
        QCOMPARE(TForm::activeModalForm(), nullptr);
    }

    void forgottenWindowsDoNotHang()
    {
        EditForm form(QStringLiteral("Ведение"));
        // nothing queued: the window is closed and the test learns of it
        QCOMPARE(form.ShowModal(), int(mrCancel));
        QCOMPARE(Seams::failures().size(), 1);
        QVERIFY(Seams::failures().first().contains(QStringLiteral("Ведение")));
        // a callback that leaves the window open
        Seams::onNextModal([](QDialog *) {});
        // A callback that leaves the window open is handled the same way and adds a second
        // failure.
        QCOMPARE(form.ShowModal(), int(mrCancel));
        QCOMPARE(Seams::failures().size(), 2);
        // Clears the two expected failures so cleanup does not fail the test.
        Seams::reset();
    }

    void windowSettings()
    {
        EditForm form(QStringLiteral("Ведение"));
        form.menuBar()->addMenu(QStringLiteral("Табель"))->addAction(QStringLiteral("Табель сделка"));
        Seams::onNextModal([&](QDialog *d) {
            const Qt::WindowFlags f = d->windowFlags();
            QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
            QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
            QVERIFY(f & Qt::WindowCloseButtonHint);
            QVERIFY(f & Qt::WindowSystemMenuHint);
            // Equal minimum and maximum sizes mean the window cannot be resized.
            QCOMPARE(d->minimumSize(), d->maximumSize());       // fixed border
            QVERIFY(!d->windowIcon().isNull());
            QVERIFY(!QIcon(QStringLiteral(":/Icon_1")).isNull());
            const QRect screen = d->screen()->availableGeometry();
            const QPoint centre = d->frameGeometry().center();
            // Allows 2 pixels of slack for rounding when the frame is centred on the available
            // screen area.
            QVERIFY(qAbs(centre.x() - screen.center().x()) <= 2);
            QVERIFY(qAbs(centre.y() - screen.center().y()) <= 2);
            QMenuBar *mb = form.menuBar();
            QVERIFY(mb->isVisible());
            // The menu bar must sit above the form's content rather than overlap the first row.
            QVERIFY(mb->geometry().bottom() < form.edit->geometry().top());
            QCOMPARE(mb->actions().first()->text(), QStringLiteral("Табель"));
            // a screen opened over it centres over its opener when asked
            EditForm child(QStringLiteral("Дочерний"));
            child.setPosition(TForm::Position::OpenerCenter);
            // Queued from inside the outer callback, so it serves the child window opened by the
            // next line.
            Seams::onNextModal([&](QDialog *c) {
                QVERIFY(qAbs(c->frameGeometry().center().x() - d->frameGeometry().center().x()) <= 2);
                // reject closes the child, and ShowModal reports it as mrCancel.
                c->reject();
            });
            QCOMPARE(child.ShowModal(), int(mrCancel));
            d->reject();
        });
        form.ShowModal();
    }

    void closeBoxGivesCancel()
    {
        QStringList log;
        EditForm form(QStringLiteral("Ведение"), &log);
        // Closing through the window itself, like the close box, gives mrCancel, and the close
        // hook is the last entry logged.
        Seams::onNextModal([](QDialog *d) { d->close(); });
        QCOMPARE(form.ShowModal(), int(mrCancel));
        QCOMPARE(log.last(), QStringLiteral("Ведение:close"));
    }

    void accessibleNames()
    {
        EditForm form(QStringLiteral("Ведение"));
        Seams::onNextModal([&](QDialog *d) {
            QCOMPARE(accName(form.save), QStringLiteral("Записать"));
            QCOMPARE(QAccessible::queryAccessibleInterface(form.save)->role(), QAccessible::PushButton);
            QCOMPARE(accName(form.edit), QStringLiteral("Логин"));
            QCOMPARE(accName(form.lookup), QStringLiteral("RAL"));
            QCOMPARE(accName(form.search), QStringLiteral("Поиск"));
            QCOMPARE(accName(form.grid), QStringLiteral("DBGridEh1"));
            // The window's accessible name is its title.
            QCOMPARE(accName(d), QStringLiteral("Ведение"));
            // a caption changed at run time is what the tree reports
            form.change->setText(QStringLiteral("Выбрать"));
            QCOMPARE(accName(form.change), QStringLiteral("Выбрать"));
            QCOMPARE(findButton(d, QStringLiteral("Выбрать")), form.change);
            // every control is reachable from the window through the tree
            QStringList names;
            collectNames(QAccessible::queryAccessibleInterface(d), names);
            const QStringList expected{"Логин", "RAL", "Поиск", "DBGridEh1", "Записать", "Выбрать", "Отмена"};
            for (const QString &n : expected)
                QVERIFY2(names.contains(n), qPrintable(n));
            // the finders
            QCOMPARE(findByLabel(d, QStringLiteral("Логин:")), form.edit);
            QCOMPARE(findByLabel(d, QStringLiteral("RAL")), form.lookup);
            QCOMPARE(findByAccessibleName(d, QStringLiteral("Поиск")), form.search);
            QCOMPARE(findWindow(QStringLiteral("Ведение")), d);
            QVERIFY(!findButton(d, QStringLiteral("Нет такой")));
            // a hidden button is found only when no visible one matches
            auto *hiddenTwin = new QPushButton(QStringLiteral("Отмена"), d);
            hiddenTwin->hide();
            QCOMPARE(findButton(d, QStringLiteral("Отмена")), form.cancel);
            // Clicking a hidden button fails and records exactly one seam failure, which is
            // cleared right after.
            QVERIFY(!click(hiddenTwin));
            QCOMPARE(Seams::failures().size(), 1);
            Seams::reset();
            d->reject();
        });
        form.ShowModal();
    }

    void runActionCommitsOrRollsBack()
    {
        data::Connection conn;
        setActionConnection(&conn);
        int depthInside = -1;
        // The action body runs at depth 1 and the depth returns to 0 once it has committed.
        QVERIFY(runAction([&] { depthInside = conn.actionDepth(); }));
        QCOMPARE(depthInside, 1);
        QCOMPARE(conn.actionDepth(), 0);
        QVERIFY(Seams::messages().isEmpty());

        // a database failure: rolled back, shown, the program goes on
        bool afterThrow = false;
        // The throw stops the body, the action is rolled back, runAction returns false, and the
        // error is shown as one message box with the error's text.
        QVERIFY(!runAction([&] {
            throw data::DbError(QStringLiteral("ОШИБКА: повторяющееся значение ключа"), QStringLiteral("23505"));
            afterThrow = true;
        }));
        QVERIFY(!afterThrow);
        QCOMPARE(conn.actionDepth(), 0);
        QCOMPARE(Seams::messages().size(), 1);
        QCOMPARE(Seams::lastMessage().text, QStringLiteral("ОШИБКА: повторяющееся значение ключа"));
        QCOMPARE(Seams::lastMessage().title, QStringLiteral("Ошибка"));
        QCOMPARE(Seams::lastMessage().flags, 16);

        // nested: the inner failure is its own, the outer action goes on
        int outerDepth = 0;
        bool innerOk = true;
        // The inner runAction catches its own failure and returns false, while the outer action
        // finishes and returns true; inside the inner body the depth is 2.
        QVERIFY(runAction([&] {
            innerOk = runAction([&] {
                outerDepth = conn.actionDepth();
                throw std::runtime_error("inner");
            });
        }));
        QVERIFY(!innerOk);
        QCOMPARE(outerDepth, 2);
        QCOMPARE(conn.actionDepth(), 0);
        QCOMPARE(Seams::lastMessage().text, QStringLiteral("inner"));

        // through a button: the handler stops, the screen stays usable
        QPushButton button(QStringLiteral("Записать"));
        int presses = 0;
        onClick(&button, &button, [&] {
            ++presses;
            throw data::DbError(QStringLiteral("нет связи с сервером"));
        });
        // The click handler runs as an action, so each throw is caught and shown. Count: 1 from
        // the database error, 1 from the nested failure, and 2 from these clicks make 4 messages.
        button.click();
        button.click();
        QCOMPARE(presses, 2);
        QCOMPARE(Seams::messages().size(), 4);
        QCOMPARE(conn.actionDepth(), 0);

        // the typed helper passes signal arguments
        QLineEdit edit;
        QString seen;
        // The typed helper forwards the signal's argument to the handler.
        on(&edit, &QLineEdit::textChanged, &edit, [&](const QString &t) { seen = t; });
        edit.setText(QStringLiteral("бол"));
        QCOMPARE(seen, QStringLiteral("бол"));
        QTimer timer;
        int ticks = 0;
        onTimeout(&timer, &timer, [&] { ++ticks; });
        timer.setSingleShot(true);
        timer.start(0);
        // QTRY_COMPARE spins the event loop until the zero-delay single-shot timer has fired once.
        QTRY_COMPARE(ticks, 1);
    }

    void windowOpenedAfterAWriteIsListed()
    {
        // A box or window waiting for a person while the action's
        // transaction is open keeps other workstations waiting on its locks.
        TestDb db;
        MELVIX_REQUIRE_DB(db);
        // Needs a real database because the check depends on whether the action actually wrote.
        db.psql("create table mw_t (a integer); grant all on mw_t to public");
        data::Connection conn;
        conn.setConnectionString(db.connectionString());
        conn.open();
        setActionConnection(&conn);
        // A message box after a read only is not listed.
        QVERIFY(runAction([&] {
            conn.query("select count(*) from mw_t");
            MessageBox(QStringLiteral("Прочитано"), QStringLiteral("Сообщение"), 64);
        }));
        QVERIFY(Seams::modalsAfterWrite().isEmpty());
        // After an insert, the box is listed as "title: text", since it waits for a person while
        // the write's transaction is still open.
        QVERIFY(runAction([&] {
            conn.execute("insert into mw_t values (1)");
            MessageBox(QStringLiteral("Записано"), QStringLiteral("Сообщение"), 64);
        }));
        QCOMPARE(Seams::modalsAfterWrite(), QStringList{QStringLiteral("Сообщение: Записано")});
        // A failure's message comes after the action has been rolled back.
        QVERIFY(!runAction([&] {
            conn.execute("insert into mw_t values ('x')");
        }));
        QCOMPARE(Seams::modalsAfterWrite().size(), 1);

        // Messages decided under a lock wait for the action's end: a kept
        // report after the commit, a refusal after the rollback, in order.
        Seams::reset();
        QVERIFY(runAction([&] {
            conn.execute("insert into mw_t values (2)");
            // The message is deferred: nothing is shown inside the action, and it appears only
            // after the commit.
            tellAfterAction(QStringLiteral("Записано 2"), QStringLiteral("Сообщение"), 64);
            QVERIFY(Seams::messages().isEmpty());
        }));
        QCOMPARE(Seams::lastMessage().text, QStringLiteral("Записано 2"));
        QVERIFY(!runAction([&] {
            conn.execute("insert into mw_t values (3)");
            tellAfterAction(QStringLiteral("Сначала"), QStringLiteral("Сообщение"), 64);
            // refuse fails the action, so the deferred "Сначала" is shown after the rollback, then
            // the refusal itself. Count: "Записано 2", "Сначала" and the refusal make 3, with
            // "Сначала" at index 1.
            refuse(QStringLiteral("Недостаточно ресурсов для передачи!"));
        }));
        QCOMPARE(Seams::messages().size(), 3);
        QCOMPARE(Seams::messages().at(1).text, QStringLiteral("Сначала"));
        QCOMPARE(Seams::lastMessage().text, QStringLiteral("Недостаточно ресурсов для передачи!"));
        QCOMPARE(Seams::lastMessage().title, QStringLiteral("Ошибка"));
        QCOMPARE(Seams::lastMessage().flags, 16);
        QVERIFY(Seams::modalsAfterWrite().isEmpty());
        // The rollback discarded the row with a = 3.
        QCOMPARE(conn.query("select count(*) from mw_t where a = 3")->text(0, 0).toInt(), 0);
        // Cleared before conn is destroyed at the end of this function.
        setActionConnection(nullptr);
    }

    void failingHookDoesNotBreakTheScreen()
    {
        EditForm form(QStringLiteral("Ведение"));
        // An exception from the activate hook is shown as a message, and the window still runs its
        // modal loop, so "Записать" can end it with mrOk.
        form.onActivate = [] { throw data::DbError(QStringLiteral("relation \"smena\" does not exist")); };
        Seams::onNextModal([](QDialog *d) { click(findButton(d, QStringLiteral("Записать"))); });
        QCOMPARE(form.ShowModal(), int(mrOk));
        QCOMPARE(Seams::messages().size(), 1);
        QCOMPARE(Seams::lastMessage().text, QStringLiteral("relation \"smena\" does not exist"));
    }
};

// Generates main, creating the application object the widgets and the event loop need.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
