// The movement journal "Движение МТР (74)" after one movement of each kind,
// every one made through its screens: a receipt-order acceptance, a move
// between warehouses, the storekeeper's confirmation of an issue, a
// finished-goods receipt and a shipment.

#include "warehouse_fixture.h"

#include "platform/dbgrid.h"
#include "platform/lookup.h"
#include "production/issue_list.h"
#include "shipments/shipping.h"
#include "warehouse/fg_receipt_edit.h"
#include "warehouse/fg_receipt_list.h"
#include "warehouse/fg_receipt_spec.h"
#include "warehouse/move.h"
#include "warehouse/receipt_list.h"
#include "warehouse/receipt_spec.h"
#include "warehouse/stock_goods.h"
#include "warehouse/stock_moves.h"
#include "warehouse/stock_raw.h"

using namespace reftest;

// TestJournal makes one movement of each kind, then opens Form74 and keeps only the journal rows
// whose id is above the maximum taken before the first movement, so rows that already existed do
// not affect the comparison.
class TestJournal : public QObject {
    Q_OBJECT
    Database db;

    // Form36 from its menu entry, standing on its stock row id (when given);
    // body runs inside the screen that button opens.
    void fromRawStock(const QString &button, const QString &stockRow, std::function<void(QDialog *)> body)
    {
        // The handler is queued before Form36 opens, and the inner handler before the button is
        // clicked, because each screen runs modally inside the call that shows it. The [&]
        // captures stay valid because openFromMenu returns only after all the nested screens have
        // closed.
        inNextModal([&](QDialog *form36) {
            // An empty stockRow leaves the stock cursor where it is; the receipt and issue steps
            // pass an empty string because their screens find their own rows.
            if (!stockRow.isEmpty())
                QVERIFY(DataModule6->stock.Locate("id", stockRow.toInt()));
            inNextModal(body);
            QVERIFY(clickButton(form36, button));
        });
        Form36->openFromMenu();
    }

private slots:
    void initTestCase()
    {
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        Form36 = new TForm36;
        Form37 = new TForm37;
        Form38 = new TForm38;
        Form47 = new TForm47;
        Form50 = new TForm50;
        Form51 = new TForm51;
        Form53 = new TForm53;
        Form54 = new TForm54;
        Form73 = new TForm73;
        Form74 = new TForm74;
    }
    void cleanupTestCase()
    {
        delete Form74; delete Form73; delete Form54; delete Form53; delete Form51;
        delete Form50; delete Form47; delete Form38; delete Form37; delete Form36;
        Form74 = nullptr; Form73 = nullptr; Form54 = nullptr; Form53 = nullptr; Form51 = nullptr;
        Form50 = nullptr; Form47 = nullptr; Form38 = nullptr; Form37 = nullptr; Form36 = nullptr;
        db.stop();
    }
    void init() { whtest::startCase(); }
    void cleanup() { whtest::endCase(); }

    void oneMovementOfEachKind()
    {
        // coalesce turns an empty journal into 0, so with no earlier rows every movement made
        // below still passes the id > before filter.
        const int before = db.q("select coalesce(max(id), 0) from stk_stocks.stk_move").toInt();

        // a receipt: 10 angles into "Склад сырья №2", where there were none
        const QString order = db.q("insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) "
                                   "values (current_date, '0', 3, 7) returning id").section('\n', 0, 0);
        // Only the first line of the query's text result is kept as the new line's id, the same as
        // for the order above.
        const QString line = db.q("insert into stk_stocks.spec_in (id_stock_in, id_gds, id_msm, cnt_gds, price) "
                                  "values (" + order + ", 104, 2, 10, 60) returning id").section('\n', 0, 0);
        // Double-clicking the located line in Form38 accepts it. That gives the first expected
        // row: 10 into warehouse №2, where the balance was 0, so the balance after it is 10.
        fromRawStock("Приход", QString(), [&](QDialog *form37) {
            QVERIFY(DataModule6->stock_in.Locate("id", order.toInt()));
            inNextModal([&](QDialog *form38) {
                QVERIFY(Form38->spec_in.Locate("id", line.toInt()));
                emit form38->findChild<platform::DBGridEh *>("DBGridEh1")->dblClick();
            });
            emit form37->findChild<platform::DBGridEh *>("DBGridEh1")->dblClick();
        });

        // a move: 20 of the 120 angles of "Склад сырья" to "Склад сырья №2"
        fromRawStock("Перемещение", db.q("select id from stk_stocks.stock where id_stock=6 and id_ii=104"),
                     [&](QDialog *form73) {
            // The stock row located for this move is item 104 in warehouse 6, with 120 on hand
            // according to the expected rows.
            auto *target = platform::findByLabelAs<platform::DBLookupComboboxEh>(form73, "Склад прихода");
            const int index = target->findText("Склад сырья №2");
            QVERIFY(index >= 0);
            target->setCurrentIndex(index);
            // In Qt, setCurrentIndex does not emit activated, so the signal is emitted by hand to
            // run whatever the screen does when a user picks a warehouse.
            emit target->activated(index);
            platform::typeInto(box(form73, "Кол-во для перемещения"), "20");
            // One move writes two journal rows: -20 out of "Склад сырья" (120 − 20 = 100) and +20
            // into "Склад сырья №2" (10 + 20 = 30).
            QVERIFY(clickButton(form73, "Записать"));
        });

        // an issue confirmed by the storekeeper: reserved material, no
        // change of what is on hand
        const QString issueRow = db.q("select id from stk_stocks.spec_out where id_app_spec=4 and id_gds=301");
        fromRawStock("Расход", QString(), [&](QDialog *form47) {
            // The issue is located by its spec_out id. Because it uses reserved material, the
            // expected journal holds no row for item 301.
            QVERIFY(DataModule6->spec_out.Locate("id", issueRow.toInt()));
            QVERIFY(clickButton(form47, "Отгрузить"));
        });
        QCOMPARE(db.q("select state from mnf_app.app_spec where id=4"), QString("2"));

        // a finished-goods receipt: the 20 made shelves of the demo request
        const QString fgOrder = db.q("select max(id) from stk_stocks.stock_in si where id_department=4 "
                                     "and not exists (select 1 from stk_stocks.spec_in where id_stock_in=si.id)");
        const QString shelves = db.q("select id from mnf_app.app_spec where id_ii=403 and state=3 and accept_stock=0");
        // The chain runs Form50, then "Приход", then an unnamed screen whose Form51 grid is
        // double-clicked, then Form53. There the shelves line is accepted and saved, which gives
        // "Склад ГП" +20 with a balance of 60.
        inNextModal([&](QDialog *form50) {
            inNextModal([&](QDialog *) {
                QVERIFY(Form51->stock_in.Locate("id", fgOrder.toInt()));
                inNextModal([&](QDialog *form53) {
                    QVERIFY(Form53->app_spec_in.Locate("id", shelves.toInt()));
                    QVERIFY(clickButton(form53, "Принять"));
                    QVERIFY(clickButton(form53, "Сохранить"));
                });
                emit Form51->ui.DBGridEh1->dblClick();
            });
            QVERIFY(clickButton(form50, "Приход"));
        });
        Form50->openFromMenu();
        // Error texts are checked here because the shipment below runs outside any screen.
        QVERIFY2(errorTexts().isEmpty(), qPrintable(errorTexts().join('\n')));

        // a shipment: the demo shipment request's 20 shelves
        const int shipmentLine = db.q("select id from stk_stocks.spec_out where id_stock_out=2 and id_gds=403").toInt();
        {
            // The shipment goes straight through shipLine inside an action scope. The scope is
            // committed before Form74 opens, so the journal reads the written rows.
            data::ActionScope action(DataModule6->ADO_DB);
            // RequestShipped is expected because this one line covers all 20 shelves of the
            // request; it takes the balance of "Склад ГП" from 60 to 40.
            QCOMPARE(shipments::shipLine(DataModule6->stepDb(), shipmentLine), shipments::ShipResult::RequestShipped);
            action.commit();
        }

        // Rows are read inside Form74's modal from its own dataset, in that dataset's order. Each
        // row is flattened to item|warehouse|quantity|kind|balance|user.
        QStringList rows;
        inNextModal([&](QDialog *) {
            data::Dataset &j = Form74->stock;
            for (j.First(); !j.Eof(); j.Next())
                if (j.FieldByName("id").AsInteger() > before)
                    rows << QStringList({j.FieldByName("marka").AsString(), j.FieldByName("s_caption").AsString(),
                                         j.FieldByName("cnt").AsString(), j.FieldByName("yesno").AsString(),
                                         j.FieldByName("all_cnt").AsString(), j.FieldByName("s_user").AsString()})
                                .join('|');
        });
        Form74->openFromMenu();
        // each row names the login that made the movement ("sys": the data
        // module's account in these tests)
        QCOMPARE(rows, QStringList({"Уголок 25х25х3|Склад сырья №2|10|Приход|10|sys",
                                    "Уголок 25х25х3|Склад сырья|-20|Расход|100|sys",
                                    "Уголок 25х25х3|Склад сырья №2|20|Приход|30|sys",
                                    "Полка ПЛ-600|Склад ГП|20|Приход|60|sys",
                                    "Полка ПЛ-600|Склад ГП|-20|Расход|40|sys"}));
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
