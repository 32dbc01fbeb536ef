// Lists read again after the commit (platform::afterCommit): when a queued
// re-read runs, whether it runs at all, and what a person is told when it
// fails after the write was committed.
#include "platform/action.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "data/action_transaction.h"
#include "data/connection.h"
#include "data/resultset.h"
#include "common/testdb.h"

#include <QTest>
#include <functional>

using namespace platform;

namespace {

const QString kNotRefreshed =
    QStringLiteral("Список не обновлён: ошибка чтения из базы данных. Нажмите «Обновить» или откройте окно заново.");

} // namespace

class TestAction : public QObject {
    Q_OBJECT
    TestDb db;
    data::Connection conn;
    QStringList log;        // what ran, in order
    std::unique_ptr<Seams::Scope> seams;

    int rows(int a) { return db.psql(QStringLiteral("select count(*) from aq_t where a = %1").arg(a)).toInt(); }
    void write(int a) { conn.execute(QStringLiteral("insert into aq_t values (%1)").arg(a)); }

    // A re-read that notes what it sees: whether the action's transaction
    // is still open here, and whether a second session sees the row.
    std::function<void()> reread(const QString &name, int a)
    {
        return [this, name, a] {
            log << QStringLiteral("%1 open=%2 seen=%3").arg(name).arg(conn.inTransaction()).arg(rows(a));
        };
    }

private slots:
    void initTestCase()
    {
        MELVIX_REQUIRE_DB(db);
        db.psql("create table aq_t (a integer); grant all on aq_t to public");
        conn.setConnectionString(db.connectionString());
        conn.open();
        setActionConnection(&conn);
    }
    void cleanupTestCase()
    {
        setActionConnection(nullptr);
        seams.reset();
    }
    void init()
    {
        seams.reset();      // (the old scope ends the seams as it goes)
        seams = std::make_unique<Seams::Scope>();
        log.clear();
    }

    // Each case is a user action (possibly with actions nested in it) and
    // the re-reads that must have run, in order, once it has ended.
    void runsOnlyAfterTheCommit()
    {
        struct Case {
            const char *name;
            std::function<bool()> action;       // runAction's result
            bool ok;                            // what it must return
            QStringList expected;
            int row;                            // the row the action writes
            int rowsAfter;                      // of it, once all has ended
        };
        const QList<Case> cases{
            {"committed: runs once, after the commit", [this] {
                 return runAction([this] {
                     write(1);
                     afterCommit(reread("list", 1));
                     log << QStringLiteral("handler end");
                 });
             }, true, {"handler end", "list open=0 seen=1"}, 1, 1},
            {"refused: never runs", [this] {
                 return runAction([this] {
                     write(2);
                     afterCommit(reread("list", 2));
                     refuse(QStringLiteral("Недостаточно ресурсов для передачи!"));
                 });
             }, false, {}, 2, 0},
            {"failed statement after it: never runs", [this] {
                 return runAction([this] {
                     write(3);
                     afterCommit(reread("list", 3));
                     conn.execute("insert into aq_t values ('x')");
                 });
             }, false, {}, 3, 0},
            {"nested inside a written action: after the outermost commits", [this] {
                 return runAction([this] {
                     write(4);
                     runAction([this] {
                         write(4);
                         afterCommit(reread("inner", 4));
                     });
                     log << QStringLiteral("outer end");
                 });
             }, true, {"outer end", "inner open=0 seen=2"}, 4, 2},
            {"nested, the outermost then refused: never runs", [this] {
                 return runAction([this] {
                     write(5);
                     runAction([this] {
                         write(5);
                         afterCommit(reread("inner", 5));
                     });
                     refuse(QStringLiteral("Отказ"));
                 });
             }, false, {}, 5, 0},
            {"nested with kept writes: after the outermost commits", [this] {
                 return runAction([this] {
                     data::keepNestedWrites(conn);
                     runAction([this] {
                         write(6);
                         afterCommit(reread("inner", 6));
                     });
                     log << QStringLiteral("outer end");
                 });
             }, true, {"outer end", "inner open=0 seen=1"}, 6, 1},
            {"nested action owning its transaction: right after its own commit", [this] {
                 return runAction([this] {
                     runAction([this] {
                         write(7);
                         afterCommit(reread("inner", 7));
                     });
                     log << QStringLiteral("outer end");
                 });
             }, true, {"inner open=0 seen=1", "outer end"}, 7, 1},
            {"nested failed, the outer goes on: the outer's own re-read runs", [this] {
                 return runAction([this] {
                     afterCommit(reread("outer list", 8));
                     runAction([this] {
                         write(8);
                         afterCommit(reread("inner", 8));
                         refuse(QStringLiteral("Отказ"));
                     });
                 });
             }, true, {"outer list open=0 seen=0"}, 8, 0},
            {"outside an action: at once", [this] {
                 afterCommit(reread("list", 9));
                 return true;
             }, true, {"list open=0 seen=0"}, 9, 0},
        };
        for (const Case &c : cases) {
            log.clear();
            Seams::reset();
            QVERIFY2(c.action() == c.ok, c.name);
            QVERIFY2(log == c.expected, qPrintable(QStringLiteral("%1: %2").arg(c.name, log.join(" | "))));
            QVERIFY2(rows(c.row) == c.rowsAfter, c.name);
            QVERIFY2(!conn.inTransaction() && conn.actionDepth() == 0, c.name);
            // Nothing waits for a later action.
            log.clear();
            QVERIFY(runAction([] {}));
            QVERIFY2(log.isEmpty(), c.name);
        }
    }

    // A re-read that fails after the commit: the write stays, the action
    // counts as done, the person is told the list was not refreshed after
    // the action's own message, and the lists it closed are opened again.
    void failingRereadKeepsTheWrite()
    {
        data::Dataset list(&conn);
        list.SetSQL(QStringLiteral("select a from aq_t where a = 20"));
        QVERIFY(runAction([&] { list.Open(); }));
        QCOMPARE(list.RecordCount(), 0);

        // The list's reading fails in the first re-read and in the second;
        // the readings between (the list opened again) go through.
        auto seen = std::make_shared<int>(0);
        data::setStatementFault([seen](const QString &sql) {
            if (!sql.contains(QStringLiteral("where a = 20")))
                return false;
            ++*seen;
            return *seen == 1 || *seen == 3;
        });
        QVERIFY(runAction([&] {
            write(20);
            tellAfterAction(QStringLiteral("Записано 20"), QStringLiteral("Сообщение"), 64);
            afterCommit([&] {
                list.Close();
                list.Open();
            });
            // a second list of the same save failing alike is said once
            afterCommit([&] { list.Refresh(); });
        }));
        data::setStatementFault({});
        QVERIFY(*seen >= 3);
        QCOMPARE(rows(20), 1);
        const QList<ShownMessage> shown = Seams::messages();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).text, QStringLiteral("Записано 20"));
        // (the server's text follows under the details)
        QCOMPARE(shown.at(1).text.section(QStringLiteral("\n\n"), 0, 0), QStringLiteral("Записано. ") + kNotRefreshed);
        QVERIFY(shown.at(1).text.contains(QStringLiteral("XX000")));
        QCOMPARE(shown.at(1).title, QStringLiteral("Внимание"));
        QCOMPARE(shown.at(1).flags, 48);
        // the list it closed is open again and shows what was written
        QVERIFY(list.Active());
        QCOMPARE(list.RecordCount(), 1);
        QVERIFY(Seams::modalsAfterWrite().isEmpty());
        QVERIFY(!conn.inTransaction());

        // Nothing written: the failure does not claim a write.
        Seams::reset();
        QVERIFY(runAction([&] { afterCommit([] { throw data::DbError(QStringLiteral("relation \"x\" does not exist"), QStringLiteral("42P01")); }); }));
        QCOMPARE(Seams::messages().size(), 1);
        QCOMPARE(Seams::lastMessage().text.section(QStringLiteral("\n\n"), 0, 0), kNotRefreshed);

        // The connection lost on the re-read: said so, the write still kept.
        Seams::reset();
        QVERIFY(runAction([&] {
            write(21);
            afterCommit([] { throw data::DbError(QStringLiteral("server closed the connection"), QStringLiteral("08006")); });
        }));
        QCOMPARE(rows(21), 1);
        QCOMPARE(Seams::lastMessage().text.section(QStringLiteral("\n\n"), 0, 0),
                 QStringLiteral("Записано. Список не обновлён: связь с базой данных потеряна. Нажмите «Обновить» или "
                                "откройте окно заново."));
    }

    // While the re-read runs the write's transaction has ended: the
    // program's session holds no lock, as a second session sees it.
    void rereadHoldsNoLockOfTheWrite()
    {
        const QString pid = QString::number(conn.query("select pid from pg_stat_activity where pid = pg_backend_pid()")->text(0, 0).toInt());
        QString locksDuringWrite;
        QString locksDuringReread;
        const QString locks = QStringLiteral("select count(*) from pg_locks where pid = %1 and locktype <> 'virtualxid'").arg(pid);
        QVERIFY(runAction([&] {
            conn.lockRows("select a from aq_t where a = 1");
            write(30);
            locksDuringWrite = db.psql(locks);
            afterCommit([&] {
                QVERIFY(rereadingAfterCommit());
                locksDuringReread = db.psql(locks);
                conn.query("select count(*) from aq_t");
            });
        }));
        QVERIFY(locksDuringWrite.toInt() > 0);
        QCOMPARE(locksDuringReread, QString("0"));
        QVERIFY(!rereadingAfterCommit());
    }
};

QTEST_MAIN(TestAction)
#include "tst_action.moc"
