// Connection failures say what failed. The first line is the same for all
// ("Подключение к БД отсутсвует (Data Source: …)"); the reason below it tells
// a mistyped password from a stopped server, a misspelt data source or a
// database that is not this program's. A refused account gets another try;
// anything else ends the program after the message.

#include "shell_fixture.h"
#include "login_keys.h"
#include "data/data_module.h"
#include "platform/action.h"
#include "platform/testing.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shift/journal.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

using platform::Seams;

class TestLoginFailures : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    QString other;      // a database of the cluster that is not this program's

    QString q(const QString &sql) { return db->psql(sql); }
    QString onServer(const QString &sql)
    {
        QProcess p;
        p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                         QStringLiteral("-t"), QStringLiteral("-d"), QStringLiteral("postgres"),
                                         QStringLiteral("-c"), sql});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Another data source in the test's odbc.ini: the copy's, with one
    // setting changed.
    void addDataSource(const QString &name, const QString &key, const QString &value)
    {
        const QString path = qEnvironmentVariable("ODBCINI");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        f.close();
        QStringList section{QLatin1Char('[') + name + QLatin1Char(']')};
        bool in = false;
        for (const QString &line : lines) {
            if (line.trimmed().startsWith(u'[')) {
                in = line.trimmed() == QLatin1Char('[') + db->dsn() + QLatin1Char(']');
                continue;
            }
            if (!in || line.trimmed().isEmpty())
                continue;
            section << (line.section(u'=', 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0
                            ? key + QStringLiteral(" = ") + value
                            : line);
        }
        QVERIFY(f.open(QIODevice::Append | QIODevice::Text));
        f.write(("\n" + section.join(u'\n') + "\n").toUtf8());
    }

    // Back to the working start: the copy's data source, the built-in account.
    void restart()
    {
        shell::setStartupArguments({db->dsn()});
        shell::resetProgramEnded();
        QVERIFY(Form23->startConnection());
        QVERIFY(Form23->builtInAccountWorks());
        Seams::reset();
    }

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-login-failures-test");
        MELVIX_REQUIRE_DB(*db);
        QVERIFY(Form23->isVisible());
        addDataSource(QStringLiteral("melvix_closed"), QStringLiteral("Port"), QStringLiteral("1"));
        addDataSource(QStringLiteral("melvix_nodb"), QStringLiteral("Database"), db->name() + QStringLiteral("_gone"));
        other = db->name() + QStringLiteral("_other");
        onServer(QStringLiteral("create database \"%1\"").arg(other));
        addDataSource(QStringLiteral("melvix_other"), QStringLiteral("Database"), other);
    }

    void cleanupTestCase()
    {
        if (!other.isEmpty())
            onServer(QStringLiteral("drop database if exists \"%1\" with (force)").arg(other));
        shelltest::stopProgram(db);
    }

    void init()
    {
        if (db && db->available())
            restart();
    }

    // The program starts with the arguments given: every failure is named
    // under the first line, the server's own text goes under the details,
    // and the program ends.
    void atStart_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("prepare");       // SQL in the other database first
        QTest::addColumn<QString>("reason");        // the second line starts so
        QTest::newRow("a misspelt data source") << "melvix_tset" << ""
                                                << "Источник данных «melvix_tset» не найден в настройках ODBC";
        QTest::newRow("a stopped server (nobody on the port)")
            << "melvix_closed" << "" << "Сервер базы данных недоступен по адресу localhost:1:";
        QTest::newRow("no such database on the server") << "melvix_nodb" << ""
                                                        << "На сервере базы данных (localhost:%PORT%) нет базы данных «%NAME%_gone»";
        QTest::newRow("an empty database") << "melvix_other" << ""
                                           << "База данных «%NAME%_other» (Data Source: melvix_other) пуста";
        QTest::newRow("another system's database")
            << "melvix_other" << "create table public.orders (id int, customer text)"
            << "База данных «%NAME%_other» (Data Source: melvix_other) не является базой MELVIX.ERP";
    }
    void atStart()
    {
        QFETCH(QString, source);
        QFETCH(QString, prepare);
        QFETCH(QString, reason);
        reason.replace(QStringLiteral("%PORT%"), qEnvironmentVariable("PGPORT")).replace(QStringLiteral("%NAME%"), db->name());
        if (!prepare.isEmpty()) {
            QProcess p;
            p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), other,
                                             QStringLiteral("-c"), prepare});
            QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
        }
        shell::setStartupArguments({source});
        QVERIFY(!Form23->startConnection());
        QVERIFY(shell::programEnded());
        QVERIFY(!DataModule6->ADO_DB.isOpen());
        QCOMPARE(Seams::messages().size(), 1);
        const platform::ShownMessage m = Seams::lastMessage();
        QCOMPARE(m.title, QStringLiteral("Ошибка"));
        QCOMPARE(m.flags, 16);
        QCOMPARE(m.text.section(u'\n', 0, 0), QStringLiteral("Подключение к БД отсутсвует (Data Source: %1)").arg(source));
        QVERIFY2(m.text.section(u'\n', 1, 1).startsWith(reason), qPrintable(m.text));
    }

    // At "Вход", keys typed as a person types them: a refused account keeps
    // the window for another try (the login kept, the password box empty and
    // focused); a server gone meanwhile ends the program.
    void atLogin_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sourceAtLogin");     // the data source "Вход" meets
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("again");
        const QString wrong = QStringLiteral("Неверный логин или пароль.");
        QTest::newRow("a wrong password") << "master" << "master2" << "" << wrong << true;
        QTest::newRow("an unknown login") << "mastre" << "master1" << "" << wrong << true;
        QTest::newRow("no password") << "master" << "" << "" << wrong << true;
        QTest::newRow("a closed login") << "%CLOSED%" << "closed1" << ""
                                        << "Вход с этим логином закрыт администратором." << true;
        QTest::newRow("the server stopped since the start") << "master" << "master1" << "melvix_closed"
                                                            << "Сервер базы данных недоступен по адресу localhost:1:" << false;
    }
    void atLogin()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, sourceAtLogin);
        QFETCH(QString, reason);
        QFETCH(bool, again);
        const QString closed = QStringLiteral("t_closed_%1").arg(QCoreApplication::applicationPid());
        if (login == QLatin1String("%CLOSED%")) {
            login = closed;
            q(QStringLiteral("drop role if exists %1; create role %1 nologin password 'closed1'").arg(closed));
        }
        if (!sourceAtLogin.isEmpty())
            shell::setStartupArguments({sourceAtLogin});
        const QString source = sourceAtLogin.isEmpty() ? db->dsn() : sourceAtLogin;
        const logintest::Outcome out = logintest::loginByKeys(login, password);
        q(QStringLiteral("drop role if exists %1").arg(closed));
        QVERIFY(!out.mainWindowShown);
        QVERIFY2(out.failures.isEmpty(), qPrintable(out.failures.join(u'\n')));
        QCOMPARE(out.messages.size(), 1);
        const platform::ShownMessage m = out.messages.first();
        QCOMPARE(m.title, QStringLiteral("Ошибка"));
        QCOMPARE(m.text.section(u'\n', 0, 0), QStringLiteral("Подключение к БД отсутсвует (Data Source: %1)").arg(source));
        QVERIFY2(m.text.section(u'\n', 1, 1).startsWith(reason), qPrintable(m.text));
        QCOMPARE(shell::programEnded(), !again);
        if (!again)
            return;
        QVERIFY(Form23->isVisible());
        QCOMPARE(QApplication::activeWindow(), Form23);
        QCOMPARE(logintest::focused(), Form23->Edit2);
        QCOMPARE(Form23->Edit1->text(), login);
        QVERIFY(Form23->Edit2->text().isEmpty());
        // the next try: the login box corrected, the right password
        const logintest::Outcome next = logintest::loginByKeys(QStringLiteral("master"), QStringLiteral("master1"));
        QVERIFY(next.mainWindowShown);
        QVERIFY(next.messages.isEmpty());
        QCOMPARE(Form45->UserLogin, QStringLiteral("master"));
    }

    // "Вход" pressed while the program still creates its windows (a box
    // shown during the start runs an event loop) finds the journal window
    // missing: it says so and the window stays for the next press.
    void loginBeforeTheWindowsExist()
    {
        TForm45 *journal = Form45;
        Form45 = nullptr;
        const logintest::Outcome early = logintest::loginByKeys(QStringLiteral("master"), QStringLiteral("master1"));
        Form45 = journal;
        QVERIFY(!early.mainWindowShown);
        QVERIFY(!shell::programEnded());
        QCOMPARE(early.messages.size(), 1);
        QCOMPARE(early.messages.first().title, QStringLiteral("Сообщение"));
        QVERIFY(Form23->isVisible());
        QVERIFY(logintest::pressEnter().mainWindowShown);
        QCOMPARE(Form45->UserLogin, QStringLiteral("master"));
    }
};

QTEST_MAIN(TestLoginFailures)
#include "tst_login_failures.moc"
