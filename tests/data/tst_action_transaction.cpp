// An action that keeps its nested actions' writes (a save that opens another
// screen's save) and the seam that makes a statement fail.

#include "common/testdb.h"
#include "data/action_transaction.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/errors.h"

#include <QtTest>
#include <memory>

using namespace data;

class TestActionTransaction : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<Connection> conn;

    QString rows() { return db->psql("select coalesce(string_agg(a::text, ',' order by a), '') from at_t"); }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDb>();
        if (!db->available()) return;
        db->psql("create table at_t (a integer primary key); grant all on at_t to public");
        conn = std::make_unique<Connection>();
        conn->setConnectionString(db->connectionString());
        conn->open();
    }
    void cleanupTestCase()
    {
        setStatementFault({});
        conn.reset();
        db.reset();
    }
    void init()
    {
        if (!db->available()) MELVIX_NO_DB(db->skipReason());
        setStatementFault({});
        db->psql("delete from at_t");
    }

    // The outer action writes after a nested one (the other screen's save)
    // has written and ended; then the outer one fails or commits.
    void nestedWrites_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("nestedFails");
        QTest::addColumn<bool>("outerFails");
        QTest::addColumn<QString>("left");
        QTest::newRow("kept, all commit") << true << false << false << "1,2";
        QTest::newRow("kept, outer fails: nested undone too") << true << false << true << "";
        QTest::newRow("kept, nested fails: outer goes on") << true << true << false << "2";
        QTest::newRow("not kept, outer fails: nested stays") << false << false << true << "1";
    }
    void nestedWrites()
    {
        QFETCH(bool, keep);
        QFETCH(bool, nestedFails);
        QFETCH(bool, outerFails);
        {
            ActionScope outer(*conn);
            if (keep)
                keepNestedWrites(*conn);
            QVERIFY(!conn->inTransaction());
            {
                ActionScope nested(*conn);
                conn->execute("insert into at_t values (1)");
                if (!nestedFails)
                    nested.commit();
            }
            // A failed nested action that began the kept transaction leaves
            // nothing in it, so it ends: nothing stays open while the failure
            // is shown.
            QCOMPARE(conn->inTransaction(), keep && !nestedFails);
            conn->execute("insert into at_t values (2)");
            if (!outerFails)
                outer.commit();
        }
        QTEST(rows(), "left");
        QVERIFY(!conn->inTransaction());
        // The mark ends with its action: the next nested write is its own.
        {
            ActionScope outer(*conn);
            {
                ActionScope nested(*conn);
                conn->execute("insert into at_t values (3)");
                nested.commit();
            }
            QVERIFY(!conn->inTransaction());
        }
        QVERIFY(rows().endsWith("3"));
    }

    // The named statement fails as the server would refuse it; the action's
    // earlier writes are undone with it.
    void statementFault()
    {
        int seen = 0;
        setStatementFault([&seen](const QString &sql) { return sql.contains("values (2)") && ++seen == 1; });
        {
            ActionScope action(*conn);
            conn->execute("insert into at_t values (1)");
            QVERIFY_THROWS_EXCEPTION(DbError, conn->execute("insert into at_t values (2)"));
        }
        QCOMPARE(rows(), QString());
        // Only the first such statement fails.
        {
            ActionScope action(*conn);
            conn->execute("insert into at_t values (2)");
            action.commit();
        }
        QCOMPARE(rows(), QString("2"));
    }

    // A list shown in a window opened inside an action (a modal screen of
    // the journal's "Добавить"): when a later action there fails and the
    // lists are read again but the reading fails too (the server gone), the
    // list keeps what it showed: the person's choices stay for the retry.
    void failedRefreshKeepsTheRows()
    {
        conn->execute("insert into at_t values (1), (2), (3)");
        Dataset list(conn.get());
        list.SetSQL("select a from at_t order by a");
        {
            ActionScope outer(*conn);
            list.Close();
            list.Open();
            list.SetRecNo(2);
            setStatementFault([](const QString &sql) { return sql.contains("from at_t order by a"); });
            QVERIFY_THROWS_EXCEPTION(DbError, list.Refresh());
            reopenListsAfterFailedAction();
            QVERIFY(list.Active());
            QCOMPARE(list.RecordCount(), 3);
            QCOMPARE(list.RecNo(), 2);
        }
        // Once the server answers again a refresh shows what is there.
        setStatementFault({});
        conn->execute("delete from at_t where a = 1");
        list.Refresh();
        QCOMPARE(list.RecordCount(), 2);
    }
};

QTEST_MAIN(TestActionTransaction)
#include "tst_action_transaction.moc"
