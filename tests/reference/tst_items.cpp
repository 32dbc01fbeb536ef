// Inventory items: the list "ТМЦ (3)", its edit screen "Ведение (7)", the
// item pickers and the item's processes.

#include "tst_items_fixture.h"

#include "reference/picker.h"

#include <QLabel>

using namespace reftest;

class TestItems : public QObject {
    Q_OBJECT
private:
    // Started once in initTestCase and shared by every slot, so rows written or renamed by one
    // slot stay there for the slots declared after it.
    Database db;

    // The body has to be queued before openFromMenu, because that call shows the list as a modal
    // screen and the body runs inside its loop.
    void withList(std::function<void(QDialog *)> body)
    {
        inNextModal(std::move(body));
        Form3->openFromMenu();
    }
    // The same dataset object lives across visits, so its filter, sort and cursor carry from one
    // opening of the list to the next.
    data::Dataset &list() { return DataModule6->inventory_items; }
    // Returns the chosen columns of the item with that exact name, joined by '|'. The name goes
    // through data::quoted so names with quotes stay one literal. Booleans come back as t or f.
    QString item(const QString &marka, const QString &columns)
    {
        return db.q(QStringLiteral("select concat_ws('|', %1) from cmn_inventory_items.inventory_items "
                                   "where marka = %2").arg(columns, data::quoted(marka)));
    }
    // The numeric columns are cast to float8 so the expected strings can read 1.25 or 120, in the
    // column order id_nom, id_type, id_msm, massa, width, thick, ral, ral_cons, massa_kg.
    static QString numbers() { return QStringLiteral("id_nom, id_type, id_msm, massa::float8, width::float8, "
                                                     "thick::float8, ral, ral_cons::float8, massa_kg::float8"); }

private slots:
    // Without a configured database every slot is skipped. The inserted names hold '%', '_', '-'
    // and a quote; the doubled quote makes the stored name Гайка 'М8'. Item 906 gets no process
    // and is removed later by deleteItem.
    void initTestCase()
    {
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        createItemScreens();
        // Names holding the characters a filter treats specially; each has a
        // process, so its name is searched.
        db.q("insert into cmn_inventory_items.inventory_items(id, marka, id_nom, id_type, id_msm, massa, ral, "
             "ral_cons, width, thick, massa_kg, cost_price) values "
             "(901, 'Болт М8 100%', 5, 2, 4, 0, false, 0, 0, 0, 0, 0), "
             "(902, 'Болт М8 1000', 5, 2, 4, 0, false, 0, 0, 0, 0, 0), "
             "(903, 'Шайба_8', 5, 2, 4, 0, false, 0, 0, 0, 0, 0), "
             "(904, 'Шайба-8', 5, 2, 4, 0, false, 0, 0, 0, 0, 0), "
             "(905, 'Гайка ''М8''', 5, 2, 4, 0, false, 0, 0, 0, 0, 0), "
             "(906, 'Удаляемый ТМЦ', 6, 0, 1, 0, false, 0, 0, 0, 0, 0); "
             "insert into mnf_proc_tech.proc_tech(id, s_caption, id_inventory_items, id_gds) values "
             "(901, 'ТП 901', 901, 101), (902, 'ТП 902', 902, 101), (903, 'ТП 903', 903, 101), "
             "(904, 'ТП 904', 904, 101), (905, 'ТП 905', 905, 101)");
    }
    void cleanupTestCase()
    {
        // The screens are deleted before the database copy is dropped.
        deleteItemScreens();
        db.stop();
    }
    void init() { Seams::enable(); Seams::reset(); }
    void cleanup()
    {
        Seams::reset();
        Seams::disable();
    }

    // Before anything was typed the list shows every item but the
    // placeholder, sorted by name; typing and clearing leaves the items that
    // have a process.
    void neverSearchedThenCleared()
    {
        // The left join yields one row per process plus one row per item without a process. This
        // matches the number of list rows before any search, with row id 0 left out.
        const int all = db.count("from cmn_inventory_items.inventory_items ii "
                                 "left join mnf_proc_tech.proc_tech pt on pt.id_inventory_items = ii.id "
                                 "where ii.id <> 0");
        // After a search has been cleared, the list holds only joined rows, one per process.
        const int withProcess = db.count("from mnf_proc_tech.proc_tech");
        withList([&](QDialog *d) {
            QCOMPARE(list().RecordCount(), all);
            QCOMPARE(list().Sort(), QString("marka, s_nom ASC"));
            // The cursor stands on the first row of that order.
            QCOMPARE(list().RecNo(), 1);
            QCOMPARE(list().FieldByName("marka").AsString(), column(list(), "marka").first());
            QVERIFY(!column(list(), "id").contains("0"));
            platform::typeInto(searchBox(d), "Болт");
            // "Болт" matches only the two inserted bolts 901 and 902, each with one process, so
            // two rows.
            QCOMPARE(list().RecordCount(), 2);
            platform::typeInto(searchBox(d), QString());
            QCOMPARE(list().RecordCount(), withProcess);
        });
        // The filter belongs to the dataset: the next visit starts narrowed.
        withList([&](QDialog *) { QCOMPARE(list().RecordCount(), withProcess); });
        REFTEST_NO_FAILURES();
    }

    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        // Matching ignores case and looks inside the name, and a kind name brings every item of
        // that kind. For "металлопрокат" this includes the sheets, which a name search for "ЛИСТ"
        // does not find because they have no process.
        QTest::newRow("name with a process, any case")
            << "стойк" << QStringList{"Заготовка стойки СТ-1800", "Стойка СТ-1800"};
        QTest::newRow("name contained anywhere") << "М-4" << QStringList{"Скоба монтажная СМ-40"};
        QTest::newRow("name without a process is not found") << "ЛИСТ" << QStringList{};
        QTest::newRow("every item of a matching kind")
            << "металлопрокат"
            << QStringList{"Лист ст3 2 мм", "Лист ст3 3 мм", "Труба проф. 20х20х1,5", "Уголок 25х25х3"};
        QTest::newRow("percent is literal") << "100%" << QStringList{"Болт М8 100%"};
        // The lone "%" is matched literally, so only "Болт М8 100%" is found and not every name.
        // Likewise "а_" finds "Шайба_8" but not "Шайба-8".
        QTest::newRow("lone percent") << "%" << QStringList{"Болт М8 100%"};
        QTest::newRow("underscore is literal") << "а_" << QStringList{"Шайба_8"};
        QTest::newRow("quote finds itself") << "'М8" << QStringList{"Гайка 'М8'"};
        QTest::newRow("nothing matches") << "Космолёт" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QStringList shown;
        withList([&](QDialog *d) {
            platform::typeInto(searchBox(d), typed);
            // An item with several processes shows once per process, so duplicates are dropped
            // before comparing names.
            shown = column(list(), "marka");
            shown.removeDuplicates();
            // The search is cleared inside the screen because the filter stays on the dataset and
            // would narrow the next slot's list.
            platform::typeInto(searchBox(d), QString());
        });
        QCOMPARE(shown, expected);
        // A typed quote or percent must not turn into a query error message.
        QVERIFY2(errorTexts().isEmpty(), qPrintable(errorTexts().join("; ")));
        REFTEST_NO_FAILURES();
    }

    // Only up and down are taken from the search box: the caret keys work;
    // Enter presses "Изменить", the list's default button.
    void searchKeysAndEnter()
    {
        withList([&](QDialog *d) {
            QLineEdit *s = searchBox(d);
            platform::typeInto(s, "Болт");
            QCOMPARE(list().RecNo(), 1);
            platform::pressKey(s, Qt::Key_Down);
            QCOMPARE(list().RecNo(), 2);
            platform::pressKey(s, Qt::Key_Up);
            QCOMPARE(list().RecNo(), 1);
            // After typing "Болт" the caret stands at 4. Left moves it to 3, Home to 0, and Delete
            // removes the first letter, leaving "олт".
            QCOMPARE(s->cursorPosition(), 4);
            platform::pressKey(s, Qt::Key_Left);
            platform::pressKey(s, Qt::Key_Home);
            QCOMPARE(s->cursorPosition(), 0);
            platform::pressKey(s, Qt::Key_Delete);
            QCOMPARE(s->text(), QString("олт"));
            // The full name narrows the list to one row. Return then opens the edit screen with
            // Tag 2 and that row's name.
            platform::typeInto(s, "Болт М8 1000");
            bool opened = false;
            inNextModal([&](QDialog *) {
                opened = true;
                QCOMPARE(Form7->Tag(), 2);
                QCOMPARE(Form7->ui.Edit1->text(), QString("Болт М8 1000"));
            });
            s->setFocus();
            platform::pressKey(s, Qt::Key_Return);
            QVERIFY(opened);
            platform::typeInto(s, QString());
        });
        REFTEST_NO_FAILURES();
    }

    // Add from the main menu: no kind preset, and none chosen stores 0;
    // decimals with comma or point; the paint flag follows the paint use.
    void addFromMenu()
    {
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                // Tag is 1 when the edit screen opens for adding, as against 2 when it opens for
                // changing.
                QCOMPARE(Form7->Tag(), 1);
                QVERIFY(Form7->ui.Edit1->text().isEmpty());
                QCOMPARE(Form7->ui.combo_nomenclature->Text(), QString());
                platform::typeInto(box(e, "Наименование"), "  Кронштейн 'Угловой' КУ-1  ");
                platform::typeInto(box(e, "Расх. МТР"), "1,25");
                platform::typeInto(box(e, "Длина (мм)"), "120");
                platform::typeInto(box(e, "Толщина (мм)"), "2.5");
                platform::typeInto(box(e, "Расх. краски"), "0,5");
                // The decimal boxes accept both a comma and a point.
                platform::typeInto(box(e, "Масса"), "0,8x");     // the letter is dropped
                Form7->ui.cb_operation_state->setKeyValue(2);
                Form7->ui.cb_msm->setKeyValue(4);
                QCOMPARE(Form7->ui.cb_msm->Text(), QString("шт"));
                QVERIFY(clickButton(e, "Записать"));
                QVERIFY(!e->isVisible());
            });
            QVERIFY(clickButton(d, "Добавить"));
        });
        // Trace: no kind gives id_nom 0, type 2 and unit 4 come from the combos, and "Расх. МТР"
        // 1,25 is stored as massa 1.25. Length 120 and thickness 2.5 go to width and thick, paint
        // use 0,5 sets ral t and ral_cons 0.5, and "0,8x" gives massa_kg 0.8.
        QCOMPARE(item("Кронштейн 'Угловой' КУ-1", numbers()), QString("0|2|4|1.25|120|2.5|t|0.5|0.8"));
        // Adding from the menu leaves the kind preset at -1 after the list closes.
        QCOMPARE(Form3->default_nom_id, -1);

        // Once the list has been closed the preset is -1: still stored as 0.
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                platform::typeInto(box(e, "Наименование"), "Без вида");
                Form7->ui.cb_operation_state->setKeyValue(0);
                Form7->ui.cb_msm->setKeyValue(1);
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Добавить"));
        });
        // Empty number boxes are stored as 0, type key 0 is accepted, and no paint use gives ral
        // f.
        QCOMPARE(item("Без вида", numbers()), QString("0|0|1|0|0|0|f|0|0"));
        REFTEST_NO_FAILURES();
    }

    // Opened from a nomenclature kind: the kind is preselected and stored.
    void addWithPresetKind()
    {
        // The filter is set on the dataset and default_nom_id is set before the list opens; the
        // list then shows only kind 5 and the edit screen preselects it.
        data::Dataset &ds = list();
        ds.Open();
        ds.SetFilter("id_nom=5");
        ds.SetFiltered(true);
        Form3->default_nom_id = 5;
        withList([&](QDialog *d) {
            QStringList kinds = column(list(), "s_nom");
            kinds.removeDuplicates();
            QCOMPARE(kinds, QStringList{"Стеллажи и полки"});
            inNextModal([&](QDialog *e) {
                QCOMPARE(Form7->ui.combo_nomenclature->Text(), QString("Стеллажи и полки"));
                platform::typeInto(box(e, "Наименование"), "Полка ПЛ-800");
                Form7->ui.cb_operation_state->setKeyValue(2);
                Form7->ui.cb_msm->setKeyValue(4);
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Добавить"));
        });
        // The dataset is closed and unfiltered afterwards so the later slots see the full list
        // again.
        ds.Close();
        ds.SetFiltered(false);
        ds.SetFilter(QString());
        QCOMPARE(item("Полка ПЛ-800", "id_nom"), QString("5"));
        QCOMPARE(Form3->default_nom_id, -1);
        REFTEST_NO_FAILURES();
    }

    // Refusals keep the screen open with what was typed and write nothing.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("consumption");
        QTest::addColumn<bool>("databaseError");
        // A name of spaces counts as blank, and -1 is turned into an empty key below to leave the
        // combo unselected. "1,2,3" passes the screen's check but is refused when written, so its
        // message differs from the fill-in error.
        QTest::newRow("blank name") << "   " << 2 << 4 << "1" << false;
        QTest::newRow("no type") << "Без типа" << -1 << 4 << "1" << false;
        QTest::newRow("no unit") << "Без единицы" << 2 << -1 << "1" << false;
        QTest::newRow("malformed number") << "Кривое число" << 2 << 4 << "1,2,3" << true;
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(int, unit);
        QFETCH(QString, consumption);
        QFETCH(bool, databaseError);
        const int before = db.count("from cmn_inventory_items.inventory_items");
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                platform::typeInto(box(e, "Наименование"), name);
                platform::typeInto(box(e, "Расх. МТР"), consumption);
                Form7->ui.cb_operation_state->setKeyValue(type < 0 ? QVariant() : QVariant(type));
                Form7->ui.cb_msm->setKeyValue(unit < 0 ? QVariant() : QVariant(unit));
                QVERIFY(clickButton(e, "Записать"));
                QVERIFY(e->isVisible());
                QCOMPARE(box(e, "Наименование")->text(), name);
                QCOMPARE(box(e, "Расх. МТР")->text(), consumption);
                // Exactly one error message per refusal; the Cancel below then closes the screen
                // without writing.
                QCOMPARE(errorTexts().size(), 1);
                if (databaseError)
                    QVERIFY(errorTexts().first() != QString("Все поля должны быть заполнены!"));
                else
                    QCOMPARE(errorTexts().first(), QString("Все поля должны быть заполнены!"));
                QVERIFY(clickButton(e, "Отмена"));
            });
            QVERIFY(clickButton(d, "Добавить"));
        });
        QCOMPARE(db.count("from cmn_inventory_items.inventory_items"), before);
        REFTEST_NO_FAILURES();
    }

    void paintFlag_data()
    {
        QTest::addColumn<QString>("consumption");
        QTest::addColumn<bool>("painted");
        // Empty text and zero in either decimal form give no paint flag; any non-zero value with a
        // comma or a point sets it.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("zero with comma") << "0,0" << false;
        QTest::newRow("comma") << "0,5" << true;
        QTest::newRow("point") << "0.05" << true;
    }
    void paintFlag()
    {
        QFETCH(QString, consumption);
        QFETCH(bool, painted);
        QCOMPARE(TForm7::paintFlag(consumption), painted);
    }

    // Change copies the row into the screen and updates that item; 0 paint
    // use clears the flag and the "+" of the list.
    void change()
    {
        withList([&](QDialog *d) {
            // The first title click switches the order to name descending, and the check after the
            // save shows that order is kept.
            clickTitle(Form3->ui.DBGridEh1, 0);     // the save keeps this order
            QVERIFY(list().Locate("marka", "Полка ПЛ-600"));
            const int pos = list().RecNo();
            QCOMPARE(list().FieldByName("s_ral").AsString(), QString("+"));
            inNextModal([&](QDialog *e) {
                QCOMPARE(Form7->Tag(), 2);
                QCOMPARE(box(e, "Наименование")->text(), QString("Полка ПЛ-600"));
                // The stored paint use is shown with a comma, as "0,05".
                QCOMPARE(box(e, "Расх. краски")->text(), QString("0,05"));
                QCOMPARE(box(e, "Длина (мм)")->text(), QString("600"));
                QCOMPARE(Form7->ui.combo_nomenclature->Text(), QString("Стеллажи и полки"));
                QCOMPARE(Form7->ui.cb_operation_state->Text(), QString("Готовая продукция"));
                QCOMPARE(Form7->ui.cb_msm->Text(), QString("шт"));
                platform::typeInto(box(e, "Наименование"), "Полка ПЛ-600М");
                platform::typeInto(box(e, "Расх. краски"), "0");
                platform::typeInto(box(e, "Масса"), "2,35");
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Изменить"));
            // After the save the cursor stays at the same position and that row shows the new name
            // and no "+".
            QCOMPARE(list().RecNo(), pos);
            QCOMPARE(list().FieldByName("marka").AsString(), QString("Полка ПЛ-600М"));
            QCOMPARE(list().FieldByName("s_ral").AsString(), QString());
            QCOMPARE(list().Sort(), QString("marka DESC, s_nom ASC"));
        });
        // Item 403 keeps kind 5 and width 600. The 0 paint use stored ral f and ral_cons 0, and
        // "2,35" became massa_kg 2.35.
        QCOMPARE(item("Полка ПЛ-600М", "id, id_nom, ral, ral_cons::float8, massa_kg::float8, width::float8"),
                 QString("403|5|f|0|2.35|600"));
        REFTEST_NO_FAILURES();
    }

    void deleteItem()
    {
        withList([&](QDialog *d) {
            QVERIFY(list().Locate("marka", "Удаляемый ТМЦ"));
            const int pos = list().RecNo();
            // The first delete is answered No and leaves the row in place. The second is answered
            // Yes after the "Удалить строку?" question, and the cursor keeps the same position
            // number.
            Seams::answerNext(platform::idNo);
            QVERIFY(clickButton(d, "Удалить"));
            QCOMPARE(list().RecNo(), pos);
            Seams::answerNext(platform::idYes);
            QVERIFY(clickButton(d, "Удалить"));
            QCOMPARE(Seams::lastMessage().text, QString("Удалить строку?"));
            QCOMPARE(Seams::lastMessage().title, QString("Удаление"));
            QCOMPARE(list().RecNo(), pos);
        });
        QCOMPARE(db.count("from cmn_inventory_items.inventory_items where marka = 'Удаляемый ТМЦ'"), 0);
        REFTEST_NO_FAILURES();
    }

    // Title clicks: name and kind toggle descending/ascending; others nothing.
    void sortByTitle()
    {
        withList([&](QDialog *) {
            const QStringList asc = column(list(), "marka");
            clickTitle(Form3->ui.DBGridEh1, 0);
            QCOMPARE(list().Sort(), QString("marka DESC, s_nom ASC"));
            const QStringList desc = column(list(), "marka");
            // Descending by name reverses the list, so the first and last names swap places.
            QCOMPARE(desc.first(), asc.last());
            QCOMPARE(desc.last(), asc.first());
            clickTitle(Form3->ui.DBGridEh1, 0);
            QCOMPARE(list().Sort(), QString("marka, s_nom ASC"));
            QCOMPARE(column(list(), "marka"), asc);
            // The kind column sorts by kind and then name ascending. Column 4 leaves the previous
            // order untouched.
            clickTitle(Form3->ui.DBGridEh1, 1);
            QCOMPARE(list().Sort(), QString("s_nom DESC, marka ASC"));
            clickTitle(Form3->ui.DBGridEh1, 1);
            QCOMPARE(list().Sort(), QString("s_nom, marka ASC"));
            clickTitle(Form3->ui.DBGridEh1, 4);
            QCOMPARE(list().Sort(), QString("s_nom, marka ASC"));
        });
        REFTEST_NO_FAILURES();
    }

    // The hand-back into the callers of the picker table, through stand-in
    // callers registered as the receipt line (4), request line (44) and
    // purchase line (63) register themselves.
    void picker_data()
    {
        // For tag 4 the target has no paint or material slots, so those stay -5. Tags 44 and 63
        // have no unit slot, so the unit stays -5.
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("values");   // item id, unit id, paint flag, material id
        QTest::addColumn<QString>("unitLabel");
        QTest::newRow("receipt line") << 4 << "Кронштейн КР-100" << true << "Кронштейн КР-100"
                                      << QList<int>{401, 4, -5, -5} << "шт";
        QTest::newRow("request line") << 44 << "Кронштейн КР-100" << true << "Кронштейн КР-100"
                                      << QList<int>{401, -5, 1, 301} << "шт";
        QTest::newRow("purchase line") << 63 << "Кронштейн КР-100" << true << "Кронштейн КР-100"
                                       << QList<int>{401, -5, 1, 301} << "шт";
        // The first match for "металлопрокат" is "Лист ст3 2 мм", id 101, in kg, with paint 0 and
        // material 0. Tag 44 refuses that same item because it has no process.
        QTest::newRow("purchase line, raw material") << 63 << "металлопрокат" << true << "Лист ст3 2 мм"
                                                     << QList<int>{101, -5, 0, 0} << "кг";
        QTest::newRow("request line refuses an item without a process")
            << 44 << "металлопрокат" << false << "-" << QList<int>{-5, -5, -5, -5} << "-";
        QTest::newRow("empty list passes an empty name and 0") << 63 << "Космолёт" << true << ""
                                                               << QList<int>{0, -5, -5, -5} << "-";
        // For tag 99 nothing is registered, so the choice changes no output and the list stays
        // open.
        QTest::newRow("a tag nobody uses does nothing") << 99 << "Кронштейн КР-100" << false << "-"
                                                        << QList<int>{-5, -5, -5, -5} << "-";
    }
    void picker()
    {
        QFETCH(int, tag);
        QFETCH(QString, typed);
        QFETCH(bool, closes);
        QFETCH(QString, name);
        QFETCH(QList<int>, values);
        QFETCH(QString, unitLabel);

        QLineEdit nameBox("-");
        QLabel label("-");
        int itemId = -5, unitId = -5, paint = -5, material = -5;
        using namespace reference;
        registerPickTarget(PickList::Items, 4, ItemTarget{{&nameBox}, &itemId, &unitId, &label});
        // Only the request line, tag 44, sets the last field, which requires a process.
        registerPickTarget(PickList::Items, 44,
                           ItemTarget{{&nameBox}, &itemId, nullptr, &label, &paint, &material, true});
        registerPickTarget(PickList::Items, 63,
                           ItemTarget{{&nameBox}, &itemId, nullptr, &label, &paint, &material});

        // The picker mode hides Button1 and Button3, and the screen is then shown by hand with
        // ShowModal.
        Form3->preparePicker(tag);
        bool stayedOpen = false;
        inNextModal([&](QDialog *d) {
            QVERIFY(!Form3->ui.Button1->isVisible());
            QVERIFY(!Form3->ui.Button3->isVisible());
            platform::typeInto(searchBox(d), typed);
            QVERIFY(clickButton(d, "Выбрать"));
            // Whether the screen closed is read right after the click, before the search is
            // cleared.
            stayedOpen = d->isVisible();
            platform::typeInto(searchBox(d), QString());
        });
        Form3->ShowModal();
        // The buttons and the Button2 caption are put back here so the later slots find the list
        // as the menu opens it.
        Form3->ui.Button1->setVisible(true);
        Form3->ui.Button3->setVisible(true);
        Form3->ui.Button2->setText("Изменить");
        // The targets point at this slot's local boxes and ints, so they are removed before those
        // objects go away.
        for (int t : {4, 44, 63})
            unregisterPickTarget(PickList::Items, t);

        QCOMPARE(!stayedOpen, closes);
        QCOMPARE(nameBox.text(), name);
        QCOMPARE((QList<int>{itemId, unitId, paint, material}), values);
        QCOMPARE(label.text(), unitLabel);
        // Only a refused request line reports the missing process; every other row must show no
        // error.
        if (tag == 44 && !closes) {
            QCOMPARE(errorTexts(), QStringList{"Техпроцесс не найден!"});
        } else {
            QVERIFY(errorTexts().isEmpty());
        }
        REFTEST_NO_FAILURES();
    }

    // A pick with the caller's own query gives the list back as it was:
    // buttons, caption, query text, closed; also when the query fails and
    // the list is never shown (the error reaches the caller's action).
    void pickGivesTheListBack_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("fails");
        QTest::newRow("chosen") << TForm3::processPickSql("where ii.id_type <> -1") << false;
        QTest::newRow("query refused") << QString("select * from no_such_table") << true;
    }
    void pickGivesTheListBack()
    {
        QFETCH(QString, sql);
        QFETCH(bool, fails);
        data::Dataset &items = list();
        // The list's own query is kept so the slot can check it comes back after the pick.
        const QString ownSql = items.SQL();
        QLineEdit nameBox;
        int itemId = 0;
        reference::registerPickTarget(reference::PickList::Items, 63, reference::ItemTarget{{&nameBox}, &itemId});
        // The choice is queued only when the query works; a refused query means the screen is
        // never shown.
        if (!fails) {
            inNextModal([&](QDialog *d) {
                QVERIFY(!Form3->ui.Button1->isVisible());
                QCOMPARE(items.SQL(), sql);
                QVERIFY(items.Locate("marka", "Кронштейн КР-100"));
                QVERIFY(clickButton(d, "Выбрать"));
            });
        }
        bool picked = false;
        // runAction reports false when the action failed. pick is expected to return false in that
        // case too, and true when an item was chosen.
        const bool ran = platform::runAction([&] { picked = Form3->pick(63, {.sql = sql}); });
        reference::unregisterPickTarget(reference::PickList::Items, 63);
        QCOMPARE(ran, !fails);
        QCOMPARE(picked, !fails);
        QCOMPARE(itemId, fails ? 0 : 401);
        // The list is closed here, so every child reports not visible. isHidden is what tells
        // whether the buttons were shown again.
        QVERIFY(!Form3->ui.Button1->isHidden());
        QVERIFY(!Form3->ui.Button3->isHidden());
        QCOMPARE(Form3->ui.Button2->text(), QString("Изменить"));
        QCOMPARE(items.SQL(), ownSql);
        QVERIFY(!items.Active());
        if (fails) {
            // The refused query leaves exactly one message, which is cleared before the last
            // check.
            QCOMPARE(Seams::messages().size(), 1);
            Seams::reset();
        }
        REFTEST_NO_FAILURES();
    }

    // The "…" cell button opens the item's processes with the item preset.
    void itemProcesses()
    {
        withList([&](QDialog *) {
            QVERIFY(list().Locate("marka", "Кронштейн КР-100"));
            inNextModal([&](QDialog *) {
                // The processes screen opens with Tag 2 and the chosen item preset, id 401 and its
                // name. Its dataset holds only that item's one process.
                QCOMPARE(Form4->Tag(), 2);
                QCOMPARE(Form4->preset_ii_id, 401);
                QCOMPARE(Form4->preset_ii_name, QString("Кронштейн КР-100"));
                QCOMPARE(column(DataModule6->proc_tech, "s_caption"), QStringList{"ТП кронштейна КР-100"});
            });
            // The cell button is triggered by emitting the grid's signal for the processes column
            // directly.
            emit Form3->ui.DBGridEh1->editButtonClick(TForm3::ProcessesColumn);
            // Once the processes screen closes, its Tag is back to 0 and its dataset is closed and
            // no longer filtered.
            QCOMPARE(Form4->Tag(), 0);
            QVERIFY(!DataModule6->proc_tech.Active());
            QVERIFY(!DataModule6->proc_tech.Filtered());
        });
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestItems)
#include "tst_items.moc"
