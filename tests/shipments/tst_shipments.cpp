// Shipment requests and shipping through the screens: "Заявки на отгрузку
// (67)" from "Маркетинг" and from "Склад ГП (50)" → "Отгрузка", the header
// with its pickers (production request list included), the lines with the
// checks of what is made and free, reserving, deleting, shipping, and two
// workstations after the same free units.

#include "production/production_fixture.h"
#include "shell/shell_fixture.h"
#include "data/data_module.h"
#include "platform/action.h"
#include "platform/lookup.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "production/request_list.h"
#include "reference/contractor_list.h"
#include "reference/person_list.h"
#include "shell/main_window.h"
#include "shipments/quantity.h"
#include "shipments/ready_list.h"
#include "shipments/request_edit.h"
#include "shipments/request_list.h"
#include "shipments/request_spec.h"
#include "shipments/shipping.h"
#include "warehouse/stock_goods.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QtTest>
#include <atomic>
#include <thread>

using platform::Seams;
using productiontest::checkSeams;
using productiontest::next;
using productiontest::press;

namespace {

constexpr int kExecutor = 12;   // no production requests of the demo data
constexpr int kGoods = 4;       // "Склад ГП"
constexpr int kBlanks = 5;      // "Склад заготовок"
constexpr int kProduct = 404;   // "Стойка СТ-1800", painted
constexpr int kWhite = 201;
constexpr int kBlack = 204;

// Only messages titled "Ошибка" count; questions and notices are left out.
QStringList errors()
{
    QStringList out;
    for (const auto &m : Seams::messages())
        if (m.title == QStringLiteral("Ошибка"))
            out << m.text;
    return out;
}

// Chooses the warehouse in the lookup as a user does: the entry that starts
// with its name.
bool chooseWarehouse(platform::DBLookupComboboxEh *box, const QString &name)
{
    // Matching "name - " makes "Склад ГП" match only its own entry and not another name that
    // starts the same.
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).startsWith(name + QStringLiteral(" - "))) {
            box->setCurrentIndex(i);
            // setCurrentIndex alone does not emit activated, which is the signal the form reacts
            // to.
            emit box->activated(i);
            return true;
        }
    }
    return false;
}

} // namespace

class TestShipments : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;

    QString q(const QString &sql) { return db->psql(sql); }
    // The id is on the first line of psql's output.
    int newId(const QString &sql) { return q(sql).section('\n', 0, 0).toInt(); }

    // A production request of the test executor for customer 2; returns it.
    int productionRequest()
    {
        return newId(QStringLiteral("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) "
                                    "values (2, %1, current_date, current_date + 5) returning id").arg(kExecutor));
    }
    // A line of it made `done` of `cnt` and received into the finished-goods
    // warehouse, `placed` of it already on shipment lines.
    void madeLine(int doc, int colour, double cnt, double done, double placed)
    {
        // The production line starts accepted into warehouse 2. Its state is 4 when some of it is
        // already placed and 3 when none is. The plan row carries the same cnt, with `placed` as
        // shipped.
        q(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, accept, "
                         "accept_stock, state) values (%1, %2, %3, 303, %4, %5, 310, true, 2, %6); "
                         "insert into mnf_app.app_spec_ship(id_app_doc, id_ii, id_ral, cnt, shipped) values (%1, %2, %3, %4, %7)")
              .arg(doc).arg(kProduct).arg(colour).arg(cnt).arg(done).arg(placed > 0 ? 4 : 3).arg(placed));
    }
    void setStock(int warehouse, int colour, double count, double reserve)
    {
        // Delete then insert leaves exactly one row per warehouse, product and colour, with
        // `reserve` of `count` already taken.
        q(QStringLiteral("delete from stk_stocks.stock where id_stock = %1 and id_ii = %2 and id_ral = %3; "
                         "insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve, price) values (%1, %2, %3, %4, %5, 250)")
              .arg(warehouse).arg(kProduct).arg(colour).arg(count).arg(reserve));
    }
    QString stockOf(int warehouse, int colour)
    {
        // trim_scale drops trailing zeros, so 12.000 reads as "12"; the result is "count|reserve".
        return q(QStringLiteral("select trim_scale(count) || '|' || trim_scale(reserve) from stk_stocks.stock "
                                "where id_stock = %1 and id_ii = %2 and id_ral = %3").arg(warehouse).arg(kProduct).arg(colour));
    }
    int shipmentRequest(int customer = 2)
    {
        return newId(QStringLiteral("insert into stk_stocks.stock_out(id_person, id_jur_pers, date_out) "
                                    "values (%1, %2, current_date + 1) returning id").arg(kExecutor).arg(customer));
    }
    // A line placed on a shipment request as "Добавить" places it (the
    // production lines, the plan and the reserve are set up by the caller).
    int placedLine(int shipment, int doc, int colour, double qty)
    {
        // It only writes the line: id_app_spec 0, price 310, warehouse kGoods. The reserve and the
        // plan's shipped must match it beforehand.
        return newId(QStringLiteral("insert into stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, id_app_spec, "
                                    "id_app_doc, id_stock, id_ral) values (%1, %2, %3, 310, 0, %4, %5, %6) returning id")
                         .arg(kProduct).arg(shipment).arg(qty).arg(doc).arg(kGoods).arg(colour));
    }
    QString states(int doc, int shipment)
    {
        // The production lines' states in id order, then the production request's state, then the
        // shipment request's. For example, "5,4 0 0".
        return q(QStringLiteral("select (select string_agg(state::text, ',' order by id) from mnf_app.app_spec where id_app_doc = %1) "
                                "|| ' ' || (select state from mnf_app.app_doc where id = %1) "
                                "|| ' ' || (select state from stk_stocks.stock_out where id = %2)").arg(doc).arg(shipment));
    }

    // The lines of shipment request `shipment`, opened from the main menu
    // (sales view) or from "Склад ГП (50)" → "Отгрузка" (warehouse view).
    void inLines(int shipment, bool warehouse, const std::function<void(QDialog *)> &body)
    {
        // ran shows that the chain really reached form 69; if any window failed to open, the
        // queued handlers never fire.
        bool ran = false;
        auto list = [&](QDialog *form67) {
            QCOMPARE(form67->windowTitle(), QString("Заявки на отгрузку (67)"));
            // "Добавить" is shown only in the sales view.
            QCOMPARE(platform::findButton(form67, "Добавить")->isVisible(), !warehouse);
            QVERIFY(Form67->stock_out.Locate("id", shipment));
            next([&](QDialog *form69) {
                QCOMPARE(form69->windowTitle(), QString("Спецификация (69)"));
                body(form69);
                ran = true;
            });
            emit Form67->ui.DBGridEh1->dblClick();
        };
        // In the warehouse view, form 50 opens first and "Отгрузка" opens form 67 inside it. Once
        // that returns, form 50's own stock row is read, which shows whether it refreshed.
        if (warehouse) {
            next([&](QDialog *form50) {
                next(list);
                press(form50, "Отгрузка");
                goodsShown = shownStock(Form50->stock);
            });
            Form1->N14->trigger();
        } else {
            next(list);
            Form1->N32->trigger();
        }
        QVERIFY(ran);
        // The list's dataset must be closed once the window is gone.
        QVERIFY(!Form67->stock_out.Active());
    }

    // The white product's row of "Склад ГП" as "Склад ГП (50)" shows it
    // after "Отгрузка" has returned.
    QString goodsShown;
    // A linear search of the dataset; it returns an empty string when no row matches.
    static QString shownStock(const data::Dataset &stock)
    {
        for (int r = 0; r < stock.RecordCount(); ++r) {
            auto f = [&](const char *name) { return stock.FieldAt(r, stock.FieldIndex(name)); };
            if (f("id_stock").AsInteger() == kGoods && f("id_ii").AsInteger() == kProduct && f("id_ral").AsInteger() == kWhite)
                return f("count").AsString() + '|' + f("reserve").AsString();
        }
        return QString();
    }

    struct Added {
        QString offered;          // the quantity the screen proposed
        bool quantityOpen = false;   // "Ввод количества (71)" still open after "Записать"
        bool readyOpen = false;      // "Спецификация (70)" still open after "Выбрать"
    };
    // "Добавить" → the row of production request doc → "Выбрать" → quantity
    // and warehouse → "Записать".
    Added addLine(QDialog *form69, int doc, const QString &typed, const QString &warehouse)
    {
        // The handlers are nested because form 71 opens from form 70's "Выбрать", which opens from
        // "Добавить". The offer is read before the quantity is typed over it.
        Added r;
        next([&](QDialog *form70) {
            QVERIFY(Form70->app_spec.Locate("id_app_doc", doc));
            next([&](QDialog *form71) {
                auto *quantity = platform::findByLabelAs<QLineEdit>(form71, "Количество");
                QVERIFY(quantity);
                r.offered = quantity->text();
                platform::typeInto(quantity, typed);
                if (!warehouse.isEmpty())
                    QVERIFY(chooseWarehouse(platform::findByLabelAs<platform::DBLookupComboboxEh>(form71, "Склад отгрузки ГП"),
                                            warehouse));
                press(form71, "Записать");
                // Still open means the write was refused.
                r.quantityOpen = form71->isVisible();
            });
            press(form70, "Выбрать");
            r.readyOpen = form70->isVisible();
        });
        press(form69, "Добавить");
        return r;
    }

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-shipments-test");
        MELVIX_REQUIRE_DB(*db);
    }
    void cleanupTestCase() { shelltest::stopProgram(db); }
    void init() { Seams::reset(); }
    void cleanup()
    {
        // After every slot, no seam failure may remain and no dialog may be left waiting for an
        // answer.
        checkSeams();
        const QStringList waiting = Seams::modalsAfterWrite();
        QVERIFY2(waiting.isEmpty(), qPrintable(waiting.join('\n')));
    }

    // A new request through the customer and executor pickers; changed
    // through the production request list as a picker.
    void headerThroughPickers()
    {
        const int before = q("select count(*) from stk_stocks.stock_out").toInt();
        next([&](QDialog *form67) {
            next([&](QDialog *form68) {
                QCOMPARE(form68->windowTitle(), QString("Ведение заявки(68)"));
                press(form68, "Записать");
                // A new header with nothing filled in is refused.
                QCOMPARE(errors(), QStringList({"Все поля должны быть заполнены!"}));
                next([&](QDialog *) {
                    QVERIFY(DataModule6->jur_person.Locate("s_caption", "СтройМонтаж"));
                    press(Form34, "Выбрать");
                });
                // Button3 opens the customer picker (Form34) and Button5 the executor picker
                // (Form5). Each handler is queued before its click.
                platform::click(Form68->ui.Button3);
                next([&](QDialog *) {
                    QVERIFY(DataModule6->workers.Locate("s_caption", "Соколова Е.С."));
                    press(Form5, "Выбрать");
                });
                platform::click(Form68->ui.Button5);
                QCOMPARE(platform::findByLabelAs<QLineEdit>(form68, "Контрагент")->text(), QString("ООО «СтройМонтаж»"));
                QCOMPARE(platform::findByLabelAs<QLineEdit>(form68, "Исполнитель")->text(), QString("Соколова Е.С."));
                Form68->ui.DateT->setDate(QDate(2027, 5, 4));
                press(form68, "Записать");
                QVERIFY(!form68->isVisible());
            });
            press(form67, "Добавить");
            // The list is newest first, so the new request is the current row.
            QCOMPARE(Form67->stock_out.FieldByName("id").AsInteger(),
                     q("select max(id) from stk_stocks.stock_out").toInt());   // newest first

            // "Изменить" opens the request just made, showing the executor chosen above.
            next([&](QDialog *form68) {
                QCOMPARE(Form68->ui.Edit2->text(), QString("Соколова Е.С."));
                next([&](QDialog *form41) {
                    QCOMPARE(form41, static_cast<QDialog *>(Form41));
                    // Used as a picker, form 41 hides Button2 and Button3.
                    QVERIFY(!Form41->ui.Button2->isVisible());
                    QVERIFY(!Form41->ui.Button3->isVisible());
                    QVERIFY(DataModule6->app_doc.Locate("id", 6));
                    press(form41, "Выбрать");
                });
                press(form68, "Из заявки в производство...");
                // Taking production request 6 replaces the customer and the executor with its own.
                QCOMPARE(Form68->ui.Edit1->text(), QString("АО «ТехноПром»"));
                QCOMPARE(Form68->ui.Edit2->text(), QString("Сидоров А.Н."));
                press(form68, "Записать");
            });
            press(form67, "Изменить");
        });
        Form1->N32->trigger();

        QCOMPARE(q("select count(*) from stk_stocks.stock_out").toInt(), before + 1);
        // The result is customer 2 and executor 3, with date_out taken from request 6's d_out,
        // replacing the date typed earlier; state and accompanying document are 0.
        QCOMPARE(q("select id_jur_pers, id_person, date_out = (select d_out from mnf_app.app_doc where id = 6), state, "
                   "id_accomp_doc from stk_stocks.stock_out order by id desc limit 1"),
                 QString("2|3|t|0|0"));
        // After picking, form 41 is back to its normal mode: "Добавить" and Tag 0.
        QCOMPARE(Form41->ui.Button1->text(), QString("Добавить"));
        QCOMPARE(Form41->Tag(), 0);
        QVERIFY(!DataModule6->app_doc.Active());
    }

    // "Отгрузки": everything ready to ship, of every executor, nothing to
    // choose.
    void overviewOfWhatIsReady()
    {
        // "Отгрузки" opens form 70 as an overview with "Все" checked and choosing disabled;
        // request 2 comes from the demo data.
        next([&](QDialog *form70) {
            QCOMPARE(form70->windowTitle(), QString("Спецификация (70)"));
            QVERIFY(!platform::findButton(form70, "Выбрать")->isEnabled());
            QVERIFY(Form70->ui.CheckBox1->isChecked());
            QVERIFY(Form70->app_spec.Locate("id_app_doc", 2));
            QCOMPARE(Form70->app_spec.FieldByName("done_shipped").AsString(), QString("20"));
            QCOMPARE(Form70->app_spec.FieldByName("stk_cnt").AsString(), QString("20"));
            emit Form70->ui.DBGridEh2->dblClick();     // nothing opens
            QVERIFY(form70->isVisible());
        });
        Form1->N34->trigger();
        // Button1 is enabled again once the overview closes.
        QVERIFY(Form70->ui.Button1->isEnabled());
        QVERIFY(!Form70->app_spec.Active());
    }

    // What may be placed is what is made and not yet placed, and no more
    // than the chosen warehouse has free; a refusal keeps the window and
    // writes nothing.
    void refusedLines_data()
    {
        QTest::addColumn<double>("placed");
        QTest::addColumn<double>("free");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warehouse");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("message");
        // With 10 made and 4 placed, 6 is offered, and typing 7 exceeds it.
        QTest::newRow("7 of 10 made with 4 placed") << 4.0 << 20.0 << "7" << "Склад ГП" << "6"
                                                    << "Количество не может быть больше потребности";
        // A count of 5 with a reserve of 2 leaves 3 free.
        QTest::newRow("5 where 3 are free") << 0.0 << 3.0 << "5" << "Склад ГП" << "10" << "Недостаточно ресурсов!";
        QTest::newRow("no quantity") << 0.0 << 20.0 << "" << "Склад ГП" << "10" << "Все поля должны быть заполнены!";
        QTest::newRow("no warehouse") << 0.0 << 20.0 << "5" << "" << "10" << "Все поля должны быть заполнены!";
        QTest::newRow("zero") << 0.0 << 20.0 << "0" << "Склад ГП" << "10" << "Количество должно быть числом больше нуля!";
    }
    void refusedLines()
    {
        QFETCH(double, placed);
        QFETCH(double, free);
        QFETCH(QString, typed);
        QFETCH(QString, warehouse);
        QFETCH(QString, offered);
        QFETCH(QString, message);
        const int doc = productionRequest();
        madeLine(doc, kWhite, 10, 10, placed);
        // The count is free + 2 with a reserve of 2, so exactly `free` is free.
        setStock(kGoods, kWhite, free + 2, 2);
        const int shipment = shipmentRequest();
        // A snapshot of the stock and the states; a refusal must leave both unchanged.
        const QString before = stockOf(kGoods, kWhite) + states(doc, shipment);

        Added r;
        inLines(shipment, false, [&](QDialog *form69) { r = addLine(form69, doc, typed, warehouse); });
        QCOMPARE(r.offered, offered);
        QCOMPARE(errors(), QStringList({message}));
        QVERIFY(r.quantityOpen);
        QVERIFY(r.readyOpen);
        QCOMPARE(stockOf(kGoods, kWhite) + states(doc, shipment), before);
        QCOMPARE(q(QStringLiteral("select count(*) from stk_stocks.spec_out where id_stock_out = %1").arg(shipment)), QString("0"));
        QCOMPARE(q(QStringLiteral("select trim_scale(shipped) from mnf_app.app_spec_ship where id_app_doc = %1").arg(doc)),
                 QString::number(placed));
    }

    // A line of 5 reserves 5 in the chosen warehouse's row and places 5 of
    // the production request; deleting it gives both back to the same row.
    void addAndDeleteLine()
    {
        const int doc = productionRequest();
        madeLine(doc, kWhite, 10, 10, 0);
        // 12 − 2 leaves 10 free in "Склад ГП". The blanks row must stay untouched to show that
        // only the chosen warehouse reserves.
        setStock(kGoods, kWhite, 12, 2);
        setStock(kBlanks, kWhite, 5, 0);
        const int shipment = shipmentRequest();
        const QString shippedOf = QStringLiteral("select trim_scale(shipped) from mnf_app.app_spec_ship where id_app_doc = %1").arg(doc);

        inLines(shipment, false, [&](QDialog *form69) {
            QVERIFY(!platform::findButton(form69, "Отгрузить")->isVisible());
            // The executor's production requests only, unless "Все".
            next([&](QDialog *form70) {
                const data::Dataset &list = Form70->app_spec;
                QVERIFY(list.RecordCount() > 0);
                for (int r = 0; r < list.RecordCount(); ++r)
                    QCOMPARE(list.FieldAt(r, list.FieldIndex("id_person")).AsInteger(), kExecutor);
                platform::click(Form70->ui.CheckBox1);
                QVERIFY(Form70->app_spec.Locate("id_app_doc", 2));
                platform::click(Form70->ui.CheckBox1);
                QVERIFY(!Form70->app_spec.Locate("id_app_doc", 2));
            });
            press(form69, "Добавить");

            const Added r = addLine(form69, doc, "5", "Склад ГП");
            QCOMPARE(r.offered, QString("10"));
            QVERIFY(!r.quantityOpen);
            QVERIFY(!r.readyOpen);
            QCOMPARE(Form69->app_spec.RecordCount(), 1);
            QCOMPARE(Form69->app_spec.FieldByName("s_state").AsString(), QString("Отгрузка"));
            QCOMPARE(Form69->app_spec.FieldByName("s_stock_out").AsString(), QString("Склад ГП"));
            // The line holds 5 at 310, placed from "Склад ГП" (4) in white (201), open (so_state
            // 0), with id_app_spec 0.
            QCOMPARE(q(QStringLiteral("select trim_scale(cnt_gds), trim_scale(price), id_app_doc, id_stock, id_ral, so_state, id_app_spec "
                                      "from stk_stocks.spec_out where id_stock_out = %1").arg(shipment)),
                     QString("5|310|%1|4|201|0|0").arg(doc));
            // The reserve grows from 2 to 2 + 5.
            QCOMPARE(stockOf(kGoods, kWhite), QString("12|7"));
            QCOMPARE(stockOf(kBlanks, kWhite), QString("5|0"));
            QCOMPARE(q(shippedOf), QString("5"));
            QCOMPARE(states(doc, shipment), QString("4 0 0"));

            // "No" keeps the row; "yes" deletes it.
            Seams::answerNext(platform::idNo);
            press(form69, "Удалить");
            QCOMPARE(Form69->app_spec.RecordCount(), 1);
            Seams::answerNext(platform::idYes);
            press(form69, "Удалить");
            QCOMPARE(Seams::lastMessage().text, QString("Удалить строку?"));
            QVERIFY(Form69->app_spec.IsEmpty());
        });
        QCOMPARE(q(QStringLiteral("select count(*) from stk_stocks.spec_out where id_stock_out = %1").arg(shipment)), QString("0"));
        // The reserve falls back to 2 and the plan's shipped back to 0.
        QCOMPARE(stockOf(kGoods, kWhite), QString("12|2"));
        QCOMPARE(stockOf(kBlanks, kWhite), QString("5|0"));
        QCOMPARE(q(shippedOf), QString("0"));
        QCOMPARE(states(doc, shipment), QString("4 0 0"));     // the production line stays "Отгрузка"
    }

    // Shipping the only line: stock, the production request's lines and the
    // requests, by how much of the order is placed and by customer; goods not
    // on hand are not shipped.
    void shippingOneLine_data()
    {
        QTest::addColumn<int>("customer");
        QTest::addColumn<double>("ordered");
        QTest::addColumn<double>("onHand");
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("message");
        // Shipping all 5 of 5 takes them from count and reserve, and all three states move on.
        QTest::newRow("the whole order") << 2 << 5.0 << 20.0 << "15|0" << "5 1 1" << "";
        // 5 of 10 ordered: the production line keeps state 4 and its request stays 0, while the
        // shipment request closes.
        QTest::newRow("part of the order") << 2 << 10.0 << 20.0 << "15|0" << "4 0 1" << "";
        // For this customer only the reserve is released; the count stays at 20.
        QTest::newRow("customer 7777: reserve only") << shipments::kReserveOnlyCustomer << 5.0 << 20.0 << "20|0" << "5 1 1" << "";
        // 3 on hand is less than the line's 5, so the shipment is refused and nothing changes.
        QTest::newRow("fewer on hand than the line") << 2 << 5.0 << 3.0 << "3|5" << "4 0 0" << "Недостаточно ресурсов!";
    }
    void shippingOneLine()
    {
        QFETCH(int, customer);
        QFETCH(double, ordered);
        QFETCH(double, onHand);
        QFETCH(QString, stock);
        QFETCH(QString, states);
        QFETCH(QString, message);
        const int doc = productionRequest();
        // 5 made and all 5 placed, with the stock's reserve of 5 matching the placed line.
        madeLine(doc, kWhite, ordered, 5, 5);
        setStock(kGoods, kWhite, onHand, 5);
        const int shipment = shipmentRequest(customer);
        const int line = placedLine(shipment, doc, kWhite, 5);

        inLines(shipment, true, [&](QDialog *form69) {
            // In the warehouse view, lines can only be shipped.
            QVERIFY(!platform::findButton(form69, "Добавить")->isEnabled());
            QVERIFY(!platform::findButton(form69, "Удалить")->isEnabled());
            press(form69, "Отгрузить");
            QCOMPARE(Form69->app_spec.FieldByName("s_state").AsString(),
                     QString(message.isEmpty() ? "Отгружено" : "Отгрузка"));
            // Shipped, the request is closed; refused, it stays open.
            QCOMPARE(platform::findButton(form69, "Отгрузить")->isEnabled(), !message.isEmpty());
        });
        QCOMPARE(errors(), message.isEmpty() ? QStringList() : QStringList({message}));
        QCOMPARE(q(QStringLiteral("select so_state from stk_stocks.spec_out where id = %1").arg(line)),
                 QString(message.isEmpty() ? "1" : "0"));
        QCOMPARE(stockOf(kGoods, kWhite), stock);
        // Form 50 must show the stock after the shipment, not before it.
        QCOMPARE(goodsShown, stock);
        // this-> is needed because the local QString named `states` hides the member function.
        QCOMPARE(this->states(doc, shipment), states);
    }

    // Two lines of two products of one production request: the first
    // shipped leaves both requests open, the second (by a double click)
    // closes them.
    void shippingOneOfTwoThenTheLast()
    {
        const int doc = productionRequest();
        madeLine(doc, kWhite, 6, 6, 6);
        madeLine(doc, kBlack, 4, 4, 4);
        // White is fully reserved by its line; black has 4 of 10 reserved.
        setStock(kGoods, kWhite, 6, 6);
        setStock(kGoods, kBlack, 10, 4);
        const int shipment = shipmentRequest();
        const int white = placedLine(shipment, doc, kWhite, 6);
        const int black = placedLine(shipment, doc, kBlack, 4);

        inLines(shipment, true, [&](QDialog *form69) {
            QVERIFY(Form69->app_spec.Locate("id", white));
            press(form69, "Отгрузить");
            // After the white line, the white production line is 5 and the black one still 4; both
            // requests stay open.
            QCOMPARE(states(doc, shipment), QString("5,4 0 0"));
            QVERIFY(platform::findButton(form69, "Отгрузить")->isEnabled());
            QVERIFY(Form69->app_spec.Locate("id", black));
            emit Form69->ui.DBGridEh1->dblClick();
            QVERIFY(!platform::findButton(form69, "Отгрузить")->isEnabled());
        });
        QCOMPARE(states(doc, shipment), QString("5,5 1 1"));
        // Only the line that closed the request is marked accept.
        QCOMPARE(q(QStringLiteral("select string_agg(so_state || ':' || accept, ',' order by id) from stk_stocks.spec_out "
                                  "where id_stock_out = %1").arg(shipment)),
                 QString("1:false,1:true"));
        QCOMPARE(stockOf(kGoods, kWhite), QString("0|0"));
        QCOMPARE(stockOf(kGoods, kBlack), QString("6|0"));
        QVERIFY(white && black);
    }

    // A shipped line is neither shipped again nor deleted, also when the
    // screen still shows it open because another workstation shipped it.
    void shippedLineStaysShipped()
    {
        const int doc = productionRequest();
        madeLine(doc, kWhite, 9, 9, 9);
        setStock(kGoods, kWhite, 20, 9);
        const int shipment = shipmentRequest();
        const int first = placedLine(shipment, doc, kWhite, 3);
        const int second = placedLine(shipment, doc, kWhite, 3);
        const int third = placedLine(shipment, doc, kWhite, 3);
        // A second connection stands in for another workstation; its ActionScope commits on its
        // own.
        data::Connection other;
        other.setConnectionString(db->connectionString());
        other.open();
        auto shipElsewhere = [&](int line) {
            data::ActionScope scope(other);
            QVERIFY(shipments::shipLine({other}, line) != shipments::ShipResult::Nothing);
            scope.commit();
        };

        inLines(shipment, true, [&](QDialog *form69) {
            QVERIFY(Form69->app_spec.Locate("id", first));
            press(form69, "Отгрузить");
            press(form69, "Отгрузить");                    // the same line again
            emit Form69->ui.DBGridEh1->dblClick();          // and by a double click
            // 20 − 3 and 9 − 3: the repeated press and the double click shipped nothing more.
            QCOMPARE(stockOf(kGoods, kWhite), QString("17|6"));

            QVERIFY(Form69->app_spec.Locate("id", second));
            // The screen's row is now stale; pressing must not ship it a second time.
            shipElsewhere(second);                          // the list still shows it open
            press(form69, "Отгрузить");
            QCOMPARE(Form69->app_spec.FieldByName("s_state").AsString(), QString("Отгружено"));
        });
        // 17 − 3 and 6 − 3: only one shipment of the second line counted.
        QCOMPARE(stockOf(kGoods, kWhite), QString("14|3"));
        QCOMPARE(q(QStringLiteral("select accept from stk_stocks.spec_out where id = %1").arg(first)), QString("f"));

        inLines(shipment, false, [&](QDialog *form69) {
            QVERIFY(Form69->app_spec.Locate("id", first));
            // The first line is already shipped, so it is refused without a question; no answer is
            // queued.
            press(form69, "Удалить");                       // refused before asking
            QVERIFY(Form69->app_spec.Locate("id", third));
            shipElsewhere(third);
            Seams::answerNext(platform::idYes);
            press(form69, "Удалить");                       // refused under the line's lock
        });
        other.close();
        QCOMPARE(errors(), QStringList({"Невозможно удалить принятую в работу строку спецификации!",
                                        "Невозможно удалить принятую в работу строку спецификации!"}));
        QCOMPARE(q(QStringLiteral("select string_agg(so_state::text, ',' order by id) from stk_stocks.spec_out "
                                  "where id_stock_out = %1").arg(shipment)),
                 QString("1,1,1"));
        // The third line, shipped elsewhere, takes the last 3 out of count and reserve.
        QCOMPARE(stockOf(kGoods, kWhite), QString("11|0"));
        QCOMPARE(q(QStringLiteral("select trim_scale(shipped) from mnf_app.app_spec_ship where id_app_doc = %1").arg(doc)),
                 QString("9"));
        QCOMPARE(states(doc, shipment), QString("5 1 1"));
    }

    // Deleting the last open line of a request leaves it open, so that a
    // wrong line can be replaced; a line added from a view that still showed
    // it open opens a request shipped meanwhile again.
    void requestStateFollowsItsLines()
    {
        const int doc = productionRequest();
        madeLine(doc, kWhite, 10, 10, 6);
        setStock(kGoods, kWhite, 20, 3);
        const int shipment = shipmentRequest();
        const int shipped = placedLine(shipment, doc, kWhite, 3);
        // One line is shipped and the other stays open with the reserve of 3.
        q(QStringLiteral("update stk_stocks.spec_out set so_state = 1 where id = %1").arg(shipped));
        placedLine(shipment, doc, kWhite, 3);
        const QString stateOf = QStringLiteral("select state from stk_stocks.stock_out where id = %1").arg(shipment);

        inLines(shipment, false, [&](QDialog *form69) {
            QVERIFY(Form69->app_spec.Locate("so_state", 0));
            Seams::answerNext(platform::idYes);
            press(form69, "Удалить");
            // Once the last open line is gone, the request is open and new lines can be added.
            QVERIFY(platform::findButton(form69, "Добавить")->isEnabled());
        });
        QCOMPARE(q(stateOf), QString("0"));

        inLines(shipment, false, [&](QDialog *form69) {
            // The state is changed behind the screen, which still shows the request open.
            q(QStringLiteral("update stk_stocks.stock_out set state = 1 where id = %1").arg(shipment));  // shipped elsewhere
            const Added r = addLine(form69, doc, "4", "Склад ГП");
            QVERIFY(!r.readyOpen);
        });
        QCOMPARE(q(stateOf), QString("0"));
        // The deleted line gave back its 3, and the new line reserves 4.
        QCOMPARE(stockOf(kGoods, kWhite), QString("20|4"));
    }

    // After a partial shipment the other open line is deleted: what the
    // shipped line took stays as it is; the production lines, moved to
    // "Отгружено" when everything was placed, are "Отгрузка" again with the
    // production request open, so "Добавить" offers the pieces left in the
    // warehouse and they can be shipped. The books hold at every step.
    void deleteTheOtherLineAfterAPartialShipment()
    {
        constexpr int kBlue = 202;      // no other case ships this colour
        const int doc = productionRequest();
        madeLine(doc, kBlue, 40, 40, 40);
        // Everything made is placed on two lines of 20, and all 40 are reserved.
        setStock(kGoods, kBlue, 40, 40);
        const int shipment = shipmentRequest();
        const int first = placedLine(shipment, doc, kBlue, 20);
        const int other = placedLine(shipment, doc, kBlue, 20);
        const QString stockRow = q(QStringLiteral("select id from stk_stocks.stock where id_stock = %1 and id_ii = %2 "
                                                  "and id_ral = %3").arg(kGoods).arg(kProduct).arg(kBlue));
        const QString plan = QStringLiteral("select trim_scale(shipped) from mnf_app.app_spec_ship where id_app_doc = %1").arg(doc);
        // The ledger's findings about this case's rows.
        const auto ledger = [&] {
            // Only the ledger findings that concern this case's rows are kept; an empty string
            // means the books agree.
            return q(QStringLiteral(
                "select coalesce(string_agg(kind || ': ' || description, '; '), '') from public.stock_ledger_check() "
                "where (table_name = 'stk_stocks.stock' and row_id = %1) or (table_name = 'stk_stocks.stock_out' and "
                "row_id = %2) or (table_name = 'mnf_app.app_spec' and row_id in (select id from mnf_app.app_spec where "
                "id_app_doc = %3)) or (table_name = 'mnf_app.app_spec_ship' and row_id in (select id from "
                "mnf_app.app_spec_ship where id_app_doc = %3)) or (table_name = 'stk_stocks.spec_out' and row_id in "
                "(%4, %5))").arg(stockRow).arg(shipment).arg(doc).arg(first).arg(other));
        };
        QCOMPARE(ledger(), QString());

        inLines(shipment, true, [&](QDialog *form69) {
            QVERIFY(Form69->app_spec.Locate("id", first));
            press(form69, "Отгрузить");
        });
        // The production line is 5 and the production request 1, while the shipment request stays
        // open for the other line.
        QCOMPARE(states(doc, shipment), QString("5 1 0"));
        QCOMPARE(stockOf(kGoods, kBlue), QString("20|20"));
        QCOMPARE(ledger(), QString());

        inLines(shipment, false, [&](QDialog *form69) {
            QVERIFY(Form69->app_spec.Locate("id", other));
            Seams::answerNext(platform::idYes);
            press(form69, "Удалить");
            QCOMPARE(Form69->app_spec.RecordCount(), 1);
            QVERIFY(platform::findButton(form69, "Добавить")->isEnabled());
        });
        // The plan's shipped falls from 40 to 20, and the line's reserve of 20 is released.
        QCOMPARE(q(plan), QString("20"));
        QCOMPARE(stockOf(kGoods, kBlue), QString("20|0"));
        QCOMPARE(q(QStringLiteral("select so_state from stk_stocks.spec_out where id = %1").arg(first)), QString("1"));
        QCOMPARE(states(doc, shipment), QString("4 0 0"));
        QCOMPARE(ledger(), QString());

        int added = 0;
        inLines(shipment, false, [&](QDialog *form69) {
            const Added r = addLine(form69, doc, "20", "Склад ГП");
            // 40 made less the 20 shipped leaves 20 to offer.
            QCOMPARE(r.offered, QString("20"));
            QVERIFY(!r.readyOpen);
            added = Form69->app_spec.RecordCount();
        });
        QCOMPARE(added, 2);
        QCOMPARE(stockOf(kGoods, kBlue), QString("20|20"));
        QCOMPARE(q(plan), QString("40"));

        inLines(shipment, true, [&](QDialog *form69) {
            QVERIFY(Form69->app_spec.Locate("so_state", 0));
            press(form69, "Отгрузить");
        });
        QCOMPARE(states(doc, shipment), QString("5 1 1"));
        QCOMPARE(stockOf(kGoods, kBlue), QString("0|0"));
        QCOMPARE(ledger(), QString());
        QCOMPARE(errors(), QStringList());
    }

    // Two workstations place the last 5 free units at once: the screen
    // waits for the other's lock, then finds nothing free and is refused.
    void raceForTheLastFreeUnits()
    {
        // Left out under Wine.
        MELVIX_SKIP_THREADED_UNDER_WINE();
        const int docA = productionRequest();
        madeLine(docA, kWhite, 5, 5, 0);
        const int docB = productionRequest();
        madeLine(docB, kWhite, 5, 5, 0);
        // 7 − 2 leaves 5 free, which is just enough for one of the two requests.
        setStock(kGoods, kWhite, 7, 2);
        const int shipmentA = shipmentRequest();
        const int shipmentB = shipmentRequest();

        data::Connection other;
        other.setConnectionString(db->connectionString());
        other.open();
        std::atomic<bool> reserved{false};
        // The thread places 5 in its own transaction, signals, and then holds its locks for 1.5 s
        // before committing.
        std::thread workstationA([&] {
            data::ActionScope scope(other);
            shipments::ReadyProduct p;
            p.requestId = docA;
            p.itemId = kProduct;
            p.colourId = kWhite;
            p.price = QStringLiteral("310");
            shipments::addLine({other}, shipmentA, p, kGoods, QStringLiteral("5"));
            reserved = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            scope.commit();
        });
        QElapsedTimer wait;
        wait.start();
        // qWait keeps the event loop running while waiting, for up to 10 s, for the thread to
        // reserve.
        while (!reserved && wait.elapsed() < 10000)
            QTest::qWait(5);
        QVERIFY(reserved);
        // Restarted so that the elapsed time measures only the screen's write.
        wait.restart();

        Added r;
        inLines(shipmentB, false, [&](QDialog *form69) { r = addLine(form69, docB, "5", "Склад ГП"); });
        // The other workstation holds its lock for 1.5 s after reserving.
        const bool waited = wait.elapsed() >= 1000;
        qInfo("the screen's \"Записать\" ended %lld ms after the other workstation had reserved", qint64(wait.elapsed()));
        workstationA.join();
        other.close();

        QVERIFY2(waited, "the screen did not wait for the other workstation's lock");
        QCOMPARE(errors(), QStringList({"Недостаточно ресурсов!"}));
        QVERIFY(r.quantityOpen);
        // Only the other workstation's 5 are reserved.
        QCOMPARE(stockOf(kGoods, kWhite), QString("7|7"));
        // Only shipment A received a line.
        QCOMPARE(q(QStringLiteral("select string_agg(id_stock_out::text, ',') from stk_stocks.spec_out "
                                  "where id_stock_out in (%1, %2)").arg(shipmentA).arg(shipmentB)),
                 QString::number(shipmentA));
    }
};

QTEST_MAIN(TestShipments)
#include "tst_shipments.moc"
