// Operation types: the list "Операции", its edit screen "Ведение оераций",
// and the list as the operation screen's type picker.

#include "tst_items_fixture.h"

#include "reference/picker.h"

using namespace reftest;

// Drives the operation-type list (Form8), its edit screen (Form9) and the list's use as a type
// picker for the operation screen (Form10). The database starts once, and initTestCase adds rows
// with "%", "_" and quote characters, plus one row meant only for deletion. Every test shares that
// data, so addChangeDelete's insert, change and delete persist for the tests that follow it.
// Maintenance tests enter through withList, which queues the body for the next modal dialog and
// then opens the list from the menu. The picker test opens the list either from the operation
// screen's button or by setting a tag and calling ShowModal directly, then checks that the menu
// opening restores the normal screen.
class TestOperationTypes : public QObject {
    Q_OBJECT
private:
    Database db;

    // The body is queued first because opening the list runs the modal dialog; captured values are
    // read after this returns.
    void withList(std::function<void(QDialog *)> body)
    {
        inNextModal(std::move(body));
        Form8->openFromMenu();
    }
    data::Dataset &list() { return DataModule6->operation_type; }

private slots:
    void initTestCase()
    {
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        createItemScreens();
        // The extra names test that the search treats "%" and "_" as plain characters and handles
        // quotes. "Удаляемая" exists only to be deleted in addChangeDelete.
        db.q("insert into mnf_operation.operation_type(s_caption, s_description) values "
             "('Резка 50%', ''), ('Резка 500', ''), ('Резка_лазер', ''), ('Резкалазер', ''), "
             "('Окраска ''эконом''', ''), ('Удаляемая', '')");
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
        // Searching is a case-insensitive match on the start of the name. "арка" lies inside
        // "Сварка" yet finds nothing. "%" and "_" must match themselves and not act as SQL
        // wildcards. A quote must find the name that contains it, and a lone quote must give an
        // empty list without an error.
        QTest::newRow("begins with, any case") << "СВ" << QStringList{"Сварка", "Сверление"};
        QTest::newRow("not contained") << "арка" << QStringList{};
        QTest::newRow("percent is literal") << "Резка 50%" << QStringList{"Резка 50%"};
        QTest::newRow("underscore is literal") << "Резка_" << QStringList{"Резка_лазер"};
        QTest::newRow("quote finds itself") << "Окраска '" << QStringList{"Окраска 'эконом'"};
        QTest::newRow("lone quote") << "'" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QStringList shown;
        // The row counts before filtering and after clearing must agree, so clearing the box
        // removes the filter entirely.
        int all = 0, afterClear = 0;
        withList([&](QDialog *d) {
            all = list().RecordCount();
            platform::typeInto(searchBox(d), typed);
            shown = column(list(), "s_caption");
            platform::typeInto(searchBox(d), QString());
            afterClear = list().RecordCount();
        });
        QCOMPARE(shown, expected);
        QCOMPARE(afterClear, all);
        // No error display may appear, even for the quote rows.
        QVERIFY(errorTexts().isEmpty());
        REFTEST_NO_FAILURES();
    }

    // Add keeps the description box as it was; quotes are stored as typed;
    // change updates the current type; delete asks first.
    void addChangeDelete()
    {
        withList([&](QDialog *d) {
            // Opening "Гибка" for a change loads its name and description. Cancelling writes
            // nothing, but it leaves "Листогиб" in the description box.
            QVERIFY(list().Locate("s_caption", "Гибка"));
            inNextModal([&](QDialog *e) {
                QCOMPARE(Form9->Tag(), 2);
                QCOMPARE(box(e, "Операция")->text(), QString("Гибка"));
                QCOMPARE(box(e, "Описание")->text(), QString("Листогиб"));
                QVERIFY(clickButton(e, "Отмена"));
            });
            QVERIFY(clickButton(d, "Изменить"));
            inNextModal([&](QDialog *e) {
                // On the edit screen, tag 1 means adding and tag 2 means changing.
                QCOMPARE(Form9->Tag(), 1);
                QVERIFY(box(e, "Операция")->text().isEmpty());
                // Adding clears only the name: the description from the cancelled change is still
                // shown, and it is saved with the new type, as the query below confirms.
                QCOMPARE(box(e, "Описание")->text(), QString("Листогиб"));
                // The outer spaces must be trimmed and the inner quotes stored as typed.
                platform::typeInto(box(e, "Операция"), "  Гибка 'П-образная'  ");
                QVERIFY(clickButton(e, "Записать"));
                QVERIFY(!e->isVisible());
            });
            QVERIFY(clickButton(d, "Добавить"));
        });
        QCOMPARE(db.q("select s_description from mnf_operation.operation_type where s_caption = 'Гибка ''П-образная'''"),
                 QString("Листогиб"));

        withList([&](QDialog *d) {
            QVERIFY(list().Locate("s_caption", "Гибка 'П-образная'"));
            const int pos = list().RecNo();
            inNextModal([&](QDialog *e) {
                // Double quotes and a degree sign in the description must also be stored
                // unchanged.
                platform::typeInto(box(e, "Описание"), "Гибка \"на 90°\"");
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Изменить"));
            // Saving a change keeps the same record current.
            QCOMPARE(list().RecNo(), pos);

            QVERIFY(list().Locate("s_caption", "Удаляемая"));
            // Queues "Yes" for the confirmation whose text is checked after the click.
            Seams::answerNext(platform::idYes);
            QVERIFY(clickButton(d, "Удалить"));
            QCOMPARE(Seams::lastMessage().text, QString("Удалить строку?"));
        });
        QCOMPARE(db.q("select s_description from mnf_operation.operation_type where s_caption = 'Гибка ''П-образная'''"),
                 QString("Гибка \"на 90°\""));
        QCOMPARE(db.count("from mnf_operation.operation_type where s_caption = 'Удаляемая'"), 0);
        REFTEST_NO_FAILURES();
    }

    void requiredName()
    {
        // The row count taken before the refused attempts, to prove nothing was inserted.
        const int before = db.count("from mnf_operation.operation_type");
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                // A name made only of spaces counts as empty.
                platform::typeInto(box(e, "Операция"), "  ");
                QVERIFY(clickButton(e, "Записать"));
                QCOMPARE(errorTexts(), QStringList{"Все поля должны быть заполнены!"});
                QVERIFY(e->isVisible());
                QVERIFY(clickButton(e, "Отмена"));
            });
            searchBox(d)->setFocus();
            platform::pressKey(searchBox(d), Qt::Key_Return);   // "Добавить" is the default
        });
        QCOMPARE(db.count("from mnf_operation.operation_type"), before);
        REFTEST_NO_FAILURES();
    }

    // Any tag but 0 hands the type to the operation screen; an empty list
    // hands an empty name and 0. Afterwards the list opened from the menu
    // has its buttons and its search box again.
    void picker_data()
    {
        // The operation screen's own tag opens the list through its Button4. Any other non-zero
        // tag is set by hand. "Космос" matches no type, so the picker hands back an empty name and
        // 0.
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("typeId");
        QTest::newRow("the operation screen's tag") << int(TForm8::OperationTypePickTag) << "Сверл"
                                                    << "Сверление" << 4;
        QTest::newRow("another tag") << 17 << "Упак" << "Упаковка" << 7;
        QTest::newRow("empty list") << 17 << "Космос" << "" << 0;
    }
    void picker()
    {
        QFETCH(int, tag);
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(int, typeId);
        // Setting these to values no pick can produce proves that the picker overwrites both of
        // them, even when the list is empty.
        Form10->ui.Edit2->setText("-");
        Form10->type_id = -5;
        if (tag == TForm8::OperationTypePickTag) {
            inNextModal([&](QDialog *d) {
                // In picking mode the list hides Button1 and Button3.
                QVERIFY(!Form8->ui.Button1->isVisible());
                QVERIFY(!Form8->ui.Button3->isVisible());
                platform::typeInto(searchBox(d), typed);
                QVERIFY(clickButton(d, "Изменить"));
                QVERIFY(!d->isVisible());
            });
            QVERIFY(platform::click(Form10->ui.Button4));
        } else {
            Form8->setTag(tag);
            // ShowModal on its own does not go through openFromMenu, so the test opens the dataset
            // before it and closes it afterwards.
            list().Open();
            inNextModal([&](QDialog *d) {
                platform::typeInto(searchBox(d), typed);
                // In picking mode "Изменить" hands the current row to the operation screen and
                // closes the list.
                QVERIFY(clickButton(d, "Изменить"));
                QVERIFY(!d->isVisible());
            });
            Form8->ShowModal();
            list().Close();
        }
        QCOMPARE(Form10->ui.Edit2->text(), name);
        QCOMPARE(Form10->type_id, typeId);

        withList([&](QDialog *d) {
            // Opening from the menu must bring back the buttons hidden by picking mode.
            QVERIFY(Form8->ui.Button1->isVisible());
            QVERIFY(Form8->ui.Button3->isVisible());
            QVERIFY(searchBox(d)->isVisible());
            // The box keeps the picker's text, and its filter, until emptied.
            QCOMPARE(searchBox(d)->text(), typed);
            platform::typeInto(searchBox(d), QString());
            // Once the box is emptied, the list must show every row in the table again.
            QCOMPARE(list().RecordCount(), db.count("from mnf_operation.operation_type"));
        });
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestOperationTypes)
#include "tst_operation_types.moc"
