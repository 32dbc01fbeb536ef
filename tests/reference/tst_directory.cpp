// The directory pattern, driven through the positions directory
// ("Должности" / "Ведение должностей"): search, keys, add, change, delete,
// save, refusals, cursor restore.

#include "tst_directory_fixture.h"

#include "platform/lookup.h"
#include "reference/position_edit.h"
#include "reference/position_list.h"

using namespace reftest;

class TestDirectory : public QObject {
    Q_OBJECT
private:
    Database db;

    // Opens "Должности" as the main menu does and runs body inside it.
    void withList(std::function<void(QDialog *)> body)
    {
        inNextModal(std::move(body));
        Form26->openFromMenu();
    }
    data::Dataset &list() { return DataModule6->staffpos; }

private slots:
    void initTestCase()
    {
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        Form26 = new TForm26;
        Form27 = new TForm27;
        // Names that hold the characters a filter treats specially.
        db.q("insert into hrms_staffpos.staffpos(s_caption, s_description, id_department) values "
             "('Ст''ажёр', '', 2), ('100%-ный контролёр', '', 2), ('Под_чинённый', '', 2), "
             "('Подачинённый', '', 2), ('100 процентов', '', 2)");
    }
    void cleanupTestCase()
    {
        delete Form26;
        delete Form27;
        Form26 = nullptr;
        Form27 = nullptr;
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
        QTest::newRow("prefix") << "Токар" << QStringList{"Токарь"};
        QTest::newRow("letter case ignored") << "тОКАРЬ" << QStringList{"Токарь"};
        QTest::newRow("begins with, not contains") << "арь" << QStringList{};
        QTest::newRow("several") << "Сл" << QStringList{"Слесарь"};
        QTest::newRow("quote finds itself") << "Ст'" << QStringList{"Ст'ажёр"};
        QTest::newRow("lone quote") << "'" << QStringList{};
        QTest::newRow("percent is literal") << "100%" << QStringList{"100%-ный контролёр"};
        QTest::newRow("underscore is literal") << "Под_" << QStringList{"Под_чинённый"};
        QTest::newRow("backslash") << "\\" << QStringList{};
        QTest::newRow("nothing matches") << "Космонавт" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QStringList shown;
        int allRows = 0, afterClear = 0;
        withList([&](QDialog *d) {
            allRows = list().RecordCount();
            platform::typeInto(searchBox(d), typed);
            for (int r = 0; r < list().RecordCount(); ++r)
                shown << list().FieldAt(r, list().FieldIndex("s_caption")).AsString();
            platform::typeInto(searchBox(d), QString());
            afterClear = list().RecordCount();
        });
        QCOMPARE(shown, expected);
        QVERIFY(allRows > 10);
        QCOMPARE(afterClear, allRows);   // an empty box shows every row again
        QVERIFY2(errorTexts().isEmpty(), qPrintable(errorTexts().join("; ")));
        REFTEST_NO_FAILURES();
    }

    // Up and down step through the matches while the box keeps the focus;
    // caret keys are swallowed, typing and Backspace still edit.
    void searchKeys()
    {
        withList([&](QDialog *d) {
            QLineEdit *s = searchBox(d);
            platform::typeInto(s, "С");
            QVERIFY(list().RecordCount() >= 3);
            QCOMPARE(list().RecNo(), 1);
            platform::pressKey(s, Qt::Key_Down);
            platform::pressKey(s, Qt::Key_Down);
            QCOMPARE(list().RecNo(), 3);
            platform::pressKey(s, Qt::Key_Up);
            QCOMPARE(list().RecNo(), 2);
            QCOMPARE(s->text(), QString("С"));
            platform::typeInto(s, "Св", false);    // "ССв": nothing
            QCOMPARE(s->text(), QString("ССв"));
            s->setCursorPosition(1);
            platform::pressKey(s, Qt::Key_Right);
            platform::pressKey(s, Qt::Key_End);
            QCOMPARE(s->cursorPosition(), 1);
            platform::pressKey(s, Qt::Key_Delete);
            QCOMPARE(s->text(), QString("ССв"));
            platform::pressKey(s, Qt::Key_Backspace, Qt::NoModifier, "\b");
            QCOMPARE(s->text(), QString("Св"));
            QCOMPARE(list().FieldByName("s_caption").AsString(), QString("Сварщик"));
            platform::typeInto(s, QString());
        });
        REFTEST_NO_FAILURES();
    }

    // Add, change and delete, checked in the database; text with quotes is
    // stored as typed, the department choice as its key.
    void addChangeDelete()
    {
        const int before = db.count("from hrms_staffpos.staffpos");
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                QCOMPARE(Form27->Tag(), 1);
                QVERIFY(box(e, "Наименование")->text().isEmpty());
                platform::typeInto(box(e, "Наименование"), "  Оператор 'ЧПУ'  ");
                platform::typeInto(box(e, "Описание"), "Станки \"с ЧПУ\"");
                Form27->ui.p_department->setKeyValue(2);
                QVERIFY(clickButton(e, "Записать"));
                QVERIFY(!e->isVisible());
            });
            QVERIFY(clickButton(d, "Добавить"));
            QCOMPARE(list().RecNo(), 1);   // after an add the cursor is on the first row
        });
        QCOMPARE(db.count("from hrms_staffpos.staffpos"), before + 1);
        QCOMPARE(db.q("select s_description || '|' || id_department from hrms_staffpos.staffpos "
                      "where s_caption = 'Оператор ''ЧПУ'''"),
                 QString("Станки \"с ЧПУ\"|2"));

        // Change it: the edit screen shows the trimmed values and the key.
        int pos = 0;
        withList([&](QDialog *d) {
            QVERIFY(list().Locate("s_caption", "Оператор 'ЧПУ'"));
            pos = list().RecNo();
            inNextModal([&](QDialog *e) {
                QCOMPARE(Form27->Tag(), 0);
                QCOMPARE(box(e, "Наименование")->text(), QString("Оператор 'ЧПУ'"));
                QCOMPARE(Form27->ui.p_department->KeyValue().toInt(), 2);
                QCOMPARE(Form27->ui.p_department->Text(), QString("Цех металлообработки"));
                platform::typeInto(box(e, "Описание"), "5-осевые");
                Form27->ui.p_department->setKeyValue(QVariant());   // no department: 0
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Изменить"));
            // The cursor is back on the changed row... which the list no
            // longer shows, since it joins the department.
        });
        QCOMPARE(db.q("select s_description || '|' || id_department from hrms_staffpos.staffpos "
                      "where s_caption = 'Оператор ''ЧПУ'''"),
                 QString("5-осевые|0"));
        QVERIFY(pos > 0);

        // Delete a row: the question, the statement, the cursor kept.
        withList([&](QDialog *d) {
            QVERIFY(list().Locate("s_caption", "Подачинённый"));
            const int at = list().RecNo();
            Seams::answerNext(platform::idYes);
            QVERIFY(clickButton(d, "Удалить"));
            QCOMPARE(Seams::lastMessage().text, QString("Удалить строку?"));
            QCOMPARE(Seams::lastMessage().title, QString("Удаление"));
            QCOMPARE(Seams::lastMessage().flags, 36);
            QCOMPARE(list().RecNo(), at);
        });
        QCOMPARE(db.count("from hrms_staffpos.staffpos where s_caption = 'Подачинённый'"), 0);
        REFTEST_NO_FAILURES();
    }

    // Change returns the cursor to the changed row.
    void changeKeepsPosition()
    {
        withList([&](QDialog *d) {
            list().SetRecNo(4);
            const QString caption = list().FieldByName("s_caption").AsString();
            inNextModal([&](QDialog *e) {
                platform::typeInto(box(e, "Описание"), "изменено");
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Изменить"));
            QCOMPARE(list().RecNo(), 4);
            QCOMPARE(list().FieldByName("s_caption").AsString(), caption);
            QCOMPARE(list().FieldByName("s_description").AsString(), QString("изменено"));
        });
        REFTEST_NO_FAILURES();
    }

    // Answering No changes nothing and keeps the cursor; deleting the only
    // row of a narrowed list leaves it empty.
    void deleteEdges()
    {
        const int before = db.count("from hrms_staffpos.staffpos");
        withList([&](QDialog *d) {
            list().SetRecNo(3);
            Seams::answerNext(platform::idNo);
            QVERIFY(clickButton(d, "Удалить"));
            QCOMPARE(list().RecNo(), 3);
        });
        QCOMPARE(db.count("from hrms_staffpos.staffpos"), before);

        withList([&](QDialog *d) {
            platform::typeInto(searchBox(d), "100 проц");
            QCOMPARE(list().RecordCount(), 1);
            Seams::answerNext(platform::idYes);
            QVERIFY(clickButton(d, "Удалить"));
            QCOMPARE(list().RecordCount(), 0);
            QCOMPARE(list().RecNo(), 0);
            // Nothing left to delete or change: no question, no screen.
            QVERIFY(clickButton(d, "Удалить"));
            QVERIFY(clickButton(d, "Изменить"));
            platform::typeInto(searchBox(d), QString());
        });
        QCOMPARE(db.count("from hrms_staffpos.staffpos"), before - 1);
        REFTEST_NO_FAILURES();
    }

    // Enter in the search box presses "Добавить" (the default button); blanks
    // in the required box are refused and the screen keeps what was typed.
    void enterAddsAndRequiredBox()
    {
        const int before = db.count("from hrms_staffpos.staffpos");
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                QCOMPARE(Form27->Tag(), 1);
                platform::typeInto(box(e, "Наименование"), "   ");
                platform::typeInto(box(e, "Описание"), "без имени");
                QVERIFY(clickButton(e, "Записать"));
                QCOMPARE(Seams::lastMessage().text, QString("Все поля должны быть заполнены!"));
                QCOMPARE(Seams::lastMessage().title, QString("Ошибка"));
                QCOMPARE(Seams::lastMessage().flags, 16);
                QVERIFY(e->isVisible());
                QCOMPARE(box(e, "Описание")->text(), QString("без имени"));
                QVERIFY(clickButton(e, "Отмена"));
            });
            searchBox(d)->setFocus();
            platform::pressKey(searchBox(d), Qt::Key_Return);
        });
        QCOMPARE(db.count("from hrms_staffpos.staffpos"), before);
        REFTEST_NO_FAILURES();
    }

    // A statement the database refuses: its message is shown, the edit
    // screen stays open with the input, nothing is written.
    void refusedStatement()
    {
        // The boxes hold no more than their columns, so the refusal comes
        // from a rule of this database copy.
        db.q("alter table hrms_staffpos.staffpos add constraint no_forbidden check (s_caption <> 'Запрещённая')");
        const int before = db.count("from hrms_staffpos.staffpos");
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                box(e, "Наименование")->setText(QStringLiteral("Запрещённая"));
                QVERIFY(clickButton(e, "Записать"));
                QCOMPARE(errorTexts().size(), 1);
                QVERIFY(!errorTexts().first().isEmpty());
                QVERIFY(e->isVisible());
                QCOMPARE(box(e, "Наименование")->text(), QString("Запрещённая"));
                QVERIFY(clickButton(e, "Отмена"));
            });
            QVERIFY(clickButton(d, "Добавить"));
        });
        QCOMPARE(db.count("from hrms_staffpos.staffpos"), before);
        db.q("alter table hrms_staffpos.staffpos drop constraint no_forbidden");
        REFTEST_NO_FAILURES();
    }

    // Adding after a change shows the changed record's department: the
    // lookup keeps its last choice.
    void addAfterChangeKeepsLookup()
    {
        withList([&](QDialog *d) {
            QVERIFY(list().Locate("s_caption", "Маляр"));
            inNextModal([&](QDialog *) {
                QCOMPARE(Form27->ui.p_department->KeyValue().toInt(), 3);
            });
            QVERIFY(clickButton(d, "Изменить"));
            inNextModal([&](QDialog *) {
                QCOMPARE(Form27->Tag(), 1);
                QCOMPARE(Form27->ui.p_department->Text(), QString("Участок покраски"));
            });
            QVERIFY(clickButton(d, "Добавить"));
        });
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestDirectory)
#include "tst_directory.moc"
