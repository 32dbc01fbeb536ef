// The built-in account cannot take a site down. Its role belongs to the
// whole server, so a wrong password, a closed login or a used-up connection
// limit set there (by a site that switches the password box's code off, or
// by anybody) reaches every start: the login window still opens and the
// people's own logins work; the code is refused with its reason and another
// try. Settings put on the role (another search path, read-only
// transactions) cannot stop the program. These cases change the server's
// role `sys` and so run alone (RUN_SERIAL), restoring it after each.

#include "shell_fixture.h"
#include "login_keys.h"
#include "data/data_module.h"
#include "data/resultset.h"
#include "platform/action.h"
#include "platform/testing.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shift/journal.h"

#include <QtTest>

using platform::Seams;

class TestLoginBuiltIn : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    QString connLimit;

    QString q(const QString &sql, bool *ok = nullptr) { return db->psql(sql, ok); }

    // The built-in account as the installation leaves it.
    void repairBuiltIn()
    {
        q(QStringLiteral("alter role sys reset all; alter role sys login password 'wadrelu' connection limit %1; "
                         "grant connect on database \"%2\" to public")
              .arg(connLimit, db->name()));
        q(QStringLiteral("do $$ begin execute format('grant connect on database %I to %I', current_database(), "
                         "public.own_role('user')); end $$; select public.builtin_login_set(true)"));
    }

    void restart()
    {
        shell::setStartupArguments({db->dsn()});
        shell::resetProgramEnded();
        Seams::reset();
    }

    QString sessionValue(const QString &sql)
    {
        QString value;
        platform::runAction([&] { value = DataModule6->ADO_DB.query(sql)->text(0, 0).toString(); });
        return value;
    }

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-login-builtin-test");
        MELVIX_REQUIRE_DB(*db);
        connLimit = q(QStringLiteral("select rolconnlimit from pg_roles where rolname = 'sys'"));
        QVERIFY(!connLimit.isEmpty());
    }

    void cleanupTestCase()
    {
        if (db && db->available())
            repairBuiltIn();
        shelltest::stopProgram(db);
    }

    void init()
    {
        if (db && db->available())
            restart();
    }
    void cleanup()
    {
        if (db && db->available())
            repairBuiltIn();
    }

    void refused_data()
    {
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<QString>("why");       // in the code's refusal
        QTest::newRow("its password changed at the server") << "alter role sys password 'changed'"
                                                            << "её пароль на сервере не тот, что задан в программе";
        QTest::newRow("its login closed") << "alter role sys nologin" << "вход для неё закрыт";
        QTest::newRow("no right to connect to this database")
            << "revoke connect on database %DB% from public; "
               "do $$ begin execute format('revoke connect on database %I from %I', current_database(), "
               "public.own_role('user')); end $$; grant connect on database %DB% to master"
            << "ей не разрешено подключаться к этой базе данных";
        QTest::newRow("the site switched the code off")
            << "revoke connect on database %DB% from public; select public.builtin_login_set(false)"
            << "ей не разрешено подключаться к этой базе данных";
        QTest::newRow("its connections used up") << "alter role sys connection limit 0"
                                                 << "она заняла все допустимые для неё подключения";
    }
    // The program starts without the built-in account and a person's own
    // login works; the code is refused with the reason, for another try.
    void refused()
    {
        QFETCH(QString, breakIt);
        QFETCH(QString, why);
        bool ok = false;
        q(breakIt.replace(QStringLiteral("%DB%"), QLatin1Char('"') + db->name() + QLatin1Char('"')), &ok);
        QVERIFY(ok);

        QVERIFY(Form23->startConnection());
        QVERIFY(!shell::programEnded());
        QVERIFY(!Form23->builtInAccountWorks());
        QVERIFY(!DataModule6->ADO_DB.isOpen());
        QVERIFY(Seams::messages().isEmpty());
        // The main window's handshake timer finds nothing to ask yet.
        QVERIFY(platform::runAction([] { Form1->Timer1Timer(); }));
        QVERIFY(Seams::messages().isEmpty());

        // A person's own login: the window opens (its caption shows the
        // build), the login connects directly and is looked up in its own
        // session.
        Form23->hide();
        const logintest::Outcome out = logintest::loginByKeys(QStringLiteral("master"), QStringLiteral("master1"));
        QVERIFY2(out.messages.isEmpty(), qPrintable(out.messages.isEmpty() ? QString() : out.messages.first().text));
        QVERIFY2(out.failures.isEmpty(), qPrintable(out.failures.join(u'\n')));
        QVERIFY(out.mainWindowShown);
        QCOMPARE(Form23->windowTitle(), QStringLiteral("Авторизация (build: 20261212.3600)"));
        QCOMPARE(Form45->UserLogin, QStringLiteral("master"));
        QCOMPARE(QStringLiteral("%1,%2").arg(Form45->UserId).arg(Form45->PersonId),
                 q(QStringLiteral("select id || ',' || id_person from adm_user.users where s_name = 'master'")));
        QVERIFY(Form45->ui.Button5->isEnabled());       // master's rights, as with the built-in account

        // Next start: the password box's code.
        restart();
        QVERIFY(Form23->startConnection());
        Form23->hide();
        const logintest::Outcome code = logintest::loginByKeys(QStringLiteral("anybody"), QStringLiteral("4286"));
        QVERIFY(!code.mainWindowShown);
        QVERIFY(!shell::programEnded());
        QCOMPARE(code.messages.size(), 1);
        const platform::ShownMessage m = code.messages.first();
        QCOMPARE(m.title, QStringLiteral("Ошибка"));
        QCOMPARE(m.text.section(u'\n', 0, 0), QStringLiteral("Подключение к БД отсутсвует (Data Source: melvix_test)"));
        QVERIFY2(m.text.section(u'\n', 1, 1).startsWith(QStringLiteral("Вход по коду недоступен: ")), qPrintable(m.text));
        QVERIFY2(m.text.section(u'\n', 1, 1).contains(why), qPrintable(m.text));
        QCOMPARE(logintest::focused(), Form23->Edit2);
        QVERIFY(Form23->Edit2->text().isEmpty());
        // ... and the person's own password there logs in.
        Seams::reset();
        const logintest::Outcome own = logintest::loginByKeys(QStringLiteral("master"), QStringLiteral("master1"));
        QVERIFY(own.mainWindowShown);
        QVERIFY(own.messages.isEmpty());
    }

    void hostileSettings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::newRow("a search path elsewhere") << "search_path = nowhere";
        QTest::newRow("read-only transactions") << "default_transaction_read_only = on";
        QTest::newRow("serializable transactions") << "default_transaction_isolation = serializable";
        QTest::newRow("a statement timeout of a millisecond") << "statement_timeout = 1";
    }
    // Settings put on the built-in account's role: the program sets its own
    // at connection and works with the code as before.
    void hostileSettings()
    {
        QFETCH(QString, setting);
        q(QStringLiteral("alter role sys set %1").arg(setting));
        QVERIFY(Form23->startConnection());
        QVERIFY(Form23->builtInAccountWorks());
        Form23->hide();
        const logintest::Outcome out = logintest::loginByKeys(QStringLiteral("anybody"), QStringLiteral("4286"));
        QVERIFY2(out.messages.isEmpty(), qPrintable(out.messages.isEmpty() ? QString() : out.messages.first().text));
        QVERIFY2(out.failures.isEmpty(), qPrintable(out.failures.join(u'\n')));
        QVERIFY(out.mainWindowShown);
        QCOMPARE(Form45->UserLogin, QStringLiteral("sys"));
        QCOMPARE(sessionValue(QStringLiteral("select current_user")), QStringLiteral("sys"));
        QCOMPARE(sessionValue(QStringLiteral("show search_path")), QStringLiteral("public"));
        QCOMPARE(sessionValue(QStringLiteral("show transaction_read_only")), QStringLiteral("off"));
        QCOMPARE(sessionValue(QStringLiteral("show transaction_isolation")), QStringLiteral("read committed"));
        // a save as the code's account is written
        QVERIFY(platform::runAction([] {
            DataModule6->cmd_all.SetCommandText(
                QStringLiteral("update cmn_inventory_items.inventory_items set massa = 0.75 where id = 101"));
            DataModule6->cmd_all.Execute();
        }));
        QVERIFY(Seams::messages().isEmpty());
        QCOMPARE(q(QStringLiteral("select massa::numeric(10,2) from cmn_inventory_items.inventory_items where id = 101")),
                 QStringLiteral("0.75"));
    }
};

QTEST_MAIN(TestLoginBuiltIn)
#include "tst_login_builtin.moc"
