// Stock that never strands or leaks, through the writing steps on a private
// database copy: every scenario ends with the database's ledger check
// (public.stock_ledger_check()) finding nothing. The free stock is summed per
// stock row; a row of another colour of the material is left alone by a
// reservation and by a shift record; a surplus recorded after the first
// operation takes its material at once; "Очистить работы" returns a surplus's
// material to the surplus line; a deleted first-operation record gives back
// what it took, so that it can be recorded again; the demo's painted line in
// production can be painted.
//
// The line of each case: "Кронштейн КР-150 усиленный" (402, 0.7 kg of "Лист
// ст3 3 мм" (102) and 0.03 kg of paint a piece; route Резка, Гибка, Сварка,
// Покраска), painted RAL 5005 (203), 10 pieces, its material and paint from
// warehouse 6.

#include "common/testdb.h"
#include "data/connection.h"
#include "production/master_work.h"
#include "production/material.h"
#include "shift/record_save.h"

#include <QtTest>
#include <optional>

namespace {

constexpr int kProduct = 402;
constexpr int kMaterial = 102;
constexpr int kPaint = 203;
constexpr int kWorker = 14;
// The route of 402: operation id, place.
constexpr int kCutting = 7, kBending = 8, kPainting = 10;

} // namespace

class TestStockLedger : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    data::Connection conn;
    int lastDemoRequest = 0;

    QString q(const QString &sql) { return db->psql(sql); }
    data::StepDb step() { return {conn}; }

    // Runs a step as one user action: committed, or rolled back with the
    // refusal's text returned.
    template <class F> QString act(F f)
    {
        try {
            data::ActionScope scope(conn);
            f();
            scope.commit();
            return QString();
        } catch (const data::Refusal &r) {
            return r.text();
        }
    }

    // What the ledger check finds (kind: description), one line each.
    QString ledger()
    {
        return q(QStringLiteral("select coalesce(string_agg(kind || ': ' || description, E'\\n' order by kind, row_id), "
                                "'') from public.stock_ledger_check()"));
    }
    QString stock(int item, int warehouse = 6, int colour = 0)
    {
        return q(QStringLiteral("select count::float8 || '|' || reserve::float8 from stk_stocks.stock where id_ii = %1 "
                                "and id_stock = %2 and coalesce(id_ral, 0) = %3").arg(item).arg(warehouse).arg(colour));
    }

    // A new request with one line of 10 pieces, reserved and confirmed from
    // warehouse 6: its route is in place, state 2. Returns the line.
    int lineInProduction(double cnt = 10)
    {
        const int doc = q(QStringLiteral("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) values "
                                         "(2, 3, current_date, current_date + 10) returning id")).section('\n', 0, 0).toInt();
        const int line = q(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, "
                                          "cost_price) values (%1, %2, %3, %4, %5, 120, 80) returning id")
                               .arg(doc).arg(kProduct).arg(kPaint).arg(kMaterial).arg(cnt)).section('\n', 0, 0).toInt();
        q(QStringLiteral("insert into mnf_app.app_spec_ship(id_app_doc, id_ii, id_ral, cnt, shipped) values (%1, %2, %3, "
                         "%4, 0)").arg(doc).arg(kProduct).arg(kPaint).arg(cnt));
        production::IssueRequest r;
        r.line = production::readLine(step(), line);
        r.quantityText = QString::number(cnt);
        r.materialStock = 6;
        r.paintStock = 6;
        const QString refused = act([&] { production::issueToProduction(step(), r); });
        if (!refused.isEmpty())
            qWarning() << refused;
        const int issueRow = q(QStringLiteral("select min(id) from stk_stocks.spec_out where id_app_spec = %1").arg(line)).toInt();
        act([&] { production::confirmIssue(step(), issueRow); });
        return line;
    }
    int docOf(int line) { return q(QStringLiteral("select id_app_doc from mnf_app.app_spec where id = %1").arg(line)).toInt(); }

    // A shift record of qty pieces at an operation of the line, as the entry
    // screen hands it over; surplus: the pieces beyond the open quantity,
    // issued from warehouse 6.
    QString record(int line, int operation, double qty, int *recordId = nullptr, int *surplusLine = nullptr)
    {
        const QString op = q(QStringLiteral("select t.tp_id || '|' || t.orderby || '|' || ot.s_caption || '|' || "
                                            "(a.cnt - a.done)::float8 from mnf_proc_tech.tp_operation t join "
                                            "mnf_operation.operation o on o.id = t.operation_id join "
                                            "mnf_operation.operation_type ot on ot.id = o.id_type join mnf_app.app_spec "
                                            "a on a.id = t.app_spec_id where t.app_spec_id = %1 and t.operation_id = %2")
                                 .arg(line).arg(operation));
        const QStringList f = op.split('|');
        if (f.size() < 4)
            return QStringLiteral("no such operation: ") + op;
        shift::NewRecord r;
        r.workerId = kWorker;
        r.productId = kProduct;
        r.requestDocId = docOf(line);
        r.requestLineId = line;
        r.paintItemId = kPaint;
        r.operationId = operation;
        r.tpId = f[0].toInt();
        r.orderby = f[1].toInt();
        r.operationType = f[2];
        r.qty = qty;
        r.needQty = f[3].toDouble();
        r.hours = 8;
        r.date = QDate::currentDate();
        r.price = 2;
        if (qty > r.needQty) {
            production::IssueRequest surplus;
            surplus.line = production::readLine(step(), line);
            surplus.surplus = true;
            surplus.surplusQuantity = qty - r.needQty;
            surplus.materialStock = 6;
            surplus.paintStock = 6;
            r.surplusIssue = surplus;
        }
        shift::SavedRecord saved;
        const QString refused = act([&] { saved = shift::saveNewRecord(step(), r); });
        if (recordId)
            *recordId = saved.recordId;
        if (surplusLine)
            *surplusLine = saved.surplusLineId;
        return refused;
    }
    // done of the line's route operations in their order, and its state.
    QString route(int line)
    {
        return q(QStringLiteral("select string_agg(t.done::float8::text, '|' order by t.orderby) || ' s' || a.state from "
                                "mnf_app.app_spec a join mnf_proc_tech.tp_operation t on t.app_spec_id = a.id where "
                                "a.id = %1 group by a.state").arg(line));
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDb>();
        if (!db->available())
            return;
        conn.setConnectionString(db->connectionString());
        conn.open();
        lastDemoRequest = q(QStringLiteral("select max(id) from mnf_app.app_doc")).toInt();
    }
    void cleanupTestCase()
    {
        conn.close();
        db.reset();
    }
    void init()
    {
        MELVIX_REQUIRE_DB(*db);
        QCOMPARE(ledger(), QString());
    }
    // Each case leaves the books holding, then its requests go and the
    // stock of the material and the paint in warehouse 6 is as the demo's.
    void cleanup()
    {
        if (!db || !db->available())
            return;
        QCOMPARE(ledger(), QString());
        q(QStringLiteral(
              "delete from accounts_dep.smena where id_doc_item in (select id from mnf_app.app_spec where id_app_doc > %1); "
              "delete from stk_stocks.spec_out where id_app_doc > %1; "
              "delete from mnf_proc_tech.tp_operation where app_spec_id in (select id from mnf_app.app_spec where "
              "id_app_doc > %1); "
              "delete from mnf_app.app_doc where id > %1; "
              "update stk_stocks.stock set count = 548, reserve = 0 where id_stock = 6 and id_ii = %2 and id_ral = 0; "
              "update stk_stocks.stock set count = 12, reserve = 3 where id_stock = 6 and id_ii = %3 and id_ral = 0")
              .arg(lastDemoRequest).arg(kMaterial).arg(kPaint));
        QCOMPARE(ledger(), QString());
    }

    // Two warehouses holding the same free quantity both count, on the
    // reservation screen's line figures as on the master's list.
    void freeStockSummedPerRow()
    {
        q(QStringLiteral("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve, price) values "
                         "(7, %1, 0, 548, 0, 81.2)").arg(kMaterial));
        QCOMPARE(stock(kMaterial, 6), QString("548|0"));
        const int line = 7;                             // demo: 60 brackets of request 4, not reserved
        QCOMPARE(production::readLine(step(), line).stkGds, 1096.0);
        QCOMPARE(q(QStringLiteral("select stk_gds::float8 from mnf_app.v_app_spec55 where id = %1").arg(line)),
                 QString("1096"));
        q(QStringLiteral("delete from stk_stocks.stock where id_stock = 7 and id_ii = %1").arg(kMaterial));
    }

    // A row of the material in a colour, in the same warehouse, is not
    // production's: neither the reservation nor the first operation's record
    // touches it, and it does not count as free material.
    void otherColourUntouched()
    {
        q(QStringLiteral("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve, price) values "
                         "(6, %1, 201, 40, 0, 81.2)").arg(kMaterial));
        production::IssueRequest big;
        big.line = production::readLine(step(), 7);
        big.quantityText = QStringLiteral("60");      // 42 kg: 548 free in colour 0, the coloured 40 not counted
        big.materialStock = 6;
        big.paintStock = 6;
        const int line = lineInProduction();
        QCOMPARE(stock(kMaterial), QString("548|7"));
        QCOMPARE(stock(kMaterial, 6, 201), QString("40|0"));
        QCOMPARE(record(line, kCutting, 10), QString());
        QCOMPARE(stock(kMaterial), QString("541|0"));
        QCOMPARE(stock(kMaterial, 6, 201), QString("40|0"));
        // Only the colour-0 row is free material of the warehouse.
        q(QStringLiteral("update stk_stocks.stock set count = 5 where id_stock = 6 and id_ii = %1 and id_ral = 0")
              .arg(kMaterial));
        QCOMPARE(act([&] { production::issueToProduction(step(), big); }), QString("Недостаточно ТМЦ!"));
        QCOMPARE(stock(kMaterial, 6, 201), QString("40|0"));
        q(QStringLiteral("update stk_stocks.stock set count = 541 where id_stock = 6 and id_ii = %1 and id_ral = 0; "
                         "delete from stk_stocks.stock where id_stock = 6 and id_ii = %1 and id_ral = 201").arg(kMaterial));
    }

    // Output beyond the order recorded at a later operation: the surplus
    // line's route counts its pieces done at the first operation, and its
    // material leaves stock with the record; its paint stays reserved until
    // the surplus line is painted.
    void surplusAfterTheFirstOperation()
    {
        const int line = lineInProduction();
        QCOMPARE(record(line, kCutting, 10), QString());
        QCOMPARE(stock(kMaterial), QString("541|0"));
        int surplusLine = 0;
        QCOMPARE(record(line, kBending, 11, nullptr, &surplusLine), QString());
        QVERIFY(surplusLine > 0);
        QCOMPARE(route(surplusLine), QString("1|1|0|0 s2"));
        QCOMPARE(stock(kMaterial), QString("540.3|0"));    // the surplus's 0.7 kg left with the record
        QCOMPARE(stock(kPaint), QString("12|3.33"));      // 0.3 + 0.03 wait for painting
        QCOMPARE(record(surplusLine, 9, 1), QString());   // Сварка
        QCOMPARE(record(surplusLine, kPainting, 1), QString());
        QCOMPARE(stock(kPaint), QString("11.97|3.3"));
        QCOMPARE(route(surplusLine), QString("1|1|1|1 s3"));
    }

    // "Очистить работы" on a line whose record held a surplus: the line gets
    // back what its own pieces took, the surplus line (whose pieces lost
    // their record) is cleared too and gets back its own.
    void clearingWorkReturnsTheSurplusToItsLine()
    {
        const int line = lineInProduction();
        int surplusLine = 0;
        QCOMPARE(record(line, kCutting, 12, nullptr, &surplusLine), QString());
        QCOMPARE(stock(kMaterial), QString("539.6|0"));
        bool cleared = false;
        QCOMPARE(act([&] { cleared = production::clearLineWork(step(), line); }), QString());
        QVERIFY(cleared);
        QCOMPARE(stock(kMaterial), QString("548|8.4"));     // 7 for the line, 1.4 for the surplus line
        QCOMPARE(q(QStringLiteral("select string_agg(trim_scale(so.cnt_gds)::text, ',' order by so.id) from "
                                  "stk_stocks.spec_out so where so.id_gds = %1 and so.id_app_spec in (%2, %3)")
                       .arg(kMaterial).arg(line).arg(surplusLine)),
                 QString("7,1.4"));
        QCOMPARE(route(line), QString("0|0|0|0 s2"));
        QCOMPARE(route(surplusLine), QString("0|0|0|0 s2"));
        QCOMPARE(q(QStringLiteral("select count(*) from accounts_dep.smena where id_doc_item in (%1, %2)")
                       .arg(line).arg(surplusLine)),
                 QString("0"));
        // Both can be made again from their reserve.
        QCOMPARE(record(line, kCutting, 10), QString());
        QCOMPARE(record(surplusLine, kCutting, 2), QString());
        QCOMPARE(stock(kMaterial), QString("539.6|0"));
    }

    // A first-operation record deleted from the journal gives back what its
    // save took (reserve and count), so the pieces can be recorded again;
    // so does a painting record its paint.
    void deletedRecordCanBeRecordedAgain_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("given");
        QTest::newRow("first operation: material") << kCutting << kMaterial << "544.5|3.5" << "548|7";
        QTest::newRow("painting: paint") << kPainting << kPaint << "11.85|3.15" << "12|3.3";
    }
    void deletedRecordCanBeRecordedAgain()
    {
        QFETCH(int, operation);
        QFETCH(int, item);
        const int line = lineInProduction();
        if (operation == kPainting) {
            QCOMPARE(record(line, kCutting, 10), QString());
            QCOMPARE(record(line, kBending, 10), QString());
            QCOMPARE(record(line, 9, 10), QString());
        }
        int first = 0;
        QCOMPARE(record(line, operation, 5, &first), QString());
        QTEST(stock(item), "taken");
        bool deleted = false;
        QCOMPARE(act([&] { deleted = shift::deleteRecord(step(), first); }), QString());
        QVERIFY(deleted);
        QTEST(stock(item), "given");
        QCOMPARE(record(line, operation, 10), QString());
        QCOMPARE(q(QStringLiteral("select reserve::float8 from stk_stocks.stock where id_stock = 6 and id_ii = %1")
                       .arg(item)),
                 QString(item == kPaint ? "3" : "0"));
    }

    // The journal's "Удалить" on a record that held a surplus: the line's
    // counts fall by its own pieces only and get their material back; the
    // surplus line made for the record loses its work and gets back its own.
    void deletedSurplusRecord()
    {
        const int line = lineInProduction();
        int recordId = 0, surplusLine = 0;
        QCOMPARE(record(line, kCutting, 12, &recordId, &surplusLine), QString());
        QCOMPARE(stock(kMaterial), QString("539.6|0"));
        bool deleted = false;
        QCOMPARE(act([&] { deleted = shift::deleteRecord(step(), recordId); }), QString());
        QVERIFY(deleted);
        QCOMPARE(stock(kMaterial), QString("548|8.4"));
        QCOMPARE(route(line), QString("0|0|0|0 s2"));
        QCOMPARE(route(surplusLine), QString("0|0|0|0 s2"));
        QCOMPARE(record(line, kCutting, 10), QString());
        QCOMPARE(stock(kMaterial), QString("541|1.4"));
    }

    // The demo's only line in production (request 2, line 3) is painted with
    // the 3 kg of RAL 5005 its confirmed issue reserved.
    void demoLineIsPainted()
    {
        q(QStringLiteral("update mnf_proc_tech.tp_operation set done = 100 where app_spec_id = 3 and orderby in (2, 3); "
                         "update mnf_app.app_spec set done = 0 where id = 3"));
        QCOMPARE(stock(kPaint), QString("12|3"));
        QCOMPARE(record(3, kPainting, 100), QString());
        QCOMPARE(stock(kPaint), QString("9|0"));
        QCOMPARE(route(3), QString("100|100|100|100 s3"));
        QCOMPARE(ledger(), QString());
        // the demo's line as it was, for the cleanup's stock
        q(QStringLiteral("delete from accounts_dep.smena where id_doc_item = 3 and w_id = %1 and data = current_date; "
                         "update mnf_proc_tech.tp_operation set done = case orderby when 1 then 100 when 2 then 30 "
                         "else 0 end where app_spec_id = 3; update mnf_app.app_spec set done = 30, state = 2 where id = 3; "
                         "update stk_stocks.stock set count = 12, reserve = 3 where id_stock = 6 and id_ii = %2")
              .arg(kWorker).arg(kPaint));
    }
};

QTEST_MAIN(TestStockLedger)
#include "tst_stock_ledger.moc"
