// Current production, reservation and issue from the main menu
// "Производство" → "Номенклатура": a request with two lines in two colours
// reserved whole and split and confirmed by the storekeeper, shortfalls
// raising blanks and purchase requests, the refusals of the reservation,
// the surplus path called as the shift record save calls it, and the demand
// screen from "Снабжение" → "Потребность".

#include "production_fixture.h"
#include "shell/shell_fixture.h"
#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "production/current_production.h"
#include "production/demand.h"
#include "production/issue.h"
#include "production/issue_list.h"
#include "production/reservation.h"
#include "shell/main_window.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>

using platform::Seams;

using productiontest::checkSeams;
using productiontest::next;
using productiontest::press;

class TestReservation : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    QString q(const QString &sql) { return db->psql(sql); }
    // Only the first line of psql output, such as the id returned by an insert.
    QString first(const QString &sql) { return q(sql).section('\n', 0, 0); }
    // The data module's app_spec is the line list Form48 acts on; Locate picks the line that
    // Reserve will take.
    data::Dataset &lines() { return DataModule6->app_spec; }

    // Form46 from the menu; the row of product and state double-clicked;
    // body runs inside Form48.
    void inReservation(int product, int state, const std::function<void()> &body)
    {
        // Set only when the inner body ran to the end, so a list that never opened, or a missing
        // row, fails the test.
        bool ran = false;
        next([&](QDialog *form46) {
            QCOMPARE(form46->windowTitle(), QString("Текущее производство (46)"));
            bool found = false;
            // Records are numbered from 1; the loop stops on the first match and leaves it
            // current, so the double-click opens that row.
            for (int r = 1; r <= Form46->app_spec.RecordCount() && !found; ++r) {
                Form46->app_spec.SetRecNo(r);
                found = Form46->app_spec.FieldByName("id_ii").AsInteger() == product
                        && Form46->app_spec.FieldByName("state").AsInteger() == state;
            }
            QVERIFY2(found, "product row not listed");
            next([&](QDialog *form48) {
                QCOMPARE(form48->windowTitle(), QString("Резерв ТМЦ (48)"));
                // Cleared so the body can read its messages from index 0.
                Seams::clearMessages();
                body();
                ran = true;
            });
            // Emitted after the Form48 handler is queued, because the double-click opens it
            // modally.
            emit Form46->ui.DBGridEh1->dblClick();
        });
        Form1->N25->trigger();
        QVERIFY(ran);
        checkSeams();
    }
    // The issue screen's save with the first warehouses of both lists.
    void issue(QDialog *form72, const QString &quantity)
    {
        // A null quantity keeps the quantity the screen proposes.
        if (!quantity.isNull())
            platform::typeInto(Form72->ui.Edit1, quantity);
        Form72->ui.cb_stock->setCurrentIndex(0);
        // The colour warehouse list is only set when enabled.
        if (Form72->ui.cb_ral_stock->isEnabled())
            Form72->ui.cb_ral_stock->setCurrentIndex(0);
        press(form72, "Записать");
    }
    int newLine(int request, int product, int colour, int material, double cnt)
    {
        // Every line gets price 130 and cost 90; the new line id is returned.
        return first(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price) "
                                    "values (%1, %2, %3, %4, %5, 130, 90) returning id")
                         .arg(request).arg(product).arg(colour).arg(material).arg(cnt)).toInt();
    }
    int newRequest()
    {
        // Contractor 2, executor 3, shipping a week after today.
        return first("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) values (2, 3, current_date, "
                     "current_date + 7) returning id").toInt();
    }
    // A product of its own: material 0.5 a piece (item product+1, type 0),
    // paint ralCons a piece when painted (colour 202), freeMaterial in stock.
    int makeProduct(int product, double massa, double ralCons, double freeMaterial)
    {
        // Inserts material product+1 (type 0, mass 0), the product (type 2, massa per piece,
        // painted when ralCons > 0), a process linking them, and freeMaterial of the material in
        // warehouse 6 at price 10. For example makeProduct(980, 0.5, 0, 100) gives material 981
        // with 100 free.
        q(QStringLiteral("insert into cmn_inventory_items.inventory_items(id, marka, id_type, id_msm, massa, ral, ral_cons) "
                         "values (%1, 'Материал %1', 0, 1, 0, false, 0), (%2, 'Изделие %2', 2, 4, %3, %4, %5);"
                         "insert into mnf_proc_tech.proc_tech(s_caption, id_inventory_items, id_gds) values ('ТП %2', %2, %1);"
                         "insert into stk_stocks.stock(id_stock, id_ii, count, reserve, price) values (6, %1, %6, 0, 10)")
              .arg(product + 1).arg(product).arg(massa).arg(ralCons > 0 ? "true" : "false").arg(ralCons).arg(freeMaterial));
        return product;
    }
    // Puts the data module's line list on one line, unfiltered.
    void showLine(int product, int line)
    {
        // Closed before the parameters change, and reopened unfiltered so a line in any state can
        // be located.
        lines().Close();
        // Both bounds set to one product restrict the list to its lines.
        lines().SetParam("ii_id1", product);
        lines().SetParam("ii_id2", product);
        lines().SetFiltered(false);
        lines().Open();
        QVERIFY(lines().Locate("id", line));
    }

private slots:
    void initTestCase()
    {
        // Started once for the class; later tests depend on rows left by earlier ones.
        db = shelltest::startProgram("melvix-reservation-test");
        MELVIX_REQUIRE_DB(*db);
    }
    void cleanupTestCase() { shelltest::stopProgram(db); }
    void init() { Seams::reset(); }

    // Two lines of one product in two colours: split, whole, "Отмена", then
    // the storekeeper's confirmation on Form47.
    void twoColoursToProduction()
    {
        const int request = newRequest();
        // Ten pieces each of product 402 in colours 201 and 202, both on material 102.
        const int white = newLine(request, 402, 201, 102, 10);
        const int grey = newLine(request, 402, 202, 102, 10);
        int split = 0;
        inReservation(402, 0, [&] {
            QCOMPARE(Form48->ui.DBEditEh1->text(), QString("Кронштейн КР-150 усиленный"));
            QCOMPARE(Form48->ui.DBEditEh2->text(), QString("Лист ст3 3 мм"));
            QVERIFY(lines().Locate("id", white));
            next([&](QDialog *form72) {
                QCOMPARE(form72->windowTitle(), QString("Отпуск в производство (72)"));
                QCOMPARE(Form72->Tag(), 0);
                QCOMPARE(Form72->ui.Edit1->text(), QString("10"));
                QCOMPARE(Form72->ui.Label5->text(), QString("7"));
                QVERIFY(Form72->ui.cb_ral_stock->isEnabled());
                // The first warehouse entry names the raw material and its free quantity.
                QVERIFY(Form72->ui.cb_stock->itemText(0).startsWith("Склад сырья - Лист ст3 3 мм - свободно"));
                // Issuing 4 of the 10 splits the line: a new line of 4 in state 1, accepted, and
                // the original left at 6 in state 0.
                issue(form72, "4");
                QVERIFY(!form72->isVisible());
            });
            press(Form48, "Резерв");
            // The split line is the newest line of the request.
            split = first(QStringLiteral("select max(id) from mnf_app.app_spec where id_app_doc = %1").arg(request)).toInt();
            QCOMPARE(q(QStringLiteral("select cnt, state, accept from mnf_app.app_spec where id = %1").arg(split)),
                     QString("4.000000|1|t"));
            QCOMPARE(q(QStringLiteral("select cnt, state, accept from mnf_app.app_spec where id = %1").arg(white)),
                     QString("6.000000|0|f"));

            // "Отмена" is a refusal, whatever the last attempt did
            QVERIFY(lines().Locate("id", white));
            next([&](QDialog *form72) { press(form72, "Отмена"); });
            // "Отмена" makes Reserve return 0, even though an earlier attempt on this line had
            // issued part of it.
            QCOMPARE(Form48->Reserve(), 0);

            QVERIFY(lines().Locate("id", white));
            // The remaining 6 are issued at the proposed quantity, and Reserve then reports 1.
            next([&](QDialog *form72) { issue(form72, QString()); });
            QCOMPARE(Form48->Reserve(), 1);
            QVERIFY(lines().Locate("id", grey));
            next([&](QDialog *form72) { issue(form72, QString()); });
            press(Form48, "Резерв");
        });
        // Ordered by id: white 6, grey 10, split 4, all in state 1 and accepted.
        QCOMPARE(q(QStringLiteral("select string_agg(cnt::int || ':' || state || ':' || accept, ',' order by id) "
                                  "from mnf_app.app_spec where id_app_doc = %1").arg(request)),
                 QString("6:1:true,10:1:true,4:1:true"));
        // One issue row per line for material 102, totalling 14.
        QCOMPARE(q(QStringLiteral("select count(*), sum(cnt_gds) from stk_stocks.spec_out where id_app_doc = %1 and id_gds = 102")
                       .arg(request)),
                 QString("3|14.000000"));

        // the storekeeper confirms each line's issue
        next([&](QDialog *form47) {
            QCOMPARE(form47->windowTitle(), QString("Потребность ТМЦ (47)"));
            data::Dataset &rows = DataModule6->spec_out;
            // Each line's issue row is found through its line id and shipped one at a time.
            for (int line : {white, grey, split}) {
                QVERIFY(rows.Locate("id", first(QStringLiteral("select id from stk_stocks.spec_out where id_app_spec = %1 "
                                                               "and id_gds = 102").arg(line)).toInt()));
                press(form47, "Отгрузить");
            }
        });
        // Opens Form47 from the warehouse side; the handler was queued above.
        Form47->openFromWarehouse();
        checkSeams();
        QVERIFY(!DataModule6->spec_out.Active());
        // After shipping, all three lines are in state 2 with a price; white and split share 69.44
        // a piece (416.64 / 6 and 277.76 / 4), while grey's differs.
        QCOMPARE(q(QStringLiteral("select string_agg(state || ':' || gds_price, ',' order by id) from mnf_app.app_spec "
                                  "where id_app_doc = %1").arg(request)),
                 QString("2:416.6400,2:686.9000,2:277.7600"));
        // Shipping created twelve process operations across the three lines.
        QCOMPARE(q(QStringLiteral("select count(*) from mnf_proc_tech.tp_operation where app_spec_id in (%1, %2, %3)")
                       .arg(white).arg(grey).arg(split)),
                 QString("12"));
    }

    // Blank short: the blanks request after the question, and the issue
    // screen still opens on the chosen line, which has left the list.
    void blanksRequestKeepsTheLine()
    {
        const int line = newLine(newRequest(), 404, 201, 303, 60);   // 60 blanks needed, 45 free
        inReservation(404, 0, [&] {
            QVERIFY(lines().Locate("id", line));
            // Answers "Yes" to the question about creating a blanks request.
            Seams::answerNext(platform::idYes);
            next([&](QDialog *form72) {
                QCOMPARE(Form72->ui.Edit1->text(), QString("60"));
                // The issue screen still shows the chosen line's quantity and request number,
                // although the line has left the filtered list.
                QCOMPARE(Form72->ui.GroupBox1->title(),
                         QStringLiteral("Заявка в производство №") + first(QStringLiteral(
                             "select id_app_doc from mnf_app.app_spec where id = %1").arg(line)));
                press(form72, "Отмена");
            });
            // "Отмена" on the issue screen makes Reserve return 0 even after the blanks request
            // was created.
            QCOMPARE(Form48->Reserve(), 0);
            const auto shown = Seams::messages();
            QCOMPARE(shown.at(0).text, QString("Заготовок на складе недостаточно. Создать заявку?"));
            QCOMPARE(shown.at(0).title, QString("Запрос"));
            QCOMPARE(shown.at(1).text, QString("Создана заявка на производство заготовок"));
            QCOMPARE(shown.at(1).title, QString("Сообщение"));
            // the line has left the filtered list (state 1 now)
            QVERIFY(!lines().Locate("id", line));
        });
        // The blanks request links back to the line through id_app_spec and asks for 60 − 45 = 15
        // of item 303, material 103, no colour, master_id -1.
        QCOMPARE(q(QStringLiteral("select s.id_ii, s.cnt, s.master_id, s.id_gds, s.id_ral from mnf_app.app_doc d join "
                                  "mnf_app.app_spec s on s.id_app_doc = d.id where d.id_app_spec = %1").arg(line)),
                 QString("303|15.000000|-1|103|0"));
        QCOMPARE(q(QStringLiteral("select state, accept from mnf_app.app_spec where id = %1").arg(line)), QString("1|f"));
        // listed now under "Склад"; a second try is refused
        inReservation(404, 1, [&] {
            // The line is now listed under state 1, and it is not accepted yet.
            QVERIFY(lines().Locate("id", line));
            Seams::answerNext(platform::idYes);
            next([&](QDialog *form72) { press(form72, "Отмена"); });
            press(Form48, "Резерв");
            // Index 1, after the question, is the refusal: one blanks request per line.
            QCOMPARE(Seams::messages().at(1).text, QString("Заявка на производство заготовок уже создана"));
        });
    }

    // Bought material short: purchase lines in one open automatic request;
    // no free material at all: supply at once; paint short: paint purchase.
    void purchaseShortfalls()
    {
        // Counted first so only the automatic request added here is measured.
        const int before = q("select count(*) from stk_purchase.purchase_doc").toInt();
        inReservation(405, 0, [&] {
            QVERIFY(lines().Locate("id", 12));
            Seams::answerNext(platform::idYes);
            next([&](QDialog *form72) { press(form72, "Отмена"); });
            press(Form48, "Резерв");
            QCOMPARE(Seams::messages().at(1).text, QString("Создана заявка на закупку МТР"));
        });
        const int request = newRequest();
        // A very large line of the same product, so its material is short too.
        const int more = newLine(request, 405, 0, 101, 20000);
        inReservation(405, 0, [&] {
            QVERIFY(lines().Locate("id", more));
            Seams::answerNext(platform::idYes);
            next([&](QDialog *form72) { press(form72, "Отмена"); });
            press(Form48, "Резерв");
        });
        // Both shortfalls added just one purchase request: the second went into the open automatic
        // request.
        QCOMPARE(q("select count(*) from stk_purchase.purchase_doc").toInt(), before + 1);
        // All the purchase lines of both shortfalls sit in that single request.
        QCOMPARE(q(QStringLiteral("select count(distinct id_purchase_doc), sum(cnt) from stk_purchase.purchase_spec "
                                  "where id_app_spec in (12, %1)").arg(more)),
                 QString("1|1590.000000"));

        // no free material (the blank has no stock): supply without a question
        inReservation(406, 0, [&] {
            QVERIFY(lines().Locate("id", 9));
            // No answer is queued, so the refusal comes without a question.
            press(Form48, "Резерв");
            QCOMPARE(Seams::lastMessage().text, QString("Нет ТП для производства заготовок"));
        });

        // paint short only: the paint purchase, and no issue screen
        inReservation(402, 0, [&] {
            QVERIFY(lines().Locate("id", 10));
            Seams::answerNext(platform::idYes);
            // Reserve is called directly; with only paint short it returns 0 and no issue screen
            // opens, so no handler is queued.
            QCOMPARE(Form48->Reserve(), 0);
            QCOMPARE(Seams::messages().at(0).text, QString("Краски на складе недостаточно. Создать заявку?"));
            QCOMPARE(Seams::messages().at(1).text, QString("Создана заявка на закупку краски"));
        });
        QCOMPARE(q("select id_gds, cnt from stk_purchase.purchase_spec where id_app_spec = 10"), QString("204|1.000000"));
    }

    // Refusals of the reservation, normal and surplus mode.
    void reserveRefusals_data()
    {
        // massa and ralCons shape the product, freeMaterial its stock, accepted marks the line as
        // already in work, and message and result are the expected outcome.
        QTest::addColumn<double>("massa");
        QTest::addColumn<double>("ralCons");
        QTest::addColumn<double>("freeMaterial");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("surplus");     // 0: normal mode
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("result");
        // An accepted line is refused but still reports 1.
        QTest::newRow("already reserved") << 0.5 << 0.0 << 100.0 << true << 0.0 << "Позиция уже в работе!" << 1;
        QTest::newRow("no material need") << 0.0 << 0.0 << 100.0 << false << 0.0 << "Потребность ТМЦ не может быть 0" << 0;
        QTest::newRow("no paint need") << 0.5 << -1.0 << 100.0 << false << 0.0 << "Потребность краски не может быть 0" << 0;
        // Surplus of 4 at 0.5 a piece needs 2 of material against 1 free.
        QTest::newRow("surplus: material short") << 0.5 << 0.0 << 1.0 << false << 4.0 << "Заготовок на складе недостаточно!" << 0;
        QTest::newRow("surplus: no material") << 0.5 << 0.0 << 0.0 << false << 4.0 << "Заготовок на складе недостаточно!" << 0;
        QTest::newRow("surplus: paint short") << 0.5 << 100.0 << 100.0 << false << 4.0 << "Краски на складе недостаточно!" << 0;
    }
    void reserveRefusals()
    {
        QFETCH(double, massa);
        QFETCH(double, ralCons);
        QFETCH(double, freeMaterial);
        QFETCH(bool, accepted);
        QFETCH(double, surplus);
        QFETCH(QString, message);
        QFETCH(int, result);
        // Static, so each row gets new ids (902, 904, …); stepping by 2 leaves product+1 for the
        // material.
        static int nextProduct = 900;
        nextProduct += 2;
        // ralCons -1: painted, but no paint per piece
        const int product = makeProduct(nextProduct, massa, ralCons < 0 ? 0 : ralCons, freeMaterial);
        // ralCons -1 creates the product unpainted with 0 consumption, then marks it painted,
        // giving a painted product with no paint per piece.
        if (ralCons < 0)
            q(QStringLiteral("update cmn_inventory_items.inventory_items set ral = true where id = %1").arg(product));
        // Painted rows use colour 202, the others no colour.
        const int line = newLine(newRequest(), product, ralCons != 0 ? 202 : 0, product + 1, 10);
        if (accepted)
            q(QStringLiteral("update mnf_app.app_spec set accept = true where id = %1").arg(line));
        int got = -1;
        if (surplus > 0) {
            // The surplus path is called without the list; an empty optional counts as 0. No
            // handler is queued, so each row expects its refusal before any issue screen.
            got = Form48->chooseSurplusIssue(line, surplus) ? 1 : 0;
        } else {
            // Normal mode makes the line current, calls Reserve, then closes the list so the next
            // row reopens it with new parameters.
            showLine(product, line);
            got = Form48->Reserve();
            lines().Close();
        }
        QCOMPARE(Seams::lastMessage().text, message);
        QCOMPARE(got, result);
        checkSeams();
    }

    // The surplus path as the shift record save calls it: the issue screen
    // only asks for the warehouses and checks them; the choice comes back and
    // nothing is written until the save issues it.
    void surplusFromTheShiftRecord()
    {
        // Counted first to prove that choosing the surplus issue writes no line.
        const QString linesBefore = q("select count(*) from mnf_app.app_spec");
        next([&](QDialog *form72) {
            // Tag 48 marks the call from the surplus path; the quantity is fixed at 10 and cannot
            // be edited.
            QCOMPARE(Form72->Tag(), 48);
            QVERIFY(!Form72->ui.Edit1->isEnabled());
            QCOMPARE(Form72->ui.Edit1->text(), QString("10"));
            issue(form72, QString());
        });
        const std::optional<production::IssueRequest> chosen = Form48->chooseSurplusIssue(3, 10);
        QVERIFY(chosen.has_value());
        // The quantity edit is enabled again after the surplus call.
        QVERIFY(Form72->ui.Edit1->isEnabled());
        QVERIFY(chosen->surplus);
        QCOMPARE(chosen->surplusQuantity, 10.0);
        QCOMPARE(chosen->line.id, 3);
        QVERIFY(chosen->materialStock > 0);
        QCOMPARE(q("select count(*) from mnf_app.app_spec"), linesBefore);

        production::IssueOutcome issued;
        // The save's step issues the chosen request; runAction reports whether the step succeeded.
        QVERIFY(platform::runAction([&] { issued = production::issueToProduction(DataModule6->stepDb(), *chosen); }));
        QCOMPARE(issued.quantity, 10.0);
        // The new line lies beyond the fixture's highest line id, 12.
        QVERIFY(issued.lineId > 12);
        // A surplus line in request 2 for product 402, colour 203, 10 pieces, shipped and
        // accepted, with its price set.
        QCOMPARE(q(QStringLiteral("select id_app_doc, id_ii, id_ral, cnt, state, accept, is_surplus, gds_price from "
                                  "mnf_app.app_spec where id = %1").arg(issued.lineId)),
                 QString("2|402|203|10.000000|2|t|1|704.9000"));
        // "Отмена" hands back nothing
        next([&](QDialog *form72) { press(form72, "Отмена"); });
        // With "Отмена" the surplus path returns an empty optional.
        QVERIFY(!Form48->chooseSurplusIssue(3, 10).has_value());
        checkSeams();
    }

    // The issue window offers only the rows the issue takes: the material's
    // row without colour. A row of the same material in a colour, in the same
    // warehouse, is not listed (choosing it would be refused as short), and
    // the issue chosen there leaves it untouched.
    void issueOffersOnlyRowsWithoutColour()
    {
        const int product = makeProduct(980, 0.5, 0, 100);   // material 981: 100 free in warehouse 6
        // A coloured row of the same material in the same warehouse, with more stock than the
        // plain row.
        q("insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve, price) values (6, 981, 202, 500, 0, 10)");
        const int line = newLine(newRequest(), product, 0, product + 1, 10);
        next([&](QDialog *form72) {
            // Only the plain row is offered, showing its 100 free.
            QCOMPARE(Form72->ui.cb_stock->count(), 1);
            QVERIFY2(Form72->ui.cb_stock->itemText(0).contains("свободно 100,00"),
                     qPrintable(Form72->ui.cb_stock->itemText(0)));
            issue(form72, QString());
        });
        const std::optional<production::IssueRequest> chosen = Form48->chooseSurplusIssue(line, 4);
        QVERIFY(chosen.has_value());
        // The chosen warehouse is 6, the only one offered.
        QCOMPARE(chosen->materialStock, 6);
        QVERIFY(platform::runAction([&] { production::issueToProduction(DataModule6->stepDb(), *chosen); }));
        // The plain row reserves 4 × 0.5 = 2; the coloured row keeps 500 with nothing reserved.
        QCOMPARE(q("select coalesce(id_ral, 0), count, reserve from stk_stocks.stock where id_ii = 981 order by id"),
                 QString("0|100.000000|2.000000\n202|500.000000|0.000000"));
        checkSeams();
    }

    // "Купить" rounded to whole units, ties to even: red to buy, green beyond.
    void demandColours()
    {
        // An in-memory result set with four columns; column 3 holds the quantity to buy.
        auto rows = data::ResultSet::withColumns({"marka", "all_gds_need", "gds_stk", "gds_need"});
        // Rounded half to even: 0.4 → 0, 0.6 → 1, -0.6 → -1, 0.5 → 0, 1.5 → 2, giving none, red,
        // green, none, red.
        const QList<double> toBuy{0.4, 0.6, -0.6, 0.5, 1.5};
        for (double v : toBuy)
            rows->appendRow({"ТМЦ", 0, 0, v});
        Form59->gds_needed.OpenWith(rows);
        QAbstractItemModel *model = Form59->ui.DBGridEh1->model();
        const QList<QColor> expected{QColor(), QColor(255, 238, 238), QColor(238, 255, 238), QColor(), QColor(255, 238, 238)};
        const QList<QColor> text{QColor(), QColor(128, 0, 0), QColor(0, 128, 0), QColor(), QColor(128, 0, 0)};
        for (int r = 0; r < toBuy.size(); ++r) {
            const QModelIndex cell = model->index(r, 3);
            QCOMPARE(model->data(cell, Qt::BackgroundRole).value<QColor>(), expected.at(r));
            QCOMPARE(model->data(cell, Qt::ForegroundRole).value<QColor>(), text.at(r));
        }
        // Closed so the data of this check does not stay on the shared form.
        Form59->gds_needed.Close();
    }

    void demandFromTheMenu()
    {
        bool ran = false;
        next([&](QDialog *form59) {
            QCOMPARE(form59->windowTitle(), QString("Потребность ТМЦ (59)"));
            data::Dataset &rows = Form59->gds_needed;
            QVERIFY(rows.Locate("marka", "Лист ст3 2 мм"));
            // The total need for material 101 is the sum of cnt × massa over lines not yet
            // accepted.
            QCOMPARE(rows.FieldByName("all_gds_need").AsFloat(),
                     q("select sum(s.cnt * i.massa) from mnf_app.app_spec s join cmn_inventory_items.inventory_items i on "
                       "i.id = s.id_ii where s.id_gds = 101 and not s.accept").toDouble());
            // The stock column sums every stock row of material 101.
            QCOMPARE(rows.FieldByName("gds_stk").AsFloat(), q("select sum(count) from stk_stocks.stock where id_ii = 101").toDouble());
            ran = true;
        });
        // The N30 action opens Form59; the handler was queued before.
        Form1->N30->trigger();
        QVERIFY(ran);
        // The demand dataset is closed once the form has closed.
        QVERIFY(!Form59->gds_needed.Active());
        checkSeams();
    }
};

QTEST_MAIN(TestReservation)
#include "tst_reservation.moc"
