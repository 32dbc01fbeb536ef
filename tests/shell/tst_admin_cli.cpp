// The administrator's login commands on the command line: a login created
// for a person, given a new password and disabled, each checked by logging
// in with psql; refusals and wrong command lines with their messages and
// exit status.

#include "common/testdb.h"
#include "data/connection.h"
#include "data/conninfo.h"
#include "shell/admin_cli.h"

#include <QProcess>
#include <QtTest>

// Runs the administrator commands in-process against a test database and checks their effect with
// psql; each test needs that database.
class TestAdminCli : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // The process id keeps the role name apart from runs in other processes on the same server.
    QString login = QStringLiteral("t_cli_%1").arg(QCoreApplication::applicationPid());

    // code stays empty when the arguments are no administrator command; otherwise it is the exit
    // status, with 0 for success, 1 for a refusal and 2 for a wrong command line.
    struct Outcome {
        std::optional<int> code;
        QString out, err;
    };
    // Runs the command line as the given account (--db with a libpq string).
    Outcome run(QStringList args, const QString &account = QStringLiteral("admin"),
                const QString &password = QStringLiteral("admin1"))
    {
        // The connection string uses PGHOST and PGPORT from the environment and the test
        // database's name, with the given account, admin/admin1 unless a test asks for another.
        args << QStringLiteral("--db")
             << QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                    .arg(qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT"), db->name(), account, password);
        Outcome o;
        QTextStream out(&o.out), err(&o.err);
        // The prompt always answers with an empty string, so tests that need a password set
        // MELVIX_LOGIN_PASSWORD before calling.
        o.code = shell::runAdminCommand(args, out, err, [](const QString &) { return QString(); });
        // QTextStream buffers its output, and without the flushes out and err could still be empty
        // when compared.
        out.flush();
        err.flush();
        return o;
    }
    // Whether the login connects with the password (psql, as a user would).
    bool connects(const QString &password)
    {
        return db->connectsAs(login, password);
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDb>();
        MELVIX_REQUIRE_DB(*db);
    }
    void cleanupTestCase()
    {
        // PostgreSQL refuses to drop a role that still owns objects, so drop owned comes first;
        // nothing is done when no database was available.
        if (db && db->available())
            db->psql(QStringLiteral("drop owned by %1; drop role if exists %1").arg(login));
        db.reset();
    }

    // Ordinary start-up arguments give no value, so no prompt is needed and null is passed.
    void otherArgumentsAreNoCommand()
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        QVERIFY(!shell::runAdminCommand({QStringLiteral("melvix_erp_dev")}, o, e, nullptr));
        QVERIFY(!shell::runAdminCommand({QStringLiteral("server"), QStringLiteral("db")}, o, e, nullptr));
    }

    void wrongCommandLines_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no login") << QStringList{"--login-add"} << "После --login-add нужен логин.";
        QTest::newRow("two commands") << QStringList{"--login-add", "a1", "--login-disable", "a1"} << "Указано больше одной команды.";
        QTest::newRow("person not a number") << QStringList{"--login-add", "a1", "--person", "x"} << "После --person нужен код сотрудника (целое число).";
        QTest::newRow("person without adding") << QStringList{"--login-disable", "a1", "--person", "3"} << "--person относится только к --login-add.";
        QTest::newRow("unknown option") << QStringList{"--login-disable", "a1", "--force"} << "Неизвестный параметр: --force";
        QTest::newRow("job without a name") << QStringList{"--login-add", "a1", "--job"} << "После --job нужна работа.";
        QTest::newRow("job without adding or jobs") << QStringList{"--login-password", "a1", "--job", "office"} << "--job относится только к --login-add и --login-jobs.";
        QTest::newRow("limit without a number") << QStringList{"--login-limit", "a1"} << "После --login-limit нужны логин и число подключений.";
        QTest::newRow("limit not a number") << QStringList{"--login-limit", "a1", "many"} << "После --login-limit нужны логин и число подключений.";
        QTest::newRow("code neither on nor off") << QStringList{"--builtin-login", "maybe"} << "После --builtin-login нужно on или off.";
        QTest::newRow("a repair's limit elsewhere") << QStringList{"--login-end", "a1", "--limit", "5"} << "--limit относится только к --login-repair.";
        QTest::newRow("db without a value") << QStringList{"--login-sessions", "--db"} << "После --db нужно имя источника данных или строка подключения.";
    }
    // Every wrong line exits with 2, and its message comes first, followed by the usage text.
    void wrongCommandLines()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QString out, err;
        QTextStream o(&out), e(&err);
        QCOMPARE(shell::runAdminCommand(args, o, e, nullptr), std::optional<int>(2));
        e.flush();
        QVERIFY2(err.startsWith(message), qPrintable(err));
        QVERIFY(err.contains(QStringLiteral("Использование:")));
    }

    // One login through its life: created for a person, a new password,
    // disabled. The password comes from MELVIX_LOGIN_PASSWORD.
    void loginLife()
    {
        // The command reads the new password from this variable, as the prompt answers empty.
        qputenv("MELVIX_LOGIN_PASSWORD", "first pass");
        Outcome o = run({QStringLiteral("--login-add"), login, QStringLiteral("--person"), QStringLiteral("3")});
        QCOMPARE(o.code, std::optional<int>(0));
        QVERIFY2(o.out.startsWith(QStringLiteral("Логин %1 создан (пользователь ").arg(login)), qPrintable(o.out + o.err));
        QVERIFY(connects(QStringLiteral("first pass")));
        // the server got a hash, never the password
        QCOMPARE(db->psql(QStringLiteral("select rolpassword like 'SCRAM-SHA-256$%' from pg_authid where rolname = '%1'").arg(login)),
                 QStringLiteral("t"));
        // The users row links the new login to person 3, as --person asked.
        QCOMPARE(db->psql(QStringLiteral("select id_person from adm_user.users where s_name = '%1'").arg(login)),
                 QStringLiteral("3"));

        qputenv("MELVIX_LOGIN_PASSWORD", "second-pass");
        o = run({QStringLiteral("--login-password"), login});
        QCOMPARE(o.code, std::optional<int>(0));
        QCOMPARE(o.out.trimmed(), QStringLiteral("Пароль логина %1 изменён.").arg(login));
        // After the change, only the new password connects.
        QVERIFY(!connects(QStringLiteral("first pass")));
        QVERIFY(connects(QStringLiteral("second-pass")));

        o = run({QStringLiteral("--login-disable"), login});
        QCOMPARE(o.code, std::optional<int>(0));
        QCOMPARE(o.out.trimmed(), QStringLiteral("Логин %1 отключён.").arg(login));
        // A disabled login can no longer connect even with its current password.
        QVERIFY(!connects(QStringLiteral("second-pass")));
        qunsetenv("MELVIX_LOGIN_PASSWORD");
    }

    // Jobs: given with the new login, changed, taken away; a job of no such
    // name leaves the login as it was (created or not: one action).
    void loginJobs()
    {
        const QString name = login + QStringLiteral("_j");
        // The jobs are read back as a PostgreSQL array literal, in the order given.
        const auto jobs = [&] { return db->psql(QStringLiteral("select public.login_jobs('%1')").arg(name)); };
        qputenv("MELVIX_LOGIN_PASSWORD", "job pass");
        Outcome o = run({"--login-add", name, "--job", "nobody"});
        // An unknown job exits with 1 and no role is created, so adding with jobs happens all
        // together or not at all.
        QCOMPARE(o.code, std::optional<int>(1));
        QVERIFY2(o.err.contains(QStringLiteral("Работы \"nobody\" нет")), qPrintable(o.err));
        QCOMPARE(db->psql(QStringLiteral("select count(*) from pg_roles where rolname = '%1'").arg(name)), QStringLiteral("0"));

        o = run({"--login-add", name, "--job", "storekeeper", "--job", "accountant"});
        QCOMPARE(o.code, std::optional<int>(0));
        QVERIFY2(o.out.contains(QStringLiteral("работы: storekeeper, accountant")), qPrintable(o.out + o.err));
        QCOMPARE(jobs(), QStringLiteral("{storekeeper,accountant}"));

        o = run({"--login-jobs", name, "--job", "office"});
        QCOMPARE(o.code, std::optional<int>(0));
        QCOMPARE(o.out.trimmed(), QStringLiteral("Логин %1: работы: office.").arg(name));
        QCOMPARE(jobs(), QStringLiteral("{office}"));

        // --login-jobs without any --job takes all of the login's jobs away.
        o = run({"--login-jobs", name});
        QCOMPARE(o.code, std::optional<int>(0));
        QCOMPARE(o.out.trimmed(), QStringLiteral("Логин %1: без работы.").arg(name));
        QCOMPARE(jobs(), QStringLiteral("{}"));
        qunsetenv("MELVIX_LOGIN_PASSWORD");
        // This login has its own name, so cleanupTestCase would not remove it; it is removed here.
        db->psql(QStringLiteral("delete from adm_user.users where s_name = '%1'; drop role %1").arg(name));
    }

    // --db names a data source as the program's start-up argument does (its
    // account from the environment here), or gives a connection string.
    void dbIsADataSourceOrAConnectionString()
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        // A data source name works as --db: the session list marks the command's own session.
        QCOMPARE(shell::runAdminCommand({QStringLiteral("--login-sessions"), QStringLiteral("--db"), db->dsn()}, o, e, nullptr),
                 std::optional<int>(0));
        o.flush();
        e.flush();
        QVERIFY2(out.contains(QStringLiteral("(этот сеанс)")), qPrintable(out + err));
        QVERIFY(out.contains(QStringLiteral("Сеансов: ")));
        out.clear();
        err.clear();
        // An unknown data source exits with 1 and reports no connection.
        QCOMPARE(shell::runAdminCommand({QStringLiteral("--login-sessions"), QStringLiteral("--db"), QStringLiteral("no_such_source")},
                                        o, e, nullptr),
                 std::optional<int>(1));
        e.flush();
        QVERIFY2(err.startsWith(QStringLiteral("Нет подключения к базе данных")), qPrintable(err));
        // which is which
        QCOMPARE(shell::adminConnectionString(QStringLiteral("host=x dbname=y")),
                 data::libpqConnectionString(QStringLiteral("host=x dbname=y")));
        QCOMPARE(shell::adminConnectionString(QStringLiteral("postgresql://u@h/d")),
                 data::libpqConnectionString(QStringLiteral("postgresql://u@h/d")));
        QCOMPARE(shell::adminConnectionString(QStringLiteral("site_db")),
                 data::dataSourceConnectionString(QStringLiteral("site_db"), {}, {}));
        QCOMPARE(shell::adminConnectionString(QString()),
                 data::dataSourceConnectionString(QStringLiteral("melvix_erp_dev"), {}, {}));
    }

    // A password too short for a login is said here: the server only gets
    // its hash and could not tell.
    void shortPasswordRefusedBeforeSending()
    {
        // Three characters, one short of the four required; the check happens before any role is
        // created.
        qputenv("MELVIX_LOGIN_PASSWORD", "abc");
        const Outcome o = run({QStringLiteral("--login-add"), QStringLiteral("t_never")});
        // Unset at once, so a failing check cannot leave it set for later tests.
        qunsetenv("MELVIX_LOGIN_PASSWORD");
        QCOMPARE(o.code, std::optional<int>(1));
        QVERIFY2(o.err.startsWith(QStringLiteral("Пароль должен быть не короче 4 знаков.")), qPrintable(o.err));
        QCOMPARE(db->psql(QStringLiteral("select count(*) from pg_roles where rolname = 't_never'")), QStringLiteral("0"));
    }

    // The password asked twice must match; nothing is sent otherwise.
    void passwordsThatDifferChangeNothing()
    {
        // Without the variable the prompt is used, twice; each call takes the next answer, so the
        // two entries differ.
        qunsetenv("MELVIX_LOGIN_PASSWORD");
        QStringList answers{QStringLiteral("one1"), QStringLiteral("two2")};
        QString out, err;
        QTextStream o(&out), e(&err);
        const auto code = shell::runAdminCommand({QStringLiteral("--login-add"), QStringLiteral("t_never")}, o, e,
                                                 [&](const QString &) { return answers.takeFirst(); });
        e.flush();
        QCOMPARE(code, std::optional<int>(1));
        QVERIFY2(err.startsWith(QStringLiteral("Пароли не совпадают")), qPrintable(err));
        QCOMPARE(db->psql(QStringLiteral("select count(*) from pg_roles where rolname = 't_never'")), QStringLiteral("0"));
    }

    // Each row has an account and password to connect as, and the start of the expected error.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("the built-in account is no administrator")
            << QStringList{"--login-add", "t_never"} << "sys" << "wadrelu" << "Недостаточно прав для этого действия.";
        QTest::newRow("nor is guest")
            << QStringList{"--login-password", "master"} << "guest" << "guest1" << "Недостаточно прав для этого действия.";
        // A name with quotes and a semicolon is refused as a login before anything runs.
        QTest::newRow("not a plain login")
            << QStringList{"--login-add", "Robert'); drop table ver; --"} << "admin" << "admin1" << "Логин \"Robert'); drop table ver; --\" недопустим";
        QTest::newRow("an existing login") << QStringList{"--login-add", "master"} << "admin" << "admin1" << "Логин \"master\" уже есть";
        QTest::newRow("the built-in account stays enabled")
            << QStringList{"--login-disable", "sys"} << "admin" << "admin1" << "Встроенную учётную запись sys отключить нельзя";
        // A wrong administrator password fails at connecting, before the command itself.
        QTest::newRow("a wrong administrator password")
            << QStringList{"--login-disable", "master"} << "admin" << "wrong" << "Нет подключения к базе данных";
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, message);
        // A password is provided so that each refusal comes from the row's reason, not from a
        // missing password.
        qputenv("MELVIX_LOGIN_PASSWORD", "pass1");
        const Outcome o = run(args, account, password);
        qunsetenv("MELVIX_LOGIN_PASSWORD");
        QCOMPARE(o.code, std::optional<int>(1));
        QVERIFY2(o.err.startsWith(message), qPrintable(o.err));
        QVERIFY(o.out.isEmpty());
        // Dollar quoting lets the name with a quote sit in the query; no role was created, ver
        // still holds its one row, and master can still log in.
        QCOMPARE(db->psql(QStringLiteral("select count(*) from pg_roles where rolname in ('t_never', $$Robert'); drop table ver; --$$)")),
                 QStringLiteral("0"));
        QCOMPARE(db->psql(QStringLiteral("select count(*) from ver")), QStringLiteral("1"));
        QCOMPARE(db->psql(QStringLiteral("select rolcanlogin from pg_roles where rolname = 'master'")), QStringLiteral("t"));
    }
};

QTEST_MAIN(TestAdminCli)
#include "tst_admin_cli.moc"
