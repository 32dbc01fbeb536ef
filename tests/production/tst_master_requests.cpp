// The production master's requests "Заявки в производство (55)" on a
// private database copy: the one-step reservation (exact cover, stock spread
// over warehouses, the refusals), the shortfall paths (blanks request,
// material and paint purchases, asked twice), "Все", "Очистить работы" with
// and without shift records and on a received line, and a second
// workstation holding the stock rows.

#include "production_fixture.h"
#include "shell/shell_fixture.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "production/master_requests.h"
#include "production/master_work.h"
#include "shift/record_save.h"
#include "shell/main_window.h"

#include <QCheckBox>
#include <QPushButton>
#include <QDate>
#include <QtTest>
#include <atomic>
#include <thread>

using platform::Seams;

using productiontest::checkSeams;
using productiontest::next;
using productiontest::press;

namespace {

// Ids of the rows make created for one case: the product item, its material item, its paint item
// (0 when unpainted) and the request line.
struct Made {
    int product = 0;
    int material = 0;
    int colour = 0;     // 0: unpainted
    int line = 0;
};

// What a case builds: a product of its own made of its own material (bought,
// or a blank with or without a process of its own), painted in its own colour
// when ralCons is not 0 (-1: painted, but no paint per piece), with stock
// given as "warehouse:free" lists.
struct Recipe {
    // Material per piece; the material need is massa × cnt, for example 0.5 × 10 = 5.
    double massa = 0.5;
    // Paint per piece; 0 leaves the product unpainted, and -1 creates a paint item but stores
    // ral_cons as 0 through std::max.
    double ralCons = 0;
    // A blank material is stored with id_type 1 instead of 0.
    bool blank = false;
    // Stock is given as comma-separated "warehouse:free" entries; an empty string creates no stock
    // rows.
    QString materialStock;
    QString paintStock;
    double cnt = 10;
    // Without process the product gets no process of its own; blankProcess does the same for a
    // blank material.
    bool process = true;
    bool blankProcess = true;
};

} // namespace

// Recipe must be a registered metatype to be used as a QTest column and read back with QFETCH.
Q_DECLARE_METATYPE(Recipe)

class TestMasterRequests : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // q returns the text psql prints; first keeps only its first line, which is what the
    // "returning id" inserts print.
    QString q(const QString &sql) { return db->psql(sql); }
    QString first(const QString &sql) { return q(sql).section('\n', 0, 0); }
    // The request-line dataset of Form55, the one its grid shows and doubleClick moves through.
    data::Dataset &list() { return Form55->app_spec; }
    // Each make adds 10, so the cases never share item ids: the first one uses 5010 for the
    // product, 5011 for the material and 5012 for the paint.
    int nextItem = 5000;

    // Each line gets a request document of its own for legal person 2 and person 3, made today and
    // due in a week; shortfalls checks that a blanks request copies these values.
    int newRequest()
    {
        return first("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) values (2, 3, current_date, "
                     "current_date + 7) returning id").toInt();
    }
    // Each entry becomes one stock row with reserve 0 and price 10; "6:2,7:8" gives warehouse 6 a
    // free 2 and warehouse 7 a free 8.
    void stock(int item, const QString &rows)
    {
        for (const QString &row : rows.split(',', Qt::SkipEmptyParts))
            q(QStringLiteral("insert into stk_stocks.stock(id_stock, id_ii, count, reserve, price) values (%1, %2, %3, 0, 10)")
                  .arg(row.section(':', 0, 0)).arg(item).arg(row.section(':', 1, 1)));
    }
    Made make(const Recipe &r)
    {
        // Builds everything one case needs from the recipe: the items, the optional processes, the
        // stock and a request line for cnt pieces.
        Made m;
        nextItem += 10;
        m.product = nextItem;
        m.material = nextItem + 1;
        // Paint is created whenever ralCons is not 0, so -1 also gets a paint item.
        m.colour = r.ralCons != 0 ? nextItem + 2 : 0;
        // The product is type 2 with the recipe's massa and paint flag. The material costs 33,
        // which a blanks request carries as its cost.
        q(QStringLiteral("insert into cmn_inventory_items.inventory_items(id, marka, id_type, id_msm, massa, ral, ral_cons, "
                         "cost_price) values (%1, 'Изделие %1', 2, 4, %3, %4, %5, 0), (%2, 'Материал %2', %6, 1, 0.25, "
                         "false, 0, 33)")
              .arg(m.product).arg(m.material).arg(r.massa).arg(m.colour ? "true" : "false").arg(std::max(r.ralCons, 0.0))
              .arg(r.blank ? 1 : 0));
        if (m.colour)
            q(QStringLiteral("insert into cmn_inventory_items.inventory_items(id, marka, id_type, id_msm, massa, ral, "
                             "ral_cons) values (%1, 'Краска %1', 3, 1, 0, false, 0)").arg(m.colour));
        if (r.process) {
            // The product's process uses the material as id_gds. Its operation with orderby 1
            // (type 1, price 2) is the one that takes material, and its operation with orderby 2
            // (type 5, price 3) is the painting step that clearWork records.
            const QString proc = first(QStringLiteral("insert into mnf_proc_tech.proc_tech(s_caption, id_inventory_items, "
                                                      "id_gds) values ('ТП %1', %1, %2) returning id")
                                           .arg(m.product).arg(m.material));
            q(QStringLiteral("insert into mnf_operation.operation(id_proc_tech, id_type, price, id_inventory_items, orderby) "
                             "values (%1, 1, 2, %2, 1), (%1, 5, 3, %2, 2)").arg(proc).arg(m.product));
        }
        // A blank's own process is made from item 101, which the blanks request in shortfalls is
        // expected to name as its material.
        if (r.blank && r.blankProcess)
            q(QStringLiteral("insert into mnf_proc_tech.proc_tech(s_caption, id_inventory_items, id_gds) values "
                             "('ТП %1', %1, 101)").arg(m.material));
        stock(m.material, r.materialStock);
        if (m.colour)
            stock(m.colour, r.paintStock);
        // The line sells at 130 with a cost of 90; id_ral holds the paint item, or 0 when
        // unpainted.
        m.line = first(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, "
                                      "cost_price) values (%1, %2, %3, %4, %5, 130, 90) returning id")
                           .arg(newRequest()).arg(m.product).arg(m.colour).arg(m.material).arg(r.cnt))
                     .toInt();
        return m;
    }
    // Form55 from the disabled main-menu entry's handler; body runs inside it.
    void inScreen(const std::function<void()> &body, bool fromJournal = false)
    {
        // Queues body to run inside the next modal screen, then opens Form55 inside runAction, as
        // the journal button or the menu entry does. Afterwards it checks that body ran, that the
        // list was closed, that no box waited while the action held its locks, and that the seams
        // are clean. Messages are cleared at the start so only those caused by body are seen.
        bool ran = false;
        next([&](QDialog *form) {
            QCOMPARE(form->windowTitle(), QString("Заявки в производство (55)"));
            Seams::clearMessages();
            body();
            ran = true;
        });
        // opened as the journal's button and the menu entry open it: inside
        // their action
        platform::runAction([&] {
            if (fromJournal)
                Form55->showFromJournal();
            else
                Form55->showFromMenu();
        });
        QVERIFY(ran);
        QVERIFY(!list().Active());
        // no message waited on a person while the action held its locks
        QVERIFY2(Seams::modalsAfterWrite().isEmpty(), qPrintable(Seams::modalsAfterWrite().join('\n')));
        checkSeams();
    }
    // Moves the list's cursor to the line, then emits the grid's dblClick as a user would, so the
    // handler acts on the current row.
    void doubleClick(int line)
    {
        QVERIFY2(list().Locate("id", line), "line not listed");
        emit Form55->ui.DBGridEh1->dblClick();
    }
    QStringList messages()
    {
        QStringList texts;
        for (const auto &m : Seams::messages())
            texts << m.title + ": " + m.text;
        return texts;
    }
    // Returns "stock row:reserve" for each stock row of the item, ordered by id; the float8 cast
    // prints 5 rather than 5.000.
    QString reserves(int item)
    {
        return q(QStringLiteral("select string_agg(id_stock || ':' || reserve::float8, ',' order by id) from "
                                "stk_stocks.stock where id_ii = %1").arg(item));
    }

private slots:
    void initTestCase()
    {
        // Each run uses a database copy of its own, so these cases can write freely.
        db = shelltest::startProgram("melvix-master-requests-test");
        MELVIX_REQUIRE_DB(*db);
    }
    void cleanupTestCase() { shelltest::stopProgram(db); }
    // Resetting before each case keeps messages, failures and queued answers from carrying over.
    void init() { Seams::reset(); }

    void entryStaysDisabled()
    {
        // Form55 stays reachable from code even with the menu entry disabled. Button1 is hidden
        // when the screen is opened from the menu and shown when it is opened from the journal;
        // isVisibleTo then checks its own flag after the screen has closed.
        QVERIFY(!Form1->N26->isEnabled());
        inScreen([] { QVERIFY(!Form55->ui.Button1->isVisible()); });
        inScreen([] { QVERIFY(Form55->ui.Button1->isVisible()); }, true);
        QVERIFY(!Form55->ui.Button1->isVisibleTo(Form55));
    }

    // A line the free stock covers: reserved in one step, on the stock rows
    // of its item up to their free balance; the refusals leave all as it was.
    void reserve_data()
    {
        // The issue column lists "item offset:qty:warehouse" per issue row, where the offset is
        // the item id minus the product id: 1 for the material, 2 for the paint.
        QTest::addColumn<Recipe>("recipe");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");           // empty: reserved
        QTest::addColumn<QString>("materialReserves");
        QTest::addColumn<QString>("paintReserves");
        QTest::addColumn<QString>("issue");              // item offset:qty:warehouse per row
        // need 0.5 × 10 = 5 material, 0.1 × 10 = 1 paint
        QTest::newRow("exact cover, one warehouse")
            << Recipe{0.5, 0.1, false, "6:5", "6:1"} << false << "" << "6:5" << "6:1" << "1:5:6,2:1:6";
        // Warehouse 7's 8 covers the 5 alone, so warehouse 6 is left untouched.
        QTest::newRow("larger warehouse takes it all")
            << Recipe{0.5, 0, false, "6:2,7:8"} << false << "" << "6:0,7:5" << "" << "1:5:7";
        // Neither warehouse covers the 5 alone, so they give 3 and 2.
        QTest::newRow("spread over two warehouses, exactly")
            << Recipe{0.5, 0, false, "6:3,7:2"} << false << "" << "6:3,7:2" << "" << "1:3:6,1:2:7";
        // The larger stock is taken first: 4 from warehouse 7, then 1 from warehouse 6; the
        // paint's 1 comes from warehouse 7.
        QTest::newRow("spread, largest first; paint from one")
            << Recipe{0.5, 0.1, false, "6:2,7:4", "7:1"} << false << "" << "6:1,7:4" << "7:1"
            << "1:4:7,1:1:6,2:1:7";
        // Being short by 0.00004 still counts as covered, and the reserve is the full need of 5.
        QTest::newRow("short by less than rounding")
            << Recipe{0.5, 0, false, "6:4.99996"} << false << "" << "6:5" << "" << "1:5:6";
        // A line that is already accepted is refused; it keeps state 0 and accept true.
        QTest::newRow("already reserved")
            << Recipe{0.5, 0, false, "6:5"} << true << "Позиция уже в работе!" << "6:0" << "" << "";
        // massa 0 makes the material need 0 × 10 = 0, which is refused before any stock is
        // touched.
        QTest::newRow("no material need")
            << Recipe{0, 0, false, "6:5"} << false << "Потребность ТМЦ не может быть 0" << "6:0" << "" << "";
        // ralCons -1 gives a painted product with 0 paint per piece, so its paint need is 0.
        QTest::newRow("painted, no paint need")
            << Recipe{0.5, -1, false, "6:5", "6:1"} << false << "Потребность краски не может быть 0" << "6:0" << "6:0" << "";
        // Without a process the line is refused, although its stock covers the need.
        QTest::newRow("no process")
            << Recipe{0.5, 0, false, "6:5", "", 10, false} << false << "Техпроцесс не найден!" << "6:0" << "" << "";
    }
    void reserve()
    {
        QFETCH(Recipe, recipe);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        QFETCH(QString, materialReserves);
        QFETCH(QString, paintReserves);
        QFETCH(QString, issue);
        const Made m = make(recipe);
        // Marking the line accepted before the screen opens is what makes the double-click refuse
        // it as already in work.
        if (accepted)
            q(QStringLiteral("update mnf_app.app_spec set accept = true where id = %1").arg(m.line));
        inScreen([&] {
            doubleClick(m.line);
            if (message.isEmpty())
                QVERIFY2(Seams::messages().isEmpty(), qPrintable(messages().join('\n')));
            else
                QCOMPARE(messages(), QStringList{"Ошибка: " + message});
            // the list shows the line again, as the database has it now
            QCOMPARE(list().FieldByName("id").AsInteger(), m.line);
            // The yesno column reads "Да" after a successful reservation, and also for a line that
            // was already accepted.
            QCOMPARE(list().FieldByName("yesno").AsString(), QString(message.isEmpty() || accepted ? "Да" : "Нет"));
        });
        QCOMPARE(reserves(m.material), materialReserves);
        if (m.colour)
            QCOMPARE(reserves(m.colour), paintReserves);
        // Lists the issue rows the reservation wrote for the line; an empty string means none were
        // written.
        QCOMPARE(q(QStringLiteral("select string_agg(id_gds - %1 || ':' || cnt_gds::float8 || ':' || "
                                  "coalesce(id_stock::text, '-'), ',' order by id) from stk_stocks.spec_out "
                                  "where id_app_spec = %2").arg(m.product).arg(m.line)),
                 issue);
        // A reserved line ends with state 1 and accept true; a refused line keeps state 0 and the
        // accept flag it had.
        QCOMPARE(q(QStringLiteral("select state, accept from mnf_app.app_spec where id = %1").arg(m.line)),
                 QString(message.isEmpty() ? "1|t" : accepted ? "0|t" : "0|f"));
    }

    // Not covered: requests for what is missing, shown after the action;
    // the line is not reserved and keeps its state. A second double-click
    // finds every request and raises none again.
    void shortfalls_data()
    {
        // With a need of 5 material and 1 paint, each row's purchase is the need minus the free
        // stock: 5 − (3 + 1) = 1; 5 − 2 = 3 and 1 − 0.25 = 0.75; 1 − 0.5 = 0.5. In the blank row,
        // 5 − 4 leaves 1 blank to make.
        QTest::addColumn<Recipe>("recipe");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("blanks");        // child request's line: item offset|cnt|colour|material|price|cost
        QTest::addColumn<QString>("purchases");     // item offset:cnt per purchase line of the line's request
        QTest::addColumn<QStringList>("shownAgain");
        const QString blanksDone = "Сообщение: Создана заявка на производство заготовок";
        const QString materialDone = "Сообщение: Создана заявка на закупку МТР";
        const QString paintDone = "Сообщение: Создана заявка на закупку краски";
        const QString blanksThere = "Ошибка: Заявка на производство заготовок уже создана";
        const QString materialThere = "Ошибка: Заявка на закупку МТР уже создана";
        const QString paintThere = "Ошибка: Заявка на закупку краски уже создана";
        // need 5 material, 1 paint
        QTest::newRow("bought material short")
            << Recipe{0.5, 0, false, "6:3,7:1"} << QStringList{materialDone} << "" << "1:1"
            << QStringList{materialThere};
        QTest::newRow("no material in stock at all")
            << Recipe{0.5, 0, false, ""} << QStringList{materialDone} << "" << "1:5" << QStringList{materialThere};
        QTest::newRow("bought material and paint short")
            << Recipe{0.5, 0.1, false, "6:2", "6:0.25"} << QStringList{materialDone, paintDone} << ""
            << "1:3,2:0.75" << QStringList{materialThere, paintThere};
        QTest::newRow("paint short only")
            << Recipe{0.5, 0.1, false, "6:9", "6:0.5"} << QStringList{paintDone} << "" << "2:0.5"
            << QStringList{paintThere};
        // The missing blank becomes a child request line for 1 piece, unpainted, made from item
        // 101, priced 0 and costed 33 from the material; the paint goes to a purchase.
        QTest::newRow("blank and paint short")
            << Recipe{0.5, 0.1, true, "5:4", ""} << QStringList{blanksDone, paintDone} << "1|1|0|101|0|33"
            << "2:1" << QStringList{blanksThere, paintThere};
        // When the blank has no process, no blanks request is made and an error is shown, but the
        // paint shortfall is still bought.
        QTest::newRow("blank without a process, paint short")
            << Recipe{0.5, 0.1, true, "", "", 10, true, false}
            << QStringList{"Ошибка: Нет ТП для производства заготовок", paintDone} << "" << "2:1"
            << QStringList{"Ошибка: Нет ТП для производства заготовок", paintThere};
    }
    void shortfalls()
    {
        QFETCH(Recipe, recipe);
        QFETCH(QStringList, shown);
        QFETCH(QString, blanks);
        QFETCH(QString, purchases);
        QFETCH(QStringList, shownAgain);
        const Made m = make(recipe);
        // The reserves of the whole stock table are saved, to prove that a shortfall reserves
        // nothing on any row.
        const QString stockBefore = q("select string_agg(id || ':' || reserve, ',' order by id) from stk_stocks.stock");
        inScreen([&] {
            doubleClick(m.line);
            QCOMPARE(messages(), shown);
            QCOMPARE(list().FieldByName("id").AsInteger(), m.line);
            Seams::clearMessages();
            // The second double-click must find the requests the first one made and only report
            // them, not create more.
            doubleClick(m.line);
            QCOMPARE(messages(), shownAgain);
        });
        // The blanks request is found through its document's id_app_spec, which points back to the
        // shortfall line.
        QCOMPARE(q(QStringLiteral("select s.id_ii - %1 || '|' || s.cnt::float8 || '|' || s.id_ral || '|' || s.id_gds || '|' "
                                  "|| s.price::float8 || '|' || s.cost_price::float8 from mnf_app.app_doc d join "
                                  "mnf_app.app_spec s on s.id_app_doc = d.id where d.id_app_spec = %2")
                       .arg(m.product).arg(m.line)),
                 blanks);
        // The blanks document copies the legal person, person and dates from newRequest, and hangs
        // under the same request document as the line.
        if (!blanks.isEmpty())
            QCOMPARE(q(QStringLiteral("select d.id_jur_person, d.id_person, d.d_mnf = current_date, d.d_out = current_date + 7, "
                                      "d.id_app_doc = a.id_app_doc from mnf_app.app_doc d, mnf_app.app_spec a where "
                                      "d.id_app_spec = a.id and a.id = %1").arg(m.line)),
                     QString("2|3|t|t|t"));
        // one purchase request of the line's own, holding every purchase line
        QCOMPARE(q(QStringLiteral("select string_agg(ps.id_gds - %1 || ':' || ps.cnt::float8, ',' order by ps.id) from "
                                  "stk_purchase.purchase_spec ps join stk_purchase.purchase_doc pd on pd.id = "
                                  "ps.id_purchase_doc where pd.id_app_spec = %2 and ps.id_app_spec = %2 and "
                                  "ps.cnt = ps.cnt_need and pd.id_person = 3 and pd.d_in = current_date")
                       .arg(m.product).arg(m.line)),
                 purchases);
        // Even though the line was double-clicked twice, it has at most one purchase document.
        QCOMPARE(q(QStringLiteral("select count(*) from stk_purchase.purchase_doc where id_app_spec = %1").arg(m.line)),
                 QString(purchases.isEmpty() ? "0" : "1"));
        QCOMPARE(q(QStringLiteral("select state, accept from mnf_app.app_spec where id = %1").arg(m.line)), QString("0|f"));
        // Compared with the reserves saved before the screen, so no stock row anywhere changed.
        QCOMPARE(q("select string_agg(id || ':' || reserve, ',' order by id) from stk_stocks.stock"), stockBefore);
    }

    // "Все": lines with nothing left to make are listed only when ticked,
    // and can be reserved then; the choice holds for the next showing.
    void allLines()
    {
        // Setting done to cnt leaves nothing to make on the line, which hides it while "Все" is
        // not ticked.
        const Made m = make(Recipe{0.5, 0, false, "6:5"});
        q(QStringLiteral("update mnf_app.app_spec set done = cnt where id = %1").arg(m.line));
        inScreen([&] {
            QVERIFY(!Form55->ui.CheckBox1->isChecked());
            QVERIFY(!list().Locate("id", m.line));
            platform::click(Form55->ui.CheckBox1);
            doubleClick(m.line);
            QVERIFY(Seams::messages().isEmpty());
        });
        QCOMPARE(reserves(m.material), QString("6:5"));
        inScreen([&] {
            QVERIFY(list().Locate("id", m.line));
            platform::click(Form55->ui.CheckBox1);
            QVERIFY(!list().Locate("id", m.line));
            QVERIFY(list().Locate("id", 12));
        });
    }

    // "Очистить работы": the line's records go, its counts return to 0,
    // the material the first operation took and the paint painting took go
    // back to the issue's warehouse, and each worker's day is set from what
    // remains. A received line is left alone; "Нет" changes nothing.
    void clearWork_data()
    {
        // An answer of -1 means no question is expected. acceptStock 2 marks a line already
        // received into finished goods. issueWarehouse goes into the SQL as a literal, so "NULL"
        // leaves the issue rows without a warehouse.
        QTest::addColumn<bool>("withRecords");
        QTest::addColumn<int>("acceptStock");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("issueWarehouse");    // NULL: issued without one
        QTest::newRow("with shift records") << true << 0 << int(platform::idYes) << "6";
        QTest::newRow("without shift records") << false << 0 << int(platform::idYes) << "6";
        QTest::newRow("issued without a warehouse") << true << 0 << int(platform::idYes) << "NULL";
        QTest::newRow("received into finished goods") << true << 2 << -1 << "6";
        QTest::newRow("answered no") << true << 0 << int(platform::idNo) << "6";
    }
    void clearWork()
    {
        QFETCH(bool, withRecords);
        QFETCH(int, acceptStock);
        QFETCH(int, answer);
        QFETCH(QString, issueWarehouse);
        // 10 pieces, 0.5 material and 0.1 paint each
        const Made m = make(Recipe{0.5, 0.1, false, "6:20", "6:3"});
        // The material stock of 20 has 5 reserved (20 − 15) and the paint stock of 3 has 1
        // reserved. The issue rows record 5 material and 1 paint as taken, and the line is
        // accepted with state 3 and 6 done. Its route rows show 6 done on each operation when
        // there are records, otherwise 0.
        q(QStringLiteral("update stk_stocks.stock set reserve = count - 15 where id_ii = %1;"
                         "update stk_stocks.stock set reserve = count - 2 where id_ii = %2;"
                         "insert into stk_stocks.spec_out(id_gds, cnt_gds, id_stock, accept, id_app_doc, id_app_spec) "
                         "values (%1, 5, %6, true, 0, %3), (%2, 1, %6, true, 0, %3);"
                         "update mnf_app.app_spec set accept = true, state = 3, done = 6, accept_stock = %4 where id = %3;"
                         "insert into mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, done, cnt, orderby) "
                         "select %3, o.id_proc_tech, o.id, %7, 10, o.orderby from mnf_operation.operation o join "
                         "mnf_proc_tech.proc_tech pt on pt.id = o.id_proc_tech where pt.id_inventory_items = %5")
              .arg(m.material).arg(m.colour).arg(m.line).arg(acceptStock).arg(m.product).arg(issueWarehouse)
              .arg(withRecords ? 6 : 0));   // the route counts the recorded pieces
        // A second line of its own product, to which worker 4's other 3 hours belong; that record
        // must survive the clearing.
        const int other = make(Recipe{0.5, 0, false, "6:20"}).line;
        // workers 4 and 5 cut 4 and 2 pieces in shift 1 on the 3rd of last
        // month, 5 painted 6 in shift 2 on the 4th; 4 also worked 3 hours on
        // another line on the 3rd, which stay
        const QString records = QStringLiteral(
            "insert into accounts_dep.smena(w_id, i_id, o_id, kol_vo, data, smena, time, id_doc_item, id_gds_use) "
            "select w, %1, o.id, k, (date_trunc('month', current_date - interval '1 month'))::date + day - 1, s, h, "
            "line, %2 from (values %3) v(w, step, k, day, s, h, line) join mnf_operation.operation o on "
            "o.orderby = v.step join mnf_proc_tech.proc_tech pt on pt.id = o.id_proc_tech and pt.id_inventory_items = %1")
            .arg(m.product).arg(m.material);
        // Each tuple is (worker, step, pieces, day, shift, hours, line); step selects the
        // operation whose orderby matches, and day d becomes day d of last month.
        const QString ours = QStringLiteral("(4, 1, 4, 3, 1, 5, %1), (5, 1, 2, 3, 1, 8, %1), (5, 2, 6, 4, 2, 7, %1), ")
                                 .arg(m.line);
        // workers 4 and 5 on those days have nothing else (the demo records
        // and earlier cases removed)
        q("delete from accounts_dep.smena where w_id in (4, 5) and date_trunc('month', data) = date_trunc('month', "
          "current_date - interval '1 month') and extract(day from data) in (3, 4); delete from accounts_dep.h_tabel where "
          "w_id in (4, 5) and month = extract(month from current_date - interval '1 month') and year = extract(year from "
          "current_date - interval '1 month')");
        // %3 takes the line's three records when withRecords is set, followed in every case by
        // worker 4's record on the other line.
        q(records.arg((withRecords ? ours : QString()) + QStringLiteral("(4, 1, 1, 3, 1, 3, %1)").arg(other)));
        // the time sheet as the records made it
        q("insert into accounts_dep.h_tabel(w_id, smena, month, year, d3, d4) select w, s, extract(month from m), "
          "extract(year from m), d3, d4 from (values (4, 1, 8, 0), (5, 1, 8, 0), (5, 2, 0, 7)) t(w, s, d3, d4), "
          "(select current_date - interval '1 month' as m) mm");
        // Prints "worker/shift:d3,d4" for each time-sheet row. Before clearing it reads 4/1:8,0 (5
        // + 3 hours), 5/1:8,0 and 5/2:0,7, as inserted just above.
        const QString sheet = "select string_agg(w_id || '/' || smena || ':' || d3 || ',' || d4, ' ' order by w_id, smena) "
                              "from accounts_dep.h_tabel where w_id in (4, 5) and i_type = 0 and month = extract(month from "
                              "current_date - interval '1 month') and year = extract(year from current_date - interval '1 month')";
        const QString stockOf = QStringLiteral("select string_agg(count::float8 || '/' || reserve::float8, ',' order by id_ii) "
                                               "from stk_stocks.stock where id_ii in (%1, %2)").arg(m.material).arg(m.colour);
        const QString stockBefore = q(stockOf);
        // Prints done, state and the route's done values in operation order, for example "6|3|6,6"
        // with records.
        const QString lineOf = QStringLiteral("select done::float8, state, (select string_agg(done::text, ',' order by "
                                              "orderby) from mnf_proc_tech.tp_operation where app_spec_id = %1) from "
                                              "mnf_app.app_spec where id = %1").arg(m.line);
        const QString lineBefore = q(lineOf);
        const QString sheetBefore = q(sheet);
        inScreen([&] {
            if (answer >= 0)
                Seams::answerNext(answer);
            QVERIFY(list().Locate("id", m.line));
            press(Form55, "Очистить работы");
            if (answer >= 0)
                QCOMPARE(messages(), QStringList{"Удаление: Будут удалены все работы по данной номенклатуре!!!"});
            else
                QVERIFY(Seams::messages().isEmpty());
            QCOMPARE(list().FieldByName("id").AsInteger(), m.line);
        }, true);
        // Work is cleared only on a line not received into finished goods and only after Yes.
        const bool cleared = acceptStock != 2 && answer == platform::idYes;
        const QString recordsLeft = QStringLiteral("select count(*) from accounts_dep.smena where id_doc_item = %1")
                                        .arg(m.line);
        if (!cleared) {
            QCOMPARE(q(recordsLeft), QString(withRecords ? "3" : "0"));
            QCOMPARE(q(lineOf), lineBefore);
            QCOMPARE(q(stockOf), stockBefore);
            QCOMPARE(q(sheet), sheetBefore);
            return;
        }
        QCOMPARE(q(recordsLeft), QString("0"));
        // After clearing, the line has done 0 and state 2, and both route operations are back to
        // 0.
        QCOMPARE(q(lineOf), QString("0|2|0,0"));
        QCOMPARE(q(QStringLiteral("select count(*) from accounts_dep.smena where id_doc_item = %1").arg(other)), QString("1"));
        // 6 pieces cut: 3 material back; 6 painted: 0.6 paint back (none
        // when no warehouse gave them)
        QCOMPARE(q(stockOf), withRecords && issueWarehouse != "NULL" ? QString("23/8,3.6/1.6") : stockBefore);
        // stockOf prints "count/reserve": material 20/5 becomes 23/8 and paint 3/1 becomes
        // 3.6/1.6. In the time sheet worker 4 keeps only the 3 hours of the other line, and worker
        // 5's days drop to 0.
        QCOMPARE(q(sheet), withRecords ? QString("4/1:3,0 5/1:0,0 5/2:0,0") : sheetBefore);
    }

    // A need spread over two warehouses is confirmed by the storekeeper like
    // any other (a row for each warehouse in the issue list), its output
    // takes the material from each warehouse in turn, and clearing its work
    // gives each warehouse its part back.
    void spreadLineGoesThroughProduction()
    {
        // 10 pieces, 0.5 material each: 3 from warehouse 6, 2 from 7
        const Made m = make(Recipe{0.5, 0, false, "6:3,7:2"});
        // 3 of the need comes from warehouse 6 and 2 from warehouse 7.
        inScreen([&] { doubleClick(m.line); });
        const QString stockOf = QStringLiteral("select string_agg(id_stock || ':' || count::float8 || '/' || "
                                               "reserve::float8, ',' order by id_stock) from stk_stocks.stock where "
                                               "id_ii = %1").arg(m.material);
        // Every piece of both stock rows is now reserved: count/reserve reads 3/3 and 2/2.
        QCOMPARE(q(stockOf), QString("6:3/3,7:2/2"));

        // The storekeeper's issue list is read directly to collect the line's issue rows, one for
        // each warehouse.
        data::Dataset &issueList = DataModule6->spec_out;
        issueList.Open();
        QList<int> rows;
        for (issueList.First(); !issueList.Eof(); issueList.Next())
            if (issueList.FieldByName("id_app_spec").AsInteger() == m.line)
                rows << issueList.FieldByName("id").AsInteger();
        issueList.Close();
        QCOMPARE(rows.size(), 2);
        bool confirmed = false;
        // Confirming through one of the two rows is enough: the line moves to state 2, and
        // gds_price is the whole need's 5 × 10 = 50.
        QVERIFY(platform::runAction([&] { confirmed = production::confirmIssue(DataModule6->stepDb(), rows.last()); }));
        QVERIFY(confirmed);
        // 5 material at 10
        QCOMPARE(q(QStringLiteral("select state, gds_price::float8 from mnf_app.app_spec where id = %1").arg(m.line)),
                 QString("2|50"));

        // The line's request document, process and first operation, printed as
        // "doc|process|operation" and split into those three ids.
        const QStringList op = q(QStringLiteral("select a.id_app_doc || '|' || t.tp_id || '|' || t.operation_id from "
                                                "mnf_app.app_spec a join mnf_proc_tech.tp_operation t on t.app_spec_id = "
                                                "a.id where a.id = %1 and t.orderby = 1").arg(m.line)).split('|');
        // Saves a shift record for worker 4 on the cutting operation with qty pieces out of
        // needQty still to do. It runs inside an action and returns whether that action succeeded.
        auto record = [&](double qty, double need) {
            shift::NewRecord r;
            r.workerId = 4;
            r.productId = m.product;
            r.requestDocId = op.value(0).toInt();
            r.requestLineId = m.line;
            r.tpId = op.value(1).toInt();
            r.operationId = op.value(2).toInt();
            r.orderby = 1;
            r.operationType = QStringLiteral("Резка");
            r.qty = qty;
            r.needQty = need;
            r.hours = 1;
            r.date = QDate::currentDate();
            r.price = 2;
            return platform::runAction([&] { shift::saveNewRecord(DataModule6->stepDb(), r); });
        };
        // 4 pieces take 2 of warehouse 6; the next 4 the last 1 of 6 and 1 of 7
        QVERIFY(record(4, 10));
        // Each piece takes 0.5, so 4 pieces take 2 from warehouse 6, lowering count and reserve
        // from 3/3 to 1/1.
        QCOMPARE(q(stockOf), QString("6:1/1,7:2/2"));
        // The next 4 pieces need 2: the last 1 of warehouse 6, then 1 of warehouse 7.
        QVERIFY(record(4, 6));
        QCOMPARE(q(stockOf), QString("6:0/0,7:1/1"));
        QVERIFY(Seams::messages().isEmpty());

        // Clearing the 8 cut pieces returns 4 material: 2 + 1 to warehouse 6 and 1 to warehouse 7,
        // restoring 3/3 and 2/2.
        inScreen([&] {
            Seams::answerNext(platform::idYes);
            QVERIFY(list().Locate("id", m.line));
            press(Form55, "Очистить работы");
        }, true);
        QCOMPARE(q(stockOf), QString("6:3/3,7:2/2"));
    }

    // Two workstations reserving from the same stock: the second waits for
    // the first to commit, then sees what is left and asks for the rest.
    void secondWorkstation()
    {
        const Made a = make(Recipe{0.5, 0, false, "6:6"});
        // Line b copies line a's request, item, material, quantity and prices but is unpainted, so
        // each line needs 5 from the same free stock of 6.
        const int b = first(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, "
                                           "cost_price) select id_app_doc, id_ii, 0, id_gds, cnt, price, cost_price from "
                                           "mnf_app.app_spec where id = %1 returning id").arg(a.line)).toInt();
        // Two separate connections make the two reservations separate transactions, as two
        // workstations would be.
        data::Connection connA, connB;
        for (data::Connection *c : {&connA, &connB}) {
            c->setConnectionString(db->connectionString());
            c->open();
        }
        // The open ActionScope keeps workstation A's transaction, and the locks on its stock rows,
        // alive until commit.
        auto held = std::make_unique<data::ActionScope>(connA);
        QVERIFY(production::reserveWholeLine({connA}, a.line).reserved);

        std::atomic<bool> finished{false};
        bool reserved = true;
        QList<data::Note> notices;
        // Workstation B runs on its own thread, so its reservation can block on A's locks while
        // the main thread keeps going.
        std::thread workstationB([&] {
            data::ActionScope scope(connB);
            const production::WholeLineOutcome out = production::reserveWholeLine({connB}, b);
            reserved = out.reserved;
            notices = out.notes;
            scope.commit();
            finished = true;
        });
        // If B has already finished after 700 ms, it did not wait for A's locks.
        QTest::qWait(700);
        const bool waited = !finished;
        held->commit();
        // Destroying the scope after commit ends A's part before B is joined.
        held.reset();
        workstationB.join();
        connA.close();
        connB.close();

        QVERIFY2(waited, "the second workstation did not wait for the locked stock rows");
        // After A takes 5 of the 6, B sees 1 left. It reserves nothing and asks for a purchase of
        // 5 − 1 = 4, so warehouse 6 still shows only A's reserve of 5.
        QVERIFY(!reserved);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).text, QString("Создана заявка на закупку МТР"));
        QCOMPARE(reserves(a.material), QString("6:5"));
        QCOMPARE(q(QStringLiteral("select cnt::float8 from stk_purchase.purchase_spec where id_app_spec = %1").arg(b)),
                 QString("4"));
        QCOMPARE(q(QStringLiteral("select accept from mnf_app.app_spec where id = %1").arg(b)), QString("f"));
    }
};

QTEST_MAIN(TestMasterRequests)
#include "tst_master_requests.moc"
