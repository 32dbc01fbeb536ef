// "Отчеты" from the shift journal: the period rule, the product kind, the
// five printed reports in their previews, the export by product and the
// time sheet's print and export, over shift records of a known month.

#include "reference/tst_directory_fixture.h"
#include "reports/layouts.h"
#include "reports/report_screen.h"
#include "reports/spreadsheet.h"
#include "reports/timesheet_output.h"
#include "shift/journal.h"
#include "xlsx_reader.h"

#include "reports/preview_dialog.h"
#include <QAction>
#include <QFileDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using platform::Seams;
using namespace reports;

namespace {

// The period starts on 1 March 2001 and ends with the "по" date, 1 April; the records inserted in
// initTestCase sit on and around these bounds.
const QDate kFrom(2001, 3, 1);
const QDate kTo(2001, 4, 1);

// A preview's title, band kinds and texts, taken while the preview dialog is still open.
struct Preview {
    QString title;
    QStringList kinds;
    QHash<QString, QStringList> texts;      // band kind -> each band's texts joined by "|"
};

} // namespace

class TestReportScreen : public QObject {
    Q_OBJECT
private:
    reftest::Database db;
    // The folder for workbooks and saved PDFs; the workbook folder is set to it in initTestCase.
    QTemporaryDir dir;
    // The paths handed to the spreadsheet opener, recorded instead of opening the files.
    QStringList opened;

    // Runs body inside "Отчеты" opened for the period with the kind chosen.
    void inReports(const QDate &from, const QDate &to, const QString &kind, const std::function<void()> &body)
    {
        // If the reports dialog never opens, the hook never runs and the check after openForPeriod
        // fails.
        bool ran = false;
        reftest::inNextModal([&](QDialog *d) {
            QCOMPARE(d, static_cast<QDialog *>(Form18));
            // The kind is chosen by clicking the radio button whose text matches, before body
            // runs.
            for (QRadioButton *r : Form18->findChildren<QRadioButton *>())
                if (r->text() == kind)
                    r->click();
            body();
            ran = true;
        });
        Form18->openForPeriod(from, to);
        QVERIFY(ran);
        REFTEST_NO_FAILURES();
    }

    // Clicks a report button and returns what its preview showed.
    Preview previewOf(const QString &caption, ReportLayout *layout)
    {
        Preview seen;
        // The layout is read inside the hook, while the preview is open and its data is loaded;
        // rejecting the dialog lets clickButton return.
        Seams::onNextModal([&](QDialog *d) {
            QVERIFY(qobject_cast<reports::PreviewDialog *>(d));
            seen.title = d->windowTitle();
            const Pages p = layout->laidOut();
            seen.kinds = p.kinds();
            for (const PlacedBand &b : p.bands)
                seen.texts[b.kind].append(b.texts.join(QLatin1Char('|')));
            d->reject();
        });
        reftest::clickButton(Form18, caption);
        return seen;
    }

    QString exportFile()
    {
        opened.clear();
        // Button6 is clicked through its current caption, because clickButton finds buttons by
        // their text.
        reftest::clickButton(Form18, Form18->findChild<QPushButton *>(QStringLiteral("Button6"))->text());
        // This is empty when the export opened no file.
        return opened.value(0);
    }

private slots:
    void initTestCase()
    {
        // Without a database the whole test case is skipped with the reason given.
        if (!db.start())
            MELVIX_NO_DB(db.skipReason());
        new TForm15();
        new TForm16();
        new TForm17();
        new TForm18();
        new TForm20();
        new TForm21();
        new TForm25();
        new TForm45();
        Spreadsheet::setOutputFolder(dir.path());
        // The opener only records the path and reports success, so no program is started.
        Spreadsheet::setOpener([this](const QString &path) { opened.append(path); return true; });
        // A blank-making operation, and shift records around March 2001:
        // on the "с" date (counted), the last day, the "по" date and the day
        // before the period (not counted).
        const QString blankOp = db.q(QStringLiteral(
            "insert into mnf_operation.operation (id_type, id_state, id_inventory_items) values (2, 1, 101) returning id"));
        QVERIFY(!blankOp.isEmpty());
        // Only the first three records fall in the period. Counted quantity is kol_vo minus brak,
        // times cena: 11−1=10 at 10 gives 100, 5 at 2 gives 10, 4 at 1 gives 4, 114 in all. The 1
        // April and 28 February records are excluded, and the 15 March record uses the
        // blank-making operation.
        db.q(QStringLiteral(
            "insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, prize, id_doc) values "
            "(1, 101, 1, 10, 11, 1, '2001-03-01', 1, 0, 5.5, 1),"
            "(1, 102, 3, 2, 5, 0, '2001-03-31', 1, 1, 0, 1),"
            "(2, 101, %1, 1, 4, 0, '2001-03-15', 2, 7, 0, 2),"
            "(2, 101, 1, 10, 100, 0, '2001-04-01', 1, 0, 0, 2),"
            "(1, 101, 1, 10, 100, 0, '2001-02-28', 1, 0, 0, 1)").arg(blankOp));
        // All five rows are stored, so anything left out of a report is left out by the period
        // filter.
        QCOMPARE(db.count(QStringLiteral("from accounts_dep.smena where data between '2001-02-28' and '2001-04-01'")), 5);
    }

    void cleanupTestCase() { db.stop(); }

    void init()
    {
        Seams::enable();
        Seams::reset();
    }
    void cleanup()
    {
        Seams::reset();
        Seams::disable();
    }

    void previousMonthRule_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // The period runs from the first of the previous month to the first of the current one; in
        // January it wraps to December of the year before.
        QTest::newRow("January") << QDate(2026, 1, 20) << QDate(2025, 12, 1) << QDate(2026, 1, 1);
        QTest::newRow("first of January") << QDate(2026, 1, 1) << QDate(2025, 12, 1) << QDate(2026, 1, 1);
        QTest::newRow("March") << QDate(2024, 3, 31) << QDate(2024, 2, 1) << QDate(2024, 3, 1);
        QTest::newRow("December") << QDate(2026, 12, 12) << QDate(2026, 11, 1) << QDate(2026, 12, 1);
    }
    void previousMonthRule()
    {
        QFETCH(QDate, today); QFETCH(QDate, from); QFETCH(QDate, to);
        const TForm18::Period p = TForm18::previousMonth(today);
        QCOMPARE(p.from, from);
        QCOMPARE(p.to, to);
    }

    void journalOpensThePreviousMonth()
    {
        // The expected dates come from today's date, so the test holds whenever it runs.
        const TForm18::Period expected = TForm18::previousMonth(QDate::currentDate());
        bool shown = false;
        Seams::onNextModal([&](QDialog *d) {
            shown = d == Form18;
            QCOMPARE(platform::findByLabelAs<QDateEdit>(d, QStringLiteral("с"))->date(), expected.from);
            QCOMPARE(platform::findByLabelAs<QDateEdit>(d, QStringLiteral("по"))->date(), expected.to);
            QCOMPARE(d->windowTitle(), QStringLiteral("Отчеты"));
            d->reject();
        });
        // The journal's N10 action opens the reports screen.
        Form45->N10->trigger();
        QVERIFY(shown);
        REFTEST_NO_FAILURES();
    }

    // Period bounds, kind narrowing and the money rule through Form16 and
    // Form20; every report opens its preview with its title.
    void printedReports_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("workerDetails");
        QTest::addColumn<QString>("workerTotal");
        QTest::addColumn<QStringList>("earnedWithBonus");
        QTest::newRow("all") << "Все"
            << QStringList{"Готовая продукция|Сверление| |10|100,000", "Готовая продукция|Покраска| (грунт)|5|10,000",
                           "Заготовки|Гибка| (RAL: 7)|4|4,000"}
            << "Итого:|114,00" << QStringList{"Итог:|115,50", "Итог:|4,00"};
        QTest::newRow("finished") << "Готовая продукция"
            << QStringList{"Готовая продукция|Сверление| |10|100,000", "Готовая продукция|Покраска| (грунт)|5|10,000"}
            << "Итого:|110,00" << QStringList{"Итог:|115,50"};
        QTest::newRow("blanks") << "Заготовки" << QStringList{"Заготовки|Гибка| (RAL: 7)|4|4,000"}
            << "Итого:|4,00" << QStringList{"Итог:|4,00"};
    }
    void printedReports()
    {
        QFETCH(QString, kind); QFETCH(QStringList, workerDetails); QFETCH(QString, workerTotal);
        QFETCH(QStringList, earnedWithBonus);
        inReports(kFrom, kTo, kind, [&] {
            const Preview byWorkers = previewOf(QStringLiteral("Отчет по рабочим"), Form16);
            QCOMPARE(byWorkers.title, QStringLiteral("Отчет по рабочим"));
            QCOMPARE(byWorkers.texts.value("header").value(0).section('|', 0, 0),
                     QStringLiteral("   Отчет по рабочим за период с 01.03.2001 по 01.04.2001"));
            QCOMPARE(byWorkers.texts.value("detail"), workerDetails);
            // The summary leaves the bonus out: 114,00 over all kinds, while the "Итог:" lines add
            // worker 1's 5.5 (100+10+5.5=115,50).
            QCOMPARE(byWorkers.texts.value("summary"), QStringList{workerTotal});
            // The report's query is closed again once the preview has closed.
            QVERIFY(!Form16->t_Report.Active());

            const Preview detailed = previewOf(QStringLiteral("Детальный отчет по рабочим"), Form20);
            QStringList lines;
            for (const QString &t : detailed.texts.value("footer:fio"))
                if (t.startsWith(QStringLiteral("Итог:")))
                    lines.append(t);
            QCOMPARE(lines, earnedWithBonus);

            const struct { const char *caption; ReportLayout *layout; const char *heading; } others[] = {
                {"Отчет по продукции", Form17, "   Отчет по продукции за период с "},
                {"Детальный отчет по продукции", Form21, "   Детальный отчет по продукции за период с "},
                {"Детальный отчет по заявкам", Form25, "   Детальный отчет по заявкам за период с "},
            };
            for (const auto &o : others) {
                const Preview p = previewOf(QString::fromUtf8(o.caption), o.layout);
                QCOMPARE(p.title, QString::fromUtf8(o.caption));
                QCOMPARE(p.texts.value("header").value(0).section('|', 0, 0),
                         QString::fromUtf8(o.heading) + QStringLiteral("01.03.2001 по 01.04.2001"));
                // Each of the other reports has one detail band per in-period record, the same
                // count as the report by workers.
                QCOMPARE(p.texts.value("detail").size(), workerDetails.size());
            }
        });
    }

    void productReportsSums()
    {
        inReports(kFrom, kTo, QStringLiteral("Все"), [&] {
            const Preview products = previewOf(QStringLiteral("Детальный отчет по продукции"), Form21);
            QCOMPARE(products.texts.value("group:nom"), (QStringList{"Лист ст3 2 мм", "Лист ст3 3 мм"}));
            // Grouped by product or by request, both reports give the same totals, including
            // 114,00.
            QCOMPARE(products.texts.value("summary"), QStringList{"Итого:|1|20|20|114,00"});
            const Preview requests = previewOf(QStringLiteral("Детальный отчет по заявкам"), Form25);
            QCOMPARE(requests.texts.value("summary"), QStringList{"Итого:|1|20|20|114,00"});
            QCOMPARE(requests.texts.value("group:s_number").size(), 3);
        });
    }

    void exportByProduct_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("all") << kFrom << "Все"
            << QStringList{"Лист ст3 2 мм|Гибка (цвет: 7)|Заготовки|4|4", "Лист ст3 2 мм|Сверление|Готовая продукция|10|10",
                           "Лист ст3 3 мм|Покраска (грунт)|Готовая продукция|5|5"};
        QTest::newRow("blanks") << kFrom << "Заготовки" << QStringList{"Лист ст3 2 мм|Гибка (цвет: 7)|Заготовки|4|4"};
        // A single day a year before the period has no records, yet the export must still produce
        // a workbook.
        QTest::newRow("empty period") << QDate(2001, 3, 2).addYears(-1) << "Все" << QStringList{};
    }
    void exportByProduct()
    {
        QFETCH(QDate, from); QFETCH(QString, kind); QFETCH(QStringList, rows);
        // For the March rows the period ends on kTo; otherwise it covers one day.
        inReports(from, from == kFrom ? kTo : from.addDays(1), kind, [&] {
            const QString file = exportFile();
            QVERIFY(!file.isEmpty());
            QCOMPARE(Form18->findChild<QPushButton *>(QStringLiteral("Button6"))->text(), QStringLiteral("Excel"));
            const xlsxtest::Sheet s = xlsxtest::readSheet(file);
            QCOMPARE(s.at("A1").value, QStringLiteral("Наименование"));
            QCOMPARE(s.at("E1").value, QStringLiteral("Кол-во"));
            QStringList written;
            // Data rows start at row 2 and end at the first empty A cell.
            for (int r = 2; s.cells.contains(QStringLiteral("A%1").arg(r)); ++r) {
                QStringList cells;
                for (const char *c : {"A", "B", "C", "D", "E"})
                    cells.append(s.at(QStringLiteral("%1%2").arg(QLatin1String(c)).arg(r)).value);
                QVERIFY(s.at(QStringLiteral("D%1").arg(r)).isNumber);
                QVERIFY(s.at(QStringLiteral("E%1").arg(r)).isNumber);
                written.append(cells.join('|'));
            }
            // The rows are sorted first, so their order in the sheet is not checked.
            written.sort();
            QCOMPARE(written, rows);
            // The export's query is closed again afterwards.
            QVERIFY(!Form18->XLS_Rep.Active());
        });
    }

    // "Сохранить в PDF" in a report's preview proposes the documents folder
    // (where the workbooks go), not the folder the program runs in, and
    // says where the file went.
    void pdfGoesToDocuments()
    {
        QString proposedFolder;
        QString saved;
        inReports(kFrom, kTo, QStringLiteral("Все"), [&] {
            Seams::onNextModal([&](QDialog *preview) {
                QAction *save = preview->findChild<QAction *>(QStringLiteral("savePdf"));
                QVERIFY(save);
                // This second hook catches the file dialog that the preview's save action opens.
                Seams::onNextModal([&](QDialog *d) {
                    auto *files = qobject_cast<QFileDialog *>(d);
                    QVERIFY(files);
                    proposedFolder = files->directory().absolutePath();
                    QCOMPARE(QFileInfo(files->selectedFiles().value(0)).fileName(), QStringLiteral("Отчет по рабочим.pdf"));
                    // Accepting the dialog saves under the proposed name in the proposed folder.
                    d->accept();
                });
                save->trigger();
                preview->reject();
            });
            reftest::clickButton(Form18, QStringLiteral("Отчет по рабочим"));
        });
        // The proposed folder is the workbook folder set in initTestCase.
        QCOMPARE(proposedFolder, QDir(dir.path()).absolutePath());
        const QString file = QDir(dir.path()).filePath(QStringLiteral("Отчет по рабочим.pdf"));
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(Seams::lastMessage().title, QStringLiteral("Сообщение"));
        // The message gives the path with the platform's own separators.
        QVERIFY2(Seams::lastMessage().text.contains(QDir::toNativeSeparators(file)), qPrintable(Seams::lastMessage().text));
    }

    void timeSheetPrintAndExport()
    {
        // Worker 1 has two shifts in March 2001: day 1 is 8+4=12, day 31 is 0+2=2, 14 in all.
        // Worker 2 has 8 hours on day 2.
        db.q(QStringLiteral(
            "insert into accounts_dep.h_tabel (w_id, month, year, smena, d1, d31) values (1, 3, 2001, 1, 8, 0), (1, 3, 2001, 2, 4, 2);"
            "insert into accounts_dep.h_tabel (w_id, month, year, smena, d2) values (2, 3, 2001, 3, 8)"));
        QString heading;
        QStringList details;
        Seams::onNextModal([&](QDialog *d) {
            QVERIFY(qobject_cast<reports::PreviewDialog *>(d));
            // The heading is read while the preview is open, after the month has been applied.
            heading = Form15->QRLabel33;
            d->reject();
        });
        Form15->previewMonth(3, 2001);
        QCOMPARE(heading, QStringLiteral("Данные за: Март 2001 г.") + reports::timeSheetScope());
        QVERIFY(!Form15->H_Tabel.Active());

        QList<QPair<int, int>> progress;
        opened.clear();
        Spreadsheet book(QStringLiteral("Табель"));
        // exportTimeSheet returns 1 here. Progress is reported as (done, total) for the two
        // workers, starting at 0 and ending at 2.
        QCOMPARE(exportTimeSheet(3, 2001, book, [&](int k, int n) { progress.append({k, n}); }), 1);
        QCOMPARE(progress, (QList<QPair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
        // The opener recorded the written workbook's path.
        const xlsxtest::Sheet s = xlsxtest::readSheet(opened.value(0));
        QCOMPARE(s.at("A1").value, QStringLiteral("Март 2001") + reports::timeSheetScope());
        QVERIFY(s.at("A1").bold && s.at("A1").asText);
        QCOMPARE(s.at("A2").value, QStringLiteral("Фамилия И.О."));
        QVERIFY(s.at("B2").isNumber && s.at("B2").bold && !s.at("B2").asText);
        // Column AF holds day 31, and AG holds the total.
        QCOMPARE(s.at("AF2").value, QStringLiteral("31"));
        QCOMPARE(s.at("AG2").value, QStringLiteral("Итого"));
        QCOMPARE(s.at("A3").value, QStringLiteral("Иванов П.С."));
        QVERIFY(s.at("A3").asText && !s.at("A3").bold);
        QCOMPARE(s.at("B3").value, QStringLiteral("12"));      // both shifts of the 1st
        QCOMPARE(s.at("AF3").value, QStringLiteral("2"));
        QCOMPARE(s.at("AG3").value, QStringLiteral("14"));
        QCOMPARE(s.at("A4").value, QStringLiteral("Петрова А.В."));
        QCOMPARE(s.at("C4").value, QStringLiteral("8"));
        QCOMPARE(s.at("AG4").value, QStringLiteral("8"));
        // Only two workers have rows, so the sheet ends at row 4.
        QVERIFY(!s.cells.contains(QStringLiteral("A5")));
    }
};

QTEST_MAIN(TestReportScreen)
#include "tst_report_screen.moc"
