// Nomenclature kinds: "Номенклатура" (list and edit screen) and the kind's
// items opened from the list's "…" cell button.

#include "tst_directory_fixture.h"

#include "platform/dbgrid.h"
#include "platform/lookup.h"
#include "reference/item_edit.h"
#include "reference/item_list.h"
#include "reference/nomenclature_edit.h"
#include "reference/nomenclature_list.h"

using namespace reftest;

// Drives the nomenclature-kind list (Form28) and its edit screen (Form29) against a database
// started once for the whole program. The item list and item edit screens (Form3, Form7) are
// created as well, because the list's "…" cell button and the item list's "Добавить" open them.
// Each test reaches the list through withList, which queues its body for the next modal dialog and
// then opens the list from the menu. Nested inNextModal calls queue the dialogs that the body's
// clicks open in turn. Seams are enabled and reset around every test, so queued answers and
// recorded messages never carry over from one test to the next.
class TestNomenclature : public QObject {
    Q_OBJECT
private:
    Database db;

    // The dataset the list screen shows, so RecordCount, RecNo and Locate follow the screen's
    // current filter and cursor.
    data::Dataset &list() { return DataModule6->nomenclature; }
    // The body is queued before the screen opens, because opening it runs the modal dialog. Values
    // the body captures are read only after withList returns.
    void withList(std::function<void(QDialog *)> body)
    {
        inNextModal(std::move(body));
        Form28->openFromMenu();
    }

private slots:
    void initTestCase()
    {
        // Without a database the rest of the setup is not reached; the reason from skipReason()
        // goes to MELVIX_NO_DB.
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        Form28 = new TForm28;
        Form29 = new TForm29;
        Form3 = new TForm3;
        Form7 = new TForm7;
    }
    void cleanupTestCase()
    {
        // Each screen global is reset to nullptr after its delete. The database is stopped only
        // after every screen that used it is gone.
        delete Form28; delete Form29; delete Form3; delete Form7;
        Form28 = nullptr; Form29 = nullptr; Form3 = nullptr; Form7 = nullptr;
        db.stop();
    }
    void init() { Seams::enable(); Seams::reset(); }
    void cleanup() { Seams::reset(); Seams::disable(); }

    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rows");
        // "кр" matches two kinds by their beginning. "штейны" sits inside "Кронштейны" yet matches
        // nothing, so the search matches the start of the name only. A lone quote must give an
        // empty list, not a database error.
        QTest::newRow("prefix") << "кр" << 2;       // Кронштейны, Крепёж
        QTest::newRow("not inside") << "штейны" << 0;
        QTest::newRow("quote") << "'" << 0;
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(int, rows);
        // Starts at -1 so that, if the dialog never opened, the comparison fails instead of
        // passing by chance.
        int shown = -1;
        withList([&](QDialog *d) {
            platform::typeInto(searchBox(d), typed);
            shown = list().RecordCount();
            // Emptying the box before leaving means the next opening of the list starts
            // unfiltered.
            platform::typeInto(searchBox(d), QString());
        });
        QCOMPARE(shown, rows);
        REFTEST_NO_FAILURES();
    }

    // Add without a warehouse stores 0; change sets one; delete removes.
    void addChangeDelete()
    {
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                // Tag 1 marks the edit screen opened by "Добавить"; the change below expects 0.
                QCOMPARE(Form29->Tag(), 1);
                QVERIFY(box(e, "Наименование")->text().isEmpty());
                // The outer spaces must be trimmed and the inner quotes kept, since Locate then
                // finds exactly "Метизы 'М'".
                platform::typeInto(box(e, "Наименование"), " Метизы 'М' ");
                Form29->ui.p_department->setKeyValue(QVariant());
                QVERIFY(clickButton(e, "Записать"));
                QVERIFY(!e->isVisible());
            });
            QVERIFY(clickButton(d, "Добавить"));   // also the default button
            QVERIFY(list().Locate("s_caption", "Метизы 'М'"));
            // The current row is remembered to prove that saving a change leaves the same record
            // current.
            const int at = list().RecNo();
            inNextModal([&](QDialog *e) {
                QCOMPARE(Form29->Tag(), 0);
                QCOMPARE(box(e, "Наименование")->text(), QString("Метизы 'М'"));
                // Key 6 is the department the list row then names "Склад сырья".
                Form29->ui.p_department->setKeyValue(6);
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Изменить"));
            QCOMPARE(list().RecNo(), at);
            QCOMPARE(list().FieldByName("s_department").AsString(), QString("Склад сырья"));
        });
        // The quote inside the name is doubled for SQL, so this reads back the row saved through
        // the screen.
        QCOMPARE(db.q("select id_department from cmn_inventory_items.nomenclature where s_caption = 'Метизы ''М'''"),
                 QString("6"));
        withList([&](QDialog *d) {
            QVERIFY(list().Locate("s_caption", "Метизы 'М'"));
            // Queues "Yes" for the delete confirmation; without it the row would stay.
            Seams::answerNext(platform::idYes);
            QVERIFY(clickButton(d, "Удалить"));
        });
        QCOMPARE(db.count("from cmn_inventory_items.nomenclature where s_caption = 'Метизы ''М'''"), 0);

        // The name is required.
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                QVERIFY(clickButton(e, "Записать"));
                QCOMPARE(Seams::lastMessage().text, QString("Все поля должны быть заполнены!"));
                QVERIFY(e->isVisible());
            });
            // Return in the search box fires the default button "Добавить", which opens an empty
            // edit screen; "Записать" with no name must show the message and keep the screen open.
            searchBox(d)->setFocus();
            platform::pressKey(searchBox(d), Qt::Key_Return);
        });
        REFTEST_NO_FAILURES();
    }

    // The "…" button shows only the kind's items, presets the kind for a new
    // item, and leaves the item list closed and unfiltered.
    void kindItems()
    {
        // The kind id (id_nom) of each row the kind's item list showed.
        QList<int> kinds;
        int preset = 0;
        withList([&](QDialog *d) {
            Q_UNUSED(d);
            QVERIFY(list().Locate("s_caption", "Кронштейны"));
            inNextModal([&](QDialog *items) {
                data::Dataset &ii = DataModule6->inventory_items;
                for (int r = 0; r < ii.RecordCount(); ++r)
                    kinds << ii.FieldAt(r, ii.FieldIndex("id_nom")).AsInteger();
                inNextModal([&](QDialog *) {
                    preset = Form7->ui.combo_nomenclature->KeyValue().toInt();
                });
                QVERIFY(clickButton(items, "Добавить"));
            });
            auto *grid = qobject_cast<platform::DBGridEh *>(Form28->ui.DBGridEh1);
            // Column 2 is the cell whose "…" button opens the items of the current kind, here
            // "Кронштейны", whose id the checks below expect to be 4.
            emit grid->editButtonClick(2);
        });
        QVERIFY(!kinds.isEmpty());
        // Every collected id must be 4, so the item list showed only that kind's items.
        QCOMPARE(kinds, QList<int>(kinds.size(), 4));
        QCOMPARE(preset, 4);
        // After closing, the item list must be inactive, its filter off and empty, and
        // default_nom_id back at -1, so the next item list opened elsewhere is neither filtered
        // nor preset.
        QVERIFY(!DataModule6->inventory_items.Active());
        QVERIFY(!DataModule6->inventory_items.Filtered());
        QVERIFY(DataModule6->inventory_items.Filter().isEmpty());
        QCOMPARE(Form3->default_nom_id, -1);
        REFTEST_NO_FAILURES();
    }

    // The kind's items are a maintenance list even when the item list last
    // served a picker (the process screen leaves its tag behind): "Изменить"
    // opens the item, it does not hand it back anywhere.
    void kindItemsAfterPicker()
    {
        // Tag 33 is left on the item list, as a process-screen picker leaves it.
        Form3->setTag(33);
        int editTag = -1;
        bool listStayedOpen = false;
        withList([&](QDialog *) {
            QVERIFY(list().Locate("s_caption", "Кронштейны"));
            inNextModal([&](QDialog *items) {
                inNextModal([&](QDialog *) { editTag = Form7->Tag(); });
                QVERIFY(clickButton(items, "Изменить"));
                // Read after the edit screen has closed: in a maintenance list "Изменить" must not
                // close the list.
                listStayedOpen = items->isVisible();
            });
            emit Form28->ui.DBGridEh1->editButtonClick(2);
        });
        // Tag 2 is the mode the item edit screen gets when it is opened for changing an item.
        QCOMPARE(editTag, 2);
        QVERIFY(listStayedOpen);
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestNomenclature)
#include "tst_nomenclature.moc"
