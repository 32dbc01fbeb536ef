// Warehouse stock: "Склад сырья и заготовок (36)", "Склад ГП (50)", the
// movement journal "Движение МТР (74)" and moves "Перемещение (73)".

#include "warehouse_fixture.h"

#include "platform/dbgrid.h"
#include "platform/lookup.h"
#include "production/issue_list.h"
#include "warehouse/move.h"
#include "warehouse/stock_goods.h"
#include "warehouse/stock_moves.h"
#include "warehouse/stock_raw.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QProcess>

using namespace reftest;
using whtest::itemsOf;
using whtest::pick;

namespace {

// Reads one field from every record of the dataset as text, in record order; an empty dataset
// gives an empty list.
QStringList gridColumn(data::Dataset &ds, const QString &field)
{
    QStringList out;
    for (int r = 0; r < ds.RecordCount(); ++r)
        out << ds.FieldAt(r, ds.FieldIndex(field)).AsString();
    return out;
}

} // namespace

class TestStock : public QObject {
    Q_OBJECT
    Database db;

    QString stockRow(int warehouse, int item) const
    {
        // When several rows share the warehouse and item, as with different colours, the lowest id
        // is taken.
        return db.q(QStringLiteral("select id from stk_stocks.stock where id_stock=%1 and id_ii=%2 order by id limit 1")
                        .arg(warehouse).arg(item));
    }
    QString countOf(int warehouse, int item) const
    {
        // All rows for the warehouse and item are formatted to four decimals and joined by commas,
        // or "-" when none exists, so one comparison checks both that a row exists and its amount,
        // e.g. "6.5000" or "-".
        return db.q(QStringLiteral("select coalesce(string_agg(count::numeric(20,4)::text, ','), '-') "
                                   "from stk_stocks.stock where id_stock=%1 and id_ii=%2").arg(warehouse).arg(item));
    }

    // Opens the raw-material stock from its menu entry, stands on the stock
    // row (warehouse, item), presses "Перемещение" and runs body inside the
    // move window.
    void moveOnForm36(int warehouse, int item, std::function<void(QDialog *)> body)
    {
        // Read before the form opens, so Locate inside the handler can find the row by id.
        const QString row = stockRow(warehouse, item);
        // The handlers must be registered before the action that opens each window modally: the
        // move window's body is queued before "Перемещение" is clicked, and the form 36 handler
        // before openFromMenu.
        inNextModal([&](QDialog *form36) {
            QVERIFY(DataModule6->stock.Locate(QStringLiteral("id"), row.toInt()));
            inNextModal(body);
            QVERIFY(clickButton(form36, QStringLiteral("Перемещение")));
        });
        Form36->openFromMenu();
    }
    static void move(QDialog *form73, const QString &target, const QString &quantity)
    {
        // An empty target leaves the lookup untouched, which the "no target" case relies on.
        if (!target.isEmpty())
            QVERIFY(pick(platform::findByLabelAs<platform::DBLookupComboboxEh>(form73, "Склад прихода"), target));
        // A null quantity keeps the proposed amount, while a non-null empty string, as in the
        // "empty quantity" row, is typed and clears the box.
        if (!quantity.isNull())
            platform::typeInto(box(form73, QStringLiteral("Кол-во для перемещения")), quantity);
        QVERIFY(clickButton(form73, QStringLiteral("Записать")));
    }

private slots:
    void initTestCase()
    {
        // Without a database every case in the class is skipped.
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        // The forms are the globals the screens use, and cleanupTestCase sets them back to null
        // after deleting them.
        Form36 = new TForm36;
        Form50 = new TForm50;
        Form73 = new TForm73;
        Form74 = new TForm74;
        Form47 = new TForm47;
    }
    void cleanupTestCase()
    {
        delete Form36; delete Form50; delete Form73; delete Form74; delete Form47;
        Form47 = nullptr;
        Form36 = nullptr; Form50 = nullptr; Form73 = nullptr; Form74 = nullptr;
        db.stop();
    }
    // Enables the seams and clears them, so each case starts with no recorded modal windows.
    void init() { whtest::startCase(); }
    // Fails the case if any message or window waited for a person after a write held locks.
    void cleanup() { whtest::endCase(); }

    // "Расход" opens the storekeeper's issue list with its confirm button.
    void issueOpensFromRawStock()
    {
        QString title;
        bool confirmShown = false;
        inNextModal([&](QDialog *form36) {
            inNextModal([&](QDialog *form47) {
                title = form47->windowTitle();
                QAbstractButton *confirm = platform::findButton(form47, QStringLiteral("Отгрузить"));
                confirmShown = confirm && confirm->isVisible();
                // The issue list is rejected inside its own handler so control returns to form 36,
                // which is then closed the same way.
                form47->reject();
            });
            QVERIFY(clickButton(form36, QStringLiteral("Расход")));
            form36->reject();
        });
        Form36->openFromMenu();
        QCOMPARE(title, QStringLiteral("Потребность ТМЦ (47)"));
        QVERIFY(confirmShown);
        // Closing the issue list must leave its dataset inactive.
        QVERIFY(!DataModule6->spec_out.Active());
    }

    // Rows with nothing on hand and nothing reserved are hidden; a reserve
    // on an empty row shows as a negative free balance; blank warehouses
    // appear on both screens; the raw list is sorted by item.
    void stockListsShowWhatIsThere()
    {
        // Count 0 with reserve 5 gives a free balance of 0 - 5 = -5, so the row stays listed; item
        // 104 with both zero must disappear.
        db.q("update stk_stocks.stock set count=0, reserve=5 where id_stock=6 and id_ii=103");
        db.q("update stk_stocks.stock set count=0, reserve=0 where id_stock=6 and id_ii=104");
        QStringList rawWarehouses, negative;
        QString rawSort;
        inNextModal([&](QDialog *) {
            data::Dataset &s = DataModule6->stock;
            rawSort = s.Sort();
            rawWarehouses = gridColumn(s, "d_caption");
            QVERIFY(s.Locate("id", stockRow(6, 103).toInt()));
            // Both the raw value and the displayed text are checked, so formatting cannot hide the
            // sign.
            negative << s.FieldByName("balance").AsString() << s.FieldByName("balance").DisplayText();
            // Counts rows of department types 1 and 2 with anything on hand or reserved; the goods
            // screen below uses types 0 and 1, so type 1 warehouses belong to both lists.
            QCOMPARE(s.RecordCount(), db.count("from stk_stocks.stock s join cmn_department.department d on d.id=s.id_stock "
                                               "where d.type in (1,2) and (count>0 or reserve>0)"));
        });
        Form36->openFromMenu();
        QCOMPARE(rawSort, QString("ii_caption ASC"));
        QVERIFY(!rawWarehouses.contains("Склад ГП"));
        QVERIFY(rawWarehouses.contains("Склад заготовок"));
        QCOMPARE(negative, QStringList({"-5", "-5"}));
        // Checked after the form closes, because the same dataset is shared by later screens.
        QVERIFY2(!DataModule6->stock.Active() && !DataModule6->stock.Filtered(), "the shared list is left closed and unfiltered");

        QStringList goodsWarehouses, goodsItems;
        inNextModal([&](QDialog *) {
            goodsWarehouses = gridColumn(Form50->stock, "d_caption");
            goodsItems = gridColumn(Form50->stock, "ii_caption");
            QCOMPARE(Form50->stock.RecordCount(), db.count("from stk_stocks.stock s join cmn_department.department d on d.id=s.id_stock "
                                                           "where d.type in (0,1) and (count>0 or reserve>0)"));
        });
        Form50->openFromMenu();
        QVERIFY(goodsWarehouses.contains("Склад заготовок"));
        QVERIFY(goodsWarehouses.contains("Склад ГП"));
        QVERIFY(!goodsWarehouses.contains("Склад сырья"));
        QVERIFY(!Form50->stock.Active());
        REFTEST_NO_FAILURES();
    }

    // Each screen offers only the warehouse kinds it may move to.
    void moveTargetsFollowTheCaller()
    {
        QStringList from36, from50;
        moveOnForm36(6, 101, [&](QDialog *d) {
            from36 = itemsOf(platform::findByLabelAs<QComboBox>(d, "Склад прихода"));
        });
        inNextModal([&](QDialog *form50) {
            inNextModal([&](QDialog *d) { from50 = itemsOf(platform::findByLabelAs<QComboBox>(d, "Склад прихода")); });
            QVERIFY(clickButton(form50, "Перемещение"));
        });
        Form50->openFromMenu();
        // Sorted so the comparison does not depend on the order the boxes list warehouses in.
        from36.sort();
        from50.sort();
        QCOMPARE(from36, QStringList({"Склад заготовок", "Склад сырья", "Склад сырья №2"}));
        QCOMPARE(from50, QStringList({"Склад ГП", "Склад заготовок"}));
        REFTEST_NO_FAILURES();
    }

    // Into an empty warehouse a row is created with the source's prices, its
    // colour (0 where the source has none) and no reserve; into a stocked
    // one the existing row grows; the whole free balance of a reserved row
    // leaves count equal to reserve; a point typed is shown as a comma.
    void movesWriteBothSides()
    {
        // Count 9 with reserve 2 leaves 7 free, the proposed quantity; moving 2.5 leaves 9 - 2.5 =
        // 6.5, and the NULL colour must arrive as 0.
        db.q("update stk_stocks.stock set count=9, id_ral=NULL, price=64.25, reserve=2 where id_stock=6 and id_ii=103");
        QString proposed, shownQuantity;
        moveOnForm36(6, 103, [&](QDialog *d) {
            proposed = box(d, "Кол-во для перемещения")->text();
            platform::typeInto(box(d, "Кол-во для перемещения"), "2.5");
            shownQuantity = box(d, "Кол-во для перемещения")->text();
            // A null quantity keeps the typed 2.5 instead of overwriting it.
            move(d, "Склад сырья №2", QString());
        });
        QCOMPARE(proposed, QString("7"));
        QCOMPARE(shownQuantity, QString("2,5"));
        QCOMPARE(countOf(6, 103), QString("6.5000"));
        QCOMPARE(db.q("select count::numeric(20,4)||'|'||price::numeric(20,2)||'|'||reserve::int||'|'||id_ral "
                      "from stk_stocks.stock where id_stock=7 and id_ii=103"), QString("2.5000|64.25|0|0"));

        // into a stocked warehouse: the same row grows
        moveOnForm36(6, 101, [&](QDialog *d) { move(d, "Склад сырья №2", "50"); });
        // Moving 50 leaves 755 and gives 250, so the source held 805 and the target 200 before,
        // and no second target row was added.
        QCOMPARE(countOf(6, 101), QString("755.0000"));
        QCOMPARE(countOf(7, 101), QString("250.0000"));

        // the whole free balance of a row with a reserve
        moveOnForm36(6, 204, [&](QDialog *d) { move(d, "Склад заготовок", QString()); });
        // No quantity is typed, so the proposed whole free balance moves, and only the reserved
        // part stays.
        QCOMPARE(db.q("select (count = reserve)::text from stk_stocks.stock where id_stock=6 and id_ii=204"), QString("true"));
        QCOMPARE(countOf(5, 204), QString("14.0000"));
        QVERIFY(errorTexts().isEmpty());
        REFTEST_NO_FAILURES();
    }

    // The target's balance shown is that of the row the move will grow: the
    // same item in the same colour, not another colour's row.
    void targetBalanceFollowsTheColour()
    {
        // The target holds colour 201 with 40 units and colour 0 with 5 units, 1 of them reserved;
        // the source row is colour 0, so the shown balance must be 5 - 1 = 4, not 40.
        db.q("delete from stk_stocks.stock where id_ii=103 and id_stock in (6, 7);"
             "insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve, price) values "
             "(7, 103, 201, 40, 0, 10), (7, 103, 0, 5, 1, 10), (6, 103, 0, 9, 0, 10)");
        double shown = -1;
        moveOnForm36(6, 103, [&](QDialog *d) {
            QVERIFY(pick(platform::findByLabelAs<platform::DBLookupComboboxEh>(d, "Склад прихода"), "Склад сырья №2"));
            shown = d->findChild<platform::DBText *>(QStringLiteral("DBText3"))->text().replace(',', '.').toDouble();
            // Cancel closes the window without writing anything.
            QVERIFY(clickButton(d, QStringLiteral("Отмена")));
        });
        QCOMPARE(shown, 4.0);
        REFTEST_NO_FAILURES();
    }

    // Refusals write nothing and keep the window open for a correction.
    void movesRefuseBadInput_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("message");
        QTest::newRow("no target") << "" << "1" << "Выберите склад прихода!";
        QTest::newRow("more than free") << "Склад сырья №2" << "36" << "Недостаточно ресурсов для передачи!";
        QTest::newRow("empty quantity") << "Склад сырья №2" << "" << "Укажите количество для перемещения больше нуля!";
        QTest::newRow("zero") << "Склад сырья №2" << "0" << "Укажите количество для перемещения больше нуля!";
        // A string with two commas is not a number, so it is refused like an empty or zero
        // quantity.
        QTest::newRow("two commas") << "Склад сырья №2" << "1,2,3" << "Укажите количество для перемещения больше нуля!";
    }
    void movesRefuseBadInput()
    {
        QFETCH(QString, target);
        QFETCH(QString, quantity);
        QFETCH(QString, message);
        // A snapshot of every row's id and count, compared afterwards to show the refusal wrote
        // nothing.
        const QString before = db.q("select string_agg(id||':'||count, ',' order by id) from stk_stocks.stock");
        bool stillOpen = false;
        moveOnForm36(6, 202, [&](QDialog *d) {
            move(d, target, quantity);
            // Read inside the handler, while the refused window should still be running.
            stillOpen = d->isVisible();
        });
        QCOMPARE(errorTexts(), QStringList({message}));
        QVERIFY(stillOpen);
        QCOMPARE(db.q("select string_agg(id||':'||count, ',' order by id) from stk_stocks.stock"), before);
        REFTEST_NO_FAILURES();
    }

    // Two workstations move the last free units of one row: the second
    // waits for the first, then finds nothing left and is refused.
    void secondMoveOfTheSameUnitsIsRefused()
    {
        // Makes exactly 10 units free, the amount both sessions try to move.
        db.q("update stk_stocks.stock set count=10, reserve=0 where id_stock=6 and id_ii=203");
        const QString row = stockRow(6, 203);
        QProcess other;
        // A separate psql session (-X skips the startup file, -q is quiet) on the same database
        // takes all 10 units and holds its transaction open for two seconds with pg_sleep.
        other.start("psql", {"-X", "-q", "-d", db.q("select current_database()"), "-c",
                             "begin; update stk_stocks.stock set count=count-10 where id=" + row +
                             "; select pg_sleep(2); commit;"});
        QVERIFY(other.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        // Polls every 50 ms, for at most 5 s, until a RowExclusiveLock on a relation named stock
        // appears in this database, so the move below starts while the other update is still
        // uncommitted.
        while (db.count("from pg_locks l join pg_class c on c.oid=l.relation where c.relname='stock' and l.mode='RowExclusiveLock' "
                                 "and l.database=(select oid from pg_database where datname=current_database())") == 0
               && waited.elapsed() < 5000)
            QTest::qWait(50);
        // This write waits for the other transaction's row lock; after its commit the count is 0,
        // so the move of 10 is refused.
        moveOnForm36(6, 203, [&](QDialog *d) { move(d, "Склад сырья №2", "10"); });
        QVERIFY(other.waitForFinished());
        QCOMPARE(errorTexts(), QStringList({"Недостаточно ресурсов для передачи!"}));
        QCOMPARE(countOf(6, 203), QString("0.0000"));
        // "-" shows that no target row was created.
        QCOMPARE(countOf(7, 203), QString("-"));
        REFTEST_NO_FAILURES();
    }

    // The journal lists every change in time order with the balance after;
    // a picked warehouse narrows it, "Все" brings everything back.
    void journalFollowsTheMoves()
    {
        // Typed with a decimal comma, so the journal shows 4.5 as a number.
        moveOnForm36(6, 201, [&](QDialog *d) { move(d, "Склад сырья №2", "4,5"); });
        QStringList last, filtered, colours;
        int all = 0, afterAll = 0;
        inNextModal([&](QDialog *d) {
            data::Dataset &j = Form74->stock;
            all = j.RecordCount();
            // The two newest entries are this move: the receipt on warehouse 7 comes last, and
            // before it the issue from warehouse 6 of -4.5, leaving 40, so 44.5 were there before.
            j.Last();
            last << j.FieldByName("marka").AsString() << j.FieldByName("s_caption").AsString()
                 << j.FieldByName("cnt").AsString() << j.FieldByName("yesno").AsString()
                 << j.FieldByName("all_cnt").AsString();
            j.Prior();
            last << j.FieldByName("s_caption").AsString() << j.FieldByName("cnt").AsString()
                 << j.FieldByName("yesno").AsString() << j.FieldByName("all_cnt").AsString();
            auto *everything = platform::findButton(d, "Все");
            auto *warehouses = platform::findByLabelAs<platform::DBLookupComboboxEh>(d, "Склад прихода");
            // Checked before anything is clicked: the warehouse lookup starts disabled.
            QVERIFY(!warehouses->isEnabled());
            QTest::mouseClick(everything, Qt::LeftButton);
            QCOMPARE(j.RecordCount(), all);       // nothing picked yet: everything
            QVERIFY(pick(warehouses, "Склад сырья №2"));
            filtered = gridColumn(j, "s_caption");
            // Duplicates are removed, so a single remaining caption proves the filter kept only
            // the picked warehouse.
            filtered.removeDuplicates();
            QTest::mouseClick(everything, Qt::LeftButton);
            afterAll = j.RecordCount();
        });
        Form74->openFromMenu();
        QCOMPARE(last, QStringList({db.q("select marka from cmn_inventory_items.inventory_items where id=201"),
                                    "Склад сырья №2", "4.5", "Приход", "4.5",
                                    "Склад сырья", "-4.5", "Расход", "40"}));
        // The journal loads one record for each row of stk_move.
        QCOMPARE(all, db.count("from stk_stocks.stk_move"));
        QCOMPARE(filtered, QStringList({"Склад сырья №2"}));
        QCOMPARE(afterAll, all);
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestStock)
#include "tst_stock.moc"
