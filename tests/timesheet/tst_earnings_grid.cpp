// The monthly earnings grid opened from the shift journal's "Табель" menu:
// the four views, month and year choice, day columns and totals, checked
// against a worker whose month is known (year 2030, away from the demo data).

#include "shell/shell_fixture.h"
#include "data/data_module.h"
#include "platform/dbgrid.h"
#include "platform/lookup.h"
#include "platform/testing.h"
#include "shell/main_window.h"
#include "shift/journal.h"
#include "timesheet/earnings_grid.h"

#include <QtTest>

using platform::Seams;

namespace {
// The seeding helpers and every grid opened through inGrid use this year, so the totals asserted
// below come from the rows initTestCase inserts for the test's own worker.
constexpr int kYear = 2030;
}

// Drives the earnings grid as a user would, through the main window and the shift journal, and
// compares its datasets, hidden columns and total labels with hand-computed figures for one seeded
// worker.
class TestEarningsGrid : public QObject {
    Q_OBJECT
private:
    // The test database started in initTestCase; every SQL helper runs through it, and
    // cleanupTestCase hands it back to stopProgram.
    std::unique_ptr<TestDb> db;
    // Id of the worker inserted in initTestCase; stays 0 until then, and each seeding helper
    // writes it into its rows.
    int workerId = 0;
    // Returns psql's text output, which is why the id below is read from its first line.
    QString q(const QString &sql) { return db->psql(sql); }

    // Journal → the given "Табель" entry → month and year chosen in the
    // grid → check runs inside the grid.
    void inGrid(QAction *TForm45::*entry, int month, const std::function<void()> &check)
    {
        // A failed QCOMPARE or QVERIFY inside the handlers returns only from its lambda, so this
        // flag proves the grid check ran to its end.
        bool ran = false;
        // The first modal to open is the journal; the grid's handler is registered inside it so
        // that it catches the next dialog, the one the chosen entry opens.
        Seams::onNextModal([&](QDialog *journal) {
            Seams::onNextModal([&](QDialog *grid) {
                QCOMPARE(grid, static_cast<QDialog *>(Form78));
                // Year and month are both set before check runs, so the grid shows the chosen
                // month of kYear when the assertions read it.
                Form78->ui.cb_year->setKeyValue(kYear);
                // The month combo is zero-based from January: month 3 selects index 2.
                Form78->ui.ComboBox1->setCurrentIndex(month - 1);
                check();
                ran = true;
                // Rejecting the grid ends its modal loop, so trigger returns and the journal can
                // be rejected in turn.
                grid->reject();
            });
            (Form45->*entry)->trigger();
            journal->reject();
        });
        // Everything above runs inside this call, nested in the two modal loops.
        Form1->N27->trigger();
        QVERIFY(ran);
        // Failures recorded by the seams during the chain are joined into the message so the
        // report shows what went wrong.
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
    }

    // Reads the current record of whichever dataset the grid shows, as text; whole numbers compare
    // without decimals, e.g. "150".
    static QString cell(const QString &field) { return Form78->ViewDataset->FieldByName(field).AsString(); }
    // Moves to the row whose s_night mark is "дн." or "ноч."; the assertions show i_night 0 gives
    // the day mark and 1 the night mark.
    static bool locateNight(const QString &mark) { return Form78->ViewDataset->Locate(QStringLiteral("s_night"), mark); }

    // One shift-1 record; the expected totals count made minus defects at price, e.g. 62 made and
    // 2 defects at 20 give 60 × 20 = 1200.
    void shift(const QString &date, int hours, int made, int defects, const QString &price)
    {
        q(QStringLiteral("insert into accounts_dep.smena(w_id, data, smena, time, kol_vo, brak, cena) "
                         "values(%1, '%2', 1, %3, %4, %5, %6)")
              .arg(workerId).arg(date).arg(hours).arg(made).arg(defects).arg(price));
    }
    // One time-rate entry; month is taken from the date in SQL while the year is always kYear, and
    // night is 0 or 1.
    void timeRate(const QString &date, int kind, int hours, const QString &price, int night)
    {
        q(QStringLiteral("insert into accounts_dep.fatigue(id_p, id_o, id_nom, d_date, i_mnth, i_year, cnt, price, i_night) "
                         "values(%1, %2, 0, '%3', extract(month from date '%3'), %4, %5, %6, %7)")
              .arg(workerId).arg(kind).arg(date).arg(kYear).arg(hours).arg(price).arg(night));
    }
    // One time-sheet row holding a single day's hours in column dN; the day columns the grid shows
    // are read from these rows.
    void sheetRow(int month, int kind, int night, int day, int hours)
    {
        q(QStringLiteral("insert into accounts_dep.h_tabel(w_id, month, year, smena, i_type, i_night, d%1) "
                         "values(%2, %3, %4, 1, %5, %6, %7)")
              .arg(day).arg(workerId).arg(month).arg(kYear).arg(kind).arg(night).arg(hours));
    }

private slots:
    void initTestCase()
    {
        // Starts the program on its own database; MELVIX_REQUIRE_DB then stops the test case if
        // that database is not usable.
        db = shelltest::startProgram("melvix-earnings-test");
        MELVIX_REQUIRE_DB(*db);
        // Copies staff position, department and role from the lowest-id employee so the new worker
        // is a valid employee; the returned id is taken from the first line of the output.
        workerId = q(QStringLiteral("insert into cmn_contractor.person(s_caption, id_staffpos, id_department, id_role) "
                                   "select 'Табельный Т. Т.', id_staffpos, id_department, id_role "
                                   "from cmn_contractor.person where b_employee order by id limit 1 returning id"))
                       .section('\n', 0, 0).toInt();
        QVERIFY(workerId > 0);
        // March: five shifts of 8 hours, 60 good pieces at 20 each → 40 h, 6000.
        for (int day = 4; day <= 8; ++day)
            shift(QStringLiteral("2030-03-%1").arg(day, 2, 10, QLatin1Char('0')), 8, 62, 2, QStringLiteral("20"));
        // Sheet rows exist only for the 4th and 5th although shifts run from the 4th to the 8th,
        // so d4 shows 8 and d6 shows 0 while the totals still count all five shifts.
        sheetRow(3, 0, 0, 4, 8);
        sheetRow(3, 0, 0, 5, 8);
        // April: auxiliary work by day and by night, and one shift.
        shift(QStringLiteral("2030-04-01"), 4, 10, 0, QStringLiteral("50"));
        // April's shift: 4 hours, 10 good pieces at 50, giving 500.
        sheetRow(4, 0, 0, 1, 4);
        // Kind 7777 by day: 8 h at 100 = 800; the night entry below is 2 h at 120 = 240, so the
        // 7777 total is 1040.
        timeRate(QStringLiteral("2030-04-02"), 7777, 8, QStringLiteral("100"), 0);
        timeRate(QStringLiteral("2030-04-03"), 7777, 2, QStringLiteral("120"), 1);
        // Kind 7778: 5 h at 30 = 150.
        timeRate(QStringLiteral("2030-04-03"), 7778, 5, QStringLiteral("30"), 0);
        sheetRow(4, 7777, 0, 2, 8);
        sheetRow(4, 7777, 1, 3, 2);
        sheetRow(4, 7778, 0, 3, 5);
        // December: the last day counts, the first of January does not.
        shift(QStringLiteral("2030-12-31"), 3, 3, 0, QStringLiteral("10"));
        // Had this shift counted, December would show 8 hours and 5030 instead of 3 and 30.
        shift(QStringLiteral("2031-01-01"), 5, 5, 0, QStringLiteral("1000"));
        sheetRow(12, 0, 0, 31, 3);
        // February and June only need a row to show.
        sheetRow(2, 0, 0, 1, 1);
        // These rows give the February and June grids something to show for the day-column test.
        sheetRow(6, 0, 0, 1, 1);
    }

    // Hands the database back once every test function has run.
    void cleanupTestCase() { shelltest::stopProgram(db); }

    // Clears the seams' recorded failures and handlers before each test so one test's state cannot
    // leak into the next.
    void init() { Seams::reset(); }

    // 40 hours and 6000 of piece work: 150.00 per hour; without time-rate
    // work "Итого:" is "Сделка:".
    void pieceWorkOfAMonth()
    {
        inGrid(&TForm45::N9, 3, [&] {
            // The "(27)" in the title is expected as it stands in each view.
            QCOMPARE(Form78->windowTitle(), QStringLiteral("Табель сделка (27)"));
            // The piece-work view uses H_Tabel0, and the grid is bound to that same dataset.
            QCOMPARE(Form78->ViewDataset, &Form78->H_Tabel0);
            QCOMPARE(Form78->ui.DBGrid->dataset(), &Form78->H_Tabel0);
            // The night and hour-price columns are hidden in this view and shown in the time-rate
            // one.
            QVERIFY(!Form78->ui.DBGrid->gridColumn(TForm78::NightColumn).visible);
            QVERIFY(!Form78->ui.DBGrid->gridColumn(TForm78::HourPriceColumn).visible);
            QVERIFY(Form78->ViewDataset->Locate(QStringLiteral("id"), workerId));
            QCOMPARE(cell(QStringLiteral("f_price")), QStringLiteral("6000"));
            // Hours come from the shift records (5 × 8 = 40), not from the sheet rows, which hold
            // only 16.
            QCOMPARE(cell(QStringLiteral("i_time")), QStringLiteral("40"));
            // 6000 / 40 = 150 per hour.
            QCOMPARE(cell(QStringLiteral("average_price")), QStringLiteral("150"));
            QCOMPARE(cell(QStringLiteral("d4")), QStringLiteral("8"));
            QCOMPARE(cell(QStringLiteral("d6")), QStringLiteral("0"));
            QCOMPARE(Form78->ui.LabelPrice->text(), QStringLiteral("6000"));
            // With no time-rate work the overall total equals the piece-work total.
            QCOMPARE(Form78->ui.LabelAllPrice->text(), Form78->ui.LabelPrice->text());
            QCOMPARE(Form78->ui.LabelPrice7->text(), QStringLiteral("0"));
        });
    }

    // Day and night auxiliary work: two rows, each with its own totals.
    void auxiliaryDayAndNightRows()
    {
        // April in the time-rate view: the 7777 kind, with day and night kept as two rows.
        inGrid(&TForm45::N14, 4, [&] {
            QCOMPARE(Form78->windowTitle(), QStringLiteral("Табель хоз. работы (27)"));
            QCOMPARE(Form78->ViewDataset, &Form78->H_Tabel7777);
            QVERIFY(Form78->ui.DBGrid->gridColumn(TForm78::NightColumn).visible);
            QVERIFY(Form78->ui.DBGrid->gridColumn(TForm78::HourPriceColumn).visible);
            QCOMPARE(Form78->ViewDataset->RecordCount(), 2);
            QVERIFY(locateNight(QStringLiteral("дн.")));
            QCOMPARE(cell(QStringLiteral("i_time")), QStringLiteral("8"));
            // The day row: 8 h at 100.
            QCOMPARE(cell(QStringLiteral("f_price")), QStringLiteral("800"));
            QCOMPARE(cell(QStringLiteral("d2")), QStringLiteral("8"));
            QVERIFY(locateNight(QStringLiteral("ноч.")));
            QCOMPARE(cell(QStringLiteral("i_time")), QStringLiteral("2"));
            // The night row: 2 h at 120 = 240, so its average price is the rate itself, 120.
            QCOMPARE(cell(QStringLiteral("f_price")), QStringLiteral("240"));
            QCOMPARE(cell(QStringLiteral("average_price")), QStringLiteral("120"));
            // The total labels split April by kind: shifts 500, 7777 800 + 240 = 1040, 7778 150,
            // together 500 + 1040 + 150 = 1690.
            QCOMPARE(Form78->ui.LabelPrice->text(), QStringLiteral("500"));
            QCOMPARE(Form78->ui.LabelPrice7->text(), QStringLiteral("1040"));
            QCOMPARE(Form78->ui.LabelPrice8->text(), QStringLiteral("150"));
            QCOMPARE(Form78->ui.LabelAllPrice->text(), QStringLiteral("1690"));
        });
        // The 7778 view has a single day row: 5 h at 30 = 150, entered on the 3rd.
        inGrid(&TForm45::N15, 4, [&] {
            QCOMPARE(Form78->windowTitle(), QStringLiteral("Табель ср. сдельная (27)"));
            QCOMPARE(Form78->ViewDataset->RecordCount(), 1);
            QCOMPARE(cell(QStringLiteral("s_night")), QStringLiteral("дн."));
            QCOMPARE(cell(QStringLiteral("f_price")), QStringLiteral("150"));
            QCOMPARE(cell(QStringLiteral("d3")), QStringLiteral("5"));
        });
    }

    // Everything together: shift and time-rate hours and earnings; the
    // name column and the two columns come back after closing.
    void allWorkTogether()
    {
        // In the combined view hours add up as 4 + 8 + 2 + 5 = 19, and earnings match the 1690 of
        // the total labels.
        inGrid(&TForm45::N17, 4, [&] {
            QCOMPARE(Form78->windowTitle(), QStringLiteral("Общий табель (27)"));
            QVERIFY(!Form78->ui.DBGrid->gridColumn(TForm78::NightColumn).visible);
            QVERIFY(Form78->ViewDataset->Locate(QStringLiteral("id"), workerId));
            QCOMPARE(cell(QStringLiteral("i_time")), QStringLiteral("19"));
            QCOMPARE(cell(QStringLiteral("f_price")), QStringLiteral("1690"));
            // The 3rd holds the 2 night hours of 7777 and the 5 hours of 7778: 7.
            QCOMPARE(cell(QStringLiteral("d3")), QStringLiteral("7"));
        });
        // Checked after the grid has closed: the name column's width and the two hidden columns
        // are asserted again here.
        QCOMPARE(Form78->ui.DBGrid->gridColumn(TForm78::NameColumn).width, 208);
        QVERIFY(Form78->ui.DBGrid->gridColumn(TForm78::NightColumn).visible);
        QVERIFY(Form78->ui.DBGrid->gridColumn(TForm78::HourPriceColumn).visible);
        // Closing also leaves these two datasets inactive.
        QVERIFY(!Form78->H_Tabel_all.Active());
        QVERIFY(!Form78->q_year.Active());
    }

    // Day columns by month: those past the end hidden (the name column 20
    // wider for each), Saturdays and Sundays marked red.
    void dayColumnsOfTheMonth_data()
    {
        // Weekend days are listed by hand for each month of kYear.
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("days");
        QTest::addColumn<QList<int>>("weekend");
        QTest::newRow("February 2030") << 2 << 28 << QList<int>{2, 3, 9, 10, 16, 17, 23, 24};
        QTest::newRow("June 2030 from a Saturday") << 6 << 30 << QList<int>{1, 2, 8, 9, 15, 16, 22, 23, 29, 30};
        QTest::newRow("March 2030") << 3 << 31 << QList<int>{2, 3, 9, 10, 16, 17, 23, 24, 30, 31};
    }
    void dayColumnsOfTheMonth()
    {
        QFETCH(int, month);
        QFETCH(int, days);
        QFETCH(QList<int>, weekend);
        // Any view serves here; the piece-work entry is used.
        inGrid(&TForm45::N9, month, [&] {
            const platform::DBGridEh *grid = Form78->ui.DBGrid;
            // All 31 day columns are checked, so the hidden columns past the month's end are
            // covered too.
            for (int day = 1; day <= 31; ++day) {
                const platform::GridColumn &c = grid->gridColumn(TForm78::dayColumn(day));
                QCOMPARE(c.visible, day <= days);
                // Title colour is checked only for visible days; a weekend day has a colour, a
                // weekday none.
                if (day <= days)
                    QCOMPARE(c.titleColor.has_value(), weekend.contains(day));
            }
            // The name column grows by 20 for each hidden day: February's 3 hidden days give 304 +
            // 60 = 364, March gives 304.
            QCOMPARE(grid->gridColumn(TForm78::NameColumn).width, 304 + 20 * (31 - days));
        });
    }

    // December's totals end before the first of January of the next year.
    void decemberEndsAtNewYear()
    {
        // December 31 holds 3 hours: 3 pieces at 10 = 30, and the 1 January 2031 shift, 5 pieces
        // at 1000, stays out.
        inGrid(&TForm45::N9, 12, [&] {
            QVERIFY(Form78->ViewDataset->Locate(QStringLiteral("id"), workerId));
            QCOMPARE(cell(QStringLiteral("i_time")), QStringLiteral("3"));
            QCOMPARE(cell(QStringLiteral("f_price")), QStringLiteral("30"));
            QCOMPARE(Form78->ui.LabelPrice->text(), QStringLiteral("30"));
            // With no time-rate work in December the overall total equals the piece-work one.
            QCOMPARE(Form78->ui.LabelAllPrice->text(), QStringLiteral("30"));
        });
    }
};

// Generates main() for the test object; the moc include is needed because the class is declared in
// this source file.
QTEST_MAIN(TestEarningsGrid)
#include "tst_earnings_grid.moc"
