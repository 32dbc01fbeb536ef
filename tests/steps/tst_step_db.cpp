// The calls every writing step makes (data::StepDb rows / run / lock, values
// bound by the server) and the one stock-row code (steps/stock.h), on a
// private database copy.

#include "common/testdb.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/step.h"
#include "steps/moves.h"
#include "steps/purchases.h"
#include "steps/requests.h"
#include "steps/shipping.h"
#include "steps/stock.h"

#include <QtTest>
#include <memory>

using namespace data;

class TestStepDb : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<Connection> conn;
    QStringList sent;

    StepDb step() { return StepDb{*conn}; }

    // count|reserve of the row of warehouse 4, item 401 and a colour.
    QString row(int colour)
    {
        return db->psql(QStringLiteral("select trim_scale(count) || '|' || trim_scale(reserve) from stk_stocks.stock "
                                       "where id_stock = 4 and id_ii = 401 and coalesce(id_ral, 0) = %1").arg(colour));
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDb>();
        if (!db->available()) return;
        db->psql("create table sd_t (id serial primary key, t text, n numeric(20,6), d date); grant all on sd_t to public;"
                 "grant all on sd_t_id_seq to public");
        conn = std::make_unique<Connection>();
        conn->setConnectionString(db->connectionString());
        conn->open();
        conn->setStatementWatcher([this](const QString &sql, bool) { sent << sql; });
    }
    void cleanupTestCase()
    {
        conn.reset();
        db.reset();
    }
    void init()
    {
        if (!db->available()) MELVIX_NO_DB(db->skipReason());
        db->psql("delete from sd_t");
        // Two colours of one item in one warehouse: 201 (10 on hand, 4
        // reserved) and 202 (10 on hand).
        db->psql("update stk_stocks.stock set count = 10, reserve = 4 where id_stock = 4 and id_ii = 401 and id_ral = 201;"
                 "delete from stk_stocks.stock where id_stock in (4, 5) and id_ii = 401 and coalesce(id_ral, 0) <> 201;"
                 "insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve) values (4, 401, 202, 10, 0)");
        sent.clear();
    }

    // Values never become statement text: quotes, backslashes, a NULL, a
    // decimal and a date arrive as they were given.
    void valuesAreBound_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QVariant>("number");
        QTest::addColumn<QString>("stored");
        QTest::newRow("quotes") << QVariant("O'Brien \"7\"; drop table sd_t; --") << QVariant("12.5")
                                << "O'Brien \"7\"; drop table sd_t; --|12.500000";
        QTest::newRow("backslash and dollar") << QVariant("C:\\temp\\ $$x$$ :name") << QVariant(0.1)
                                              << "C:\\temp\\ $$x$$ :name|0.100000";
        QTest::newRow("NULL text, negative decimal") << QVariant() << QVariant("-3.25") << "<null>|-3.250000";
        QTest::newRow("NULL number") << QVariant("x") << QVariant(QMetaType(QMetaType::QString)) << "x|<null>";
    }
    void valuesAreBound()
    {
        QFETCH(QVariant, text);
        QFETCH(QVariant, number);
        QFETCH(QString, stored);
        {
            ActionScope action(*conn);
            const qint64 n = step().run(QStringLiteral("insert into sd_t (t, n, d) values (:t, cast(:n as numeric), :d)"),
                                        {{QStringLiteral("t"), text}, {QStringLiteral("n"), number},
                                         {QStringLiteral("d"), QDate(2024, 2, 29)}});
            QCOMPARE(n, qint64(1));
            action.commit();
        }
        QCOMPARE(db->psql("select coalesce(t, '<null>') || '|' || coalesce(n::text, '<null>') || '|' || d from sd_t"),
                 stored + "|2024-02-29");
        // The text sent holds placeholders only.
        QCOMPARE(sent.size(), 1);
        QVERIFY2(sent.first().contains("values ($1, cast($2 as numeric), $3)"), qPrintable(sent.first()));
        if (text.isValid())
            QVERIFY(!sent.first().contains(text.toString()));

        // Read back: the same value, and a NULL reads as NULL.
        const Rows r = step().rows(QStringLiteral("select t, n from sd_t where t is not distinct from :t"),
                                   {{QStringLiteral("t"), text}});
        QCOMPARE(r.count(), 1);
        QCOMPARE(r.value("t").isValid(), text.isValid());
        QCOMPARE(r.text("t"), text.toString());
    }

    // A decimal typed with a comma goes with a point (dec); run() counts
    // the rows it changed; a name the statement uses but the call does not
    // give is an error, not a NULL.
    void decimalsCountsAndMissingNames()
    {
        ActionScope action(*conn);
        step().run(QStringLiteral("insert into sd_t (t, n) values ('a', cast(:n as numeric)), ('b', 1)"),
                   {{QStringLiteral("n"), step().dec(QStringLiteral("1234,5678"))}});
        QCOMPARE(step().run(QStringLiteral("update sd_t set n = n + 1 where n >= :min"), {{QStringLiteral("min"), 1}}),
                 qint64(2));
        QCOMPARE(step().rows(QStringLiteral("select n from sd_t where t = :t"), {{QStringLiteral("t"), "a"}}).text("n"),
                 QString("1235.567800"));
        QVERIFY_THROWS_EXCEPTION(DbError, step().rows(QStringLiteral("select :missing as x")));
        action.commit();
    }

    // lock() reads for update inside the action: another session cannot
    // take the row until the action ends; outside an action it is refused.
    void lockHoldsTheRowUntilTheActionEnds()
    {
        QVERIFY_THROWS_EXCEPTION(DbError, step().lock(QStringLiteral("select id from stk_stocks.stock where id_ral = :r"),
                                                      {{QStringLiteral("r"), 202}}));
        const QString other = QStringLiteral(
            "set lock_timeout = '200ms'; select id from stk_stocks.stock where id_ii = 401 and id_ral = 202 for update");
        {
            ActionScope action(*conn);
            QCOMPARE(step().lock(QStringLiteral("select id from stk_stocks.stock where id_ii = 401 and id_ral = :r"),
                                 {{QStringLiteral("r"), 202}}).count(), 1);
            bool ok = true;
            const QString out = db->psql(other, &ok);
            QVERIFY2(!ok && out.contains("lock"), qPrintable(out));
            action.commit();
        }
        bool ok = false;
        db->psql(other, &ok);
        QVERIFY(ok);
    }

    // Each change of steps/stock.h works on the row of its warehouse, item
    // and colour only, and refuses (writes nothing) what the row does not
    // cover; the other colour's row stays as it was.
    void stockChangesByPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("after");       // colour 201's count|reserve
        QTest::newRow("take free") << "takeFree" << "6" << true << "4|4";
        QTest::newRow("take free, short") << "takeFree" << "6.001" << false << "10|4";
        QTest::newRow("take free, within rounding") << "takeFree" << "6.00004" << true << "3.99996|4";
        QTest::newRow("reserve") << "reserve" << "6" << true << "10|10";
        QTest::newRow("reserve, short") << "reserve" << "6,5" << false << "10|4";
        QTest::newRow("release") << "release" << "4" << true << "10|0";
        QTest::newRow("release more than reserved") << "release" << "4.5" << false << "10|4";
        QTest::newRow("take reserved") << "takeReserved" << "2,5" << true << "7.5|1.5";
        QTest::newRow("take reserved, short") << "takeReserved" << "5" << false << "10|4";
        QTest::newRow("add") << "addStock" << "0.25" << true << "10.25|4";
        QTest::newRow("give back reserved") << "giveBackReserved" << "1,5" << true << "11.5|5.5";
    }
    void stockChangesByPlace()
    {
        QFETCH(QString, change);
        QFETCH(QString, qty);
        QFETCH(bool, done);
        QFETCH(QString, after);
        const steps::StockPlace place{4, 401, 201};
        bool result = false;
        {
            ActionScope action(*conn);
            if (change == "takeFree") result = steps::takeFree(step(), place, qty);
            else if (change == "reserve") result = steps::reserve(step(), place, qty);
            else if (change == "release") result = steps::release(step(), place, qty);
            else if (change == "takeReserved") result = steps::takeReserved(step(), place, qty);
            else if (change == "giveBackReserved") result = steps::giveBackReserved(step(), place, qty);
            else result = steps::addStock(step(), place, qty).exists();
            action.commit();
        }
        QCOMPARE(result, done);
        QCOMPARE(row(201), after);
        QCOMPARE(row(202), QString("10|0"));
        // The item's uncoloured row was never there and is not now.
        QCOMPARE(row(0), QString());
    }

    // A place without a row: the changes that take refuse, adding creates
    // the row once, and no colour (an invalid QVariant, NULL) is colour 0.
    void missingRows()
    {
        ActionScope action(*conn);
        QVERIFY(!steps::takeFree(step(), {4, 401, 203}, "1"));
        QVERIFY(!steps::reserve(step(), {4, 401, 203}, "1"));
        QVERIFY(!steps::giveBackReserved(step(), {4, 401, 203}, "1"));
        const steps::StockRow created = steps::addStock(step(), {4, 401, QVariant()}, "3");
        QVERIFY(created.exists());
        QCOMPARE(steps::addStock(step(), {4, 401, 0}, "2").id, created.id);
        action.commit();
        QCOMPARE(row(0), QString("5|0"));
        QCOMPARE(row(203), QString());
    }

    // What production reserves on: an item's rows without colour, with their
    // warehouses; the rows in a colour are locked too but not offered.
    void colourlessRowsLeaveColoursOut()
    {
        db->psql("insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve) values (5, 401, 0, 7, 2), "
                 "(4, 401, null, 3, 0)");
        // warehouse:free of the rows of warehouses 4 and 5, in their order
        auto listed = [](const QList<steps::StockRow> &rows) {
            QStringList out;
            for (const steps::StockRow &r : rows)
                if (r.warehouse == 4 || r.warehouse == 5)
                    out << QStringLiteral("%1:%2").arg(r.warehouse).arg(r.free());
            return out.join(' ');
        };
        {
            ActionScope action(*conn);
            QCOMPARE(listed(steps::colourlessRows(step(), 401, true)), QString("5:5 4:3"));
            QVERIFY(sent.last().contains("for update"));
        }
        QCOMPARE(listed(steps::colourlessRows(step(), 401, false)), QString("5:5 4:3"));
        QVERIFY(!sent.last().contains("for update"));
    }

    // A shipment request's header, new and changed: the executor, customer,
    // date and request go as values, none of them in the statement text.
    void shipmentHeaderIsBound()
    {
        int request = 0;
        {
            ActionScope action(*conn);
            request = steps::saveShipmentRequest(step(), {0, 3, 2, QDate(2031, 5, 17)});
            QCOMPARE(steps::saveShipmentRequest(step(), {request, 3, 2, QDate(2031, 6, 18)}), request);
            action.commit();
        }
        QVERIFY(request > 0);
        QCOMPARE(db->psql(QStringLiteral("select id_person || '|' || id_jur_pers || '|' || date_out from "
                                         "stk_stocks.stock_out where id = %1").arg(request)),
                 QString("3|2|2031-06-18"));
        // The request's number as a word of its own (a placeholder's $n is not).
        const QRegularExpression number(QStringLiteral("(?<![$\\w])%1(?!\\w)").arg(request));
        for (const QString &sql : std::as_const(sent)) {
            QVERIFY2(!sql.contains("2031") && !number.match(sql).hasMatch(), qPrintable(sql));
            QVERIFY2(sql.contains("$1"), qPrintable(sql));
        }
        db->psql(QStringLiteral("delete from stk_stocks.stock_out where id = %1").arg(request));
    }

    // A move takes the source colour's row down and the target's row of the
    // same colour up; the source warehouse's other colour stays.
    void moveKeepsTheColour()
    {
        const qint64 source = db->psql("select id from stk_stocks.stock where id_stock = 4 and id_ii = 401 and id_ral = 202")
                                  .toLongLong();
        {
            ActionScope action(*conn);
            steps::moveStock(step(), source, 5, "4");
            action.commit();
        }
        QCOMPARE(row(202), QString("6|0"));
        QCOMPARE(row(201), QString("10|4"));
        QCOMPARE(db->psql("select trim_scale(count) from stk_stocks.stock where id_stock = 5 and id_ii = 401 "
                          "and id_ral = 202"),
                 QString("4"));
        ActionScope action(*conn);
        QVERIFY_THROWS_EXCEPTION(Refusal, steps::moveStock(step(), source, 5, "6.5"));
    }

    // Two workstations add the same item to one document at once: the
    // second waits at the document's lock while the first's action is open
    // (here it gives up at its lock timeout instead of writing a second
    // line), and once the first has committed it is refused, nothing added.
    void secondAddOfTheSameItemWaitsAndIsRefused_data()
    {
        QTest::addColumn<QString>("document");
        QTest::newRow("production request line") << "request";
        QTest::newRow("purchase request line") << "purchase";
    }
    void secondAddOfTheSameItemWaitsAndIsRefused()
    {
        QFETCH(QString, document);
        const bool request = document == "request";
        const int id = db->psql(request
            ? "insert into mnf_app.app_doc (id_jur_person, id_person, d_mnf, d_out) "
              "select id_jur_person, id_person, d_mnf, d_out from mnf_app.app_doc order by id limit 1 returning id"
            : "insert into stk_purchase.purchase_doc (id_jur_person, id_person, d_in) "
              "select id_jur_person, id_person, d_in from stk_purchase.purchase_doc order by id limit 1 returning id")
                           .section('\n', 0, 0).toInt();
        QVERIFY(id > 0);
        const auto add = [&](Connection &c) {
            if (request)
                steps::addProductionRequestLine(StepDb{c}, {id, 405, 0, 101, "3", "120,5", "10"});
            else
                steps::addPurchaseLine(StepDb{c}, id, 102, "3", "81,2");
        };
        const QString lines = request ? QStringLiteral("select count(*) || '|' || sum(cnt) from mnf_app.app_spec where id_app_doc = %1")
                                      : QStringLiteral("select count(*) || '|' || sum(cnt) from stk_purchase.purchase_spec "
                                                       "where id_purchase_doc = %1");
        Connection other;
        other.setConnectionString(db->connectionString());
        other.setTimeouts({300, 300000});
        other.open();
        {
            ActionScope first(*conn);
            add(*conn);
            ActionScope second(other);
            try {
                add(other);
                QFAIL("the second add did not wait for the first");
            } catch (const DbError &e) {
                QVERIFY2(e.sqlState() == "55P03", qPrintable(e.sqlState() + ' ' + e.message()));
            }
            first.commit();
        }
        ActionScope second(other);
        try {
            add(other);
            QFAIL("the second add was not refused");
        } catch (const Refusal &r) {
            QCOMPARE(r.text(), QString("Такая позиция есть в спецификации!"));
        }
        QCOMPARE(db->psql(lines.arg(id)), QString("1|3.000000"));
        if (request)
            QCOMPARE(db->psql(QStringLiteral("select count(*) from mnf_app.app_spec_ship where id_app_doc = %1").arg(id)),
                     QString("1"));
    }
};

QTEST_MAIN(TestStepDb)
#include "tst_step_db.moc"
