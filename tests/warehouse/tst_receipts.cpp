// Receipt orders: "Приходные ордера (37)", "Ведение приходных ордеров (39)",
// "Ведение спецификаций (38)" and "Ведение спецификации (40)", driven from
// the raw-material stock's "Приход" with the real contractor and item lists
// as pickers.

#include "warehouse_fixture.h"

#include "platform/dbgrid.h"
#include "platform/lookup.h"
#include "reference/contractor_edit.h"
#include "reference/contractor_list.h"
#include "purchasing/purchase_pick.h"
#include "warehouse/receipt_edit.h"
#include "warehouse/receipt_line.h"
#include "warehouse/receipt_list.h"
#include "warehouse/receipt_spec.h"

#include <QDate>

using namespace reftest;

namespace {

// Each receipt screen used here keeps its grid under this object name; findChild returns null when
// a dialog has none.
platform::DBGridEh *gridOf(QDialog *d)
{
    return d->findChild<platform::DBGridEh *>(QStringLiteral("DBGridEh1"));
}

} // namespace

// TestReceipts builds orders and lines directly in the database, then drives acceptance, deletion,
// picking and sorting through Form37, Form38, Form39 and Form40.
class TestReceipts : public QObject {
    Q_OBJECT
    Database db;

    // The order header is inserted with supplier 3, and the warehouse defaults to 6. The new id
    // comes back as text.
    QString newOrder(int warehouse = 6)
    {
        return db.q(QStringLiteral("insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) "
                                   "values (current_date, '0', 3, %1) returning id").arg(warehouse)).section('\n', 0, 0);
    }
    // count, price and purchaseLine are pasted into the SQL as text, so the default "NULL" becomes
    // SQL NULL and numbers must use a dot. The multi-argument arg fills %3, %4 and %5 in a single
    // pass.
    QString newLine(const QString &order, int item, const QString &count, const QString &price,
                    const QString &purchaseLine = QStringLiteral("NULL"))
    {
        return db.q(QStringLiteral("insert into stk_stocks.spec_in (id_stock_in, id_gds, id_msm, cnt_gds, price, id_purchase_spec) "
                                   "values (%1, %2, 1, %3, %4, %5) returning id")
                        .arg(order).arg(item).arg(count, price, purchaseLine)).section('\n', 0, 0);
    }
    // Returns the accept flag as "true" or "false" text.
    QString acceptedOf(const QString &line) { return db.q("select accept::text from stk_stocks.spec_in where id=" + line); }

    // Form37 from "Приход", standing on the order; body runs inside Form38.
    void inSpecification(const QString &order, std::function<void(QDialog *)> body)
    {
        // Form37 is opened from the stock screen and positioned on the order. A double-click on
        // its grid then opens Form38, where body runs.
        inNextModal([&](QDialog *form37) {
            QVERIFY(DataModule6->stock_in.Locate("id", order.toInt()));
            inNextModal(body);
            emit gridOf(form37)->dblClick();
        });
        Form37->openFromStock();
    }
    // A double-click on the line in Form38 is what accepts it.
    void acceptOnScreen(const QString &order, const QString &line)
    {
        inSpecification(order, [&](QDialog *form38) {
            QVERIFY(Form38->spec_in.Locate("id", line.toInt()));
            emit gridOf(form38)->dblClick();
        });
    }

private slots:
    void initTestCase()
    {
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        // The item screens are created before the other forms and deleted after them; Form3 is
        // used later as the item picker.
        createItemScreens();
        Form14 = new TForm14;
        Form34 = new TForm34;
        Form37 = new TForm37;
        Form38 = new TForm38;
        Form39 = new TForm39;
        Form40 = new TForm40;
        Form65 = new TForm65;
    }
    void cleanupTestCase()
    {
        delete Form65; Form65 = nullptr;
        delete Form40; delete Form39; delete Form38; delete Form37; delete Form34; delete Form14;
        Form40 = nullptr; Form39 = nullptr; Form38 = nullptr; Form37 = nullptr; Form34 = nullptr; Form14 = nullptr;
        deleteItemScreens();
        db.stop();
    }
    void init() { whtest::startCase(); }
    void cleanup() { whtest::endCase(); }

    // The average over the item's stock rows, weighted by their quantities,
    // into every row of the item and its cost price; the line's quantity
    // into the order's warehouse row (created when missing).
    void acceptanceAveragesThePrice_data()
    {
        QTest::addColumn<QString>("rowsBefore");    // warehouse:count:price;...
        QTest::addColumn<int>("warehouse");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("average");
        QTest::addColumn<QString>("rowsAfter");     // warehouse:count,...
        // Case with no earlier stock: the average is the receipt price itself, and a row for
        // warehouse 7 is created.
        QTest::newRow("first receipt of the item") << "" << 7 << "60" << "55" << "55.0000" << "7:60";
        // (10·3 + 10·5) / 20 = 80 / 20 = 4.0000, and the row in warehouse 6 grows to 20.
        QTest::newRow("10 at 5 onto 10 at 3") << "6:10:3" << 6 << "10" << "5" << "4.0000" << "6:20";
        // The same average of 4 goes into both rows. The row in warehouse 6 keeps its 10, and a
        // new row for warehouse 7 takes the 10 received.
        QTest::newRow("into another warehouse") << "6:10:3" << 7 << "10" << "5" << "4.0000" << "6:10,7:10";
        // (20·100 + 10·120) / 30 = 3200 / 30 = 106.6667, rounded to four places.
        QTest::newRow("four decimals") << "6:20:100" << 6 << "10" << "120" << "106.6667" << "6:30";
        // (10·3 + 30·5 + 40·4) / 80 = 340 / 80 = 4.2500. Only warehouse 6 grows, by 40.
        QTest::newRow("several warehouses, weighted") << "6:10:3;7:30:5" << 6 << "40" << "4" << "4.2500" << "6:50,7:30";
    }
    void acceptanceAveragesThePrice()
    {
        QFETCH(QString, rowsBefore);
        QFETCH(int, warehouse);
        QFETCH(QString, count);
        QFETCH(QString, price);
        QFETCH(QString, average);
        QFETCH(QString, rowsAfter);
        // Item 104's stock is wiped so that each case starts only from its rowsBefore.
        db.q("delete from stk_stocks.stock where id_ii=104");
        // SkipEmptyParts makes the empty rowsBefore of the first case insert nothing.
        for (const QString &r : rowsBefore.split(';', Qt::SkipEmptyParts)) {
            const QStringList p = r.split(':');
            db.q(QStringLiteral("insert into stk_stocks.stock (id_stock, id_ii, count, price) values (%1, 104, %2, %3)")
                     .arg(p[0], p[1], p[2]));
        }
        const QString order = newOrder(warehouse);
        const QString line = newLine(order, 104, count, price);
        acceptOnScreen(order, line);
        QVERIFY2(errorTexts().isEmpty(), qPrintable(errorTexts().join('\n')));
        QCOMPARE(acceptedOf(line), QString("true"));
        QCOMPARE(db.q("select string_agg(id_stock||':'||count::numeric(20,0), ',' order by id_stock) from stk_stocks.stock where id_ii=104"),
                 rowsAfter);
        // The distinct prices must collapse to a single value, which proves every row of the item
        // was repriced.
        QCOMPARE(db.q("select string_agg(distinct price::numeric(20,4)::text, ',') from stk_stocks.stock where id_ii=104"), average);
        QCOMPARE(db.q("select cost_price::numeric(20,4) from cmn_inventory_items.inventory_items where id=104"), average);
        REFTEST_NO_FAILURES();
    }

    // Quantity and stock adding up to 0 give a message and write nothing;
    // an accepted line is not taken in twice.
    void acceptanceThatCannotHappen()
    {
        db.q("delete from stk_stocks.stock where id_ii=104");
        const QString order = newOrder();
        // A quantity of 0 with no stock makes the weighted total 0, so the average cannot be
        // formed. The screen shows its message, and neither the line nor the stock changes.
        const QString zero = newLine(order, 104, "0", "5");
        acceptOnScreen(order, zero);
        QCOMPARE(errorTexts().size(), 1);
        QVERIFY(errorTexts().first().startsWith("Невозможно рассчитать среднюю цену"));
        QCOMPARE(acceptedOf(zero), QString("false"));
        QCOMPARE(db.count("from stk_stocks.stock where id_ii=104"), 0);

        // Resetting and re-enabling the seams clears the recorded message, so the empty check
        // below sees only the second part.
        Seams::reset();
        Seams::enable();
        const QString line = newLine(order, 104, "10", "5");
        acceptOnScreen(order, line);
        // The second acceptance of the same line must leave the quantity at 10 and raise no
        // message.
        acceptOnScreen(order, line);
        QCOMPARE(db.q("select count::numeric(20,0) from stk_stocks.stock where id_ii=104"), QString("10"));
        QVERIFY(errorTexts().isEmpty());
        REFTEST_NO_FAILURES();
    }

    // The quantity goes into the warehouse's uncoloured row (a NULL colour
    // is no colour too), never into a painted row of the item, and no second
    // row is made; the average still covers every row.
    void acceptanceGoesIntoTheUncolouredRow_data()
    {
        QTest::addColumn<QString>("colours");     // colour of each row in warehouse 6 ("null" for NULL)
        QTest::addColumn<QString>("rowsAfter");   // colour:count of the rows in warehouse 6
        // With only a painted row, a new row with colour 0 is made for the 10; the painted row
        // keeps its 10.
        QTest::newRow("a painted row only") << "201" << "0:10,201:10";
        QTest::newRow("painted and uncoloured") << "201,0" << "0:20,201:10";
        // A NULL colour counts as uncoloured, so that row is updated in place and no row with
        // colour 0 is added.
        QTest::newRow("no colour stored as NULL") << "null" << "0:20";
    }
    void acceptanceGoesIntoTheUncolouredRow()
    {
        QFETCH(QString, colours);
        QFETCH(QString, rowsAfter);
        db.q("delete from stk_stocks.stock where id_ii=104");
        // Each listed colour becomes one row of 10 at price 3 in warehouse 6; the text "null"
        // becomes SQL NULL.
        for (const QString &c : colours.split(','))
            db.q(QStringLiteral("insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, price) values (6, 104, %1, 10, 3)")
                     .arg(c));
        const QString order = newOrder(6);
        const QString line = newLine(order, 104, "10", "5");
        acceptOnScreen(order, line);
        QVERIFY2(errorTexts().isEmpty(), qPrintable(errorTexts().join('\n')));
        QCOMPARE(db.q("select string_agg(coalesce(id_ral, 0)||':'||count::numeric(20,0), ',' order by coalesce(id_ral, 0)) "
                      "from stk_stocks.stock where id_ii=104"), rowsAfter);
        const int before = int(colours.split(',').size());
        // Expected average: with two earlier rows, (2·10·3 + 10·5) / (2·10 + 10) = 110 / 30 =
        // 3.6667; with one row, 80 / 20 = 4.0000.
        const QString average = QString::number((before * 10 * 3 + 10 * 5) / double(before * 10 + 10), 'f', 4);
        QCOMPARE(db.q("select string_agg(distinct price::numeric(20,4)::text, ',') from stk_stocks.stock where id_ii=104"),
                 average);
        REFTEST_NO_FAILURES();
    }

    // Lines: an accepted one stays; one from a purchase request gives its
    // purchase line back to state 1. Orders: one with accepted lines stays,
    // another goes with its lines.
    void deletionRules()
    {
        const QString order = newOrder();
        const QString accepted = newLine(order, 101, "5", "80");
        const QString fromPurchase = newLine(order, 203, "10", "455", "3");
        db.q("update stk_purchase.purchase_spec set state=2 where id=3");
        acceptOnScreen(order, accepted);

        inSpecification(order, [&](QDialog *form38) {
            QVERIFY(Form38->spec_in.Locate("id", accepted.toInt()));
            // The accepted line is refused with the one expected message and stays.
            QVERIFY(clickButton(form38, "Удалить"));
            QVERIFY(Form38->spec_in.Locate("id", fromPurchase.toInt()));
            // The queued yes answers the confirmation asked before the purchase line is deleted.
            Seams::answerNext(platform::idYes);
            QVERIFY(clickButton(form38, "Удалить"));
        });
        QCOMPARE(errorTexts(), QStringList({"Невозможно удалить принятую строку спецификации!"}));
        QCOMPARE(db.count("from stk_stocks.spec_in where id=" + accepted), 1);
        QCOMPARE(db.count("from stk_stocks.spec_in where id=" + fromPurchase), 0);
        QCOMPARE(db.q("select state from stk_purchase.purchase_spec where id=3"), QString("1"));

        Seams::reset();
        Seams::enable();
        const QString open = newOrder();
        const QString openLine = newLine(open, 104, "1", "1");
        // The first order holds an accepted line and is refused. The second order is confirmed,
        // and it is deleted together with its line.
        for (const QString &o : {order, open}) {
            inNextModal([&](QDialog *form37) {
                QVERIFY(DataModule6->stock_in.Locate("id", o.toInt()));
                if (o == open)
                    Seams::answerNext(platform::idYes);
                QVERIFY(clickButton(form37, "Удалить"));
            });
            Form37->openFromStock();
        }
        QCOMPARE(errorTexts(), QStringList({"У ордера есть принятые строки спецификации!\nУдаление невозможно."}));
        QCOMPARE(db.count("from stk_stocks.stock_in where id=" + order), 1);
        QCOMPARE(db.count("from stk_stocks.stock_in where id=" + open), 0);
        QCOMPARE(db.count("from stk_stocks.spec_in where id=" + openLine), 0);
        REFTEST_NO_FAILURES();
    }

    // "Заявка" takes a bought line of a purchase request into the order:
    // the order shows it at once, the purchase line leaves purchasing.
    void purchaseLineThroughRequestButton()
    {
        const QString order = newOrder();
        // The first purchase line in state 1 is taken; an empty result would mean the data has
        // none to offer.
        const QString purchaseLine = db.q("select id from stk_purchase.purchase_spec where state=1 order by id limit 1");
        QVERIFY(!purchaseLine.isEmpty());
        int shownLines = -1;
        inSpecification(order, [&](QDialog *form38) {
            inNextModal([&](QDialog *form65) {
                QCOMPARE(form65->windowTitle(), QString("Заявки на закупку (65)"));
                QVERIFY(Form65->purchase_spec.Locate("id", purchaseLine.toInt()));
                // The grid row is RecNo() less one, so the located purchase line is the one
                // selected when "Выбрать" is pressed.
                Form65->ui.DBGridEh1->selectRow(Form65->purchase_spec.RecNo() - 1);
                QVERIFY(clickButton(form65, "Выбрать"));
            });
            QVERIFY(clickButton(form38, "Заявка"));
            // The line count is read while Form38 is still open, to show the list refreshed
            // without reopening.
            shownLines = Form38->spec_in.RecordCount();
        });
        QCOMPARE(shownLines, 1);
        QCOMPARE(db.count("from stk_stocks.spec_in where id_stock_in=" + order + " and id_purchase_spec=" + purchaseLine), 1);
        QCOMPARE(db.q("select state from stk_purchase.purchase_spec where id=" + purchaseLine), QString("2"));

        // accepting it finishes the purchase request ("Готово")
        const QString line = db.q("select id from stk_stocks.spec_in where id_purchase_spec=" + purchaseLine);
        acceptOnScreen(order, line);
        QCOMPARE(acceptedOf(line), QString("true"));
        // After acceptance, the parent purchase request itself is expected in state 2.
        QCOMPARE(db.q("select pd.state from stk_purchase.purchase_doc pd join stk_purchase.purchase_spec ps "
                      "on ps.id_purchase_doc = pd.id where ps.id=" + purchaseLine),
                 QString("2"));
        REFTEST_NO_FAILURES();
    }

    // A new order: supplier from the contractor list ("Заявки" ticked, only
    // suppliers with purchase requests), warehouse, document number; then a
    // hand-typed line with the item from the item list, accepted and kept
    // apart from purchasing.
    void newOrderWithHandTypedLine()
    {
        // This snapshot of every purchase line is compared at the end, to show a hand-typed line
        // leaves purchasing untouched.
        const QString purchaseBefore = db.q("select string_agg(id||':'||state||':'||accept, ',' order by id) from stk_purchase.purchase_spec");
        QStringList offered;
        inNextModal([&](QDialog *form37) {
            inNextModal([&](QDialog *form39) {
                // Saving before anything is chosen gives the one expected message, "Все поля
                // должны быть заполнены!", and the form stays open.
                QVERIFY(clickButton(form39, "Записать"));        // nothing chosen yet
                inNextModal([&](QDialog *form34) {
                    // The names are captured while the contractor list is open; the filter leaves
                    // just two suppliers.
                    offered = column(DataModule6->jur_person, "s_caption");
                    QVERIFY(DataModule6->jur_person.Locate("id", 4));
                    QVERIFY(clickButton(form34, "Выбрать"));
                });
                QVERIFY(clickButton(form39, "..."));
                QCOMPARE(box(form39, "Контрагент")->text(), QString("ООО «Лакокраска»"));
                auto *warehouse = platform::findByLabelAs<platform::DBLookupComboboxEh>(form39, "Склад");
                const int index = warehouse->findText("Склад сырья №2");
                QVERIFY(index >= 0);
                warehouse->setCurrentIndex(index);
                // As in the move screen, activated is emitted by hand because setCurrentIndex does
                // not emit it.
                emit warehouse->activated(index);
                platform::typeInto(box(form39, "Сопроводит. док-т"), "0077");
                QVERIFY(clickButton(form39, "Записать"));
            });
            QVERIFY(clickButton(form37, "Добавить"));
        });
        Form37->openFromStock();
        QCOMPARE(errorTexts(), QStringList({"Все поля должны быть заполнены!"}));
        offered.sort();
        QCOMPARE(offered, QStringList({"Лакокраска", "МеталлТорг"}));
        // The newest order is the one just saved. Its department is expected to be 7, the id
        // behind "Склад сырья №2", and its supplier 4.
        const QString order = db.q("select max(id) from stk_stocks.stock_in");
        QCOMPARE(db.q("select id_accomp_doc||'|'||id_jur_pers||'|'||id_department||'|'||(date_in=current_date) from stk_stocks.stock_in where id=" + order),
                 QString("0077|4|7|true"));

        Seams::reset();
        Seams::enable();
        // Item 104's stock is cleared, so the 12.5 accepted below becomes the whole row in
        // warehouse 7.
        db.q("delete from stk_stocks.stock where id_ii=104");
        QString unitShown;
        inSpecification(order, [&](QDialog *form38) {
            inNextModal([&](QDialog *form40) {
                inNextModal([&](QDialog *form3) {
                    QVERIFY(DataModule6->inventory_items.Locate("id", 104));
                    QVERIFY(clickButton(form3, "Выбрать"));
                });
                QVERIFY(clickButton(form40, "..."));
                // The unit label is read after the item is picked. The saved id_msm of 2 comes
                // from the item, not from newLine's fixed 1.
                unitShown = form40->findChild<QLabel *>("Label5")->text();
                // The quantity is typed with a comma and the price with a dot; they are stored as
                // 12.50 and 56.40.
                platform::typeInto(box(form40, "Количество"), "12,5");
                platform::typeInto(box(form40, "Цена"), "56.4");
                QVERIFY(clickButton(form40, "Записать"));
            });
            QVERIFY(clickButton(form38, "Добавить"));
            // The new line appears in Form38 at once, and the double-click on it accepts it.
            QCOMPARE(Form38->spec_in.RecordCount(), 1);
            emit gridOf(form38)->dblClick();
        });
        QCOMPARE(unitShown, QString("м"));
        QCOMPARE(db.q("select id_gds||'|'||id_msm||'|'||cnt_gds::numeric(20,2)||'|'||price::numeric(20,2)||'|'||accept||'|'||coalesce(id_purchase_spec::text,'-') "
                      "from stk_stocks.spec_in where id_stock_in=" + order), QString("104|2|12.50|56.40|true|-"));
        QCOMPARE(db.q("select id_stock||':'||count::numeric(20,2) from stk_stocks.stock where id_ii=104"), QString("7:12.50"));
        QCOMPARE(db.q("select string_agg(id||':'||state||':'||accept, ',' order by id) from stk_purchase.purchase_spec"), purchaseBefore);
        // the movement journal shows the receipt with the balance after it
        QCOMPARE(db.q("select id_stock||'|'||cnt::numeric(20,2)||'|'||all_cnt::numeric(20,2)||'|'||(s_user<>'') "
                      "from stk_stocks.stk_move where id_ii=104 order by id desc limit 1"), QString("7|12.50|12.50|true"));
        // The item list's buttons are checked once it has closed after being used as a picker.
        QCOMPARE(Form3->ui.Button2->text(), QString("Изменить"));
        QVERIFY(Form3->ui.Button1->isVisibleTo(Form3));
        QVERIFY(errorTexts().isEmpty());
        REFTEST_NO_FAILURES();
    }

    // "Изменить" shows the order's header and writes what was changed.
    void changeOrderHeader()
    {
        const QString order = newOrder(6);
        QString shownNumber, shownSupplier;
        inNextModal([&](QDialog *form37) {
            QVERIFY(DataModule6->stock_in.Locate("id", order.toInt()));
            inNextModal([&](QDialog *form39) {
                shownNumber = box(form39, "Номер")->text();
                shownSupplier = box(form39, "Контрагент")->text();
                platform::typeInto(box(form39, "Сопроводит. док-т"), "0456");
                QVERIFY(clickButton(form39, "Записать"));
            });
            QVERIFY(clickButton(form37, "Изменить"));
        });
        Form37->openFromStock();
        // The "Номер" box shows the order's own id.
        QCOMPARE(shownNumber, order);
        QCOMPARE(shownSupplier, QString("ООО «МеталлТорг»"));
        // Only the document number changes; supplier 3 and warehouse 6 are written back unchanged.
        QCOMPARE(db.q("select id_accomp_doc||'|'||id_jur_pers||'|'||id_department from stk_stocks.stock_in where id=" + order),
                 QString("0456|3|6"));
        QVERIFY(errorTexts().isEmpty());
        REFTEST_NO_FAILURES();
    }

    // "Дата" toggles; "Контрагент" keeps ascending.
    void orderListSortsByTitle()
    {
        QStringList sorts;
        inNextModal([&](QDialog *form37) {
            auto *grid = gridOf(form37);
            // Each title click is followed by reading the sort. Clicking "Дата" twice turns
            // ascending into descending, with id ASC as the tiebreaker. Clicking column 3 twice
            // keeps jp_caption ascending, with the date order carried over from the previous sort.
            for (int column : {0, 0, 3, 3}) {
                emit grid->titleClick(column, QString());
                sorts << DataModule6->stock_in.Sort();
            }
        });
        Form37->openFromStock();
        QCOMPARE(sorts, QStringList({"date_in, id ASC", "date_in DESC, id ASC", "jp_caption, date_in DESC", "jp_caption, date_in DESC"}));
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestReceipts)
#include "tst_receipts.moc"
