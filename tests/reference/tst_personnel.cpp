// Personnel: "Список сотрудников (5)" and "Работники", and the personnel list
// as the picker of the shift record, request, purchase and shipment screens.

#include "tst_directory_fixture.h"

#include "platform/lookup.h"
#include "reference/person_edit.h"
#include "reference/person_list.h"

#include <QLineEdit>

using namespace reftest;
using reference::PickList;

namespace {

// Stands in for a screen that picks a person: the members and boxes the
// picker writes into.
struct Caller {
    // Edit1 receives the picked worker's name for tag 11, and Edit2 receives the executor's name
    // for tags 43, 61 and 68. initTestCase hands these two boxes to the pick targets.
    QLineEdit Edit1;
    QLineEdit Edit2;
    // WorkerId, SavedWorkerId and CrewPersonId are the three ints given to the tag 11
    // WorkerTarget, and ExecutorId goes to the shared IdNameTarget. pickWorker presets WorkerId
    // and CrewPersonId to 99, so a value that stays 99 shows the picker left it alone.
    int WorkerId = 0;
    int SavedWorkerId = 0;
    int CrewPersonId = 0;
    int ExecutorId = 0;
};

} // namespace

class TestPersonnel : public QObject {
    Q_OBJECT
private:
    Database db;
    // One Caller for the whole case. The pick targets get the addresses of its members, and
    // cleanupTestCase unregisters all four tags before the forms and the fixture go.
    Caller caller;

    // The workers dataset is shared by the menu list and by every picker, so a filter or cursor
    // left by one test is seen by the next.
    data::Dataset &list() { return DataModule6->workers; }
    void withList(std::function<void(QDialog *)> body)
    {
        // The body is queued before openFromMenu because the list is shown modally from that call.
        // The body then runs while the dialog is up, and openFromMenu returns only after it
        // closes.
        inNextModal(std::move(body));
        Form5->openFromMenu();
    }
    // As a picking screen does: its tag, "Выбрать", the list opened, shown,
    // closed afterwards.
    void pick(int tag, std::function<void(QDialog *)> body)
    {
        // Unlike openFromMenu, the picking path needs the tag set, the dataset opened and closed
        // by the caller. The second argument is true only for tag 11, the one tag where the test
        // expects "Добавить" to stay visible.
        Form5->preparePicker(tag, tag == 11);
        DataModule6->workers.Open();
        inNextModal(std::move(body));
        Form5->ShowModal();
        // Closing does not clear a search filter typed in the body, which is why pickWorker and
        // pickExecutor call SetFiltered(false) afterwards.
        DataModule6->workers.Close();
    }
    void choose(QDialog *d, const QString &name)
    {
        // A failed QVERIFY here returns from choose only, so the calling body keeps running; the
        // later checks and REFTEST_NO_FAILURES still report the run.
        QVERIFY(list().Locate("s_caption", name));
        QVERIFY(clickButton(d, "Выбрать"));
    }

private slots:
    void initTestCase()
    {
        // Without a database the whole case is skipped with the fixture's reason instead of
        // failing.
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        // Form5 is the personnel list and Form2 the edit screen it opens for "Добавить" and
        // "Изменить"; both must exist before any test slot runs.
        Form5 = new TForm5;
        Form2 = new TForm2;
        // Tag 11 gets a WorkerTarget with four destinations; tags 43, 61 and 68 all share one
        // IdNameTarget, so every executor pick writes the same Edit2 and ExecutorId.
        reference::registerPickTarget(PickList::Personnel, 11,
            reference::WorkerTarget{&caller.Edit1, &caller.SavedWorkerId, &caller.WorkerId, &caller.CrewPersonId});
        for (int tag : {43, 61, 68})
            reference::registerPickTarget(PickList::Personnel, tag,
                                          reference::IdNameTarget{&caller.Edit2, &caller.ExecutorId});
    }
    void cleanupTestCase()
    {
        // Every tag registered in initTestCase is unregistered here, before the forms are deleted.
        for (int tag : {11, 43, 61, 68})
            reference::unregisterPickTarget(PickList::Personnel, tag);
        delete Form5;
        delete Form2;
        Form5 = nullptr;
        Form2 = nullptr;
        db.stop();
    }
    // Seams is reset on entry and again before disabling on exit, so queued answers and recorded
    // messages never carry from one test function into the next.
    void init() { Seams::enable(); Seams::reset(); }
    void cleanup() { Seams::reset(); Seams::disable(); }

    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        // The search covers name or position. The "С" row includes Волков and Лебедев, whose names
        // hold no С, so they come in through their position; the "quote" row expects an empty
        // result rather than an error.
        QTest::newRow("name") << "Смир" << QStringList{"Смирнов И.О."};
        QTest::newRow("position") << "токарь" << QStringList{"Кузнецов Д.И.", "Смирнов И.О."};
        QTest::newRow("name or position") << "С" << QStringList{"Васильев С.П.", "Морозов Н.А.", "Сидоров А.Н.",
                                                                 "Смирнов И.О.", "Соколова Е.С.", "Волков О.Д.",
                                                                 "Лебедев Р.А."};
        QTest::newRow("quote") << "'" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        QStringList shown;
        // Rows are read while the dialog is up. The search box is cleared before it closes, so the
        // shared dataset is left unfiltered for later tests.
        withList([&](QDialog *d) {
            platform::typeInto(searchBox(d), typed);
            for (int r = 0; r < list().RecordCount(); ++r)
                shown << list().FieldAt(r, list().FieldIndex("s_caption")).AsString();
            platform::typeInto(searchBox(d), QString());
        });
        // Both lists are sorted because only the set of rows is checked, not their order.
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(shown, expected);
        REFTEST_NO_FAILURES();
    }

    // A new person: the full name is the three trimmed parts joined by
    // single blanks; the lookups give the keys.
    void addChangeDelete()
    {
        withList([&](QDialog *d) {
            // The edit screen opens modally from "Добавить", so its body is queued first. Form2's
            // tag is 1 when adding and 2 when changing.
            inNextModal([&](QDialog *e) {
                QCOMPARE(e->windowTitle(), QString("Заведение данных нового работника"));
                QCOMPARE(Form2->Tag(), 1);
                // Trace of the name: "  О'Нил " becomes "О'Нил", " Шон" becomes "Шон" and
                // "Патрикович  " becomes "Патрикович", so the caption is "О'Нил Шон Патрикович".
                // The apostrophe also exercises quoting on the write.
                platform::typeInto(box(e, "Фамилия"), "  О'Нил ");
                platform::typeInto(box(e, "Имя"), " Шон");
                platform::typeInto(box(e, "Отчество"), "Патрикович  ");
                // These keys (6, 2, 4) are the ones read back from the person row below.
                Form2->ui.LCB_staffpos->setKeyValue(6);
                Form2->ui.LCB_department->setKeyValue(2);
                Form2->ui.LCB_roles->setKeyValue(4);
                QVERIFY(clickButton(e, "Записать"));
                // A successful "Записать" closes the edit screen itself.
                QVERIFY(!e->isVisible());
            });
            QVERIFY(clickButton(d, "Добавить"));
            QVERIFY(list().Locate("s_caption", "О'Нил Шон Патрикович"));
        });
        // The SQL literal doubles the apostrophe to match the stored 'О'Нил'.
        QCOMPARE(db.q("select s_second_name||'|'||s_first_name||'|'||s_third_name||'|'||id_staffpos||'|'"
                      "||id_department||'|'||id_role from cmn_contractor.person where s_caption = 'О''Нил Шон Патрикович'"),
                 QString("О'Нил|Шон|Патрикович|6|2|4"));

        withList([&](QDialog *d) {
            QVERIFY(list().Locate("s_caption", "О'Нил Шон Патрикович"));
            // The cursor position before the change must be the same after it; the change must not
            // move the list to another row.
            const int at = list().RecNo();
            inNextModal([&](QDialog *e) {
                QCOMPARE(e->windowTitle(), QString("Изменение данных работника"));
                QCOMPARE(Form2->Tag(), 2);
                QCOMPARE(box(e, "Фамилия")->text(), QString("О'Нил"));
                // Stored role key 4 shows as "Рабочий" and position key 6 as "Сварщик" when the
                // change screen loads.
                QCOMPARE(Form2->ui.LCB_roles->Text(), QString("Рабочий"));
                QCOMPARE(Form2->ui.LCB_staffpos->Text(), QString("Сварщик"));
                platform::typeInto(box(e, "Имя"), "Шон-Майкл");
                Form2->ui.LCB_roles->setKeyValue(2);
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Изменить"));
            QCOMPARE(list().RecNo(), at);
            QCOMPARE(list().FieldByName("s_caption").AsString(), QString("О'Нил Шон-Майкл Патрикович"));
        });
        QCOMPARE(db.q("select id_role from cmn_contractor.person where s_first_name = 'Шон-Майкл'"), QString("2"));
        // Exactly one О'Нил row shows that the change updated the person rather than adding a
        // second one.
        QCOMPARE(db.count("from cmn_contractor.person where s_second_name = 'О''Нил'"), 1);

        withList([&](QDialog *d) {
            QVERIFY(list().Locate("s_caption", "О'Нил Шон-Майкл Патрикович"));
            // The Yes answer is queued before the click, because "Удалить" asks first and deletes
            // only on Yes.
            Seams::answerNext(platform::idYes);
            QVERIFY(clickButton(d, "Удалить"));
            QCOMPARE(Seams::lastMessage().text, QString("Удалить работника?"));
            QCOMPARE(Seams::lastMessage().title, QString("Удаление"));
        });
        QCOMPARE(db.count("from cmn_contractor.person where s_second_name = 'О''Нил'"), 0);
        REFTEST_NO_FAILURES();
    }

    // Every name box and every lookup must be filled.
    void requiredFields_data()
    {
        QTest::addColumn<QString>("missing");
        // One row per required input: three name boxes and three lookups.
        for (const char *m : {"Фамилия", "Имя", "Отчество", "Должность", "Подразделение", "Роль"})
            QTest::newRow(m) << QString::fromUtf8(m);
    }
    void requiredFields()
    {
        QFETCH(QString, missing);
        const int before = db.count("from cmn_contractor.person");
        withList([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                // The missing name box gets two blanks, so the check is applied to the trimmed
                // text; the others get "Тест".
                for (const char *b : {"Фамилия", "Имя", "Отчество"})
                    platform::typeInto(box(e, b), missing == b ? QStringLiteral("  ") : QStringLiteral("Тест"));
                // An empty QVariant clears the lookup's key, which counts as unfilled.
                Form2->ui.LCB_staffpos->setKeyValue(missing == "Должность" ? QVariant() : QVariant(1));
                Form2->ui.LCB_department->setKeyValue(missing == "Подразделение" ? QVariant() : QVariant(1));
                Form2->ui.LCB_roles->setKeyValue(missing == "Роль" ? QVariant() : QVariant(1));
                QVERIFY(clickButton(e, "Записать"));
                QCOMPARE(Seams::lastMessage().text, QString("Все поля должны быть заполнены!"));
                // A refused save keeps the edit screen open.
                QVERIFY(e->isVisible());
            });
            QVERIFY(clickButton(d, "Добавить"));
        });
        // No person row may be added by any refused save.
        QCOMPARE(db.count("from cmn_contractor.person"), before);
        REFTEST_NO_FAILURES();
    }

    // Adding after a change shows the changed person's position, department
    // and role: the lists keep their last choice although the change step
    // reopened them and the edit screen closed them.
    void addAfterChangeKeepsLookups()
    {
        QStringList changed, added;
        // Reads the texts shown by Form2's three lookups at the moment the lambda is called.
        auto shown = [] {
            return QStringList{Form2->ui.LCB_staffpos->Text(), Form2->ui.LCB_department->Text(),
                               Form2->ui.LCB_roles->Text()};
        };
        withList([&](QDialog *d) {
            QVERIFY(list().Locate("s_caption", "Соколова Е.С."));
            // The change screen is only read here, not saved. The add screen opened right after
            // must show the same three texts.
            inNextModal([&](QDialog *) { changed = shown(); });
            QVERIFY(clickButton(d, "Изменить"));
            inNextModal([&](QDialog *e) {
                QCOMPARE(e->windowTitle(), QString("Заведение данных нового работника"));
                added = shown();
            });
            QVERIFY(clickButton(d, "Добавить"));
        });
        QCOMPARE(changed, (QStringList{"Кладовщик", "Склад ГП", "Кладовщик"}));
        QCOMPARE(added, changed);
        REFTEST_NO_FAILURES();
    }

    // The shift record's worker (tag 11): the name only while the record has
    // no saved worker; the ids and worker_picked only for another person.
    void pickWorker_data()
    {
        QTest::addColumn<int>("savedWorker");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("nameBox");
        QTest::addColumn<int>("workerId");
        QTest::addColumn<int>("picked");
        // Trace: with no saved worker, choosing Попов А.В. (id 6) sets the name and both ids to 6
        // and sets worker_picked to 1. With saved worker 5, the ids and flag change but the name
        // stays "было". With saved worker 6 (the same person), nothing changes.
        QTest::newRow("new record") << 0 << "Попов А.В." << "Попов А.В." << 6 << 1;
        QTest::newRow("saved, another person") << 5 << "Попов А.В." << "было" << 6 << 1;
        QTest::newRow("saved, the same person") << 6 << "Попов А.В." << "было" << 99 << 0;
        // Nobody under the cursor: nothing passed, and the list still closes.
        QTest::newRow("empty list") << 0 << QString() << "было" << 99 << 0;
    }
    void pickWorker()
    {
        QFETCH(int, savedWorker);
        QFETCH(QString, chosen);
        QFETCH(QString, nameBox);
        QFETCH(int, workerId);
        QFETCH(int, picked);
        // Preset before each pick: the saved worker from the row, both ids at 99 and the name box
        // at "было", so an untouched value is recognisable.
        caller.SavedWorkerId = savedWorker;
        caller.WorkerId = caller.CrewPersonId = 99;
        caller.Edit1.setText("было");
        pick(11, [&](QDialog *d) {
            // worker_picked must be 0 when the list opens, so the value checked afterwards comes
            // only from this pick.
            QCOMPARE(Form5->worker_picked, 0);
            QVERIFY(button(d, "Добавить")->isVisible());
            QVERIFY(!button(d, "Удалить")->isVisible());
            if (chosen.isEmpty()) {
                // A name nobody has empties the list, so "Выбрать" runs with no current row.
                platform::typeInto(searchBox(d), "Нет такого");
                QCOMPARE(list().RecordCount(), 0);
                QVERIFY(clickButton(d, "Выбрать"));
            } else {
                choose(d, chosen);
            }
            QVERIFY(!d->isVisible());
        });
        // The search filter outlives the dialog; it is turned off here so later tests see every
        // worker.
        DataModule6->workers.SetFiltered(false);
        QCOMPARE(caller.Edit1.text(), nameBox);
        QCOMPARE(caller.WorkerId, workerId);
        QCOMPARE(caller.CrewPersonId, workerId);
        QCOMPARE(Form5->worker_picked, picked);
        REFTEST_NO_FAILURES();
    }

    // Executor pickers (43, 61, 68): id, then name; an empty list passes
    // nothing; Enter picks (the change button is the default).
    void pickExecutor_data()
    {
        QTest::addColumn<int>("tag");
        QTest::newRow("production request") << 43;
        QTest::newRow("purchase request") << 61;
        QTest::newRow("shipment request") << 68;
    }
    void pickExecutor()
    {
        QFETCH(int, tag);
        caller.ExecutorId = 0;
        caller.Edit2.clear();
        pick(tag, [&](QDialog *d) {
            QVERIFY(!button(d, "Добавить")->isVisible());
            QVERIFY(list().Locate("s_caption", "Соколова Е.С."));
            searchBox(d)->setFocus();
            // Enter in the search box triggers the dialog's default button, which picks while the
            // tag is an executor tag.
            platform::pressKey(searchBox(d), Qt::Key_Return);
            QVERIFY(!d->isVisible());
        });
        // Соколова Е.С. has id 12 in the seed data, and the id and the name both arrive in the
        // caller.
        QCOMPARE(caller.ExecutorId, 12);
        QCOMPARE(caller.Edit2.text(), QString("Соколова Е.С."));

        pick(tag, [&](QDialog *d) {
            platform::typeInto(searchBox(d), "Нет такого");
            QCOMPARE(list().RecordCount(), 0);
            QVERIFY(clickButton(d, "Выбрать"));
            QVERIFY(!d->isVisible());
        });
        DataModule6->workers.SetFiltered(false);
        // The empty-list pick left the values of the previous pick in place.
        QCOMPARE(caller.ExecutorId, 12);
        QCOMPARE(caller.Edit2.text(), QString("Соколова Е.С."));
        REFTEST_NO_FAILURES();
    }

    // A caller's one line: the list prepared, opened, shown and closed; the
    // answer says whether a person was handed back; "Выбрать" stays on the
    // change button afterwards, as the personnel list's callers leave it.
    void pickInOneCall()
    {
        caller.ExecutorId = 0;
        caller.Edit2.clear();
        inNextModal([&](QDialog *d) {
            // Form5->pick sets the tag, opens the dataset and clears the search box before the
            // list is shown.
            QCOMPARE(Form5->Tag(), 61);
            QVERIFY(list().Active());
            QVERIFY(searchBox(d)->text().isEmpty());
            choose(d, "Соколова Е.С.");
        });
        // pick returns true only when a person was handed back, and it closes the dataset itself.
        QVERIFY(Form5->pick(61));
        QCOMPARE(caller.ExecutorId, 12);
        QCOMPARE(caller.Edit2.text(), QString("Соколова Е.С."));
        QVERIFY(!list().Active());
        QCOMPARE(Form5->ui.Button2->text(), QString("Выбрать"));

        caller.Edit2.clear();
        inNextModal([&](QDialog *d) { QVERIFY(clickButton(d, "Выход")); });
        // Leaving with "Выход" returns false and writes nothing into the caller.
        QVERIFY(!Form5->pick(61));
        QCOMPARE(caller.Edit2.text(), QString());
        REFTEST_NO_FAILURES();
    }

    // A tag no caller uses: "Выбрать" does nothing and the list stays open.
    // Afterwards the menu shows the list for maintenance: "Выбрать" stays on
    // the change button but opens the edit screen, "Добавить" and "Удалить"
    // are back.
    void unknownTagThenMenu()
    {
        // Tag 99 has no registered target, so "Выбрать" neither writes anything nor closes the
        // list.
        pick(99, [&](QDialog *d) {
            QVERIFY(clickButton(d, "Выбрать"));
            QVERIFY(d->isVisible());
        });
        withList([&](QDialog *d) {
            // Opening from the menu resets the tag to 0, which brings back the maintenance
            // buttons.
            QCOMPARE(Form5->Tag(), 0);
            QVERIFY(button(d, "Добавить")->isVisible());
            QVERIFY(button(d, "Удалить")->isVisible());
            bool opened = false;
            inNextModal([&](QDialog *e) {
                opened = true;
                // In maintenance mode the relabelled button opens the edit screen in change mode
                // (tag 2).
                QCOMPARE(Form2->Tag(), 2);
                QVERIFY(clickButton(e, "Отмена"));
            });
            QVERIFY(clickButton(d, "Выбрать"));
            QVERIFY(opened);
        });
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestPersonnel)
#include "tst_personnel.moc"
