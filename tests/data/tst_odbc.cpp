// The data layer against a copy of the test database: block fetch, long
// texts, booleans, parameters, table datasets, the action transaction rule,
// error messages, and the shared datasets' statements.

#include "common/testdb.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"

#include <QtTest>

using namespace data;

// Each slot runs against a copy of the test database. initTestCase creates the scratch table tx_t
// and opens one Connection that all the tests share. init empties tx_t before every test. Tests
// that change shared tables such as ver put them back at the end.
class TestOdbc : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<Connection> conn;

    // Counts tx_t rows through db->psql instead of conn. The action tests rely on this count not
    // seeing conn's uncommitted writes, as at "a = 20" while its action is still open.
    int count(const QString &where)
    {
        return db->psql("select count(*) from tx_t where " + where).toInt();
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDb>();
        // With no database, initTestCase returns and leaves conn null. init then skips every test
        // through MELVIX_NO_DB before any of them touches conn.
        if (!db->available()) return;
        db->psql("create table tx_t (a integer primary key, s text); grant all on tx_t to public");
        conn = std::make_unique<Connection>();
        conn->setConnectionString(db->connectionString());
        conn->open();
    }
    void cleanupTestCase()
    {
        conn.reset();       // connections close before the copy is dropped
        db.reset();
    }
    void init()
    {
        if (!db->available()) MELVIX_NO_DB(db->skipReason());
        // An empty table keeps keys such as 1, 10, 30 and 60 free. Each duplicate-key check then
        // collides only with a row its own test inserted.
        db->psql("delete from tx_t");
    }

    void blockFetch()
    {
        // generate_series(0, 25000) yields 25001 rows. Every seventh row has a null in maybe: g =
        // 0, 7, 14 and so on. The Cyrillic prefix checks that text survives the fetch as Unicode.
        const auto rs = conn->query(
            "select g as n, 'строка ' || g as t, (g * 1.5)::numeric(28,6) as x, "
            "case when g % 7 = 0 then null else g end as maybe, date '2026-01-01' + (g % 365) as d, "
            "timestamp '2026-01-01 08:00:00' + g * interval '1 minute' as ts "
            "from generate_series(0, 25000) g order by g");
        QCOMPARE(rs->rowCount(), 25001);
        QCOMPARE(rs->columnCount(), 6);
        QCOMPARE(rs->columns[0].type, FieldType::Integer);
        QCOMPARE(rs->columns[1].type, FieldType::Text);
        QCOMPARE(rs->columns[2].type, FieldType::Numeric);
        QCOMPARE(rs->columns[4].type, FieldType::Date);
        QCOMPARE(rs->columns[5].type, FieldType::DateTime);
        // OpenWith hands the dataset a result that has already been fetched, so no SQL runs a
        // second time.
        Dataset ds(conn.get());
        ds.OpenWith(rs);
        int g = 0;
        // g advances with each record. The check after the loop (25001) proves that no row was
        // skipped or read twice.
        for (ds.First(); !ds.Eof(); ds.Next(), ++g) {
            QCOMPARE(ds.FieldByName("n").AsInteger(), g);
            QCOMPARE(ds.FieldByName("t").AsString(), "строка " + QString::number(g));
            // Exact comparison of doubles holds here because g * 1.5 is a multiple of 0.5 no
            // larger than 37500, which a double represents exactly.
            QCOMPARE(ds.FieldByName("x").AsFloat(), g * 1.5);
            QCOMPARE(ds.FieldByName("maybe").IsNull(), g % 7 == 0);
            if (g % 7) QCOMPARE(ds.FieldByName("maybe").AsInteger(), g);
            QCOMPARE(ds.FieldByName("d").AsDate(), QDate(2026, 1, 1).addDays(g % 365));
            // 60LL * g seconds is g minutes. For g = 25000 that is 1500000 seconds after 08:00 on
            // the first day.
            QCOMPARE(ds.FieldByName("ts").AsDateTime(), QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(60LL * g));
        }
        QCOMPARE(g, 25001);
        // Record numbers start at 1: record 2 is g = 1, where x = 1.5. AsString gives the point
        // form and DisplayText the comma form of the same value.
        ds.SetRecNo(2);
        QCOMPARE(ds.FieldByName("x").AsString(), QString("1.5"));
        QCOMPARE(ds.FieldByName("x").DisplayText(), QString("1,5"));
    }

    void longTextNotTruncated()
    {
        // Lengths grow past every buffer size the fetch starts with, in
        // several blocks; the texts must come back whole.
        const auto rs = conn->query(
            "select g, repeat('ж', g * 7) as t, repeat('q', 20) as v from generate_series(0, 3000) g "
            "union all select 3001, repeat('Ю''', 40000), 'end' order by 1");
        QCOMPARE(rs->rowCount(), 3002);
        for (int r = 0; r <= 3000; ++r) {
            // Row r holds r * 7 copies of ж. Row 0 is an empty string and row 3000 has 21000
            // characters. ж is one UTF-16 unit, so size() equals the character count.
            QCOMPARE(rs->text(r, 1).size(), qsizetype(r * 7));
            QCOMPARE(rs->text(r, 2).toString(), QString("qqqqqqqqqqqqqqqqqqqq"));
        }
        // Inside the SQL literal, '' stands for a single quote, so each repeated unit is the two
        // characters Ю and '. The result is 80000 characters.
        QCOMPARE(rs->text(3001, 1).toString(), QString("Ю'").repeated(40000));
        QCOMPARE(rs->text(3001, 2).toString(), QString("end"));
        // 300000 characters sit next to an ordinary table column. The check needs cmn_msm.msm to
        // hold at least one row.
        const auto one = conn->query("select repeat('abc', 100000) as t, s_caption from cmn_msm.msm limit 1");
        QCOMPARE(one->text(0, 0).size(), qsizetype(300000));
    }

    void booleans()
    {
        Dataset ds(conn.get());
        ds.SetSQL("select true as yes, false as no, null::boolean as unknown, (1 = 1) as expr");
        ds.Open();
        // Booleans come back as integers 1 and 0, and as the text "1". A null boolean reports
        // IsNull but still reads as 0 through AsInteger.
        QCOMPARE(ds.FieldByName("yes").AsInteger(), 1);
        QCOMPARE(ds.FieldByName("no").AsInteger(), 0);
        QCOMPARE(ds.FieldByName("yes").AsString(), QString("1"));
        QCOMPARE(ds.FieldByName("expr").AsInteger(), 1);
        QVERIFY(ds.FieldByName("unknown").IsNull());
        QCOMPARE(ds.FieldByName("unknown").AsInteger(), 0);
    }

    void parametersAndFilterSurviveReopen()
    {
        db->psql("insert into tx_t values (1, 'один'), (2, 'два'), (3, 'O''Hara: ::x')");
        Dataset ds(conn.get());
        // Parameter substitution must skip the quoted ':lo' and the s::text cast. It must also
        // leave the stored value 'O''Hara: ::x' unchanged, even though that value contains colons.
        ds.SetSQL("select a, s from tx_t where a >= :lo and s <> :skip and s::text <> ':lo' order by a");
        ds.SetParam("lo", 2);
        ds.SetParam("skip", "два");
        ds.Open();
        // With lo = 2 and skip = 'два', row 2 drops out on skip and row 1 on lo. That leaves only
        // row 3.
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.FieldByName("s").AsString(), QString("O'Hara: ::x"));
        ds.Close();
        // Parameters outlive Close. Only skip changes, so row 3 drops out and row 2 remains.
        ds.SetParam("skip", "O'Hara: ::x");
        ds.Open();
        QCOMPARE(ds.RecordCount(), 1);                       // lo kept its value
        QCOMPARE(ds.FieldByName("a").AsInteger(), 2);
        ds.Close();
        ds.SetParam("lo", -100);                             // negative in parentheses
        // Rows 1 and 2 pass both lo = -100 and the new skip value. The client filter keeps only
        // 'один', so RecordCount is 1.
        ds.SetFilter("s like 'од%'");
        ds.SetFiltered(true);
        ds.Open();
        QCOMPARE(ds.RecordCount(), 1);
        ds.Close();
        ds.Open();
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.FieldByName("a").AsInteger(), 1);
        // Switching the filter off works without reopening and shows rows 1 and 2 again.
        ds.SetFiltered(false);
        QCOMPARE(ds.RecordCount(), 2);
        // Refresh keeps the sort and the record number.
        ds.SetSort("a desc");
        ds.SetRecNo(2);
        db->psql("insert into tx_t values (4, 'четыре')");
        // With the sort a desc, the rows read 2, 1 and record 2 is row 1. Row 4 passes lo and
        // skip, so the re-run query returns three rows. The sort and the record number carry over.
        ds.Refresh();
        QCOMPARE(ds.Sort(), QString("a desc"));
        QCOMPARE(ds.RecNo(), 2);
        QCOMPARE(ds.RecordCount(), 3);
    }

    void tableDatasetVer()
    {
        // Writing through a table dataset is the subject here; the schema
        // lets users write ver only through ver_stamp, the copy allows more.
        db->psql("do $$ begin execute format('grant update, insert on ver to %I', public.own_role('user')); end $$");
        // ver starts from one known row, so the first Edit changes that row.
        db->psql("delete from ver; insert into ver (d, t, delim) values (20240101, 100, ',')");
        Dataset ver(conn.get());
        // SetTableName opens the whole table as a writable dataset. Post then writes the edited
        // fields back to it.
        ver.SetTableName("ver");
        ver.Open();
        QCOMPARE(ver.FieldByName("d").AsInteger(), 20240101);
        ver.Edit();
        ver.FieldByName("d").SetValue(20260708);
        ver.FieldByName("t").SetValue(47109);
        ver.Post();
        QCOMPARE(ver.FieldByName("d").AsInteger(), 20260708);
        // Only d and t were set. delim keeps its ',' in the database, which shows that Post did
        // not null the columns it was not given.
        QCOMPARE(db->psql("select d || '|' || t || '|' || delim from ver"), QString("20260708|47109|,"));
        // An empty table: Edit appends the first row.
        db->psql("delete from ver");
        ver.Refresh();
        QVERIFY(ver.IsEmpty());
        // On an empty dataset FieldByName does not throw. It reads as 0.
        QCOMPARE(ver.FieldByName("d").AsInteger(), 0);
        ver.Edit();
        QCOMPARE(ver.state(), Dataset::State::Insert);
        ver.FieldByName("d").SetValue(20260708);
        ver.FieldByName("t").SetValue(1);
        ver.Post();
        QCOMPARE(ver.RecordCount(), 1);
        QCOMPARE(db->psql("select count(*) || '|' || max(d) || '|' || max(t) from ver"), QString("1|20260708|1"));
        // The row changed behind our back: the write finds nothing and says so.
        db->psql("update ver set t = 5");
        ver.Edit();
        ver.FieldByName("t").SetValue(6);
        // After psql changed t to 5, Post throws DbError. The database keeps 5, and Cancel then
        // drops the pending 6.
        QVERIFY_THROWS_EXCEPTION(DbError, ver.Post());
        QCOMPARE(db->psql("select t from ver"), QString("5"));
        ver.Cancel();
        // ver is left holding one row again, because later tests open it: sharedDatasetsOpen reads
        // dm.ver.
        db->psql("delete from ver; insert into ver (d, t, delim) values (0, 0, '.')");
    }

    void tableDatasetWithId()
    {
        Dataset msm(conn.get());
        msm.SetTableName("cmn_msm.msm");
        msm.Open();
        const int before = msm.RecordCount();
        msm.Append();
        msm.FieldByName("s_caption").SetValue("Тестовая единица");
        // The quote in the value checks quote doubling in the statement that Append and Post
        // write.
        msm.FieldByName("s_identification").SetValue("т'ед");
        msm.FieldByName("n_round").SetValue(2);
        msm.Post();
        QCOMPARE(msm.RecordCount(), before + 1);
        const int id = msm.FieldByName("id").AsInteger();       // filled by the database
        QVERIFY(id > 0);
        msm.Edit();
        msm.FieldByName("s_caption").SetValue("Изменённая");
        msm.Post();
        // Reading both columns back shows that the update changed s_caption and left
        // s_identification as it was.
        QCOMPARE(db->psql(QString("select s_caption || '|' || s_identification from cmn_msm.msm where id = %1").arg(id)),
                 QString("Изменённая|т'ед"));
    }

    void transactionRule()
    {
        // Outside any action each statement commits on its own.
        conn->execute("insert into tx_t values (1)");
        // The first insert has already committed on its own, so the duplicate fails without
        // undoing it. The count stays 1.
        QVERIFY_THROWS_EXCEPTION(DbError, conn->execute("insert into tx_t values (1)"));
        QCOMPARE(count("true"), 1);

        // A failure in the middle of an action leaves nothing written.
        try {
            // While the scope is open, the statements share one action. A scope destroyed without
            // commit, here during unwinding from the throw, undoes the action's writes.
            ActionScope action(*conn);
            conn->execute("insert into tx_t values (10)");
            Command cmd(conn.get());
            cmd.SetCommandText("update tx_t set s = :s where a = 10");
            cmd.SetParam("s", "x");
            cmd.Execute();
            // An insert with returning runs through query but counts as a write, so it joins the
            // same transaction.
            conn->query("insert into tx_t values (11) returning a");
            QVERIFY(conn->inTransaction());
            // The throw skips commit. Leaving the try block destroys the scope, which rolls back
            // rows 10 and 11 together with the update of row 10.
            conn->execute("insert into tx_t values (1)");     // duplicate key
            action.commit();
            QFAIL("the duplicate was accepted");
        } catch (const DbError &) {
        }
        QVERIFY(!conn->inTransaction());
        QCOMPARE(count("a >= 10"), 0);
        // After rollback, no transaction and no action depth are left behind for the tests that
        // follow.
        QCOMPARE(conn->actionDepth(), 0);

        // Writes are invisible to others until the action ends.
        {
            ActionScope action(*conn);
            conn->execute("insert into tx_t values (20)");
            // conn has already written row 20, but count reads through psql and sees nothing until
            // commit.
            QCOMPARE(count("a = 20"), 0);
            action.commit();
        }
        QCOMPARE(count("a = 20"), 1);

        // Plain selects do not open a transaction.
        {
            ActionScope action(*conn);
            // A plain select runs inside the action without starting a transaction.
            conn->query("select * from tx_t");
            QVERIFY(!conn->inTransaction());
            action.commit();
        }
    }

    void nestedActions()
    {
        // An inner failure undoes only the inner part.
        {
            ActionScope outer(*conn);
            conn->execute("insert into tx_t values (30)");
            try {
                ActionScope inner(*conn);
                conn->execute("insert into tx_t values (31)");
                // The duplicate throws inside the inner scope. Its destruction undoes only row 31,
                // and the outer transaction stays usable for row 32.
                conn->execute("insert into tx_t values (30)");     // fails
                inner.commit();
            } catch (const DbError &) {
            }
            conn->execute("insert into tx_t values (32)");          // the outer action goes on
            outer.commit();
        }
        // The result "30,32" shows that 30 and 32 survived while 31 was undone.
        QCOMPARE(db->psql("select string_agg(a::text, ',' order by a) from tx_t"), QString("30,32"));

        // A committed inner part still goes with a failing outer action.
        {
            ActionScope outer(*conn);
            conn->execute("insert into tx_t values (40)");
            {
                // The inner commit alone does not write. The outer scope ends without commit,
                // which undoes 40 and 41 alike.
                ActionScope inner(*conn);
                conn->execute("insert into tx_t values (41)");
                inner.commit();
            }
            // no commit: the outer action fails
        }
        QCOMPARE(count("a >= 40"), 0);

        // An inner action that writes first owns its transaction (a modal
        // screen saving while its opener only read).
        {
            ActionScope outer(*conn);
            conn->query("select a from tx_t");
            {
                // The outer scope has only read, so no transaction is open yet. The inner scope's
                // insert starts one, and its commit makes row 50 visible to psql before the outer
                // scope ends.
                ActionScope inner(*conn);
                conn->execute("insert into tx_t values (50)");
                inner.commit();
            }
            QCOMPARE(count("a = 50"), 1);
            QVERIFY(!conn->inTransaction());
        }
        QCOMPARE(count("a = 50"), 1);
    }

    void multiStatementTexts()
    {
        // query returns the last result that has columns. "select 1 where false" has one column
        // and no rows, and it replaces the two-column select before it.
        auto rs = conn->query("insert into tx_t values (60, 'a'); select a, s from tx_t where a = 60; select 1 where false");
        QCOMPARE(rs->columnCount(), 1);                    // the last result with columns
        QCOMPARE(rs->rowCount(), 0);
        // The insert of 61 runs first, so the select in the same text sees rows 60 and 61.
        rs = conn->query("insert into tx_t values (61); select a from tx_t where a >= 60 order by a");
        QCOMPARE(rs->rowCount(), 2);
        // The second insert of 62 in the same text raises DbError from execute.
        QVERIFY_THROWS_EXCEPTION(DbError, conn->execute("insert into tx_t values (62); insert into tx_t values (62)"));
    }

    void errorsCarryServerText()
    {
        try {
            conn->query("select 1 / 0");
            QFAIL("no error");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains("division by zero"), qPrintable(e.message()));
            // Besides the server's message text, DbError carries a non-empty SQL state.
            QVERIFY(!e.sqlState().isEmpty());
        }
        try {
            conn->query("select * from no_such_table");
            QFAIL("no error");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains("no_such_table"), qPrintable(e.message()));
        }
        // A separate Connection with a bad password checks that a failed open leaves it closed. A
        // query on it then throws instead of running.
        Connection bad;
        bad.setConnectionString(db->connectionString("sys", "wrong password"));
        try {
            bad.open();
            QFAIL("connected with a wrong password");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains("password authentication failed"), qPrintable(e.message()));
        }
        QVERIFY(!bad.isOpen());
        QVERIFY_THROWS_EXCEPTION(DbError, bad.query("select 1"));
        // The failed statements left the connection usable.
        QCOMPARE(conn->query("select 2")->text(0, 0).toString(), QString("2"));
    }

    void reconnect()
    {
        Connection c;
        c.setConnectionString(db->connectionString());
        c.open();
        QVERIFY(c.isOpen());
        c.close();
        // The same object reopens after close under another login, and current_user confirms that
        // the new login took effect.
        c.setConnectionString(db->connectionString("sys", "wadrelu"));
        c.open();
        QCOMPARE(c.query("select current_user")->text(0, 0).toString(), QString("sys"));
    }

    void sharedDatasetsOpen()
    {
        TDataModule6 dm;
        dm.ADO_DB.close();
        // ADO_DB is closed, pointed at the test copy and reopened, so every dataset of the module
        // runs on the copy.
        dm.ADO_DB.setConnectionString(db->connectionString());
        dm.ADO_DB.open();
        // Parameter names are written as each dataset's SQL has them ("OK", "ok"). Substitution
        // matches names regardless of case, as :a and :A in tst_values show.
        dm.Smena1.SetParam("data", QDate::currentDate());
        dm.Smena1.SetParam("OK", "ta");
        dm.Smena2.SetParam("ok", "ta");
        dm.Smena3.SetParam("ok", "ta");
        dm.Smena4.SetParam("OK", "ta");
        dm.Smena4.SetParam("data", QDate::currentDate());
        dm.Smena2.SetParam("data", QDate::currentDate());
        dm.Smena3.SetParam("data", QDate::currentDate());
        for (Dataset *h : {&dm.H_Tabel_1, &dm.H_Tabel_2, &dm.H_Tabel_3}) {
            h->SetParam("mnth", QDate::currentDate().month());
            h->SetParam("yea", QDate::currentDate().year());
        }
        dm.operation.SetParam("id_proc_tech", 1);
        dm.app_spec.SetParam("ii_id1", 1);
        dm.app_spec.SetParam("ii_id2", 1);
        dm.user.SetParam("s_name", "sys");
        const QList<Dataset *> all{&dm.Smena1, &dm.Smena2, &dm.Smena3, &dm.Smena4, &dm.H_Tabel_1, &dm.H_Tabel_2,
                                   &dm.H_Tabel_3, &dm.workers, &dm.department, &dm.staffpos, &dm.role,
                                   &dm.nomenclature, &dm.inventory_items, &dm.operation_type, &dm.operation,
                                   &dm.proc_tech, &dm.jur_person, &dm.msm, &dm.stock, &dm.stock_in, &dm.spec_out,
                                   &dm.app_doc, &dm.app_spec, &dm.user, &dm.ver};
        for (Dataset *ds : all) {
            try {
                ds->Open();
            } catch (const DbError &e) {
                // The first failing dataset stops the test, naming the first 60 characters of its
                // SQL and the server's message.
                QFAIL(qPrintable(ds->SQL().left(60) + ": " + e.message()));
            }
        }
        QCOMPARE(dm.user.RecordCount(), 1);
        QVERIFY(dm.user.FieldByName("id").AsInteger() > 0);
        QCOMPARE(dm.Smena1.FieldIndex("id_1") >= 0, true);      // the repeated id column
        QVERIFY(dm.role.RecordCount() > 0);
        const int active = dm.role.FieldByName("b_active").AsInteger();
        QVERIFY(active == 0 || active == 1);
        // On the first role row, yesno shows "+" when b_active is 1 and "-" when it is 0.
        QCOMPARE(dm.role.FieldByName("yesno").AsString(), QString(active ? "+" : "-"));
        // app_spec carries the filter text cnt_done>0, but after Open the filter is not switched
        // on.
        QCOMPARE(dm.app_spec.Filter(), QString("cnt_done>0"));
        QVERIFY(!dm.app_spec.Filtered());
        // Opening every dataset ran only selects, so no transaction is left open on ADO_DB.
        QVERIFY(!dm.ADO_DB.inTransaction());
    }
};

QTEST_MAIN(TestOdbc)
#include "tst_odbc.moc"
