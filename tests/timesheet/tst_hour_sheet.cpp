// The hour time sheet "Табель по времени" opened from the shift journal's
// "Табель по сменам": the month shown, its day columns and cell drawing,
// the rebuild from the shift records (against the demo months and a worker
// of our own in 2030, away from the demo data), print and spreadsheet.

#include "shell/shell_fixture.h"
#include "data/data_module.h"
#include "platform/action.h"
#include "platform/dbgrid.h"
#include "platform/testing.h"
#include "reports/spreadsheet.h"
#include "reports/timesheet_output.h"
#include "reports/xlsx_reader.h"
#include "shell/main_window.h"
#include "shift/journal.h"
#include "timesheet/hour_sheet.h"
#include "timesheet/time_rate_sheet.h"

#include <QBrush>
#include <QFont>
#include "reports/preview_dialog.h"
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using platform::Seams;
using timesheet::DayCellLook;
using timesheet::DayColumnLook;
using timesheet::DayText;

// Registers DayText with the meta-type system so QTest can store and fetch it as a data column.
Q_DECLARE_METATYPE(timesheet::DayText)

namespace {
// The test's own sheet rows and records are written for this year; the demo months are used only
// by the test that says so.
constexpr int kYear = 2030;
// Expected header and cell colours, compared with the brushes the grid model returns.
const QColor kSilver(192, 192, 192);
const QColor kPaleGreen(192, 220, 192);

// Gives "d1,d2,…,d31", the select list for all day columns of a time-sheet row.
QString days()
{
    QStringList d;
    for (int day = 1; day <= 31; ++day)
        d << QStringLiteral("d%1").arg(day);
    return d.join(QLatin1Char(','));
}
} // namespace

// Opens the hour time sheet through the main window and the shift journal and checks what it
// shows, how it draws day cells, its rebuild from the shift records against the database, and its
// print and workbook output.
class TestHourSheet : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDb> db;
    // Workbooks are written into this temporary folder, and the opener records their paths in
    // opened instead of launching anything.
    QTemporaryDir dir;
    QStringList opened;
    int workerId = 0;
    // A second worker whose name sorts first; its row becomes the current record, keeping the
    // worker under test off it.
    int otherId = 0;
    QString q(const QString &sql) { return db->psql(sql); }

    // Journal → "Табель по сменам" → body inside the time sheet.
    void inSheet(const std::function<void()> &body)
    {
        // A failed check inside the lambdas returns only from them, so ran shows the body reached
        // its end.
        bool ran = false;
        Seams::onNextModal([&](QDialog *journal) {
            // Registered inside the journal's handler so it catches the next dialog, the one
            // "Табель по сменам" opens.
            Seams::onNextModal([&](QDialog *sheet) {
                QCOMPARE(sheet, static_cast<QDialog *>(Form19));
                body();
                ran = true;
                sheet->reject();
            });
            Form45->N13->trigger();
            journal->reject();
        });
        Form1->N27->trigger();
        QVERIFY(ran);
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
        // Lists any modal dialog that opened after a database write, joined into the failure
        // message.
        QVERIFY2(Seams::modalsAfterWrite().isEmpty(), qPrintable(Seams::modalsAfterWrite().join('\n')));
        // Once the sheet has closed, each shift list must be closed again.
        for (data::Dataset *ds : TForm19::shiftLists())
            QVERIFY(!ds->Active());
    }

    static void choose(int month, int year)
    {
        // Year is set before month; ComboBox1's index is zero-based, so month 3 is index 2.
        Form19->ui.ComboBox2->setCurrentText(QString::number(year));
        Form19->ui.ComboBox1->setCurrentIndex(month - 1);
    }

    static void rebuild()
    {
        // Fails the test if no button titled "Перестроить" is found or the click does not go
        // through.
        QVERIFY(platform::click(platform::findButton(Form19, QStringLiteral("Перестроить"))));
    }

    // The month's shift rows as text, in key order.
    QString shiftRows(int month, int year)
    {
        // Shift rows only (i_type 0), ordered by worker and shift so two snapshots of the same
        // month compare as plain text.
        return q(QStringLiteral("select w_id, smena, %1 from accounts_dep.h_tabel where month=%2 and year=%3 "
                                "and i_type=0 order by w_id, smena")
                     .arg(days()).arg(month).arg(year));
    }
    QString timeRateRows(int month, int year)
    {
        // Time-rate rows only (i_type other than 0), ordered by worker, kind and night.
        return q(QStringLiteral("select w_id, i_type, i_night, %1 from accounts_dep.h_tabel where month=%2 and "
                                "year=%3 and i_type<>0 order by w_id, i_type, i_night")
                     .arg(days()).arg(month).arg(year));
    }

    // One shift record; item, operation, count and price are fixed, so only worker, date, shift
    // and hours differ between calls.
    void record(int worker, const QString &date, int shift, int hours)
    {
        q(QStringLiteral("insert into accounts_dep.smena(w_id, i_id, o_id, data, smena, time, kol_vo, brak, cena) "
                         "values(%1, 401, 1, '%2', %3, %4, 10, 0, 1)")
              .arg(worker).arg(date).arg(shift).arg(hours));
    }
    // dayValues is "columns=values", e.g. "d1,d31=8,2" writes 8 into d1 and 2 into d31; shift 0 is
    // stored as null, as the time-rate rows need.
    void sheetRow(int worker, int month, int shift, int kind, const QString &dayValues)
    {
        q(QStringLiteral("insert into accounts_dep.h_tabel(w_id, month, year, smena, i_type, %1) values(%2, %3, %4, %5, %6, %7)")
              .arg(dayValues.section('=', 0, 0)).arg(worker).arg(month).arg(kYear)
              .arg(shift == 0 ? QStringLiteral("null") : QString::number(shift)).arg(kind)
              .arg(dayValues.section('=', 1, 1)));
    }
    // Copies staff position, department and role from the lowest-id employee and returns the new
    // id from the first line of the output.
    int newWorker(const QString &name)
    {
        return q(QStringLiteral("insert into cmn_contractor.person(s_caption, id_staffpos, id_department, id_role) "
                                "select '%1', id_staffpos, id_department, id_role from cmn_contractor.person "
                                "where b_employee order by id limit 1 returning id")
                     .arg(name))
            .section('\n', 0, 0).toInt();
    }

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-hoursheet-test");
        MELVIX_REQUIRE_DB(*db);
        QVERIFY(dir.isValid());
        // Redirects workbook output to the temporary folder and replaces opening with recording
        // the path, reporting success.
        reports::Spreadsheet::setOutputFolder(dir.path());
        reports::Spreadsheet::setOpener([this](const QString &path) { opened.append(path); return true; });
        // Sorted first, so that the worker under test is never the highlighted row.
        otherId = newWorker(QStringLiteral("Ааронов А. А."));
        workerId = newWorker(QStringLiteral("Часовой Ч. Ч."));
        QVERIFY(workerId > 0 && otherId > 0);
    }

    void cleanupTestCase() { shelltest::stopProgram(db); }

    void init() { Seams::reset(); }

    // The journal's month and year are chosen and the three lists loaded;
    // a year outside the list is added rather than left unselected.
    void opensTheJournalMonth()
    {
        // Read once, before the dialogs open.
        const QDate today = QDate::currentDate();
        inSheet([&] {
            QCOMPARE(Form19->windowTitle(), QStringLiteral("Табель по времени"));
            QCOMPARE(Form19->month(), today.month());
            QCOMPARE(Form19->year(), today.year());
            // The year list starts at 2007 and the Excel button has its plain caption.
            QCOMPARE(Form19->ui.ComboBox2->itemText(0), QStringLiteral("2007"));
            QCOMPARE(Form19->ui.Button2->text(), QStringLiteral("Excel"));
            QVERIFY(!Form19->ui.PB->isVisible());
            for (data::Dataset *ds : TForm19::shiftLists()) {
                QVERIFY(ds->Active());
                QCOMPARE(ds->Param(QStringLiteral("mnth")).toInt(), today.month());
            }
            // The demo month has today's record at least.
            QVERIFY(Form19->ui.DBGrid1->dataset()->RecordCount() > 0);
            QCOMPARE(platform::findByLabel(Form19, QStringLiteral("Месяц")), static_cast<QWidget *>(Form19->ui.ComboBox1));
            QCOMPARE(platform::findByLabel(Form19, QStringLiteral("Год")), static_cast<QWidget *>(Form19->ui.ComboBox2));
        });
        // showMonthOf opens the sheet directly, without the journal, so this handler alone closes
        // it.
        Seams::onNextModal([](QDialog *sheet) {
            QCOMPARE(Form19->ui.ComboBox2->currentText(), QStringLiteral("2040"));
            QCOMPARE(Form19->ui.ComboBox1->currentText(), QStringLiteral("Март"));
            // 2040 is added to the year list, and the entry before it is a smaller year.
            QVERIFY(Form19->ui.ComboBox2->itemText(Form19->ui.ComboBox2->currentIndex() - 1).toInt() < 2040);
            sheet->reject();
        });
        Form19->showMonthOf(QDate(2040, 3, 5));
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
    }

    // Day columns by month: past the month's end hidden (silver titles),
    // Saturdays and Sundays with red titles, the others plain.
    void dayColumnsOfTheMonth_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("daysInMonth");
        QTest::addColumn<QList<int>>("weekend");
        // April 2030 starts on a Monday, so the 6th and 7th are its first weekend and day 31 is
        // hidden.
        QTest::newRow("April 2030, 30 days") << 4 << 2030 << 30 << QList<int>{6, 7, 13, 14, 20, 21, 27, 28};
        // 2028 is a leap year, so February shows 29 columns.
        QTest::newRow("February 2028, leap") << 2 << 2028 << 29 << QList<int>{5, 6, 12, 13, 19, 20, 26, 27};
        QTest::newRow("February 2030") << 2 << 2030 << 28 << QList<int>{2, 3, 9, 10, 16, 17, 23, 24};
        QTest::newRow("June 2030 from a Saturday") << 6 << 2030 << 30 << QList<int>{1, 2, 8, 9, 15, 16, 22, 23, 29, 30};
        QTest::newRow("December 2026, 31 days") << 12 << 2026 << 31 << QList<int>{5, 6, 12, 13, 19, 20, 26, 27};
    }
    void dayColumnsOfTheMonth()
    {
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(int, daysInMonth);
        QFETCH(QList<int>, weekend);
        inSheet([&] {
            choose(month, year);
            // Choosing the month also refreshes the year parameter of every list.
            for (data::Dataset *ds : TForm19::shiftLists())
                QCOMPARE(ds->Param(QStringLiteral("yea")).toInt(), year);
            // Every grid of the sheet follows the same rules.
            for (platform::DBGridEh *grid : Form19->grids()) {
                for (int day = 1; day <= 31; ++day) {
                    const platform::GridColumn &c = grid->gridColumn(TForm19::dayColumn(day));
                    QCOMPARE(c.visible, day <= daysInMonth);
                    // Expected header colour: silver past the month's end, red on Saturday or
                    // Sunday, and no foreground role at all on other days.
                    const std::optional<QColor> expected = day > daysInMonth ? std::optional<QColor>(kSilver)
                        : weekend.contains(day) ? std::optional<QColor>(QColor(Qt::red)) : std::nullopt;
                    const QVariant shown = grid->model()->headerData(TForm19::dayColumn(day), Qt::Horizontal, Qt::ForegroundRole);
                    QVERIFY2(shown.isValid() == expected.has_value()
                                 && (!expected || shown.value<QBrush>().color() == *expected),
                             qPrintable(QStringLiteral("day %1").arg(day)));
                    // Header text is the plain day number.
                    QCOMPARE(grid->model()->headerData(TForm19::dayColumn(day), Qt::Horizontal).toString(),
                             QString::number(day));
                }
            }
        });
    }

    // The drawing rules of a day cell.
    void dayCellLook_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<bool>("inMonth");
        QTest::addColumn<bool>("weekend");
        QTest::addColumn<DayText>("text");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("paleGreen");
        // Read together: 0 hours is silver on a weekday but keeps the column's red on a weekend;
        // exactly 8 is bold; more than 8 is bold on pale green; 1 to 7 is plain.
        QTest::newRow("0 on a weekday: silver") << 0 << true << false << DayText::Silver << false << false;
        QTest::newRow("0 on a weekend: stays red") << 0 << true << true << DayText::AsColumn << false << false;
        QTest::newRow("0 past the month's end: invisible") << 0 << false << false << DayText::Invisible << false << false;
        // On a weekday 8 hours use WindowText, while on a weekend they keep the column's colour.
        QTest::newRow("8: bold") << 8 << true << false << DayText::WindowText << true << false;
        QTest::newRow("8 on a weekend: bold and red") << 8 << true << true << DayText::AsColumn << true << false;
        QTest::newRow("9: bold on pale green") << 9 << true << false << DayText::AsColumn << true << true;
        QTest::newRow("12 on a weekend: bold on pale green") << 12 << true << true << DayText::AsColumn << true << true;
        QTest::newRow("1: plain") << 1 << true << false << DayText::AsColumn << false << false;
        QTest::newRow("7 on a weekend: plain") << 7 << true << true << DayText::AsColumn << false << false;
    }
    void dayCellLook()
    {
        QFETCH(int, hours);
        QFETCH(bool, inMonth);
        QFETCH(bool, weekend);
        QFETCH(DayText, text);
        QFETCH(bool, bold);
        QFETCH(bool, paleGreen);
        // dayCellLook depends only on the hours and the column's look, so no dialog is needed
        // here.
        const DayCellLook look = timesheet::dayCellLook(hours, DayColumnLook{inMonth, weekend});
        // The enum is compared as int so QCOMPARE can print both sides.
        QCOMPARE(int(look.text), int(text));
        QCOMPARE(look.bold, bold);
        QCOMPARE(look.paleGreen, paleGreen);
    }

    // The same rules as the grid draws them: April 2030 starts on a Monday.
    void gridDrawsTheRules()
    {
        // April 2030: days 1 to 5 run Monday to Friday and the 6th and 7th are the weekend.
        sheetRow(otherId, 4, 1, 0, QStringLiteral("d1=8"));
        // The worker's row holds 8, 10, 5, 8 and 0 on days 1, 2, 4, 6 and 7; day 3 is left at 0.
        sheetRow(workerId, 4, 1, 0, QStringLiteral("d1,d2,d4,d6,d7=8,10,5,8,0"));
        inSheet([&] {
            choose(4, kYear);
            platform::DBGridEh *grid = Form19->ui.DBGrid1;
            data::Dataset *ds = grid->dataset();
            QVERIFY(ds->Locate(QStringLiteral("w_id"), otherId));
            // The other worker comes first and is the current record, so model row 1 is the worker
            // under test.
            QCOMPARE(ds->RecNo(), 1);
            const int row = 1;      // the worker under test, not highlighted
            QCOMPARE(ds->FieldAt(row, ds->FieldIndex(QStringLiteral("w_id"))).AsInteger(), workerId);
            const auto at = [&](int column, int role) { return grid->model()->index(row, column).data(role); };
            const auto day = [&](int d, int role) { return at(TForm19::dayColumn(d), role); };
            const auto colour = [](const QVariant &v) { return v.value<QBrush>().color(); };
            // Day 1, 8 hours: bold, no background.
            QVERIFY(day(1, Qt::FontRole).value<QFont>().bold());
            QVERIFY(!day(1, Qt::BackgroundRole).isValid());
            QVERIFY(day(2, Qt::FontRole).value<QFont>().bold());
            // Day 2, 10 hours: above 8, so bold on pale green.
            QCOMPARE(colour(day(2, Qt::BackgroundRole)), kPaleGreen);
            // Day 3, a Wednesday with 0 hours: silver text.
            QCOMPARE(colour(day(3, Qt::ForegroundRole)), kSilver);
            // Day 4, 5 hours: no font and no colour set.
            QVERIFY(!day(4, Qt::FontRole).isValid());
            QVERIFY(!day(4, Qt::ForegroundRole).isValid());
            QCOMPARE(colour(day(6, Qt::ForegroundRole)), QColor(Qt::red));      // Saturday, 8 hours
            QVERIFY(day(6, Qt::FontRole).value<QFont>().bold());
            QCOMPARE(colour(day(7, Qt::ForegroundRole)), QColor(Qt::red));      // Sunday, 0 hours
            // The total is 8 + 10 + 5 + 8 + 0 = 31, drawn bold on its own background.
            QCOMPARE(at(TForm19::TotalColumn, Qt::DisplayRole).toString(), QStringLiteral("31"));
            QVERIFY(at(TForm19::TotalColumn, Qt::FontRole).value<QFont>().bold());
            QCOMPARE(colour(at(TForm19::TotalColumn, Qt::BackgroundRole)), QColor(225, 228, 255));
            // The highlighted row is left as the grid draws it.
            QVERIFY(!grid->model()->index(0, TForm19::dayColumn(1)).data(Qt::FontRole).isValid());
        });
        // Removes the April rows so no later test sees them.
        q(QStringLiteral("delete from accounts_dep.h_tabel where year=%1 and month=4").arg(kYear));
    }

    // "Обновить" shows what another workstation wrote meanwhile.
    void refreshShowsNewRows()
    {
        inSheet([&] {
            choose(11, kYear);
            // November of kYear has no rows yet, so the list starts empty.
            QCOMPARE(DataModule6->H_Tabel_3.RecordCount(), 0);
            // Written behind the open dialog's back, as another workstation would.
            sheetRow(workerId, 11, 3, 0, QStringLiteral("d4=6"));
            QVERIFY(platform::click(platform::findButton(Form19, QStringLiteral("Обновить"))));
            QCOMPARE(DataModule6->H_Tabel_3.RecordCount(), 1);
            QCOMPARE(DataModule6->H_Tabel_3.FieldByName(QStringLiteral("d4")).AsInteger(), 6);
            // Refreshing keeps the month chosen.
            QCOMPARE(DataModule6->H_Tabel_3.Param(QStringLiteral("mnth")).toInt(), 11);
        });
    }

    // The demo months: the time sheet already follows the records (a rebuild
    // changes nothing), and the rebuild equals keeping the day of every
    // record one by one, as a save does.
    void rebuildEqualsPerRecordOnDemoMonths_data()
    {
        QTest::addColumn<QDate>("month");
        // Relative to today, so the rows follow the demo data's current and previous months.
        const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
        QTest::newRow("previous month") << first.addMonths(-1);
        QTest::newRow("this month") << first;
    }
    void rebuildEqualsPerRecordOnDemoMonths()
    {
        QFETCH(QDate, month);
        // Snapshots before the rebuild; the time-rate rows are checked too, to show a rebuild
        // leaves them unchanged.
        const QString before = shiftRows(month.month(), month.year());
        const QString timeRate = timeRateRows(month.month(), month.year());
        QVERIFY(!before.isEmpty());
        inSheet([&] {
            choose(month.month(), month.year());
            rebuild();
            QVERIFY(!Form19->ui.PB->isVisible());
            // The progress bar counts one step per day of the month and is hidden again when the
            // rebuild ends.
            QCOMPARE(Form19->ui.PB->maximum(), month.daysInMonth());
            QVERIFY(DataModule6->H_Tabel_1.Active());
        });
        QCOMPARE(shiftRows(month.month(), month.year()), before);
        QCOMPARE(timeRateRows(month.month(), month.year()), timeRate);

        // Shift rows are deleted and rebuilt record by record; time-rate rows are left in place.
        q(QStringLiteral("delete from accounts_dep.h_tabel where month=%1 and year=%2 and i_type=0")
              .arg(month.month()).arg(month.year()));
        // Every record of the month, read as "worker|shift|date" lines.
        const QStringList records =
            q(QStringLiteral("select w_id, smena, data from accounts_dep.smena where data>='%1' and data<'%2' order by id")
                  .arg(month.toString(Qt::ISODate), month.addMonths(1).toString(Qt::ISODate)))
                .split('\n', Qt::SkipEmptyParts);
        QVERIFY(!records.isEmpty());
        // Runs the replay as one action; keepShiftSheetDay is called once per record, and the
        // result must equal the snapshot.
        QVERIFY(platform::runAction([&] {
            for (const QString &r : records)
                timesheet::keepShiftSheetDay(DataModule6->ADO_DB, r.section('|', 0, 0).toInt(), r.section('|', 1, 1).toInt(),
                                             QDate::fromString(r.section('|', 2, 2), Qt::ISODate));
        }));
        QCOMPARE(shiftRows(month.month(), month.year()), before);
    }

    // A rebuild takes the hours from the records: two records of a day are
    // summed, a worker who moved to another shift loses the old row, stale
    // days are corrected, overtime gets its row, time-rate rows stay, and a
    // month without records is left empty.
    void rebuildFollowsTheRecords()
    {
        // Shift 2 on the 6th: 8 + 3 = 11 hours; with the 4 hours on the 31st the row totals 15.
        record(workerId, QStringLiteral("2030-05-06"), 2, 8);
        record(workerId, QStringLiteral("2030-05-06"), 2, 3);
        record(workerId, QStringLiteral("2030-05-31"), 2, 4);
        // Shift 4, the overtime row.
        record(workerId, QStringLiteral("2030-05-11"), 4, 5);
        record(otherId, QStringLiteral("2030-05-07"), 1, 8);
        record(otherId, QStringLiteral("2030-06-03"), 1, 8);       // the next month stays apart
        // This shift-1 day is not backed by any shift-1 record, so the rebuild drops the row.
        sheetRow(workerId, 5, 1, 0, QStringLiteral("d6=8"));         // before the move to shift 2
        // Corrected by the rebuild to 8 on the 7th and 0 on the 8th.
        sheetRow(otherId, 5, 1, 0, QStringLiteral("d7,d8=2,8"));    // stale
        sheetRow(workerId, 5, 0, 7777, QStringLiteral("d9=8"));
        // July has no records, so rebuilding it leaves no shift rows.
        sheetRow(workerId, 7, 1, 0, QStringLiteral("d1=8"));         // July has no records
        sheetRow(otherId, 6, 1, 0, QStringLiteral("d3=5"));          // June is not rebuilt
        // Snapshot of June; the June record must not leak into it.
        const QString june = shiftRows(6, kYear);
        inSheet([&] {
            choose(5, kYear);
            rebuild();
            // H_Tabel_2 lists shift 2 and H_Tabel_1 shift 1.
            QVERIFY(DataModule6->H_Tabel_2.Locate(QStringLiteral("w_id"), workerId));
            QCOMPARE(DataModule6->H_Tabel_2.FieldByName(QStringLiteral("d6")).AsInteger(), 11);
            QCOMPARE(DataModule6->H_Tabel_2.FieldByName(QStringLiteral("summ")).AsInteger(), 15);
            QVERIFY(!DataModule6->H_Tabel_1.Locate(QStringLiteral("w_id"), workerId));
            choose(7, kYear);
            rebuild();
        });
        // Expected May rows: other on shift 1 with 8 on the 7th; the worker on shift 2 with 11 on
        // the 6th and 4 on the 31st; the worker on shift 4 with 5 on the 11th.
        QCOMPARE(q(QStringLiteral("select w_id, smena, d6, d7, d8, d11, d31 from accounts_dep.h_tabel where year=%1 "
                                  "and month=5 and i_type=0 order by w_id, smena").arg(kYear)),
                 QStringLiteral("%1|1|0|8|0|0|0\n%2|2|11|0|0|0|4\n%2|4|0|0|0|5|0").arg(otherId).arg(workerId));
        // The 7777 row keeps its null shift and its 8 hours on the 9th; psql prints the boolean as
        // "t".
        QCOMPARE(q(QStringLiteral("select smena is null, d9 from accounts_dep.h_tabel where year=%1 and month=5 "
                                  "and i_type=7777").arg(kYear)),
                 QStringLiteral("t|8"));
        QCOMPARE(shiftRows(6, kYear), june);
        QCOMPARE(shiftRows(7, kYear), QString());
    }

    // A rebuild that fails half way leaves the month as it was; the lists
    // come back and the progress bar goes away.
    void failedRebuildChangesNothing()
    {
        record(workerId, QStringLiteral("2030-08-05"), 1, 8);
        record(otherId, QStringLiteral("2030-08-05"), 1, 6);
        sheetRow(workerId, 8, 1, 0, QStringLiteral("d5=1"));
        // A trigger that raises on any sheet-row insert for the other worker in kYear, so the
        // rebuild of August fails part way.
        q(QStringLiteral("create function public.refuse_sheet_row() returns trigger language plpgsql as $$ "
                         "begin if new.w_id = %1 and new.year = %2 then raise exception 'injected failure'; end if; "
                         "return new; end $$; "
                         "create trigger refuse_sheet_row before insert on accounts_dep.h_tabel for each row "
                         "execute function public.refuse_sheet_row()")
              .arg(otherId).arg(kYear));
        // The worker's row holds 1 on the 5th; after a successful rebuild it would hold 8.
        const QString before = shiftRows(8, kYear);
        inSheet([&] {
            choose(8, kYear);
            rebuild();
            // The error text from the database reaches the message shown to the user.
            QVERIFY(Seams::lastMessage().text.contains(QStringLiteral("injected failure")));
            QVERIFY(!Form19->ui.PB->isVisible());
            // The list is reopened and still shows the worker's old row.
            QVERIFY(DataModule6->H_Tabel_1.Active());
            QVERIFY(DataModule6->H_Tabel_1.Locate(QStringLiteral("w_id"), workerId));
        });
        // The trigger is dropped before the August rows are compared.
        q(QStringLiteral("drop trigger refuse_sheet_row on accounts_dep.h_tabel; drop function public.refuse_sheet_row()"));
        QCOMPARE(shiftRows(8, kYear), before);
    }

    // A record saved on another workstation while the rebuild starts is
    // waited for and counted.
    void rebuildWaitsForASaveInFlight()
    {
        // A second psql session inserts a September record in an open transaction, sleeps two
        // seconds, then commits; ON_ERROR_STOP makes any error show in the exit code.
        QProcess other;
        other.start(QStringLiteral("psql"),
                    {QStringLiteral("-d"), db->name(), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                     QStringLiteral("-c"),
                     QStringLiteral("begin; insert into accounts_dep.smena(w_id, i_id, o_id, data, smena, time, kol_vo, "
                                    "brak, cena) values(%1, 401, 1, '2030-09-02', 3, 7, 1, 0, 1); "
                                    "select pg_sleep(2); commit;").arg(workerId)});
        QVERIFY(other.waitForStarted());
        // The other transaction holds its record before the rebuild begins.
        QTRY_VERIFY_WITH_TIMEOUT(q(QStringLiteral("select count(*) from pg_locks l join pg_class c on c.oid=l.relation "
                                                  "where c.relname='smena' and l.mode='RowExclusiveLock' and l.pid<>pg_backend_pid()"))
                                     .toInt() > 0,
                                 5000);
        inSheet([&] {
            choose(9, kYear);
            rebuild();
        });
        // The other session may take its two seconds, so up to 10 s is allowed.
        QVERIFY(other.waitForFinished(10000));
        QCOMPARE(other.exitCode(), 0);
        // The record committed after the rebuild started is in the sheet: shift 3 with 7 hours on
        // the 2nd.
        QCOMPARE(q(QStringLiteral("select smena, d2 from accounts_dep.h_tabel where w_id=%1 and year=%2 and month=9")
                       .arg(workerId).arg(kYear)),
                 QStringLiteral("3|7"));
    }

    // "Печать" and "Excel" give the worker's whole month as the time sheet
    // holds it: every shift, overtime (shift 4) and time-rate work of both
    // kinds, day and night, added up per day -- not only the three shift
    // tabs -- and the heading says so. The button's count goes while the
    // rows are written and the caption is plain "Excel" afterwards.
    void printAndExcel()
    {
        // October for the worker: shift 1 with 8 and 2, shift 2 with 4, overtime 3, time-rate 2 +
        // 6 by day and 4 by night.
        sheetRow(workerId, 10, 1, 0, QStringLiteral("d1,d31=8,2"));
        sheetRow(workerId, 10, 2, 0, QStringLiteral("d1=4"));
        sheetRow(workerId, 10, 4, 0, QStringLiteral("d3=3"));        // overtime
        sheetRow(workerId, 10, 0, 7777, QStringLiteral("d3,d5=2,6")); // auxiliary work, day
        // Written by hand because sheetRow has no i_night column.
        q(QStringLiteral("insert into accounts_dep.h_tabel(w_id, month, year, i_type, i_night, d6) values(%1, 10, %2, 7777, 1, 4)")
              .arg(workerId).arg(kYear));                              // auxiliary work, night
        sheetRow(otherId, 10, 3, 0, QStringLiteral("d2=8"));
        sheetRow(otherId, 10, 0, 7778, QStringLiteral("d2=1"));      // at the average piece rate
        // September is outside the report.
        sheetRow(otherId, 9, 1, 0, QStringLiteral("d2=8"));          // another month
        // What the data hold for the month, per worker: day -> hours, total.
        const QString wholeMonth = q(QStringLiteral(
            "select p.s_caption, sum(d1), sum(d2), sum(d3), sum(d5), sum(d6), sum(d31), "
            "sum(d1+d2+d3+d4+d5+d6+d7+d8+d9+d10+d11+d12+d13+d14+d15+d16+d17+d18+d19+d20+d21+d22+d23+d24+d25+d26+d27+d28+d29+d30+d31) "
            "from accounts_dep.h_tabel h join cmn_contractor.person p on p.id=h.w_id "
            "where month=10 and year=%1 and w_id in (%2, %3) group by p.s_caption order by 1").arg(kYear).arg(otherId).arg(workerId));
        QCOMPARE(wholeMonth, QStringLiteral("Ааронов А. А.|0|9|0|0|0|0|9\nЧасовой Ч. Ч.|12|0|5|6|4|2|29"));

        QString heading;
        inSheet([&] {
            choose(10, kYear);
            // Print opens a preview dialog; its heading is captured and the dialog closed.
            Seams::onNextModal([&](QDialog *d) {
                QVERIFY(qobject_cast<reports::PreviewDialog *>(d));
                heading = Form15->QRLabel33;
                d->reject();
            });
            QVERIFY(platform::click(platform::findButton(Form19, QStringLiteral("Печать"))));
            // After printing, the shift list is open again and the report's own dataset is closed.
            QVERIFY(DataModule6->H_Tabel_1.Active());
            QVERIFY(!Form15->H_Tabel.Active());
            // Cleared so the workbook written next is the only path recorded.
            opened.clear();
            QVERIFY(platform::click(platform::findButton(Form19, QStringLiteral("Excel"))));
            // The count shown while rows are written is gone once Excel returns.
            QCOMPARE(Form19->ui.Button2->text(), QStringLiteral("Excel"));
        });
        QCOMPARE(heading, QStringLiteral("Данные за: Октябрь 2030 г.") + reports::timeSheetScope());
        QVERIFY(heading.contains(QStringLiteral("переработка")));

        // On paper: one line per worker with the day sums and the total.
        const reports::Pages pages = reports::layOut(Form15->layout(), reports::timeSheetTable(10, kYear));
        QStringList printed;
        for (const reports::PlacedBand &b : pages.bands) {
            if (b.kind != QStringLiteral("detail"))
                continue;
            printed << QStringList{b.texts[0], b.texts[1], b.texts[2], b.texts[3], b.texts[5], b.texts[6], b.texts[31], b.texts[32]}.join('|');
        }
        QCOMPARE(printed, (QStringList{QStringLiteral("Ааронов А. А.|0|9|0|0|0|0|9"),
                                       QStringLiteral("Часовой Ч. Ч.|12|0|5|6|4|2|29")}));

        // In the workbook: the same.
        QCOMPARE(opened.size(), 1);
        const xlsxtest::Sheet s = xlsxtest::readSheet(opened.value(0));
        QCOMPARE(s.at("A1").value, QStringLiteral("Октябрь 2030") + reports::timeSheetScope());
        QStringList written;
        // Rows from 3 on, for as long as column A has a cell: B to AF hold days 1 to 31 (F is day
        // 5, G day 6) and AG the total.
        for (int r = 3; s.cells.contains(QStringLiteral("A%1").arg(r)); ++r) {
            const auto at = [&](const char *c) { return s.at(QStringLiteral("%1%2").arg(QLatin1String(c)).arg(r)).value; };
            // Day cells are written as numbers, not text.
            QVERIFY(s.at(QStringLiteral("B%1").arg(r)).isNumber);
            written << QStringList{at("A"), at("B"), at("C"), at("D"), at("F"), at("G"), at("AF"), at("AG")}.join('|');
        }
        QCOMPARE(written, printed);
        // The caption starts again at the next showing.
        inSheet([&] { QCOMPARE(Form19->ui.Button2->text(), QStringLiteral("Excel")); });
    }
};

// Generates main() for the test object; the moc include is needed because the class is declared in
// this source file.
QTEST_MAIN(TestHourSheet)
#include "tst_hour_sheet.moc"
