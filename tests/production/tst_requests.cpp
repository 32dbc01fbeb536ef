// Production requests from the main menu "Маркетинг" → "Заявки в
// производство": the list, the header with its executor and contractor
// pickers, the specification and a new line with its product picker, the
// refusals and the deletion rules by state.

#include "production_fixture.h"
#include "shell/shell_fixture.h"
#include "data/data_module.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "production/request_edit.h"
#include "production/request_line.h"
#include "production/request_list.h"
#include "production/request_spec.h"
#include "reference/contractor_list.h"
#include "reference/item_list.h"
#include "reference/person_list.h"
#include "shell/main_window.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>

using platform::Seams;

using productiontest::checkSeams;
using productiontest::next;
using productiontest::press;

// Drives the production request screens of the running program against a test database, checking
// both widget state and the rows written to the mnf_app tables. Each test opens the request list
// through inRequestList, which arms a modal hook before triggering the menu action and runs the
// test body while the list dialog is open. Nested dialogs are handled by queuing a handler with
// next before the press or click that opens them, so the handler is always registered first.
// Fixture rows are added with direct SQL through q, and psql output is compared as text with
// columns joined by "|". One database is started for the whole class, so later tests see rows
// changed by earlier ones, such as request 4's new date and lines.
class TestRequests : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // Returns psql's text output: columns come back joined by "|" and rows separated by newlines,
    // which is the shape every comparison below expects.
    QString q(const QString &sql) { return db->psql(sql); }
    // The list form shows the data module's app_doc dataset, so checks read its current row after
    // Locate instead of reading the grid.
    data::Dataset &requests() { return DataModule6->app_doc; }

    // Opens Form41 from its menu entry and runs body inside it.
    void inRequestList(const std::function<void()> &body)
    {
        // Catches a menu action that opened no modal dialog: the body would then never run, and
        // the QVERIFY after trigger fails. A failing QtTest macro inside the hook returns from the
        // lambda, so ran also stays false then.
        bool ran = false;
        // Registered before the trigger, because the dialog's modal loop blocks the trigger call
        // and the hook runs inside that loop.
        Seams::onNextModal([&](QDialog *d) {
            QCOMPARE(d, static_cast<QDialog *>(Form41));
            body();
            ran = true;
            // Closing the list ends the modal loop so trigger returns and the datasets' state
            // after closing can be checked.
            d->reject();
        });
        Form1->N17->trigger();
        QVERIFY(ran);
        // Runs only once the list has closed, so it covers everything the body set off.
        checkSeams();
    }
    // Queues a handler for the next picker dialog that moves the given dataset to the matching row
    // and presses "Выбрать"; the caller then clicks the button that opens the picker. If Locate
    // fails, the handler returns before pressing.
    void pickFrom(const QString &field, const QVariant &value, data::Dataset *list)
    {
        next([=](QDialog *d) {
            QVERIFY(list->Locate(field, value));
            press(d, QStringLiteral("Выбрать"));
        });
    }
    int newRequestWithLine(int state)
    {
        // Inserts a header with contractor 1 and executor 3; only the first output line is parsed,
        // as that line holds the returned id.
        const int doc = q("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) values (1, 3, current_date, "
                          "current_date) returning id").section('\n', 0, 0).toInt();
        // Two lines for the same product: the first carries the given state with cnt 3, the second
        // is always state 0 with cnt 2, so only the first line decides whether deletion is
        // refused.
        q(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, state) values (%1, 405, 0, 101, "
                         "3, %2), (%1, 405, 0, 101, 2, 0)").arg(doc).arg(state));
        return doc;
    }

private slots:
    void initTestCase()
    {
        // Started once per class; every test shares this database and its fixture rows.
        db = shelltest::startProgram("melvix-requests-test");
        MELVIX_REQUIRE_DB(*db);
    }
    void cleanupTestCase() { shelltest::stopProgram(db); }
    // Cleared before each test so answers queued and messages recorded by one test do not leak
    // into the next.
    void init() { Seams::reset(); }

    void menuOpensTheList()
    {
        inRequestList([&] {
            QCOMPARE(Form41->windowTitle(), QString("Заявки в производство (41)"));
            QCOMPARE(Form41->Tag(), 0);
            QCOMPARE(requests().Sort(), QString("d_date DESC, s_person_caption ASC"));
            // Request 6 is a fixture request in state "Оформление".
            QVERIFY(requests().Locate("id", 6));
            QCOMPARE(requests().FieldByName("s_state").AsString(), QString("Оформление"));
            // blanks requests (id_app_doc ≠ 0) are not listed
            QVERIFY(!requests().Locate("id", 5));
        });
        // After the form closes both the request list and the stock dataset are inactive, so
        // closing the form releases them.
        QVERIFY(!requests().Active());
        QVERIFY(!DataModule6->stock.Active());
    }

    // A new request through both pickers; the required choices first.
    void addRequest()
    {
        // Counted first so the later check does not depend on how many fixture headers exist.
        const int before = q("select count(*) from mnf_app.app_doc").toInt();
        inRequestList([&] {
            next([&](QDialog *form43) {
                // Saving with nothing chosen shows the error and leaves the form open, so the same
                // handler can go on.
                press(form43, "Записать");
                QCOMPARE(Seams::lastMessage().text, QString("Все поля должны быть заполнены!"));
                QCOMPARE(Seams::lastMessage().title, QString("Ошибка"));
                pickFrom("s_caption", "Сидоров А.Н.", &DataModule6->workers);
                // Button5 opens the executor picker that pickFrom has just prepared; the picked
                // row gives id 3 and its caption.
                platform::click(Form43->ui.Button5);
                QCOMPARE(Form43->ExecutorId, 3);
                QCOMPARE(Form43->ui.Edit2->text(), QString("Сидоров А.Н."));
                // The executor alone is still refused: the contractor is required too.
                press(form43, "Записать");
                QCOMPARE(Seams::lastMessage().text, QString("Все поля должны быть заполнены!"));
                pickFrom("s_caption", "ТехноПром", &DataModule6->jur_person);
                platform::click(Form43->ui.Button3);
                QCOMPARE(Form43->ContractorId, 2);
                // The contractor is found by one caption, while the edit shows a different text
                // for the same row.
                QCOMPARE(Form43->ui.Edit1->text(), QString("АО «ТехноПром»"));
                Form43->ui.DateTimePicker1->setDate(QDate(2027, 3, 1));
                Form43->ui.DateTimePicker2->setDate(QDate(2027, 3, 20));
                // All fields filled, the save succeeds and closes the form.
                press(form43, "Записать");
                QVERIFY(!form43->isVisible());
            });
            press(Form41, "Добавить");
        });
        QCOMPARE(q("select count(*) from mnf_app.app_doc").toInt(), before + 1);
        // The newest header holds contractor 2, executor 3, both dates, state 0 and id_app_doc 0,
        // so it is a plain request, not a blanks request.
        QCOMPARE(q("select id_jur_person, id_person, d_mnf, d_out, state, id_app_doc from mnf_app.app_doc order by id desc limit 1"),
                 QString("2|3|2027-03-01|2027-03-20|0|0"));
    }

    // Change keeps the request's choices; a later add starts without them;
    // a request beyond state 0 cannot be changed.
    void changeThenAdd()
    {
        inRequestList([&] {
            QVERIFY(requests().Locate("id", 4));
            next([&](QDialog *form43) {
                // Tag 0 marks the change mode, with the request's executor 3 and contractor 1
                // preloaded.
                QCOMPARE(Form43->Tag(), 0);
                QCOMPARE(Form43->ExecutorId, 3);
                QCOMPARE(Form43->ContractorId, 1);
                Form43->ui.DateTimePicker2->setDate(QDate(2027, 5, 5));
                press(form43, "Записать");
            });
            press(Form41, "Изменить");
            // Only the shipping date was edited, and it is written back to request 4.
            QCOMPARE(q("select d_out from mnf_app.app_doc where id = 4"), QString("2027-05-05"));

            next([&](QDialog *form43) {
                // Tag 1 marks the add mode; the ids from the change are not carried over, so
                // saving at once is refused.
                QCOMPARE(Form43->Tag(), 1);
                press(form43, "Записать");
                QCOMPARE(Seams::lastMessage().text, QString("Все поля должны быть заполнены!"));
            });
            press(Form41, "Добавить");

            QVERIFY(requests().Locate("id", 1));     // state 1: "Отгружено"
            // No handler is queued here, because for a request beyond state 0 "Изменить" opens no
            // form.
            press(Form41, "Изменить");               // nothing opens
        });
    }

    void deletionByState()
    {
        const int inWork = newRequestWithLine(1);
        const int fresh = newRequestWithLine(0);
        inRequestList([&] {
            requests().Close();
            requests().Open();
            QVERIFY(requests().Locate("id", inWork));
            // The first line of inWork is in state 1, so deletion is refused at once, with no
            // question asked.
            press(Form41, "Удалить");
            QCOMPARE(Seams::lastMessage().text, QString("У ордера есть принятые строки спецификации!\nУдаление невозможно."));
            QVERIFY(requests().Locate("id", fresh));
            // Answering "No" to the confirmation must leave the header in the database, as checked
            // just below.
            Seams::answerNext(platform::idNo);
            press(Form41, "Удалить");
            QCOMPARE(Seams::lastMessage().text, QString("Удалить заявку (будут удалены все строки спецификации)?"));
            QCOMPARE(q(QStringLiteral("select count(*) from mnf_app.app_doc where id = %1").arg(fresh)), QString("1"));
            QVERIFY(requests().Locate("id", fresh));
            Seams::answerNext(platform::idYes);
            press(Form41, "Удалить");
        });
        // Of the two new headers only inWork remains, and the lines of fresh went with it.
        QCOMPARE(q(QStringLiteral("select count(*) from mnf_app.app_doc where id in (%1, %2)").arg(inWork).arg(fresh)),
                 QString("1"));
        QCOMPARE(q(QStringLiteral("select count(*) from mnf_app.app_spec where id_app_doc = %1").arg(fresh)), QString("0"));
    }

    // The specification: a new line through the product picker, its
    // refusals, the shipping plan, and deletion of a line group.
    void specificationLines()
    {
        inRequestList([&] {
            QVERIFY(requests().Locate("id", 4));
            next([&](QDialog *form42) {
                QCOMPARE(form42->windowTitle(), QString("Ведение данных (42)"));
                // The form shows the request id of the current list row.
                QCOMPARE(Form42->ui.DBEditEh1->text(), QString("4"));
                // Request 4 starts with the two fixture lines; the count rises as lines are added
                // below.
                QCOMPARE(Form42->app_spec.RecordCount(), 2);

                // Queues the line form's body first, then presses "Добавить" on Form42 to open it.
                auto addLine = [&](const std::function<void(QDialog *)> &body) {
                    next(body);
                    press(form42, "Добавить");
                };
                addLine([&](QDialog *form44) {
                    QCOMPARE(Form44->ui.GroupBox1->title(), QString("Заявка в производство № 4"));
                    press(form44, "Записать");
                    // The first save, with no product chosen, is refused before the picker is
                    // used.
                    QCOMPARE(Seams::lastMessage().text, QString("Все поля должны быть заполнены!"));
                    next([&](QDialog *form3) {
                        // The picker carries Tag 44, telling it which form called it.
                        QCOMPARE(Form3->Tag(), 44);
                        data::Dataset &items = DataModule6->inventory_items;
                        // The picker lists only products with a process, leaving out both blanks
                        // without one and raw material.
                        QVERIFY(!items.Locate("marka", "Заготовка скобы СМ-60"));   // no process
                        QVERIFY(!items.Locate("marka", "Лист ст3 2 мм"));           // raw material
                        QVERIFY(items.Locate("marka", "Кронштейн КР-100"));
                        press(form3, "Выбрать");
                    });
                    // Button5 opens the product picker queued above; choosing fills the item, its
                    // material, the paint flag, the unit and the shown cost.
                    platform::click(Form44->ui.Button5);
                    QCOMPARE(Form44->ItemId, 401);
                    QCOMPARE(Form44->MaterialId, 301);
                    QCOMPARE(Form44->PaintFlag, 1);
                    QCOMPARE(Form44->ui.Edit2->text(), QString("Кронштейн КР-100"));
                    QCOMPARE(Form44->ui.Label2->text(), QString("шт"));
                    QCOMPARE(Form44->ui.DBText1->text(), QString("82,08"));
                    platform::typeInto(Form44->ui.Edit3, "2.5x");
                    // "2.5x" becomes "2,5": the letter is dropped and the decimal point shows as a
                    // comma.
                    QCOMPARE(Form44->ui.Edit3->text(), QString("2,5"));
                    platform::typeInto(Form44->ui.Edit1, "50");
                    press(form44, "Записать");
                    // The product is painted, so a RAL colour is required before any price check.
                    QCOMPARE(Seams::lastMessage().text, QString("Необходимо указать RAL!"));
                    Form44->ui.LCB_ral->setCurrentIndex(Form44->ui.LCB_ral->findText("RAL 5005 синий"));
                    // "No" to the below-cost question leaves the form open; "Yes" on the next save
                    // accepts the price.
                    Seams::answerNext(platform::idNo);
                    press(form44, "Записать");
                    QCOMPARE(Seams::lastMessage().text, QString("Цена НИЖЕ себестоимости! Принять цену?"));
                    QCOMPARE(Seams::lastMessage().title, QString("Внимание"));
                    QVERIFY(form44->isVisible());
                    Seams::answerNext(platform::idYes);
                    press(form44, "Записать");
                    QVERIFY(!form44->isVisible());
                });
                // The line is stored with cnt 2.5, colour 203, material 301, price 50 below
                // cost_price 68.4, master_id 0 and state 0.
                QCOMPARE(q("select cnt, id_ral, id_gds, price, cost_price, master_id, state from mnf_app.app_spec "
                           "where id_app_doc = 4 and id_ii = 401"),
                         QString("2.500000|203|301|50.0000|68.4000|0|0"));
                // A shipping plan row with the same quantity is written for the new line.
                QCOMPARE(q("select cnt from mnf_app.app_spec_ship where id_app_doc = 4 and id_ii = 401 and id_ral = 203"),
                         QString("2.500000"));
                QCOMPARE(Form42->app_spec.RecordCount(), 3);

                // the same product and colour again; a zero price
                addLine([&](QDialog *form44) {
                    Form44->ui.Edit2->setText("Кронштейн КР-100");
                    Form44->ui.LCB_ral->setCurrentIndex(Form44->ui.LCB_ral->findText("RAL 5005 синий"));
                    platform::typeInto(Form44->ui.Edit3, "1");
                    platform::typeInto(Form44->ui.Edit1, "0");
                    press(form44, "Записать");
                    // The same product and colour as an existing line is refused as a duplicate.
                    QCOMPARE(Seams::lastMessage().text, QString("Такая позиция есть в спецификации!"));
                    Form44->ui.LCB_ral->setCurrentIndex(Form44->ui.LCB_ral->findText("RAL 9016 белый"));
                    Seams::clearMessages();
                    press(form44, "Записать");
                    // With price 0 the save shows no message, yet the form stays open, so a zero
                    // price is refused silently.
                    QVERIFY(Seams::messages().isEmpty());
                    QVERIFY(form44->isVisible());
                    platform::typeInto(Form44->ui.Edit1, "1,2,3");
                    press(form44, "Записать");
                    // "1,2,3" is not a number, so the price is rejected with a message.
                    QCOMPARE(Seams::lastMessage().text, QString("Цена указана неверно!"));
                    platform::typeInto(Form44->ui.Edit1, "100");
                    press(form44, "Записать");
                });
                // Two lines of product 401 now, one per colour.
                QCOMPARE(q("select count(*) from mnf_app.app_spec where id_app_doc = 4 and id_ii = 401"), QString("2"));

                // delete: a group in state 0 goes with all its lines, also
                // when the issue step had split it in two
                q("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, price, cost_price) "
                  "select id_app_doc, id_ii, id_ral, id_gds, 1, price, cost_price from mnf_app.app_spec "
                  "where id_app_doc = 4 and id_ii = 401 and id_ral = 203");
                // Reopened so the copied line is read; five lines show as four rows because the
                // two 5005 lines share one row.
                Form42->app_spec.Close();
                Form42->app_spec.Open();
                QCOMPARE(Form42->app_spec.RecordCount(), 4);
                QVERIFY(Form42->app_spec.Locate("ral_s_code", "RAL 5005 синий"));
                // The shown row sums the group: 2.5 + 1 = 3.5.
                QCOMPARE(Form42->app_spec.FieldByName("cnt").AsFloat(), 3.5);
                Seams::answerNext(platform::idYes);
                press(form42, "Удалить");
                QCOMPARE(Seams::lastMessage().text, QString("Удалить строку?"));
                // Deleting the shown row removes both lines of the group.
                QCOMPARE(q("select count(*) from mnf_app.app_spec where id_app_doc = 4 and id_ii = 401 and id_ral = 203"),
                         QString("0"));
            });
            // Opens Form42 for the current list row; the handler above was queued first.
            Form41->openSpecification();
        });
    }

    // A group with a line beyond state 0 stays; a request beyond state 0
    // opens read-only.
    void specificationRefusals()
    {
        // request 6: the made line (state 3)
        q("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, state) values (6, 401, 201, 301, 5, 0)");
        inRequestList([&] {
            QVERIFY(requests().Locate("id", 6));
            next([&](QDialog *form42) {
                // Request 6 is still in state 0, so the delete button is enabled.
                QVERIFY(Form42->ui.Button1->isEnabled());
                QVERIFY(Form42->app_spec.Locate("ii_s_caption", "Кронштейн КР-100"));
                QCOMPARE(Form42->app_spec.FieldByName("s_state").AsString(), QString("Оформление"));
                press(form42, "Удалить");
                // The 401 row shows "Оформление", yet deletion is refused because its group also
                // holds the fixture line in state 3.
                QCOMPARE(Seams::lastMessage().text, QString("Невозможно удалить принятую в работу строку спецификации!"));
                QVERIFY(Form42->app_spec.Locate("ii_s_caption", "Кронштейн КР-150 усиленный"));
                QCOMPARE(Form42->app_spec.FieldByName("s_state").AsString(), QString("Оформление"));
            });
            Form41->openSpecification();
            // Request 1 is beyond state 0, so its specification opens read-only.
            QVERIFY(requests().Locate("id", 1));
            next([&](QDialog *) {
                QVERIFY(!Form42->ui.Button1->isEnabled());
                QVERIFY(!Form42->ui.Button3->isEnabled());
            });
            Form41->openSpecification();
            // Button1 is enabled again once the read-only form has closed, so the disabled state
            // does not carry over to the next opening.
            QVERIFY(Form42->ui.Button1->isEnabled());
        });
        // The refused deletion left both 401 lines of request 6 in place.
        QCOMPARE(q("select count(*) from mnf_app.app_spec where id_app_doc = 6 and id_ii = 401"), QString("2"));
    }
};

QTEST_MAIN(TestRequests)
#include "tst_requests.moc"
