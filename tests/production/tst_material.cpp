// Material of request lines on a private database copy: the rounding that
// decides whether stock suffices, the issue to production with its refusals,
// two workstations racing for one stock row, supply requests for shortfalls
// and the storekeeper's confirmation.

#include "common/testdb.h"
#include "data/connection.h"
#include "platform/action.h"
#include "platform/testing.h"
#include "production/material.h"

#include <QtTest>
#include <atomic>
#include <thread>
#include <utility>

using platform::Seams;
using Db = data::StepDb;

// Qt test class for the material rules of request lines. It keeps one private database copy and
// one connection to it for the whole run; every database test skips when the copy is unavailable.
class TestMaterial : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // The single connection that every helper and action uses, except the second workstation in
    // the race test, which opens its own.
    data::Connection conn;

    // Runs raw SQL on the copy outside any action and returns the printed result. As the
    // comparisons show, columns are joined by '|' and rows by newlines.
    QString q(const QString &sql) { return db->psql(sql); }
    // Wraps a connection in the step database that the production functions take, so the same
    // calls can run on either workstation's connection.
    Db dbOf(data::Connection &c) { return {c}; }

    // Runs f as one user action on the test connection: committed, or
    // rolled back with its refusal shown afterwards.
    template <class F> auto inAction(F f)
    {
        // The result is value-initialised, so a refused action leaves it at its empty value: a
        // lineId of 0, or false for a bool.
        decltype(f()) result{};
        platform::setActionConnection(&conn);
        platform::runAction([&] { result = f(); });
        // Unset after the action so that later raw SQL and other helpers never run inside a stale
        // action connection.
        platform::setActionConnection(nullptr);
        return result;
    }
    // A supply request as the reservation screen raises it: its notes shown
    // after the action; 0 when refused, else its "go on".
    int supply(int line, bool paint, bool *moved = nullptr)
    {
        // The line figures are read before and outside the action, as the screen has them when the
        // request is raised.
        const auto figures = production::readLine(dbOf(conn), line);
        production::SupplyOutcome out;
        platform::setActionConnection(&conn);
        const bool ok = platform::runAction([&] { out = production::createSupply(dbOf(conn), figures, paint); });
        platform::setActionConnection(nullptr);
        // Notes are shown only after the action has ended, so a refusal's message and the notes
        // both reach the last-message seam in that order.
        platform::showNotes(out.notes);
        if (moved)
            *moved = out.stateChanged;
        // A refusal yields 0 whatever the outcome's goOn held; the tests rely on this to tell a
        // refusal from success.
        return ok ? out.goOn : 0;
    }

    // A fresh request (contractor 2, executor 3) with one line; returns the line.
    int newLine(int product, int colour, int material, double cnt)
    {
        // Only the first output line, the returned id, is kept from the insert's output.
        const QString doc = q(QStringLiteral("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) "
                                             "values (2, 3, current_date, current_date + 10) returning id"))
                                .section('\n', 0, 0);
        // Price 20 and cost price 10 are fixed, so the blank request's price of 20.0000 comes from
        // here.
        return q(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price) "
                                "values (%1, %2, %3, %4, %5, 20, 10) returning id")
                     .arg(doc).arg(product).arg(colour).arg(material).arg(cnt))
            .section('\n', 0, 0).toInt();
    }
    // One stock row of an item in warehouse 6 and none elsewhere.
    void setStock(int item, double count, double reserve = 0)
    {
        // Deleting first leaves exactly one row for the item, in warehouse 6, with price 10. That
        // price is the unit cost behind the stored costs checked later, such as 14.6 and 73.
        q(QStringLiteral("delete from stk_stocks.stock where id_ii = %1; insert into stk_stocks.stock(id_stock, id_ii, "
                         "count, reserve, price) values (6, %1, %2, %3, 10)").arg(item).arg(count).arg(reserve));
    }
    // Text of the most recent message the seams recorded; init resets them, so it only ever holds
    // messages from the current test.
    QString lastMessage() { return Seams::lastMessage().text; }
    // An issue of the line from warehouse 6 (material and paint).
    production::IssueRequest issueOf(int line, const QString &quantity, bool surplus = false)
    {
        // The line is read once here. After an issue changes its quantity, callers must read it
        // again, as issueWholeAndSplit does.
        production::IssueRequest r;
        r.line = production::readLine(dbOf(conn), line);
        r.materialStock = 6;
        r.paintStock = 6;
        r.quantityText = quantity;
        r.surplus = surplus;
        return r;
    }

private slots:
    // With no database, the method returns without opening the connection. Each database test then
    // skips at its require-database check, while the pure rounding, decimal and portion tests
    // still run.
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
    // Seams are reset before and after each test, so messages and the last message never leak
    // between tests.
    void init() { Seams::enable(); Seams::reset(); }
    void cleanup() { Seams::reset(); Seams::disable(); }

    // Differences rounded to 4 places, halves to even, on double values.
    void rounding_data()
    {
        // A shortfall is counted only when need minus free, rounded to 4 places with halves going
        // to even, is above zero.
        QTest::addColumn<double>("need");
        QTest::addColumn<double>("free");
        QTest::addColumn<bool>("isShort");
        QTest::newRow("equal") << 10.0 << 10.0 << false;
        QTest::newRow("0.00004 above rounds to 0") << 0.00004 << 0.0 << false;
        // 0.00005 is a tie between 0.0000 and 0.0001. Half-even picks 0.0000, so there is no
        // shortfall.
        QTest::newRow("0.00005 above: tie, to even 0") << 0.00005 << 0.0 << false;
        // 0.00015 ties between 0.0001 and 0.0002, and the even one is 0.0002, which is above zero
        // and so short.
        QTest::newRow("0.00015 above: tie, to even 0.0002") << 0.00015 << 0.0 << true;
        QTest::newRow("0.00006 above") << 0.00006 << 0.0 << true;
        QTest::newRow("below") << 9.5 << 10.0 << false;
    }
    void rounding()
    {
        QFETCH(double, need);
        QFETCH(double, free);
        QFETCH(bool, isShort);
        QCOMPARE(data::isShort(need, free), isShort);
    }
    void roundingPlaces()
    {
        // Ties go to the even neighbour: 0.5 goes to 0 and 1.5 goes to 2. A non-tie goes to the
        // nearest value, so -0.6 goes to -1.
        QCOMPARE(data::roundHalfEven(0.5, 0), 0.0);
        QCOMPARE(data::roundHalfEven(1.5, 0), 2.0);
        QCOMPARE(data::roundHalfEven(-0.6, 0), -1.0);
        QCOMPARE(data::roundHalfEven(0.4, 0), 0.0);
        QCOMPARE(data::roundHalfEven(2.345, 2), 2.35);   // 2.345 is just above the tie as a double
    }
    void decimals()
    {
        double v = 0;
        // A comma is accepted as the decimal separator, and surrounding spaces are trimmed, as the
        // next case shows.
        QVERIFY(production::parseDecimal(QStringLiteral("1,5"), &v));
        QCOMPARE(v, 1.5);
        QVERIFY(production::parseDecimal(QStringLiteral(" 2.25 "), &v));
        QCOMPARE(v, 2.25);
        // A trailing second separator and an empty text are both rejected rather than partly
        // parsed.
        QVERIFY(!production::parseDecimal(QStringLiteral("1,5,"), &v));
        QVERIFY(!production::parseDecimal(QStringLiteral(""), &v));
        // Statement text takes a point whichever separator was typed.
        QCOMPARE((Db{conn}.dec(QStringLiteral("1.5"))), QStringLiteral("1.5"));
        // A comma typed by the user is turned into a point in the statement text.
        QCOMPARE((Db{conn}.dec(QStringLiteral("1,5"))), QStringLiteral("1.5"));
    }

    // Every refusal of the issue, and nothing written by any of them.
    void issueRefusals_data()
    {
        // The first three columns feed the request; the two free amounts are the stock rows for
        // material 102 and paint 203 in warehouse 6.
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
        // 10 items need 0.7 × 10 = 7 of material; 6.9 is free, so the issue is short.
        QTest::newRow("material short") << "10" << 6 << 6 << 6.9 << 10.0 << false << "Недостаточно ТМЦ!";
        // The paint needed is 0.03 × 10 = 0.3, and 0.29 is free, so the paint is short while the
        // material is enough.
        QTest::newRow("paint short") << "10" << 6 << 6 << 100.0 << 0.29 << false << "Недостаточно краски!";
        // The stock is ample here. The line is marked accepted after it was read, so the issue
        // must notice the change in the database rather than trust the read figures.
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
        // The accept flag is set by raw SQL after readLine, so the request still holds the old,
        // unaccepted figures.
        if (accepted)
            q(QStringLiteral("update mnf_app.app_spec set accept = true where id = %1").arg(line));
        // The warehouses are overwritten after issueOf so that the zero-warehouse rows reach the
        // issue.
        r.materialStock = materialStock;
        r.paintStock = paintStock;
        const auto out = inAction([&] { return production::issueToProduction(dbOf(conn), r); });
        QCOMPARE(out.lineId, 0);
        QCOMPARE(lastMessage(), message);
        // A refusal must leave nothing behind: no issue rows for the line and no reserve on either
        // item. psql prints the sum as 0.000000.
        QCOMPARE(q(QStringLiteral("select count(*) from stk_stocks.spec_out where id_app_spec = %1").arg(line)), QString("0"));
        QCOMPARE(q(QStringLiteral("select sum(reserve) from stk_stocks.stock where id_ii in (102, 203)")), QString("0.000000"));
    }

    // Free stock is counted in the warehouse the reservation goes to, not
    // over all of them: 402 needs 0.7 material and 0.03 paint a piece.
    void issueCountsTheChosenWarehouse_data()
    {
        // Each value is "free in warehouse 6|free in warehouse 7"; both rows are inserted by the
        // loop below.
        QTest::addColumn<QString>("material");     // free in warehouse 6|7
        QTest::addColumn<QString>("paint");
        QTest::addColumn<int>("chosen");           // material and paint
        QTest::addColumn<QString>("message");      // empty: issued
        QTest::addColumn<QString>("reserves");     // material 6|7, paint 6|7 afterwards
        // 4.2 + 3.5 = 7.7 covers the 7 needed, but warehouse 6 alone has only 4.2, so the issue is
        // refused and nothing is reserved.
        QTest::newRow("together enough, chosen short")
            << "4.2|3.5" << "1|1" << 6 << "Недостаточно ТМЦ!" << "0|0 0|0";
        // Warehouse 7 has exactly 7 of material and 1 of paint, so 7 of material and 0.3 of paint
        // are reserved there, and warehouse 6 keeps a reserve of 0.
        QTest::newRow("chosen one covers")
            << "4.2|7" << "1|1" << 7 << "" << "0|7 0|0.3";
        // The paint needed is 0.3. Together the warehouses hold 0.4, but warehouse 6 holds only
        // 0.2, so the paint is refused even though the material is enough.
        QTest::newRow("paint: together enough, chosen short")
            << "7|7" << "0.2|0.2" << 6 << "Недостаточно краски!" << "0|0 0|0";
    }
    void issueCountsTheChosenWarehouse()
    {
        MELVIX_REQUIRE_DB(*db);
        QFETCH(QString, material);
        QFETCH(QString, paint);
        QFETCH(int, chosen);
        QFETCH(QString, message);
        QFETCH(QString, reserves);
        for (const auto &[item, free] : {std::pair{102, material}, std::pair{203, paint}})
            q(QStringLiteral("delete from stk_stocks.stock where id_ii = %1; insert into stk_stocks.stock(id_stock, id_ii, "
                             "count, reserve, price) values (6, %1, %2, 0, 10), (7, %1, %3, 0, 10)")
                  .arg(item).arg(free.section('|', 0, 0), free.section('|', 1, 1)));
        const int line = newLine(402, 203, 102, 10);
        production::IssueRequest r = issueOf(line, QStringLiteral("10"));
        r.materialStock = chosen;
        r.paintStock = chosen;
        const auto out = inAction([&] { return production::issueToProduction(dbOf(conn), r); });
        QCOMPARE(out.lineId != 0, message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(lastMessage(), message);
        // The reserves are read back in warehouse order, as "material 6|7" and "paint 6|7", to
        // match the reserves column.
        QCOMPARE(q("select string_agg(reserve::float8::text, '|' order by id_stock) from stk_stocks.stock where id_ii = 102")
                     + ' ' + q("select string_agg(reserve::float8::text, '|' order by id_stock) from stk_stocks.stock "
                               "where id_ii = 203"),
                 reserves);
    }

    // Where each part of a line's issue is taken from: the parts in their
    // order, after what earlier records took; beyond the last part, the last.
    void portions_data()
    {
        // The parts are fixed as 5 in warehouse 6 and then 3 in warehouse 7. "already" is what
        // earlier records took; "amount" is this issue.
        QTest::addColumn<double>("already");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("taken");        // warehouse:quantity, ...
        QTest::newRow("within the first") << 0.0 << 4.0 << "6:4";
        // The first 4 taken leave 1 in warehouse 6, so 3 becomes 1 from warehouse 6 and 2 from
        // warehouse 7.
        QTest::newRow("across both") << 4.0 << 3.0 << "6:1,7:2";
        QTest::newRow("all of both") << 0.0 << 8.0 << "6:5,7:3";
        QTest::newRow("after both, from the last") << 8.0 << 2.0 << "7:2";
        // The 2 that lie beyond the 8 available are added to the last part, giving 7:5 rather than
        // a third entry.
        QTest::newRow("more than both") << 0.0 << 10.0 << "6:5,7:5";
        // A zero amount yields no parts at all, not a zero-quantity part.
        QTest::newRow("nothing") << 3.0 << 0.0 << "";
    }
    void portions()
    {
        QFETCH(double, already);
        QFETCH(double, amount);
        QFETCH(QString, taken);
        QStringList got;
        for (const production::IssuedPart &p : production::portionsOf({{6, 5}, {7, 3}}, already, amount))
            got << QStringLiteral("%1:%2").arg(p.warehouse).arg(p.quantity);
        QCOMPARE(got.join(','), taken);
        // Without parts there is nothing to take from, whatever the amount.
        QVERIFY(production::portionsOf({}, 0, 5).isEmpty());
    }

    // Whole line, and a part that splits the line; a point or a comma typed.
    void issueWholeAndSplit()
    {
        MELVIX_REQUIRE_DB(*db);
        setStock(102, 100);
        setStock(203, 10);
        const int line = newLine(402, 203, 102, 10);
        // 2.5 of 10 is typed with a comma. A part smaller than the line splits it: a new line
        // takes the issued part.
        production::IssueRequest r = issueOf(line, QStringLiteral("2,5"));
        auto out = inAction([&] { return production::issueToProduction(dbOf(conn), r); });
        QVERIFY(out.lineId != 0);
        QVERIFY(out.lineId != line);
        // The original keeps the rest, 10 - 2.5 = 7.5, still at state 0 and unaccepted. The
        // split-off line holds 2.5 at state 1, accepted.
        QCOMPARE(q(QStringLiteral("select cnt, state, accept from mnf_app.app_spec where id = %1").arg(line)),
                 QString("7.500000|0|f"));
        QCOMPARE(q(QStringLiteral("select cnt, state, accept from mnf_app.app_spec where id = %1").arg(out.lineId)),
                 QString("2.500000|1|t"));
        // Issue rows for the split-off line are 0.7 × 2.5 = 1.75 of material and 0.03 × 2.5 =
        // 0.075 of paint, both from warehouse 6 and both still unconfirmed.
        QCOMPARE(q(QStringLiteral("select id_gds, cnt_gds, id_stock, accept from stk_stocks.spec_out where id_app_spec = %1 "
                                  "order by id").arg(out.lineId)),
                 QString("102|1.750000|6|f\n203|0.075000|6|f"));
        QCOMPARE(q(QStringLiteral("select reserve from stk_stocks.stock where id_ii = 102")), QString("1.750000"));

        // The line is read again because its count dropped to 7.5; the stale figures would still
        // show 10.
        r.line = production::readLine(dbOf(conn), line);
        r.quantityText = QStringLiteral("7.5");
        out = inAction([&] { return production::issueToProduction(dbOf(conn), r); });
        // Issuing the whole remaining 7.5 does not split, so the original line id comes back. The
        // reserve grows from 1.75 by 0.7 × 7.5 = 5.25 to 7.0.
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
        // The surplus path is tried on a line that is already confirmed and at state 2.
        q(QStringLiteral("update mnf_app.app_spec set accept = true, state = 2 where id = %1").arg(line));
        // The quantity text is left empty; the surplus quantity field carries the 2 instead.
        production::IssueRequest r = issueOf(line, QString(), true);
        r.surplusQuantity = 2;
        const auto out = inAction([&] { return production::issueToProduction(dbOf(conn), r); });
        QVERIFY(out.lineId != 0);
        QCOMPARE(out.quantity, 2.0);
        // material 1.4 × 10 + paint 0.06 × 10
        QCOMPARE(q(QStringLiteral("select cnt, state, accept, is_surplus, gds_price from mnf_app.app_spec where id = %1")
                       .arg(out.lineId)),
                 QString("2.000000|2|t|1|14.6000"));
        // Surplus issue rows are written already confirmed: both the material and the paint row
        // are accepted.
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
        // Product 405 takes 0.12 of item 101 each and no paint, so each line needs 60 of the 100
        // in stock. After the first issue, only 40 stay free.
        const int first = newLine(405, 0, 101, 500);    // 0.12 each: 60
        const int second = newLine(405, 0, 101, 500);
        data::Connection other;
        other.setConnectionString(db->connectionString());
        other.open();

        production::IssueRequest a, b;
        a.line = production::readLine(dbOf(conn), first);
        // Each line is read on its own workstation's connection.
        b.line = production::readLine(dbOf(other), second);
        for (auto *r : {&a, &b}) {
            r->materialStock = 6;
            r->quantityText = QStringLiteral("500");
        }

        // The first issue runs in an action that stays open, so its lock on the stock row is held
        // until the commit below.
        auto scopeA = std::make_unique<data::ActionScope>(conn);
        QVERIFY(production::issueToProduction(dbOf(conn), a).lineId != 0);   // holds the stock row

        std::atomic<bool> finished{false};
        // secondDone is only read after join, which orders it and the refusal text after the
        // thread's writes. Only finished is read while the thread may still run.
        bool secondDone = true;
        QString refusal;
        std::thread workstationB([&] {
            try {
                data::ActionScope scopeB(other);
                secondDone = production::issueToProduction(dbOf(other), b).lineId != 0;
                scopeB.commit();
            } catch (const data::Refusal &r) {
                secondDone = false;
                refusal = r.text();
            }
            finished = true;
        });
        // Waiting 700 ms gives workstation B time to reach the stock row. If it were not blocked,
        // it would already have finished.
        QTest::qWait(700);
        const bool waited = !finished;
        // The commit releases the row. B then sees reserve 60 and only 40 free against its 60
        // needed, and is refused.
        scopeA->commit();
        scopeA.reset();
        workstationB.join();
        other.close();

        QVERIFY2(waited, "the second workstation did not wait for the locked stock row");
        QVERIFY(!secondDone);
        QCOMPARE(refusal, QString("Недостаточно ТМЦ!"));
        // Only the first reservation survives: the stock count is unchanged, the reserve is 60,
        // and there is exactly one issue row across both lines.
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
        // Item 303 is needed at 1 each, so 50 are needed, 45 are free and 5 are short.
        const int line = newLine(404, 201, 303, 50);      // 1 each: 50, 5 short
        bool moved = false;
        QCOMPARE(supply(line, false, &moved), 1);
        QVERIFY(moved);
        QCOMPARE(lastMessage(), QString("Создана заявка на производство заготовок"));
        // The blanks request copies contractor 2 and executor 3 from the line's request and links
        // back to the line. Its single line holds the 5 short of item 303, with material 103,
        // price 20 and master -1.
        QCOMPARE(q(QStringLiteral("select d.id_jur_person, d.id_person, d.id_app_spec, s.id_ii, s.cnt, s.id_ral, s.id_gds, "
                                  "s.price, s.master_id from mnf_app.app_doc d join mnf_app.app_spec s on s.id_app_doc = d.id "
                                  "where d.id_app_spec = %1").arg(line)),
                 QString("2|3|%1|303|5.000000|0|103|20.0000|-1").arg(line));
        // Raising the blanks request moves the line to state 1, which is the move reported above.
        QCOMPARE(q(QStringLiteral("select state from mnf_app.app_spec where id = %1").arg(line)), QString("1"));

        // The same line again is refused (0), since a blanks request already exists for it.
        QCOMPARE(supply(line, false), 0);
        QCOMPARE(lastMessage(), QString("Заявка на производство заготовок уже создана"));

        const int noProcess = newLine(406, 0, 304, 100);
        // Without a process, the call still goes on (1) but only posts a note, and no request
        // document is created.
        QCOMPARE(supply(noProcess, false), 1);
        QCOMPARE(lastMessage(), QString("Нет ТП для производства заготовок"));
        QCOMPARE(q(QStringLiteral("select count(*) from mnf_app.app_doc where id_app_spec = %1").arg(noProcess)), QString("0"));
    }

    // Purchase lines: the open automatic request is reused; a second
    // shortfall of the same line is refused; so is a second paint request.
    void purchaseLines()
    {
        MELVIX_REQUIRE_DB(*db);
        setStock(101, 10);
        setStock(204, 0.5);
        // At 0.12 each, 1000 items need 120; with 10 free, 110 are short. The second line needs 60
        // and 50 are short, but the free 10 is counted again for it, since nothing was reserved.
        const int first = newLine(405, 0, 101, 1000);     // 120 needed, 110 short
        const int second = newLine(405, 0, 101, 500);     // 60 needed, 50 short
        const QString openBefore = q(QStringLiteral("select count(*) from stk_purchase.purchase_doc where is_ai = 1 and state = 0"));
        QCOMPARE(supply(first, false), 1);
        QCOMPARE(lastMessage(), QString("Создана заявка на закупку МТР"));
        QCOMPARE(supply(second, false), 1);
        // Both shortfalls land on one purchase document: 110 + 50 = 160 in both the count and the
        // needed count.
        QCOMPARE(q(QStringLiteral("select count(distinct id_purchase_doc), sum(cnt), sum(cnt_need) from stk_purchase.purchase_spec "
                                  "where id_app_spec in (%1, %2)").arg(first).arg(second)),
                 QString("1|160.000000|160.000000"));
        // Comparing against the count taken before shows that exactly one open automatic document
        // appeared across both calls.
        QCOMPARE(q(QStringLiteral("select count(*) from stk_purchase.purchase_doc where is_ai = 1 and state = 0")).toInt(),
                 openBefore.toInt() + 1);
        QCOMPARE(supply(first, false), 0);
        QCOMPARE(lastMessage(), QString("Заявка на закупку МТР уже создана"));

        // paint: 402 in RAL 9005, 0.03 × 100 = 3 needed, 0.5 free
        const int painted = newLine(402, 204, 102, 100);
        // A successful paint request still returns 0, because the outcome's go-on is 0. The line
        // state stays 0, as checked below.
        QCOMPARE(supply(painted, true), 0);
        QCOMPARE(lastMessage(), QString("Создана заявка на закупку краски"));
        // The paint needed is 0.03 × 100 = 3 with 0.5 free, so 2.5 of item 204 is bought.
        QCOMPARE(q(QStringLiteral("select id_gds, cnt from stk_purchase.purchase_spec where id_app_spec = %1").arg(painted)),
                 QString("204|2.500000"));
        QCOMPARE(q(QStringLiteral("select state from mnf_app.app_spec where id = %1").arg(painted)), QString("0"));
        QCOMPARE(supply(painted, true), 0);
        QCOMPARE(lastMessage(), QString("Заявка на закупку краски уже создана"));
    }

    // Material and paint are bought apart: a material purchase line of the
    // request line does not stop the paint's, and each is refused only when
    // its own item is bought already (the master's screen keeps the same rule).
    void paintAfterMaterialPurchase()
    {
        MELVIX_REQUIRE_DB(*db);
        setStock(102, 1);
        setStock(204, 0.5);
        // 0.7 × 100 = 70 of material against 1 free gives 69 short. 0.03 × 100 = 3 of paint
        // against 0.5 free gives 2.5 short.
        const int line = newLine(402, 204, 102, 100);     // 70 material, 3 paint needed
        QCOMPARE(supply(line, false), 1);
        QCOMPARE(lastMessage(), QString("Создана заявка на закупку МТР"));
        QCOMPARE(supply(line, true), 0);
        QCOMPARE(lastMessage(), QString("Создана заявка на закупку краски"));
        QCOMPARE(q(QStringLiteral("select string_agg(id_gds || ':' || cnt::float8, ',' order by id) from "
                                  "stk_purchase.purchase_spec where id_app_spec = %1").arg(line)),
                 QString("102:69,204:2.5"));
        // Only the paint is bought already, so only the paint request is refused. The line keeps
        // exactly its two purchase rows.
        QCOMPARE(supply(line, true), 0);
        QCOMPARE(lastMessage(), QString("Заявка на закупку краски уже создана"));
        QCOMPARE(q(QStringLiteral("select count(*) from stk_purchase.purchase_spec where id_app_spec = %1").arg(line)),
                 QString("2"));
    }

    // The storekeeper confirms: route operations, cost, state 2; refusals.
    void confirmation()
    {
        MELVIX_REQUIRE_DB(*db);
        setStock(102, 100);
        setStock(203, 10);
        const int line = newLine(402, 203, 102, 10);
        const production::IssueRequest r = issueOf(line, QStringLiteral("10"));
        QVERIFY(inAction([&] { return production::issueToProduction(dbOf(conn), r); }).lineId != 0);
        // The two issue rows of the line are looked up by item: 102 is the material and 203 is the
        // paint.
        const int materialRow = q(QStringLiteral("select id from stk_stocks.spec_out where id_app_spec = %1 and id_gds = 102")
                                      .arg(line)).toInt();
        const int paintRow = q(QStringLiteral("select id from stk_stocks.spec_out where id_app_spec = %1 and id_gds = 203")
                                   .arg(line)).toInt();

        // With only the paint row's warehouse cleared, the confirmation is refused with the paint
        // message.
        q(QStringLiteral("update stk_stocks.spec_out set id_stock = 0 where id = %1").arg(paintRow));
        QVERIFY(!inAction([&] { return production::confirmIssue(dbOf(conn), materialRow); }));
        QCOMPARE(lastMessage(), QString("Необходимо указать склад отгрузки для краски!"));
        // With both warehouses cleared, the material message comes up, so the material row is
        // checked before the paint row.
        q(QStringLiteral("update stk_stocks.spec_out set id_stock = 0 where id = %1").arg(materialRow));
        QVERIFY(!inAction([&] { return production::confirmIssue(dbOf(conn), materialRow); }));
        QCOMPARE(lastMessage(), QString("Необходимо указать склад отгрузки ТМЦ!"));
        q(QStringLiteral("update stk_stocks.spec_out set id_stock = 6 where id_app_spec = %1").arg(line));

        // The confirmation writes cost, state and route operations together. The cost is 7 × 10 +
        // 0.3 × 10 = 73 at the stock price of 10.
        QVERIFY(inAction([&] { return production::confirmIssue(dbOf(conn), materialRow); }));
        // material 7 × 10 + paint 0.3 × 10
        QCOMPARE(q(QStringLiteral("select state, gds_price from mnf_app.app_spec where id = %1").arg(line)),
                 QString("2|73.0000"));
        // Four route operations are added in order 1 to 4, each for the line's 10 items.
        QCOMPARE(q(QStringLiteral("select string_agg(operation_id || ':' || orderby || ':' || cnt::int, ',' order by orderby) "
                                  "from mnf_proc_tech.tp_operation where app_spec_id = %1").arg(line)),
                 QString("7:1:10,8:2:10,9:3:10,10:4:10"));
        QCOMPARE(q(QStringLiteral("select bool_and(accept) from stk_stocks.spec_out where id_app_spec = %1").arg(line)), QString("t"));
        // Confirmed rows are left alone; a line past state 1 has no operations to add.
        Seams::clearMessages();
        // Every row is confirmed already, so a second confirmation does nothing and shows no
        // message.
        QVERIFY(!inAction([&] { return production::confirmIssue(dbOf(conn), materialRow); }));
        QVERIFY(Seams::messages().isEmpty());
        // One row is reopened while the line is at state 2, so the confirmation reaches the
        // operation step and is refused there. The four existing operations stay.
        q(QStringLiteral("update stk_stocks.spec_out set accept = false where id = %1").arg(materialRow));
        QVERIFY(!inAction([&] { return production::confirmIssue(dbOf(conn), materialRow); }));
        QCOMPARE(lastMessage(), QString("Нет операций!"));
        QCOMPARE(q(QStringLiteral("select count(*) from mnf_proc_tech.tp_operation where app_spec_id = %1").arg(line)), QString("4"));

        // confirmed from its paint row, a line costs the same
        const int other = newLine(402, 203, 102, 10);
        // A second line is issued the same way and then confirmed through its paint row instead of
        // its material row.
        QVERIFY(inAction([&] { return production::issueToProduction(dbOf(conn), issueOf(other, "10")); }).lineId != 0);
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
