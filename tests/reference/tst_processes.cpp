// Technological processes: the list "Техпроцессы (4)", one process with its
// operations "Список операций (33)", one operation "Операция (10)", and the
// pickers they use (items, the material list, operation types).

#include "tst_items_fixture.h"

#include <QGroupBox>
#include <QLabel>

using namespace reftest;

namespace {
// Shown both when a new operation has no price and when a stored price is emptied on change.
const QString kNoPrice =
    QStringLiteral("Не заполнено поле «Цена»: укажите цену операции (0, если операция не оплачивается).");
}

class TestProcesses : public QObject {
    Q_OBJECT
private:
    Database db;

    void withList(std::function<void(QDialog *)> body)
    {
        // Same order as in the personnel test: the body is queued before the modal list is opened
        // from the menu.
        inNextModal(std::move(body));
        Form4->openFromMenu();
    }
    data::Dataset &list() { return DataModule6->proc_tech; }
    // Operations of the process currently open in the process screen, in position order.
    data::Dataset &operations() { return DataModule6->operation; }

    // Picks in the item list shown next: types t into its search box, takes
    // the first row with "Выбрать".
    static void pickItem(const QString &typed, int expectedTag, int downs = 0)
    {
        // Captures by value because the body runs later, when the item list is shown, after
        // pickItem has returned and its typed argument is gone.
        inNextModal([=](QDialog *d) {
            // expectedTag is 33 when the product is picked and 3 for the material. In both picking
            // modes the list's Button1 and Button3 are hidden.
            QCOMPARE(Form3->Tag(), expectedTag);
            QVERIFY(!Form3->ui.Button1->isVisible());
            QVERIFY(!Form3->ui.Button3->isVisible());
            platform::typeInto(searchBox(d), typed);
            // Each Down moves the cursor one row past the first match; "металлопрокат" with one
            // Down takes the second row.
            for (int i = 0; i < downs; ++i)
                platform::pressKey(searchBox(d), Qt::Key_Down);
            QVERIFY(clickButton(d, "Выбрать"));
            QVERIFY(!d->isVisible());
        });
    }
    // Picks an operation type in the type list shown next.
    static void pickType(const QString &typed)
    {
        inNextModal([=](QDialog *d) {
            QVERIFY(Form8->Tag() != 0);
            QVERIFY(!Form8->ui.Button1->isVisible());
            QVERIFY(!Form8->ui.Button3->isVisible());
            QLineEdit *s = searchBox(d);
            QVERIFY(s->isVisible());
            // The type list opens with an empty search box each time, so an earlier search does
            // not narrow this pick.
            QVERIFY(s->text().isEmpty());
            platform::typeInto(s, typed);
            platform::pressKey(s, Qt::Key_Return);   // "Изменить" is the default while picking
            QVERIFY(!d->isVisible());
        });
    }
    // Adds one operation through "Добавить" of the process screen.
    static void addOperation(QDialog *processScreen, const QString &type, int result, const QString &price,
                             const QString &expectedPosition)
    {
        inNextModal([=](QDialog *e) {
            // Form10's tag is 1 for a new operation and 0 for a change; the position box is
            // prefilled with the next free position.
            QCOMPARE(Form10->Tag(), 1);
            QCOMPARE(box(e, "№ по порядку")->text(), expectedPosition);
            QVERIFY(box(e, "Операция")->text().isEmpty());
            // The type list body is queued before Button4 is clicked, because that click shows it
            // modally.
            pickType(type);
            QVERIFY(platform::click(Form10->ui.Button4));
            Form10->ui.cb_operation_state->setKeyValue(result);
            platform::typeInto(box(e, "Цена"), price);
            QVERIFY(clickButton(e, "Записать"));
            QVERIFY(!e->isVisible());
        });
        QVERIFY(clickButton(processScreen, "Добавить"));
    }

private slots:
    void initTestCase()
    {
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        // The insert that follows adds process 50 with material 0, used by operationNeedsMaterial
        // and deleteProcess, and process 51 with no operations, used by listAndSort and
        // changeHeaderAndRefusals.
        createItemScreens();
        // A process without a material and one without operations.
        db.q("insert into mnf_proc_tech.proc_tech(id, s_caption, id_inventory_items, id_gds) values "
             "(50, 'ТП без материала', 405, 0), (51, 'ТП без операций', 404, 103)");
    }
    void cleanupTestCase()
    {
        deleteItemScreens();
        db.stop();
    }
    void init() { Seams::enable(); Seams::reset(); }
    void cleanup()
    {
        Seams::reset();
        Seams::disable();
    }

    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        // The search matches the start of the product name, in any case. "КР-100" lies inside a
        // name but not at its start, "ТП" is only in process captions, and "%" is matched
        // literally rather than as a wildcard.
        QTest::newRow("product name begins, any case")
            << "кронш" << QStringList{"Кронштейн КР-100", "Кронштейн КР-150 усиленный"};
        QTest::newRow("begins with, not contains") << "КР-100" << QStringList{};
        QTest::newRow("the process name is not searched") << "ТП" << QStringList{};
        QTest::newRow("percent is literal") << "%" << QStringList{};
        QTest::newRow("quote") << "'" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QStringList shown;
        withList([&](QDialog *d) {
            platform::typeInto(searchBox(d), typed);
            // column collects the field in row order, and the comparison is not sorted, so the
            // list's default order is part of the check.
            shown = column(list(), "s_ii");
            platform::typeInto(searchBox(d), QString());
        });
        QCOMPARE(shown, expected);
        // No error message may appear, so a quote or percent sign must not make the query fail.
        QVERIFY(errorTexts().isEmpty());
        REFTEST_NO_FAILURES();
    }

    // Prices are the sums of the operations, 0 without any; titles sort.
    void listAndSort()
    {
        withList([&](QDialog *) {
            QVERIFY(list().Locate("id", 4));
            // Process 4's price is the sum of its operations (30); process 51 has none and shows
            // 0.
            QCOMPARE(list().FieldByName("full_price").AsFloat(), 30.0);
            QCOMPARE(list().FieldByName("s_gds").AsString(), QString("Заготовка полки ПЛ-600"));
            QVERIFY(list().Locate("id", 51));
            QCOMPARE(list().FieldByName("full_price").AsFloat(), 0.0);

            platform::DBGridEh *grid = Form4->ui.DBGrid1;
            // Trace of the title clicks: "Номер" first sorts id descending (row 0 is 51), then
            // ascending (row 0 is 1). "Цена" puts process 4 first, "Материал" leaves the sort as
            // it was, and the other titles set the strings shown.
            clickTitle(grid, 0);                        // "Номер"
            QCOMPARE(list().Sort(), QString("id DESC, s_ii ASC"));
            QCOMPARE(list().FieldAt(0, list().FieldIndex("id")).AsInteger(), 51);
            clickTitle(grid, 0);
            QCOMPARE(list().Sort(), QString("id ASC"));
            QCOMPARE(list().FieldAt(0, list().FieldIndex("id")).AsInteger(), 1);
            clickTitle(grid, 4);                        // "Цена"
            QCOMPARE(list().Sort(), QString("full_price DESC, s_ii, id ASC"));
            QCOMPARE(list().FieldAt(0, list().FieldIndex("id")).AsInteger(), 4);
            clickTitle(grid, 2);                        // "Материал": no sort
            QCOMPARE(list().Sort(), QString("full_price DESC, s_ii, id ASC"));
            clickTitle(grid, 3);                        // "Наименование"
            QCOMPARE(list().Sort(), QString("s_caption  ASC"));
            clickTitle(grid, 1);                        // "Изделие"
            QCOMPARE(list().Sort(), QString("s_ii DESC, id ASC"));
            // The default order is restored because later tests compare columns in row order.
            list().SetSort(QString());
        });
        REFTEST_NO_FAILURES();
    }

    // A new process from the main menu: header first, then operations;
    // positions follow the highest one, gaps stay; "Итого:" is the sum.
    void newProcessWithOperations()
    {
        int procId = 0;
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *p) {
                // A new process has tag 1 and no number in the title, and Button1 and Button4 stay
                // disabled until the header is saved.
                QCOMPARE(Form33->Tag(), 1);
                QCOMPARE(Form33->ui.GroupBox1->title(), QString("Техпроцесс № "));
                QVERIFY(!Form33->ui.Button1->isEnabled());
                QVERIFY(!Form33->ui.Button4->isEnabled());

                pickItem("Скоба", 33);
                // Button5 opens the item list with tag 33. The chosen item fills both Edit2 and
                // Edit3 and sets ii_id.
                QVERIFY(platform::click(Form33->ui.Button5));
                QCOMPARE(Form33->ui.Edit2->text(), QString("Скоба монтажная СМ-40"));
                QCOMPARE(Form33->ui.Edit3->text(), QString("Скоба монтажная СМ-40"));
                QCOMPARE(Form33->ii_id, 405);
                // The item list is itself again.
                QCOMPARE(Form3->ui.Button2->text(), QString("Изменить"));
                QVERIFY(!Form3->ui.Button1->isHidden());
                QVERIFY(!DataModule6->inventory_items.SQL().contains("id_type <> 0"));

                // The item list finds raw materials by their kind (they have
                // no process of their own).
                pickItem("металлопрокат", 3, 1);
                // Button7 opens the item list with tag 3 for the material, which sets Edit4 and
                // gds_id.
                QVERIFY(platform::click(Form33->ui.Button7));
                QCOMPARE(Form33->ui.Edit4->text(), QString("Лист ст3 3 мм"));
                QCOMPARE(Form33->gds_id, 102);

                platform::typeInto(box(p, "Наименование ТП"), "ТП скобы 'усиленной'");
                // The name carries apostrophes, which the database check below matches with
                // doubled quotes.
                Seams::answerNext(platform::idYes);
                QVERIFY(clickButton(p, "Сохранить"));
                QCOMPARE(Seams::lastMessage().text, QString("Сохранить изменения?"));
                // The title is compared exactly as the screen spells it.
                QCOMPARE(Seams::lastMessage().title, QString("Сохраннение"));
                // Saving the header gives the process its id, switches the tag to 0, numbers the
                // title and enables Button1 and Button4.
                procId = Form33->proc_id;
                QVERIFY(procId > 0);
                QCOMPARE(db.q("select id from mnf_proc_tech.proc_tech where s_caption = 'ТП скобы ''усиленной'''"),
                         QString::number(procId));
                QCOMPARE(Form33->Tag(), 0);
                QCOMPARE(Form33->ui.GroupBox1->title(), "Техпроцесс № " + QString::number(procId));
                QVERIFY(Form33->ui.Button1->isEnabled());
                QVERIFY(Form33->ui.Button4->isEnabled());

                // Nothing changed: no question, nothing written.
                Seams::clearMessages();
                QVERIFY(clickButton(p, "Сохранить"));
                QVERIFY(Seams::messages().isEmpty());

                // Trace: "2,5" at position 1 gives a total of "2,5"; "1.5" at position 2 gives 4.
                // Both a comma and a dot are accepted, and the total is shown with a comma.
                addOperation(p, "Свар", 0, "2,5", "1");
                QCOMPARE(Form33->ui.LabelFullPrice->text(), QString("2,5"));
                addOperation(p, "упак", 1, "1.5", "2");
                QCOMPARE(Form33->ui.LabelFullPrice->text(), QString("4"));
                QCOMPARE(column(operations(), "s_type"), (QStringList{"Сварка", "Упаковка"}));
                QCOMPARE(column(operations(), "s_state"), (QStringList{"Готовая продукция", "Заготовка"}));

                // Delete the first: the next position is still 3.
                operations().SetRecNo(1);
                // Cursor on the first operation (RecNo 1) before deleting. Afterwards position 2
                // is the highest, so the next one offered is 3 and the total drops to "1,5".
                Seams::answerNext(platform::idYes);
                QVERIFY(clickButton(p, "Удалить"));
                QCOMPARE(Seams::lastMessage().text,
                         QString("Удалить строку (будет удалена вся спецификация ТП)?"));
                QCOMPARE(Form33->ui.LabelFullPrice->text(), QString("1,5"));
                inNextModal([&](QDialog *e) {
                    QCOMPARE(box(e, "№ по порядку")->text(), QString("3"));
                    // Cancelling the add screen writes nothing.
                    QVERIFY(clickButton(e, "Отмена"));
                });
                QVERIFY(clickButton(p, "Добавить"));

                // Change the remaining one.
                inNextModal([&](QDialog *e) {
                    // Opened with "Изменить", the screen has tag 0 and shows the price typed as
                    // "1.5" as "1,5". Position and price are then changed to 1 and 3.
                    QCOMPARE(Form10->Tag(), 0);
                    QCOMPARE(box(e, "№ по порядку")->text(), QString("2"));
                    QCOMPARE(box(e, "Операция")->text(), QString("Упаковка"));
                    QCOMPARE(box(e, "Цена")->text(), QString("1,5"));
                    QCOMPARE(Form10->ui.cb_operation_state->Text(), QString("Заготовка"));
                    platform::typeInto(box(e, "Цена"), "3");
                    platform::typeInto(box(e, "№ по порядку"), "1");
                    QVERIFY(clickButton(e, "Записать"));
                });
                QVERIFY(clickButton(p, "Изменить"));
                QCOMPARE(Form33->ui.LabelFullPrice->text(), QString("3"));

                // Saving and leaving closes the process screen, and the list then shows the new
                // process with price 3.
                QVERIFY(clickButton(p, "Сохранить и выйти"));
                QVERIFY(!p->isVisible());
            });
            QVERIFY(clickButton(d, "Добавить"));
            QVERIFY(list().Locate("id", procId));
            QCOMPARE(list().FieldByName("full_price").AsFloat(), 3.0);
        });
        QCOMPARE(db.q(QString("select concat_ws('|', s_caption, id_inventory_items, id_gds) from "
                              "mnf_proc_tech.proc_tech where id = %1").arg(procId)),
                 QString("ТП скобы 'усиленной'|405|102"));
        // The one stored operation has position 1, the picked type's key, result key 1, price 3,
        // and the process's product id 405.
        QCOMPARE(db.q(QString("select concat_ws('|', orderby, id_type, id_state, price::float8, id_inventory_items) "
                              "from mnf_operation.operation where id_proc_tech = %1").arg(procId)),
                 QString("1|7|1|3|405"));
        REFTEST_NO_FAILURES();
    }

    // Change the header of an existing process; refusals keep the screen.
    void changeHeaderAndRefusals()
    {
        withList([&](QDialog *d) {
            QVERIFY(list().Locate("id", 51));
            const int pos = list().RecNo();
            inNextModal([&](QDialog *p) {
                // An existing process opens with tag 0 and its number in the title. With no
                // operations the total label is empty, not "0" as in the list.
                QCOMPARE(Form33->Tag(), 0);
                QCOMPARE(Form33->ui.GroupBox1->title(), QString("Техпроцесс № 51"));
                QCOMPARE(Form33->ui.Edit2->text(), QString("Стойка СТ-1800"));
                QCOMPARE(Form33->ui.Edit4->text(), QString("Труба проф. 20х20х1,5"));
                QCOMPARE(Form33->ui.LabelFullPrice->text(), QString());   // no operations
                QVERIFY(Form33->ui.Button1->isEnabled());

                // Answered No: nothing written, the screen stays.
                platform::typeInto(box(p, "Наименование ТП"), "ТП стойки (вариант)");
                // Answering No writes nothing and leaves the screen open.
                Seams::answerNext(platform::idNo);
                QVERIFY(clickButton(p, "Сохранить"));
                QVERIFY(p->isVisible());

                // An empty name: the message, and "Сохранить и выйти" keeps
                // the screen open with what was typed.
                platform::typeInto(box(p, "Наименование ТП"), "  ");
                // A name of blanks is refused, and even "Сохранить и выйти" keeps the screen open.
                QVERIFY(clickButton(p, "Сохранить и выйти"));
                QCOMPARE(errorTexts(), QStringList{"Все поля должны быть заполнены."});
                QVERIFY(p->isVisible());

                platform::typeInto(box(p, "Наименование ТП"), "ТП стойки (вариант)");
                Seams::answerNext(platform::idYes);
                QVERIFY(clickButton(p, "Сохранить и выйти"));
                QVERIFY(!p->isVisible());
            });
            QVERIFY(clickButton(d, "Изменить"));
            // After the change the list stays on the same row and shows the new caption.
            QCOMPARE(list().RecNo(), pos);
            QCOMPARE(list().FieldByName("s_caption").AsString(), QString("ТП стойки (вариант)"));
        });
        QCOMPARE(db.q("select s_caption from mnf_proc_tech.proc_tech where id = 51"),
                 QString("ТП стойки (вариант)"));
        REFTEST_NO_FAILURES();
    }

    // An operation needs a product and a material on its process.
    void operationNeedsMaterial()
    {
        withList([&](QDialog *d) {
            QVERIFY(list().Locate("id", 50));
            inNextModal([&](QDialog *p) {
                // Process 50 has material 0, so "Добавить" shows the message instead of opening
                // the operation screen.
                QCOMPARE(Form33->gds_id, 0);
                QVERIFY(clickButton(p, "Добавить"));     // no operation screen opens
                QCOMPARE(errorTexts(), QStringList{"Необходимо выбрать издение и материал."});
            });
            QVERIFY(clickButton(d, "Изменить"));
        });
        QCOMPARE(db.count("from mnf_operation.operation where id_proc_tech = 50"), 0);
        REFTEST_NO_FAILURES();
    }

    // The operation screen refuses a missing position, type, result or
    // price; a malformed price is refused by the database. Nothing is written.
    void operationRefusals_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("message");
        // A result of -1 leaves the result unset. The malformed price passes the screen's own
        // check and is refused by the database, so its row only checks that the message is not the
        // generic one.
        QTest::newRow("no position") << "" << "Резка" << 0 << "1" << "Все поля должны быть заполнены!";
        QTest::newRow("no type") << "5" << "" << 0 << "1" << "Все поля должны быть заполнены!";
        QTest::newRow("no result") << "5" << "Резка" << -1 << "1" << "Все поля должны быть заполнены!";
        QTest::newRow("malformed price") << "5" << "Резка" << 0 << "1,2,3" << "";
        QTest::newRow("no price") << "5" << "Резка" << 0 << "" << kNoPrice;
    }
    void operationRefusals()
    {
        QFETCH(QString, position);
        QFETCH(QString, type);
        QFETCH(int, result);
        QFETCH(QString, price);
        QFETCH(QString, message);
        const int before = db.count("from mnf_operation.operation");
        withList([&](QDialog *d) {
            // Every row works on process 8 and only adds; nothing is changed.
            QVERIFY(list().Locate("id", 8));
            inNextModal([&](QDialog *p) {
                // Each nested body queues the next modal before clicking the button that shows it:
                // process screen, then operation screen, then type list.
                inNextModal([&](QDialog *e) {
                    platform::typeInto(box(e, "№ по порядку"), position);
                    if (!type.isEmpty()) {
                        pickType(type);
                        QVERIFY(platform::click(Form10->ui.Button4));
                    }
                    Form10->ui.cb_operation_state->setKeyValue(result);
                    platform::typeInto(box(e, "Цена"), price);
                    QVERIFY(clickButton(e, "Записать"));
                    QVERIFY(e->isVisible());
                    QCOMPARE(errorTexts().size(), 1);
                    if (message.isEmpty())
                        QVERIFY(errorTexts().first() != QString("Все поля должны быть заполнены!"));
                    else
                        QCOMPARE(errorTexts().first(), message);
                    // A refused save keeps the typed price in the box.
                    QCOMPARE(box(e, "Цена")->text(), price);
                    QVERIFY(clickButton(e, "Отмена"));
                });
                QVERIFY(clickButton(p, "Добавить"));
            });
            QVERIFY(clickButton(d, "Изменить"));
        });
        QCOMPARE(db.count("from mnf_operation.operation"), before);
        REFTEST_NO_FAILURES();
    }

    // Changing an operation: an emptied price is refused and the stored one
    // stays; a typed 0 is a price and is saved.
    void changedPriceRequired()
    {
        // Operation 19 is in process 8. Its stored price is kept as text, so it can be written
        // back after the test sets it to 0.
        const QString stored = db.q("select price::float8 from mnf_operation.operation where id = 19");
        withList([&](QDialog *d) {
            QVERIFY(list().Locate("id", 8));
            inNextModal([&](QDialog *p) {
                QVERIFY(operations().Locate("id", 19));
                inNextModal([&](QDialog *e) {
                    QCOMPARE(box(e, "Цена")->text(), QString("1,2"));
                    platform::typeInto(box(e, "Цена"), "");
                    QVERIFY(clickButton(e, "Записать"));
                    QVERIFY(e->isVisible());
                    QCOMPARE(errorTexts(), QStringList{kNoPrice});
                    Seams::clearMessages();
                    // 0 is accepted where an empty box was not, and the save closes the screen
                    // without any message.
                    platform::typeInto(box(e, "Цена"), "0");
                    QVERIFY(clickButton(e, "Записать"));
                    QVERIFY(!e->isVisible());
                    QVERIFY(Seams::messages().isEmpty());
                });
                QVERIFY(clickButton(p, "Изменить"));
            });
            QVERIFY(clickButton(d, "Изменить"));
        });
        QCOMPARE(db.q("select price::float8 from mnf_operation.operation where id = 19"), QString("0"));
        // Restores the stored price, so other tests see the seed value.
        db.q("update mnf_operation.operation set price = " + stored + " where id = 19");
        REFTEST_NO_FAILURES();
    }

    // From an item's "…" button: "Добавить" presets the item as the product
    // and the material comes from the second item list, without blanks of
    // type 1 and paints.
    void newProcessFromItem()
    {
        int procId = 0;
        // Chain: the item list from the menu, then its "…" button opens the item's process list
        // (tag 2). There "Добавить" opens the process screen with tag 11 and the item as product
        // (403), and the material comes from Form303 with tag 3.
        inNextModal([&](QDialog *items) {
            platform::typeInto(searchBox(items), "Полка ПЛ");
            QVERIFY(DataModule6->inventory_items.Locate("marka", "Полка ПЛ-600"));
            inNextModal([&](QDialog *d) {
                QCOMPARE(Form4->Tag(), 2);
                inNextModal([&](QDialog *p) {
                    QCOMPARE(Form33->Tag(), 11);
                    QCOMPARE(Form33->ui.Edit2->text(), QString("Полка ПЛ-600"));
                    QCOMPARE(Form33->ii_id, 403);
                    inNextModal([&](QDialog *m) {
                        QCOMPARE(Form303->Tag(), 3);
                        QCOMPARE(Form303->ui.Button2->text(), QString("Выбрать"));
                        const QStringList types = column(Form303->inventory_items, "id_type");
                        QVERIFY(!types.isEmpty());
                        // The material list offers no items of type 1 or 3, and "ст3 2" narrows it
                        // to one row.
                        QVERIFY(!types.contains("1") && !types.contains("3"));
                        platform::typeInto(searchBox(m), "ст3 2");
                        QCOMPARE(Form303->inventory_items.RecordCount(), 1);
                        QVERIFY(clickButton(m, "Выбрать"));
                        QVERIFY(!m->isVisible());
                    });
                    QVERIFY(platform::click(Form33->ui.Button7));
                    QCOMPARE(Form33->ui.Edit4->text(), QString("Лист ст3 2 мм"));
                    QCOMPARE(Form33->gds_id, 101);
                    platform::typeInto(box(p, "Наименование ТП"), "ТП полки из листа 2 мм");
                    Seams::answerNext(platform::idYes);
                    QVERIFY(clickButton(p, "Сохранить"));
                    procId = Form33->proc_id;
                    // The process was already saved, so "Отмена" only closes the screen, and the
                    // item's list then holds two processes.
                    QVERIFY(clickButton(p, "Отмена"));
                });
                QVERIFY(clickButton(d, "Добавить"));
                QCOMPARE(list().RecordCount(), 2);   // the item's two processes now
            });
            // Emitting the grid's edit-button signal for the processes column stands in for
            // clicking "…" on the current item.
            emit Form3->ui.DBGridEh1->editButtonClick(TForm3::ProcessesColumn);
            items->close();
        });
        // Shows the item list that the queued body works in; the database is checked only after
        // the whole chain has closed.
        Form3->openFromMenu();
        QCOMPARE(db.q(QString("select concat_ws('|', id_inventory_items, id_gds) from mnf_proc_tech.proc_tech "
                              "where id = %1").arg(procId)),
                 QString("403|101"));
        REFTEST_NO_FAILURES();
    }

    void deleteProcess()
    {
        withList([&](QDialog *d) {
            QVERIFY(list().Locate("id", 50));
            const int pos = list().RecNo();
            Seams::answerNext(platform::idYes);
            // After the delete, the cursor stays at the same row number.
            QVERIFY(clickButton(d, "Удалить"));
            QCOMPARE(Seams::lastMessage().text, QString("Удалить строку (будет удалена вся спецификация ТП)?"));
            QCOMPARE(list().RecNo(), pos);
        });
        QCOMPARE(db.count("from mnf_proc_tech.proc_tech where id = 50"), 0);
        REFTEST_NO_FAILURES();
    }

    // Opened from an item, the list holds that item's processes: a search
    // (also one left from a visit through the menu) narrows them and never
    // brings in other items' processes; "Изменить" opens the process.
    void processesOfAnItem()
    {
        // Leaves "Кронш" in the process list's search box from a menu visit, so the test can check
        // it carries over.
        withList([&](QDialog *d) { platform::typeInto(searchBox(d), "Кронш"); });
        inNextModal([&](QDialog *items) {
            platform::typeInto(searchBox(items), QString());
            QVERIFY(DataModule6->inventory_items.Locate("marka", "Кронштейн КР-100"));
            inNextModal([&](QDialog *d) {
                QCOMPARE(Form4->Tag(), 2);
                QCOMPARE(searchBox(d)->text(), QString("Кронш"));
                // Opened from Кронштейн КР-100, the list holds that item's processes only.
                // "Кронштейн КР-1" would also match КР-150 in the full list, and an empty search
                // still shows only КР-100.
                QCOMPARE(column(list(), "s_ii"), QStringList{"Кронштейн КР-100"});
                platform::typeInto(searchBox(d), "Кронштейн КР-1");
                QCOMPARE(column(list(), "s_ii"), QStringList{"Кронштейн КР-100"});
                platform::typeInto(searchBox(d), QString());
                QCOMPARE(column(list(), "s_ii"), QStringList{"Кронштейн КР-100"});
                bool opened = false;
                inNextModal([&](QDialog *) {
                    opened = true;
                    QCOMPARE(Form33->Tag(), 0);
                    QCOMPARE(Form33->proc_id, 1);
                    QCOMPARE(Form33->ui.Edit2->text(), QString("Кронштейн КР-100"));
                    QCOMPARE(Form33->ui.Edit4->text(), QString("Заготовка КР-100"));
                    QVERIFY(Form33->ui.Button1->isEnabled());
                });
                QVERIFY(clickButton(d, "Изменить"));
                QVERIFY(opened);
                // "Изменить" opens process 1 and leaves the list open on that row.
                QVERIFY(d->isVisible());
                QCOMPARE(list().FieldByName("id").AsInteger(), 1);
            });
            emit Form3->ui.DBGridEh1->editButtonClick(TForm3::ProcessesColumn);
            items->close();
        });
        Form3->openFromMenu();
        REFTEST_NO_FAILURES();
    }

    // With the item list open underneath (the process was reached from an
    // item), the product and the material are picked from the second item
    // list, and the list underneath keeps its rows and its own query.
    void picksUnderTheItemList_data()
    {
        QTest::addColumn<bool>("product");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::newRow("product") << true << "КР-150" << "Кронштейн КР-150 усиленный" << 402;
        QTest::newRow("material") << false << "Уголок" << "Уголок 25х25х3" << 104;
    }
    void picksUnderTheItemList()
    {
        QFETCH(bool, product);
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(int, id);
        data::Dataset &items = DataModule6->inventory_items;
        bool picked = false;
        inNextModal([&](QDialog *itemList) {
            platform::typeInto(searchBox(itemList), QString());
            QVERIFY(items.Locate("marka", "Кронштейн КР-100"));
            // The item list's row count and query are captured before the process chain, so they
            // can be compared after it returns.
            const int rows = items.RecordCount();
            const QString sql = items.SQL();
            inNextModal([&](QDialog *d) {
                inNextModal([&](QDialog *p) {
                    inNextModal([&](QDialog *m) {
                        // Picks made under the item list go through the second list, Form303, with
                        // its own dataset sorted by "marka, s_nom ASC".
                        QCOMPARE(m, static_cast<QDialog *>(Form303));
                        QCOMPARE(Form303->Tag(), product ? 33 : 3);
                        QCOMPARE(Form303->inventory_items.Sort(), QString("marka, s_nom ASC"));
                        platform::typeInto(searchBox(m), typed);
                        QVERIFY(clickButton(m, "Выбрать"));
                        QVERIFY(!m->isVisible());
                        picked = true;
                    });
                    QVERIFY(platform::click(product ? Form33->ui.Button5 : Form33->ui.Button7));
                    QCOMPARE((product ? Form33->ui.Edit2 : Form33->ui.Edit4)->text(), name);
                    QCOMPARE(product ? Form33->ii_id : Form33->gds_id, id);
                    QVERIFY(clickButton(p, "Отмена"));
                });
                QVERIFY(clickButton(d, "Изменить"));
            });
            emit Form3->ui.DBGridEh1->editButtonClick(TForm3::ProcessesColumn);
            // The item list underneath is still active, with the same rows and query and its own
            // "Изменить" label.
            QVERIFY(items.Active());
            QCOMPARE(items.RecordCount(), rows);
            QCOMPARE(items.SQL(), sql);
            QCOMPARE(Form3->ui.Button2->text(), QString("Изменить"));
            itemList->close();
        });
        Form3->openFromMenu();
        QVERIFY(picked);
        REFTEST_NO_FAILURES();
    }

    // Picking the product from the process list: the item list's "…"
    // button does not reopen the process list that is open underneath, and
    // that list keeps its rows.
    void itemProcessesUnderTheProcessList()
    {
        withList([&](QDialog *d) {
            QVERIFY(list().Locate("id", 1));
            const int rows = list().RecordCount();
            inNextModal([&](QDialog *p) {
                inNextModal([&](QDialog *itemList) {
                    // Here the item list was opened from the process screen (tag 33). Its "…"
                    // button must not reopen the process list: the list keeps tag 0 and stays
                    // active, unfiltered and with the same rows.
                    QCOMPARE(Form3->Tag(), 33);
                    emit Form3->ui.DBGridEh1->editButtonClick(TForm3::ProcessesColumn);
                    QVERIFY(itemList->isVisible());
                    QCOMPARE(Form4->Tag(), 0);
                    QVERIFY(list().Active());
                    QVERIFY(!list().Filtered());
                    QCOMPARE(list().RecordCount(), rows);
                });
                QVERIFY(platform::click(Form33->ui.Button5));
                QVERIFY(clickButton(p, "Отмена"));
            });
            QVERIFY(clickButton(d, "Изменить"));
        });
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestProcesses)
#include "tst_processes.moc"
