// Start-up, login, the build-version handshake and the main window, driven
// as a user would against a private copy of the demo database.

#include "shell_fixture.h"
#include "login_keys.h"
#include "data/data_module.h"
#include "data/resultset.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "shell/build_stamp.h"
#include "shell/cleared_list.h"
#include "shell/logins.h"
#include "shell/forms.h"
#include "shell/handshake.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shift/journal.h"

#include <QCheckBox>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

using platform::Seams;

class TestLogin : public QObject {
    Q_OBJECT
private:
    // The private database copy for this test; q runs SQL on it through psql and returns the text
    // result.
    std::unique_ptr<TestDb> db;
    QString q(const QString &sql) { return db->psql(sql); }

    // Back to the built-in account between cases.
    void reconnectBuiltIn()
    {
        // Logging in and then closing the main window sets the program-ended flag, so it is
        // cleared along with the reconnect.
        connectAs(QStringLiteral("sys"), QStringLiteral("wadrelu"));
        shell::resetProgramEnded();
    }
    void connectAs(const QString &login, const QString &password)
    {
        // The connection is closed first so that the new connection string takes effect on open. A
        // refused login makes open throw data::DbError, as loginBadInput relies on.
        DataModule6->ADO_DB.close();
        DataModule6->ADO_DB.setConnectionString(db->connectionString(login, password));
        DataModule6->ADO_DB.open();
    }

    // Filled by the modal handler while the main window is up, before it is rejected.
    struct LoginOutcome {
        bool mainWindowShown = false;
        QString mainCaption;
        // Stays -1 when the main window never opens; 0 means no action was still running as it
        // appeared.
        int actionDepthInMainWindow = -1;   // the login's action must be over by then
    };
    // Types a login and password and presses "Вход"; the main window, if it
    // opens, is closed at once.
    LoginOutcome login(const QString &name, const QString &password)
    {
        LoginOutcome out;
        Form23->Edit1->setText(name);
        Form23->Edit2->setText(password);
        // Records whether the modal shown is the main window, its caption and the action depth at
        // that moment. It then rejects the window, which ends the program, so callers reset
        // programEnded.
        Seams::onNextModal([&out](QDialog *d) {
            out.mainWindowShown = d == Form1;
            out.mainCaption = d->windowTitle();
            out.actionDepthInMainWindow = DataModule6->ADO_DB.actionDepth();
            d->reject();
        });
        // The click runs the login and, on success, shows Form1 modally; it returns only after the
        // handler has closed it.
        platform::click(platform::findButton(Form23, QStringLiteral("Вход")));
        return out;
    }

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-login-test");
        MELVIX_REQUIRE_DB(*db);
        QVERIFY(!shell::programEnded());
        QVERIFY(Form23->isVisible());
    }

    void cleanupTestCase() { shelltest::stopProgram(db); }

    void init()
    {
        Seams::reset();
        // db may be missing or unavailable when MELVIX_REQUIRE_DB skipped the run, so no reconnect
        // is tried then.
        if (db && db->available())
            reconnectBuiltIn();
    }

    void captionsAfterStart()
    {
        QCOMPARE(Form1->windowTitle(), QStringLiteral("MELVIX.ERP (Data Source: melvix_test)"));
        // After start-up the password box is already filled with the built-in code, which later
        // cases use as "password box untouched".
        QCOMPARE(Form23->Edit2->text(), QStringLiteral("4286"));
        QVERIFY(Form23->Button1->isDefault());
        QVERIFY(!Form23->ComboBox1->currentText().isEmpty());
    }

    void masterCodeLogsInWithBuiltInAccount()
    {
        // Any name, blanks included, together with the pre-filled code reaches the built-in
        // account, so the session's login is "sys" whatever was typed.
        const LoginOutcome out = login(QStringLiteral("  anybody "), QStringLiteral("4286"));
        QVERIFY(out.mainWindowShown);
        QCOMPARE(out.actionDepthInMainWindow, 0);      // each main-window command is an action of its own
        QCOMPARE(out.mainCaption, QStringLiteral("MELVIX.ERP (Data Source: melvix_test)"));
        QCOMPARE(Form45->UserLogin, QStringLiteral("sys"));
        QCOMPARE(Form45->UserPassword, QStringLiteral("wadrelu"));
        QCOMPARE(Form45->ShiftNo, 1);
        QVERIFY(shell::programEnded());      // closing the main window ends the program
        QVERIFY(Seams::failures().isEmpty());
        // "sys" may accept; its menus are on.
        QVERIFY(Form45->ui.Button5->isEnabled());
        QVERIFY(Form1->N2->menuAction()->isEnabled());
        // The code every program carries administers nothing.
        QVERIFY(!platform::session().administrator);
        QVERIFY(!Form1->NAdmin->menuAction()->isVisible());
    }

    void demoUserGetsIdsAndRights_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("hasUserRow");
        QTest::addColumn<bool>("addEnabled");
        QTest::addColumn<bool>("referenceMenu");
        QTest::addColumn<bool>("gridEnabled");
        QTest::addColumn<bool>("administrator");
        // Logins holding no job: the rules of melvix-erp.ini and the login's name.
        QTest::newRow("privileged master") << "master" << "master1" << true << false << false << true << false;
        // With no adm_user row, UserId and PersonId stay 0 and everything except administration is
        // on.
        QTest::newRow("no adm_user row") << "guest" << "guest1" << false << true << true << true << false;
        // The administrator's job alone leaves the rest as it was.
        QTest::newRow("the site's administrator") << "admin" << "admin1" << true << true << true << true << true;
        // Logins holding the guide's jobs: the accountant reads the journal's
        // time sheets only, the shift master records output.
        QTest::newRow("accountant econom") << "econom" << "econom1" << true << false << false << false << false;
        // The blanks around the name must be trimmed before the lookup, so UserLogin reads
        // "planner".
        QTest::newRow("office and planner, blanks around") << "  planner  " << "planner1" << true << false << true << false << false;
        QTest::newRow("shift master") << "smena" << "smena1" << true << true << false << true << false;
        QTest::newRow("storekeeper") << "store" << "store1" << true << false << false << false << false;
    }
    void demoUserGetsIdsAndRights()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, hasUserRow);
        QFETCH(bool, addEnabled);
        QFETCH(bool, referenceMenu);
        QFETCH(bool, gridEnabled);
        QFETCH(bool, administrator);
        const LoginOutcome out = login_(login, password);
        QVERIFY(out.mainWindowShown);
        QCOMPARE(Form45->UserLogin, login.trimmed());
        // The server's ids for the trimmed name as "id,id_person", or empty when the login has no
        // row; the form's ids are formatted the same way to compare.
        const QString ids = q(QStringLiteral("select id || ',' || id_person from adm_user.users where s_name = '%1'").arg(login.trimmed()));
        if (hasUserRow) {
            QVERIFY(!ids.isEmpty());
            QCOMPARE(QStringLiteral("%1,%2").arg(Form45->UserId).arg(Form45->PersonId), ids);
        } else {
            QVERIFY(ids.isEmpty());
            QCOMPARE(Form45->UserId, 0);
            QCOMPARE(Form45->PersonId, 0);
        }
        QCOMPARE(Form45->ui.Button1->isEnabled(), addEnabled);
        QCOMPARE(Form1->N2->menuAction()->isEnabled(), referenceMenu);
        QCOMPARE(Form45->ui.DBGrid2->isEnabled(), gridEnabled);
        // "Администрирование" is there for the database's administrators only.
        QCOMPARE(platform::session().administrator, administrator);
        QCOMPARE(Form1->NAdmin->menuAction()->isVisible(), administrator);
        QCOMPARE(Form1->NAdmin->menuAction()->isEnabled(), administrator);
        // The day lists hide nothing but rows marked "ta".
        QCOMPARE(DataModule6->Smena1.Param(QStringLiteral("OK")).toString(), QStringLiteral("ta"));
    }

    // The entries of the main menu a login can use (enabled, in a menu shown
    // and enabled), and the journal's "Добавить" and "Принять".
    static QString usableEntries()
    {
        QStringList names;
        // Walks every action of the main window. It skips actions not placed directly in a QMenu,
        // unnamed ones and a submenu's own action, and keeps those that are enabled inside an
        // enabled, visible menu.
        for (QAction *a : Form1->findChildren<QAction *>()) {
            const auto *menu = qobject_cast<QMenu *>(a->parent());
            if (!menu || a->objectName().isEmpty() || a == menu->menuAction())
                continue;
            if (a->isEnabled() && menu->menuAction()->isEnabled() && menu->menuAction()->isVisible())
                names << a->objectName();
        }
        // Menu entries are sorted before the journal's commands are appended; sortedEntries puts
        // an expected list into the same shape, such as "N27 +Добавить +Принять".
        names.sort();
        if (Form45->ui.Button1->isEnabled())
            names << QStringLiteral("+Добавить");
        if (Form45->ui.Button5->isEnabled())
            names << QStringLiteral("+Принять");
        return names.join(u' ');
    }

    // One login for each job, and one given no job: the menus follow the
    // jobs the database gave the login, read at login.
    void menusFollowJobs_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::addColumn<QString>("usable");
        // every entry shown in the menus ("Заявки" N26 is always off)
        const QString every = QStringLiteral("N1 N14 N15 N17 N19 N20 N21 N24 N25 N27 N3 N30 N31 N32 N33 N34 N4 N6 N8 N9");
        QTest::newRow("office") << "office" << "N1 N17 N19 N20 N21 N24 N32 N34 N8";
        QTest::newRow("planner") << "planner" << "N25 N3 N30 N31 N4 N6 N9";
        QTest::newRow("storekeeper") << "storekeeper" << "N14 N15 N33";
        QTest::newRow("shift master") << "shiftmaster" << "N27 +Добавить +Принять";
        QTest::newRow("accountant") << "accountant" << "N27";
        // The administrator's job adds the administration entries and "Очистить базу" (N28) to
        // every ordinary entry.
        QTest::newRow("administrator") << "admin" << every + " N28 NCleared NLedger NLogins NSessions NSiteAccount +Добавить";
        // An empty jobs string makes an empty array, so the login holds no job and keeps every
        // entry plus "Добавить", as before jobs existed.
        QTest::newRow("no job") << "" << every + " +Добавить";
        QTest::newRow("storekeeper and accountant") << "storekeeper,accountant" << "N14 N15 N27 N33";
    }
    void menusFollowJobs()
    {
        QFETCH(QString, jobs);
        QFETCH(QString, usable);
        // The process id in the role name keeps concurrent runs apart. A role left by an earlier
        // run is dropped first.
        const QString name = QStringLiteral("t_menu_%1").arg(QCoreApplication::applicationPid());
        q(QStringLiteral("drop role if exists %1").arg(name));
        q(QStringLiteral("select public.login_add('%1', 'pass1'); select public.login_set_jobs('%1', string_to_array('%2', ','))")
              .arg(name, jobs));
        // The login gets its jobs before it logs in, because menus are set from the jobs read at
        // login.
        const LoginOutcome out = login_(name, QStringLiteral("pass1"));
        const QString shown = usableEntries();
        // Cleanup runs before the checks, because a failed QCOMPARE returns from the test and
        // would leave the role behind. The built-in connection is restored first so the role is
        // not the session in use.
        reconnectBuiltIn();
        q(QStringLiteral("delete from adm_user.users where s_name = '%1'; drop role %1").arg(name));
        QVERIFY(out.mainWindowShown);
        QCOMPARE(shown, sortedEntries(usable));
    }
    // The entries of a list in usableEntries()'s order: names sorted, the
    // journal's commands after them.
    static QString sortedEntries(const QString &list)
    {
        // The "+" journal commands are pulled out in their given order, the remaining names
        // sorted, and the commands appended. For example, "+Добавить N27 N14" becomes "N14 N27
        // +Добавить".
        QStringList names = list.split(u' ', Qt::SkipEmptyParts);
        QStringList commands = names.filter(QRegularExpression(QStringLiteral("^\\+")));
        for (const QString &c : commands)
            names.removeAll(c);
        names.sort();
        return (names + commands).join(u' ');
    }

    // A mistyped password is said with its reason and the login window
    // stays: the login kept, the password box empty and focused, and the
    // right password typed there logs in.
    void wrongPasswordThenTheRightOneLogsIn()
    {
        // Types the login and the wrong password as keys and gathers every message shown during
        // the attempt.
        const logintest::Outcome wrong = logintest::loginByKeys(QStringLiteral("master"), QStringLiteral("wrong"));
        QVERIFY(!wrong.mainWindowShown);
        QVERIFY(!shell::programEnded());
        QCOMPARE(wrong.messages.size(), 1);
        const platform::ShownMessage m = wrong.messages.first();
        // First line names the data source, second gives the reason; the server's SQLSTATE detail
        // follows further on.
        QCOMPARE(m.text.section(u'\n', 0, 0), QStringLiteral("Подключение к БД отсутсвует (Data Source: melvix_test)"));
        QVERIFY2(m.text.section(u'\n', 1, 1).startsWith(QStringLiteral("Неверный логин или пароль.")), qPrintable(m.text));
        QVERIFY2(m.text.contains(QStringLiteral("SQLSTATE: 28P01")), qPrintable(m.text));     // the detail
        QCOMPARE(m.title, QStringLiteral("Ошибка"));
        QCOMPARE(m.flags, 16);
        QVERIFY(Form23->isVisible());
        QCOMPARE(QApplication::activeWindow(), Form23);
        QCOMPARE(logintest::focused(), Form23->Edit2);
        QCOMPARE(Form23->Edit1->text(), QStringLiteral("master"));
        QVERIFY(Form23->Edit2->text().isEmpty());
        // the built-in account's connection is back for the next lookup
        QVERIFY(Form23->builtInAccountWorks());
        // current_user confirms that the session now in use is the built-in account again, not the
        // refused login.
        QCOMPARE(DataModule6->ADO_DB.query(QStringLiteral("select current_user"))->text(0, 0).toString(), QStringLiteral("sys"));

        // Clears the refused attempt's message, so right.messages holds only what the second try
        // showed.
        Seams::reset();
        // The focus is already in the emptied password box, so typing there and pressing Enter
        // reuses the kept login.
        logintest::typeKeys(QStringLiteral("master1"));
        const logintest::Outcome right = logintest::pressEnter();
        QVERIFY(right.mainWindowShown);
        QVERIFY2(right.messages.isEmpty(), qPrintable(right.messages.isEmpty() ? QString() : right.messages.first().text));
        QCOMPARE(Form45->UserLogin, QStringLiteral("master"));
        QCOMPARE(QString::number(Form45->UserId), q(QStringLiteral("select id from adm_user.users where s_name = 'master'")));
    }

    // The table of cases, in an administrator's session: only an
    // administrator's start moves the stamp.
    void handshake_data()
    {
        // The program's stamp is 20261212,3600, checked after the handshake. An older, equal or
        // missing stored stamp lets the program continue. A newer one refuses it, ends the program
        // and starts Timer1.
        QTest::addColumn<QString>("login");
        QTest::addColumn<int>("storedDate");
        QTest::addColumn<int>("storedTime");
        QTest::addColumn<bool>("emptyTable");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("afterwards");      // d,t in ver after the handshake
        // When the administrator continues, the program's stamp is written to ver, so "afterwards"
        // reads 20261212,3600 even when the row was a week older.
        QTest::newRow("a week older") << "admin" << 20261205 << 50000 << false << false << "20261212,3600";
        QTest::newRow("one second earlier") << "admin" << 20261212 << 3599 << false << false << "20261212,3600";
        QTest::newRow("equal") << "admin" << 20261212 << 3600 << false << false << "20261212,3600";
        // A stored stamp one second newer refuses the program and leaves ver as it was.
        QTest::newRow("one second newer") << "admin" << 20261212 << 3601 << false << true << "20261212,3601";
        QTest::newRow("a newer day") << "admin" << 20261213 << 0 << false << true << "20261213,0";
        // With ver empty the administrator's start inserts the program's stamp.
        QTest::newRow("no row") << "admin" << 0 << 0 << true << false << "20261212,3600";
        // Anybody else's newer build runs, and leaves the stamp as it was.
        QTest::newRow("built-in account, a week older") << "sys" << 20261205 << 50000 << false << false << "20261205,50000";
        QTest::newRow("guest, one second earlier") << "guest" << 20261212 << 3599 << false << false << "20261212,3599";
        QTest::newRow("guest, one second newer") << "guest" << 20261212 << 3601 << false << true << "20261212,3601";
    }
    void handshake()
    {
        QFETCH(QString, login);
        QFETCH(int, storedDate);
        QFETCH(int, storedTime);
        QFETCH(bool, emptyTable);
        QFETCH(bool, refused);
        QFETCH(QString, afterwards);
        // Each row starts from ver holding exactly one row, or none.
        if (emptyTable)
            q(QStringLiteral("delete from ver"));
        else
            q(QStringLiteral("delete from ver; insert into ver(d, t, delim) values (%1, %2, '.')").arg(storedDate).arg(storedTime));
        // The demo logins use their name followed by "1" as the password; the built-in account has
        // its own.
        connectAs(login, login == QLatin1String("sys") ? QStringLiteral("wadrelu") : login + QStringLiteral("1"));
        // Stopped beforehand, so Timer1 is active afterwards only if this handshake started it.
        Form23->Timer1->stop();
        shell::HandshakeResult r = shell::HandshakeResult::Continue;
        // The handshake runs as an action, as the program runs it.
        platform::runAction([&] { r = shell::runHandshake(); });
        // Any "Ошибка" message fails a row that should continue, and shows the message's text.
        for (const platform::ShownMessage &m : Seams::messages())
            if (m.title == QStringLiteral("Ошибка") && !refused)
                QFAIL(qPrintable(m.text));
        QCOMPARE(r == shell::HandshakeResult::Refused, refused);
        QCOMPARE(shell::programEnded(), refused);
        QCOMPARE(Form23->Timer1->isActive(), refused);
        // string_agg joins every row of ver, so a second row written beside the first would show
        // up too.
        QCOMPARE(q(QStringLiteral("select string_agg(d || ',' || t, ';') from ver")), afterwards);
        QCOMPARE(Form1->BuildDate, 20261212);
        QCOMPARE(Form1->BuildTime, 3600);
        if (refused) {
            QCOMPARE(Seams::lastMessage().text, QStringLiteral("Версия программы не соответсвует БД! Запустите программу через 5 мин."));
            QCOMPARE(Seams::lastMessage().flags, 16);
        } else {
            QVERIFY(Seams::messages().isEmpty());
            // SqlDecimalSeparator is taken from ver's delim; with no row it stays empty.
            QCOMPARE(DataModule6->SqlDecimalSeparator, emptyTable ? QString() : QStringLiteral("."));
        }
        Form23->Timer1->stop();
        // Puts back the standard row so the next row and later cases start from the program's own
        // stamp.
        q(QStringLiteral("delete from ver; insert into ver(d, t, delim) values (20261212, 3600, '.')"));
    }

    // A build stamped later than the database server's clock (a clock or
    // time zone set wrong where it was built) would lock every other build
    // out: the database refuses the stamp, the administrator's program runs
    // on and says so once per run.
    void buildLaterThanTheServersClockIsNotStamped()
    {
        // The stored stamp is older, so only the server-clock check can keep the stamp from being
        // written.
        q(QStringLiteral("delete from ver; insert into ver(d, t, delim) values (20261205, 0, '.')"));
        // Tomorrow by the server's own date, at the last second of the day, is later than the
        // server's clock whatever time zone the test machine is in.
        const QString tomorrow = q(QStringLiteral("select to_char(current_date + 1, 'YYYYMMDD')"));
        shell::setCurrentBuildStamp({tomorrow.toInt(), 86399});
        connectAs(QStringLiteral("admin"), QStringLiteral("admin1"));
        shell::HandshakeResult r = shell::HandshakeResult::Refused;
        QVERIFY(platform::runAction([&] { r = shell::runHandshake(); }));
        // Two handshakes in one run must still give a single warning.
        QVERIFY(platform::runAction([&] { r = shell::runHandshake(); }));
        // The fixture's stamp is put back before the checks, so a failing check does not leave the
        // later stamp for the next cases.
        shell::setCurrentBuildStamp(shelltest::kStamp);
        QVERIFY(r == shell::HandshakeResult::Continue);
        QVERIFY(!shell::programEnded());
        QCOMPARE(Seams::messages().size(), 1);
        QCOMPARE(Seams::messages().first().title, QStringLiteral("Внимание"));
        QVERIFY2(Seams::messages().first().text.contains(QStringLiteral("позже времени сервера")),
                 qPrintable(Seams::messages().first().text));
        // ver keeps the older stamp the test planted; the later build was not written.
        QCOMPARE(q(QStringLiteral("select d || ',' || t from ver")), QStringLiteral("20261205,0"));
        q(QStringLiteral("delete from ver; insert into ver(d, t, delim) values (20261212, 3600, '.')"));
    }

    // A separator planted in ver (here past the database's own check) never
    // reaches statement text: numbers are written with a point, the planted
    // statement does not run, and the user is told once.
    void plantedSeparatorIsNeitherPastedNorRepeated()
    {
        // The check constraint is dropped so delim can hold a whole statement; dollar quoting lets
        // the text carry its own single quotes.
        q(QStringLiteral("alter table ver drop constraint ver_delim_point_or_comma; "
                         "update ver set delim = $$.5 WHERE false; UPDATE stk_stocks.stock SET count=count-1 WHERE id=1; --$$"));
        // The stock count is taken first, to show afterwards that the statement in delim never
        // ran.
        const QString stockBefore = q(QStringLiteral("select count from stk_stocks.stock where id = 1"));
        platform::runAction([] { shell::runHandshake(); });
        platform::runAction([] { shell::runHandshake(); });
        // Two handshakes, one warning: the user is told once per run.
        QCOMPARE(Seams::messages().size(), 1);
        QCOMPARE(Seams::messages().first().title, QStringLiteral("Внимание"));
        QCOMPARE(Seams::messages().first().flags, 48);
        // an item save as "sys" composes its numbers through NormalizeDecimal
        QVERIFY(platform::runAction([] {
            // NormalizeDecimal turns "0,9" into the number text for the statement; massa reading
            // 0.90 shows a point was written, not the planted delim.
            DataModule6->cmd_all.SetCommandText(QStringLiteral("UPDATE cmn_inventory_items.inventory_items SET massa=")
                                                + DataModule6->NormalizeDecimal(QStringLiteral("0,9")) + QStringLiteral(" where id=101"));
            DataModule6->cmd_all.Execute();
        }));
        QCOMPARE(q(QStringLiteral("select massa::numeric(10,2) from cmn_inventory_items.inventory_items where id = 101")), QStringLiteral("0.90"));
        QCOMPARE(q(QStringLiteral("select count from stk_stocks.stock where id = 1")), stockBefore);
        // The delim and its check constraint are put back for the cases that follow.
        q(QStringLiteral("update ver set delim = '.'; "
                         "alter table ver add constraint ver_delim_point_or_comma check (delim in ('.', ','))"));
    }

    // "Очистить базу" belongs to administrators: for anybody else, the
    // built-in account reached with the password box's code included, the
    // item is off and choosing it asks nothing and empties nothing (the
    // database refuses the emptying itself too: tests/schema).
    void clearDatabaseRefusedToOrdinaryLogins_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        // The untouched password box reaches the built-in account, which must still be refused the
        // clearing.
        QTest::newRow("guest, password box untouched (the built-in account)") << "guest" << "4286";
        QTest::newRow("guest with its own password") << "guest" << "guest1";
    }
    void clearDatabaseRefusedToOrdinaryLogins()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        // A fingerprint of the working data: four row counts and a cost sum joined by "|",
        // compared before and after.
        const QString working = QStringLiteral(
            "select (select count(*) from mnf_app.app_doc) || '|' || (select count(*) from accounts_dep.smena)"
            " || '|' || (select count(*) from stk_stocks.stock) || '|' || (select count(*) from accounts_dep.h_tabel)"
            " || '|' || (select sum(cost_price) from cmn_inventory_items.inventory_items)");
        const QString before = q(working);
        bool shown = false;
        Form23->Edit1->setText(login);
        Form23->Edit2->setText(password);
        Seams::onNextModal([&](QDialog *d) {
            shown = d == Form1;
            // Yes is queued so that any question asked would be agreed to. The checks that no
            // message appeared and no data changed therefore cover both a missing question and a
            // missing emptying.
            Seams::answerNext(platform::idYes);
            Form1->N28->trigger();
            d->reject();
        });
        platform::click(platform::findButton(Form23, QStringLiteral("Вход")));
        QVERIFY(shown);
        QVERIFY(!Form1->N28->isEnabled());
        QVERIFY(Seams::messages().isEmpty());
        QCOMPARE(q(working), before);
        // No "cleared" copy schema may have been made.
        QCOMPARE(q(QStringLiteral("select count(*) from pg_namespace where nspname like 'cleared%'")), QStringLiteral("0"));
    }

    // The administrator's "Очистить базу" keeps a copy on the server; the
    // administrator brings it back from "Администрирование".
    void clearDatabase_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No keeps everything") << int(platform::idNo);
        QTest::newRow("Yes empties the working tables, restoring brings them back") << int(platform::idYes);
    }
    void clearDatabase()
    {
        QFETCH(int, answer);
        const QString working = QStringLiteral(
            "select (select count(*) from mnf_app.app_doc) || '|' || (select count(*) from accounts_dep.smena)"
            " || '|' || (select count(*) from stk_stocks.stock) || '|' || (select count(*) from accounts_dep.h_tabel)"
            " || '|' || (select sum(cost_price) from cmn_inventory_items.inventory_items)");
        const QString before = q(working);
        // The working tables must hold data, or an emptying could not be told apart from nothing
        // happening.
        QVERIFY(!before.startsWith(QStringLiteral("0|")));
        // Persons are counted apart, because the clearing must leave them in place.
        const QString persons = q(QStringLiteral("select count(*) from cmn_contractor.person"));
        // Logged in as the administrator: the item is on.
        QVERIFY(login_(QStringLiteral("admin"), QStringLiteral("admin1")).mainWindowShown);
        // Closing the main window inside login_ ended the program, so the flag and the recorded
        // messages are reset before the menu is used.
        shell::resetProgramEnded();
        Seams::reset();
        QVERIFY(Form1->N28->isEnabled());
        Seams::answerNext(answer);
        Form1->N28->trigger();
        // The question asked first; its flags are checked as the second message's reference.
        QCOMPARE(Seams::messages().first().text, QStringLiteral("Очистить базу?"));
        QCOMPARE(Seams::messages().first().title, QStringLiteral("Ошибка"));
        // "Нет" is the default button: Enter keeps the data.
        QCOMPARE(Seams::messages().first().flags, 20 | platform::mb::DefaultButton2);
        if (answer != platform::idYes) {
            QCOMPARE(Seams::messages().size(), 1);
            QCOMPARE(q(working), before);
            QVERIFY(!shell::programEnded());
            return;
        }
        // The copy is kept as a schema whose name begins "cleared"; the second message must name
        // it.
        const QString copy = q(QStringLiteral("select nspname from pg_namespace where nspname like 'cleared%'"));
        // Every count drops to 0 and the cost sum to 0.000000 after Yes.
        QCOMPARE(q(working), QStringLiteral("0|0|0|0|0.000000"));
        QCOMPARE(q(QStringLiteral("select count(*) from cmn_contractor.person")), persons);
        // Clearing ends the program.
        QVERIFY(shell::programEnded());
        QCOMPARE(Seams::messages().size(), 2);
        QVERIFY2(Seams::messages().at(1).text.contains(copy), qPrintable(Seams::messages().at(1).text));
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));

        // Next start: the administrator restores the copy.
        shell::resetProgramEnded();
        Seams::reset();
        int listed = -1;
        // "Очищенные данные" lists the copies; Yes is queued for the restore question before
        // "Восстановить" is clicked.
        Seams::onNextModal([&](QDialog *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Очищенные данные (82)"));
            listed = Form82->copies.RecordCount();
            Seams::answerNext(platform::idYes);
            platform::click(platform::findButton(d, QStringLiteral("Восстановить")));
            d->reject();
        });
        Form1->NCleared->trigger();
        // Exactly one copy is listed, the one just made.
        QCOMPARE(listed, 1);
        QCOMPARE(q(working), before);
        // Restoring brings back the working fingerprint and removes the copy schema.
        QCOMPARE(q(QStringLiteral("select count(*) from pg_namespace where nspname like 'cleared%'")), QStringLiteral("0"));
        QCOMPARE(Seams::messages().size(), 2);
        // The restore's question: Yes/No with "No" as the default button.
        QCOMPARE(Seams::messages().at(0).flags,
                 platform::mb::YesNo | platform::mb::IconQuestion | platform::mb::DefaultButton2);
        QVERIFY2(Seams::messages().at(1).text.startsWith(QStringLiteral("Данные восстановлены")),
                 qPrintable(Seams::messages().at(1).text));
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
    }

    // "Администрирование" → "Логины": the administrator adds a login for a
    // person, gives it a new password and disables it, as a user would.
    void loginsScreen()
    {
        // The process id in the name keeps concurrent runs apart.
        const QString name = QStringLiteral("t_scr_%1").arg(QCoreApplication::applicationPid());
        connectAs(QStringLiteral("admin"), QStringLiteral("admin1"));
        // Gives "can log in|member of the admin's own role" as 0 or 1.
        auto roleState = [&] {
            return q(QStringLiteral("select rolcanlogin::int || '|' || pg_has_role(rolname, public.own_role('admin'), 'MEMBER')::int"
                                    " from pg_roles where rolname = '%1'").arg(name));
        };
        // Gives the login's jobs as array text, then "t" or "f" for membership of the worker's own
        // role.
        auto jobs = [&] {
            return q(QStringLiteral("select public.login_jobs('%1')::text || '|' || case when pg_has_role('%1', "
                                    "public.own_role('worker'), 'MEMBER') then 't' else 'f' end").arg(name));
        };
        // A null login leaves the Логин box alone, as on the password screen, whose login is
        // read-only.
        auto fill = [](QDialog *e, const QString &login, const QString &password, const QString &again) {
            if (!login.isNull())
                platform::typeInto(platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Логин")), login);
            platform::typeInto(platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Пароль")), password);
            platform::typeInto(platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Пароль ещё раз")), again);
            platform::click(platform::findButton(e, QStringLiteral("Записать")));
        };
        int rowsBefore = -1;
        QStringList refusals;
        Seams::onNextModal([&](QDialog *list) {
            QCOMPARE(list->windowTitle(), QStringLiteral("Логины (81)"));
            rowsBefore = Form81->logins.RecordCount();
            // Passwords that differ: said, nothing sent, the screen stays.
            Seams::onNextModal([&](QDialog *e) {
                fill(e, name, QStringLiteral("pass one"), QStringLiteral("pass two"));
                // The mismatched passwords must give exactly one refusal, checked after the list
                // closes.
                refusals << Seams::lastMessage().text;
                QVERIFY(e->isVisible());
                // given two jobs with the login
                platform::click(platform::findButton(e, QStringLiteral("Кладовщик")));
                platform::click(platform::findButton(e, QStringLiteral("Бухгалтер")));
                fill(e, name, QStringLiteral("pass one"), QStringLiteral("pass one"));
            });
            platform::click(platform::findButton(list, QStringLiteral("Добавить")));
            QVERIFY(Form81->logins.Locate(QStringLiteral("s_login"), name));
            // Two jobs given, and no worker membership while the login holds a job.
            QCOMPARE(jobs(), QStringLiteral("{storekeeper,accountant}|f"));
            QCOMPARE(Form81->logins.FieldByName(QStringLiteral("s_jobs")).AsString(), QStringLiteral("Кладовщик, Бухгалтер"));
            // "Работы": the boxes show the jobs held; one off, another on
            Seams::onNextModal([&](QDialog *e) {
                QVERIFY(!platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Пароль"))->isVisible());
                QVERIFY(qobject_cast<QCheckBox *>(platform::findButton(e, QStringLiteral("Кладовщик")))->isChecked());
                platform::click(platform::findButton(e, QStringLiteral("Бухгалтер")));
                platform::click(platform::findButton(e, QStringLiteral("Офис")));
                platform::click(platform::findButton(e, QStringLiteral("Записать")));
            });
            platform::click(platform::findButton(list, QStringLiteral("Работы")));
            // Бухгалтер taken off and Офис put on leave {office,storekeeper}.
            QCOMPARE(jobs(), QStringLiteral("{office,storekeeper}|f"));
            // none ticked: the login holds no job and writes as before the jobs
            QVERIFY(Form81->logins.Locate(QStringLiteral("s_login"), name));
            Seams::onNextModal([&](QDialog *e) {
                platform::click(platform::findButton(e, QStringLiteral("Офис")));
                platform::click(platform::findButton(e, QStringLiteral("Кладовщик")));
                platform::click(platform::findButton(e, QStringLiteral("Записать")));
            });
            platform::click(platform::findButton(list, QStringLiteral("Работы")));
            // With no job ticked the login holds none and becomes a member of the worker role.
            QCOMPARE(jobs(), QStringLiteral("{}|t"));
            QVERIFY(Form81->logins.Locate(QStringLiteral("s_login"), name));
            Seams::onNextModal([&](QDialog *e) {
                QVERIFY(platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Логин"))->isReadOnly());
                fill(e, QString(), QStringLiteral("pass three"), QStringLiteral("pass three"));
            });
            // The password screen stores "pass three", tried below by logging in with it.
            platform::click(platform::findButton(list, QStringLiteral("Пароль")));
            QVERIFY(Form81->logins.Locate(QStringLiteral("s_login"), name));
            // "Отключить" asks first; Yes is queued before the click.
            Seams::answerNext(platform::idYes);
            platform::click(platform::findButton(list, QStringLiteral("Отключить")));
            list->reject();
        });
        Form1->NLogins->trigger();
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
        QVERIFY(rowsBefore >= 6);
        QCOMPARE(refusals, QStringList{QStringLiteral("Пароли не совпадают.")});
        // After disabling, the role can no longer log in and holds no admin membership.
        QCOMPARE(roleState(), QStringLiteral("0|0"));
        // The adm_user row is kept but marked inactive.
        QCOMPARE(q(QStringLiteral("select b_active::int from adm_user.users where s_name = '%1'").arg(name)), QStringLiteral("0"));
        // the password set last is the one stored (checked by enabling it again from psql)
        q(QStringLiteral("alter role %1 login").arg(name));
        connectAs(name, QStringLiteral("pass three"));
        // The role is dropped afterwards.
        q(QStringLiteral("drop role %1").arg(name));
    }

    // Bad input on the login screen: a login that is not a plain name is
    // refused with the screen's message before anything is sent; a password
    // is taken as typed, whatever it holds.
    void loginBadInput_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal");      // empty: the login is created
        // A valid name made unique per run with the process id.
        const QString plain = QStringLiteral("t_bad_%1").arg(QCoreApplication::applicationPid());
        const QString nameRule = QStringLiteral("Логин: латинские строчные буквы, цифры и \"_\", не длиннее 30 знаков, "
                                                "начинается с буквы.");
        QTest::newRow("quotes") << "o'brien" << "pass1" << nameRule;
        // Text shaped like a statement is refused by the name rule on the screen, before anything
        // reaches the server.
        QTest::newRow("a statement") << "x'); drop table ver; --" << "pass1" << nameRule;
        QTest::newRow("capitals") << "Ivanov" << "pass1" << nameRule;
        QTest::newRow("Cyrillic") << "иванов" << "pass1" << nameRule;
        // Blanks alone count as an empty field, not as a bad name.
        QTest::newRow("blanks only") << "   " << "pass1" << "Все поля должны быть заполнены!";
        QTest::newRow("a short password") << plain << "abc" << "Пароль должен быть не короче 4 знаков.";
        // Quotes, backslashes, outer blanks and an emoji are accepted as typed; logging in with
        // the very same string shows it reached the server unaltered.
        QTest::newRow("a password of quotes, backslashes, blanks, an emoji")
            << plain << QStringLiteral(" it's \\ \"x\"; -- \U0001F600 ") << "";
    }
    void loginBadInput()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        connectAs(QStringLiteral("admin"), QStringLiteral("admin1"));
        const QString roles = QStringLiteral("select count(*) from pg_roles");
        const QString before = q(roles);
        bool saved = false;
        Seams::onNextModal([&](QDialog *list) {
            Seams::onNextModal([&](QDialog *e) {
                platform::typeInto(platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Логин")), login);
                platform::typeInto(platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Пароль")), password);
                platform::typeInto(platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Пароль ещё раз")), password);
                platform::click(platform::findButton(e, QStringLiteral("Записать")));
                // A refused editor stays open, while a saved one closes itself. A still-visible
                // editor is rejected so the list's handler can go on.
                saved = !e->isVisible();
                if (e->isVisible())
                    e->reject();
            });
            platform::click(platform::findButton(list, QStringLiteral("Добавить")));
            list->reject();
        });
        Form1->NLogins->trigger();
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
        if (!refusal.isEmpty()) {
            QVERIFY(!saved);
            QCOMPARE(Seams::messages().size(), 1);
            QCOMPARE(Seams::lastMessage().text, refusal);
            // On a refusal the number of roles must not change.
            QCOMPARE(q(roles), before);
            return;
        }
        QVERIFY2(saved, qPrintable(Seams::messages().isEmpty() ? QString() : Seams::lastMessage().text));
        QVERIFY(Seams::messages().isEmpty());
        // the password works exactly as typed
        try {
            connectAs(login, password);
        } catch (const data::DbError &e) {
            QFAIL(qPrintable(e.message()));
        }
        // The built-in account is reconnected first, so the role being dropped is not the session
        // in use.
        reconnectBuiltIn();
        q(QStringLiteral("drop role %1").arg(login));
    }

private:
    // Forwards to login.
    LoginOutcome login_(const QString &name, const QString &password) { return login(name, password); }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
