// The connection over libpq: the two connection-string forms and data-source
// look-up, every column type as the screens read it, values that stay values
// under any session setting, locked checks, writing functions, lock timeouts,
// waits handed to the wait hook and cancelled, several servers, a connection
// dropped under a running program, a COMMIT whose answer is lost, the Russian
// error sentences.

#include "common/testdb.h"
#include "data/action_transaction.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/errors.h"

#include <QtTest>
#include <atomic>
#include <csignal>
#include <optional>
#include <thread>
#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace data;

namespace {

// The cluster's real port in a server-form string (the form itself always says 5432).
QString serverForm(const QString &database, const QString &login, const QString &password)
{
    QString s = serverConnectionString(QStringLiteral("localhost"), database, login, password);
    return s.replace(QStringLiteral("PORT=5432"), QStringLiteral("PORT=") + qEnvironmentVariable("PGPORT"));
}

} // namespace

// Most tests share one session, conn, opened once in initTestCase. The tests that terminate
// sessions drop conn first, so that only their own connection is cut, and open it again at their
// end. Later tests depend on that.
class TestConnection : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // The shared session on the copy, using the default login. It is reset, not merely closed, by
    // the connection-loss tests, and is reopened through connect().
    std::unique_ptr<Connection> conn;
    // The role created by oddAccountBothForms, empty until that test runs. Roles belong to the
    // whole cluster, not to the copy, so dropping the copy would not remove it. cleanupTestCase
    // drops it by name.
    QString oddRole;

    // Opens a new, separate session on the copy with the given timeouts. The threaded, locking and
    // connection-loss tests need sessions other than conn. Timeouts are set before open.
    std::unique_ptr<Connection> connect(const SessionTimeouts &t = SessionTimeouts::defaults())
    {
        auto c = std::make_unique<Connection>();
        c->setTimeouts(t);
        c->setConnectionString(db->connectionString());
        c->open();
        return c;
    }

private slots:
    // With no copy this returns early, and init then skips or fails every test. lp_add is a
    // set-returning SQL function that inserts, so a plain select can write. lp_child's row
    // references lp_parent 1, so deleting from lp_parent breaks a foreign key.
    void initTestCase()
    {
        db = std::make_unique<TestDb>();
        if (!db->available()) return;
        db->psql("create table lp_t (a integer primary key, s text, qty integer not null default 0);"
                 "grant all on lp_t to public;"
                 "create function lp_add(x integer) returns setof integer language sql as "
                 "$$ insert into lp_t (a) values (x) returning a $$;"
                 "grant execute on function lp_add(integer) to public;"
                 "create table lp_parent (id integer primary key); create table lp_child (id_parent integer references lp_parent);"
                 "insert into lp_parent values (1); insert into lp_child values (1); grant all on lp_parent, lp_child to public");
        conn = connect();
    }
    // The shared session is closed first, so that none of the program's sessions remain on the
    // copy when TestDb drops it.
    void cleanupTestCase()
    {
        conn.reset();
        // The role name holds spaces, semicolons and braces, so it must be double-quoted in SQL.
        if (db && !oddRole.isEmpty()) db->psql(QString("drop role if exists \"%1\"").arg(oddRole));
        db.reset();
    }
    // Every test starts with lp_t empty; tests that use other tables clean them up themselves.
    void init()
    {
        if (!db->available()) MELVIX_NO_DB(db->skipReason());
        db->psql("delete from lp_t");
    }

    // ---------------------------------------------------------- the ways in

    void settingsFromStrings_data()
    {
        // Logins and passwords with semicolons, equals signs, braces, edge spaces, an empty
        // password and Cyrillic text must come back unchanged after serverConnectionString quotes
        // them and connectionSettings parses them.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << "db.local" << "ivanov" << "pw";
        QTest::newRow("semicolon and equals") << "db.local" << "a;b=c" << "p;w=d;PWD=x";
        QTest::newRow("braces and spaces") << "db.local" << " {u} " << "{p}} q ";
        QTest::newRow("empty password") << "10.0.0.1" << "u" << "";
        QTest::newRow("cyrillic") << "db.local" << "иванов" << "пароль;1";
    }
    void settingsFromStrings()
    {
        QFETCH(QString, server);
        QFETCH(QString, login);
        QFETCH(QString, password);
        // Port 5432 and sslmode "allow" are not inputs: they come from the server form itself.
        const ConnectionSettings s = connectionSettings(serverConnectionString(server, "erp", login, password));
        QCOMPARE(s.host, server);
        QCOMPARE(s.port, QString("5432"));
        QCOMPARE(s.database, QString("erp"));
        QCOMPARE(s.user, login);
        QCOMPARE(s.password, password);
        QCOMPARE(s.sslmode, QString("allow"));
    }

    // The lookup asks for "mine" but the section is [Mine], and the keys are written as
    // Servername, PORT and SSLmode. So section and key names are matched without case, and a
    // comment line and an earlier section are skipped.
    void dataSourceFromPrivateIni()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("odbc.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("; a comment\n[other]\nServername = nowhere\n\n[Mine]\nDriver = PostgreSQL Unicode\n"
                "Servername = db.example\nPORT = 6543\nDatabase = erp_x\nSSLmode = require\n");
        f.close();
        // connectionSettings reads the file named by ODBCINI, which TestDb had pointed at its own
        // odbc.ini. The old value is put back at the end for the tests that follow.
        const QByteArray old = qgetenv("ODBCINI");
        qputenv("ODBCINI", QFile::encodeName(ini));
        // The user and password come from the connection string, not from the file. Their
        // semicolons, equals signs and braces survive dataSourceConnectionString's quoting.
        const ConnectionSettings s = connectionSettings(dataSourceConnectionString("mine", "u;x=1", "p;w={}"));
        QCOMPARE(s.host, QString("db.example"));
        QCOMPARE(s.port, QString("6543"));
        QCOMPARE(s.database, QString("erp_x"));
        QCOMPARE(s.sslmode, QString("require"));
        QCOMPARE(s.user, QString("u;x=1"));
        QCOMPARE(s.password, QString("p;w={}"));
        // A name found in no configuration: the connection says so and stays closed.
        Connection c;
        // An unknown data source is reported as a DbError when open is called, not when the string
        // is set.
        c.setConnectionString(dataSourceConnectionString("no_such_source", "sys", "wadrelu"));
        QVERIFY_THROWS_EXCEPTION(DbError, c.open());
        QVERIFY(!c.isOpen());
        qputenv("ODBCINI", old);
    }

    // Several servers, in a data source or the server form: the program
    // connects to the one that accepts writes, whatever comes first, and
    // says which one it is on.
    void severalServers_data()
    {
        // Each row lists hosts and ports as a data source would. Port 1 stands for a server that
        // refuses the connection. A single port applies to every host.
        QTest::addColumn<QString>("servername");
        QTest::addColumn<QString>("ports");
        const QString port = qEnvironmentVariable("PGPORT");
        QTest::newRow("dead server first") << "localhost,localhost" << "1," + port;
        // Blanks around list entries must be trimmed; the check after parsing shows that no space
        // survives in host or port.
        QTest::newRow("blanks in the lists") << " localhost , 127.0.0.1 " << " 1 , " + port;
        QTest::newRow("one port for all") << "127.0.0.1,localhost" << port;
    }
    void severalServers()
    {
        QFETCH(QString, servername);
        QFETCH(QString, ports);
        QTemporaryDir dir;
        const QString ini = dir.filePath("odbc.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The database named is the copy, so a successful open proves the live server was chosen.
        f.write(QString("[multi]\nServername = %1\nPort = %2\nDatabase = %3\nSSLmode = disable\n")
                    .arg(servername, ports, db->name()).toUtf8());
        f.close();
        const QByteArray old = qgetenv("ODBCINI");
        qputenv("ODBCINI", QFile::encodeName(ini));
        const ConnectionSettings s = connectionSettings(dataSourceConnectionString("multi", "sys", "wadrelu"));
        QVERIFY(s.severalServers());
        QVERIFY(!s.host.contains(' ') && !s.port.contains(' '));
        Connection c;
        int connects = 0;
        // The observer runs once per session made. A count of 1 shows that the refused attempt on
        // port 1 did not count as a connection.
        c.setConnectedObserver([&] { ++connects; });
        c.setConnectionString(dataSourceConnectionString("multi", "sys", "wadrelu"));
        c.open();
        // serverName ends with ":" and the live port, whichever host comes first in the list.
        QVERIFY(c.serverName().endsWith(':' + qEnvironmentVariable("PGPORT")));
        // The demo data's ver table holds exactly one row, so this checks that the session reads
        // the copy.
        QCOMPARE(c.query("select count(*) from ver")->text(0, 0).toString(), QString("1"));
        QCOMPARE(connects, 1);
        qputenv("ODBCINI", old);
    }

    void oddAccountBothForms()
    {
        // The role name holds the copy's name. Roles are cluster-wide, so the name stays unique to
        // this run, and its semicolon, equals sign, space and braces test the quoting of logins.
        oddRole = QString("odd;us=er {%1}").arg(db->name());
        const QString password = "p;w=d {x}} 'q\\";
        QString quotedPassword = password;
        // The password is placed inside a single-quoted SQL literal, where each single quote must
        // be written twice.
        quotedPassword.replace("'", "''");
        QVERIFY(db->psql(QString("create role \"%1\" login password '%2' in role melvix_user")
                             .arg(oddRole, quotedPassword)).isEmpty());
        // The same odd account goes through both forms: the data source in TestDb's odbc.ini, and
        // the server form with the cluster's real port. current_user proves the login arrived
        // unchanged.
        for (const QString &cs : {db->connectionString(oddRole, password), serverForm(db->name(), oddRole, password)}) {
            Connection c;
            c.setConnectionString(cs);
            c.open();
            QCOMPARE(c.query("select current_user")->text(0, 0).toString(), oddRole);
        }
    }

    // --------------------------------------------------- what screens read

    void columnTypes_data()
    {
        // asString is the machine form (dot decimals, ISO dates, "1"/"0" booleans). display is
        // what a screen shows (comma decimals, dd.MM.yyyy). size is the column size the layer
        // reports.
        QTest::addColumn<QString>("expr");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<QString>("display");
        QTest::addColumn<qint64>("size");
        const int Text = int(FieldType::Text), Int = int(FieldType::Integer), Num = int(FieldType::Numeric),
                  Flt = int(FieldType::Float), Dt = int(FieldType::Date), Ts = int(FieldType::DateTime),
                  Tm = int(FieldType::Time), Bool = int(FieldType::Boolean), Bin = int(FieldType::Binary);
        // The domains t_id and t_money read as Numeric. The integer types read as Integer with
        // sizes 5, 10 and 19 by width. 9007199254740993 is 2^53+1, which a double cannot hold, so
        // the value must pass through without floating point.
        QTest::newRow("t_id") << "12::t_id" << Num << "12" << "12" << qint64(15);
        QTest::newRow("t_integer") << "-7::t_integer" << Int << "-7" << "-7" << qint64(10);
        QTest::newRow("integer") << "2147483647" << Int << "2147483647" << "2147483647" << qint64(10);
        QTest::newRow("bigint") << "9007199254740993::bigint" << Int << "9007199254740993" << "9007199254740993" << qint64(19);
        QTest::newRow("smallint") << "3::smallint" << Int << "3" << "3" << qint64(5);
        QTest::newRow("t_money") << "12.5::t_money" << Num << "12.5" << "12,5" << qint64(28);
        QTest::newRow("numeric plain") << "1.250::numeric" << Num << "1.25" << "1,25" << qint64(28);
        QTest::newRow("t_float") << "0.1::t_float" << Flt << "0.1" << "0,1" << qint64(15);
        QTest::newRow("real") << "2.5::real" << Flt << "2.5" << "2,5" << qint64(7);
        QTest::newRow("t_code") << "'АБВ'::t_code" << Text << "АБВ" << "АБВ" << qint64(254);
        QTest::newRow("varchar(4000)") << "'x'::varchar(4000)" << Text << "x" << "x" << qint64(4000);
        // char(3) keeps its pad: 'ab' reads as "ab " in both forms.
        QTest::newRow("char(3)") << "'ab'::char(3)" << Text << "ab " << "ab " << qint64(3);
        // Unbounded text reports size 0; CR, LF and characters outside the BMP pass through
        // unchanged.
        QTest::newRow("text keeps newlines") << "E'a\\nb\\r\\nc'::text" << Text << "a\nb\r\nc" << "a\nb\r\nc" << qint64(0);
        QTest::newRow("text outside the BMP") << "'𝄞 ё'::text" << Text << "𝄞 ё" << "𝄞 ё" << qint64(0);
        QTest::newRow("long runs of Latin between Cyrillic") << "'Order 2026-03-07 №12345678 Болт М12x80 long tail 𝄞'::text" << Text
                                                            << "Order 2026-03-07 №12345678 Болт М12x80 long tail 𝄞"
                                                            << "Order 2026-03-07 №12345678 Болт М12x80 long tail 𝄞" << qint64(0);
        QTest::newRow("t_boolean true") << "true::t_boolean" << Bool << "1" << "1" << qint64(1);
        QTest::newRow("boolean false") << "false" << Bool << "0" << "0" << qint64(1);
        QTest::newRow("t_date") << "'2026-03-07'::t_date" << Dt << "2026-03-07" << "07.03.2026" << qint64(10);
        QTest::newRow("t_datetime") << "'2026-03-07 10:11:12'::t_datetime" << Ts << "2026-03-07 10:11:12"
                                    << "07.03.2026 10:11:12" << qint64(26);
        QTest::newRow("time") << "'08:30:00'::time" << Tm << "08:30:00" << "08:30:00" << qint64(8);
        // bytea reads as bare lower-case hex, without the \x prefix the server writes.
        QTest::newRow("bytea") << "'\\x0aff'::bytea" << Bin << "0aff" << "0aff" << qint64(0);
        QTest::newRow("interval as text") << "interval '1 day'" << Text << "1 day" << "1 day" << qint64(0);
    }
    void columnTypes()
    {
        QFETCH(QString, expr);
        QFETCH(int, type);
        QFETCH(QString, asString);
        QFETCH(QString, display);
        QFETCH(qint64, size);
        Dataset ds(conn.get());
        // The extra null column n is text for text rows and integer otherwise, so that a null of
        // either kind is checked to read as an empty string.
        ds.SetSQL("select " + expr + " as v, null::" + (type == int(FieldType::Text) ? QString("text") : QString("integer")) + " as n");
        ds.Open();
        QCOMPARE(int(ds.FieldByName("v").DataType()), type);
        QCOMPARE(ds.FieldByName("v").AsString(), asString);
        QCOMPARE(ds.FieldByName("v").DisplayText(), display);
        QCOMPARE(ds.rows()->columns[0].size, size);
        QVERIFY(ds.FieldByName("n").IsNull());
        QCOMPARE(ds.FieldByName("n").AsString(), QString());
    }

    void timestampWithZoneLosesOnlyTheZone()
    {
        // Moscow is UTC+3, so 07:11:12.5 UTC reads as 10:11:12.5 local. The fraction is kept and
        // the offset is dropped, and the type is plain DateTime.
        const auto rs = conn->query("set time zone 'Europe/Moscow'; select '2026-03-07 07:11:12.5+00'::timestamptz as t");
        QCOMPARE(rs->columns[0].type, FieldType::DateTime);
        QCOMPARE(rs->text(0, 0).toString(), QString("2026-03-07 10:11:12.5"));
    }

    // ------------------------------------------------------------- values

    void valuesStayValuesWhateverTheSession_data()
    {
        // Each value would break naive quoting or parameter handling: a closing quote, a backslash
        // before a quote, a trailing backslash, backslash sequences, and :name, :: and $$ that
        // look like parameters or dollar quotes.
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << "O'Brien'; drop table lp_t; --";
        QTest::newRow("backslash quote") << "\\'; drop table lp_t; --";
        QTest::newRow("trailing backslash") << "a\\";
        QTest::newRow("backslash n") << "c:\\new\\table";
        QTest::newRow("colon words") << ":a ::b $$ x $$";
    }
    void valuesStayValuesWhateverTheSession()
    {
        QFETCH(QString, value);
        // The psql count of exactly 1 shows that the text ran as one insert and nothing more,
        // under both settings.
        for (const char *setting : {"on", "off"}) {
            // The session is asked to read backslashes as escapes; the data
            // layer puts the setting back before its next text, and its
            // escaping holds either way.
            conn->execute(QString("set standard_conforming_strings = %1").arg(setting));
            Command cmd(conn.get());
            cmd.SetCommandText("insert into lp_t (a, s) values (1, :s)");
            cmd.SetParam("s", value);
            cmd.Execute();
            Dataset ds(conn.get());
            ds.SetSQL("select s from lp_t where s = :s");
            ds.SetParam("s", value);
            ds.Open();
            QCOMPARE(ds.RecordCount(), 1);
            QCOMPARE(ds.FieldByName("s").AsString(), value);
            QCOMPARE(db->psql("select count(*) from lp_t"), QString("1"));
            conn->execute("delete from lp_t");
        }
        // The loop last set the setting to off. Reading on here shows the layer restored it before
        // sending this query.
        QCOMPARE(conn->query("show standard_conforming_strings")->text(0, 0).toString(), QString("on"));
    }

    // ------------------------------------------------------- transactions

    void writingFunctionCallsJoinTheAction_data()
    {
        // Each statement calls lp_add, which inserts: in FROM, in the select list, and
        // schema-qualified inside a subquery.
        QTest::addColumn<QString>("sql");
        QTest::newRow("select * from f()") << "select * from lp_add(70)";
        QTest::newRow("select x, f()") << "select 1 as x, lp_add(70)";
        QTest::newRow("qualified in a subquery") << "select (select public.lp_add(70)) as y";
    }
    void writingFunctionCallsJoinTheAction()
    {
        QFETCH(QString, sql);
        {
            // A query, not an execute, yet it must open the action's transaction because lp_add
            // writes. Leaving the scope without commit rolls it back, so lp_t stays empty.
            ActionScope action(*conn);
            conn->query(sql);
            QVERIFY(conn->inTransaction());
            // no commit: the action fails
        }
        QCOMPARE(db->psql("select count(*) from lp_t"), QString("0"));
        // isWritingStatement spots lp_add by the session's list of writing functions. The same
        // name inside a string literal does not count.
        QVERIFY(isWritingStatement(sql, conn->writingFunctions()));
        QVERIFY(!isWritingStatement("select 'lp_add(1)' as t", conn->writingFunctions()));
    }

    // The watcher sees the program's statements in order (not the layer's own
    // transaction control), and a failure it injects at any statement of an
    // action with a nested part leaves the table as it was.
    void watcherSeesStatementsAndItsFaultUndoesTheAction()
    {
        const QStringList writes{"insert into lp_t (a) values (1)", "update lp_t set qty = 5 where a = 1",
                                 "insert into lp_t (a) values (2)"};
        auto run = [&] {
            ActionScope action(*conn);
            conn->execute(writes[0]);
            {
                ActionScope nested(*conn);
                conn->execute(writes[1]);
                nested.commit();
            }
            conn->query("select count(*) from lp_t");
            conn->execute(writes[2]);
            action.commit();
        };
        QStringList seen;
        // The watcher gets each statement the program sends, in order. The expected list has four
        // entries, so none of the layer's own transaction control reaches it.
        conn->setStatementWatcher([&](const QString &sql, bool) { seen << sql; });
        run();
        conn->setStatementWatcher({});
        QCOMPARE(seen, (QStringList{writes[0], writes[1], "select count(*) from lp_t", writes[2]}));
        // run committed, so its rows are removed before the fault runs.
        db->psql("delete from lp_t");

        // failAt 1 to 4 throws at each statement in turn, including the nested write and the read.
        // After each one, no transaction may stay open and lp_t must be empty, so the nested
        // part's commit is undone with the outer action.
        for (int failAt = 1; failAt <= 4; ++failAt) {
            int n = 0;
            conn->setStatementWatcher([&](const QString &, bool) {
                if (++n == failAt) throw DbError(QStringLiteral("injected"));
            });
            QVERIFY_THROWS_EXCEPTION(DbError, run());
            conn->setStatementWatcher({});
            QVERIFY(!conn->inTransaction());
            QCOMPARE(db->psql("select count(*) from lp_t"), QString("0"));
        }
    }

    // Two threads, each with its own session, lock the one row with qty 1. The first sleeps 200 ms
    // while holding the lock, then takes it. The second waits on the lock, then reads 0 and takes
    // nothing. Neither may fail.
    void lockedCheckHasOneWinner()
    {
        MELVIX_SKIP_THREADED_UNDER_WINE();
        db->psql("insert into lp_t (a, qty) values (1, 1)");
        std::atomic<int> winners{0}, failures{0};
        auto take = [&] {
            try {
                auto c = connect();
                ActionScope action(*c);
                const auto rows = c->lockRows("select qty from lp_t where a = 1");
                if (rows->text(0, 0).toInt() >= 1) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // the other one waits meanwhile
                    c->execute("update lp_t set qty = qty - 1 where a = 1");
                    ++winners;
                }
                action.commit();
            } catch (const DbError &) {
                ++failures;
            }
        };
        std::thread t1(take), t2(take);
        t1.join();
        t2.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(winners.load(), 1);
        QCOMPARE(db->psql("select qty from lp_t where a = 1"), QString("0"));
        // The conditional update says by its row count whether it took anything.
        Command take1(conn.get());
        // ExecuteCounted returns the rows changed, and :n is used twice but bound once. With qty 0
        // the guard "qty >= 1" matches nothing (0). After qty is set to 1 it matches one row.
        take1.SetCommandText("update lp_t set qty = qty - :n where a = 1 and qty >= :n");
        take1.SetParam("n", 1);
        QCOMPARE(take1.ExecuteCounted(), qint64(0));
        conn->execute("update lp_t set qty = 1");
        QCOMPARE(take1.ExecuteCounted(), qint64(1));
        // Locking outside an action would lock nothing: refused.
        QVERIFY_THROWS_EXCEPTION(DbError, conn->lockRows("select qty from lp_t"));
    }

    // A refused reference says which side it was: a delete of a row still
    // named, or a new row naming one that is gone (the database's own
    // wording and the server's foreign keys alike).
    void referenceRefusalsSayWhichSide()
    {
        db->psql("create table ref_p (id int primary key); create table ref_c (p int references ref_p);"
                 "grant all on ref_p, ref_c to public; insert into ref_p values (1); insert into ref_c values (1)");
        auto conn = connect();
        // Returns the DbError the action raised. If the action was written, it returns a DbError
        // with no SQL state, so the state check below fails.
        const auto refusal = [&](const char *sql) {
            try {
                ActionScope action(*conn);
                conn->execute(sql);
                action.commit();
            } catch (const DbError &e) {
                return e;
            }
            return DbError(QStringLiteral("written"));
        };
        // Both refusals carry 23503. Only the sentence tells a delete of a row still referenced
        // from an insert that names a missing row.
        const DbError deleted = refusal("delete from ref_p where id = 1");
        QCOMPARE(deleted.sqlState(), QString("23503"));
        QVERIFY(friendlySentence(deleted).startsWith("Запись используется в других данных"));
        const DbError named = refusal("insert into ref_c values (2)");
        QCOMPARE(named.sqlState(), QString("23503"));
        QVERIFY(friendlySentence(named).startsWith("Выбранная запись справочника не существует"));
        // An error built by hand in the database's own wording for a missing reference must map to
        // the same sentence as the server's foreign-key refusal.
        const DbError ours(QStringLiteral("ERROR:  Ссылка на несуществующую запись: public.smena.o_id = 9"),
                           QStringLiteral("23503"));
        QVERIFY(friendlySentence(ours).startsWith("Выбранная запись справочника не существует"));
        db->psql("drop table ref_c; drop table ref_p");
    }

    void lockHeldElsewhereMeetsTheTimeout()
    {
        db->psql("insert into lp_t (a, qty) values (1, 5)");
        auto holder = connect();
        // held stays open until the test ends, so row 1 stays locked the whole time.
        ActionScope held(*holder);
        holder->lockRows("select * from lp_t where a = 1");
        SessionTimeouts quick;
        // With a 300 ms lock timeout the update gives up with 55P03 (lock_not_available) instead
        // of waiting. The check under 5000 ms shows it did not wait on the lock.
        quick.lockMs = 300;
        auto other = connect(quick);
        QElapsedTimer t;
        t.start();
        try {
            ActionScope action(*other);
            other->execute("update lp_t set qty = 0 where a = 1");
            action.commit();
            QFAIL("the locked row was changed");
        } catch (const DbError &e) {
            QCOMPARE(e.sqlState(), QString("55P03"));
            QCOMPARE(friendlySentence(e), QString("Данные заняты другим рабочим местом. Повторите действие позже."));
            // The shown message keeps the server's own text, which names the lock timeout, behind
            // the Russian sentence.
            QVERIFY(userMessage(e).contains("lock timeout"));
        }
        QVERIFY(t.elapsed() < 5000);
        // The failed action left no open transaction, and the row still reads 5 through the same
        // session.
        QVERIFY(!other->inTransaction());
        QCOMPARE(other->query("select qty from lp_t where a = 1")->text(0, 0).toString(), QString("5"));
    }

    // A statement that keeps the program waiting goes to the wait hook;
    // "Отмена" ends it on the server, the action rolls back, a wait for
    // another session's row is named as such, and the connection goes on
    // (a retry writes once).
    void longWaitsGoToTheWaitHook_data()
    {
        // state is the SQL state of the failed action, empty when it succeeded. 57C01 is the state
        // the rows expect for a wait cancelled from the hook.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("holdLock");
        QTest::addColumn<bool>("waited");
        QTest::addColumn<QString>("state");
        QTest::newRow("quick: no wait") << "update lp_t set s = 'x' where a = 1" << false << false << "";
        QTest::newRow("row held elsewhere") << "update lp_t set s = 'x' where a = 1" << true << true << "57C01";
        QTest::newRow("slow statement") << "select pg_sleep(20)" << false << true << "57C01";
        // pg_sleep sits in FROM, so the wait comes before any row arrives, not after a statement
        // has finished.
        QTest::newRow("slow rows") << "select a from lp_t, pg_sleep(20)" << false << true << "57C01";
    }
    void longWaitsGoToTheWaitHook()
    {
        QFETCH(QString, sql);
        QFETCH(bool, holdLock);
        db->psql("insert into lp_t (a, qty) values (1, 5)");
        std::unique_ptr<Connection> holder;
        // An optional ActionScope, so the lock can be held only in the holdLock row and released
        // before holder itself is destroyed.
        std::optional<ActionScope> held;
        if (holdLock) {
            holder = connect();
            held.emplace(*holder);
            holder->lockRows("select * from lp_t where a = 1");
        }
        int calls = 0;
        qint64 shownAfterMs = -1;
        // The hook counts its calls, records when it was first shown, presses cancel once 200 ms
        // have passed, and returns only when the statement has finished.
        setWaitHook([&](WaitControl &w) {
            ++calls;
            if (shownAfterMs < 0) shownAfterMs = w.elapsedMs();
            QElapsedTimer t;
            t.start();
            while (!w.finished()) {
                if (!w.cancelled() && t.elapsed() > 200) w.cancel();
                QThread::msleep(10);
            }
        });
        auto c = connect();
        QString state, message;
        try {
            ActionScope action(*c);
            c->query(sql);
            action.commit();
        } catch (const DbError &e) {
            state = e.sqlState();
            message = e.message();
        }
        setWaitHook({});
        QTEST(calls > 0, "waited");
        QTEST(state, "state");
        if (calls > 0) {
            // The hook must not be shown before waitDelayMs; 20 ms is allowed for timing.
            QVERIFY(shownAfterMs >= waitDelayMs() - 20);
            QCOMPARE(friendlySentence(state), QString("Ожидание отменено: действие не выполнено, данные не изменены. "
                                                      "Повторите его позже."));
        }
        // Only the wait on another session's row names the other workstation in the message.
        QCOMPARE(message.startsWith("Данные заняты другим рабочим местом."), holdLock);
        QVERIFY(!c->inTransaction());
        // Releasing the lock lets the retry run. 5 plus 1 giving 6 shows the cancelled statement
        // changed nothing, even in the "quick" row whose update set only s, and that c still
        // works.
        held.reset();
        holder.reset();
        {
            ActionScope action(*c);
            c->execute("update lp_t set qty = qty + 1 where a = 1");
            action.commit();
        }
        QCOMPARE(db->psql("select qty from lp_t where a = 1"), QString("6"));
    }

    // A server that does not answer the cancel (stopped, or the network
    // gone) is given up a moment after "Отмена": the action is refused as
    // cancelled and not written, also once the server resumes; the next
    // action connects again and ends the given-up session itself.
    void serverSilentAfterCancelIsGivenUp()
    {
#ifdef _WIN32
        QSKIP("stops the server's process with a POSIX signal");
#else
        auto c = connect();
        // The server process serving c. kill with signal 0 only tests whether this account may
        // signal it.
        const pid_t backend = c->query("select pg_backend_pid()")->text(0, 0).toInt();
        if (::kill(backend, 0) != 0) QSKIP("the server's processes cannot be signalled by this account");
        bool stopped = false;
        qint64 cancelToEndMs = -1;
        setWaitHook([&](WaitControl &w) {
            // SIGSTOP freezes that server process, so the cancel request gets no answer. The
            // elapsed time from cancel to finished must stay under 3 s.
            stopped = ::kill(backend, SIGSTOP) == 0;
            w.cancel();
            QElapsedTimer t;
            t.start();
            while (!w.finished()) QThread::msleep(5);
            cancelToEndMs = t.elapsed();
        });
        QString state;
        try {
            ActionScope action(*c);
            c->execute("insert into lp_t (a) values (1)");
            c->query("select pg_sleep(20)");
            action.commit();
        } catch (const DbError &e) {
            state = e.sqlState();
        }
        setWaitHook({});
        ::kill(backend, SIGCONT);
        QVERIFY(stopped);
        QCOMPARE(state, QString("57C01"));
        QVERIFY2(cancelToEndMs < 3000, qPrintable(QString::number(cancelToEndMs)));
        {
            ActionScope action(*c);
            c->execute("insert into lp_t (a) values (2)");
            action.commit();
        }
        // Only row 2 exists: the given-up action's insert of 1 was not written.
        QCOMPARE(db->psql("select string_agg(a::text, ',') from lp_t"), QString("2"));
        // The given-up session was ended by the program's next connection.
        QTRY_COMPARE_WITH_TIMEOUT(db->psql(QString("select count(*) from pg_stat_activity where pid = %1").arg(backend)),
                                  QString("0"), 5000);
#endif
    }

    // ---------------------------------------------------- connection loss

    void droppedConnectionFailsTheActionAndTheNextOneWorks()
    {
        auto c = connect();
        // Terminates every session on the copy with the program's application name, except psql's
        // own.
        const QString kill = QString("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                     "where datname = '%1' and application_name = 'melvix-erp' and pid <> pg_backend_pid()")
                                 .arg(db->name());
        try {
            ActionScope action(*c);
            c->execute("insert into lp_t (a) values (1)");
            conn.reset();                                   // only c is left to be cut off
            db->psql(kill);
            c->execute("insert into lp_t (a) values (2)");
            action.commit();
            QFAIL("the lost connection went unnoticed");
        } catch (const DbError &e) {
            // The cut is reported as a lost connection, with its Russian sentence, and the rest of
            // the action is not written.
            QVERIFY(e.connectionLost());
            QVERIFY(friendlySentence(e).startsWith("Связь с базой данных потеряна. Действие не выполнено"));
        }
        QVERIFY(!c->inTransaction());
        {
            ActionScope action(*c);
            c->execute("insert into lp_t (a) values (3)");
            action.commit();
        }
        // Only 3 remains: rows 1 and 2 were lost with the terminated transaction.
        QCOMPARE(db->psql("select string_agg(a::text, ',') from lp_t"), QString("3"));
        // Dropped while idle: the next action opens a new session by itself
        // before it sends anything.
        db->psql(kill);
        // Waits until the server shows none of the program's sessions, so the next action really
        // meets a dead session.
        QTRY_COMPARE_WITH_TIMEOUT(db->psql(QString("select count(*) from pg_stat_activity where datname = '%1' and "
                                                   "application_name = 'melvix-erp' and pid <> pg_backend_pid()")
                                               .arg(db->name())),
                                  QString("0"), 5000);
        {
            ActionScope action(*c);
            c->execute("insert into lp_t (a) values (4)");
            action.commit();
        }
        // Rows 3 and 4: the action after the idle drop wrote through a new session.
        QCOMPARE(c->query("select count(*) from lp_t")->text(0, 0).toString(), QString("2"));
        // Later tests expect the shared session to exist again.
        conn = connect();
    }

    // A login's own settings (ALTER ROLE ... SET) cannot stop the program:
    // its sessions set what they rely on when they connect.
    void roleSettingsCannotStopTheProgram()
    {
        // The process id keeps the role name unique, because roles outlive the copy.
        const QString login = QString("lp_odd_%1").arg(QCoreApplication::applicationPid());
        db->psql(QString("drop role if exists %1").arg(login));
        bool ok = false;
        // The role joins the user role named by own_role('user'). Each ALTER ROLE sets a session
        // default that would disturb the program: a missing search_path, read-only transactions,
        // serializable isolation, backslash escapes and jit.
        const QString out = db->psql(QString("create role %1 login password 'pw1234';"
                                             "do $$ begin execute format('grant %I to %1', public.own_role('user')); end $$;"
                                             "alter role %1 set search_path = nowhere;"
                                             "alter role %1 set default_transaction_read_only = on;"
                                             "alter role %1 set default_transaction_isolation = serializable;"
                                             "alter role %1 set standard_conforming_strings = off;"
                                             "alter role %1 set jit = on").arg(login), &ok);
        QVERIFY2(ok, qPrintable(out));
        {
            Connection c;
            c.setConnectionString(db->connectionString(login, "pw1234"));
            c.open();
            // The program's session must show its own values: search_path public, read-write, read
            // committed, jit off.
            QCOMPARE(c.query("select current_setting('search_path') || '|' || current_setting('transaction_read_only')"
                             " || '|' || current_setting('transaction_isolation') || '|' || current_setting('jit')")
                         ->text(0, 0).toString(),
                     QString("public|off|read committed|off"));
            ActionScope action(c);
            // 'a\\b' reaches SQL as a\b. Reading back exactly a\b shows
            // standard_conforming_strings was not left off.
            c.execute("insert into lp_t (a, s) values (1, 'a\\b')");
            action.commit();
        }
        QCOMPARE(db->psql("select s from lp_t where a = 1"), QString("a\\b"));
        db->psql(QString("drop role %1").arg(login));
    }

    // The administrator disables a login while its program is open: the
    // session ends with it, the next action meets the refusal in Russian and
    // nothing is written, in or after the action that was open then.
    void disabledLoginCannotWrite()
    {
        const QString login = QString("lp_off_%1").arg(QCoreApplication::applicationPid());
        db->psql(QString("drop role if exists %1").arg(login));
        bool ok = false;
        const QString made = db->psql(QString("select public.login_add('%1', 'pw1234', 0)").arg(login), &ok);
        QVERIFY2(ok, qPrintable(made));
        auto c = std::make_unique<Connection>();
        c->setConnectionString(db->connectionString(login, "pw1234"));
        c->open();
        bool disabled = false;
        // Writes rows a and a+1 in one action. With disableMeanwhile it disables the login between
        // the two writes. It returns the SQL state, or an empty string when committed.
        const auto save = [&](int a, bool disableMeanwhile) -> QString {
            try {
                ActionScope action(*c);
                c->execute(QString("insert into lp_t (a) values (%1)").arg(a));
                if (disableMeanwhile) db->psql(QString("select public.login_disable('%1')").arg(login), &disabled);
                c->execute(QString("insert into lp_t (a) values (%1)").arg(a + 1));
                action.commit();
                return QString();
            } catch (const DbError &e) {
                return e.sqlState();
            }
        };
        QCOMPARE(save(1, false), QString());
        // The session ended while disabled, so the state is in class 08 (connection exception).
        QVERIFY(save(10, true).startsWith("08"));
        QVERIFY(disabled);
        const QString refused = save(20, false);
        // 28000 is the refusal of the new session's login, since the next action has to reconnect.
        QCOMPARE(refused, QString("28000"));
        QCOMPARE(friendlySentence(refused), QString("Вход с этим логином закрыт администратором: действие не выполнено, "
                                                    "данные не изменены."));
        // Only the first save's rows 1 and 2 exist: 10 and 11 were lost, and 20 was never sent.
        QCOMPARE(db->psql("select string_agg(a::text, ',' order by a) from lp_t"), QString("1,2"));
        // The session is closed before its role is dropped.
        c.reset();
        db->psql(QString("delete from adm_user.users where s_name = '%1'; drop role %1").arg(login));
    }

    // A connection lost inside a nested action (a screen opened by another
    // action): with nothing open in the outer action, the next nested try
    // works on a new session; when the outer action's own transaction was
    // lost with it, the rest of the outer action is refused.
    void droppedConnectionInANestedAction_data()
    {
        QTest::addColumn<bool>("outerWrote");
        QTest::addColumn<QString>("left");
        QTest::newRow("outer had nothing open") << false << "3";
        QTest::newRow("outer's transaction lost") << true << "";
    }
    void droppedConnectionInANestedAction()
    {
        QFETCH(bool, outerWrote);
        db->psql("delete from lp_t");
        auto c = connect();
        const QString kill = QString("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                     "where datname = '%1' and application_name = 'melvix-erp' and pid <> pg_backend_pid()")
                                 .arg(db->name());
        // The shared session is dropped so the kill cuts only c.
        conn.reset();
        bool retried = false;
        // The first nested action is cut mid-way. When outer had written row 1, the next nested
        // execute also meets the loss, and it reaches the outer catch with retried still false.
        // Otherwise the nested retry writes 3 on a new session and outer commits.
        try {
            ActionScope outer(*c);
            if (outerWrote)
                c->execute("insert into lp_t (a) values (1)");
            try {
                ActionScope nested(*c);
                c->execute("insert into lp_t (a) values (2)");
                db->psql(kill);
                c->execute("insert into lp_t (a) values (22)");
                nested.commit();
                QFAIL("the lost connection went unnoticed");
            } catch (const DbError &e) {
                QVERIFY(e.connectionLost());
            }
            {
                ActionScope nested(*c);
                c->execute("insert into lp_t (a) values (3)");
                nested.commit();
                retried = true;
            }
            outer.commit();
        } catch (const DbError &e) {
            QVERIFY(e.connectionLost());
        }
        QCOMPARE(retried, !outerWrote);
        QVERIFY(!c->inTransaction());
        QTEST(db->psql("select coalesce(string_agg(a::text, ','), '') from lp_t"), "left");
        conn = connect();
    }

    // A COMMIT whose answer is lost is looked up once connected again, so
    // that a save is never reported lost when it was written (and repeated
    // into a second copy), nor reported done when it was not.
    void commitThatLosesTheConnectionIsLookedUp_data()
    {
        // how names the way the COMMIT loses its answer. state and rows give the first save's
        // result. retryState and rowsAfterRetry give the result of the same save run again.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("retryState");
        QTest::addColumn<QString>("rowsAfterRetry");
        // The server ends the session while committing: not written.
        QTest::newRow("commit failed with the session") << "die at commit" << "08006" << "0" << "" << "1";
        // Committed, the answer lost on the way back: the action succeeded.
        QTest::newRow("committed, answer lost") << "cut after commit" << "" << "1" << "" << "2";
        // Committed, and the server cannot be reached at once: unknown until
        // it is back; then the retry is refused, so there is one copy.
        QTest::newRow("committed, server away meanwhile") << "cut, server away" << "08007" << "1" << "25C01" << "1";
    }
    void commitThatLosesTheConnectionIsLookedUp()
    {
        QFETCH(QString, how);
        // lp_die terminates its own server process. Run by a deferred constraint trigger, it fires
        // at COMMIT, so the session dies while committing.
        db->psql("drop table if exists lp_commit cascade; drop function if exists lp_die();"
                 "create table lp_commit (a integer); grant all on lp_commit to public;"
                 "create function lp_die() returns trigger language plpgsql as "
                 "$$ begin perform pg_terminate_backend(pg_backend_pid()); perform pg_sleep(5); return null; end $$;");
        if (how == "die at commit")
            db->psql("create constraint trigger lp_die_at_commit after insert on lp_commit "
                     "deferrable initially deferred for each row execute function lp_die()");
        auto c = connect();
        // The working string is kept so c can be pointed back at the live server after the "server
        // away" row changed it.
        const QString good = c->connectionString();
        if (how != "die at commit") {
#ifdef _WIN32
            QSKIP("cuts the connection by replacing its socket (POSIX)");
#else
            // The hook gets the socket after COMMIT was sent. The pause lets the server commit.
            // dup2 puts one end of a new socket pair in its place and both ends are closed, so the
            // next read sees end of file.
            setCommitSentHook([&](int socket) {
                QThread::msleep(300);               // the server commits meanwhile
                // The answer is lost: the connection's socket now reads the
                // end of a connection whose other side has gone.
                int pair[2];
                QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
                ::dup2(pair[0], socket);
                ::close(pair[0]);
                ::close(pair[1]);
                // Pointing c at port 1 makes the reconnect for the lookup fail, so the fate stays
                // unknown (08007, transaction_resolution_unknown).
                if (how == "cut, server away")
                    c->setConnectionString(serverForm(db->name(), "sys", "wadrelu").replace(
                        "PORT=" + qEnvironmentVariable("PGPORT"), "PORT=1"));
            });
#endif
        }
        auto save = [&] {
            try {
                ActionScope action(*c);
                c->execute("insert into lp_commit values (1)");
                action.commit();
                return QString();
            } catch (const DbError &e) {
                return e.sqlState();
            }
        };
        QTEST(save(), "state");
        setCommitSentHook({});
        c->setConnectionString(good);
        // No ActionScope depth is left over after the failed save.
        QCOMPARE(c->actionDepth(), 0);
        QTEST(db->psql("select count(*) from lp_commit"), "rows");
        // Without the trigger the retry can commit. In "die at commit" it writes the first row. In
        // "cut after commit" it adds a second. In "server away" it is refused with 25C01, leaving
        // one row.
        db->psql("drop trigger if exists lp_die_at_commit on lp_commit");
        QTEST(save(), "retryState");
        QTEST(db->psql("select count(*) from lp_commit"), "rowsAfterRetry");
    }

    void friendlySentences_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("sentence");
        // 300 characters is longer than s_caption allows, so the server refuses the value.
        QTest::newRow("too long") << "insert into cmn_msm.msm (s_caption) values (repeat('x', 300))"
                                  << "Значение слишком длинное для поля.";
        QTest::newRow("still referenced") << "delete from lp_parent"
                                          << "Запись используется в других данных: удаление или изменение невозможно.";
        // set local applies only inside the action's transaction, so the shared session keeps its
        // own timeout afterwards.
        QTest::newRow("statement timeout") << "set local statement_timeout = 100; select pg_sleep(3)"
                                           << "Сервер не выполнил действие за отведённое время: оно не выполнено, данные не "
                                              "изменены. Повторите его позже или обратитесь к администратору.";
        QTest::newRow("read-only") << "set transaction read only; insert into lp_t (a) values (9)"
                                   << "База данных сейчас только для чтения (резервный сервер или обслуживание): "
                                      "действие не выполнено, данные не изменены.";
        // Refusals that need two sessions' timing, raised as the server raises them.
        const auto raised = [](const char *condition) {
            // raise with errcode set to a condition name gives that condition's SQL state, so
            // refusals that need two sessions' timing can be had in one.
            return QString("do $$ begin raise exception using errcode = '%1'; end $$").arg(condition);
        };
        QTest::newRow("deadlock") << raised("deadlock_detected")
                                  << "Это действие и действие другого рабочего места ждали друг друга; сервер отменил "
                                     "это действие: оно не выполнено, данные не изменены. Повторите его.";
        QTest::newRow("serialization") << raised("serialization_failure")
                                       << "Данные изменены другим рабочим местом одновременно с этим действием: оно не "
                                          "выполнено, данные не изменены. Повторите его.";
        QTest::newRow("cancelled elsewhere") << raised("query_canceled")
                                             << "Действие прервано на сервере: не выполнено, данные не изменены. "
                                                "Повторите его позже.";
        QTest::newRow("too many connections") << raised("too_many_connections")
                                              << "Сервер базы данных принял наибольшее допустимое число подключений: "
                                                 "подключиться сейчас нельзя. Повторите позже или обратитесь к администратору.";
        // Division by zero has no sentence of its own.
        QTest::newRow("no sentence") << "select 1 / 0" << "";
    }
    void friendlySentences()
    {
        QFETCH(QString, sql);
        QFETCH(QString, sentence);
        try {
            ActionScope action(*conn);
            conn->execute(sql);
            action.commit();
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(friendlySentence(e), sentence);
            const QString shown = userMessage(e);
            // Without a sentence, userMessage is just the server's message. With one, the sentence
            // comes first, and the SQLSTATE and the server's message follow.
            if (sentence.isEmpty()) {
                QCOMPARE(shown, e.message());
            } else {
                QVERIFY(shown.startsWith(sentence));
                QVERIFY(shown.contains("SQLSTATE: " + e.sqlState()));
                QVERIFY(shown.contains(e.message()));
            }
        }
    }
};

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
