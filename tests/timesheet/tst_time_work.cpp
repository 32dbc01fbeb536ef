// Time-rate work: entries of one day saved through Form77 (worker and class
// picked with "..."), their prices, the time-sheet day kept in step on save
// and delete, and the average piece rate of a month (year 2030, away from
// the demo data).

#include "shell/shell_fixture.h"
#include "data/data_module.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "reference/nomenclature_list.h"
#include "reference/person_list.h"
#include "shift/journal.h"
#include "timesheet/time_work_edit.h"
#include "timesheet/time_rate_sheet.h"
#include "timesheet/time_work_list.h"
#include "platform/action.h"

#include <QtTest>

using platform::Seams;

// Qt Test case for time-rate work. It drives the shell's day window and entry window against the
// test database, then checks the stored rows with SQL. The id fields are picked once in
// initTestCase and reused by every case.
class TestTimeWork : public QObject {
    Q_OBJECT
private:
    // Database handle of the started program; created in initTestCase and handed back to
    // stopProgram in cleanupTestCase.
    std::unique_ptr<TestDb> db;
    // Employee used for every entry, every shift record and every time-sheet query; zero until
    // initTestCase finds one.
    int workerId = 0;
    int classId = 0;
    int itemId = 0;
    // Runs SQL and returns its text output, so every comparison in this class is a string match
    // such as "8" or "200.00|8|1|0".
    QString q(const QString &sql) { return db->psql(sql); }
    static QString iso(const QDate &d) { return d.toString(Qt::ISODate); }

    // Runs check inside Form76 opened for the day.
    void inDay(const QDate &day, const std::function<void()> &check)
    {
        // ran proves the day window really opened: if openForDate returned without showing a
        // modal, the handler never fires and QVERIFY(ran) fails.
        bool ran = false;
        // The handler is armed before the window opens because openForDate blocks in the modal
        // loop; check runs while the dialog is up, and reject closes it so openForDate can return.
        Seams::onNextModal([&](QDialog *d) {
            check();
            ran = true;
            d->reject();
        });
        Form76->openForDate(day);
        QVERIFY(ran);
        // Failures that the seams gathered while the dialog was open are joined into one message
        // here.
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
    }

    // "Добавить" in the day list: worker and class picked, hours typed.
    void addEntry(const QString &kindCaption, int hours, bool night)
    {
        // Nested handlers: the outer one runs inside the entry window, and each inner one is armed
        // just before the click that opens a picker, so it catches that list.
        Seams::onNextModal([&](QDialog *entry) {
            Seams::onNextModal([&](QDialog *list) {
                // Locate moves the picker dataset's cursor onto the worker, so "Выбрать" returns
                // that worker to the entry window.
                QVERIFY(DataModule6->workers.Locate(QStringLiteral("id"), workerId));
                platform::click(platform::findButton(list, QStringLiteral("Выбрать")));
            });
            platform::click(Form77->ui.ButtonWorker);
            Seams::onNextModal([&](QDialog *list) {
                QVERIFY(DataModule6->nomenclature.Locate(QStringLiteral("id"), classId));
                platform::click(platform::findButton(list, QStringLiteral("Выбрать")));
            });
            platform::click(Form77->ui.ButtonNom);
            // findText gives -1 for an absent caption; the check turns that into a failure instead
            // of leaving the current kind selected.
            const int index = Form77->ui.cb_type_work->findText(kindCaption);
            QVERIFY(index >= 0);
            Form77->ui.cb_type_work->setCurrentIndex(index);
            // hours 0 is typed as "0"; the refusals case relies on this to reach the quantity
            // message.
            platform::typeInto(Form77->ui.Edit6, QString::number(hours));
            Form77->ui.CBox1->setChecked(night);
            platform::click(platform::findButton(entry, QStringLiteral("Записать")));
            if (entry->isVisible())     // refused: the window stays open with what was typed
                entry->reject();
        });
        // This click opens the entry window in which the outer handler above runs.
        platform::click(platform::findButton(Form76, QStringLiteral("Добавить")));
    }

    void deleteEntry(int hours)
    {
        // Entries are found by their hours, so the hours within one day must differ for the right
        // row to be deleted.
        QVERIFY(Form76->fatigue.Locate(QStringLiteral("cnt"), hours));
        // The Yes answer is armed before the click because the delete asks for confirmation.
        Seams::answerNext(platform::idYes);
        platform::click(platform::findButton(Form76, QStringLiteral("Удалить")));
    }

    // Reads the day's column (d1..d31 from day.day(), e.g. 2030-06-12 gives d12) of the worker's
    // time-sheet row for that kind, month, year and night flag.
    QString dayHours(const QDate &day, int kind, int night)
    {
        return q(QStringLiteral("select d%1 from accounts_dep.h_tabel where w_id=%2 and i_type=%3 and month=%4 "
                                "and year=%5 and i_night=%6")
                     .arg(day.day()).arg(workerId).arg(kind).arg(day.month()).arg(day.year()).arg(night));
    }

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-time-work-test");
        MELVIX_REQUIRE_DB(*db);
        // The inner joins require a staff position, department and role, so the first such
        // employee by id is taken.
        workerId = q(QStringLiteral(
                         "select p.id from cmn_contractor.person p join hrms_staffpos.staffpos s on s.id=p.id_staffpos "
                         "join cmn_department.department d on d.id=p.id_department join adm_role.roles r on "
                         "r.id=p.id_role where p.b_employee order by p.id limit 1"))
                       .toInt();
        // A nomenclature entry attached to a department, used as the class of every entry.
        classId = q(QStringLiteral("select n.id from cmn_inventory_items.nomenclature n join cmn_department.department d "
                                   "on d.id=n.id_department order by n.id limit 1"))
                      .toInt();
        // An inventory item of that class (id 0 excluded), used for the shift records of
        // averagePieceRate.
        itemId = q(QStringLiteral("select id from cmn_inventory_items.inventory_items where id<>0 and id_nom=%1 "
                                  "order by id limit 1").arg(classId))
                     .toInt();
        // Without all three ids no case can run.
        QVERIFY(workerId > 0 && classId > 0 && itemId > 0);
        // Kind 7777's norm is fixed at 100, so the pricing expectations hold whatever the demo
        // data says.
        q(QStringLiteral("update accounts_dep.norm set price=100 where o_id=7777"));
        // Year 2030 entries from earlier runs are cleared, so each day starts empty and
        // RecordCount() == 1 holds after one add.
        q(QStringLiteral("delete from accounts_dep.fatigue where i_year=2030"));
    }

    void cleanupTestCase() { shelltest::stopProgram(db); }

    // Seams are reset before each case, so messages and failures read in a case come from that
    // case.
    void init() { Seams::reset(); }

    // Norm 100: doubled on a Saturday or Sunday, times 1.2 at night.
    void priceByDayAndNight_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("night");
        QTest::addColumn<QString>("price");
        // 2030-06-01 Saturday: 100 × 2 = 200; 06-08 Saturday night: 100 × 2 × 1.2 = 240; 06-03
        // Monday: 100; 06-10 Monday night: 100 × 1.2 = 120. Each row uses its own day, so each day
        // holds one entry.
        QTest::newRow("Saturday") << QDate(2030, 6, 1) << false << QStringLiteral("200");
        QTest::newRow("Saturday night") << QDate(2030, 6, 8) << true << QStringLiteral("240");
        QTest::newRow("Monday") << QDate(2030, 6, 3) << false << QStringLiteral("100");
        QTest::newRow("Monday night") << QDate(2030, 6, 10) << true << QStringLiteral("120");
    }
    void priceByDayAndNight()
    {
        QFETCH(QDate, day);
        QFETCH(bool, night);
        QFETCH(QString, price);
        inDay(day, [&] {
            // The day window presets its holiday box, and the test expects it checked exactly for
            // dayOfWeek 6 and 7.
            QCOMPARE(Form76->ui.CBox1->isChecked(), day.dayOfWeek() >= 6);
            addEntry(QStringLiteral("хоз. работы"), 8, night);
            QCOMPARE(Form76->fatigue.RecordCount(), 1);
        });
        // The expected output is the price with two decimals, 8 hours, i_holiday 1 on weekends and
        // the row's night flag, e.g. "240.00|8|1|1" for Saturday night.
        QCOMPARE(q(QStringLiteral("select price::numeric(10,2), cnt, i_holiday, i_night from accounts_dep.fatigue "
                                  "where id_p=%1 and d_date='%2'").arg(workerId).arg(iso(day))),
                 QStringLiteral("%1.00|8|%2|%3").arg(price).arg(day.dayOfWeek() >= 6 ? 1 : 0).arg(night ? 1 : 0));
        // The hours land in the kind-7777 time-sheet row with the matching night flag.
        QCOMPARE(dayHours(day, 7777, night ? 1 : 0), QStringLiteral("8"));
    }

    // Two entries of one day sum in the day column; deleting one leaves the
    // other's hours, deleting the last leaves 0 and the other days.
    void dayColumnFollowsEntries()
    {
        // A Wednesday with no other entries; hours 3 and 5 differ so deleteEntry can find each.
        const QDate day(2030, 6, 12);
        inDay(day, [&] {
            addEntry(QStringLiteral("хоз. работы"), 3, false);
            addEntry(QStringLiteral("хоз. работы"), 5, false);
            // 3 + 5 = 8 in column d12.
            QCOMPARE(dayHours(day, 7777, 0), QStringLiteral("8"));
            deleteEntry(3);
            QCOMPARE(dayHours(day, 7777, 0), QStringLiteral("5"));
            deleteEntry(5);
            // After the last delete the row is kept with 0 rather than removed.
            QCOMPARE(dayHours(day, 7777, 0), QStringLiteral("0"));
            QCOMPARE(Form76->fatigue.RecordCount(), 0);
        });
        // The Monday of the pricing cases keeps its hours.
        QCOMPARE(dayHours(QDate(2030, 6, 3), 7777, 0), QStringLiteral("8"));
    }

    // Changing an entry to the other kind moves its hours to that kind's
    // time-sheet row; the old row's day is emptied. The journal's button
    // for this list stays hidden in the standard layout.
    void changeOfKindMovesTheHours()
    {
        // The check runs before the day window opens.
        QVERIFY(Form45->ui.Button9->isHidden());
        const QDate day(2030, 6, 14);
        inDay(day, [&] {
            addEntry(QStringLiteral("хоз. работы"), 6, false);
            // Locate puts the cursor on the new entry so "Изменить" edits it.
            QVERIFY(Form76->fatigue.Locate(QStringLiteral("cnt"), 6));
            Seams::onNextModal([&](QDialog *entry) {
                // The night box is disabled while an existing entry is edited.
                QVERIFY(!Form77->ui.CBox1->isEnabled());
                Form77->ui.cb_type_work->setCurrentIndex(Form77->ui.cb_type_work->findText(QStringLiteral("ср. сдельная")));
                platform::click(platform::findButton(entry, QStringLiteral("Записать")));
            });
            platform::click(platform::findButton(Form76, QStringLiteral("Изменить")));
        });
        QCOMPARE(dayHours(day, 7777, 0), QStringLiteral("0"));
        // 7778 is the kind behind the caption "ср. сдельная"; its row of the day gets the 6 hours.
        QCOMPARE(dayHours(day, 7778, 0), QStringLiteral("6"));
        // The expected price is read back from kind 7778's norm, so the case follows whatever that
        // norm holds.
        QCOMPARE(q(QStringLiteral("select id_o, price::numeric(10,2) from accounts_dep.fatigue where d_date='%1'").arg(iso(day))),
                 QStringLiteral("7778|%1.00").arg(q(QStringLiteral("select price from accounts_dep.norm where o_id=7778"))));
    }

    // A new entry without worker or class, or without hours, is refused
    // and nothing is written.
    void refusals()
    {
        const QDate day(2030, 6, 13);
        inDay(day, [&] {
            Seams::onNextModal([&](QDialog *entry) {
                // Saving an untouched entry window is refused, and the window stays open, hence
                // the explicit reject.
                platform::click(platform::findButton(entry, QStringLiteral("Записать")));
                QCOMPARE(Seams::lastMessage().text, QStringLiteral("Все поля должны быть заполнены!"));
                entry->reject();
            });
            platform::click(platform::findButton(Form76, QStringLiteral("Добавить")));
            // Second attempt: worker and class picked but 0 hours; addEntry's isVisible branch
            // closes the refused window.
            addEntry(QStringLiteral("хоз. работы"), 0, false);
        });
        // lastMessage is read after the day window closed, so it holds the later of the two
        // refusals.
        QCOMPARE(Seams::lastMessage().text, QStringLiteral("Нужно завести количество!"));
        QCOMPARE(q(QStringLiteral("select count(*) from accounts_dep.fatigue where d_date='%1'").arg(iso(day))),
                 QStringLiteral("0"));
    }

    // 10 good pieces at 50 in 4 shift hours: 125.00 per hour; a month
    // without shift hours: 0. December ends before the first of January.
    void averagePieceRate_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QStringList>("shifts");     // "date|hours|pieces|defects|price"
        QTest::addColumn<QString>("price");
        QTest::newRow("month with shifts") << QDate(2030, 7, 15)
                                           << QStringList{"2030-07-02|4|12|2|50"} << QStringLiteral("125.00");
        QTest::newRow("no shift hours") << QDate(2030, 8, 15) << QStringList{} << QStringLiteral("0.00");
        // December: (4 + 6) × 50 = 500 over 2 + 2 hours gives 125.00; the 2031-01-01 shift at 9000
        // would change the result if it were counted.
        QTest::newRow("December") << QDate(2030, 12, 15)
                                  << QStringList{"2030-12-01|2|4|0|50", "2030-12-31|2|6|0|50", "2031-01-01|4|1|0|9000"}
                                  << QStringLiteral("125.00");
    }
    // The shift row's day always equals the hours of the records that
    // remain, through saving, changing and deleting records.
    void shiftRowFollowsRecords()
    {
        const QDate day(2030, 3, 14);
        // Lists d14/d15 of the worker's shift-2, type-0 rows for March 2030; coalesce turns the
        // null string_agg of no rows into "нет", and d15 shows the next day stays 0.
        const QString rowOf = QStringLiteral("select coalesce(string_agg(d14::text || '/' || d15::text, ','), 'нет') "
                                             "from accounts_dep.h_tabel where w_id=%1 and smena=2 and month=3 "
                                             "and year=2030 and i_type=0").arg(workerId);
        auto keep = [&] {
            // runAction must report success for keepShiftSheetDay on day 14 of shift 2.
            QVERIFY(platform::runAction([&] { timesheet::keepShiftSheetDay(DataModule6->ADO_DB, workerId, 2, day); }));
        };
        auto record = [&](int hours) {
            // Inserts a shift-2 record for 2030-03-14 and returns its id, used later to change or
            // delete that record.
            return q(QStringLiteral("insert into accounts_dep.smena(w_id, data, smena, time) values(%1, '2030-03-14', 2, %2) "
                                    "returning id").arg(workerId).arg(hours));
        };
        // March 2030 starts without shift records or time-sheet rows.
        q(QStringLiteral("delete from accounts_dep.smena where data between '2030-03-01' and '2030-03-31'"));
        q(QStringLiteral("delete from accounts_dep.h_tabel where year=2030 and month=3"));

        keep();                                     // no record: no row
        QCOMPARE(q(rowOf), QStringLiteral("нет"));
        const QString first = record(8);
        keep();                                     // first record of the month creates the row
        QCOMPARE(q(rowOf), QStringLiteral("8/0"));
        const QString second = record(3);
        keep();                                     // second record the same day adds up
        QCOMPARE(q(rowOf), QStringLiteral("11/0"));
        // The first record goes from 8 to 5, so the day becomes 5 + 3 = 8.
        q(QStringLiteral("update accounts_dep.smena set time=5 where id=%1").arg(first));
        keep();                                     // a changed record
        QCOMPARE(q(rowOf), QStringLiteral("8/0"));
        q(QStringLiteral("delete from accounts_dep.smena where id=%1").arg(second));
        keep();
        QCOMPARE(q(rowOf), QStringLiteral("5/0"));
        q(QStringLiteral("delete from accounts_dep.smena where id=%1").arg(first));
        keep();                                     // the last one gone: the row stays with 0
        QCOMPARE(q(rowOf), QStringLiteral("0/0"));
        // keepShiftSheetDay writes no rows of other types for the worker in that month.
        QCOMPARE(q(QStringLiteral("select count(*) from accounts_dep.h_tabel where w_id=%1 and year=2030 and month=3 "
                                  "and i_type<>0").arg(workerId)), QStringLiteral("0"));
    }

    void averagePieceRate()
    {
        QFETCH(QDate, day);
        QFETCH(QStringList, shifts);
        QFETCH(QString, price);
        for (const QString &s : shifts) {
            // Each spec "date|hours|pieces|defects|price" becomes one shift-1 record on itemId.
            const QStringList v = s.split('|');
            q(QStringLiteral("insert into accounts_dep.smena(w_id, i_id, data, smena, time, kol_vo, brak, cena) "
                             "values(%1, %2, '%3', 1, %4, %5, %6, %7)")
                  .arg(workerId).arg(itemId).arg(v[0], v[1], v[2], v[3], v[4]));
        }
        // A kind-7778 entry on the day with price 150; the button must overwrite it, to 0.00 in
        // the month without shifts.
        q(QStringLiteral("insert into accounts_dep.fatigue(id_p, id_o, id_nom, d_date, i_mnth, i_year, cnt, price) "
                         "values(%1, 7778, %2, '%3', %4, %5, 3, 150)")
              .arg(workerId).arg(classId).arg(iso(day)).arg(day.month()).arg(day.year()));
        // The recalculation runs only through the button inside the day window.
        inDay(day, [&] { platform::click(platform::findButton(Form76, QStringLiteral("Расчитать ср.сд."))); });
        QCOMPARE(q(QStringLiteral("select price::numeric(10,2) from accounts_dep.fatigue where id_o=7778 and d_date='%1'")
                       .arg(iso(day))),
                 price);
    }
};

// QTEST_MAIN supplies main(), which runs the slots in order, so initTestCase fills the ids before
// any case.
QTEST_MAIN(TestTimeWork)
#include "tst_time_work.moc"
