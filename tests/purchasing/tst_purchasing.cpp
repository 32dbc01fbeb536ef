// Purchase requests from the main menu "Снабжение" → "Закупка": the list,
// the header with its pickers, the lines with their toggling, new lines with
// the item picker, price and quantity, the closing question, and the picker
// of bought lines for a receipt order.

#include "production/production_fixture.h"
#include "shell/shell_fixture.h"
#include "data/data_module.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "purchasing/purchase_price.h"
#include "purchasing/purchase_pick.h"
#include "purchasing/purchase_edit.h"
#include "purchasing/purchase_line.h"
#include "purchasing/purchase_list.h"
#include "purchasing/purchase_spec.h"
#include "reference/contractor_list.h"
#include "reference/item_list.h"
#include "reference/person_list.h"
#include "shell/main_window.h"

#include <QLineEdit>
#include <QtTest>

using platform::Seams;
using productiontest::checkSeams;
using productiontest::next;
using productiontest::press;

// Drives the running program's purchasing forms against its test database and checks what each
// screen writes by querying the database after the forms close. Every case enters through the
// menu, and request 1, 2 and 3 are the demo's.
class TestPurchasing : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // Runs SQL through psql and returns its text. A row with several columns comes back joined by
    // '|', as in "2|3|2027-05-03|0", and a numeric column keeps its scale, as in "7.250000".
    QString q(const QString &sql) { return db->psql(sql); }
    // The list's dataset is open only while Form60 is shown; menuOpensTheList checks that it is
    // inactive again after the list closes.
    data::Dataset &requests() { return Form60->purchase_doc; }
    data::Dataset &lines() { return Form62->purchase_spec; }

    // Opens Form60 from its menu entry and runs body inside it.
    void inRequestList(const std::function<void()> &body)
    {
        // Set inside the handler so that a menu entry which opened no dialog fails the QVERIFY
        // below instead of passing silently.
        bool ran = false;
        Seams::onNextModal([&](QDialog *d) {
            QCOMPARE(d, static_cast<QDialog *>(Form60));
            body();
            ran = true;
            // Rejecting the list ends it, so that trigger() below can return.
            d->reject();
        });
        // The handler is registered first because this trigger opens Form60 and the handler runs
        // while the list is shown.
        Form1->N31->trigger();
        QVERIFY(ran);
        checkSeams();
    }
    // Inside the list: the lines of request id, body run inside Form62.
    void inLines(int id, const std::function<void(QDialog *)> &body)
    {
        // The double click below opens the lines of the grid's current record, so the request is
        // located first; a missing id fails here.
        QVERIFY(requests().Locate("id", id));
        next(body);
        // The handler for Form62 was armed by next() above, before this emit opens the dialog.
        emit Form60->ui.DBGridEh1->dblClick();
    }
    // Arms a picker: when the next dialog opens, the row whose field equals value is made current
    // and "Выбрать" is pressed. The caller then clicks the button that opens that picker.
    void pickFrom(const QString &field, const QVariant &value, data::Dataset *list)
    {
        // The lambda captures by value because it runs after pickFrom has returned, when field and
        // value would no longer exist.
        next([=](QDialog *d) {
            QVERIFY(list->Locate(field, value));
            press(d, QStringLiteral("Выбрать"));
        });
    }
    // A header with person 3 and the default state, which the later checks read as 0 (drafting).
    // Supplier 0 is used for a request with no contractor. The first line of psql's output holds
    // the returned id, and anything after it is dropped.
    int newRequest(int supplier)
    {
        return q(QStringLiteral("insert into stk_purchase.purchase_doc(id_jur_person, id_person, d_in) values (%1, 3, "
                                "current_date) returning id").arg(supplier)).section('\n', 0, 0).toInt();
    }
    // cnt fills both %3 slots, so the need equals the quantity. cnt and price are pasted unquoted
    // as numbers. In these tests state 0 is drafting ("Оформление"), 1 purchasing ("Закупка") and
    // 2 taken into a receipt order.
    void addLine(int request, int item, const QString &cnt, const QString &price, int state = 0)
    {
        q(QStringLiteral("insert into stk_purchase.purchase_spec(id_purchase_doc, id_gds, cnt, cnt_need, gds_price, state) "
                         "values (%1, %2, %3, %3, %4, %5)").arg(request).arg(item).arg(cnt, price).arg(state));
    }
    // Types into Form63 (opened by "Добавить" inside form62) and saves.
    void typeLine(QDialog *form62, const QString &item, const QString &cnt, const QString &price)
    {
        // The handlers nest: inside Form63 the picker handler is armed before Button5 opens it. An
        // empty item skips the picker entirely, which lets the "all fields" refusal be reached.
        next([=](QDialog *form63) {
            if (!item.isEmpty()) {
                next([=](QDialog *form3) {
                    // Tag 63 shows that the item list was opened by Form63 and not by another
                    // screen.
                    QCOMPARE(Form3->Tag(), 63);
                    QVERIFY(DataModule6->inventory_items.Locate("marka", item));
                    press(form3, "Выбрать");
                });
                platform::click(Form63->ui.Button5);
            }
            platform::typeInto(platform::findByLabelAs<QLineEdit>(form63, "Количество"), cnt);
            platform::typeInto(platform::findByLabelAs<QLineEdit>(form63, "Цена"), price);
            press(form63, "Записать");
        });
        // Pressing "Добавить" opens Form63, where the handler above types the line and saves it.
        press(form62, "Добавить");
    }

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-purchasing-test");
        MELVIX_REQUIRE_DB(*db);
    }
    void cleanupTestCase() { shelltest::stopProgram(db); }
    // Clears messages, queued answers and armed handlers, so that nothing from the previous case
    // leaks into this one.
    void init() { Seams::reset(); }

    void menuOpensTheList()
    {
        inRequestList([&] {
            QCOMPARE(Form60->windowTitle(), QString("Заявки на закупку (60)"));
            QVERIFY(requests().Locate("id", 2));
            QCOMPARE(requests().FieldByName("s_state").AsString(), QString("Закупка"));
            // 8650 is the demo request 2's total of its lines' prices.
            QCOMPARE(requests().FieldByName("all_price").AsFloat(), 8650.0);
            QVERIFY(requests().Locate("id", 1));
            QCOMPARE(requests().FieldByName("s_state").AsString(), QString("Готово"));
            // the automatic request of the reservation screen, with its need
            QVERIFY(requests().Locate("id", 3));
            QCOMPARE(requests().FieldByName("s_state").AsString(), QString("Оформление"));
            // Request 3 came from the reservation screen and so carries the production request it
            // serves (5), with a need of 9 on its single line.
            QCOMPARE(requests().FieldByName("id_app_doc").AsInteger(), 5);
            inLines(3, [&](QDialog *) {
                QCOMPARE(Form62->ui.DBEditEh1->text(), QString("3"));
                QCOMPARE(lines().RecordCount(), 1);
                QCOMPARE(lines().FieldByName("cnt_need").AsFloat(), 9.0);
                QCOMPARE(lines().FieldByName("s_state").AsString(), QString("Оформление"));
            });
        });
        QVERIFY(!requests().Active());
    }

    // A new request through both pickers, then its header changed.
    void addAndChangeRequest()
    {
        // A new header defaults to tomorrow. Saving it empty is refused with an error and leaves
        // Form61 open; the pickers then fill it.
        inRequestList([&] {
            next([&](QDialog *form61) {
                QCOMPARE(form61->windowTitle(), QString("Ведение данных (61)"));
                QCOMPARE(Form61->ui.DateTimePicker1->date(), QDate::currentDate().addDays(1));
                press(form61, "Записать");
                QCOMPARE(Seams::lastMessage().text, QString("Все поля должны быть заполнены!"));
                QCOMPARE(Seams::lastMessage().title, QString("Ошибка"));
                // Arm the worker picker, then open it with Button5; Сидоров А.Н. becomes
                // ExecutorId 3.
                pickFrom("s_caption", "Сидоров А.Н.", &DataModule6->workers);
                platform::click(Form61->ui.Button5);
                QCOMPARE(Form61->ExecutorId, 3);
                // Button3 opens the contractor picker; the short caption "ТехноПром" gives
                // ContractorId 2 and the full name in Edit1.
                pickFrom("s_caption", "ТехноПром", &DataModule6->jur_person);
                platform::click(Form61->ui.Button3);
                QCOMPARE(Form61->ContractorId, 2);
                QCOMPARE(Form61->ui.Edit1->text(), QString("АО «ТехноПром»"));
                Form61->ui.DateTimePicker1->setDate(QDate(2027, 4, 2));
                press(form61, "Записать");
                QVERIFY(!form61->isVisible());
            });
            // Opens Form61 for a new request; the handler armed above runs inside it.
            press(Form60, "Добавить");
            // The request just written has the highest id.
            const int id = q("select max(id) from stk_purchase.purchase_doc").toInt();
            QVERIFY(requests().Locate("id", id));
            next([&](QDialog *form61) {
                QCOMPARE(Form61->ui.Edit2->text(), QString("Сидоров А.Н."));
                Form61->ui.DateTimePicker1->setDate(QDate(2027, 5, 3));
                press(form61, "Записать");
            });
            // Reopening the new request shows its executor by name; only the date is changed.
            press(Form60, "Изменить");
            // a request in purchasing gets its header corrected too
            QVERIFY(requests().Locate("id", 2));
            next([&](QDialog *form61) {
                QCOMPARE(Form61->ContractorId, 4);
                Form61->ui.DateTimePicker1->setDate(QDate(2027, 6, 4));
                press(form61, "Записать");
            });
            // Request 2 is in purchasing (state 1), yet "Изменить" still opens and saves its
            // header.
            press(Form60, "Изменить");
        });
        // The new request keeps supplier 2, person 3 and state 0, with the date of its second
        // save. Request 2 keeps its supplier 4, person 13 and state 1, so only its date moved.
        QCOMPARE(q("select id_jur_person, id_person, d_in, state from stk_purchase.purchase_doc order by id desc limit 1"),
                 QString("2|3|2027-05-03|0"));
        QCOMPARE(q("select id_jur_person, id_person, d_in, state from stk_purchase.purchase_doc where id = 2"),
                 QString("4|13|2027-06-04|1"));
    }

    // The supplier through the list's "…" (contractor list, Tag 60).
    void supplierFromTheList()
    {
        const int id = newRequest(0);
        inRequestList([&] {
            QVERIFY(requests().Locate("id", id));
            next([&](QDialog *form34) {
                QCOMPARE(Form34->Tag(), 60);
                QVERIFY(DataModule6->jur_person.Locate("s_caption", "Лакокраска"));
                press(form34, "Выбрать");
            });
            // Column 2's edit button opens the contractor list with Tag 60; the pick goes straight
            // to the current request.
            emit Form60->ui.DBGridEh1->editButtonClick(2);
            // The list reloads on the same request, now showing the picked supplier's full name.
            QCOMPARE(requests().FieldByName("id").AsInteger(), id);
            QCOMPARE(requests().FieldByName("s_jp_caption").AsString(), QString("ООО «Лакокраска»"));
        });
        QCOMPARE(q(QStringLiteral("select id_jur_person from stk_purchase.purchase_doc where id=%1").arg(id)), QString("4"));
    }

    // Every refusal of the line screens, each with its text and nothing written.
    void refusals()
    {
        // One request has no supplier and a draft line; the other has a draft line priced 0 (item
        // 102) and a line already in purchasing (item 103, quantity 4).
        const int noSupplier = newRequest(0);
        addLine(noSupplier, 101, "5", "10");
        const int request = newRequest(3);
        addLine(request, 102, "5", "0");
        addLine(request, 103, "4", "12.5", 1);
        // Counts and sums across all lines, compared at the end to show that no refused action
        // wrote anything.
        const QString before = q("select count(*), sum(cnt), sum(gds_price), sum(state) from stk_purchase.purchase_spec");

        // line names the row to make current before act runs; nullptr leaves the grid where it is,
        // for the cases that add a new line.
        struct Case { const char *name; int request; const char *line; std::function<void(QDialog *)> act; const char *text; };
        const QList<Case> cases{
            {"no price to purchasing", request, "Лист ст3 3 мм", [](QDialog *) { emit Form62->ui.DBGridEh1->dblClick(); },
             "Цена не может быть 0!"},
            {"no supplier to purchasing", noSupplier, "Лист ст3 2 мм", [](QDialog *) { emit Form62->ui.DBGridEh1->dblClick(); },
             "Необходимо указать контрагента!"},
            {"delete a line in purchasing", request, "Труба проф. 20х20х1,5", [](QDialog *d) { press(d, "Удалить"); },
             "Невозможно удалить принятую строку спецификации!"},
            {"new line without boxes", request, nullptr, [this](QDialog *d) { typeLine(d, {}, {}, {}); },
             "Все поля должны быть заполнены!"},
            {"new line with a lone comma", request, nullptr, [this](QDialog *d) { typeLine(d, "Уголок 25х25х3", "3", ","); },
             "Все поля должны быть заполнены!"},
            {"new line, item already there", request, nullptr, [this](QDialog *d) { typeLine(d, "Лист ст3 3 мм", "3", "2"); },
             "Такая позиция есть в спецификации!"},
            {"new line priced 0", request, nullptr, [this](QDialog *d) { typeLine(d, "Уголок 25х25х3", "3", "0"); },
             "Цена не может быть 0!"},
            {"empty price", request, "Лист ст3 3 мм", [](QDialog *) {
                 // Column 3's edit button opens Form66 for the price. An emptied box is refused
                 // with a text that has no closing "!".
                 next([](QDialog *form66) {
                     platform::typeInto(platform::findByLabelAs<QLineEdit>(form66, "Цена"), "");
                     press(form66, "Записать");
                 });
                 emit Form62->ui.DBGridEh1->editButtonClick(3);
             }, "Цена не может быть 0"},
            {"quantity below the need", request, "Труба проф. 20х20х1,5", [](QDialog *) {
                 // Column 1's edit button opens Form66 for the quantity. The box starts at the
                 // need (4), and the typed "3.5" is shown as "3,5", which is below the need.
                 next([](QDialog *form66) {
                     QCOMPARE(Form66->ui.GroupBox1->title(), QString("Труба проф. 20х20х1,5"));
                     auto *box = platform::findByLabelAs<QLineEdit>(form66, "Кол-во");
                     QCOMPARE(box->text(), QString("4"));
                     platform::typeInto(box, "3.5");
                     QCOMPARE(box->text(), QString("3,5"));
                     press(form66, "Записать");
                 });
                 emit Form62->ui.DBGridEh1->editButtonClick(1);
             }, "Количество не может быть меньше потребности"},
        };
        inRequestList([&] {
            for (const Case &c : cases) {
                // Reset on each pass, so that the first message checked below belongs to this case
                // alone.
                Seams::reset();
                // the request still has a line in drafting: no closing question
                inLines(c.request, [&](QDialog *form62) {
                    if (c.line)
                        QVERIFY2(lines().Locate("ii_s_caption", QString::fromUtf8(c.line)), c.name);
                    c.act(form62);
                });
                // Only the first message is compared; a case that raised none fails here, named by
                // c.name.
                QVERIFY2(!Seams::messages().isEmpty(), c.name);
                const auto m = Seams::messages().constFirst();
                QCOMPARE(m.text, QString::fromUtf8(c.text));
                QCOMPARE(m.title, QString("Ошибка"));
                QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
            }
        });
        // Every case was refused, so the lines' counts, sums and states are unchanged.
        QCOMPARE(q("select count(*), sum(cnt), sum(gds_price), sum(state) from stk_purchase.purchase_spec"), before);
    }

    // Raising the quantity to or above the need is written; a price as well.
    void quantityAndPrice()
    {
        // One line whose quantity and need are both 6, priced 55.
        const int request = newRequest(3);
        q(QStringLiteral("insert into stk_purchase.purchase_spec(id_purchase_doc, id_gds, cnt, cnt_need, gds_price) "
                         "values (%1, 104, 6, 6, 55)").arg(request));
        inRequestList([&] {
            inLines(request, [&](QDialog *) {
                // The handler can capture typed by reference because it runs during the emit in
                // the same iteration. "6" equals the need and "7,25" exceeds it, so both are
                // written and Form66 closes.
                for (const QString &typed : {QStringLiteral("6"), QStringLiteral("7,25")}) {
                    next([&](QDialog *form66) {
                        platform::typeInto(platform::findByLabelAs<QLineEdit>(form66, "Кол-во"), typed);
                        press(form66, "Записать");
                        QVERIFY(!form66->isVisible());
                    });
                    emit Form62->ui.DBGridEh1->editButtonClick(1);
                }
                // A price of 0 set through Form66 on an existing line is written, while a new line
                // priced 0 is refused in refusals.
                next([&](QDialog *form66) {
                    platform::typeInto(platform::findByLabelAs<QLineEdit>(form66, "Цена"), "0");
                    press(form66, "Записать");
                });
                emit Form62->ui.DBGridEh1->editButtonClick(3);
                QCOMPARE(lines().FieldByName("gds_price").AsFloat(), 0.0);
            });
        });
        QVERIFY(Seams::messages().isEmpty());
        // The last quantity, 7.25, was stored with the comma read as a decimal separator, and the
        // price is stored as 0.
        QCOMPARE(q(QStringLiteral("select cnt, gds_price from stk_purchase.purchase_spec where id_purchase_doc=%1").arg(request)),
                 QString("7.250000|0.0000"));
    }

    // The same item twice: refused within a request, allowed in another.
    void sameItemTwice()
    {
        // Both requests belong to supplier 3; only the duplicate within one request is refused.
        const int first = newRequest(3);
        const int second = newRequest(3);
        inRequestList([&] {
            for (int id : {first, second}) {
                inLines(id, [&](QDialog *form62) {
                    typeLine(form62, "Уголок 25х25х3", "10", "55,5");
                    QCOMPARE(lines().RecordCount(), 1);
                    typeLine(form62, "Уголок 25х25х3", "10", "55,5");
                    QCOMPARE(Seams::lastMessage().text, QString("Такая позиция есть в спецификации!"));
                    QCOMPARE(lines().RecordCount(), 1);
                });
            }
        });
        // One line in each request, with needs of 10 each and "55,5" stored as 55.5.
        QCOMPARE(q(QStringLiteral("select count(*), sum(cnt_need), min(gds_price) from stk_purchase.purchase_spec "
                                  "where id_gds=104 and id_purchase_doc in (%1, %2)").arg(first).arg(second)),
                 QString("2|20.000000|55.5000"));
    }

    // The closing question: asked only when no line is left in drafting.
    void closingQuestion()
    {
        // allBought has one draft line that is moved to purchasing below; empty has no lines;
        // someDrafted keeps one line in drafting.
        const int allBought = newRequest(3);
        addLine(allBought, 101, "5", "10");
        const int empty = newRequest(3);
        const int someDrafted = newRequest(3);
        addLine(someDrafted, 101, "5", "10", 1);
        addLine(someDrafted, 102, "5", "10");
        inRequestList([&] {
            // a line put into purchasing by a double click, then No, then Yes
            inLines(allBought, [&](QDialog *form62) {
                // A double click moves the current line into purchasing.
                emit Form62->ui.DBGridEh1->dblClick();
                QCOMPARE(lines().FieldByName("s_state").AsString(), QString("Закупка"));
                // The queued No answers the closing question, so the window stays open and the
                // header is still in state 0.
                Seams::answerNext(platform::idNo);
                press(form62, "Выход");
                QVERIFY(form62->isVisible());
                QCOMPARE(Seams::lastMessage().text,
                         QString("После закрытия окна редактирование спецификации будет невозможно. Закрыть окно?"));
                QCOMPARE(Seams::lastMessage().title, QString("Запрос"));
                QCOMPARE(q(QStringLiteral("select state from stk_purchase.purchase_doc where id=%1").arg(allBought)), QString("0"));
                // Yes closes the window and moves the header to purchasing.
                Seams::answerNext(platform::idYes);
                press(form62, "Выход");
                QVERIFY(!form62->isVisible());
            });
            QCOMPARE(requests().FieldByName("s_state").AsString(), QString("Закупка"));
            Seams::reset();
            // A request with no lines is asked the question too, and Yes moves it to state 1.
            inLines(empty, [&](QDialog *form62) {
                Seams::answerNext(platform::idYes);
                press(form62, "Выход");
            });
            QCOMPARE(Seams::messages().size(), 1);
            Seams::reset();
            // A line still in drafting means no question is asked and the header stays at 0.
            inLines(someDrafted, [&](QDialog *form62) { press(form62, "Выход"); });
            QVERIFY(Seams::messages().isEmpty());
            // read-only once in purchasing
            inLines(allBought, [&](QDialog *form62) {
                // Button1 is disabled only while a request in purchasing is open, and it is
                // enabled again after the window closes; the double click leaves the line's state
                // at 1.
                QVERIFY(!Form62->ui.Button1->isEnabled());
                emit Form62->ui.DBGridEh1->dblClick();
                press(form62, "Выход");
            });
            QVERIFY(Form62->ui.Button1->isEnabled());
        });
        QCOMPARE(q(QStringLiteral("select string_agg(state::text, ',' order by id) from stk_purchase.purchase_doc "
                                  "where id in (%1, %2, %3)").arg(allBought).arg(empty).arg(someDrafted)),
                 QString("1,1,0"));
        QCOMPARE(q(QStringLiteral("select state from stk_purchase.purchase_spec where id_purchase_doc=%1").arg(allBought)),
                 QString("1"));
    }

    // Deleting a draft or a request in purchasing takes its lines; a request
    // with a line taken into a receipt order (or done) is refused and stays.
    void deleteRequest()
    {
        // draft has state 0 throughout; buying has a header and line in purchasing; partlyIn adds
        // a line in state 2. The demo's request 1 is done.
        const int draft = newRequest(3);
        addLine(draft, 101, "5", "10");
        const int buying = newRequest(3);
        addLine(buying, 101, "5", "10", 1);
        const int partlyIn = newRequest(3);
        addLine(partlyIn, 101, "5", "10", 1);
        addLine(partlyIn, 102, "5", "10", 2);
        q(QStringLiteral("update stk_purchase.purchase_doc set state = 1 where id in (%1, %2)").arg(buying).arg(partlyIn));
        const QString refusal = QStringLiteral("Строки заявки приняты в приходный ордер. Удаление невозможно.");
        inRequestList([&] {
            // Refused outright with one message and no confirmation question.
            for (int kept : {1, partlyIn}) {
                Seams::clearMessages();
                QVERIFY(requests().Locate("id", kept));
                press(Form60, "Удалить");
                QCOMPARE(Seams::messages().size(), 1);
                QCOMPARE(Seams::lastMessage().text, refusal);
            }
            for (int gone : {draft, buying}) {
                QVERIFY(requests().Locate("id", gone));
                // A draft, and a request whose lines are only in purchasing, are both deleted
                // after Yes to the question.
                Seams::answerNext(platform::idYes);
                press(Form60, "Удалить");
                QCOMPARE(Seams::lastMessage().text, QString("Удалить заявку (будут удалены все строки спецификации)?"));
            }
        });
        // Requests 1, 2 and partlyIn remain, and the lines of the deleted ones are gone with them.
        QCOMPARE(q(QStringLiteral("select string_agg(id::text, ',' order by id) from stk_purchase.purchase_doc where id in "
                                  "(1, 2, %1, %2, %3)").arg(draft).arg(buying).arg(partlyIn)),
                 QStringLiteral("1,2,%1").arg(partlyIn));
        QCOMPARE(q(QStringLiteral("select count(*) from stk_purchase.purchase_spec where id_purchase_doc in (%1, %2)")
                       .arg(draft).arg(buying)),
                 QString("0"));
    }

    // Bought lines taken into a receipt order: one receipt line each, with
    // quantity, unit and price, and the purchase line "На складе".
    void receiptOrderPicker()
    {
        // A request from supplier 4 with one line in purchasing (12.5 of item 201 at 430.25), and
        // an empty receipt order for department 6.
        const int request = newRequest(4);
        addLine(request, 201, "12.5", "430.25", 1);
        const int order = q("insert into stk_stocks.stock_in(date_in, id_jur_pers, id_department) values "
                            "(current_date, 4, 6) returning id").section('\n', 0, 0).toInt();
        // Counts calls of the reload callback that pickInto receives.
        int reloads = 0;
        next([&](QDialog *form65) {
            QCOMPARE(form65->windowTitle(), QString("Заявки на закупку (65)"));
            data::Dataset &list = Form65->purchase_spec;
            QVERIFY(list.Locate("id_purchase_doc", 2));     // the demo request's lines as well
            QVERIFY(list.Locate("id_purchase_doc", request));
            // RecNo counts from 1 while grid rows count from 0, hence the -1.
            Form65->ui.DBGridEh1->selectRow(list.RecNo() - 1);
            press(form65, "Выбрать");
        });
        // pickInto opens Form65, writes the chosen lines into the order and calls the reload once.
        QVERIFY(Form65->pickInto(order, [&] { ++reloads; }));
        checkSeams();
        QCOMPARE(reloads, 1);
        // One receipt line carries the purchase line's item, unit 1, quantity and price, and is
        // not yet accepted.
        QCOMPARE(q(QStringLiteral("select id_gds, id_msm, cnt_gds, price, accept from stk_stocks.spec_in where id_stock_in=%1")
                       .arg(order)),
                 QString("201|1|12.500000|430.2500|f"));
        QCOMPARE(q(QStringLiteral("select state from stk_purchase.purchase_spec where id_purchase_doc=%1").arg(request)),
                 QString("2"));
        // a line already taken is not offered again
        next([&](QDialog *) { QVERIFY(!Form65->purchase_spec.Locate("id_purchase_doc", request)); });
        // The line is no longer offered, so nothing is picked and pickInto returns false.
        QVERIFY(!Form65->pickInto(order, [&] { ++reloads; }));
    }
};

QTEST_MAIN(TestPurchasing)
#include "tst_purchasing.moc"
