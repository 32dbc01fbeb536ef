// One production request from order to shipment, driven from the menus as
// the office, the planner, the buyer, the storekeeper, the master, the
// finished-goods storekeeper and the sales user do it, on a fresh copy of
// the demo database. The steps run in order and hand their ids on; after
// each one the database is compared with figures the test works out itself
// from the items' norms, the piece rates and the stock it read before the
// step (states, counters, stock and reserve, the movement journal, the time
// sheet).
//
// The request: 60 painted stands "Стойка СТ-1800" in RAL 9016 (blank 1 a
// piece, paint 0,04 a piece) and 20 unpainted clamps "Скоба монтажная СМ-40"
// (sheet 0,12 a piece). Only 45 blanks are free: the planner reserves 45 of
// the stands (the line splits) and raises a blanks request for the rest; the
// blanks request is short of tube, which the master's requests turn into a
// purchase line; the buyer prices it, the storekeeper receives it. The
// clamps are reserved whole and made with 2 over the order (the surplus
// path). The first shipment takes 45 stands and 22 clamps; the blanks are
// then made from the bought tube, the last 15 stands follow on a second
// shipment, and the request is "Отгружено".

#include "shift/shift_fixture.h"

#include "data/data_module.h"
#include "platform/dbgrid.h"
#include "platform/lookup.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "production/current_production.h"
#include "production/issue.h"
#include "production/issue_list.h"
#include "production/master_requests.h"
#include "production/request_edit.h"
#include "production/request_line.h"
#include "production/request_list.h"
#include "production/request_spec.h"
#include "production/reservation.h"
#include "purchasing/purchase_list.h"
#include "purchasing/purchase_pick.h"
#include "purchasing/purchase_price.h"
#include "purchasing/purchase_spec.h"
#include "reference/contractor_list.h"
#include "reference/item_list.h"
#include "reference/person_list.h"
#include "reports/layouts.h"
#include "reports/report_screen.h"
#include "shift/journal.h"
#include "shipments/quantity.h"
#include "shipments/ready_list.h"
#include "shipments/request_edit.h"
#include "shipments/request_list.h"
#include "shipments/request_spec.h"
#include "warehouse/fg_receipt_edit.h"
#include "warehouse/fg_receipt_list.h"
#include "warehouse/fg_receipt_spec.h"
#include "warehouse/receipt_edit.h"
#include "warehouse/receipt_list.h"
#include "warehouse/receipt_spec.h"
#include "warehouse/stock_goods.h"
#include "warehouse/stock_raw.h"
#include "timesheet/earnings_grid.h"
#include "timesheet/hour_sheet.h"

#include <QAbstractButton>
#include <QDateEdit>
#include "reports/preview_dialog.h"
#include <QLineEdit>
#include <QtTest>
#include <cmath>

using platform::Seams;
using shifttest::box;
using shifttest::chooseEntry;
using shifttest::press;

namespace {

// Items and warehouses of the demo data this run works with.
constexpr int kStand = 404;        // painted, blank 303 one a piece
constexpr int kClamp = 405;        // unpainted, sheet 101
constexpr int kBlank = 303;        // made from tube 103, 1,8 a piece
constexpr int kSheet = 101;
constexpr int kTube = 103;
constexpr int kWhite = 201;        // RAL 9016 белый
// Warehouse ids as the queries use them in id_stock: kRaw holds the paint, sheet and tube, kBlanks
// the blanks, and kGoods the finished stands and clamps.
constexpr int kRaw = 6, kBlanks = 5, kGoods = 4;
// Ordered quantities of the two request lines. Every expected figure below is derived from them
// and the norms on the next line, not typed in.
constexpr double kStandQty = 60, kClampQty = 20;
// Norms per piece: paint per stand, sheet per clamp and tube per blank. For example, 45 stands
// reserve 45 × 0,04 = 1,8 of paint and 20 clamps reserve 20 × 0,12 = 2,4 of sheet.
constexpr double kStandPaint = 0.04, kClampSheet = 0.12, kBlankTube = 1.8;

// The next modal window runs body and is closed if still open afterwards.
void next(const std::function<void(QDialog *)> &body)
{
    // body is captured by value because the caller's std::function is usually a temporary that is
    // gone before the modal opens. The reject afterwards keeps a dialog the body did not close
    // from blocking the step that opened it.
    Seams::onNextModal([body](QDialog *d) {
        body(d);
        if (d->isVisible())
            d->reject();
    });
}

// Only an exact text match is selected. activated is emitted by hand because setCurrentIndex does
// not raise it, and the screens react to that signal. A null box or an absent text returns false
// and changes nothing.
bool choose(QComboBox *box, const QString &text)
{
    const int index = box ? box->findText(text) : -1;
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    emit box->activated(index);
    return true;
}

// The list of a screen whose components are its own.
platform::DBGridEh *grid(QWidget *screen) { return screen->findChild<platform::DBGridEh *>("DBGridEh1"); }

// Rounds to four decimals so figures worked out here in binary floating point compare equal to the
// database's numbers. For example, 45 × 0,04 compares as 1.8 whatever its last binary digits are.
double round4(double v) { return std::nearbyint(v * 10000.0) / 10000.0; }

} // namespace

// QtTest runs the private slots in declaration order, and each step reads ids and stock left by
// the one before it. Running a single step alone therefore meets a zero id and stops at that
// step's first QVERIFY.
class TestFactoryDay : public QObject {
    Q_OBJECT
    shifttest::Program p;
    // Fixed once when the object is built. It feeds the date pickers, the shift record date and
    // the d<day> column names of the time sheet.
    const QDate today = QDate::currentDate();

    // Handed from step to step.
    int request = 0;
    // standLine starts as the whole stand line. After the split in step 2 it names the 45 reserved
    // part, and standRest names the original row, which keeps the 15 waiting for blanks.
    int standLine = 0, standRest = 0, clampLine = 0;
    int blanksRequest = 0, blanksLine = 0;
    int purchaseDoc = 0, purchaseLine = 0;
    // The line created when the clamps are cut with two pieces over the order in step 6.
    int surplusLine = 0;
    int shipment = 0;

    // Rows of the result come back separated by '\n' and columns by '|'; the splits in this file
    // rely on that. num reads the whole result as one double, so it suits single-value queries
    // only.
    QString q(const QString &sql) { return p.q(sql); }
    double num(const QString &sql) { return q(sql).toDouble(); }
    // count|reserve of a warehouse's row of an item (colour any).
    QString stock(int warehouse, int item)
    {
        return q(QStringLiteral("select coalesce(sum(count), 0)::float8 || '|' || coalesce(sum(reserve), 0)::float8 "
                                "from stk_stocks.stock where id_stock = %1 and id_ii = %2").arg(warehouse).arg(item));
    }
    // Builds the same "count|reserve" text that stock() returns, so pair(45, 45) gives "45|45".
    static QString pair(double a, double b) { return QString::number(a) + '|' + QString::number(b); }
    // Runs after every step. A step fails if the seams recorded a failure, if a prepared modal or
    // answer was never used, or if a modal opened after a write.
    void noFailures()
    {
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
        QCOMPARE(Seams::pendingModals(), 0);
        QCOMPARE(Seams::pendingAnswers(), 0);
        const QStringList waiting = Seams::modalsAfterWrite();
        QVERIFY2(waiting.isEmpty(), qPrintable(waiting.join('\n')));
    }
    // Only messages titled "Ошибка" count. Warnings and questions that the steps answer on purpose
    // are ignored.
    QStringList errors()
    {
        QStringList out;
        for (const auto &m : Seams::messages())
            if (m.title == QStringLiteral("Ошибка"))
                out << m.text;
        return out;
    }

    // Form46 from "Производство" → "Номенклатура", the row of product and
    // state double-clicked; body runs inside Form48.
    void inReservation(int product, int state, const std::function<void(QDialog *)> &body)
    {
        // A QVERIFY inside a lambda returns from the lambda only, so this flag, checked after the
        // menu action, shows that the inner body really ran.
        bool ran = false;
        next([&](QDialog *form46) {
            bool found = false;
            // The loop stops on the matching record, which leaves the dataset positioned on that
            // row for the double-click below. Rows are numbered from 1.
            for (int r = 1; r <= Form46->app_spec.RecordCount() && !found; ++r) {
                Form46->app_spec.SetRecNo(r);
                found = Form46->app_spec.FieldByName("id_ii").AsInteger() == product
                        && Form46->app_spec.FieldByName("state").AsInteger() == state;
            }
            QVERIFY2(found, "product row not listed");
            // The handler for the reservation window has to be registered before the double-click
            // that opens it. Every nested next in this file follows that order.
            next([&](QDialog *form48) {
                body(form48);
                ran = true;
            });
            emit Form46->ui.DBGridEh1->dblClick();
        });
        // The menu action comes last. The whole chain of handlers set up above runs synchronously
        // inside this call.
        Form1->N25->trigger();
        QVERIFY(ran);
    }
    // One shift record through the journal: product, line of the request,
    // worker, quantity, hours; crew members after "Запись".
    void record(const QString &productName, const QString &line, const QString &operation, const QString &worker,
                const QString &qty, const QString &hours, const QStringList &crew = {},
                const std::function<void()> &beforeSave = {})
    {
        // Set from the window's RecordId after "Запись". It is checked again outside because a
        // failure inside the nested lambdas ends only those lambdas.
        bool saved = false;
        shifttest::inJournal([&](QDialog *journal) {
            shifttest::addRecord(journal, [&](QDialog *form11) {
                QVERIFY(chooseEntry(platform::findByLabelAs<QComboBox>(form11, "Продукция"), productName));
                QVERIFY2(chooseEntry(platform::findByLabelAs<QComboBox>(form11, "Строка"), line), qPrintable(line));
                // The operation is not chosen here. It follows from the chosen product and line,
                // so comparing the label confirms the route reached the expected operation.
                QCOMPARE(Form11->ui.DBText1->text(), operation);
                shifttest::pickWorker(form11, QStringLiteral("Выбрать ФИО"), worker);
                platform::typeInto(box(form11, "Кол-во"), qty);
                platform::typeInto(box(form11, "Время"), hours);
                Form11->ui.DTimeP->setDate(today);
                // Gives the caller a place to queue answers and dialog handlers for the questions
                // that "Запись" will raise, for example the surplus question in step 6.
                if (beforeSave)
                    beforeSave();
                press(form11, QStringLiteral("Запись"));
                saved = Form11->RecordId > 0;
                QVERIFY2(saved, qPrintable(Seams::lastMessage().text));
                // Crew members can only be added once the record exists. That is why "Сохранить"
                // then closes the window instead of "Выход".
                for (const QString &mate : crew)
                    shifttest::pickWorker(form11, QStringLiteral("Добавить"), mate);
                press(form11, crew.isEmpty() ? QStringLiteral("Выход") : QStringLiteral("Сохранить"));
            });
        });
        QVERIFY(saved);
    }
    // The entry of a line in the entry window's "Строка": its open quantity
    // (decimal comma, as the grids write it) and its request.
    static QString lineOf(int doc, double open = -1)
    {
        // The open quantity tells apart lines of the same request and product. lineOf(17, 20)
        // gives " - 20,00 шт, Заявка №17 от", while lineOf(17) gives only "Заявка №17 от".
        return (open < 0 ? QString() : QStringLiteral(" - %1 шт, ").arg(QString::number(open, 'f', 2).replace(u'.', u',')))
            + QStringLiteral("Заявка №%1 от").arg(doc);
    }
    // Hours of a worker on today's column of his shift-1 time-sheet row.
    double sheetToday(int worker)
    {
        // The day column is chosen by number, so on the 14th this sums d14 of the worker's shift-1
        // rows of the current month and year.
        return num(QStringLiteral("select coalesce(sum(d%1), 0) from accounts_dep.h_tabel where w_id = %2 and smena = 1 "
                                  "and month = %3 and year = %4 and i_type = 0")
                       .arg(today.day()).arg(worker).arg(today.month()).arg(today.year()));
    }
    double hoursToday(int worker)
    {
        // Sums the hours of today's shift-1 records, giving the figure the time-sheet column is
        // expected to match.
        return num(QStringLiteral("select coalesce(sum(time), 0) from accounts_dep.smena where w_id = %1 and smena = 1 "
                                  "and data = current_date").arg(worker));
    }
    // Movements of an item in the journal since the run began.
    QString moves(int item, int warehouse)
    {
        // Only journal rows after firstMove are listed, in id order, as signed quantities such as
        // "45,-45". An empty string means this run moved nothing for that item and warehouse.
        return q(QStringLiteral("select coalesce(string_agg(cnt::float8::text, ',' order by id), '') from stk_stocks.stk_move "
                                "where id_ii = %1 and id_stock = %2 and id > %3").arg(item).arg(warehouse).arg(firstMove));
    }
    // Set in initTestCase to the highest movement id before the run, and read by moves().
    int firstMove = 0;

    // "Склад сырья и заготовок" → "Расход": the issue row of each line's
    // material confirmed with "Отгрузить".
    void confirmIssue(const QList<QPair<int, int>> &lineAndMaterial)
    {
        next([&](QDialog *form36) {
            next([&](QDialog *form47) {
                QCOMPARE(form47->windowTitle(), QString("Потребность ТМЦ (47)"));
                // Each issue row is found through the spec_out row of its request line and
                // material, then confirmed. The list order is the order of confirmation.
                for (const auto &[line, material] : lineAndMaterial) {
                    QVERIFY(DataModule6->spec_out.Locate("id", q(QStringLiteral("select id from stk_stocks.spec_out where "
                                                                                "id_app_spec = %1 and id_gds = %2")
                                                                     .arg(line).arg(material)).toInt()));
                    press(form47, "Отгрузить");
                }
            });
            press(form36, "Расход");
        });
        Form1->N15->trigger();
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('\n')));
    }
    // "Склад ГП и заготовок" → "Приход" → "Добавить" an order into the
    // warehouse, then the lines marked and saved on it.
    void receive(const QList<int> &lines, const QString &warehouse)
    {
        next([&](QDialog *form50) {
            next([&](QDialog *form51) {
                next([&](QDialog *form54) {
                    // The issuing department is the same every time. The caller names the target
                    // warehouse: "Склад ГП" for products and "Склад заготовок" for blanks.
                    QVERIFY(choose(platform::findByLabelAs<QComboBox>(form54, "Подразделение"), "Цех металлообработки"));
                    QVERIFY(choose(platform::findByLabelAs<QComboBox>(form54, "Склад отгрузки"), warehouse));
                    press(form54, "Записать");
                });
                press(form51, "Добавить");
                // The order just written is taken as the highest stock_in id, so nothing else may
                // insert receipt orders while this helper runs.
                QVERIFY(Form51->stock_in.Locate("id", q("select max(id) from stk_stocks.stock_in").toInt()));
                next([&](QDialog *form53) {
                    // Each line is located by id and accepted on its own, then the whole order is
                    // saved once.
                    for (int line : lines) {
                        QVERIFY(Form53->app_spec_in.Locate("id", line));
                        press(form53, "Принять");
                    }
                    press(form53, "Сохранить");
                });
                emit Form51->ui.DBGridEh1->dblClick();
            });
            press(form50, "Приход");
        });
        Form1->N14->trigger();
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('\n')));
    }
    // "Маркетинг" → "Заявки на отгрузку" → "Добавить" from the production
    // request, then each product with the quantity offered; returns the
    // shipment request.
    int placeOnShipment(const QList<QPair<int, double>> &products, int doc = 0)
    {
        // By default the run's production request is placed. The late-surplus check passes a
        // request of its own.
        if (!doc)
            doc = request;
        int id = 0;
        next([&](QDialog *form67) {
            next([&](QDialog *form68) {
                next([&](QDialog *form41) {
                    QVERIFY(DataModule6->app_doc.Locate("id", doc));
                    press(form41, "Выбрать");
                });
                // The shipment header is filled from the chosen production request and saved. The
                // window closing shows the write was accepted.
                press(form68, "Из заявки в производство...");
                press(form68, "Записать");
                QVERIFY(!form68->isVisible());
            });
            press(form67, "Добавить");
            // The new shipment request is the highest stock_out id. This is also the value
            // returned to the caller.
            id = q("select max(id) from stk_stocks.stock_out").toInt();
            QVERIFY(Form67->stock_out.Locate("id", id));
            next([&](QDialog *form69) {
                for (const auto &[product, qty] : products) {
                    next([&](QDialog *form70) {
                        bool found = false;
                        // A product is picked from the offered made goods only if the row belongs
                        // to this request and product. The loop stops on that row so "Выбрать"
                        // takes it.
                        for (int r = 1; r <= Form70->app_spec.RecordCount() && !found; ++r) {
                            Form70->app_spec.SetRecNo(r);
                            found = Form70->app_spec.FieldByName("id_app_doc").AsInteger() == doc
                                    && Form70->app_spec.FieldByName("id_ii").AsInteger() == product;
                        }
                        QVERIFY2(found, "made product not offered");
                        next([&](QDialog *form71) {
                            auto *quantity = platform::findByLabelAs<QLineEdit>(form71, "Количество");
                            // The offered quantity is checked, not typed. For the clamps in step 8
                            // it must already read 22, the 20 ordered plus the 2 surplus.
                            QCOMPARE(quantity->text(), QString::number(qty));
                            auto *warehouse = platform::findByLabelAs<QComboBox>(form71, "Склад отгрузки ГП");
                            bool chosen = false;
                            // The first finished-goods warehouse whose entry starts with "Склад ГП
                            // - " is taken. activated is emitted by hand for the same reason as in
                            // choose().
                            for (int i = 0; i < warehouse->count() && !chosen; ++i)
                                if (warehouse->itemText(i).startsWith("Склад ГП - ")) {
                                    warehouse->setCurrentIndex(i);
                                    emit warehouse->activated(i);
                                    chosen = true;
                                }
                            QVERIFY(chosen);
                            press(form71, "Записать");
                            QVERIFY2(!form71->isVisible(), qPrintable(Seams::lastMessage().text));
                        });
                        press(form70, "Выбрать");
                    });
                    press(form69, "Добавить");
                }
                // One shipment line per product passed in, so the surplus clamps join their
                // product's line rather than adding one of their own.
                QCOMPARE(Form69->app_spec.RecordCount(), products.size());
            });
            emit Form67->ui.DBGridEh1->dblClick();
        });
        Form1->N32->trigger();
        return id;
    }
    // "Склад ГП и заготовок" → "Отгрузка": every line of the shipment.
    void ship(int shipmentId)
    {
        next([&](QDialog *form50) {
            next([&](QDialog *form67) {
                QVERIFY(Form67->stock_out.Locate("id", shipmentId));
                next([&](QDialog *form69) {
                    // The ids come from the database in id order and are confirmed one by one. An
                    // empty shipment would yield one empty id and fail the Locate.
                    for (const QString &id : q(QStringLiteral("select id from stk_stocks.spec_out where id_stock_out = %1 "
                                                              "order by id").arg(shipmentId)).split('\n')) {
                        QVERIFY(Form69->app_spec.Locate("id", id.toInt()));
                        press(form69, "Отгрузить");
                    }
                });
                emit Form67->ui.DBGridEh1->dblClick();
            });
            press(form50, "Отгрузка");
        });
        Form1->N14->trigger();
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('\n')));
    }


private slots:
    void initTestCase()
    {
        // This fails only when the database is available and the program still did not start. A
        // missing database is left to the macro on the next line.
        QVERIFY(p.start("melvix-factory-day-test", true) || !p.db->available());
        MELVIX_REQUIRE_DB(*p.db);
        firstMove = q("select coalesce(max(id), 0) from stk_stocks.stk_move").toInt();
        // Shift 1 matches the smena = 1 filters of sheetToday and hoursToday.
        platform::session().ShiftNo = 1;
    }
    void cleanupTestCase() { p.stop(); }
    // Clearing the seams before each step makes messages().value(0) mean the first message of that
    // step.
    void init() { Seams::reset(); }
    // Every step ends with the seam checks, so an unanswered question or unused handler fails the
    // step that left it.
    void cleanup() { noFailures(); }

    // 1. The office: "Маркетинг" → "Заявки в производство", a new request
    // through its pickers, then its two lines through the product picker.
    void officeEntersTheRequest()
    {
        // Each window's handler is registered inside its parent's handler, just before the press
        // that opens it.
        next([&](QDialog *form41) {
            next([&](QDialog *form43) {
                next([&](QDialog *) {
                    QVERIFY(DataModule6->workers.Locate("s_caption", "Сидоров А.Н."));
                    press(Form5, "Выбрать");
                });
                platform::click(Form43->ui.Button5);
                next([&](QDialog *) {
                    QVERIFY(DataModule6->jur_person.Locate("s_caption", "СтройМонтаж"));
                    press(Form34, "Выбрать");
                });
                platform::click(Form43->ui.Button3);
                Form43->ui.DateTimePicker1->setDate(today);
                Form43->ui.DateTimePicker2->setDate(today.addDays(20));
                press(form43, "Записать");
                QVERIFY(!form43->isVisible());
            });
            press(form41, "Добавить");
            // The request is identified as the highest app_doc id and then located in the list, so
            // the editor opened by the double-click below is this request's.
            request = q("select max(id) from mnf_app.app_doc").toInt();
            QVERIFY(DataModule6->app_doc.Locate("id", request));
            next([&](QDialog *form42) {
                auto addLine = [&](const QString &product, const QString &colour, const QString &qty, const QString &price) {
                    next([&](QDialog *form44) {
                        next([&](QDialog *form3) {
                            QVERIFY(DataModule6->inventory_items.Locate("marka", product));
                            press(form3, "Выбрать");
                        });
                        platform::click(Form44->ui.Button5);
                        // The clamp passes an empty colour and leaves the colour box untouched.
                        if (!colour.isEmpty())
                            QVERIFY(choose(Form44->ui.LCB_ral, colour));
                        platform::typeInto(Form44->ui.Edit3, qty);
                        platform::typeInto(Form44->ui.Edit1, price);
                        press(form44, "Записать");
                        QVERIFY2(!form44->isVisible(), qPrintable(Seams::lastMessage().text));
                    });
                    press(form42, "Добавить");
                };
                // Prices are typed with a decimal comma, as the screen takes them. The stored
                // value is checked below as 310.5.
                addLine("Стойка СТ-1800", "RAL 9016 белый", "60", "310,5");
                addLine("Скоба монтажная СМ-40", QString(), "20", "18");
                QCOMPARE(Form42->app_spec.RecordCount(), 2);
            });
            emit Form41->ui.DBGridEh1->dblClick();
        });
        Form1->N17->trigger();
        QVERIFY(errors().isEmpty());
        // Line ids are taken by request and product. This holds only while each product has one
        // line, which stops being true after the split in step 2.
        standLine = q(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1 and id_ii = %2").arg(request).arg(kStand)).toInt();
        clampLine = q(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1 and id_ii = %2").arg(request).arg(kClamp)).toInt();
        QVERIFY(standLine > 0 && clampLine > 0);

        // Checks the header: customer, responsible person, production date today, shipping date 20
        // days on, and zero state and parent request.
        QCOMPARE(q(QStringLiteral("select id_jur_person, id_person, d_mnf = current_date, d_out = current_date + 20, state, "
                                  "id_app_doc from mnf_app.app_doc where id = %1").arg(request)),
                 QString("1|3|t|t|0|0"));
        // the lines copy the product's material and cost price
        QCOMPARE(q(QStringLiteral("select string_agg(concat_ws(':', s.id_ii, s.id_ral, s.id_gds, s.cnt::float8, s.price::float8, "
                                  "s.cost_price = i.cost_price, s.state, s.accept), ',' order by s.id_ii) from mnf_app.app_spec s "
                                  "join cmn_inventory_items.inventory_items i on i.id = s.id_ii where id_app_doc = %1").arg(request)),
                 QStringLiteral("404:201:303:60:310.5:t:0:f,405:0:101:20:18:t:0:f"));
        // One shipping row per product, holding the ordered quantity and zero shipped. Steps 8 and
        // 12 later raise the shipped figures.
        QCOMPARE(q(QStringLiteral("select string_agg(id_ii || ':' || cnt::float8 || ':' || shipped::float8, ',' order by id_ii) "
                                  "from mnf_app.app_spec_ship where id_app_doc = %1").arg(request)),
                 QStringLiteral("404:60:0,405:20:0"));
    }

    // 2. The planner: "Производство" → "Номенклатура" → the product → "Резерв".
    // The stands: 60 blanks needed, 45 free: the blanks request, then 45
    // issued (the line splits). The clamps: reserved whole.
    void plannerReserves()
    {
        QVERIFY(request);
        // The free figure counts every warehouse of the item: count minus reserve. The whole
        // scenario depends on it being 45.
        const double freeBlanks = num(QStringLiteral("select sum(count - reserve) from stk_stocks.stock where id_ii = %1").arg(kBlank));
        QCOMPARE(freeBlanks, 45.0);
        // 60 − 45 = 15: the stands that cannot be covered and the size of the blanks request.
        const double missingBlanks = kStandQty - freeBlanks;
        const double paintReserve = num(QStringLiteral("select reserve from stk_stocks.stock where id_stock = %1 and id_ii = %2")
                                            .arg(kRaw).arg(kWhite));
        const double sheetReserve = num(QStringLiteral("select reserve from stk_stocks.stock where id_stock = %1 and id_ii = %2")
                                            .arg(kRaw).arg(kSheet));

        inReservation(kStand, 0, [&](QDialog *form48) {
            QVERIFY(DataModule6->app_spec.Locate("id", standLine));
            // The answer is queued before "Резерв" because the shortage question comes up during
            // that press. Step 6 does the same inside record() through beforeSave.
            Seams::answerNext(platform::idYes);
            next([&](QDialog *form72) {
                QCOMPARE(Form72->ui.Edit1->text(), QString::number(kStandQty));
                // The offered 60 is lowered to the 45 free blanks. This partial reservation is
                // what splits the line.
                platform::typeInto(Form72->ui.Edit1, QString::number(freeBlanks));
                QVERIFY(Form72->ui.cb_stock->count() > 0);
                Form72->ui.cb_stock->setCurrentIndex(0);
                QVERIFY(Form72->ui.cb_ral_stock->isEnabled());
                Form72->ui.cb_ral_stock->setCurrentIndex(0);
                press(form72, "Записать");
                QVERIFY2(!form72->isVisible(), qPrintable(Seams::lastMessage().text));
            });
            press(form48, "Резерв");
            // The shortage question must come first and the report of the new blanks request
            // second, since the seams were reset at the start of the step.
            QCOMPARE(Seams::messages().value(0).text, QString("Заготовок на складе недостаточно. Создать заявку?"));
            QCOMPARE(Seams::messages().value(1).text, QString("Создана заявка на производство заготовок"));
        });
        inReservation(kClamp, 0, [&](QDialog *form48) {
            QVERIFY(DataModule6->app_spec.Locate("id", clampLine));
            next([&](QDialog *form72) {
                QCOMPARE(Form72->ui.Edit1->text(), QString("20"));
                // For the clamp the colour box is disabled, and the offered stock row must be the
                // sheet of the raw-materials warehouse.
                QVERIFY(!Form72->ui.cb_ral_stock->isEnabled());
                QVERIFY(Form72->ui.cb_stock->itemText(0).startsWith("Склад сырья - Лист ст3 2 мм"));
                Form72->ui.cb_stock->setCurrentIndex(0);
                press(form72, "Записать");
            });
            press(form48, "Резерв");
        });
        QVERIFY(errors().isEmpty());

        // the split: 45 reserved, 15 left waiting for the blanks
        standRest = standLine;
        // The split keeps the original id on the 15 unreserved stands, so standRest takes it. The
        // newly accepted row becomes standLine.
        standLine = q(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1 and id_ii = %2 and accept")
                          .arg(request).arg(kStand)).toInt();
        QVERIFY(standLine > 0);
        // Sorted by quantity, the expected text is "15:1:false,45:1:true": both parts in state 1,
        // only the 45 accepted.
        QCOMPARE(q(QStringLiteral("select string_agg(cnt::float8 || ':' || state || ':' || accept, ',' order by cnt) "
                                  "from mnf_app.app_spec where id_app_doc = %1 and id_ii = %2").arg(request).arg(kStand)),
                 QStringLiteral("%1:1:false,%2:1:true").arg(missingBlanks).arg(freeBlanks));
        QCOMPARE(q(QStringLiteral("select cnt::float8 || ':' || state || ':' || accept from mnf_app.app_spec where id = %1")
                       .arg(clampLine)),
                 QStringLiteral("20:1:true"));
        // the blanks request: the 15 missing blanks, from tube
        blanksRequest = q(QStringLiteral("select id from mnf_app.app_doc where id_app_spec = %1").arg(standRest)).toInt();
        QVERIFY(blanksRequest > 0);
        // The blanks request has one line for 15 blanks, made from tube. This is the line that
        // step 3 turns into a purchase.
        QCOMPARE(q(QStringLiteral("select id_ii || ':' || cnt::float8 || ':' || master_id || ':' || id_gds from mnf_app.app_spec "
                                  "where id_app_doc = %1").arg(blanksRequest)),
                 QStringLiteral("%1:%2:-1:%3").arg(kBlank).arg(missingBlanks).arg(kTube));
        blanksLine = q(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1").arg(blanksRequest)).toInt();

        // reserves: every free blank, the paint of 45 stands, the sheet of 20 clamps
        QCOMPARE(stock(kBlanks, kBlank), pair(45, 45));
        // The paint reserve grows by 45 × 0,04 = 1,8 and the sheet reserve by 20 × 0,12 = 2,4,
        // both measured against the values read before reserving.
        QCOMPARE(num(QStringLiteral("select reserve from stk_stocks.stock where id_stock = %1 and id_ii = %2").arg(kRaw).arg(kWhite)),
                 round4(paintReserve + 45 * kStandPaint));
        QCOMPARE(num(QStringLiteral("select reserve from stk_stocks.stock where id_stock = %1 and id_ii = %2").arg(kRaw).arg(kSheet)),
                 round4(sheetReserve + kClampQty * kClampSheet));
        // The issue rows are sorted by material id, so with the norms above the expected text
        // reads "101:2.4:6,201:1.8:6,303:45:5".
        QCOMPARE(q(QStringLiteral("select string_agg(id_gds || ':' || cnt_gds::float8 || ':' || id_stock, ',' order by id_gds) "
                                  "from stk_stocks.spec_out where id_app_doc = %1").arg(request)),
                 QStringLiteral("%1:%2:%3,%4:%5:%6,%7:%8:%9")
                     .arg(kSheet).arg(kClampQty * kClampSheet).arg(kRaw)
                     .arg(kWhite).arg(45 * kStandPaint).arg(kRaw)
                     .arg(kBlank).arg(45).arg(kBlanks));
        // reserving moves nothing on hand
        QCOMPARE(moves(kBlank, kBlanks), QString());
    }

    // 3. The master's requests from the journal's "Заявки": the blanks
    // request needs 15 × 1,8 of tube and 9 are free; the rest becomes a
    // purchase line of its own request.
    void masterRaisesThePurchase()
    {
        QVERIFY(blanksLine);
        const double freeTube = num(QStringLiteral("select sum(count - reserve) from stk_stocks.stock where id_ii = %1").arg(kTube));
        // Tube needed minus tube free. With the 9 free that the heading names, 15 × 1,8 − 9 = 27 −
        // 9 = 18, and that becomes the purchase quantity.
        const double short_ = round4(15 * kBlankTube - freeTube);
        QVERIFY(short_ > 0);
        bool ran = false;
        shifttest::inJournal([&](QDialog *journal) {
            next([&](QDialog *form55) {
                QCOMPARE(form55->windowTitle(), QString("Заявки в производство (55)"));
                // The blanks line must be listed in the journal's requests before it is
                // double-clicked. That double-click is what raises the purchase.
                QVERIFY2(Form55->app_spec.Locate("id", blanksLine), "blanks line not listed");
                emit Form55->ui.DBGridEh1->dblClick();
                ran = true;
            });
            press(journal, "Заявки");
        });
        QVERIFY(ran);
        // lastMessage is the purchase notice only because no other message follows it in this
        // step.
        QCOMPARE(Seams::lastMessage().text, QString("Создана заявка на закупку МТР"));
        purchaseDoc = q(QStringLiteral("select id from stk_purchase.purchase_doc where id_app_spec = %1").arg(blanksLine)).toInt();
        QVERIFY(purchaseDoc > 0);
        // Both the quantity and the need equal the shortfall, and the new purchase line is in
        // state 0.
        QCOMPARE(q(QStringLiteral("select id_gds || ':' || cnt::float8 || ':' || cnt_need::float8 || ':' || state from "
                                  "stk_purchase.purchase_spec where id_purchase_doc = %1").arg(purchaseDoc)),
                 QStringLiteral("%1:%2:%2:0").arg(kTube).arg(short_));
        // The purchase line id is kept for the buyer's pricing and the storekeeper's receipt.
        purchaseLine = q(QStringLiteral("select id from stk_purchase.purchase_spec where id_purchase_doc = %1").arg(purchaseDoc)).toInt();
        // nothing reserved for a line that cannot be covered
        QCOMPARE(q(QStringLiteral("select state || ':' || accept from mnf_app.app_spec where id = %1").arg(blanksLine)),
                 QString("0:false"));
    }

    // 4. The buyer: "Снабжение" → "Закупка": the supplier, the price, the
    // line into purchasing and the request handed over on closing.
    void buyerPricesAndHandsOver()
    {
        QVERIFY(purchaseDoc);
        // The request is located before the supplier picker opens, so the chosen supplier goes to
        // it. It is located again after the picker returns.
        next([&](QDialog *form60) {
            QVERIFY(Form60->purchase_doc.Locate("id", purchaseDoc));
            next([&](QDialog *form34) {
                QVERIFY(DataModule6->jur_person.Locate("s_caption", "МеталлТорг"));
                press(form34, "Выбрать");
            });
            // The grid's edit button opens the supplier picker. The handler for that picker is
            // registered just above.
            emit Form60->ui.DBGridEh1->editButtonClick(2);
            QVERIFY(Form60->purchase_doc.Locate("id", purchaseDoc));
            next([&](QDialog *form62) {
                QVERIFY(Form62->purchase_spec.Locate("id", purchaseLine));
                next([&](QDialog *form66) {
                    // The price is typed with a decimal comma and is stored as 66.5, which the
                    // check below and the receipt in step 5 both expect.
                    platform::typeInto(platform::findByLabelAs<QLineEdit>(form66, "Цена"), "66,5");
                    press(form66, "Записать");
                });
                // The edit button opens the price window prepared above. The double-click that
                // follows passes the line on into purchasing.
                emit Form62->ui.DBGridEh1->editButtonClick(3);
                emit Form62->ui.DBGridEh1->dblClick();
                // The question raised on "Выход" is answered yes, and this is what hands the
                // request over. The closed window confirms it.
                Seams::answerNext(platform::idYes);
                press(form62, "Выход");
                QVERIFY(!form62->isVisible());
            });
            emit Form60->ui.DBGridEh1->dblClick();
        });
        Form1->N31->trigger();
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('\n')));
        // After pricing, the document and its line both move to state 1 with the supplier and the
        // price recorded.
        QCOMPARE(q(QStringLiteral("select d.id_jur_person || ':' || d.state || ':' || s.state || ':' || s.gds_price::float8 from "
                                  "stk_purchase.purchase_doc d join stk_purchase.purchase_spec s on s.id_purchase_doc = d.id "
                                  "where d.id = %1").arg(purchaseDoc)),
                 QString("3:1:1:66.5"));
    }

    // 5. The storekeeper: "Склады" → "Склад сырья и заготовок" → "Приход":
    // a receipt order from the supplier, the bought line through "Заявка",
    // accepted at the averaged price; then "Расход": the issue of both lines.
    void storekeeperReceivesAndIssues()
    {
        QVERIFY(purchaseLine);
        // Count and value of the tube on hand are read before the receipt, so the averaged price
        // can be worked out independently.
        const double tubeCount = num(QStringLiteral("select sum(count) from stk_stocks.stock where id_ii = %1").arg(kTube));
        const double tubeValue = num(QStringLiteral("select sum(count * price) from stk_stocks.stock where id_ii = %1").arg(kTube));
        const double bought = num(QStringLiteral("select cnt from stk_purchase.purchase_spec where id = %1").arg(purchaseLine));
        int order = 0;
        next([&](QDialog *form36) {
            next([&](QDialog *form37) {
                next([&](QDialog *form39) {
                    next([&](QDialog *form34) {
                        // The supplier is located by id here rather than by name, matching the
                        // supplier id the buyer's step recorded.
                        QVERIFY(DataModule6->jur_person.Locate("id", 3));
                        press(form34, "Выбрать");
                    });
                    press(form39, "...");
                    QVERIFY(choose(platform::findByLabelAs<QComboBox>(form39, "Склад"), "Склад сырья"));
                    // The accompanying document number is checked later as the last field of the
                    // receipt order.
                    platform::typeInto(box(form39, "Сопроводит. док-т"), "2001");
                    press(form39, "Записать");
                    QVERIFY(!form39->isVisible());
                });
                press(form37, "Добавить");
                // The new receipt order is the highest stock_in id, like the helpers use.
                order = q("select max(id) from stk_stocks.stock_in").toInt();
                QVERIFY(DataModule6->stock_in.Locate("id", order));
                next([&](QDialog *form38) {
                    next([&](QDialog *form65) {
                        QVERIFY(Form65->purchase_spec.Locate("id", purchaseLine));
                        // Grid rows count from 0 and dataset records from 1, hence RecNo() − 1 to
                        // select the located purchase line.
                        Form65->ui.DBGridEh1->selectRow(Form65->purchase_spec.RecNo() - 1);
                        press(form65, "Выбрать");
                    });
                    press(form38, "Заявка");
                    // The purchase line must bring exactly one receipt line. The double-click then
                    // opens it for acceptance.
                    QCOMPARE(Form38->spec_in.RecordCount(), 1);
                    emit grid(form38)->dblClick();
                });
                emit grid(form37)->dblClick();
            });
            press(form36, "Приход");
        });
        Form1->N15->trigger();
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('\n')));
        // The receipt order must carry the supplier, the raw-materials warehouse as department,
        // and the document number typed above.
        QCOMPARE(q(QStringLiteral("select id_jur_pers || ':' || id_department || ':' || id_accomp_doc from stk_stocks.stock_in "
                                  "where id = %1").arg(order)),
                 QString("3:6:2001"));
        QCOMPARE(q(QStringLiteral("select id_gds || ':' || cnt_gds::float8 || ':' || price::float8 || ':' || accept from "
                                  "stk_stocks.spec_in where id_stock_in = %1").arg(order)),
                 QStringLiteral("%1:%2:66.5:true").arg(kTube).arg(bought));
        // A weighted average. For instance, 10 on hand at 60 plus 18 bought at 66,5 gives (600 +
        // 1197) / 28 = 64,178571…, stored as 64.1786.
        const double average = round4((tubeValue + 66.5 * bought) / (tubeCount + bought));
        QCOMPARE(q(QStringLiteral("select count::float8 || '|' || price::float8 from stk_stocks.stock where id_stock = %1 and "
                                  "id_ii = %2").arg(kRaw).arg(kTube)),
                 QString::number(tubeCount + bought) + '|' + QString::number(average));
        // The item's cost price is expected to follow the averaged stock price.
        QCOMPARE(num(QStringLiteral("select cost_price from cmn_inventory_items.inventory_items where id = %1").arg(kTube)), average);
        QCOMPARE(q(QStringLiteral("select d.state || ':' || s.state from stk_purchase.purchase_doc d join "
                                  "stk_purchase.purchase_spec s on s.id_purchase_doc = d.id where d.id = %1").arg(purchaseDoc)),
                 QString("2:2"));
        // The only tube movement so far is the receipt of the bought quantity.
        QCOMPARE(moves(kTube, kRaw), QString::number(bought));

        // "Расход": the storekeeper confirms the material of both lines
        const double blanksPrice = num(QStringLiteral("select price from stk_stocks.stock where id_stock = %1 and id_ii = %2")
                                           .arg(kBlanks).arg(kBlank));
        const double sheetPrice = num(QStringLiteral("select price from stk_stocks.stock where id_stock = %1 and id_ii = %2")
                                          .arg(kRaw).arg(kSheet));
        const double paintPrice = num(QStringLiteral("select price from stk_stocks.stock where id_stock = %1 and id_ii = %2")
                                          .arg(kRaw).arg(kWhite));
        // The three stock prices are read before the issue and used below to work out each line's
        // material cost.
        confirmIssue({{standLine, kBlank}, {clampLine, kSheet}});
        // state 2, the route copied from the process, the material cost
        QCOMPARE(q(QStringLiteral("select state from mnf_app.app_spec where id in (%1, %2) order by id").arg(standLine).arg(clampLine)),
                 QString("2\n2"));
        // Operations are sorted by line id and route order, so the expected text depends on which
        // of the two lines has the smaller id. The counters hold the line quantity with nothing
        // done yet.
        QCOMPARE(q(QStringLiteral("select string_agg(t.operation_id || ':' || t.cnt::float8 || ':' || t.done::float8, ',' order by "
                                  "t.app_spec_id, t.orderby) from mnf_proc_tech.tp_operation t where app_spec_id in (%1, %2)")
                       .arg(clampLine).arg(standLine)),
                 clampLine < standLine ? QString("18:20:0,19:20:0,15:45:0,16:45:0") : QString("15:45:0,16:45:0,18:20:0,19:20:0"));
        // Stand material is 45 blanks at their price plus 45 × 0,04 = 1,8 of paint at its price.
        // Clamp material is 20 × 0,12 = 2,4 of sheet.
        QCOMPARE(num(QStringLiteral("select gds_price from mnf_app.app_spec where id = %1").arg(standLine)),
                 round4(45 * blanksPrice + 45 * kStandPaint * paintPrice));
        QCOMPARE(num(QStringLiteral("select gds_price from mnf_app.app_spec where id = %1").arg(clampLine)),
                 round4(kClampQty * kClampSheet * sheetPrice));
    }

    // 6. The master records the output of every route operation from
    // "Производство" → "Табель" → "Добавить": the drilling of the stands by
    // a crew of two, their painting, the cutting of the clamps with two
    // pieces over the order (the surplus path), their bending.
    void masterRecordsTheShift()
    {
        QVERIFY(standLine && clampLine);
        // Workers in the order of the records below. Their hours and time-sheet values are read
        // first so the checks measure only what this step adds.
        const QList<int> workers{4, 5, 9, 6};
        QMap<int, double> hoursBefore, sheetBefore;
        for (int w : workers) {
            hoursBefore[w] = hoursToday(w);
            sheetBefore[w] = sheetToday(w);
        }
        const QString blanks = stock(kBlanks, kBlank);
        const double paintCount = num(QStringLiteral("select count from stk_stocks.stock where id_stock = %1 and id_ii = %2").arg(kRaw).arg(kWhite));
        const double paintReserve = num(QStringLiteral("select reserve from stk_stocks.stock where id_stock = %1 and id_ii = %2").arg(kRaw).arg(kWhite));
        const double sheetCount = num(QStringLiteral("select sum(count) from stk_stocks.stock where id_ii = %1").arg(kSheet));
        const double sheetReserve = num(QStringLiteral("select sum(reserve) from stk_stocks.stock where id_ii = %1").arg(kSheet));
        QCOMPARE(blanks, pair(45, 45));

        // A crew of two on the drilling: the record stores 22,5 pieces and 6 hours for each
        // member.
        record("Стойка СТ-1800", lineOf(request), "Сверление", "Кузнецов Д.И.", "45", "6", {"Смирнов И.О."});
        // the blanks leave stock at the first operation, with their reserve
        QCOMPARE(stock(kBlanks, kBlank), pair(0, 0));
        QCOMPARE(moves(kBlank, kBlanks), QString("-45"));
        // Painting uses the paint reserved in step 2, so count and reserve both fall by 45 × 0,04
        // = 1,8.
        record("Стойка СТ-1800", lineOf(request), "Покраска", "Новиков В.П.", "45", "7");
        QCOMPARE(q(QStringLiteral("select count::float8 || '|' || reserve::float8 from stk_stocks.stock where id_stock = %1 and "
                                  "id_ii = %2").arg(kRaw).arg(kWhite)),
                 pair(round4(paintCount - 45 * kStandPaint), round4(paintReserve - 45 * kStandPaint)));
        // 22 are typed for a line of 20. beforeSave queues the yes for the surplus question and
        // the handler for the window offering the 2 extra pieces.
        record("Скоба монтажная СМ-40", lineOf(request), "Резка", "Попов А.В.", "22", "4", {}, [] {
            Seams::answerNext(platform::idYes);
            next([](QDialog *form72) {
                QCOMPARE(Form72->ui.Edit1->text(), QString("2"));
                Form72->ui.cb_stock->setCurrentIndex(0);
                press(form72, "Записать");
            });
        });
        // The surplus question has to be the first message of the step.
        QCOMPARE(Seams::messages().value(0).text, QString("Указано больше требуемого кол-во изделий, списать МТР со склада?"));
        // The surplus is found as the clamp line of the request flagged is_surplus = 1.
        surplusLine = q(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1 and id_ii = %2 and is_surplus = 1")
                            .arg(request).arg(kClamp)).toInt();
        QVERIFY(surplusLine > 0);
        // The two extra pieces are accepted at once and are in state 2, like the lines issued in
        // step 5.
        QCOMPARE(q(QStringLiteral("select cnt::float8 || ':' || state || ':' || accept from mnf_app.app_spec where id = %1").arg(surplusLine)),
                 QString("2:2:true"));
        // it follows the route of the line it came from: past the cutting
        QCOMPARE(q(QStringLiteral("select string_agg(operation_id || ':' || cnt::float8 || ':' || done::float8, ',' order by orderby) "
                                  "from mnf_proc_tech.tp_operation where app_spec_id = %1").arg(surplusLine)),
                 QString("18:2:2,19:2:0"));
        // all 22 pieces' sheet left stock; nothing stays reserved for them
        QCOMPARE(num(QStringLiteral("select sum(count) from stk_stocks.stock where id_ii = %1").arg(kSheet)),
                 round4(sheetCount - 22 * kClampSheet));
        // Sheet leaves stock for all 22 pieces, 22 × 0,12 = 2,64, but the reserve drops only by
        // the 2,4 held for the 20 ordered, since the extras were never reserved.
        QCOMPARE(num(QStringLiteral("select sum(reserve) from stk_stocks.stock where id_ii = %1").arg(kSheet)),
                 round4(sheetReserve - kClampQty * kClampSheet));
        // Both clamp lines belong to the same request, so the open quantity in the entry, 20,00 or
        // 2,00, picks which one the bending is booked to.
        record("Скоба монтажная СМ-40", lineOf(request, kClampQty), "Гибка", "Попов А.В.", "20", "4");
        // The expected records pair each worker with operations 15 drilling, 16 painting, 18
        // cutting and 19 bending, each at its piece rate, with the crew's 45 shared as 22,5 each.
        record("Скоба монтажная СМ-40", lineOf(request, 2), "Гибка", "Попов А.В.", "2", "1");

        // the records: piece rates of the operations, the crew's share
        QCOMPARE(q(QStringLiteral("select string_agg(concat_ws(':', w_id, o_id, kol_vo::float8, cena::float8, time, ok, smena), ',' "
                                  "order by id) from accounts_dep.smena where id_doc = %1").arg(request)),
                 QStringLiteral("4:15:22.5:6:6:no:1,5:15:22.5:6:6:no:1,9:16:45:7:7:no:1,6:18:22:0.8:4:no:1,6:19:20:1.2:4:no:1,"
                                "6:19:2:1.2:1:no:1"));
        // counters: the route done, both lines made (state 3)
        QCOMPARE(q(QStringLiteral("select string_agg(t.operation_id || ':' || t.done::float8, ',' order by t.operation_id) from "
                                  "mnf_proc_tech.tp_operation t where app_spec_id in (%1, %2)").arg(standLine).arg(clampLine)),
                 QString("15:45,16:45,18:20,19:20"));
        // Sorted by id, the clamp line comes first, then the stands, then the surplus; all three
        // are in state 3.
        QCOMPARE(q(QStringLiteral("select string_agg(id_ii || ':' || done::float8 || ':' || state, ',' order by id) from "
                                  "mnf_app.app_spec where id in (%1, %2, %3)").arg(standLine).arg(clampLine).arg(surplusLine)),
                 QStringLiteral("405:20:3,404:45:3,405:2:3"));
        // the time sheet: today's column holds each worker's hours of the day
        const QMap<int, double> added{{4, 6}, {5, 6}, {9, 7}, {6, 9}};
        for (int w : workers) {
            QCOMPARE(hoursToday(w), hoursBefore[w] + added[w]);
            // Today's time-sheet column must equal the sum of today's records, not just have grown
            // by the added hours.
            QCOMPARE(sheetToday(w), hoursToday(w));
        }
        qInfo("shift records: 6 (1 crew, 1 surplus); time-sheet days checked: %lld", static_cast<long long>(workers.size()));
    }

    // 7. The finished-goods storekeeper: "Склады" → "Склад ГП и заготовок" →
    // "Приход" → "Добавить", then the made lines marked and saved at
    // averaged unit costs.
    void finishedGoodsReceived()
    {
        QVERIFY(standLine && clampLine && surplusLine);
        // Unit costs over the product's rows of the colour holding something:
        // count and the price, labour and material values.
        struct Costs { double count = 0, value = 0, job = 0, gds = 0; };
        // Only rows of the product and colour with something on hand count. An unpainted product
        // is matched through coalesce(id_ral, 0) = 0.
        auto costsBefore = [&](int product, int colour) {
            const QStringList r = q(QStringLiteral("select coalesce(sum(count), 0), coalesce(sum(price * count), 0), "
                                                   "coalesce(sum(job_price * count), 0), coalesce(sum(gds_price * count), 0) "
                                                   "from stk_stocks.stock where id_ii = %1 and coalesce(id_ral, 0) = %2 and count > 0")
                                        .arg(product).arg(colour)).split('|');
            return Costs{r.value(0).toDouble(), r.value(1).toDouble(), r.value(2).toDouble(), r.value(3).toDouble()};
        };
        // One line received: its labour is the highest piece rate of the
        // product's records in the request times its quantity, its material
        // what was issued for it; the averages are written into the rows.
        auto receiveLine = [&](Costs c, int product, int line) {
            // The quantity received is the line's done figure, which for the surplus line is 2.
            const double qty = num(QStringLiteral("select done from mnf_app.app_spec where id = %1").arg(line));
            // The highest rate among the product's records in the request. For the stands that is
            // max(6, 7) = 7, so J = 7 × 45 = 315.
            const double rate = num(QStringLiteral("select max(cena) from accounts_dep.smena where id_doc = %1 and i_id = %2")
                                        .arg(request).arg(product));
            const double J = round4(rate * qty);
            const double G = round4(num(QStringLiteral("select gds_price from mnf_app.app_spec where id = %1").arg(line)));
            // Each unit figure is rounded before it is multiplied back into a total, so chained
            // lines pick up the same rounding as the stored rows.
            const double np = round4((c.value + J + G) / (c.count + qty));
            const double nj = round4((c.job + J) / (c.count + qty));
            const double ng = round4((c.gds + G) / (c.count + qty));
            c.count += qty;
            // Totals are returned, not unit figures, so the result can be passed straight into the
            // next receiveLine call.
            return Costs{c.count, np * c.count, nj * c.count, ng * c.count};
        };
        // Turns totals back into the three unit figures, price|job|gds, in the format of the
        // costs() query.
        auto shown = [](const Costs &c) {
            return QStringList{QString::number(round4(c.value / c.count)), QString::number(round4(c.job / c.count)),
                               QString::number(round4(c.gds / c.count))}.join('|');
        };
        // Stands are averaged over white rows. The clamps are chained line by line because the
        // second average starts from the first.
        const Costs stand = receiveLine(costsBefore(kStand, kWhite), kStand, standLine);
        // the two clamp lines one after the other, in the order of their ids
        const Costs clamp = receiveLine(receiveLine(costsBefore(kClamp, 0), kClamp, clampLine), kClamp, surplusLine);
        // The clamps already in the finished-goods warehouse, read before the receipt.
        const double goodsClamps = num(QStringLiteral("select coalesce(sum(count), 0) from stk_stocks.stock where id_stock = %1 and id_ii = %2")
                                           .arg(kGoods).arg(kClamp));

        // All three made lines are received on one order into the finished-goods warehouse.
        receive({standLine, clampLine, surplusLine}, "Склад ГП");
        const int order = q("select max(id) from stk_stocks.stock_in").toInt();

        // The distinct set of unit figures across rows holding something. A single expected triple
        // means every such row shows the same averages.
        auto costs = [&](int product, int colour) {
            return q(QStringLiteral("select string_agg(distinct price::float8 || '|' || job_price::float8 || '|' || gds_price::float8, ',') "
                                    "from stk_stocks.stock where id_ii = %1 and coalesce(id_ral, 0) = %2 and count > 0")
                         .arg(product).arg(colour));
        };
        QCOMPARE(costs(kStand, kWhite), shown(stand));
        QCOMPARE(costs(kClamp, 0), shown(clamp));
        // The clamp's cost price follows the new averaged unit price.
        QCOMPARE(num(QStringLiteral("select cost_price from cmn_inventory_items.inventory_items where id = %1").arg(kClamp)),
                 shown(clamp).section('|', 0, 0).toDouble());
        QCOMPARE(q(QStringLiteral("select count::float8 from stk_stocks.stock where id_stock = %1 and id_ii = %2 and id_ral = %3")
                       .arg(kGoods).arg(kStand).arg(kWhite)),
                 QString("45"));
        // The finished-goods clamps grow by 20 + 2 = 22.
        QCOMPARE(num(QStringLiteral("select sum(count) from stk_stocks.stock where id_stock = %1 and id_ii = %2").arg(kGoods).arg(kClamp)),
                 goodsClamps + kClampQty + 2);
        QCOMPARE(q(QStringLiteral("select string_agg(id_gds || ':' || cnt_gds::float8, ',' order by id_app_spec) from stk_stocks.spec_in "
                                  "where id_stock_in = %1").arg(order)),
                 QString("405:20,404:45,405:2"));
        // Each received line is marked 2 in accept_stock.
        QCOMPARE(q(QStringLiteral("select string_agg(accept_stock::text, ',') from mnf_app.app_spec where id in (%1, %2, %3)")
                       .arg(standLine).arg(clampLine).arg(surplusLine)),
                 QString("2,2,2"));
        QCOMPARE(q(QStringLiteral("select string_agg(distinct ok, ',') from accounts_dep.smena where id_doc_item in (%1, %2, %3)")
                       .arg(standLine).arg(clampLine).arg(surplusLine)),
                 QString("ok"));
        // Two clamp movements into finished goods, one per line, in order: 20 then 2.
        QCOMPARE(moves(kClamp, kGoods), QString("20,2"));
    }

    // 8. Sales: "Маркетинг" → "Заявки на отгрузку" → "Добавить" from the
    // production request, the made stands and clamps (the surplus with them)
    // placed; the storekeeper ships them from "Склад ГП" → "Отгрузка".
    void salesShips()
    {
        QVERIFY(standLine && clampLine && surplusLine);
        // Read before placing, so the fall after shipping is measured from here.
        const double clampsOnHand = num(QStringLiteral("select sum(count) from stk_stocks.stock where id_stock = %1 and id_ii = %2")
                                            .arg(kGoods).arg(kClamp));
        // The 20 ordered clamps plus the 2 surplus are offered together as 22.
        shipment = placeOnShipment({{kStand, 45}, {kClamp, kClampQty + 2}});
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('\n')));
        QCOMPARE(q(QStringLiteral("select id_jur_pers || ':' || id_person || ':' || state from stk_stocks.stock_out where id = %1")
                       .arg(shipment)),
                 QString("1:3:0"));
        // placed: reserved in the finished-goods warehouse, lines in state 4
        QCOMPARE(q(QStringLiteral("select string_agg(id_ii || ':' || reserve::float8, ',' order by id_ii) from stk_stocks.stock "
                                  "where id_stock = %1 and id_ii in (%2, %3) and reserve > 0").arg(kGoods).arg(kStand).arg(kClamp)),
                 QString("404:45,405:22"));
        // Placing moves all three lines to state 4 and reserves 45 stands and 22 clamps in
        // finished goods.
        QCOMPARE(q(QStringLiteral("select string_agg(state::text, ',' order by id) from mnf_app.app_spec where id in (%1, %2, %3)")
                       .arg(standLine).arg(clampLine).arg(surplusLine)),
                 QString("4,4,4"));

        // Shipping empties the white stand row, count and reserve alike, and takes the 22 clamps
        // off the count.
        ship(shipment);
        QCOMPARE(q(QStringLiteral("select count::float8 || '|' || reserve::float8 from stk_stocks.stock where id_stock = %1 and "
                                  "id_ii = %2 and id_ral = %3").arg(kGoods).arg(kStand).arg(kWhite)),
                 pair(0, 0));
        // The clamp lines reach state 5, but the stand line stays in 4 because 60 stands are
        // ordered and only 45 went out.
        QCOMPARE(num(QStringLiteral("select sum(count) from stk_stocks.stock where id_stock = %1 and id_ii = %2").arg(kGoods).arg(kClamp)),
                 clampsOnHand - kClampQty - 2);
        // the clamps are shipped (state 5); of the stands 15 more are ordered
        // than placed, so their line waits in state 4
        QCOMPARE(q(QStringLiteral("select string_agg(id_ii || ':' || state, ',' order by id) from mnf_app.app_spec where id in (%1, %2, %3)")
                       .arg(standLine).arg(clampLine).arg(surplusLine)),
                 QString("405:5,404:4,405:5"));
        // Shipped figures per product: 45 stands and 22 clamps, which is more than the 20 clamps
        // ordered.
        QCOMPARE(q(QStringLiteral("select string_agg(id_ii || ':' || shipped::float8, ',' order by id_ii) from mnf_app.app_spec_ship "
                                  "where id_app_doc = %1").arg(request)),
                 QString("404:45,405:22"));
        QCOMPARE(q(QStringLiteral("select state from stk_stocks.stock_out where id = %1").arg(shipment)), QString("1"));
        // the 15 stands still wait for their blanks: the request stays open
        QCOMPARE(q(QStringLiteral("select state from mnf_app.app_doc where id = %1").arg(request)), QString("0"));
        // The stands came into finished goods and went straight out.
        QCOMPARE(moves(kStand, kGoods), QString("45,-45"));
    }

    // 9. The month: the journal's time sheet ("Табель по сменам"), the
    // piece-work earnings grid and the five summary reports show the day's
    // records with the rest of the month.
    void theMonthShowsTheDay()
    {
        QVERIFY(request);
        const QList<int> workers{4, 5, 9, 6};
        // The first day of the current month up to, but not including, the first of the next: the
        // range the month figures below sum over.
        const QString monthRecords = QStringLiteral("from accounts_dep.smena where data >= date_trunc('month', current_date) "
                                                    "and data < date_trunc('month', current_date) + interval '1 month'");
        // what the day's records earn: pieces × rate of the operation
        QCOMPARE(num(QStringLiteral("select sum((kol_vo - brak) * cena) from accounts_dep.smena where id_doc = %1").arg(request)),
                 round4(2 * 22.5 * 6 + 45 * 7 + 22 * 0.8 + 22 * 1.2));

        // The figure checked just above, 2 × 22,5 × 6 + 45 × 7 + 22 × 0,8 + 22 × 1,2 = 270 + 315 +
        // 17,6 + 26,4 = 629, is what the day's records earn.
        QMap<int, QString> sheetShown, earnedShown;
        bool ran = false;
        shifttest::inJournal([&](QDialog *) {
            next([&](QDialog *form19) {
                QCOMPARE(form19, static_cast<QDialog *>(Form19));
                // A worker missing from the sheet is left out of the map, so his check below
                // compares against an empty value and fails.
                for (int w : workers)
                    if (DataModule6->H_Tabel_1.Locate("w_id", w))
                        sheetShown[w] = DataModule6->H_Tabel_1.FieldByName(QStringLiteral("d%1").arg(today.day())).AsString()
                                        + '|' + DataModule6->H_Tabel_1.FieldByName("summ").AsString();
                ran = true;
            });
            // The time-sheet window must open first, because the earnings grid is read in a second
            // action within the same journal session.
            Form45->N13->trigger();
            next([&](QDialog *form78) {
                QCOMPARE(form78, static_cast<QDialog *>(Form78));
                for (int w : workers)
                    if (Form78->ViewDataset->Locate("id", w))
                        earnedShown[w] = Form78->ViewDataset->FieldByName("f_price").AsString() + '|'
                                         + Form78->ViewDataset->FieldByName(QStringLiteral("d%1").arg(today.day())).AsString();
            });
            Form45->N9->trigger();
        });
        QVERIFY(ran);
        for (int w : workers) {
            // Month hours are the sum of all 31 day columns of the worker's shift-1 row, matching
            // the sheet's summ field.
            const double monthHours = num(QStringLiteral("select coalesce(sum(d1+d2+d3+d4+d5+d6+d7+d8+d9+d10+d11+d12+d13+d14+d15+d16+"
                                                         "d17+d18+d19+d20+d21+d22+d23+d24+d25+d26+d27+d28+d29+d30+d31), 0) from "
                                                         "accounts_dep.h_tabel where w_id = %1 and smena = 1 and i_type = 0 and "
                                                         "month = %2 and year = %3").arg(w).arg(today.month()).arg(today.year()));
            QCOMPARE(sheetShown.value(w), QString::number(hoursToday(w)) + '|' + QString::number(monthHours));
            // The grid's f_price is expected to equal the worker's piece pay for the whole month.
            const double earned = num(QStringLiteral("select sum((kol_vo - brak) * cena) %1 and w_id = %2").arg(monthRecords).arg(w));
            QCOMPARE(earnedShown.value(w).section('|', 0, 0).toDouble(), earned);
            // Adding 0.0 keeps both sides of the comparison as double.
            QCOMPARE(earnedShown.value(w).section('|', 1, 1).toDouble(), sheetToday(w) + 0.0);
        }

        // the summary reports of this month
        const QDate from(today.year(), today.month(), 1);
        // The summary band of the workers report, its texts joined with '|'.
        QString workersTotal;
        QStringList titles;
        // Clears the messages and handlers left by the journal windows before the report round
        // begins.
        Seams::reset();
        shifttest::inJournal([&](QDialog *) {
            next([&](QDialog *form18) {
                QCOMPARE(form18, static_cast<QDialog *>(Form18));
                platform::findByLabelAs<QDateEdit>(form18, "с")->setDate(from);
                platform::findByLabelAs<QDateEdit>(form18, "по")->setDate(from.addMonths(1));
                // Each report button is paired with the layout object whose laid-out bands are
                // read while its preview is open.
                const struct { const char *caption; reports::ReportLayout *layout; } all[] = {
                    {"Отчет по рабочим", Form16}, {"Детальный отчет по рабочим", Form20}, {"Отчет по продукции", Form17},
                    {"Детальный отчет по продукции", Form21}, {"Детальный отчет по заявкам", Form25}};
                for (const auto &r : all) {
                    // The preview handler is registered before each press, and r is taken by
                    // reference. This works because the preview runs and closes inside that press.
                    Seams::onNextModal([&](QDialog *d) {
                        QVERIFY(qobject_cast<reports::PreviewDialog *>(d));
                        titles << d->windowTitle();
                        for (const reports::PlacedBand &b : r.layout->laidOut().bands)
                            if (r.layout == Form16 && b.kind == QStringLiteral("summary"))
                                workersTotal = b.texts.join('|');
                        d->reject();
                    });
                    press(form18, QString::fromUtf8(r.caption));
                }
            });
            Form45->N10->trigger();      // "Отчеты" → "Сводные отчеты"
        });
        QCOMPARE(titles, QStringList({"Отчет по рабочим", "Детальный отчет по рабочим", "Отчет по продукции",
                                      "Детальный отчет по продукции", "Детальный отчет по заявкам"}));
        const double monthPay = num(QStringLiteral("select sum((kol_vo - brak) * cena) %1").arg(monthRecords));
        // The workers report total must be the month's piece pay with two decimals and a comma. If
        // the run's records were the only ones in the month, it would read "Итого:|629,00".
        QCOMPARE(workersTotal, QStringLiteral("Итого:|") + QString::number(monthPay, 'f', 2).replace('.', ','));
        qInfo("month: %s piece pay in the reports, this run's records %s of it",
              qPrintable(QString::number(monthPay, 'f', 2)),
              qPrintable(QString::number(num(QStringLiteral("select sum((kol_vo - brak) * cena) from accounts_dep.smena where "
                                                            "id_doc = %1").arg(request)), 'f', 2)));
    }

    // 10. The missing blanks, now that the tube has come: the master
    // reserves the blanks request whole from "Заявки", the storekeeper
    // confirms it on "Расход", the master records the cutting, and the
    // blanks are received into the blanks warehouse.
    void blanksAreMade()
    {
        QVERIFY(blanksLine);
        // At least 15 × 1,8 = 27 of tube must be free before the blanks line can be reserved
        // whole.
        const double tubeFree = num(QStringLiteral("select sum(count - reserve) from stk_stocks.stock where id_ii = %1").arg(kTube));
        QVERIFY(tubeFree >= 15 * kBlankTube);
        shifttest::inJournal([&](QDialog *journal) {
            next([&](QDialog *) {
                QVERIFY(Form55->app_spec.Locate("id", blanksLine));
                emit Form55->ui.DBGridEh1->dblClick();
            });
            press(journal, "Заявки");
        });
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('\n')));
        // Reserving takes exactly 27 of tube off the free figure, and the blanks line becomes
        // state 1 and accepted.
        QCOMPARE(num(QStringLiteral("select sum(count - reserve) from stk_stocks.stock where id_ii = %1").arg(kTube)),
                 round4(tubeFree - 15 * kBlankTube));
        QCOMPARE(q(QStringLiteral("select state || ':' || accept from mnf_app.app_spec where id = %1").arg(blanksLine)),
                 QString("1:true"));

        // The issue confirmation moves the blanks line to state 2 like the other lines.
        confirmIssue({{blanksLine, kTube}});
        QCOMPARE(q(QStringLiteral("select state from mnf_app.app_spec where id = %1").arg(blanksLine)), QString("2"));

        const double tubeCount = num(QStringLiteral("select sum(count) from stk_stocks.stock where id_ii = %1").arg(kTube));
        // Tube leaves stock when the cutting is recorded, by 27, in the same way the blanks left
        // at the stands' first operation in step 6.
        record("Заготовка стойки СТ-1800", lineOf(blanksRequest), "Резка", "Морозов Н.А.", "15", "3");
        QCOMPARE(num(QStringLiteral("select sum(count) from stk_stocks.stock where id_ii = %1").arg(kTube)),
                 round4(tubeCount - 15 * kBlankTube));
        QCOMPARE(q(QStringLiteral("select done::float8 || ':' || state from mnf_app.app_spec where id = %1").arg(blanksLine)),
                 QString("15:3"));

        // received into the blanks warehouse
        const double blanksOnHand = num(QStringLiteral("select coalesce(sum(count), 0) from stk_stocks.stock where id_stock = %1 "
                                                       "and id_ii = %2").arg(kBlanks).arg(kBlank));
        // The made blanks go into "Склад заготовок" and the count there grows by 15.
        receive({blanksLine}, "Склад заготовок");
        QCOMPARE(num(QStringLiteral("select sum(count) from stk_stocks.stock where id_stock = %1 and id_ii = %2").arg(kBlanks).arg(kBlank)),
                 blanksOnHand + 15);
        QCOMPARE(q(QStringLiteral("select accept_stock from mnf_app.app_spec where id = %1").arg(blanksLine)), QString("2"));
    }

    // 11. The rest of the stands: reserved from the new blanks, issued,
    // made, received and shipped on a second shipment request.
    void restOfTheStands()
    {
        QVERIFY(standRest);
        // The paint reserve before this step. It should rise by 15 × 0,04 = 0,6 and then return to
        // this value once the painting uses it.
        const double paintReserve = num(QStringLiteral("select reserve from stk_stocks.stock where id_stock = %1 and id_ii = %2")
                                            .arg(kRaw).arg(kWhite));
        // The rest of the stands is looked up in state 1, the state the split left it in.
        inReservation(kStand, 1, [&](QDialog *form48) {
            QVERIFY(DataModule6->app_spec.Locate("id", standRest));
            next([&](QDialog *form72) {
                // The window now offers the remaining 15, with nothing typed, and reserves them
                // from the new blanks.
                QCOMPARE(Form72->ui.Edit1->text(), QString("15"));
                Form72->ui.cb_stock->setCurrentIndex(0);
                Form72->ui.cb_ral_stock->setCurrentIndex(0);
                press(form72, "Записать");
                QVERIFY2(!form72->isVisible(), qPrintable(Seams::lastMessage().text));
            });
            press(form48, "Резерв");
        });
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('\n')));
        QCOMPARE(q(QStringLiteral("select cnt::float8 || ':' || state || ':' || accept from mnf_app.app_spec where id = %1").arg(standRest)),
                 QString("15:1:true"));
        // All 15 new blanks are on hand and reserved.
        QCOMPARE(stock(kBlanks, kBlank), pair(15, 15));
        QCOMPARE(num(QStringLiteral("select reserve from stk_stocks.stock where id_stock = %1 and id_ii = %2").arg(kRaw).arg(kWhite)),
                 round4(paintReserve + 15 * kStandPaint));

        confirmIssue({{standRest, kBlank}});
        record("Стойка СТ-1800", lineOf(request), "Сверление", "Кузнецов Д.И.", "15", "2");
        record("Стойка СТ-1800", lineOf(request), "Покраска", "Новиков В.П.", "15", "1");
        QCOMPARE(q(QStringLiteral("select done::float8 || ':' || state from mnf_app.app_spec where id = %1").arg(standRest)),
                 QString("15:3"));
        QCOMPARE(stock(kBlanks, kBlank), pair(0, 0));
        // Painting 15 stands uses the 0,6 reserved for them, so the reserve is back where it
        // started.
        QCOMPARE(num(QStringLiteral("select reserve from stk_stocks.stock where id_stock = %1 and id_ii = %2").arg(kRaw).arg(kWhite)),
                 paintReserve);

        receive({standRest}, "Склад ГП");
        // The white stand row, emptied by the first shipment, now holds only these 15.
        QCOMPARE(q(QStringLiteral("select count::float8 from stk_stocks.stock where id_stock = %1 and id_ii = %2 and id_ral = %3")
                       .arg(kGoods).arg(kStand).arg(kWhite)),
                 QString("15"));
    }

    // 12. The last 15 stands on a second shipment: every line shipped, the
    // request is "Отгружено".
    void lastShipmentClosesTheRequest()
    {
        QVERIFY(standRest);
        const int second = placeOnShipment({{kStand, 15}});
        // The second shipment request must have a higher id, so it really is a new one and not the
        // first reused.
        QVERIFY(second > shipment);
        ship(second);
        // Every line of the request has reached state 5 and the request itself state 1, the
        // "Отгружено" of the heading.
        QCOMPARE(q(QStringLiteral("select string_agg(distinct state::text, ',') from mnf_app.app_spec where id_app_doc = %1").arg(request)),
                 QString("5"));
        QCOMPARE(q(QStringLiteral("select state from mnf_app.app_doc where id = %1").arg(request)), QString("1"));
        // All 60 stands are shipped; the clamps show 22 shipped against 20 ordered.
        QCOMPARE(q(QStringLiteral("select string_agg(id_ii || ':' || cnt::float8 || ':' || shipped::float8, ',' order by id_ii) "
                                  "from mnf_app.app_spec_ship where id_app_doc = %1").arg(request)),
                 QString("404:60:60,405:20:22"));
        QCOMPARE(q(QStringLiteral("select count::float8 || '|' || reserve::float8 from stk_stocks.stock where id_stock = %1 and "
                                  "id_ii = %2 and id_ral = %3").arg(kGoods).arg(kStand).arg(kWhite)),
                 pair(0, 0));
        // the movement journal of the stands: in 45, out 45, in 15, out 15
        QCOMPARE(moves(kStand, kGoods), QString("45,-45,15,-15"));
        // every shift record of the request received ("ok")
        QCOMPARE(q(QStringLiteral("select string_agg(distinct ok, ',') from accounts_dep.smena where id_doc = %1").arg(request)),
                 QString("ok"));
        // Counts shift records over both requests, shipment lines over both shipments and every
        // journal movement since the run began.
        qInfo("request %d shipped: %s shift records, %s shipment lines, %s stock movements",
              request, qPrintable(q(QStringLiteral("select count(*) from accounts_dep.smena where id_doc in (%1, %2)").arg(request).arg(blanksRequest))),
              qPrintable(q(QStringLiteral("select count(*) from stk_stocks.spec_out where id_stock_out in (%1, %2)").arg(shipment).arg(second))),
              qPrintable(q(QStringLiteral("select count(*) from stk_stocks.stk_move where id > %1").arg(firstMove))));
    }

    // A surplus finished after the rest of its product was shipped: the
    // made-and-not-placed figure counts the shipped line as made, so the two
    // pieces can still be placed and the request closes.
    void surplusAfterItsOrderWasShipped()
    {
        // A separate request built straight in the database: 20 clamps already shipped in state 5
        // and a 2-piece surplus in state 3, made but not placed.
        const int doc = q("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) values (1, 3, current_date, "
                          "current_date + 5) returning id").section('\n', 0, 0).toInt();
        // Writing the shipment line for the 20 lets the made-and-not-placed figure count that line
        // as made. That is the situation this check depends on.
        q(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, accept, "
                         "accept_stock, state, is_surplus) values (%1, %2, 0, %3, 20, 20, 18, 12, true, 2, 5, 0), "
                         "(%1, %2, 0, %3, 2, 2, 18, 12, true, 2, 3, 1); "
                         "insert into mnf_app.app_spec_ship(id_app_doc, id_ii, id_ral, cnt, shipped) values (%1, %2, 0, 20, 20); "
                         // the 20 went out on a shipment line of their own
                         "with so as (insert into stk_stocks.stock_out(id_person, id_jur_pers, date_out, state) values "
                         "(3, 1, current_date, 1) returning id) insert into stk_stocks.spec_out(id_gds, id_stock_out, "
                         "cnt_gds, price, id_app_spec, id_app_doc, id_stock, id_ral, so_state) select %2, so.id, 20, 18, 0, "
                         "%1, %4, 0, 1 from so")
              .arg(doc).arg(kClamp).arg(kSheet).arg(kGoods));
        const double onHand = num(QStringLiteral("select sum(count) from stk_stocks.stock where id_stock = %1 and id_ii = %2")
                                      .arg(kGoods).arg(kClamp));
        // The 2 pieces are taken from whatever clamps are already in finished goods, since the
        // inserts above add nothing to stock.
        QVERIFY(onHand >= 2);
        // The offer for this request must be exactly 2. placeOnShipment checks that before
        // writing.
        const int late = placeOnShipment({{kClamp, 2}}, doc);
        QVERIFY2(errors().isEmpty(), qPrintable(errors().join('\n')));
        ship(late);
        // After shipping, both lines are in state 5, the request in state 1, and finished goods
        // hold 2 clamps fewer.
        QCOMPARE(q(QStringLiteral("select string_agg(state::text, ',' order by id) from mnf_app.app_spec where id_app_doc = %1").arg(doc)),
                 QString("5,5"));
        QCOMPARE(q(QStringLiteral("select state from mnf_app.app_doc where id = %1").arg(doc)), QString("1"));
        QCOMPARE(num(QStringLiteral("select sum(count) from stk_stocks.stock where id_stock = %1 and id_ii = %2").arg(kGoods).arg(kClamp)),
                 onHand - 2);
    }

    // Last: whatever the day wrote, stock, reserves, request lines and
    // shipments agree (the database's ledger check finds nothing).
    void theBooksHold()
    {
        // The ledger check's findings are joined as "kind: description" lines. An empty result
        // means stock, reserves, lines and shipments agree.
        const QString found = q(QStringLiteral("select coalesce(string_agg(kind || ': ' || description, E'\\n' "
                                               "order by kind, row_id), '') from public.stock_ledger_check()"));
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }
};

// QTEST_MAIN provides main(). The moc include below is needed because a Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(TestFactoryDay)
#include "tst_factory_day.moc"
