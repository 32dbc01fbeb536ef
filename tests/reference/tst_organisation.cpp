// Departments and warehouses ("Подразделения (30)" / "Ведение подразделений
// (31)") and roles ("Роли" view list, "Роли" maintained list, "Ведение ролей
// (58)").

#include "tst_directory_fixture.h"

#include "platform/lookup.h"
#include "reference/department_edit.h"
#include "reference/department_list.h"
#include "reference/role_admin_list.h"
#include "reference/role_edit.h"
#include "reference/role_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QWheelEvent>

using namespace reftest;

// Drives the department list and edit screens (Form30, Form31), the view-only role list (Form32),
// and the maintained role list with its edit screen (Form35, Form58). It runs against a database
// started once for the program. Department tests enter through withDepartments and role tests
// through withRoles. Each queues its body for the next modal dialog and then opens the list from
// the menu, and nested inNextModal calls handle the edit screens that clicks open. The view-only
// test queues its body and calls Form32->openFromMenu itself. Seams are reset around every test,
// so queued "Yes" answers and recorded messages stay within the test that made them. Rows added,
// changed or deleted here stay in the shared database for later tests.
class TestOrganisation : public QObject {
    Q_OBJECT
private:
    Database db;

    // The dataset behind the department list, following its filter and cursor.
    data::Dataset &departments() { return DataModule6->department; }
    // The dataset behind the role lists, used by both role screens.
    data::Dataset &roles() { return DataModule6->role; }
    // Queued before opening because opening runs the modal dialog.
    void withDepartments(std::function<void(QDialog *)> body)
    {
        inNextModal(std::move(body));
        Form30->openFromMenu();
    }
    void withRoles(std::function<void(QDialog *)> body)
    {
        inNextModal(std::move(body));
        Form35->openFromMenu();
    }
    // Today's date as yyyy-mm-dd, to compare with the dates the queries below return as text.
    static QString today() { return QDate::currentDate().toString(Qt::ISODate); }

private slots:
    void initTestCase()
    {
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        Form30 = new TForm30;
        Form31 = new TForm31;
        Form32 = new TForm32;
        Form35 = new TForm35;
        Form58 = new TForm58;
    }
    void cleanupTestCase()
    {
        delete Form30; delete Form31; delete Form32; delete Form35; delete Form58;
        Form30 = nullptr; Form31 = nullptr; Form32 = nullptr; Form35 = nullptr; Form58 = nullptr;
        db.stop();
    }
    void init() { Seams::enable(); Seams::reset(); }
    void cleanup() { Seams::reset(); Seams::disable(); }

    // Saving with or without "Склад" and a chosen type; no parent gives 0
    // (still listed: the parent view names department 0).
    void saveDepartment_data()
    {
        QTest::addColumn<bool>("warehouse");
        QTest::addColumn<int>("typeIndex");
        QTest::addColumn<QString>("stored");
        // The stored text is type|s_type|id_parent. A department that is not a warehouse stores
        // type -1 and an empty s_type. The type index becomes the stored type: 0 gives "Склад ГП",
        // 2 gives "Склад сырья". A cleared parent stores 0.
        QTest::newRow("no warehouse") << false << -1 << "-1||0";
        QTest::newRow("finished goods") << true << 0 << "0|Склад ГП|0";
        QTest::newRow("raw materials") << true << 2 << "2|Склад сырья|0";
    }
    void saveDepartment()
    {
        QFETCH(bool, warehouse);
        QFETCH(int, typeIndex);
        QFETCH(QString, stored);
        // The data tag goes into the name, so each row inserts its own department, and the quote
        // in the name tests quoting.
        const QString name = QStringLiteral("Отдел '%1'").arg(QTest::currentDataTag());
        withDepartments([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                QCOMPARE(Form31->Tag(), 1);
                // A new department starts as a non-warehouse, with the type list and its label
                // disabled.
                QVERIFY(!Form31->ui.CheckBox1->isChecked());
                QVERIFY(!Form31->ui.type_combo->isEnabled());
                QVERIFY(!Form31->ui.Label3->isEnabled());
                platform::typeInto(box(e, "Наименование"), name);
                platform::typeInto(box(e, "Описание"), " заметка ");
                Form31->ui.p_department->setKeyValue(QVariant());
                if (warehouse) {
                    // Ticking "Склад" enables the type list and preselects its first entry, "Склад
                    // ГП".
                    Form31->ui.CheckBox1->click();
                    QCOMPARE(Form31->ui.type_combo->currentText(), QString("Склад ГП"));
                    QVERIFY(Form31->ui.type_combo->isEnabled());
                    Form31->ui.type_combo->setCurrentIndex(typeIndex);
                }
                QVERIFY(clickButton(e, "Записать"));
                QVERIFY(!e->isVisible());
            });
            QVERIFY(clickButton(d, "Добавить"));
            QVERIFY(departments().Locate("s_caption", name));
        });
        // data::quoted turns the name into an SQL literal. The description is matched trimmed, so
        // " заметка " must be stored without its spaces.
        QCOMPARE(db.q(QStringLiteral("select type||'|'||s_type||'|'||id_parent from cmn_department.department "
                                     "where s_caption = %1 and s_description = 'заметка'").arg(data::quoted(name))),
                 stored);
        REFTEST_NO_FAILURES();
    }

    // Changing shows the record's warehouse state whatever the screen showed
    // before; unticking by hand clears the type; the update writes it back.
    void changeDepartment()
    {
        withDepartments([&](QDialog *d) {
            // First a warehouse of type 2, then a plain department, then back.
            for (const char *name : {"Склад сырья №2", "Администрация", "Склад сырья №2"}) {
                QVERIFY(departments().Locate("s_caption", QString::fromUtf8(name)));
                const bool isStore = QString::fromUtf8(name).startsWith("Склад");
                inNextModal([&](QDialog *) {
                    QCOMPARE(Form31->Tag(), 0);
                    QCOMPARE(Form31->ui.CheckBox1->isChecked(), isStore);
                    QCOMPARE(Form31->ui.type_combo->isEnabled(), isStore);
                    // "Склад сырья №2" has type 2; a plain department shows no type (-1).
                    QCOMPARE(Form31->ui.type_combo->currentIndex(), isStore ? 2 : -1);
                    // No parent: department 0, the database's "not given" row.
                    QCOMPARE(Form31->ui.p_department->Text(),
                             isStore ? QString("Склад сырья") : db.q("select s_caption from cmn_department.department where id = 0"));
                });
                QVERIFY(clickButton(d, "Изменить"));
            }
            QVERIFY(departments().Locate("s_caption", "Склад сырья №2"));
            const int at = departments().RecNo();
            inNextModal([&](QDialog *e) {
                // Unticking by hand must clear the chosen type and disable the list.
                Form31->ui.CheckBox1->click();   // untick by hand
                QCOMPARE(Form31->ui.type_combo->currentIndex(), -1);
                QVERIFY(!Form31->ui.type_combo->isEnabled());
                Form31->ui.p_department->setKeyValue(2);
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Изменить"));
            QCOMPARE(departments().RecNo(), at);
            QCOMPARE(departments().FieldByName("s_parent").AsString(), QString("Цех металлообработки"));
        });
        // Row 7 is the one just changed: type -1 with an empty name, and parent 2, the department
        // the list showed as "Цех металлообработки".
        QCOMPARE(db.q("select type||'|'||s_type||'|'||id_parent from cmn_department.department where id = 7"),
                 QString("-1||2"));
        REFTEST_NO_FAILURES();
    }

    // The wheel over the type list steps it only while it has the focus;
    // passing over it with the wheel leaves the chosen type alone.
    void typeListWheel()
    {
        int untouched = -2, stepped = -2;
        withDepartments([&](QDialog *d) {
            QVERIFY(departments().Locate("s_caption", "Склад ГП"));
            inNextModal([&](QDialog *e) {
                // The dialog is made the active window so that setFocus really gives focus;
                // hasFocus is checked before the second wheel step.
                QApplication::setActiveWindow(e);
                QComboBox *types = Form31->ui.type_combo;
                auto wheelDown = [&] {
                    const QPointF pos = QPointF(types->rect().center());
                    // An angle delta of -120 is one notch of the wheel downwards.
                    QWheelEvent w(pos, types->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(types, &w);
                };
                box(e, "Наименование")->setFocus();
                wheelDown();
                untouched = types->currentIndex();
                types->setFocus();
                QVERIFY(types->hasFocus());
                wheelDown();
                stepped = types->currentIndex();
                QVERIFY(clickButton(e, "Отмена"));
            });
            QVERIFY(clickButton(d, "Изменить"));
        });
        // "Склад ГП" is at index 0. The first notch, sent while the name box had focus, must leave
        // it there; the second, sent with focus on the list, moves it one step to 1.
        QCOMPARE(untouched, 0);
        QCOMPARE(stepped, 1);
        REFTEST_NO_FAILURES();
    }

    void departmentSearchAndDelete()
    {
        // "Отдел снабжения" (8) has a worker; "Склад инструмента" none.
        db.q("insert into cmn_department.department (id, s_caption, id_parent, type, s_type)"
             " values (60, 'Склад инструмента', 0, 1, 'Склад заготовок')");
        // Counts employees joined to their department, position and role; comparing before and
        // after proves the refused delete removed no person.
        const QString workers = QStringLiteral("from hrms_staffpos.staffpos staff, cmn_contractor.person person,"
            " cmn_department.department dep, adm_role.roles roles where person.b_employee = true"
            " and staff.id=person.id_staffpos and dep.id=person.id_department and roles.id = person.id_role");
        const int workersBefore = db.count(workers);
        withDepartments([&](QDialog *d) {
            platform::typeInto(searchBox(d), "склад");
            // Lowercase "склад" finds 5 departments, the new one included, so the search ignores
            // case.
            QCOMPARE(departments().RecordCount(), 5);
            // in use: the database refuses, the error display shows why
            platform::typeInto(searchBox(d), "Отдел снаб");
            QCOMPARE(departments().RecordCount(), 1);
            Seams::answerNext(platform::idYes);
            QVERIFY(clickButton(d, "Удалить"));
            // Two messages come in order: the confirmation, then the error from the refused
            // delete.
            QCOMPARE(Seams::messages().size(), 2);
            QCOMPARE(Seams::messages().first().text, QString("Удалить строку?"));
            QCOMPARE(Seams::lastMessage().title, QString("Ошибка"));
            // 23503 is the PostgreSQL code for a foreign-key violation; the message must begin
            // with the readable text and carry that code.
            QVERIFY2(Seams::lastMessage().text.startsWith("Запись используется в других данных: удаление или изменение невозможно.")
                         && Seams::lastMessage().text.contains("23503"),
                     qPrintable(Seams::lastMessage().text));
            // After the refusal the row is still listed.
            QCOMPARE(departments().RecordCount(), 1);
            // not in use: deleted
            Seams::clearMessages();
            platform::typeInto(searchBox(d), "Склад инстр");
            QCOMPARE(departments().RecordCount(), 1);
            Seams::answerNext(platform::idYes);
            QVERIFY(clickButton(d, "Удалить"));
            QCOMPARE(Seams::lastMessage().text, QString("Удалить строку?"));
            QCOMPARE(departments().RecordCount(), 0);
            platform::typeInto(searchBox(d), QString());
        });
        QCOMPARE(db.count("from cmn_department.department where id = 8"), 1);
        QCOMPARE(db.count("from cmn_department.department where id = 60"), 0);
        QCOMPARE(db.count(workers), workersBefore);
        REFTEST_NO_FAILURES();
    }

    // The view-only role list: searching works, its buttons do nothing.
    void viewOnlyRoles()
    {
        // A snapshot of every role, compared after the screen closes, to prove its buttons changed
        // nothing.
        const QString before = db.q("select string_agg(id||s_caption||b_active, ',' order by id) from adm_role.roles");
        inNextModal([&](QDialog *d) {
            platform::typeInto(searchBox(d), "мас");
            QCOMPARE(roles().RecordCount(), 1);
            QCOMPARE(roles().FieldByName("s_name").AsString(), QString("master"));
            // If a button had asked a question, it would have used up this answer; one answer
            // still pending shows none did.
            Seams::answerNext(platform::idYes);     // would be taken by a question
            QVERIFY(clickButton(d, "Удалить"));
            QVERIFY(clickButton(d, "Изменить"));
            QVERIFY(clickButton(d, "Добавить"));
            QCOMPARE(Seams::pendingAnswers(), 1);
            platform::typeInto(searchBox(d), QString());
            QVERIFY(clickButton(d, "Выход"));
        });
        // Opened directly: this list has no withRoles helper, and the body above is queued for it.
        Form32->openFromMenu();
        Seams::reset();
        QCOMPARE(db.q("select string_agg(id||s_caption||b_active, ',' order by id) from adm_role.roles"), before);
        // The role dataset must be closed again once the view-only list is gone.
        QVERIFY(!DataModule6->role.Active());
    }

    // Adding inserts an active role dated today and leaves the role under
    // the cursor alone; deactivating sets d_end; reactivating clears it and
    // moves d_begin to today.
    void roleLifecycle()
    {
        // A snapshot of "Мастер", to prove that adding a role while it is current leaves it alone.
        const QString masterBefore = db.q("select s_caption||s_name||b_active||d_begin from adm_role.roles where id = 2");
        withRoles([&](QDialog *d) {
            QVERIFY(roles().Locate("s_name", "master"));
            inNextModal([&](QDialog *e) {
                // On the role edit screen, tag 0 means adding and tag 1 means changing, unlike the
                // other edit screens here.
                QCOMPARE(Form58->Tag(), 0);
                // A new role starts out active.
                QVERIFY(Form58->ui.CheckBox1->isChecked());
                QVERIFY(box(e, "Наименование")->text().isEmpty());
                platform::typeInto(box(e, "Наименование"), "Контролёр ОТК");
                platform::typeInto(box(e, "Ситемное имя"), "qc");
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Добавить"));
            QVERIFY(roles().Locate("s_name", "qc"));
            // "yesno" shows "+" for an active role and "-" for an inactive one.
            QCOMPARE(roles().FieldByName("yesno").AsString(), QString("+"));
        });
        QCOMPARE(db.q("select s_caption||s_name||b_active||d_begin from adm_role.roles where id = 2"), masterBefore);
        // A new role is active, begins today and has no end date.
        QCOMPARE(db.q("select b_active||'|'||d_begin||'|'||coalesce(d_end::text, 'null') from adm_role.roles where s_name = 'qc'"),
                 QString("true|%1|null").arg(today()));

        // Deactivate "Мастер".
        withRoles([&](QDialog *d) {
            QVERIFY(roles().Locate("s_name", "master"));
            const int at = roles().RecNo();
            inNextModal([&](QDialog *e) {
                QCOMPARE(Form58->Tag(), 1);
                QCOMPARE(box(e, "Наименование")->text(), QString("Мастер"));
                QCOMPARE(box(e, "Ситемное имя")->text(), QString("master"));
                QVERIFY(Form58->ui.CheckBox1->isChecked());
                Form58->ui.CheckBox1->setChecked(false);
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Изменить"));
            QCOMPARE(roles().RecNo(), at);
            QCOMPARE(roles().FieldByName("yesno").AsString(), QString("-"));
        });
        const QString begin = db.q("select d_begin from adm_role.roles where id = 2");
        // A begin date other than today proves that deactivating kept d_begin and set only d_end.
        QVERIFY(begin != today());
        QCOMPARE(db.q("select b_active||'|'||d_begin||'|'||d_end from adm_role.roles where id = 2"),
                 QString("false|%1|%2").arg(begin, today()));

        // Reactivate "Учётчик (архив)".
        withRoles([&](QDialog *d) {
            // "archive" is the inactive role, id 7, whose row the query below checks.
            QVERIFY(roles().Locate("s_name", "archive"));
            inNextModal([&](QDialog *e) {
                QVERIFY(!Form58->ui.CheckBox1->isChecked());
                Form58->ui.CheckBox1->setChecked(true);
                QVERIFY(clickButton(e, "Записать"));
            });
            QVERIFY(clickButton(d, "Изменить"));
        });
        // Reactivating clears d_end and moves d_begin to today.
        QCOMPARE(db.q("select b_active||'|'||d_begin||'|'||coalesce(d_end::text, 'null') from adm_role.roles where id = 7"),
                 QString("true|%1|null").arg(today()));
        REFTEST_NO_FAILURES();
    }

    // Both names are required; "Удалить" and the search box do nothing here.
    void roleRefusals_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("name");
        // One row leaves the name blank (spaces only), the other the system name.
        QTest::newRow("no name") << "  " << "qc2";
        QTest::newRow("no system name") << "Роль" << "";
    }
    void roleRefusals()
    {
        QFETCH(QString, caption);
        QFETCH(QString, name);
        // The role count before the attempts, to prove neither row was inserted.
        const int before = db.count("from adm_role.roles");
        withRoles([&](QDialog *d) {
            inNextModal([&](QDialog *e) {
                platform::typeInto(box(e, "Наименование"), caption);
                platform::typeInto(box(e, "Ситемное имя"), name);
                QVERIFY(clickButton(e, "Записать"));
                QCOMPARE(Seams::lastMessage().text, QString("Все поля должны быть заполнены!"));
                QVERIFY(e->isVisible());
                // "Выход" leaves the edit screen without saving.
                QVERIFY(clickButton(e, "Выход"));
            });
            QVERIFY(clickButton(d, "Добавить"));
            // On the maintained role list, searching must not change the row count, and "Удалить"
            // must remove nothing.
            const int rows = roles().RecordCount();
            platform::typeInto(searchBox(d), "Мастер");
            QCOMPARE(roles().RecordCount(), rows);
            QVERIFY(clickButton(d, "Удалить"));
        });
        QCOMPARE(db.count("from adm_role.roles"), before);
        // The role dataset must be closed once the maintained list is gone.
        QVERIFY(!DataModule6->role.Active());
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestOrganisation)
#include "tst_organisation.moc"
