// Nothing half-written: every writing step of the screens, driven as a user
// drives it on the whole program, is run once for every statement it sends
// with that statement failing (for a sample, with the connection dropped
// there). After each failure the database equals its state before the step,
// the screen is still open with what was typed, and the next try works.
//
// The CI run covers every statement of every step listed here; with
// MELVIX_LONG_TESTS=1 every fault point also gets a dropped connection.

#include "fault_run.h"
#include <QTimer>
#include "shift/shift_fixture.h"

#include "platform/dbgrid.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "platform/lookup.h"
#include "production/current_production.h"
#include "production/issue.h"
#include "production/issue_list.h"
#include "production/master_requests.h"
#include "shift/material_use.h"
#include "timesheet/hour_sheet.h"
#include "timesheet/time_work_list.h"
#include "timesheet/time_work_edit.h"
#include "production/request_edit.h"
#include "production/request_line.h"
#include "production/request_list.h"
#include "production/request_spec.h"
#include "production/reservation.h"
#include "purchasing/purchase_edit.h"
#include "purchasing/purchase_line.h"
#include "purchasing/purchase_list.h"
#include "purchasing/purchase_price.h"
#include "purchasing/purchase_spec.h"
#include "reference/contractor_edit.h"
#include "reference/contractor_list.h"
#include "reference/item_list.h"
#include "reference/person_edit.h"
#include "reference/person_list.h"
#include "reference/process_edit.h"
#include "reference/process_list.h"
#include "shell/main_window.h"
#include "shipments/quantity.h"
#include "shipments/request_edit.h"
#include "shipments/ready_list.h"
#include "shipments/request_list.h"
#include "shipments/request_spec.h"
#include "warehouse/fg_receipt_edit.h"
#include "warehouse/fg_receipt_list.h"
#include "warehouse/fg_receipt_spec.h"
#include "warehouse/move.h"
#include "warehouse/receipt_edit.h"
#include "warehouse/receipt_line.h"
#include "warehouse/receipt_list.h"
#include "warehouse/receipt_spec.h"
#include "warehouse/stock_goods.h"
#include "warehouse/stock_raw.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QtTest>

using faulttest::FaultRun;
using platform::Seams;
using shifttest::box;
using shifttest::chooseEntry;
using shifttest::failStatement;

namespace {

// Finds the button by its caption under root and clicks it. Either failure is recorded with the
// caption as the message; QVERIFY2 then returns from this helper only, so the calling slot keeps
// running and its own later checks report what went wrong next.
void pressButton(QWidget *root, const QString &caption)
{
    // A missing button comes back as null; the check below turns that into a named failure instead
    // of passing null to the click.
    QAbstractButton *b = platform::findButton(root, caption);
    QVERIFY2(b, qPrintable(caption));
    // The click's boolean result is checked as well, so a button that is found but refuses the
    // click also fails with its caption.
    QVERIFY2(platform::click(b), qPrintable(caption));
}

// The next modal window runs body and is closed afterwards if still open.
void next(const std::function<void(QDialog *)> &body)
{
    // body is captured by value, so the handler keeps its own copy after the caller's
    // std::function is gone. The handler must be queued before the call that opens the window. The
    // callers' lambdas capture locals by reference and check their ran flags right after that
    // call, so they rely on the handler running inside it.
    Seams::onNextModal([body](QDialog *d) {
        body(d);
        // body often closes the window itself (by "Записать" or "Выход"), so closing happens only
        // if it is still shown. A platform form is closed through its own Close(); any other
        // dialog is rejected.
        if (d->isVisible()) {
            if (auto *f = qobject_cast<platform::TForm *>(d))
                f->Close();
            else
                d->reject();
        }
    });
}


// Returns false for a null box or a caption not in the list, so a caller's QVERIFY fails on
// either. Otherwise it selects the entry and emits activated itself, so handlers bound to a user's
// choice run as if the entry had been picked by hand.
bool chooseLookup(platform::DBLookupComboboxEh *box, const QString &caption)
{
    const int index = box ? box->findText(caption) : -1;
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    emit box->activated(index);
    return true;
}

// qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so only the
// exact value 1 turns on the long run; "yes" or "2" still give the short run.
bool longRun() { return qEnvironmentVariableIntValue("MELVIX_LONG_TESTS") == 1; }

} // namespace

// The fault test slots drive the whole program as a user would. program owns the started program
// and its database, faults replays each step with its statements failing in turn, and total times
// the whole run for the summary printed at the end.
class TestFaults : public QObject {
    Q_OBJECT
    shifttest::Program program;
    // Created only after a successful login in initTestCase, so it stays null when the database is
    // missing; cleanupTestCase checks it before printing.
    std::unique_ptr<FaultRun> faults;
    QElapsedTimer total;

    // Runs SQL straight on the test database through psql and returns its text output. It bypasses
    // the program, so the slots use it to set up rows and to read the outcome.
    QString q(const QString &sql) const { return program.db->psql(sql); }
    // Keeps only the text before the first newline, for example "12" out of "12\n13", and the
    // whole text when there is no newline. The slots use it to take an inserted id or a single
    // value.
    QString first(const QString &sql) const { return q(sql).section(u'\n', 0, 0); }

    // Packs a named action and its check after each failed try into a FaultRun step. afterFailure
    // defaults to empty, for steps whose window needs no check. The last field is FaultRun::kBoth
    // when longRun() is on and the literal 4 otherwise; this is the one setting that changes
    // between the short and the long run.
    FaultRun::Step step(const QString &name, std::function<void()> act, std::function<void()> afterFailure = {})
    {
        return {name, std::move(act), std::move(afterFailure), longRun() ? FaultRun::kBoth : 4};
    }

    // The lines of a shipment request, from "Маркетинг" (sales) or from
    // "Склад ГП (50)" → "Отгрузка" (warehouse); body runs inside them.
    void inShipmentLines(int shipment, bool warehouse, const std::function<void(QDialog *)> &body)
    {
        // Set only after body has finished inside the lines window. The QVERIFY at the end
        // therefore fails if any window in the chain did not open.
        bool ran = false;
        // Runs in the shipment list: it puts the list on the wanted request, then queues body for
        // the lines window that the grid's double click opens.
        auto list = [&](QDialog *) {
            QVERIFY(Form67->stock_out.Locate("id", shipment));
            next([&](QDialog *form69) {
                body(form69);
                ran = true;
            });
            // The double click opens the lines window with the request located above; the handler
            // queued just before receives it.
            emit Form67->ui.DBGridEh1->dblClick();
        };
        // Warehouse path: menu N14 opens the finished-goods window, whose "Отгрузка" opens the
        // same shipment list. The list handler is queued from inside that window's handler, so it
        // waits for the second modal and not the first.
        if (warehouse) {
            next([&](QDialog *form50) {
                next(list);
                pressButton(form50, "Отгрузка");
            });
            Form1->N14->trigger();
        } else {
            // Sales path: menu N32 opens the shipment list directly, so the list handler is queued
            // first.
            next(list);
            Form1->N32->trigger();
        }
        QVERIFY(ran);
    }

    // Queues a chooser answer: the next modal puts list on the row where field equals value and
    // presses "Выбрать". Callers queue it right before clicking the button that opens the chooser.
    void pickFrom(const QString &field, const QVariant &value, data::Dataset *list)
    {
        // The capture is by value because the handler runs after pickFrom has returned. field may
        // refer to a temporary built from a literal, and a reference to it would dangle by then.
        next([=](QDialog *d) {
            QVERIFY(list->Locate(field, value));
            pressButton(d, QStringLiteral("Выбрать"));
        });
    }

private slots:
    // Runs once before every slot. total starts first so the printed time includes login and
    // setup.
    void initTestCase()
    {
        total.start();
        // When the database is unavailable the whole test is skipped with its reason; a database
        // that is there but refuses the login is a real failure.
        if (!program.start("melvix-faults-test", true)) {
            if (!program.db || !program.db->available())
                MELVIX_NO_DB(program.db ? program.db->skipReason() : QStringLiteral("no test database"));
            QFAIL("login failed");
        }
        // Every slot starts from the shared fixture rows; slots that need a clean fixture again
        // reset it themselves.
        program.resetFixture();
        // The main window's handshake runs every 30 s as an action of its
        // own; fired inside a step's modal loop, its statements would be
        // counted as the step's and take the fault meant for the step's n-th
        // statement, and the step would then write in a run counted as
        // failed ("half-written"). The short run ends before it fires; the
        // long one (MELVIX_LONG_TESTS=1, about a minute) met it in some runs.
        QVERIFY(Form1 && Form1->Timer1);
        // The timer stays stopped for the whole run, so nothing but the step's own statements runs
        // while a step is being counted.
        Form1->Timer1->stop();
        // FaultRun works on the same database object as q(), so the rows the slots set up with SQL
        // are the state each step is compared against.
        faults = std::make_unique<FaultRun>(program.db.get());
        // The tables must be read before the first step runs. The count check below fails early if
        // fewer than 21 tables were read.
        faults->readTables();
        QVERIFY(faults->tableCount() > 20);
    }
    // Runs once after the last slot; the summary is printed only when the fault run was created.
    void cleanupTestCase()
    {
        if (faults)
            qInfo("fault run: %d actions, %d fault points (%d with the connection dropped) over %d tables, %lld ms",
                  faults->actions(), faults->points(), faults->drops(), faults->tableCount(),
                  static_cast<long long>(total.elapsed()));
        // Stopped even after a skip or failure in initTestCase, since cleanupTestCase still runs
        // then.
        program.stop();
    }
    // Runs before each slot, so the modal handlers, queued answers and messages of one slot do not
    // carry into the next.
    void init() { Seams::reset(); }

    // "Перемещение" on the raw stock: the move window's "Записать".
    void moveBetweenWarehouses()
    {
        // The lowest-id raw stock row of item 101 on warehouse 6; the move window is opened on it.
        const QString row = first("select id from stk_stocks.stock where id_stock = 6 and id_ii = 101 order by id limit 1");
        bool ran = false;
        next([&](QDialog *form36) {
            // The stock list must stand on the chosen row before "Перемещение" is pressed, because
            // the move window acts on the current row.
            QVERIFY(DataModule6->stock.Locate(QStringLiteral("id"), row.toInt()));
            next([&](QDialog *form73) {
                auto *target = platform::findByLabelAs<platform::DBLookupComboboxEh>(form73, "Склад прихода");
                QVERIFY(chooseLookup(target, "Склад сырья №2"));
                // "3,5" is typed with a comma as a user would type it; the check at the end reads
                // it back as 203.5 from the server.
                platform::typeInto(box(form73, "Кол-во для перемещения"), "3,5");
                // Each try presses "Записать" in the same open window. After every failed try the
                // window must still be open with the quantity and target as they were typed.
                faults->run(step("move", [&] { pressButton(form73, "Записать"); }, [&] {
                    QVERIFY(form73->isVisible());
                    QCOMPARE(box(form73, "Кол-во для перемещения")->text(), QString("3,5"));
                    QCOMPARE(target->currentText(), QString("Склад сырья №2"));
                }));
                // After the final, successful try the window has closed itself.
                QVERIFY(!form73->isVisible());
                ran = true;
            });
            pressButton(form36, "Перемещение");
        });
        Form36->openFromMenu();
        QVERIFY(ran);
        // The figure on the target warehouse is read after every failed try and the one successful
        // one, so a move written more than once, or in part, would change it.
        QCOMPARE(q("select count::numeric(20,1) from stk_stocks.stock where id_stock = 7 and id_ii = 101"), QString("203.5"));
    }

    // The planner's "Резерв" with the issue window's "Записать" (a part of
    // the line: the line is split), then the storekeeper's "Отгрузить".
    void reserveAndConfirmIssue()
    {
        // The request and its line are inserted directly, so the step starts from a known line of
        // 10 pieces in state 0.
        const QString request = first("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) "
                                      "values (2, 3, current_date, current_date + 7) returning id");
        const int line = first(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, "
                                              "cost_price) values (%1, 402, 201, 102, 10, 130, 90) returning id")
                                   .arg(request)).toInt();
        bool ran = false;
        // The products window is opened on the line's product by showProductLines; the handler
        // puts it on the new line.
        next([&](QDialog *form48) {
            QVERIFY(DataModule6->app_spec.Locate("id", line));
            bool inputKept = true;
            // The issue window's handler is queued inside the action. Each try presses "Резерв"
            // again and so opens a new issue window that needs its own handler.
            faults->run(step("reservation and issue", [&] {
                next([&](QDialog *form72) {
                    platform::typeInto(Form72->ui.Edit1, "4");
                    Form72->ui.cb_stock->setCurrentIndex(0);
                    if (Form72->ui.cb_ral_stock->isEnabled())
                        Form72->ui.cb_ral_stock->setCurrentIndex(0);
                    pressButton(form72, "Записать");
                    // The window stays open only when the try failed; only then is the typed
                    // quantity compared. inputKept is never reset, so one lost input stays
                    // reported.
                    if (form72->isVisible())
                        inputKept = Form72->ui.Edit1->text() == QStringLiteral("4");
                });
                pressButton(form48, "Резерв");
            }, [&] {
                QVERIFY(form48->isVisible());
                QVERIFY2(inputKept, "the issue window lost the typed quantity");
                // The line must still be there and locatable after a failed try, so the next try
                // acts on the same row.
                QVERIFY(DataModule6->app_spec.Locate("id", line));
            }));
            ran = true;
        });
        Form48->showProductLines(402, 0);
        QVERIFY(ran);
        // Reserving 4 of the 10 splits the line: by id, the original keeps 10 - 4 = 6 in state 0
        // and the new line holds 4 in state 1, giving "6:0,4:1". Any doubled or partial split
        // gives a different string.
        QCOMPARE(q(QStringLiteral("select string_agg(cnt::int || ':' || state, ',' order by id) from mnf_app.app_spec "
                                  "where id_app_doc = %1").arg(request)),
                 QString("6:0,4:1"));

        // The issue row made by the reservation is found through the request's lines and product
        // 102; zero would mean it was never written.
        const int issueRow = first(QStringLiteral("select s.id from stk_stocks.spec_out s join mnf_app.app_spec a on "
                                                  "a.id = s.id_app_spec where a.id_app_doc = %1 and s.id_gds = 102")
                                       .arg(request)).toInt();
        QVERIFY(issueRow > 0);
        ran = false;
        next([&](QDialog *form47) {
            faults->run(step("issue confirmation", [&] {
                // The row is located inside the action, so each try starts on the same issue row
                // whatever a failed try left current.
                QVERIFY(DataModule6->spec_out.Locate("id", issueRow));
                pressButton(form47, "Отгрузить");
            }, [&] { QVERIFY(form47->isVisible()); }));
            ran = true;
        });
        Form47->openFromWarehouse();
        QVERIFY(ran);
        // Only the reserved line of 4 is checked; after "Отгрузить" it must be in state 2.
        QCOMPARE(first(QStringLiteral("select state from mnf_app.app_spec where id_app_doc = %1 and cnt = 4").arg(request)),
                 QString("2"));
    }

    // A receipt order's specification: a line accepted at the averaged price
    // (double click), another deleted ("Удалить", answered Yes).
    void receiptLineAcceptAndDelete()
    {
        // A receipt order on warehouse 6 with a fixed accompanying document; its lines are added
        // by newLine with SQL.
        const QString order = first("insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) "
                                    "values (current_date, '0', 3, 6) returning id");
        const auto newLine = [&](const QString &count, const QString &price) {
            return first(QStringLiteral("insert into stk_stocks.spec_in (id_stock_in, id_gds, id_msm, cnt_gds, price) "
                                        "values (%1, 103, 1, %2, %3) returning id").arg(order, count, price)).toInt();
        };
        // Two lines: one of 10 at 120 to accept, one of 5 at 100 to delete.
        const int accepted = newLine("10", "120");
        const int deleted = newLine("5", "100");
        bool ran = false;
        next([&](QDialog *form37) {
            QVERIFY(DataModule6->stock_in.Locate("id", order.toInt()));
            next([&](QDialog *form38) {
                auto *grid = form38->findChild<platform::DBGridEh *>(QStringLiteral("DBGridEh1"));
                QVERIFY(grid);
                faults->run(step("receipt line acceptance", [&] {
                    // Double clicking a line accepts it; the line is located inside the action so
                    // every try acts on it.
                    QVERIFY(Form38->spec_in.Locate("id", accepted));
                    emit grid->dblClick();
                }, [&] { QVERIFY(form38->isVisible()); }));
                faults->run(step("receipt line deletion", [&] {
                    QVERIFY(Form38->spec_in.Locate("id", deleted));
                    // A failed try can stop before the question is asked and leave the Yes answer
                    // queued. Adding one only when none is pending keeps a spare answer from
                    // reaching a later question.
                    if (Seams::pendingAnswers() == 0)
                        Seams::answerNext(platform::idYes);
                    pressButton(form38, "Удалить");
                }, [&] { QVERIFY(form38->isVisible()); }));
                ran = true;
            });
            // The orders list must stand on the order (located above) when its grid is double
            // clicked, so the specification opens for it.
            emit form37->findChild<platform::DBGridEh *>(QStringLiteral("DBGridEh1"))->dblClick();
        });
        Form37->openFromStock();
        QVERIFY(ran);
        // Only the accepted line may be left, with accept true; a surviving deleted line or an
        // unaccepted line would add a second value to the string.
        QCOMPARE(q(QStringLiteral("select string_agg(accept::text, ',') from stk_stocks.spec_in where id_stock_in = %1").arg(order)),
                 QString("true"));
    }

    // Finished goods: a made line marked with "Принять", then the order's
    // "Сохранить" receives it at averaged cost.
    void finishedGoodsReceipt()
    {
        // A production request with one made line of 5, already accepted and in state 3, is the
        // line the receipt takes in.
        const QString doc = first("insert into mnf_app.app_doc (d_date, id_jur_person, id_person, state, m_id) "
                                  "values (now(), 1, 3, 0, 2) returning id");
        const QString line = first(QStringLiteral("insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, cnt, done, gds_price, "
                                                  "accept, state) values (%1, 404, 201, 5, 5, 40, true, 3) returning id").arg(doc));
        // An old shift record for that line, dated 400 days back, is added alongside it.
        q(QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, data, smena, time, ok, id_doc, "
                         "id_doc_item) values (9, 404, 15, 12, 5, current_date - 400, 1, 8, 'no', %1, %2)").arg(doc, line));
        // the other lines waiting for receipt are received already
        q("update mnf_app.app_spec set accept_stock = 2 where accept_stock <> 2 and state > 2 and id <> " + line);
        // The receipt order the line goes into, on department 4.
        const QString order = first("insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) "
                                    "values (current_date, '0', 2, 4) returning id");
        bool ran = false;
        next([&](QDialog *form50) {
            next([&](QDialog *form51) {
                // The finished-goods receipts list is put on the new order before its grid is
                // double clicked to open the order.
                QVERIFY(Form51->stock_in.Locate("id", order.toInt()));
                next([&](QDialog *form53) {
                    faults->run(step("finished goods marking", [&] {
                        QVERIFY(Form53->app_spec_in.Locate("id", line.toInt()));
                        // "Принять" marks the located line; locating it inside the action keeps
                        // each try on the same line.
                        pressButton(form53, "Принять");
                    }, [&] { QVERIFY(form53->isVisible()); }));
                    // "Сохранить" then takes the marked line into stock; on success the order
                    // window closes.
                    faults->run(step("finished goods receipt", [&] { pressButton(form53, "Сохранить"); },
                                     [&] { QVERIFY(form53->isVisible()); }));
                    QVERIFY(!form53->isVisible());
                    ran = true;
                });
                emit Form51->ui.DBGridEh1->dblClick();
            });
            pressButton(form50, "Приход");
        });
        Form50->openFromMenu();
        QVERIFY(ran);
        // The line ends with accept_stock 2 and bound to this order's id, for example "2|17" for
        // order 17.
        QCOMPARE(q("select accept_stock || '|' || id_stock_in from mnf_app.app_spec where id = " + line), "2|" + order);
    }

    // Shipment lines: "Добавить" → "Выбрать" → quantity and warehouse →
    // "Записать"; "Удалить"; and "Отгрузить" from the finished-goods stock.
    void shipmentLines()
    {
        // Builds a made, accepted production line of product 404 and its shipping row. cnt is used
        // for both cnt and done because %2 occurs twice. The state is 4 when placed is positive
        // and 3 otherwise. Returns the request id.
        const auto madeLine = [&](double cnt, double placed) {
            const QString doc = first("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) "
                                      "values (2, 12, current_date, current_date + 5) returning id");
            q(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, accept, "
                             "accept_stock, state) values (%1, 404, 201, 303, %2, %2, 310, true, 2, %3); "
                             "insert into mnf_app.app_spec_ship(id_app_doc, id_ii, id_ral, cnt, shipped) values (%1, 404, 201, %2, %4)")
                  .arg(doc).arg(cnt).arg(placed > 0 ? 4 : 3).arg(placed));
            return doc.toInt();
        };
        // A new shipment request dated tomorrow, for contractor 2 and person 12.
        const auto shipmentRequest = [&] {
            return first("insert into stk_stocks.stock_out(id_person, id_jur_pers, date_out) "
                         "values (12, 2, current_date + 1) returning id").toInt();
        };
        // Sets finished-goods stock of 404/201 on warehouse 4 to exactly 30 with 5 reserved, so
        // the final check can count what shipping took.
        q("delete from stk_stocks.stock where id_stock = 4 and id_ii = 404 and id_ral = 201; "
          "insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve, price) values (4, 404, 201, 30, 5, 250)");
        const int doc = madeLine(10, 0);
        const int shipment = shipmentRequest();
        // The first request goes through the sales path and is given a line by the add chain.
        inShipmentLines(shipment, false, [&](QDialog *form69) {
            bool inputKept = true;
            faults->run(step("shipment line add", [&] {
                // The whole chain is queued inside the action: the made-lines chooser, then the
                // quantity window. Each try opens the chain again.
                next([&](QDialog *form70) {
                    QVERIFY(Form70->app_spec.Locate("id_app_doc", doc));
                    next([&](QDialog *form71) {
                        auto *quantity = platform::findByLabelAs<QLineEdit>(form71, "Количество");
                        auto *warehouse = platform::findByLabelAs<platform::DBLookupComboboxEh>(form71, "Склад отгрузки ГП");
                        QVERIFY(quantity && warehouse);
                        platform::typeInto(quantity, "5");
                        bool chosen = false;
                        // The warehouse is chosen by the "Склад ГП - " prefix of its entry, taking
                        // the first match. chosen stops the loop and makes the check fail when
                        // nothing matches.
                        for (int i = 0; i < warehouse->count() && !chosen; ++i)
                            if (warehouse->itemText(i).startsWith(QStringLiteral("Склад ГП - "))) {
                                warehouse->setCurrentIndex(i);
                                emit warehouse->activated(i);
                                chosen = true;
                            }
                        QVERIFY(chosen);
                        pressButton(form71, "Записать");
                        // Still open means this try failed; only then is the typed quantity
                        // compared.
                        if (form71->isVisible())
                            inputKept = quantity->text() == QStringLiteral("5");
                    });
                    pressButton(form70, "Выбрать");
                });
                pressButton(form69, "Добавить");
            }, [&] {
                QVERIFY(form69->isVisible());
                QVERIFY2(inputKept, "the quantity window lost the typed quantity");
            }));
            // Exactly one line after the successful add; a failed try that wrote anything would
            // make it two.
            QCOMPARE(Form69->app_spec.RecordCount(), 1);
            faults->run(step("shipment line deletion", [&] {
                if (Seams::pendingAnswers() == 0)
                    Seams::answerNext(platform::idYes);
                pressButton(form69, "Удалить");
            }, [&] {
                QVERIFY(form69->isVisible());
                // A failed deletion must leave the one line in the window's dataset.
                QCOMPARE(Form69->app_spec.RecordCount(), 1);
            }));
            QVERIFY(Form69->app_spec.IsEmpty());
        });

        // A second request whose line of 5 has been placed: the issue row below ties shipment2 to
        // warehouse 4.
        const int placedDoc = madeLine(5, 5);
        const int shipment2 = shipmentRequest();
        q(QStringLiteral("insert into stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, id_app_spec, id_app_doc, "
                         "id_stock, id_ral) values (404, %1, 5, 310, 0, %2, 4, 201)").arg(shipment2).arg(placedDoc));
        // Opened through the finished-goods window, so "Отгрузить" runs from the warehouse's side.
        inShipmentLines(shipment2, true, [&](QDialog *form69) {
            faults->run(step("shipping", [&] { pressButton(form69, "Отгрузить"); }, [&] { QVERIFY(form69->isVisible()); }));
        });
        QCOMPARE(q(QStringLiteral("select so_state from stk_stocks.spec_out where id_stock_out = %1").arg(shipment2)), QString("1"));
        // Shipping the 5 takes them from both count and reserve: 30 - 5 = 25 and 5 - 5 = 0, so
        // "25|0". A repeated shipment would leave 20 or a negative reserve.
        QCOMPARE(q("select trim_scale(count) || '|' || trim_scale(reserve) from stk_stocks.stock where id_stock = 4 and "
                   "id_ii = 404 and id_ral = 201"), QString("25|0"));
    }

    // A shift record: "Запись" (counters, stock, time sheet, the record),
    // then a crew member and "Сохранить" (the output shared).
    void shiftRecordAndCrew()
    {
        using namespace shifttest;
        // The fixture is reset so the counters, stock and time sheet checked at the end start from
        // known values.
        program.resetFixture();
        const QDate today = QDate::currentDate();
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                platform::typeInto(box(form11, "Кол-во"), "4");
                platform::typeInto(box(form11, "Время"), "8");
                Form11->ui.DTimeP->setDate(today);
                // After a failed "Запись" nothing may be saved (RecordId stays 0). The save
                // button, the typed quantity, hours, worker and date must all stay as they were
                // for the next try.
                faults->run(step("shift record save", [&] { pressButton(form11, "Запись"); }, [&] {
                    QVERIFY(form11->isVisible());
                    QCOMPARE(Form11->RecordId, 0);
                    QVERIFY(Form11->ui.Button1->isEnabled());
                    QCOMPARE(box(form11, "Кол-во")->text(), QString("4"));
                    QCOMPARE(box(form11, "Время")->text(), QString("8"));
                    QCOMPARE(box(form11, "ФИО")->text(), kWorkerName);
                    QCOMPARE(Form11->ui.DTimeP->date(), today);
                }));
                // A positive id means the last try saved the record; the crew steps need it.
                QVERIFY(Form11->RecordId > 0);
                // pickWorker drives "Добавить" and the worker chooser; a failed try must leave the
                // crew list empty.
                faults->run(step("crew member add", [&] { pickWorker(form11, "Добавить", kCrewName); }, [&] {
                    QVERIFY(form11->isVisible());
                    QCOMPARE(Form11->fio_smena_gds.RecordCount(), 0);
                }));
                QCOMPARE(Form11->fio_smena_gds.RecordCount(), 1);
                // "Сохранить" spreads the output over the crew; after a failed try the one crew
                // member is still listed.
                faults->run(step("crew save", [&] { pressButton(form11, "Сохранить"); }, [&] {
                    QVERIFY(form11->isVisible());
                    QCOMPARE(Form11->fio_smena_gds.RecordCount(), 1);
                }));
                // The successful save closes the record window.
                QVERIFY(!form11->isVisible());
            });
        });
        // These are the values that one saved record of 4 with 8 hours and one crew save leave; a
        // record, stock change or sheet entry written twice or in part by a failed try would
        // change them.
        QCOMPARE(program.counters(), QString("4|4|0|0 s2"));
        QCOMPARE(program.stock(kMaterial), QString("92|42"));
        QCOMPARE(program.sheetDay(kCrewMate, 1, today), QString("8"));
    }

    // The journal's commands on a record: "Изменить" (worker and hours),
    // "Принять" (with material use), "Удалить".
    void shiftRecordCommands()
    {
        using namespace shifttest;
        // The fixture is reset again so the records inserted below are the only ones on the line.
        program.resetFixture();
        const int line = program.lineId();
        // Inserts a shift record and applies, by SQL, the counter and time-sheet updates that go
        // with it. The journal's commands then find the same state that a record written through
        // the window would leave.
        const auto record = [&](int worker, double qty, int hours) {
            const int id = first(QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, "
                                                "smena, time, ok, id_doc, id_doc_item, id_gds_use) values (%1, %2, 9001, 3.5, "
                                                "%3, 0, current_date, 1, %4, 'no', 9001, %5, 9101) returning id")
                                     .arg(worker).arg(kProduct).arg(qty).arg(hours).arg(line)).toInt();
            q(QStringLiteral("update mnf_app.app_spec set done = done + %1 where id = %2; update "
                             "mnf_proc_tech.tp_operation set done = done + %1 where app_spec_id = %2 and operation_id = "
                             "9001; select accounts_dep.h_tabel_refresh_day(%3, 1, current_date)")
                  .arg(qty).arg(line).arg(worker));
            return id;
        };
        // One record to change, one to accept (worker kWorker), one to delete (kCrewMate).
        const int changed = record(kWorker, 2, 4);
        const int accepted = record(kWorker, 3, 2);
        // A material use of 6 for the record to be accepted; the check at the end expects
        // "Принять" to carry it into the record.
        q(QStringLiteral("insert into accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use) values (%1, 9101, 6)")
              .arg(accepted));
        const int deleted = record(kCrewMate, 1, 1);
        inJournal([&](QDialog *journal) {
            QVERIFY(DataModule6->Smena1.Locate("id", changed));
            // Registered with Seams::onNextModal itself, so nothing closes the record window for
            // the test; the check below requires "Запись" to have closed it.
            Seams::onNextModal([&](QDialog *form11) {
                // The worker is switched with "Выбрать ФИО" and the hours set to 6 before the save
                // is tried.
                pickWorker(form11, "Выбрать ФИО", kCrewName);
                platform::typeInto(box(form11, "Время"), "6");
                faults->run(step("shift record change", [&] { pressButton(form11, "Запись"); }, [&] {
                    QVERIFY(form11->isVisible());
                    QCOMPARE(box(form11, "ФИО")->text(), kCrewName);
                    QCOMPARE(box(form11, "Время")->text(), QString("6"));
                }));
                QVERIFY(!form11->isVisible());
            });
            pressButton(journal, "Изменить");

            faults->run(step("shift record acceptance", [&] {
                // Located inside the action, so each try accepts the same record.
                QVERIFY(DataModule6->Smena1.Locate("id", accepted));
                pressButton(journal, "Принять");
            }, [&] { QVERIFY(journal->isVisible()); }));

            faults->run(step("shift record deletion", [&] {
                QVERIFY(DataModule6->Smena1.Locate("id", deleted));
                if (Seams::pendingAnswers() == 0)
                    Seams::answerNext(platform::idYes);
                pressButton(journal, "Удалить");
            }, [&] {
                QVERIFY(journal->isVisible());
                // A failed deletion must leave the record in the journal.
                QVERIFY(DataModule6->Smena1.Locate("id", deleted));
            }));
        });
        // The changed record must carry the new worker's id and 6 hours, read straight from the
        // server.
        QCOMPARE(q(QStringLiteral("select w_id || '|' || time from accounts_dep.smena where id = %1").arg(changed)),
                 QString("15|6"));
        // 6 is the material use inserted above for this record, taken over by "Принять".
        QCOMPARE(q(QStringLiteral("select f_gds_qty_use::float8 from accounts_dep.smena where id = %1").arg(accepted)),
                 QString("6"));
        QCOMPARE(q(QStringLiteral("select count(*) from accounts_dep.smena where id = %1").arg(deleted)), QString("0"));
    }

    // A production request: the header's "Записать" (a new request), a new
    // line's "Записать" and the line's "Удалить".
    void productionRequest()
    {
        // The new header is found by its outgoing date, the 2027-03-20 set in the header window
        // below; before holds the highest id of such requests from earlier runs.
        const QString newest = QStringLiteral("select coalesce(max(id), 0) from mnf_app.app_doc where d_out = '2027-03-20'");
        const int before = q(newest).toInt();
        bool ran = false;
        // The first modal is the requests list (Form41) opened by menu N17; it is reached through
        // its global.
        next([&](QDialog *) {
            next([&](QDialog *form43) {
                // The choosers are queued right before the buttons that open them: workers before
                // Button5, contractors before Button3.
                pickFrom("s_caption", "Сидоров А.Н.", &DataModule6->workers);
                platform::click(Form43->ui.Button5);
                pickFrom("s_caption", "ТехноПром", &DataModule6->jur_person);
                platform::click(Form43->ui.Button3);
                Form43->ui.DateTimePicker1->setDate(QDate(2027, 3, 1));
                Form43->ui.DateTimePicker2->setDate(QDate(2027, 3, 20));
                // After a failed "Записать" the header window stays open with the chosen
                // contractor, worker and date unchanged.
                faults->run(step("production request header", [&] { pressButton(form43, "Записать"); }, [&] {
                    QVERIFY(form43->isVisible());
                    QCOMPARE(Form43->ui.Edit1->text(), QString("АО «ТехноПром»"));
                    QCOMPARE(Form43->ui.Edit2->text(), QString("Сидоров А.Н."));
                    QCOMPARE(Form43->ui.DateTimePicker2->date(), QDate(2027, 3, 20));
                }));
                QVERIFY(!form43->isVisible());
            });
            pressButton(Form41, "Добавить");
            // A new id above before shows that the header was written exactly by the successful
            // try.
            const int request = q(newest).toInt();
            QVERIFY(request > before);
            // The list must stand on the new request before openSpecification opens its lines.
            QVERIFY(DataModule6->app_doc.Locate("id", request));
            next([&](QDialog *form42) {
                next([&](QDialog *form44) {
                    // The items chooser is queued before Button5, which opens it.
                    next([&](QDialog *form3) {
                        QVERIFY(DataModule6->inventory_items.Locate("marka", "Кронштейн КР-100"));
                        pressButton(form3, "Выбрать");
                    });
                    platform::click(Form44->ui.Button5);
                    platform::typeInto(Form44->ui.Edit3, "2,5");
                    platform::typeInto(Form44->ui.Edit1, "100");
                    Form44->ui.LCB_ral->setCurrentIndex(Form44->ui.LCB_ral->findText("RAL 5005 синий"));
                    // After a failed try the line window keeps the item, quantity, price and
                    // colour as chosen.
                    faults->run(step("production request line", [&] { pressButton(form44, "Записать"); }, [&] {
                        QVERIFY(form44->isVisible());
                        QCOMPARE(Form44->ui.Edit2->text(), QString("Кронштейн КР-100"));
                        QCOMPARE(Form44->ui.Edit3->text(), QString("2,5"));
                        QCOMPARE(Form44->ui.Edit1->text(), QString("100"));
                        QCOMPARE(Form44->ui.LCB_ral->currentText(), QString("RAL 5005 синий"));
                    }));
                    QVERIFY(!form44->isVisible());
                });
                pressButton(form42, "Добавить");
                // One line after the add; the deletion below must bring it to none.
                QCOMPARE(Form42->app_spec.RecordCount(), 1);
                faults->run(step("production request line deletion", [&] {
                    if (Seams::pendingAnswers() == 0)
                        Seams::answerNext(platform::idYes);
                    pressButton(form42, "Удалить");
                }, [&] {
                    QVERIFY(form42->isVisible());
                    QCOMPARE(Form42->app_spec.RecordCount(), 1);
                }));
                QVERIFY(Form42->app_spec.IsEmpty());
            });
            // Opens the lines of the request located above; the handler queued before it receives
            // that window.
            Form41->openSpecification();
            ran = true;
        });
        // Menu N17 opens the requests list; the handler chain above runs inside this call.
        Form1->N17->trigger();
        QVERIFY(ran);
    }

    // A purchase request: the header's "Записать", a line's "Записать", its
    // quantity, the line put into purchasing (double click) and the request
    // closed ("Выход", answered Yes), and a draft deleted.
    void purchaseSteps()
    {
        bool ran = false;
        next([&](QDialog *) {
            next([&](QDialog *form61) {
                // The worker chooser is queued before Button5 and the contractor chooser before
                // Button3, each clicked right after.
                pickFrom("s_caption", "Сидоров А.Н.", &DataModule6->workers);
                platform::click(Form61->ui.Button5);
                pickFrom("s_caption", "ТехноПром", &DataModule6->jur_person);
                platform::click(Form61->ui.Button3);
                Form61->ui.DateTimePicker1->setDate(QDate(2027, 4, 2));
                // A failed header save keeps the window open with contractor, worker and date
                // unchanged.
                faults->run(step("purchase request header", [&] { pressButton(form61, "Записать"); }, [&] {
                    QVERIFY(form61->isVisible());
                    QCOMPARE(Form61->ui.Edit1->text(), QString("АО «ТехноПром»"));
                    QCOMPARE(Form61->ui.Edit2->text(), QString("Сидоров А.Н."));
                    QCOMPARE(Form61->ui.DateTimePicker1->date(), QDate(2027, 4, 2));
                }));
            });
            pressButton(Form60, "Добавить");
            // Taken as the newest purchase request, which the list is then put on.
            const int request = q("select max(id) from stk_purchase.purchase_doc").toInt();
            QVERIFY(Form60->purchase_doc.Locate("id", request));
            next([&](QDialog *form62) {
                next([&](QDialog *form63) {
                    next([&](QDialog *form3) {
                        QVERIFY(DataModule6->inventory_items.Locate("marka", "Уголок 25х25х3"));
                        pressButton(form3, "Выбрать");
                    });
                    platform::click(Form63->ui.Button5);
                    platform::typeInto(platform::findByLabelAs<QLineEdit>(form63, "Количество"), "10");
                    platform::typeInto(platform::findByLabelAs<QLineEdit>(form63, "Цена"), "55,5");
                    faults->run(step("purchase line", [&] { pressButton(form63, "Записать"); }, [&] {
                        QVERIFY(form63->isVisible());
                        QCOMPARE(platform::findByLabelAs<QLineEdit>(form63, "Количество")->text(), QString("10"));
                        QCOMPARE(platform::findByLabelAs<QLineEdit>(form63, "Цена")->text(), QString("55,5"));
                    }));
                });
                pressButton(form62, "Добавить");
                QCOMPARE(Form62->purchase_spec.RecordCount(), 1);
                // The id of the line added through the window, kept for the quantity steps below.
                const int kept = Form62->purchase_spec.FieldByName("id").AsInteger();
                // A second line is inserted directly to be deleted; closing and opening the
                // dataset makes it show in the window.
                const int extra = first(QStringLiteral("insert into stk_purchase.purchase_spec(id_purchase_doc, id_gds, cnt, "
                                                       "cnt_need, gds_price, state) values (%1, 101, 5, 5, 10, 0) returning id")
                                            .arg(request)).toInt();
                Form62->purchase_spec.Close();
                Form62->purchase_spec.Open();
                faults->run(step("purchase line deletion", [&] {
                    QVERIFY(Form62->purchase_spec.Locate("id", extra));
                    if (Seams::pendingAnswers() == 0)
                        Seams::answerNext(platform::idYes);
                    pressButton(form62, "Удалить");
                }, [&] {
                    QVERIFY(form62->isVisible());
                    // A failed deletion must leave both lines.
                    QCOMPARE(Form62->purchase_spec.RecordCount(), 2);
                }));
                QCOMPARE(Form62->purchase_spec.RecordCount(), 1);
                // The list is put back on the kept line, which the quantity and purchasing steps
                // act on.
                QVERIFY(Form62->purchase_spec.Locate("id", kept));
                // The quantity window is queued before the grid's edit button opens it.
                next([&](QDialog *form66) {
                    auto *quantity = platform::findByLabelAs<QLineEdit>(form66, "Кол-во");
                    platform::typeInto(quantity, "12,25");
                    faults->run(step("purchase line quantity", [&] { pressButton(form66, "Записать"); }, [&] {
                        QVERIFY(form66->isVisible());
                        QCOMPARE(quantity->text(), QString("12,25"));
                    }));
                });
                emit Form62->ui.DBGridEh1->editButtonClick(1);
                // The double click puts the current line into purchasing; a failed try leaves the
                // window open.
                faults->run(step("purchase line into purchasing", [&] { emit Form62->ui.DBGridEh1->dblClick(); },
                                 [&] { QVERIFY(form62->isVisible()); }));
                // "Выход" asks whether to close the request; the answer is Yes, queued once as in
                // the other steps.
                faults->run(step("purchase request closing", [&] {
                    if (Seams::pendingAnswers() == 0)
                        Seams::answerNext(platform::idYes);
                    pressButton(form62, "Выход");
                }, [&] { QVERIFY(form62->isVisible()); }));
            });
            emit Form60->ui.DBGridEh1->dblClick();
            // The request is closed (state 1) after the successful "Выход".
            QCOMPARE(q(QStringLiteral("select state from stk_purchase.purchase_doc where id = %1").arg(request)), QString("1"));
            // "12,25" typed comes back from the server as 12.250000 with the line in state 1; one
            // row only, since the extra line was deleted.
            QCOMPARE(q(QStringLiteral("select cnt || '|' || state from stk_purchase.purchase_spec where id_purchase_doc = %1")
                           .arg(request)), QString("12.250000|1"));

            // A draft request with one line, inserted directly; the list is reopened so that it
            // shows.
            const int draft = first("insert into stk_purchase.purchase_doc(id_jur_person, id_person, d_in) values (3, 3, "
                                    "current_date) returning id").toInt();
            q(QStringLiteral("insert into stk_purchase.purchase_spec(id_purchase_doc, id_gds, cnt, cnt_need, gds_price, state) "
                             "values (%1, 101, 5, 5, 10, 0)").arg(draft));
            Form60->purchase_doc.Close();
            Form60->purchase_doc.Open();
            faults->run(step("purchase request deletion", [&] {
                QVERIFY(Form60->purchase_doc.Locate("id", draft));
                if (Seams::pendingAnswers() == 0)
                    Seams::answerNext(platform::idYes);
                pressButton(Form60, "Удалить");
            }, [&] { QVERIFY(Form60->isVisible()); }));
            ran = true;
        });
        // Menu N31 opens the purchase requests list; every step above runs inside this call.
        Form1->N31->trigger();
        QVERIFY(ran);
    }

    // The master's requests: a line reserved whole by a double click, and
    // "Очистить работы" on the shift line (its records, counters, material
    // and time sheet undone).
    void masterReservationAndClearing()
    {
        using namespace shifttest;
        // Fresh fixture; items 7010 (product) and 7011 (material, 20 in stock on warehouse 6) are
        // recreated so their rows start clean.
        program.resetFixture();
        q("delete from stk_stocks.stock where id_ii in (7010, 7011); "
          "delete from cmn_inventory_items.inventory_items where id in (7010, 7011); "
          "insert into cmn_inventory_items.inventory_items(id, marka, id_type, id_msm, massa, ral, ral_cons, cost_price) "
          "values (7010, 'Изделие 7010', 2, 4, 0.5, false, 0, 0), (7011, 'Материал 7011', 0, 1, 0.25, false, 0, 33); "
          "insert into stk_stocks.stock(id_stock, id_ii, count, reserve, price) values (6, 7011, 20, 0, 10)");
        // A process for 7010 that uses 7011, with one operation, so the line below can be
        // reserved.
        const QString proc = first("insert into mnf_proc_tech.proc_tech(s_caption, id_inventory_items, id_gds) "
                                   "values ('ТП 7010', 7010, 7011) returning id");
        q("insert into mnf_operation.operation(id_proc_tech, id_type, price, id_inventory_items, orderby) values (" + proc
          + ", 1, 2, 7010, 1)");
        const QString doc = first("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) values (2, 3, "
                                  "current_date, current_date + 7) returning id");
        // A line of 10 pieces of 7010 in a new request; the double click below reserves it whole.
        const int line = first("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price) "
                               "values (" + doc + ", 7010, 0, 7011, 10, 130, 90) returning id").toInt();
        const int shiftLine = program.lineId();
        // A shift record of 4 on the fixture line, with the counters, material stock (8 taken from
        // count and reserve of item 9101) and time sheet set as a saved record leaves them.
        // "Очистить работы" must undo all of these.
        q(QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, time, ok, "
                         "id_doc, id_doc_item, id_gds_use) values (%1, %2, 9001, 3.5, 4, 0, current_date, 1, 6, 'no', 9001, "
                         "%3, 9101); update mnf_app.app_spec set done = 4 where id = %3; update mnf_proc_tech.tp_operation "
                         "set done = 4 where app_spec_id = %3 and operation_id = 9001; update stk_stocks.stock set "
                         "count = count - 8, reserve = reserve - 8 where id_ii = 9101 and id_stock = 6; "
                         "select accounts_dep.h_tabel_refresh_day(%1, 1, current_date)")
              .arg(kWorker).arg(kProduct).arg(shiftLine));
        bool ran = false;
        next([&](QDialog *form55) {
            faults->run(step("master's reservation", [&] {
                QVERIFY(Form55->app_spec.Locate("id", line));
                // The double click reserves the located line whole; locating it inside the action
                // keeps every try on it.
                emit Form55->ui.DBGridEh1->dblClick();
            }, [&] { QVERIFY(form55->isVisible()); }));
            faults->run(step("master's clearing", [&] {
                QVERIFY(Form55->app_spec.Locate("id", shiftLine));
                if (Seams::pendingAnswers() == 0)
                    Seams::answerNext(platform::idYes);
                // Clearing asks first; Yes is queued only if no answer is left from a failed try.
                pressButton(form55, "Очистить работы");
            }, [&] { QVERIFY(form55->isVisible()); }));
            ran = true;
        });
        // The master's requests window is opened through platform::runAction, which wraps the
        // call.
        platform::runAction([] { Form55->showFromJournal(); });
        QVERIFY(ran);
        // The reserved line ends in state 1 and accepted.
        QCOMPARE(q(QStringLiteral("select state || '|' || accept from mnf_app.app_spec where id = %1").arg(line)),
                 QString("1|true"));
        // The reserve that the reservation leaves on material 7011.
        QCOMPARE(q("select reserve::float8 from stk_stocks.stock where id_ii = 7011"), QString("5"));
        // With the only record cleared, counters go back to zero, the material back to its fixture
        // level and the record count to 0.
        QCOMPARE(program.counters(), QString("0|0|0|0 s2"));
        QCOMPARE(program.stock(kMaterial), QString("100|50"));
        QCOMPARE(program.records(), 0);
    }

    // Material use of a saved record: "Запись" on "Материал".
    void materialUse()
    {
        using namespace shifttest;
        program.resetFixture();
        // A saved record of 5 on the fixture line, inserted directly, whose material use is then
        // entered.
        const int record = first(QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, "
                                                "smena, time, ok, id_doc, id_doc_item, id_gds_use) values (%1, %2, 9001, "
                                                "3.5, 5, 0, current_date, 1, 8, 'no', 9001, %3, 9101) returning id")
                                     .arg(kWorker).arg(kProduct).arg(program.lineId())).toInt();
        bool ran = false;
        next([&](QDialog *d) {
            // The material is picked by its entry text before the use of 7 is typed.
            QVERIFY(chooseEntry(platform::findByLabelAs<QComboBox>(d, "ТМЦ"), "Лист тест"));
            QLineEdit *qty = box(d, "Расход");
            platform::typeInto(qty, "7");
            faults->run(step("material use", [&] { pressButton(d, "Запись"); }, [&] {
                QVERIFY(d->isVisible());
                QCOMPARE(qty->text(), QString("7"));
            }));
            ran = true;
        });
        // Opens the material window for that record, its product and quantity 5.
        Form24->openForRecord(record, kProduct, 5);
        QVERIFY(ran);
        // The sum over all use rows of the record must be exactly 7; a use written twice would
        // give 14.
        QCOMPARE(q(QStringLiteral("select sum(f_qty_use)::float8 from accounts_dep.smena_gds_use where id_smena = %1")
                       .arg(record)), QString("7"));
    }

    // Time-rate work of a day: an entry's "Записать" and its "Удалить".
    void timeRateWork()
    {
        // An employee reachable through the staff position, department and role joins; the lowest
        // id is taken.
        const int worker = first("select p.id from cmn_contractor.person p join hrms_staffpos.staffpos s on "
                                 "s.id = p.id_staffpos join cmn_department.department d on d.id = p.id_department join "
                                 "adm_role.roles r on r.id = p.id_role where p.b_employee order by p.id limit 1").toInt();
        // A nomenclature entry that has a department; the lowest id is taken.
        const int kind = first("select n.id from cmn_inventory_items.nomenclature n join cmn_department.department d "
                               "on d.id = n.id_department order by n.id limit 1").toInt();
        QVERIFY(worker > 0 && kind > 0);
        // Norm 7777 gets price 100, and entries of 2030 are removed so the day starts empty.
        q("update accounts_dep.norm set price = 100 where o_id = 7777; delete from accounts_dep.fatigue where i_year = 2030");
        bool ran = false;
        next([&](QDialog *form76) {
            next([&](QDialog *entry) {
                // The worker chooser is queued before ButtonWorker and the nomenclature chooser
                // before ButtonNom.
                pickFrom("id", worker, &DataModule6->workers);
                platform::click(Form77->ui.ButtonWorker);
                pickFrom("id", kind, &DataModule6->nomenclature);
                platform::click(Form77->ui.ButtonNom);
                Form77->ui.cb_type_work->setCurrentIndex(Form77->ui.cb_type_work->findText("хоз. работы"));
                platform::typeInto(Form77->ui.Edit6, "6");
                // A failed save keeps the hours and the type of work as they were set.
                faults->run(step("time-rate work save", [&] { pressButton(entry, "Записать"); }, [&] {
                    QVERIFY(entry->isVisible());
                    QCOMPARE(Form77->ui.Edit6->text(), QString("6"));
                    QCOMPARE(Form77->ui.cb_type_work->currentText(), QString("хоз. работы"));
                }));
            });
            pressButton(form76, "Добавить");
            // One entry after the add; the deletion must bring it to none.
            QCOMPARE(Form76->fatigue.RecordCount(), 1);
            faults->run(step("time-rate work deletion", [&] {
                if (Seams::pendingAnswers() == 0)
                    Seams::answerNext(platform::idYes);
                pressButton(form76, "Удалить");
            }, [&] {
                QVERIFY(form76->isVisible());
                QCOMPARE(Form76->fatigue.RecordCount(), 1);
            }));
            QCOMPARE(Form76->fatigue.RecordCount(), 0);
            ran = true;
        });
        // Opens the day 2030-06-12; the handler chain above runs inside this call.
        Form76->openForDate(QDate(2030, 6, 12));
        QVERIFY(ran);
        // Day 12 of June 2030 for that worker and type 7777 must read 0 again once the entry is
        // deleted.
        QCOMPARE(q(QStringLiteral("select d12 from accounts_dep.h_tabel where w_id = %1 and i_type = 7777 and month = 6 "
                                  "and year = 2030 and i_night = 0").arg(worker)), QString("0"));
    }

    // The hour time sheet's "Перестроить" over a month whose sheet is stale.
    void timeSheetRebuild()
    {
        // Two records for the first employee, 8 hours on the 5th and 7 on the 6th of August 2030,
        // while the sheet holds a stale 1 on the 5th.
        const int worker = first("select id from cmn_contractor.person where b_employee order by id limit 1").toInt();
        q(QStringLiteral("insert into accounts_dep.smena(w_id, i_id, o_id, data, smena, time, kol_vo, brak, cena) values "
                         "(%1, 401, 1, '2030-08-05', 1, 8, 10, 0, 1), (%1, 401, 1, '2030-08-06', 1, 7, 10, 0, 1); "
                         "insert into accounts_dep.h_tabel(w_id, month, year, smena, i_type, d5) values (%1, 8, 2030, 1, 0, 1)")
              .arg(worker));
        bool ran = false;
        // Menu N27 opens the journal; its menu N13 opens the time-sheet window, which is reached
        // through Form19.
        next([&](QDialog *journal) {
            next([&](QDialog *) {
                Form19->ui.ComboBox2->setCurrentText("2030");
                Form19->ui.ComboBox1->setCurrentIndex(7);
                // After a failed rebuild the window stays open and the sheet's dataset is still
                // open and holds the worker.
                faults->run(step("time sheet rebuild", [&] { pressButton(Form19, "Перестроить"); }, [&] {
                    QVERIFY(Form19->isVisible());
                    QVERIFY(DataModule6->H_Tabel_1.Active());
                    QVERIFY(DataModule6->H_Tabel_1.Locate("w_id", worker));
                }));
                ran = true;
            });
            Form45->N13->trigger();
            // The journal is closed by hand once the time-sheet window has been handled.
            journal->reject();
        });
        Form1->N27->trigger();
        QVERIFY(ran);
        // The rebuild must replace the stale 1 with the records' hours: 8 on the 5th and 7 on the
        // 6th, so "8|7".
        QCOMPARE(q(QStringLiteral("select d5 || '|' || d6 from accounts_dep.h_tabel where w_id = %1 and month = 8 and "
                                  "year = 2030 and i_type = 0 and smena = 1").arg(worker)), QString("8|7"));
    }

    // A reference directory (every one shares these steps): the edit
    // screen's "Записать" in add and in change mode, and the list's
    // "Удалить".
    void referenceEditAndDelete()
    {
        // The contractors dataset that the list shows; the new entry is looked up in it by full
        // name.
        data::Dataset &list = DataModule6->jur_person;
        bool ran = false;
        next([&](QDialog *d) {
            next([&](QDialog *e) {
                platform::typeInto(box(e, "Полное ниамен."), "ООО «Рога и копыта»");
                platform::typeInto(box(e, "ИНН"), "7700000001");
                // A failed add keeps the full name and tax number as typed.
                faults->run(step("reference add", [&] { pressButton(e, "Записать"); }, [&] {
                    QVERIFY(e->isVisible());
                    QCOMPARE(box(e, "Полное ниамен.")->text(), QString("ООО «Рога и копыта»"));
                    QCOMPARE(box(e, "ИНН")->text(), QString("7700000001"));
                }));
            });
            pressButton(d, "Добавить");
            // The list must now hold the new entry and stand on it for the change below.
            QVERIFY(list.Locate("s_full_caption", "ООО «Рога и копыта»"));
            next([&](QDialog *e) {
                // The name with apostrophes puts quote characters into the text that is written.
                platform::typeInto(box(e, "Наименование"), "Рога'и'копыта");
                faults->run(step("reference change", [&] { pressButton(e, "Записать"); }, [&] {
                    QVERIFY(e->isVisible());
                    QCOMPARE(box(e, "Наименование")->text(), QString("Рога'и'копыта"));
                }));
            });
            // after a pick the list keeps the caption "Выбрать" for it
            QAbstractButton *change = platform::findButton(d, "Изменить");
            QVERIFY(platform::click(change ? change : platform::findButton(d, "Выбрать")));
            // The entry is located inside the action, so each try deletes the same row.
            faults->run(step("reference deletion", [&] {
                QVERIFY(list.Locate("s_full_caption", "ООО «Рога и копыта»"));
                if (Seams::pendingAnswers() == 0)
                    Seams::answerNext(platform::idYes);
                pressButton(d, "Удалить");
            }, [&] {
                QVERIFY(d->isVisible());
                QVERIFY(list.Locate("s_full_caption", "ООО «Рога и копыта»"));
            }));
            ran = true;
        });
        Form34->openFromMenu();
        QVERIFY(ran);
        // No contractor with the tax number may remain once the deletion succeeds.
        QCOMPARE(q("select count(*) from cmn_contractor.jur_person where s_inn = '7700000001'"), QString("0"));
    }

    // A receipt order entered by hand: the header's "Записать" (a new
    // order), then a line's "Записать".
    void receiptOrderEntry()
    {
        // Picks an entry of the lookup box found by its label; false when the box or the entry is
        // missing.
        const auto chooseWarehouse = [](QWidget *w, const QString &label, const QString &name) {
            auto *box = platform::findByLabelAs<platform::DBLookupComboboxEh>(w, label);
            return chooseLookup(box, name);
        };
        bool ran = false;
        next([&](QDialog *form37) {
            next([&](QDialog *form39) {
                // Contractor 4 is picked through the "..." chooser; the check after a failure
                // expects its caption in the field.
                pickFrom("id", 4, &DataModule6->jur_person);
                pressButton(form39, "...");
                QVERIFY(chooseWarehouse(form39, "Склад", "Склад сырья №2"));
                platform::typeInto(box(form39, "Сопроводит. док-т"), "0077");
                faults->run(step("receipt order header", [&] { pressButton(form39, "Записать"); }, [&] {
                    QVERIFY(form39->isVisible());
                    QCOMPARE(box(form39, "Контрагент")->text(), QString("ООО «Лакокраска»"));
                    QCOMPARE(box(form39, "Сопроводит. док-т")->text(), QString("0077"));
                }));
            });
            pressButton(form37, "Добавить");
            // The newest order with the typed document "0077" is the one just written.
            const int order = first("select max(id) from stk_stocks.stock_in where id_accomp_doc = '0077'").toInt();
            QVERIFY(DataModule6->stock_in.Locate("id", order));
            next([&](QDialog *form38) {
                // The whole "Добавить": the line window's save and the lines
                // and totals read again afterwards.
                bool inputKept = true;
                // The line window and the items chooser are queued inside the action, since each
                // try of "Добавить" opens them again.
                faults->run(step("receipt order line", [&] {
                    next([&](QDialog *form40) {
                        next([&](QDialog *form3) {
                            QVERIFY(DataModule6->inventory_items.Locate("id", 104));
                            pressButton(form3, "Выбрать");
                        });
                        pressButton(form40, "...");
                        platform::typeInto(box(form40, "Количество"), "12,5");
                        platform::typeInto(box(form40, "Цена"), "56,4");
                        pressButton(form40, "Записать");
                        // Still open means the save failed; only then is the typed input compared.
                        if (form40->isVisible())
                            inputKept = box(form40, "Количество")->text() == QStringLiteral("12,5")
                                        && box(form40, "Цена")->text() == QStringLiteral("56,4");
                    });
                    pressButton(form38, "Добавить");
                }, [&] {
                    QVERIFY(form38->isVisible());
                    QVERIFY2(inputKept, "the line window lost what was typed");
                    // After a failed try the order has no lines in the window.
                    QCOMPARE(Form38->spec_in.RecordCount(), 0);
                }));
                QCOMPARE(Form38->spec_in.RecordCount(), 1);
            });
            emit form37->findChild<platform::DBGridEh *>(QStringLiteral("DBGridEh1"))->dblClick();
            ran = true;
        });
        Form37->openFromStock();
        QVERIFY(ran);
        // Exactly one line of item 104 in the "0077" orders; a repeated write would count two.
        QCOMPARE(q("select count(*) from stk_stocks.spec_in s join stk_stocks.stock_in o on o.id = s.id_stock_in "
                   "where o.id_accomp_doc = '0077' and s.id_gds = 104"), QString("1"));
    }

    // Finished goods: a new receipt order's "Записать", and a move from the
    // finished-goods stock.
    void finishedGoodsOrderAndMove()
    {
        bool ran = false;
        next([&](QDialog *form50) {
            next([&](QDialog *form51) {
                next([&](QDialog *form54) {
                    // The source department and the target warehouse are chosen by their captions;
                    // a failed save must keep both.
                    auto *from = platform::findByLabelAs<platform::DBLookupComboboxEh>(form54, "Подразделение");
                    auto *to = platform::findByLabelAs<platform::DBLookupComboboxEh>(form54, "Склад отгрузки");
                    QVERIFY(chooseLookup(from, "Цех металлообработки"));
                    QVERIFY(chooseLookup(to, "Склад ГП"));
                    faults->run(step("finished goods order", [&] { pressButton(form54, "Записать"); }, [&] {
                        QVERIFY(form54->isVisible());
                        QCOMPARE(from->currentText(), QString("Цех металлообработки"));
                        QCOMPARE(to->currentText(), QString("Склад ГП"));
                    }));
                });
                pressButton(form51, "Добавить");
            });
            // "Приход" opens the receipts list, whose "Добавить" opens the new order window queued
            // above.
            pressButton(form50, "Приход");

            // Finished goods of 404/204 reset to exactly 12 on warehouse 4 with nothing reserved.
            q("delete from stk_stocks.stock where id_ii = 404 and id_ral = 204; insert into stk_stocks.stock(id_stock, "
              "id_ii, id_ral, count, reserve, price) values (4, 404, 204, 12, 0, 250)");
            // Closing and opening the stock dataset makes the inserted row visible so it can be
            // located.
            Form50->stock.Close();
            Form50->stock.Open();
            const int row = first("select id from stk_stocks.stock where id_stock = 4 and id_ii = 404 and id_ral = 204").toInt();
            QVERIFY(Form50->stock.Locate("id", row));
            next([&](QDialog *form73) {
                auto *target = platform::findByLabelAs<platform::DBLookupComboboxEh>(form73, "Склад прихода");
                QVERIFY(chooseLookup(target, "Склад заготовок"));
                platform::typeInto(box(form73, "Кол-во для перемещения"), "4");
                faults->run(step("finished goods move", [&] { pressButton(form73, "Записать"); }, [&] {
                    QVERIFY(form73->isVisible());
                    QCOMPARE(box(form73, "Кол-во для перемещения")->text(), QString("4"));
                }));
            });
            pressButton(form50, "Перемещение");
            ran = true;
        });
        Form50->openFromMenu();
        QVERIFY(ran);
        // Moving 4 of 12 leaves 12 - 4 = 8 on warehouse 4 and 4 on the target, so "4:8,5:4"; a
        // doubled move would show 4:4.
        QCOMPARE(q("select string_agg(id_stock || ':' || trim_scale(count), ',' order by id_stock) from stk_stocks.stock "
                   "where id_ii = 404 and id_ral = 204"), QString("4:8,5:4"));
    }

    // A technological process (the header-with-lines document): the header's
    // "Сохранить" and an operation's "Удалить".
    void processDocument()
    {
        // Operations that shift records or request routes name cannot be
        // deleted: a process whose operations are all free.
        const int process = first("select p.id from mnf_proc_tech.proc_tech p where (select count(*) from "
                                  "mnf_operation.operation o where o.id_proc_tech = p.id) >= 2 and not exists ("
                                  "select 1 from mnf_operation.operation o where o.id_proc_tech = p.id and ("
                                  "exists (select 1 from accounts_dep.smena s where s.o_id = o.id) or exists ("
                                  "select 1 from mnf_proc_tech.tp_operation t where t.operation_id = o.id))) "
                                  "order by p.id limit 1").toInt();
        // A process with at least two operations, none of them named by a shift record or a
        // request route, must exist in the fixture.
        QVERIFY(process > 0);
        bool ran = false;
        next([&](QDialog *list) {
            QVERIFY(DataModule6->proc_tech.Locate("id", process));
            next([&](QDialog *p) {
                data::Dataset &operations = DataModule6->operation;
                // Operation count before the deletion; a failed try must leave it as it is and the
                // successful one must take it down by one.
                const int count = operations.RecordCount();
                QVERIFY(count >= 2);
                // The new name carries quote characters that the header save must write as typed.
                platform::typeInto(box(p, "Наименование ТП"), "ТП 'после отказа'");
                // The header save asks a question first; the Yes answer is queued once as in the
                // other steps.
                faults->run(step("process header save", [&] {
                    if (Seams::pendingAnswers() == 0)
                        Seams::answerNext(platform::idYes);
                    pressButton(p, "Сохранить");
                }, [&] {
                    QVERIFY(p->isVisible());
                    QCOMPARE(box(p, "Наименование ТП")->text(), QString("ТП 'после отказа'"));
                }));
                faults->run(step("process operation deletion", [&] {
                    // The first operation is made current inside the action, so every try deletes
                    // the same row.
                    operations.SetRecNo(1);
                    if (Seams::pendingAnswers() == 0)
                        Seams::answerNext(platform::idYes);
                    pressButton(p, "Удалить");
                }, [&] {
                    QVERIFY(p->isVisible());
                    QCOMPARE(operations.RecordCount(), count);
                }));
                QCOMPARE(operations.RecordCount(), count - 1);
                ran = true;
            });
            pressButton(list, "Изменить");
        });
        // The process list opens from the menu and its "Изменить" opens the process window queued
        // above.
        Form4->openFromMenu();
        QVERIFY(ran);
        // The name typed before the failed tries is the one on the server afterwards.
        QCOMPARE(q(QStringLiteral("select s_caption from mnf_proc_tech.proc_tech where id = %1").arg(process)),
                 QString("ТП 'после отказа'"));
    }

    // A shipment request's header ("Записать" of a new one) and a
    // production request deleted with its lines.
    void shipmentHeaderAndRequestDeletion()
    {
        bool ran = false;
        next([&](QDialog *form67) {
            next([&](QDialog *form68) {
                // The contractor chooser is queued before Button3 and the worker chooser before
                // Button5.
                pickFrom("s_caption", "СтройМонтаж", &DataModule6->jur_person);
                platform::click(Form68->ui.Button3);
                pickFrom("s_caption", "Соколова Е.С.", &DataModule6->workers);
                platform::click(Form68->ui.Button5);
                Form68->ui.DateT->setDate(QDate(2027, 5, 4));
                // A failed header save keeps contractor, executor and date as chosen.
                faults->run(step("shipment request header", [&] { pressButton(form68, "Записать"); }, [&] {
                    QVERIFY(form68->isVisible());
                    QCOMPARE(platform::findByLabelAs<QLineEdit>(form68, "Контрагент")->text(), QString("ООО «СтройМонтаж»"));
                    QCOMPARE(platform::findByLabelAs<QLineEdit>(form68, "Исполнитель")->text(), QString("Соколова Е.С."));
                    QCOMPARE(Form68->ui.DateT->date(), QDate(2027, 5, 4));
                }));
            });
            pressButton(form67, "Добавить");
            ran = true;
        });
        Form1->N32->trigger();
        QVERIFY(ran);
        // Exactly one shipment request dated 2027-05-04; a doubled header write would count two.
        QCOMPARE(q("select count(*) from stk_stocks.stock_out where date_out = '2027-05-04'"), QString("1"));

        // A request with two lines of product 405 in state 0, inserted directly, to be deleted as
        // a whole.
        const int request = first("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) values (1, 3, "
                                  "current_date, current_date) returning id").toInt();
        q(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, state) values "
                         "(%1, 405, 0, 101, 3, 0), (%1, 405, 0, 101, 2, 0)").arg(request));
        ran = false;
        next([&](QDialog *form41) {
            // Reopening the requests dataset makes the inserted request visible.
            DataModule6->app_doc.Close();
            DataModule6->app_doc.Open();
            faults->run(step("production request deletion", [&] {
                QVERIFY(DataModule6->app_doc.Locate("id", request));
                if (Seams::pendingAnswers() == 0)
                    Seams::answerNext(platform::idYes);
                pressButton(form41, "Удалить");
            }, [&] {
                QVERIFY(form41->isVisible());
                QVERIFY(DataModule6->app_doc.Locate("id", request));
            }));
            ran = true;
        });
        Form1->N17->trigger();
        QVERIFY(ran);
        // Deleting the request must take its lines with it.
        QCOMPARE(q(QStringLiteral("select count(*) from mnf_app.app_spec where id_app_doc = %1").arg(request)), QString("0"));
    }

    // A shift record beyond the open quantity: "Запись" asks, the surplus
    // line is created and issued on the issue window, then the record is
    // saved; all of it one transaction.
    void shiftRecordWithSurplus()
    {
        using namespace shifttest;
        // Fresh fixture, so the surplus line checked at the end is the only other line of the
        // product.
        program.resetFixture();
        // the stock as the line's issue left it: 20 of material, 1 of paint reserved
        q("update stk_stocks.stock set reserve = 20 where id_ii = 9101; update stk_stocks.stock set reserve = 1 where id_ii = 9201");
        const int line = program.lineId();
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                // 12 is more than the line has open, so "Запись" asks about a surplus.
                platform::typeInto(box(form11, "Кол-во"), "12");
                platform::typeInto(box(form11, "Время"), "8");
                Form11->ui.DTimeP->setDate(QDate::currentDate());
                faults->run(step("shift record save with surplus", [&] {
                    // The question is answered Yes and the issue window's handler queued, both
                    // inside the action, because each try asks and opens again.
                    if (Seams::pendingAnswers() == 0)
                        Seams::answerNext(platform::idYes);
                    next([](QDialog *form72) {
                        Form72->ui.cb_stock->setCurrentIndex(0);
                        if (Form72->ui.cb_ral_stock->isEnabled())
                            Form72->ui.cb_ral_stock->setCurrentIndex(0);
                        pressButton(form72, "Записать");
                    });
                    pressButton(form11, "Запись");
                }, [&] {
                    // A failed try leaves nothing saved and the typed quantity and hours in place.
                    QVERIFY(form11->isVisible());
                    QCOMPARE(Form11->RecordId, 0);
                    QCOMPARE(box(form11, "Кол-во")->text(), QString("12"));
                    QCOMPARE(box(form11, "Время")->text(), QString("8"));
                }));
                QVERIFY(Form11->RecordId > 0);
            });
        });
        // Only one other line of the product may exist: the surplus, carrying 2 in state 2 and
        // flagged as surplus, so "2|2|1".
        QCOMPARE(q(QStringLiteral("select cnt::float8 || '|' || state || '|' || is_surplus from mnf_app.app_spec where "
                                  "id_ii = %1 and id <> %2").arg(kProduct).arg(line)), QString("2|2|1"));
        // The material figure once the surplus has been issued and the record saved.
        QCOMPARE(program.stock(kMaterial), QString("76|0"));
    }

    // Receipt orders without accepted lines deleted: a raw-material one
    // (with a line waiting) and a finished-goods one.
    void receiptOrderDeletion()
    {
        // A new receipt order on the given warehouse; returns its id.
        const auto newOrder = [&](int warehouse) {
            return first(QStringLiteral("insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) "
                                        "values (current_date, '0', 3, %1) returning id").arg(warehouse)).toInt();
        };
        // The raw-material order carries one line waiting for acceptance.
        const int raw = newOrder(6);
        q(QStringLiteral("insert into stk_stocks.spec_in (id_stock_in, id_gds, id_msm, cnt_gds, price) values (%1, 103, 1, 5, 10)")
              .arg(raw));
        const int goods = newOrder(4);
        // Runs one deletion step on the given list and dataset. The inner lambdas capture the
        // arguments by reference; faults->run runs before deletion returns, so they are still
        // alive.
        const auto deletion = [&](const QString &name, QDialog *list, data::Dataset &orders, int order) {
            faults->run(step(name, [&] {
                QVERIFY(orders.Locate("id", order));
                if (Seams::pendingAnswers() == 0)
                    Seams::answerNext(platform::idYes);
                pressButton(list, "Удалить");
            }, [&] {
                QVERIFY(list->isVisible());
                QVERIFY(orders.Locate("id", order));
            }));
        };
        bool ran = false;
        next([&](QDialog *form37) {
            deletion("receipt order deletion", form37, DataModule6->stock_in, raw);
            ran = true;
        });
        Form37->openFromStock();
        QVERIFY(ran);
        ran = false;
        next([&](QDialog *form50) {
            next([&](QDialog *form51) {
                // The finished-goods list has its own stock_in dataset in Form51, so that dataset
                // is searched here.
                deletion("finished goods order deletion", form51, Form51->stock_in, goods);
                ran = true;
            });
            pressButton(form50, "Приход");
        });
        Form50->openFromMenu();
        QVERIFY(ran);
        // Neither order may remain after the successful deletions.
        QCOMPARE(q(QStringLiteral("select count(*) from stk_stocks.stock_in where id in (%1, %2)").arg(raw).arg(goods)),
                 QString("0"));
    }

    // Personnel (a directory with a statement carrier of its own): a new
    // person's "Записать" and the deletion.
    void personnelAddAndDelete()
    {
        bool ran = false;
        next([&](QDialog *d) {
            next([&](QDialog *e) {
                // A surname with an apostrophe puts a quote character into the written text.
                platform::typeInto(box(e, "Фамилия"), "О'Нил");
                platform::typeInto(box(e, "Имя"), "Шон");
                platform::typeInto(box(e, "Отчество"), "Патрикович");
                // The staff position, department and role lookups are set by key.
                Form2->ui.LCB_staffpos->setKeyValue(6);
                Form2->ui.LCB_department->setKeyValue(2);
                Form2->ui.LCB_roles->setKeyValue(4);
                faults->run(step("personnel add", [&] { pressButton(e, "Записать"); }, [&] {
                    QVERIFY(e->isVisible());
                    QCOMPARE(box(e, "Фамилия")->text(), QString("О'Нил"));
                    QCOMPARE(box(e, "Имя")->text(), QString("Шон"));
                    QCOMPARE(Form2->ui.LCB_roles->KeyValue().toInt(), 4);
                }));
            });
            pressButton(d, "Добавить");
            // The query doubles the quote, which is how SQL writes the apostrophe inside the
            // pattern.
            const int person = first("select max(id) from cmn_contractor.person where s_caption like 'О''Нил%'").toInt();
            QVERIFY(person > 0);
            faults->run(step("personnel deletion", [&] {
                QVERIFY(DataModule6->workers.Locate("id", person));
                if (Seams::pendingAnswers() == 0)
                    Seams::answerNext(platform::idYes);
                pressButton(d, "Удалить");
            }, [&] {
                QVERIFY(d->isVisible());
                // A failed deletion leaves the person in the list.
                QVERIFY(DataModule6->workers.Locate("id", person));
            }));
            ran = true;
        });
        Form5->openFromMenu();
        QVERIFY(ran);
        // No person with that surname may remain.
        QCOMPARE(q("select count(*) from cmn_contractor.person where s_caption like 'О''Нил%'"), QString("0"));
    }

    // A list read again after a save fails (broken on purpose): the save is
    // committed all the same, the message says so and that the list was not
    // refreshed, and the window stays usable. The fault runs above leave
    // these readings alone: they are no part of the write.
    void listNotRefreshedKeepsTheWrite()
    {
        using namespace shifttest;
        // The exact first paragraph the message must have; the server's error follows after a
        // blank line.
        const QString notRefreshed = QStringLiteral("Записано. Список не обновлён: ошибка чтения из базы данных. "
                                                    "Нажмите «Обновить» или откройте окно заново.");
        // Text of the journal's reading statement; failStatement makes the statement that contains
        // it fail.
        const QString journalReading = QStringLiteral("smena.smena=1 and smena.data=");
        // Said once, last (a question asked before the write comes first);
        // the server's text follows under the details.
        const auto saidOnce = [&] {
            // Counts the messages that mention the list not being refreshed: exactly one, and it
            // must be the last one shown. The last message must also carry flags 48.
            int said = 0;
            for (const auto &m : Seams::messages())
                said += m.text.contains(QStringLiteral("Список не обновлён"));
            QCOMPARE(said, 1);
            QCOMPARE(Seams::lastMessage().text.section(QStringLiteral("\n\n"), 0, 0), notRefreshed);
            QCOMPARE(Seams::lastMessage().flags, 48);
        };
        // Fresh fixture; the stock reserves are then set to what the line's issue left.
        program.resetFixture();
        // the stock as the line's issue left it (the books hold)
        q("update stk_stocks.stock set reserve = 20 where id_ii = 9101; "
          "update stk_stocks.stock set reserve = 1 where id_ii = 9201");
        // The journal works on shift 1, the shift that the failed reading's text names.
        platform::session().ShiftNo = 1;
        int saved = 0;
        inJournal([&](QDialog *journal) {
            // The shift record's "Запись": the journal's reading after it fails.
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                platform::typeInto(box(form11, "Кол-во"), "4");
                platform::typeInto(box(form11, "Время"), "8");
                Form11->ui.DTimeP->setDate(QDate::currentDate());
                // Cleared right before the press, so saidOnce counts only this save's messages.
                Seams::reset();
                failStatement(journalReading);
                pressButton(form11, "Запись");
                // The injected failure is switched off right after the press, so the later
                // readings and checks run normally.
                data::setStatementFault({});
                saidOnce();
                // written, and the window turned to the saved record's crew
                saved = Form11->RecordId;
                // The save itself went through: the record has an id, exists on the server and
                // moved the counters.
                QVERIFY(saved > 0);
                QCOMPARE(program.records(), 1);
                // The window has turned to the saved record's crew: the save button is off and the
                // crew dataset is open.
                QVERIFY(!Form11->ui.Button1->isEnabled());
                QVERIFY(Form11->fio_smena_gds.Active());
                QCOMPARE(program.counters(), QString("4|4|0|0 s2"));
                pressButton(form11, "Выход");
            });
            QCOMPARE(program.records(), 1);
            // "Обновить" then shows it.
            Seams::reset();
            // "Обновить" reads again with nothing failing, so no message is shown and the saved
            // record appears.
            pressButton(journal, "Обновить");
            QVERIFY(Seams::messages().isEmpty());
            QVERIFY(DataModule6->Smena1.Locate("id", saved));

            // The journal's "Удалить": the reading of the day after it fails.
            Seams::reset();
            // The answer is queued directly because the reset above cleared the queue.
            Seams::answerNext(platform::idYes);
            failStatement(journalReading);
            pressButton(journal, "Удалить");
            data::setStatementFault({});
            saidOnce();
            // The deletion was committed even though the reading after it failed, and the journal
            // stays open.
            QCOMPARE(program.records(), 0);
            QVERIFY(journal->isVisible());
            Seams::reset();
            pressButton(journal, "Обновить");
            QVERIFY(!DataModule6->Smena1.Locate("id", saved));
        });

        // The move window's "Записать": the stock list's reading after it fails.
        const QString row = first("select id from stk_stocks.stock where id_stock = 6 and id_ii = 101 order by id limit 1");
        // The sum over the target warehouse is 0 when it has no row, so the before and after
        // figures can always be compared.
        const QString moved = QStringLiteral("select coalesce(sum(count), 0)::numeric(20,1) from stk_stocks.stock "
                                             "where id_stock = 7 and id_ii = 101");
        const QString before = q(moved);
        bool ran = false;
        next([&](QDialog *form36) {
            QVERIFY(DataModule6->stock.Locate(QStringLiteral("id"), row.toInt()));
            next([&](QDialog *form73) {
                auto *target = platform::findByLabelAs<platform::DBLookupComboboxEh>(form73, "Склад прихода");
                QVERIFY(chooseLookup(target, "Склад сырья №2"));
                platform::typeInto(box(form73, "Кол-во для перемещения"), "1");
                Seams::reset();
                // Text of the stock list's reading; it is made to fail after the move is written.
                failStatement(QStringLiteral("as balance, ii.marka as ii_caption"));
                pressButton(form73, "Записать");
                data::setStatementFault({});
                saidOnce();
                // The move window closes as on success while the stock list stays open behind it.
                QVERIFY(!form73->isVisible());
                ran = true;
            });
            pressButton(form36, "Перемещение");
            QVERIFY(form36->isVisible());
        });
        Form36->openFromMenu();
        QVERIFY(ran);
        // Exactly the 1 moved is added to the target warehouse.
        QCOMPARE(q(moved).toDouble(), before.toDouble() + 1);
    }

    // Last: after every fault injected and every action rolled back, stock,
    // reserves, request lines and shipments agree (the database's ledger
    // check finds nothing).
    void theBooksHold()
    {
        // Turns every finding of the ledger check into one line of text. coalesce makes no rows
        // give an empty string, so any text at all fails the test and is shown as the message.
        const QString found = q(QStringLiteral("select coalesce(string_agg(kind || ': ' || description, E'\\n' "
                                               "order by kind, row_id), '') from public.stock_ledger_check()"));
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }
};

// QTEST_MAIN gives the main that runs the slots in declaration order, which keeps the ledger check
// last; the moc include is needed because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
