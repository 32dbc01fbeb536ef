// The shift journal opened from the main menu: the day lists per shift, the
// date picker and "Выходной", "Обновить".

#include "shell_fixture.h"
#include "data/data_module.h"
#include "platform/session.h"
#include "platform/testing.h"
#include "shell/build_stamp.h"
#include "shell/forms.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shift/journal.h"

#include <QtTest>

using platform::Seams;

class TestJournal : public QObject {
    Q_OBJECT
private:
    // The private database copy, started in initTestCase and stopped in cleanupTestCase; q runs
    // SQL on it through psql and returns the text result.
    std::unique_ptr<TestDb> db;
    QString q(const QString &sql) { return db->psql(sql); }

    // Opens the journal from "Производство" → "Табель" and runs check inside it.
    void inJournal(const std::function<void()> &check)
    {
        // ran proves the check ran inside the journal itself. Any other modal is only rejected, so
        // a journal that never opens fails the QVERIFY below instead of passing silently.
        bool ran = false;
        // The handler must be installed before the menu action fires: the journal opens modally,
        // so trigger returns only after the handler has rejected the dialog.
        Seams::onNextModal([&](QDialog *d) {
            if (d == Form45) {
                check();
                ran = true;
            }
            d->reject();
        });
        Form1->N27->trigger();
        QVERIFY(ran);
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
    }

    // The rows the shift-1 list should show for a date, counted by the server.
    int expectedRows(const QDate &date, int shift)
    {
        // Counts rows with the same joins and the same exclusion of "ta" rows that initTestCase
        // gives the shift queries. A different RecordCount therefore means the list's query or
        // parameters differ from the server's data.
        return q(QStringLiteral(
                     "select count(*) from accounts_dep.smena s join mnf_app.app_spec a on a.id = s.id_doc_item "
                     "join cmn_inventory_items.inventory_items c on c.id = a.id_ral "
                     "where s.smena = %1 and s.data = '%2' and s.ok <> 'ta'")
                     .arg(shift).arg(date.toString(Qt::ISODate)))
            .toInt();
    }

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-journal-test");
        MELVIX_REQUIRE_DB(*db);
        QVERIFY(!shell::programEnded());
        // Each of the four shift queries gets "ta" for its ok parameter, matching the exclusion in
        // expectedRows.
        DataModule6->Smena1.SetParam(QStringLiteral("OK"), QStringLiteral("ta"));
        DataModule6->Smena2.SetParam(QStringLiteral("ok"), QStringLiteral("ta"));
        DataModule6->Smena3.SetParam(QStringLiteral("ok"), QStringLiteral("ta"));
        DataModule6->Smena4.SetParam(QStringLiteral("OK"), QStringLiteral("ta"));
    }

    void cleanupTestCase() { shelltest::stopProgram(db); }

    // Clears what Seams recorded, so messages and failures from one case cannot leak into the
    // next.
    void init() { Seams::reset(); }

    void opensOnTodayWithShiftOne()
    {
        inJournal([&] {
            QCOMPARE(Form45->ui.DateT->date(), QDate::currentDate());
            QVERIFY(DataModule6->Smena1.Active());
            QVERIFY(!DataModule6->Smena2.Active());
            QCOMPARE(Form45->ui.DBGrid2->dataset(), &DataModule6->Smena1);
            QCOMPARE(DataModule6->Smena1.RecordCount(), expectedRows(QDate::currentDate(), 1));
            // On Saturday or Sunday (dayOfWeek 6 or 7) the journal must open with "Выходной"
            // ticked; this case leaves weekdays unchecked.
            if (QDate::currentDate().dayOfWeek() >= 6)
                QVERIFY(Form45->ui.CBox1->isChecked());
            QCOMPARE(Form45->windowTitle(), QStringLiteral("Производство (45)"));
        });
    }

    void dateChangeReopensShiftsAndSetsDayOff_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("dayOff");
        const QDate today = QDate::currentDate();
        // The seven days before today hit every weekday once, so days off and working days are
        // both covered whatever day the test runs. Each row is named like "Mon 08.07".
        for (int back = 1; back <= 7; ++back) {
            const QDate d = today.addDays(-back);
            QTest::newRow(qPrintable(d.toString(QStringLiteral("ddd dd.MM")))) << d << (d.dayOfWeek() >= 6);
        }
    }
    void dateChangeReopensShiftsAndSetsDayOff()
    {
        QFETCH(QDate, date);
        QFETCH(bool, dayOff);
        inJournal([&] {
            // Setting the date must reopen shifts 1 to 3 for that day, leave shift 4 closed, and
            // set "Выходной" from the weekday.
            Form45->ui.DateT->setDate(date);
            QCOMPARE(Form45->ui.CBox1->isChecked(), dayOff);
            QVERIFY(DataModule6->Smena1.Active());
            QVERIFY(DataModule6->Smena2.Active());
            QVERIFY(DataModule6->Smena3.Active());
            QVERIFY(!DataModule6->Smena4.Active());
            // shiftDataset maps a shift number to its query, so each open list is counted against
            // the server for the new date.
            for (int shift = 1; shift <= 3; ++shift)
                QCOMPARE(TForm45::shiftDataset(shift)->RecordCount(), expectedRows(date, shift));
        });
    }

    // Stepping the date with the arrow keys keeps the focus in the date box,
    // so the user can step on; the lists follow every step. The shift the
    // journal shows is the session's.
    void dateStepsKeepTheFocus()
    {
        inJournal([&] {
            Form45->activateWindow();
            Form45->ui.DateT->setFocus();
            // With the cursor on the day section each Down arrow moves one day back, so two
            // presses land on start minus two days.
            Form45->ui.DateT->setCurrentSection(QDateTimeEdit::DaySection);
            const QDate start = Form45->ui.DateT->date();
            platform::pressKey(Form45->ui.DateT, Qt::Key_Down);
            platform::pressKey(Form45->ui.DateT, Qt::Key_Down);
            QCOMPARE(Form45->ui.DateT->date(), start.addDays(-2));
            QCOMPARE(QApplication::focusWidget(), Form45->ui.DateT);
            QCOMPARE(DataModule6->Smena1.RecordCount(), expectedRows(start.addDays(-2), 1));
            // Addresses are compared, so the form's ShiftNo must be the session's own field, not a
            // copy of it.
            QCOMPARE(&Form45->ShiftNo, &platform::session().ShiftNo);
        });
    }

    void shiftChoiceAndRefresh()
    {
        inJournal([&] {
            platform::click(Form45->ui.RadioButton4);
            QCOMPARE(Form45->ShiftNo, 4);
            QCOMPARE(Form45->ui.DBGrid2->dataset(), &DataModule6->Smena4);
            // Choosing a shift only points the grid at that shift's query; the query stays closed
            // until "Обновить" is pressed.
            QVERIFY(!DataModule6->Smena4.Active());       // choosing opens nothing
            platform::click(platform::findButton(Form45, QStringLiteral("Обновить")));
            QVERIFY(DataModule6->Smena4.Active());
            platform::click(Form45->ui.RadioButton2);
            QCOMPARE(Form45->ShiftNo, 2);
            QCOMPARE(Form45->ShiftQuery, &DataModule6->Smena2);
            // The chosen shift's button must be marked, by a bold font or by any style sheet.
            QVERIFY(Form45->ui.RadioButton2->font().bold() || !Form45->ui.RadioButton2->styleSheet().isEmpty());
        });
        // The chosen shift survives closing the window.
        QCOMPARE(Form45->ShiftNo, 2);
        // Puts shift 1 back, since the choice lives in the session and outlives the window.
        platform::click(Form45->ui.RadioButton1);
    }
};

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
