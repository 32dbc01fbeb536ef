// Start-up, login, the build-version handshake and the main window, driven
// as a user would against a private copy of the demo database.

#include "shell_fixture.h"
#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "shell/build_stamp.h"
#include "shell/forms.h"
#include "shell/handshake.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shift/journal.h"

#include <QMenu>
#include <QTimer>
#include <QtTest>

using platform::Seams;

class TestLogin : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDb> db;
    QString q(const QString &sql) { return db->psql(sql); }

    // Back to the built-in account between cases.
    void reconnectBuiltIn()
    {
        connectAs(QStringLiteral("sys"), QStringLiteral("wadrelu"));
        shell::resetProgramEnded();
    }
    void connectAs(const QString &login, const QString &password)
    {
        DataModule6->ADO_DB.close();
        DataModule6->ADO_DB.setConnectionString(db->connectionString(login, password));
        DataModule6->ADO_DB.open();
    }

    struct LoginOutcome {
        bool mainWindowShown = false;
        QString mainCaption;
        int actionDepthInMainWindow = -1;   // the login's action must be over by then
    };
    // Types a login and password and presses "Вход"; the main window, if it
    // opens, is closed at once.
    LoginOutcome login(const QString &name, const QString &password)
    {
        LoginOutcome out;
        Form23->Edit1->setText(name);
        Form23->Edit2->setText(password);
        Seams::onNextModal([&out](QDialog *d) {
            out.mainWindowShown = d == Form1;
            out.mainCaption = d->windowTitle();
            out.actionDepthInMainWindow = DataModule6->ADO_DB.actionDepth();
            d->reject();
        });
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
        if (db && db->available())
            reconnectBuiltIn();
    }

    void captionsAfterStart()
    {
        QCOMPARE(Form1->windowTitle(), QStringLiteral("MELVIX.ERP (Data Source: melvix_test)"));
        QCOMPARE(Form23->Edit2->text(), QStringLiteral("4286"));
        QVERIFY(Form23->Button1->isDefault());
        QVERIFY(!Form23->ComboBox1->currentText().isEmpty());
    }

    void masterCodeLogsInWithBuiltInAccount()
    {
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
    }

    void demoUserGetsIdsAndRights_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("hasUserRow");
        QTest::addColumn<bool>("addEnabled");
        QTest::addColumn<bool>("referenceMenu");
        QTest::addColumn<bool>("gridEnabled");
        QTest::newRow("privileged master") << "master" << "master1" << true << false << false << true;
        QTest::newRow("econom") << "econom" << "econom1" << true << false << false << false;
        QTest::newRow("planner, blanks around") << "  planner  " << "planner1" << true << true << true << true;
        QTest::newRow("no adm_user row") << "guest" << "guest1" << false << true << true << true;
        // The guide's shift master records output: "Добавить" is on.
        QTest::newRow("shift master") << "smena" << "smena1" << true << true << true << true;
        QTest::newRow("storekeeper") << "store" << "store1" << true << true << true << true;
    }
    void demoUserGetsIdsAndRights()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, hasUserRow);
        QFETCH(bool, addEnabled);
        QFETCH(bool, referenceMenu);
        QFETCH(bool, gridEnabled);
        const LoginOutcome out = login_(login, password);
        QVERIFY(out.mainWindowShown);
        QCOMPARE(Form45->UserLogin, login.trimmed());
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
        // The day lists hide nothing but rows marked "ta".
        QCOMPARE(DataModule6->Smena1.Param(QStringLiteral("OK")).toString(), QStringLiteral("ta"));
    }

    void wrongPasswordEndsTheProgram()
    {
        const LoginOutcome out = login_(QStringLiteral("master"), QStringLiteral("wrong"));
        QVERIFY(!out.mainWindowShown);
        QVERIFY(shell::programEnded());
        const platform::ShownMessage m = Seams::lastMessage();
        QCOMPARE(m.text, QStringLiteral("Подключение к БД отсутсвует (Data Source: melvix_test)"));
        QCOMPARE(m.title, QStringLiteral("Ошибка"));
        QCOMPARE(m.flags, 16);
    }

    void handshake_data()
    {
        QTest::addColumn<int>("storedDate");
        QTest::addColumn<int>("storedTime");
        QTest::addColumn<bool>("emptyTable");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("afterwards");      // d,t in ver after the handshake
        QTest::newRow("a week older") << 20261205 << 50000 << false << false << "20261212,3600";
        QTest::newRow("one second earlier") << 20261212 << 3599 << false << false << "20261212,3600";
        QTest::newRow("equal") << 20261212 << 3600 << false << false << "20261212,3600";
        QTest::newRow("one second newer") << 20261212 << 3601 << false << true << "20261212,3601";
        QTest::newRow("a newer day") << 20261213 << 0 << false << true << "20261213,0";
        QTest::newRow("no row") << 0 << 0 << true << false << "20261212,3600";
    }
    void handshake()
    {
        QFETCH(int, storedDate);
        QFETCH(int, storedTime);
        QFETCH(bool, emptyTable);
        QFETCH(bool, refused);
        QFETCH(QString, afterwards);
        if (emptyTable)
            q(QStringLiteral("delete from ver"));
        else
            q(QStringLiteral("delete from ver; insert into ver(d, t, delim) values (%1, %2, '.')").arg(storedDate).arg(storedTime));
        Form23->Timer1->stop();
        shell::HandshakeResult r = shell::HandshakeResult::Continue;
        platform::runAction([&] { r = shell::runHandshake(); });
        for (const platform::ShownMessage &m : Seams::messages())
            if (m.title == QStringLiteral("Ошибка") && !refused)
                QFAIL(qPrintable(m.text));
        QCOMPARE(r == shell::HandshakeResult::Refused, refused);
        QCOMPARE(shell::programEnded(), refused);
        QCOMPARE(Form23->Timer1->isActive(), refused);
        QCOMPARE(q(QStringLiteral("select string_agg(d || ',' || t, ';') from ver")), afterwards);
        QCOMPARE(Form1->BuildDate, 20261212);
        QCOMPARE(Form1->BuildTime, 3600);
        if (refused) {
            QCOMPARE(Seams::lastMessage().text, QStringLiteral("Версия программы не соответсвует БД! Запустите программу через 5 мин."));
            QCOMPARE(Seams::lastMessage().flags, 16);
        } else {
            QVERIFY(Seams::messages().isEmpty());
            QCOMPARE(DataModule6->SqlDecimalSeparator, emptyTable ? QString() : QStringLiteral("."));
        }
        Form23->Timer1->stop();
        q(QStringLiteral("delete from ver; insert into ver(d, t, delim) values (20261212, 3600, '.')"));
    }

    // Ordinary logins cannot write ver; their handshake stamps it through
    // the database function all the same.
    void handshakeOfAnOrdinaryLoginStamps()
    {
        q(QStringLiteral("delete from ver; insert into ver(d, t, delim) values (20261205, 0, '.')"));
        connectAs(QStringLiteral("guest"), QStringLiteral("guest1"));
        shell::HandshakeResult r = shell::HandshakeResult::Refused;
        QVERIFY(platform::runAction([&] { r = shell::runHandshake(); }));
        QVERIFY(r == shell::HandshakeResult::Continue);
        QVERIFY(Seams::messages().isEmpty());
        QCOMPARE(q(QStringLiteral("select d || ',' || t || ',' || delim from ver")), QStringLiteral("20261212,3600,."));
        q(QStringLiteral("delete from ver; insert into ver(d, t, delim) values (20261212, 3600, '.')"));
    }

    // A separator planted in ver (here past the database's own check) never
    // reaches statement text: numbers are written with a point, the planted
    // statement does not run, and the user is told once.
    void plantedSeparatorIsNeitherPastedNorRepeated()
    {
        q(QStringLiteral("alter table ver drop constraint ver_delim_point_or_comma; "
                         "update ver set delim = $$.5 WHERE false; UPDATE stk_stocks.stock SET count=count-1 WHERE id=1; --$$"));
        const QString stockBefore = q(QStringLiteral("select count from stk_stocks.stock where id = 1"));
        platform::runAction([] { shell::runHandshake(); });
        platform::runAction([] { shell::runHandshake(); });
        QCOMPARE(Seams::messages().size(), 1);
        QCOMPARE(Seams::messages().first().title, QStringLiteral("Внимание"));
        QCOMPARE(Seams::messages().first().flags, 48);
        // an item save as "sys" composes its numbers through NormalizeDecimal
        QVERIFY(platform::runAction([] {
            DataModule6->cmd_all.SetCommandText(QStringLiteral("UPDATE cmn_inventory_items.inventory_items SET massa=")
                                                + DataModule6->NormalizeDecimal(QStringLiteral("0,9")) + QStringLiteral(" where id=101"));
            DataModule6->cmd_all.Execute();
        }));
        QCOMPARE(q(QStringLiteral("select massa::numeric(10,2) from cmn_inventory_items.inventory_items where id = 101")), QStringLiteral("0.90"));
        QCOMPARE(q(QStringLiteral("select count from stk_stocks.stock where id = 1")), stockBefore);
        q(QStringLiteral("update ver set delim = '.'; "
                         "alter table ver add constraint ver_delim_point_or_comma check (delim in ('.', ','))"));
    }

    // "Очистить базу" belongs to administrators: for anybody else the
    // database refuses and the refusal reaches the error display.
    void clearDatabaseRefusedToOrdinaryLogins()
    {
        const QString working = QStringLiteral(
            "select (select count(*) from mnf_app.app_doc) || '|' || (select count(*) from accounts_dep.smena)"
            " || '|' || (select count(*) from stk_stocks.stock) || '|' || (select count(*) from accounts_dep.h_tabel)"
            " || '|' || (select sum(cost_price) from cmn_inventory_items.inventory_items)");
        const QString before = q(working);
        connectAs(QStringLiteral("guest"), QStringLiteral("guest1"));
        Seams::answerNext(platform::idYes);
        Form1->N28->trigger();
        QCOMPARE(Seams::messages().size(), 2);
        QCOMPARE(Seams::messages().first().flags, 20 | platform::mb::DefaultButton2);
        const platform::ShownMessage refusal = Seams::messages().at(1);
        QCOMPARE(refusal.title, QStringLiteral("Ошибка"));
        // The Russian sentence first, the server's refusal as detail.
        QVERIFY2(refusal.text.startsWith(QStringLiteral("Недостаточно прав для этого действия.")), qPrintable(refusal.text));
        QVERIFY2(refusal.text.contains(QStringLiteral("permission denied for function truncate_tables"))
                     && refusal.text.contains(QStringLiteral("42501")),
                 qPrintable(refusal.text));
        QCOMPARE(q(working), before);
        QVERIFY(!shell::programEnded());
    }

    void clearDatabase_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No keeps everything") << int(platform::idNo);
        QTest::newRow("Yes empties the working tables") << int(platform::idYes);
    }
    void clearDatabase()
    {
        QFETCH(int, answer);
        const QString working = QStringLiteral(
            "select (select count(*) from mnf_app.app_doc) + (select count(*) from accounts_dep.smena)"
            " + (select count(*) from stk_stocks.stock) + (select count(*) from accounts_dep.h_tabel)");
        const QString before = q(working);
        QVERIFY(before.toInt() > 0);
        const QString persons = q(QStringLiteral("select count(*) from cmn_contractor.person"));
        Seams::answerNext(answer);
        Form1->N28->trigger();
        QCOMPARE(Seams::messages().size(), 1);
        QCOMPARE(Seams::messages().first().text, QStringLiteral("Очистить базу?"));
        QCOMPARE(Seams::messages().first().title, QStringLiteral("Ошибка"));
        // "Нет" is the default button: Enter keeps the data.
        QCOMPARE(Seams::messages().first().flags, 20 | platform::mb::DefaultButton2);
        if (answer == platform::idYes) {
            QCOMPARE(q(working), QStringLiteral("0"));
            QCOMPARE(q(QStringLiteral("select count(*) from cmn_inventory_items.inventory_items where cost_price <> 0")), QStringLiteral("0"));
            QVERIFY(shell::programEnded());
        } else {
            QCOMPARE(q(working), before);
            QVERIFY(!shell::programEnded());
        }
        QCOMPARE(q(QStringLiteral("select count(*) from cmn_contractor.person")), persons);
    }

private:
    LoginOutcome login_(const QString &name, const QString &password) { return login(name, password); }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
