// Finished-goods receipts: "Приход ГП (51)", "Приход (54)" and
// "Приход готовой продукци (53)", driven from "Склад ГП (50)".

#include "warehouse_fixture.h"

#include "platform/dbgrid.h"
#include "platform/lookup.h"
#include "warehouse/fg_receipt_edit.h"
#include "warehouse/fg_receipt_list.h"
#include "warehouse/fg_receipt_spec.h"
#include "warehouse/move.h"
#include "warehouse/stock_goods.h"

#include <QElapsedTimer>
#include <QProcess>

using namespace reftest;
using whtest::itemsOf;
using whtest::pick;

// Qt Test case for finished-goods receipts. Each case builds its own requests, lines and orders
// with SQL, drives the order list, order and new-order windows opened from the stock window, then
// checks the tables. The form globals are created only after the database started.
class TestFinishedGoods : public QObject {
    Q_OBJECT
    Database db;

    QString emptyOrder(int warehouse = 4)
    {
        // Inserts an order dated today into the given department (default 4) and keeps only the
        // first output line, the returned id.
        return db.q(QStringLiteral("insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) "
                                   "values (current_date, '0', 2, %1) returning id").arg(warehouse)).section('\n', 0, 0);
    }
    // A made line (state 3) of a new request: product 404, colour, quantity
    // made, material cost; shift records of the product in that request at
    // the given piece rates.
    QString madeLine(int colour, const QString &done, const QString &gds, const QStringList &rates = {})
    {
        // A new request document in state 0; its id ties the line and its shift records together.
        const QString doc = db.q("insert into mnf_app.app_doc (d_date, id_jur_person, id_person, state, m_id) "
                                 "values (now(), 1, 3, 0, 2) returning id").section('\n', 0, 0);
        // %3 fills both cnt and done with the made quantity; the line is accepted and in state 3.
        const QString line = db.q(QStringLiteral("insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, cnt, done, gds_price, "
                                                 "accept, state) values (%1, 404, %2, %3, %3, %4, true, 3) returning id")
                                      .arg(doc).arg(colour).arg(done, gds)).section('\n', 0, 0);
        // One shift record per rate, each with the made quantity, dated 400 days back with ok='no'
        // and linked to the request and line.
        for (const QString &rate : rates)
            db.q(QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, data, smena, time, ok, "
                                "id_doc, id_doc_item) values (9, 404, 15, %1, %2, current_date - 400, 1, 8, 'no', %3, %4)")
                     .arg(rate, done, doc, line));
        return line;
    }
    // Lines waiting for receipt other than these are received already, so
    // a save takes only what a case marks.
    void onlyTheseWaiting(const QStringList &lines)
    {
        // accept_stock 2 marks a line received, which takes it out of the waiting list of Form53.
        db.q("update mnf_app.app_spec set accept_stock = 2 where accept_stock <> 2 and id not in (" + lines.join(',') + ")");
    }

    // Form50 → "Приход" → Form51; body runs inside Form51.
    void inOrderList(std::function<void(QDialog *)> body)
    {
        // Handlers nest in opening order: the Form50 handler arms the Form51 handler before
        // clicking "Приход", and openFromMenu blocks until Form50 closes.
        inNextModal([&](QDialog *form50) {
            inNextModal(body);
            QVERIFY(clickButton(form50, "Приход"));
        });
        Form50->openFromMenu();
    }
    // ... and a double click on order: body runs inside Form53.
    void inOrder(const QString &order, std::function<void(QDialog *)> body)
    {
        inOrderList([&](QDialog *) {
            // Locate places the order list's cursor on the order, so the double click opens that
            // order in Form53.
            QVERIFY(Form51->stock_in.Locate("id", order.toInt()));
            inNextModal(body);
            emit Form51->ui.DBGridEh1->dblClick();
        });
    }
    static void toggle(QDialog *form53, const QString &line)
    {
        // The same "Принять" both marks and unmarks the located line.
        QVERIFY(Form53->app_spec_in.Locate("id", line.toInt()));
        QVERIFY(clickButton(form53, "Принять"));
    }
    QString lineState(const QString &line)
    {
        // accept_stock and job_price to four places, e.g. "1|240.0000".
        return db.q("select accept_stock||'|'||job_price::numeric(20,4) from mnf_app.app_spec where id=" + line);
    }

private slots:
    void initTestCase()
    {
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        Form50 = new TForm50;
        Form51 = new TForm51;
        Form53 = new TForm53;
        Form54 = new TForm54;
        Form73 = new TForm73;
    }
    void cleanupTestCase()
    {
        // Forms are deleted in reverse order of creation and the globals nulled.
        delete Form73; delete Form54; delete Form53; delete Form51; delete Form50;
        Form73 = nullptr; Form54 = nullptr; Form53 = nullptr; Form51 = nullptr; Form50 = nullptr;
        db.stop();
    }
    void init() { whtest::startCase(); }
    void cleanup() { whtest::endCase(); }

    // The demo order: the made lines of the demo requests received through
    // the screens; opened again, the order only shows its lines with unit
    // price = sum / quantity; the stock list shows the new quantities.
    void demoOrderReceivedThenShown()
    {
        // The newest department-4 order without any received lines.
        const QString order = db.q("select max(id) from stk_stocks.stock_in si where id_department=4 "
                                   "and not exists (select 1 from stk_stocks.spec_in where id_stock_in=si.id)");
        const QStringList waiting = db.q("select id from mnf_app.app_spec where state>2 and done>0 and accept_stock=0 "
                                         "and id_ii in (401, 403) order by id").split('\n');
        // Exactly the two demo lines of products 401 and 403 wait.
        QCOMPARE(waiting.size(), 2);
        // Same as onlyTheseWaiting, written out.
        db.q("update mnf_app.app_spec set accept_stock = 2 where accept_stock <> 2 and id not in (" + waiting.join(',') + ")");
        // The brackets are received without labour: the demo month's shift
        // records on their line go.
        db.q("delete from accounts_dep.smena where id_doc_item=" + waiting[0]);
        // Stock of product 403 in warehouse 4 before the save; the shelves add 20 to it.
        const QString before403 = db.q("select count::numeric(20,0) from stk_stocks.stock where id_stock=4 and id_ii=403");
        QString shownInStock;
        inNextModal([&](QDialog *form50) {
            inNextModal([&](QDialog *) {
                QVERIFY(Form51->stock_in.Locate("id", order.toInt()));
                inNextModal([&](QDialog *form53) {
                    // The order header shows its warehouse and producing department.
                    QCOMPARE(Form53->ui.DBEditEh3->text(), QString("Склад ГП"));
                    QCOMPARE(Form53->ui.DBEditEh2->text(), QString("Цех металлообработки"));
                    for (const QString &l : waiting)
                        toggle(form53, l);
                    QVERIFY(clickButton(form53, "Сохранить"));
                });
                emit Form51->ui.DBGridEh1->dblClick();
            });
            QVERIFY(clickButton(form50, "Приход"));
            // Still inside Form50 after Form51 closed: the stock list's row for 403 must show the
            // new quantity.
            QVERIFY(Form50->stock.Locate("id", db.q("select id from stk_stocks.stock where id_stock=4 and id_ii=403").toInt()));
            shownInStock = Form50->stock.FieldByName("count").AsString();
        });
        Form50->openFromMenu();
        QVERIFY2(errorTexts().isEmpty(), qPrintable(errorTexts().join('\n')));
        QCOMPARE(shownInStock, QString::number(before403.toInt() + 20));
        // The shelves' three shift records are marked ok by the receipt.
        QCOMPARE(db.count("from accounts_dep.smena where id_doc_item=" + waiting[1] + " and ok='ok'"), 3);

        QStringList shown;
        bool editing = true;
        inOrder(order, [&](QDialog *form53) {
            // editing becomes true if any editing control is visible or the received-lines grid is
            // hidden; a received order must show only DBGridEh2.
            editing = Form53->ui.DBGridEh1->isVisible() || Form53->ui.Button1->isVisible()
                || Form53->ui.Button3->isVisible() || !Form53->ui.DBGridEh2->isVisible();
            data::Dataset &l = Form53->spec_in;
            for (l.First(); !l.Eof(); l.Next())
                shown << l.FieldByName("marka").AsString() + "|" + l.FieldByName("cnt_gds").AsString() + "|"
                        + l.FieldByName("msm_caption").AsString() + "|" + l.FieldByName("one_price").AsString() + "|"
                        + l.FieldByName("price").AsString();
            (void)form53;
        });
        QVERIFY(!editing);
        // 40 brackets: material 2028, no labour; 20 shelves: 4315 + 12 × 20
        QCOMPARE(shown, QStringList({"Кронштейн КР-100|40|шт|50.7|2028", "Полка ПЛ-600|20|шт|227.75|4555"}));
        REFTEST_NO_FAILURES();
    }

    // "Добавить": producing departments and receiving warehouses offered
    // apart, nothing written without both, the new order current afterwards.
    void addingAnOrder()
    {
        QStringList producers, warehouses;
        int current = 0;
        inOrderList([&](QDialog *form51) {
            inNextModal([&](QDialog *form54) {
                QCOMPARE(form54->windowTitle(), QString("Приход (54)"));
                // Both combos are found by their labels and their offered items kept for the
                // checks below.
                auto *from = platform::findByLabelAs<platform::DBLookupComboboxEh>(form54, "Подразделение");
                auto *to = platform::findByLabelAs<platform::DBLookupComboboxEh>(form54, "Склад отгрузки");
                producers = itemsOf(from);
                warehouses = itemsOf(to);
                QVERIFY(pick(from, "Цех металлообработки"));
                // Saving with only the department is refused and the window stays open; this
                // refusal is the single error checked after.
                QVERIFY(clickButton(form54, "Записать"));          // no warehouse yet
                QVERIFY(form54->isVisible());
                QVERIFY(pick(to, "Склад ГП"));
                QVERIFY(clickButton(form54, "Записать"));
            });
            QVERIFY(clickButton(form51, "Добавить"));
            // The list's cursor is read while Form51 is still open, right after the new order was
            // saved.
            current = Form51->stock_in.FieldByName("id").AsInteger();
        });
        QCOMPARE(errorTexts(), QStringList({"Все поля должны быть заполнены!"}));
        // Sorted so the check does not depend on the order the combos list their items.
        producers.sort();
        warehouses.sort();
        QCOMPARE(producers, QStringList({"Администрация", "Отдел снабжения", "Участок покраски", "Цех металлообработки"}));
        QCOMPARE(warehouses, QStringList({"Склад ГП", "Склад заготовок"}));
        const QString order = db.q("select max(id) from stk_stocks.stock_in");
        QCOMPARE(QString::number(current), order);
        // The new order: document '0', legal person 2, department 4 (the "Склад ГП" picked) and
        // today's date.
        QCOMPARE(db.q("select id_accomp_doc||'|'||id_jur_pers||'|'||id_department||'|'||(date_in=current_date) "
                      "from stk_stocks.stock_in where id=" + order),
                 QString("0|2|4|true"));
        REFTEST_NO_FAILURES();
    }

    // Saving at averaged unit costs: over the product's rows of the line's
    // colour that hold something, weighted by quantity, into every such row
    // and the product's cost price; the quantity into the order's warehouse.
    void receiptAveragesUnitCosts_data()
    {
        QTest::addColumn<QString>("rowsBefore");    // warehouse:colour:count:price:job:gds;...
        QTest::addColumn<int>("warehouse");
        QTest::addColumn<QString>("rates");         // piece rates of the line's shift records
        QTest::addColumn<QString>("gds");           // the line's material cost (5 made)
        QTest::addColumn<QString>("costs");         // price|job|gds of the colour's rows
        QTest::addColumn<QString>("rowsAfter");     // warehouse:colour:count:price,...
        QTest::newRow("first receipt, no shift records")
            << "" << 4 << "" << "500" << "100.0000|0.0000|100.0000" << "4:201:5:100.0000";
        QTest::newRow("10 at 100 and 5 for 600")
            << "4:201:10:100:40:60" << 4 << "30,12" << "450" << "106.6667|36.6667|70.0000" << "4:201:15:106.6667";
        QTest::newRow("into another warehouse, costs everywhere")
            << "4:201:10:100:40:60" << 5 << "30" << "450" << "106.6667|36.6667|70.0000"
            << "4:201:10:106.6667,5:201:5:106.6667";
        QTest::newRow("another colour is left alone")
            << "4:202:10:100:40:60" << 4 << "30" << "450" << "120.0000|30.0000|90.0000"
            << "4:201:5:120.0000,4:202:10:100.0000";
        QTest::newRow("an empty row takes the quantity, not the weight")
            << "4:201:0:999:9:990" << 4 << "" << "600" << "120.0000|0.0000|120.0000" << "4:201:5:120.0000";
        QTest::newRow("halves of the last place go to even")
            << "4:201:1:0.00025:0:0" << 4 << "" << "0" << "0.0000|0.0000|0.0000" << "4:201:6:0.0000";
    }
    void receiptAveragesUnitCosts()
    {
        QFETCH(QString, rowsBefore);
        QFETCH(int, warehouse);
        QFETCH(QString, rates);
        QFETCH(QString, gds);
        QFETCH(QString, costs);
        QFETCH(QString, rowsAfter);
        // Product 404 starts with no stock rows, so rowsAfter lists only what the case built.
        db.q("delete from stk_stocks.stock where id_ii=404");
        // SkipEmptyParts lets an empty rowsBefore mean no rows.
        for (const QString &r : rowsBefore.split(';', Qt::SkipEmptyParts)) {
            const QStringList p = r.split(':');
            db.q(QStringLiteral("insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, price, job_price, gds_price) "
                                "values (%1, 404, %2, %3, %4, %5, %6)").arg(p[0], p[1], p[2], p[3], p[4], p[5]));
        }
        // 5 made of colour 201 at the case's material cost and piece rates.
        const QString line = madeLine(201, "5", gds, rates.split(',', Qt::SkipEmptyParts));
        onlyTheseWaiting({line});
        const QString order = emptyOrder(warehouse);
        inOrder(order, [&](QDialog *form53) {
            toggle(form53, line);
            QVERIFY(clickButton(form53, "Сохранить"));
            // A successful save closes Form53.
            QVERIFY(!form53->isVisible());
        });
        QVERIFY2(errorTexts().isEmpty(), qPrintable(errorTexts().join('\n')));
        QCOMPARE(db.q("select string_agg(id_stock||':'||id_ral||':'||count::numeric(20,0)||':'||price::numeric(20,4), ',' "
                      "order by id_stock, id_ral) from stk_stocks.stock where id_ii=404"),
                 rowsAfter);
        // distinct collapses the colour's rows to one triple when all took the same averaged
        // costs.
        QCOMPARE(db.q("select string_agg(distinct price::numeric(20,4)||'|'||job_price::numeric(20,4)||'|'||gds_price::numeric(20,4), ',') "
                      "from stk_stocks.stock where id_ii=404 and id_ral=201"),
                 costs);
        QCOMPARE(db.q("select cost_price::numeric(20,4) from cmn_inventory_items.inventory_items where id=404"),
                 costs.section('|', 0, 0));
        // the order's line: the line's total cost for the quantity made
        QCOMPARE(db.q("select si.id_gds||'|'||si.id_msm||'|'||si.cnt_gds::numeric(20,0)||'|'||si.price::numeric(20,4)||'|'||si.accept "
                      "||'|'||(si.price = round((a.job_price + a.gds_price)::numeric, 4)) "
                      "from stk_stocks.spec_in si join mnf_app.app_spec a on a.id = si.id_app_spec where si.id_stock_in=" + order),
                 QStringLiteral("404|4|5|%1|true|true")
                     .arg(db.q("select round(job_price + gds_price, 4) from mnf_app.app_spec where id=" + line)));
        // The line is received (2) and linked to this order.
        QCOMPARE(db.q("select accept_stock||'|'||id_stock_in from mnf_app.app_spec where id=" + line), "2|" + order);
        // Every shift record of the line is ok after the save.
        QCOMPARE(db.count("from accounts_dep.smena where id_doc_item=" + line + " and ok<>'ok'"), 0);
        REFTEST_NO_FAILURES();
    }

    // Marking stores the labour proposal (highest piece rate of the
    // product's shift records in the request × quantity; 0 without records),
    // unmarking clears it, marking again proposes anew; the list shows it.
    void markingAndUnmarking()
    {
        // Rates 8, 12, 10 on 20 made: the highest, 12 × 20 = 240, is proposed; after 12 becomes
        // 15, marking again proposes 15 × 20 = 300.
        const QString withRecords = madeLine(202, "20", "100", {"8", "12", "10"});
        const QString without = madeLine(202, "4", "100");
        onlyTheseWaiting({withRecords, without});
        const QString order = emptyOrder();
        QStringList seen;
        inOrder(order, [&](QDialog *form53) {
            // An order being filled shows the waiting grid, not the received one.
            QVERIFY(Form53->ui.DBGridEh1->isVisible());
            QVERIFY(!Form53->ui.DBGridEh2->isVisible());
            // Only the two lines of this case wait, thanks to onlyTheseWaiting.
            QCOMPARE(Form53->app_spec_in.RecordCount(), 2);
            toggle(form53, withRecords);
            seen << lineState(withRecords) << Form53->app_spec_in.FieldByName("plus").AsString()
                 << Form53->app_spec_in.FieldByName("id").AsString();
            // No Locate here, so the second press unmarks withRecords.
            QVERIFY(clickButton(form53, "Принять"));         // the cursor stayed on the line
            seen << lineState(withRecords) << Form53->app_spec_in.FieldByName("plus").AsString();
            db.q("update accounts_dep.smena set cena = 15 where id_doc_item=" + withRecords + " and cena = 12");
            // The double click marks the line again and reads the changed rates.
            emit Form53->ui.DBGridEh1->dblClick();
            seen << lineState(withRecords);
            toggle(form53, without);
            // The line without shift records stores 0 and shows "0" in job_price_s.
            seen << lineState(without) << Form53->app_spec_in.FieldByName("job_price_s").AsString();
        });
        QCOMPARE(seen, QStringList({"1|240.0000", "+", withRecords, "0|0.0000", "-", "1|300.0000", "1|0.0000", "0"}));
        // "Отмена" leaves the marks, nothing is received
        QCOMPARE(db.count("from stk_stocks.spec_in where id_stock_in=" + order), 0);
        QVERIFY(errorTexts().isEmpty());
        REFTEST_NO_FAILURES();
    }

    // A line received on another workstation meanwhile is not marked again;
    // a save with nothing marked, or into an order filled meanwhile, writes
    // nothing and keeps the screen open.
    void refusals()
    {
        const QString line = madeLine(201, "3", "30");
        const QString other = madeLine(201, "2", "20");
        onlyTheseWaiting({line, other});
        const QString order = emptyOrder();
        const QString stockBefore = stockOf404();
        QStringList messages;
        bool stillOpen = false;
        inOrder(order, [&](QDialog *form53) {
            // A save with nothing marked gives the first message.
            QVERIFY(clickButton(form53, "Сохранить"));
            // other is received behind the screen's back; toggling it gives the second message,
            // and the list then holds only line.
            db.q("update mnf_app.app_spec set accept_stock = 2 where id=" + other);
            toggle(form53, other);
            QCOMPARE(Form53->app_spec_in.RecordCount(), 1);
            toggle(form53, line);
            // A received line written straight into the order, so the save meets an order filled
            // meanwhile and gives the third message.
            newLineElsewhere(order);
            QVERIFY(clickButton(form53, "Сохранить"));
            stillOpen = form53->isVisible();
            for (const auto &m : Seams::messages())
                messages << m.text;
        });
        QVERIFY(stillOpen);
        QCOMPARE(messages, QStringList({"Не отмечено ни одной строки для прихода. Отметьте строки кнопкой \"Принять\".",
                                        "Строка уже принята на склад на другом рабочем месте.",
                                        "В ордер уже приняты строки на другом рабочем месте. Приход не записан."}));
        // The refused save leaves line marked (1); the only spec_in row is the one from
        // newLineElsewhere.
        QCOMPARE(db.q("select accept_stock from mnf_app.app_spec where id=" + line), QString("1"));
        QCOMPARE(stockOf404(), stockBefore);
        QCOMPARE(db.count("from stk_stocks.spec_in where id_stock_in=" + order), 1);
        REFTEST_NO_FAILURES();
    }

    // Another workstation receives the same product and colour into the
    // same warehouse at the same moment: this save waits for it, then adds to
    // the row it created (no second row) and averages over its quantity.
    void receiptRacingAnotherWorkstation()
    {
        db.q("delete from stk_stocks.stock where id_ii=404");
        const QString line = madeLine(201, "5", "600");
        onlyTheseWaiting({line});
        const QString order = emptyOrder();
        QProcess other;
        // A separate psql session inserts a colour-201 row of 3 at 40 into warehouse 4 and sets
        // item 404's cost price to 40, then holds its transaction open for 2 s.
        other.start("psql", {"-X", "-q", "-d", db.q("select current_database()"), "-c",
                             "begin; insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, price, job_price, gds_price) "
                             "values (4, 404, 201, 3, 40, 0, 40); "
                             "update cmn_inventory_items.inventory_items set cost_price = 40 where id = 404; "
                             "select pg_sleep(2); commit;"});
        QVERIFY(other.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        // Polls in 50 ms steps, up to 5 s, until a RowExclusiveLock on inventory_items shows, so
        // the save below starts while the other transaction is uncommitted.
        while (db.count("from pg_locks l join pg_class c on c.oid=l.relation where c.relname='inventory_items' "
                        "and l.mode='RowExclusiveLock' and l.database=(select oid from pg_database where datname=current_database())") == 0
               && waited.elapsed() < 5000)
            QTest::qWait(50);
        inOrder(order, [&](QDialog *form53) {
            toggle(form53, line);
            QVERIFY(clickButton(form53, "Сохранить"));
        });
        // The other session must have committed before its row is read back.
        QVERIFY(other.waitForFinished());
        QVERIFY2(errorTexts().isEmpty(), qPrintable(errorTexts().join('\n')));
        // (40 × 3 + 600) / 8 = 90
        QCOMPARE(db.q("select string_agg(id_stock||':'||count::numeric(20,0)||':'||price::numeric(20,4), ',') "
                      "from stk_stocks.stock where id_ii=404"),
                 QString("4:8:90.0000"));
        QCOMPARE(db.q("select cost_price::numeric(20,4) from cmn_inventory_items.inventory_items where id=404"),
                 QString("90.0000"));
        REFTEST_NO_FAILURES();
    }

    // An order with received lines stays; an empty one goes after "Удалить заявку?".
    void deletingOrders()
    {
        // The lowest-id department-4 order that has received lines.
        const QString filled = db.q("select min(id_stock_in) from stk_stocks.spec_in si join stk_stocks.stock_in o "
                                    "on o.id = si.id_stock_in where o.id_department = 4");
        const QString empty = emptyOrder();
        QStringList questions;
        // The filled order arms no answer (0), since it is refused before any question; the empty
        // one is answered No and stays, then Yes and goes.
        for (const auto &[order, answer] : {std::pair{filled, 0}, std::pair{empty, platform::idNo},
                                            std::pair{empty, platform::idYes}}) {
            inOrderList([&](QDialog *form51) {
                QVERIFY(Form51->stock_in.Locate("id", order.toInt()));
                if (answer)
                    Seams::answerNext(answer);
                QVERIFY(clickButton(form51, "Удалить"));
            });
        }
        // Titles and texts in the order shown, across all three rounds.
        for (const auto &m : Seams::messages())
            questions << m.title + ": " + m.text;
        QCOMPARE(questions, QStringList({"Ошибка: У ордера есть принятые строки спецификации!\nУдаление невозможно.",
                                         "Удаление: Удалить заявку?", "Удаление: Удалить заявку?"}));
        QCOMPARE(db.count("from stk_stocks.stock_in where id=" + filled), 1);
        QCOMPARE(db.count("from stk_stocks.stock_in where id=" + empty), 0);
        REFTEST_NO_FAILURES();
    }

private:
    QString stockOf404()
    {
        // Snapshot of product 404's rows (id, count, price), compared before and after the refused
        // save.
        return db.q("select string_agg(id||':'||count||':'||price, ',' order by id) from stk_stocks.stock where id_ii=404");
    }
    void newLineElsewhere(const QString &order)
    {
        // Product 405, unit 4, 1 piece at price 1, accepted, written as if by another workstation.
        db.q("insert into stk_stocks.spec_in (id_stock_in, id_gds, id_msm, cnt_gds, price, accept) values ("
             + order + ", 405, 4, 1, 1, true)");
    }
};

// QTEST_MAIN supplies main() for this case class.
QTEST_MAIN(TestFinishedGoods)
#include "tst_fg_receipts.moc"
