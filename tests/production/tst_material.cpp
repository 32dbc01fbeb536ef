// Material of request lines on a private database copy: the rounding that
// decides whether stock suffices, the issue to production with its refusals,
// two workstations racing for one stock row, supply requests for shortfalls
// and the storekeeper's confirmation.

#include "common/testdb.h"
#include "data/connection.h"
#include "platform/testing.h"
#include "production/material.h"

#include <QtTest>
#include <atomic>
#include <thread>

using platform::Seams;
using production::Db;

class TestMaterial : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    data::Connection conn;

    QString q(const QString &sql) { return db->psql(sql); }
    Db dbOf(data::Connection &c) { return {c, QStringLiteral(".")}; }

    // Runs f as one committed action on the test connection.
    template <class F> auto inAction(F f)
    {
        data::ActionScope scope(conn);
        auto result = f();
        scope.commit();
        return result;
    }

    // A fresh request (contractor 2, executor 3) with one line; returns the line.
    int newLine(int product, int colour, int material, double cnt)
    {
        const QString doc = q(QStringLiteral("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) "
                                             "values (2, 3, current_date, current_date + 10) returning id"))
                                .section('\n', 0, 0);
        return q(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price) "
                                "values (%1, %2, %3, %4, %5, 20, 10) returning id")
                     .arg(doc).arg(product).arg(colour).arg(material).arg(cnt))
            .section('\n', 0, 0).toInt();
    }
    // One stock row of an item in warehouse 6 and none elsewhere.
    void setStock(int item, double count, double reserve = 0)
    {
        q(QStringLiteral("delete from stk_stocks.stock where id_ii = %1; insert into stk_stocks.stock(id_stock, id_ii, "
                         "count, reserve, price) values (6, %1, %2, %3, 10)").arg(item).arg(count).arg(reserve));
    }
    QString lastMessage() { return Seams::lastMessage().text; }
    // An issue of the line from warehouse 6 (material and paint).
    production::IssueRequest issueOf(int line, const QString &quantity, bool surplus = false)
    {
        production::IssueRequest r;
        r.line = production::readLine(dbOf(conn), line);
        r.materialStock = 6;
        r.paintStock = 6;
        r.quantityText = quantity;
        r.surplus = surplus;
        return r;
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDb>();
        if (!db->available())
            return;
        conn.setConnectionString(db->connectionString());
        conn.open();
    }
    void cleanupTestCase()
    {
        conn.close();
        db.reset();
    }
    void init() { Seams::enable(); Seams::reset(); }
    void cleanup() { Seams::reset(); Seams::disable(); }

    // Differences rounded to 4 places, halves to even, on double values.
    void rounding_data()
    {
        QTest::addColumn<double>("need");
        QTest::addColumn<double>("free");
        QTest::addColumn<bool>("isShort");
        QTest::newRow("equal") << 10.0 << 10.0 << false;
        QTest::newRow("0.00004 above rounds to 0") << 0.00004 << 0.0 << false;
        QTest::newRow("0.00005 above: tie, to even 0") << 0.00005 << 0.0 << false;
        QTest::newRow("0.00015 above: tie, to even 0.0002") << 0.00015 << 0.0 << true;
        QTest::newRow("0.00006 above") << 0.00006 << 0.0 << true;
        QTest::newRow("below") << 9.5 << 10.0 << false;
    }
    void rounding()
    {
        QFETCH(double, need);
        QFETCH(double, free);
        QFETCH(bool, isShort);
        QCOMPARE(production::isShort(need, free), isShort);
    }
    void roundingPlaces()
    {
        QCOMPARE(production::roundHalfEven(0.5, 0), 0.0);
        QCOMPARE(production::roundHalfEven(1.5, 0), 2.0);
        QCOMPARE(production::roundHalfEven(-0.6, 0), -1.0);
        QCOMPARE(production::roundHalfEven(0.4, 0), 0.0);
        QCOMPARE(production::roundHalfEven(2.345, 2), 2.35);   // 2.345 is just above the tie as a double
    }
    void decimals()
    {
        double v = 0;
        QVERIFY(production::parseDecimal(QStringLiteral("1,5"), &v));
        QCOMPARE(v, 1.5);
        QVERIFY(production::parseDecimal(QStringLiteral(" 2.25 "), &v));
        QCOMPARE(v, 2.25);
        QVERIFY(!production::parseDecimal(QStringLiteral("1,5,"), &v));
        QVERIFY(!production::parseDecimal(QStringLiteral(""), &v));
        QCOMPARE((Db{conn, QStringLiteral(",")}.dec(QStringLiteral("1.5"))), QStringLiteral("1,5"));
        QCOMPARE((Db{conn, QStringLiteral(".")}.dec(QStringLiteral("1,5"))), QStringLiteral("1.5"));
    }

    // Every refusal of the issue, and nothing written by any of them.
    void issueRefusals_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<int>("materialStock");
        QTest::addColumn<int>("paintStock");
        QTest::addColumn<double>("freeMaterial");
        QTest::addColumn<double>("freePaint");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        // product 402 (material 102, 0.7 each; paint 0.03 each), 10 items ordered
        QTest::newRow("no quantity") << "" << 6 << 6 << 100.0 << 10.0 << false << "Все поля должны быть заполнены!";
        QTest::newRow("no warehouse") << "10" << 0 << 6 << 100.0 << 10.0 << false << "Все поля должны быть заполнены!";
        QTest::newRow("no paint warehouse") << "10" << 6 << 0 << 100.0 << 10.0 << false << "Все поля должны быть заполнены!";
        QTest::newRow("not a number") << "1,2,3" << 6 << 6 << 100.0 << 10.0 << false << "Количество указано неверно!";
        QTest::newRow("more than ordered") << "11" << 6 << 6 << 100.0 << 10.0 << false << "Указано избыточное кол-во изделий!";
        QTest::newRow("material short") << "10" << 6 << 6 << 6.9 << 10.0 << false << "Недостаточно ТМЦ!";
        QTest::newRow("paint short") << "10" << 6 << 6 << 100.0 << 0.29 << false << "Недостаточно краски!";
        QTest::newRow("reserved meanwhile") << "10" << 6 << 6 << 100.0 << 10.0 << true << "Позиция уже в работе!";
    }
    void issueRefusals()
    {
        MELVIX_REQUIRE_DB(*db);
        QFETCH(QString, quantity);
        QFETCH(int, materialStock);
        QFETCH(int, paintStock);
        QFETCH(double, freeMaterial);
        QFETCH(double, freePaint);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        setStock(102, freeMaterial);
        setStock(203, freePaint);
        const int line = newLine(402, 203, 102, 10);
        production::IssueRequest r = issueOf(line, quantity);
        QVERIFY(r.line.valid());
        if (accepted)
            q(QStringLiteral("update mnf_app.app_spec set accept = true where id = %1").arg(line));
        r.materialStock = materialStock;
        r.paintStock = paintStock;
        const auto out = inAction([&] { return production::issueToProduction(dbOf(conn), r); });
        QVERIFY(!out.done);
        QCOMPARE(lastMessage(), message);
        QCOMPARE(q(QStringLiteral("select count(*) from stk_stocks.spec_out where id_app_spec = %1").arg(line)), QString("0"));
        QCOMPARE(q(QStringLiteral("select sum(reserve) from stk_stocks.stock where id_ii in (102, 203)")), QString("0.000000"));
    }

    // Whole line, and a part that splits the line; a point or a comma typed.
    void issueWholeAndSplit()
    {
        MELVIX_REQUIRE_DB(*db);
        setStock(102, 100);
        setStock(203, 10);
        const int line = newLine(402, 203, 102, 10);
        production::IssueRequest r = issueOf(line, QStringLiteral("2,5"));
        auto out = inAction([&] { return production::issueToProduction(dbOf(conn), r); });
        QVERIFY(out.done);
        QVERIFY(out.lineId != line);
        QCOMPARE(q(QStringLiteral("select cnt, state, accept from mnf_app.app_spec where id = %1").arg(line)),
                 QString("7.500000|0|f"));
        QCOMPARE(q(QStringLiteral("select cnt, state, accept from mnf_app.app_spec where id = %1").arg(out.lineId)),
                 QString("2.500000|1|t"));
        QCOMPARE(q(QStringLiteral("select id_gds, cnt_gds, id_stock, accept from stk_stocks.spec_out where id_app_spec = %1 "
                                  "order by id").arg(out.lineId)),
                 QString("102|1.750000|6|f\n203|0.075000|6|f"));
        QCOMPARE(q(QStringLiteral("select reserve from stk_stocks.stock where id_ii = 102")), QString("1.750000"));

        r.line = production::readLine(dbOf(conn), line);
        r.quantityText = QStringLiteral("7.5");
        out = inAction([&] { return production::issueToProduction(dbOf(conn), r); });
        QVERIFY(out.done);
        QCOMPARE(out.lineId, line);
        QCOMPARE(q(QStringLiteral("select cnt, state, accept from mnf_app.app_spec where id = %1").arg(line)),
                 QString("7.500000|1|t"));
        QCOMPARE(q(QStringLiteral("select reserve from stk_stocks.stock where id_ii = 102")), QString("7.000000"));
    }

    // Surplus: a new line in state 2, issue confirmed, cost stored.
    void issueSurplus()
    {
        MELVIX_REQUIRE_DB(*db);
        setStock(102, 100);
        setStock(203, 10);
        const int line = newLine(402, 203, 102, 10);
        q(QStringLiteral("update mnf_app.app_spec set accept = true, state = 2 where id = %1").arg(line));
        const production::IssueRequest r = issueOf(line, QStringLiteral("2"), true);
        const auto out = inAction([&] { return production::issueToProduction(dbOf(conn), r); });
        QVERIFY(out.done);
        QCOMPARE(out.quantity, 2.0);
        // material 1.4 × 10 + paint 0.06 × 10
        QCOMPARE(q(QStringLiteral("select cnt, state, accept, is_surplus, gds_price from mnf_app.app_spec where id = %1")
                       .arg(out.lineId)),
                 QString("2.000000|2|t|1|14.6000"));
        QCOMPARE(q(QStringLiteral("select bool_and(accept), count(*) from stk_stocks.spec_out where id_app_spec = %1")
                       .arg(out.lineId)),
                 QString("t|2"));
    }

    // Two workstations issue the whole free stock of one row to two lines at
    // once: the second waits for the first, then is refused.
    void twoWorkstationsRace()
    {
        MELVIX_REQUIRE_DB(*db);
        setStock(101, 100);
        const int first = newLine(405, 0, 101, 500);    // 0.12 each: 60
        const int second = newLine(405, 0, 101, 500);
        data::Connection other;
        other.setConnectionString(db->connectionString());
        other.open();

        production::IssueRequest a, b;
        a.line = production::readLine(dbOf(conn), first);
        b.line = production::readLine(dbOf(other), second);
        for (auto *r : {&a, &b}) {
            r->materialStock = 6;
            r->quantityText = QStringLiteral("500");
        }

        auto scopeA = std::make_unique<data::ActionScope>(conn);
        QVERIFY(production::issueToProduction(dbOf(conn), a).done);   // holds the stock row

        std::atomic<bool> finished{false};
        bool secondDone = true;
        std::thread workstationB([&] {
            data::ActionScope scopeB(other);
            secondDone = production::issueToProduction(dbOf(other), b).done;
            scopeB.commit();
            finished = true;
        });
        QTest::qWait(700);
        const bool waited = !finished;
        scopeA->commit();
        scopeA.reset();
        workstationB.join();
        other.close();

        QVERIFY2(waited, "the second workstation did not wait for the locked stock row");
        QVERIFY(!secondDone);
        QCOMPARE(lastMessage(), QString("Недостаточно ТМЦ!"));
        QCOMPARE(q(QStringLiteral("select count, reserve from stk_stocks.stock where id_ii = 101")),
                 QString("100.000000|60.000000"));
        QCOMPARE(q(QStringLiteral("select count(*) from stk_stocks.spec_out where id_app_spec in (%1, %2)")
                       .arg(first).arg(second)),
                 QString("1"));
    }

    // Blanks request for a blank with a process; refused a second time; a
    // blank without a process.
    void blanksRequest()
    {
        MELVIX_REQUIRE_DB(*db);
        setStock(303, 45);
        const int line = newLine(404, 201, 303, 50);      // 1 each: 50, 5 short
        const auto figures = production::readLine(dbOf(conn), line);
        bool moved = false;
        QCOMPARE(inAction([&] { return production::createSupply(dbOf(conn), figures, false, &moved); }), 1);
        QVERIFY(moved);
        QCOMPARE(lastMessage(), QString("Создана заявка на производство заготовок"));
        QCOMPARE(q(QStringLiteral("select d.id_jur_person, d.id_person, d.id_app_spec, s.id_ii, s.cnt, s.id_ral, s.id_gds, "
                                  "s.price, s.master_id from mnf_app.app_doc d join mnf_app.app_spec s on s.id_app_doc = d.id "
                                  "where d.id_app_spec = %1").arg(line)),
                 QString("2|3|%1|303|5.000000|0|103|20.0000|-1").arg(line));
        QCOMPARE(q(QStringLiteral("select state from mnf_app.app_spec where id = %1").arg(line)), QString("1"));

        QCOMPARE(inAction([&] { return production::createSupply(dbOf(conn), figures, false); }), 0);
        QCOMPARE(lastMessage(), QString("Заявка на производство заготовок уже создана"));

        const int noProcess = newLine(406, 0, 304, 100);
        QCOMPARE(inAction([&] { return production::createSupply(dbOf(conn), production::readLine(dbOf(conn), noProcess),
                                                                 false); }),
                 1);
        QCOMPARE(lastMessage(), QString("Нет ТП для производства заготовок"));
        QCOMPARE(q(QStringLiteral("select count(*) from mnf_app.app_doc where id_app_spec = %1").arg(noProcess)), QString("0"));
    }

    // Purchase lines: the open automatic request is reused; a second
    // shortfall of the same line is refused; paint after material refused.
    void purchaseLines()
    {
        MELVIX_REQUIRE_DB(*db);
        setStock(101, 10);
        setStock(204, 0.5);
        const int first = newLine(405, 0, 101, 1000);     // 120 needed, 110 short
        const int second = newLine(405, 0, 101, 500);     // 60 needed, 50 short
        const QString openBefore = q(QStringLiteral("select count(*) from stk_purchase.purchase_doc where is_ai = 1 and state = 0"));
        QCOMPARE(inAction([&] { return production::createSupply(dbOf(conn), production::readLine(dbOf(conn), first), false); }), 1);
        QCOMPARE(lastMessage(), QString("Создана заявка на закупку МТР"));
        QCOMPARE(inAction([&] { return production::createSupply(dbOf(conn), production::readLine(dbOf(conn), second), false); }), 1);
        QCOMPARE(q(QStringLiteral("select count(distinct id_purchase_doc), sum(cnt), sum(cnt_need) from stk_purchase.purchase_spec "
                                  "where id_app_spec in (%1, %2)").arg(first).arg(second)),
                 QString("1|160.000000|160.000000"));
        QCOMPARE(q(QStringLiteral("select count(*) from stk_purchase.purchase_doc where is_ai = 1 and state = 0")).toInt(),
                 openBefore.toInt() + 1);
        QCOMPARE(inAction([&] { return production::createSupply(dbOf(conn), production::readLine(dbOf(conn), first), false); }), 0);
        QCOMPARE(lastMessage(), QString("Заявка на закупку МТР уже создана"));

        // paint: 402 in RAL 9005, 0.03 × 100 = 3 needed, 0.5 free
        const int painted = newLine(402, 204, 102, 100);
        QCOMPARE(inAction([&] { return production::createSupply(dbOf(conn), production::readLine(dbOf(conn), painted), true); }), 0);
        QCOMPARE(lastMessage(), QString("Создана заявка на закупку краски"));
        QCOMPARE(q(QStringLiteral("select id_gds, cnt from stk_purchase.purchase_spec where id_app_spec = %1").arg(painted)),
                 QString("204|2.500000"));
        QCOMPARE(q(QStringLiteral("select state from mnf_app.app_spec where id = %1").arg(painted)), QString("0"));
        QCOMPARE(inAction([&] { return production::createSupply(dbOf(conn), production::readLine(dbOf(conn), painted), true); }), 0);
        QCOMPARE(lastMessage(), QString("Заявка на закупку краски уже создана"));
    }

    // The storekeeper confirms: route operations, cost, state 2; refusals.
    void confirmation()
    {
        MELVIX_REQUIRE_DB(*db);
        setStock(102, 100);
        setStock(203, 10);
        const int line = newLine(402, 203, 102, 10);
        const production::IssueRequest r = issueOf(line, QStringLiteral("10"));
        QVERIFY(inAction([&] { return production::issueToProduction(dbOf(conn), r); }).done);
        const int materialRow = q(QStringLiteral("select id from stk_stocks.spec_out where id_app_spec = %1 and id_gds = 102")
                                      .arg(line)).toInt();
        const int paintRow = q(QStringLiteral("select id from stk_stocks.spec_out where id_app_spec = %1 and id_gds = 203")
                                   .arg(line)).toInt();

        q(QStringLiteral("update stk_stocks.spec_out set id_stock = 0 where id = %1").arg(paintRow));
        QVERIFY(!inAction([&] { return production::confirmIssue(dbOf(conn), materialRow); }));
        QCOMPARE(lastMessage(), QString("Необходимо указать склад отгрузки для краски!"));
        q(QStringLiteral("update stk_stocks.spec_out set id_stock = 0 where id = %1").arg(materialRow));
        QVERIFY(!inAction([&] { return production::confirmIssue(dbOf(conn), materialRow); }));
        QCOMPARE(lastMessage(), QString("Необходимо указать склад отгрузки ТМЦ!"));
        q(QStringLiteral("update stk_stocks.spec_out set id_stock = 6 where id_app_spec = %1").arg(line));

        QVERIFY(inAction([&] { return production::confirmIssue(dbOf(conn), materialRow); }));
        // material 7 × 10 + paint 0.3 × 10
        QCOMPARE(q(QStringLiteral("select state, gds_price from mnf_app.app_spec where id = %1").arg(line)),
                 QString("2|73.0000"));
        QCOMPARE(q(QStringLiteral("select string_agg(operation_id || ':' || orderby || ':' || cnt::int, ',' order by orderby) "
                                  "from mnf_proc_tech.tp_operation where app_spec_id = %1").arg(line)),
                 QString("7:1:10,8:2:10,9:3:10,10:4:10"));
        QCOMPARE(q(QStringLiteral("select bool_and(accept) from stk_stocks.spec_out where id_app_spec = %1").arg(line)), QString("t"));
        // Confirmed rows are left alone; a line past state 1 has no operations to add.
        Seams::clearMessages();
        QVERIFY(!inAction([&] { return production::confirmIssue(dbOf(conn), materialRow); }));
        QVERIFY(Seams::messages().isEmpty());
        q(QStringLiteral("update stk_stocks.spec_out set accept = false where id = %1").arg(materialRow));
        QVERIFY(!inAction([&] { return production::confirmIssue(dbOf(conn), materialRow); }));
        QCOMPARE(lastMessage(), QString("Нет операций!"));
        QCOMPARE(q(QStringLiteral("select count(*) from mnf_proc_tech.tp_operation where app_spec_id = %1").arg(line)), QString("4"));

        // confirmed from its paint row, a line costs the same
        const int other = newLine(402, 203, 102, 10);
        QVERIFY(inAction([&] { return production::issueToProduction(dbOf(conn), issueOf(other, "10")); }).done);
        QVERIFY(inAction([&] {
            return production::confirmIssue(dbOf(conn), q(QStringLiteral("select id from stk_stocks.spec_out where "
                                                                         "id_app_spec = %1 and id_gds = 203").arg(other)).toInt());
        }));
        QCOMPARE(q(QStringLiteral("select state, gds_price from mnf_app.app_spec where id = %1").arg(other)),
                 QString("2|73.0000"));
    }
};

QTEST_MAIN(TestMaterial)
#include "tst_material.moc"
