// The banded renderer and the printed layouts, laid out over known rows:
// band order, pages, printed texts and sums; no pixels.

#include "data/data_module.h"
#include "reports/banded.h"
#include "reports/layouts.h"
#include "reports/preview_dialog.h"
#include "reports/timesheet_output.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QFontMetricsF>
#include <QImage>
#include <QtTest>

using namespace reports;

namespace {

Table table(const QStringList &fields, const QList<QVariantList> &rows) { return Table{fields, rows}; }

// The texts of the bands of one kind, each band's texts joined by "|".
QStringList bandTexts(const Pages &p, const QString &kind)
{
    // The bands are taken in the order they were placed, so comparing the result checks both the
    // order of the bands and their texts; if no band has that kind, the list is empty.
    QStringList out;
    for (const PlacedBand &b : p.bands)
        if (b.kind == kind)
            out.append(b.texts.join(QLatin1Char('|')));
    return out;
}

// These column names give the positions of the values in each row of workerTotalWithBonus; a row's
// values are read by these positions, not by name.
const QStringList workerFields{"fio", "marka", "vid", "naimen", "kolvo", "brk", "summa", "color", "s_prize"};

} // namespace

class TestLayouts : public QObject {
    Q_OBJECT
private slots:
    // The tests below use the forms only through the globals Form15 to Form25. The data module is
    // created only when no instance exists yet.
    void initTestCase()
    {
        if (!DataModule6)
            TDataModule6::create();
        new TForm15();
        new TForm16();
        new TForm17();
        new TForm20();
        new TForm21();
        new TForm25();
    }

    // The rows pin down the number format: a comma as decimal separator, halves rounding up (0.125
    // gives "0,13"), no "-0,00" for a value that rounds to zero, and no group separator in
    // 1234567,89.
    void masks_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 105.5 << "#0.00" << "105,50";
        QTest::newRow("half rounds up") << 0.125 << "#0.00" << "0,13";
        QTest::newRow("three decimals") << 12.3456 << "#0.000" << "12,346";
        QTest::newRow("none") << 1234.5 << "#0" << "1235";
        QTest::newRow("no minus zero") << -0.001 << "#0.00" << "0,00";
        QTest::newRow("negative") << -2.5 << "#0.00" << "-2,50";
        QTest::newRow("no group separator") << 1234567.891 << "#0.00" << "1234567,89";
    }
    void masks()
    {
        QFETCH(double, value); QFETCH(QString, mask); QFETCH(QString, text);
        QCOMPARE(formatMasked(value, mask), text);
    }

    // In these rows code 0 is finished product with a single space as its colour suffix, 1 is
    // primer, and the other codes are blanks that print their RAL number.
    void kindAndColourTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("colour");
        QTest::newRow("0") << 0 << "Готовая продукция" << " ";
        QTest::newRow("1") << 1 << "Заготовки" << " (грунт)";
        QTest::newRow("7") << 7 << "Заготовки" << " (RAL: 7)";
        QTest::newRow("9010") << 9010 << "Заготовки" << " (RAL: 9010)";
    }
    void kindAndColourTexts()
    {
        QFETCH(int, code); QFETCH(QString, kind); QFETCH(QString, colour);
        QCOMPARE(productKindText(code), kind);
        QCOMPARE(colourSuffix(code), colour);
    }

    // Earnings 100,00 and bonus 5,50 over two records: "Итог:" 105,50.
    void workerTotalWithBonus()
    {
        // The title is set before layout() is taken, because the first text of the header band is
        // later compared with it.
        Form20->QRLabel1 = QStringLiteral("   Детальный отчет по рабочим за период с 01.03.2026 по 01.04.2026");
        // The rows are already ordered by fio, so each worker's records form one group; the report
        // does not sort them.
        const Table rows = table(workerFields, {
            {"Иванов", "A-1", "Сборка", 0, 10, 0, 60.0, 0, 3.5},
            {"Иванов", "A-2", "Покраска", 1, 5, 1, 40.0, 7, 2.0},
            {"Петров", "A-1", "Сборка", 0, 2, 0, 10.0, 0, 0.0},
        });
        const Pages p = layOut(Form20->layout(), rows);
        // Each fio group closes with two footer bands: the sums line, then the "Итог:" line that
        // adds the bonus.
        QCOMPARE(p.kinds(), (QStringList{"header", "group:fio", "detail", "detail", "footer:fio", "footer:fio",
                                         "group:fio", "detail", "footer:fio", "footer:fio", "summary"}));
        // Иванов: brk 0+1=1, kolvo 10+5=15, summa 60+40=100,00, bonus 3.5+2.0=5,50, and "Итог:"
        // 100+5.5=105,50. The summary's 110,00 is the earnings alone, without any bonus.
        QCOMPARE(bandTexts(p, "footer:fio"), (QStringList{"1|15|100,00|5,50", "Итог:|105,50", "0|2|10,00|0,00", "Итог:|10,00"}));
        QCOMPARE(bandTexts(p, "summary"), QStringList{"Итого:|1|17|110,00"});
        // The detail band does not print in the table's column order: marka, vid, colour code,
        // kind from naimen, brk, kolvo, summa, bonus.
        QCOMPARE(bandTexts(p, "detail").at(1), QStringLiteral("A-2|Покраска|7|Заготовки|1|5|40,00|2,00"));
        QCOMPARE(bandTexts(p, "header").first().section('|', 0, 0), Form20->QRLabel1);
    }

    // Nested groups: the inner group closes whenever the outer one does.
    void workersAndProducts()
    {
        const Table rows = table({"fio", "nom", "naimen", "vid", "color", "kolvo", "summa"}, {
            {"Иванов", "Дверь", 0, "Сборка", 0, 10, 12.5},
            {"Иванов", "Дверь", 0, "Покраска", 1, 10, 5.0},
            {"Иванов", "Окно", 1, "Резка", 7, 3, 1.2345},
            {"Петров", "Окно", 1, "Резка", 0, 2, 0.5},
        });
        const Pages p = layOut(Form16->layout(), rows);
        // Петров's row has the same nom "Окно" as the row before it, yet footer:nom closes and
        // group:nom reopens, because the outer fio group breaks there.
        QCOMPARE(p.kinds(), (QStringList{"header", "group:fio", "group:nom", "detail", "detail", "footer:nom",
                                         "group:nom", "detail", "footer:nom", "footer:fio",
                                         "group:fio", "group:nom", "detail", "footer:nom", "footer:fio", "summary"}));
        // Detail sums use three decimals: 1.2345 prints as "1,235".
        QCOMPARE(bandTexts(p, "detail"), (QStringList{"Готовая продукция|Сборка| |10|12,500",
                                                      "Готовая продукция|Покраска| (грунт)|10|5,000",
                                                      "Заготовки|Резка| (RAL: 7)|3|1,235",
                                                      "Заготовки|Резка| |2|0,500"}));
        // "Дверь" under Иванов: kolvo 10+10=20 and summa 12.5+5.0=17,500.
        QCOMPARE(bandTexts(p, "footer:nom"), (QStringList{"20|17,500", "3|1,235", "2|0,500"}));
        // The sums come from the unrounded values: 17.5+1.2345=18.7345 prints "18,73", while the
        // printed 17,500+1,235 would give 18,74. The summary is 18.7345+0.5=19.2345, so "19,23".
        QCOMPARE(bandTexts(p, "footer:fio"), (QStringList{"18,73", "0,50"}));
        QCOMPARE(bandTexts(p, "summary"), QStringList{"Итого:|19,23"});
    }

    void productsBoxesTotal()
    {
        const Table rows = table({"nom", "naimen", "vid", "color", "mass", "kolvo"}, {
            {"Дверь", 0, "Сборка", 0, 2.25, 9},
            {"Дверь", 0, "Покраска", 7, 1.5, 6},
            {"Окно", 1, "Резка", 1, 0.5, 2},
        });
        const Pages p = layOut(Form17->layout(), rows);
        // Mass prints with no fixed number of decimals ("0,5"), and colour 1 adds " (грунт)".
        QCOMPARE(bandTexts(p, "detail").at(2), QStringLiteral("Заготовки|Резка| (грунт)|0,5|2"));
        // "Дверь": mass 2.25+1.5=3,75 and kolvo 9+6=15.
        QCOMPARE(bandTexts(p, "footer:nom"), (QStringList{"3,75|15", "0,5|2"}));
        // The summary mass 2.25+1.5+0.5=4.25 prints as "4".
        QCOMPARE(bandTexts(p, "summary"), QStringList{"Итого:|4|17"});     // boxes without decimals
    }

    void emptyPeriod()
    {
        // Each of the five report forms is laid out over a table with no fields and no rows.
        for (ReportLayout *form : QList<ReportLayout *>{Form16, Form17, Form20, Form21, Form25}) {
            const Pages p = layOut(form->layout(), Table{});
            // Even with no rows there is one page with a header and a summary. kinds() lists no
            // page band although one is placed, as the "Стр. 1" check shows.
            QCOMPARE(p.count, 1);
            QCOMPARE(p.kinds(), (QStringList{"header", "summary"}));
            QVERIFY(bandTexts(p, "summary").first().startsWith(QStringLiteral("Итого:|")));
            QCOMPARE(bandTexts(p, "page"), QStringList{"Стр. 1"});
        }
    }

    // Requests: the same item ending one request and starting the next is
    // two groups, each under its own request number.
    void requestsBreakOnTheRequest()
    {
        // Both rows share nom and marka and differ only in s_number, so any group break here comes
        // from the request number.
        const QStringList f{"s_number", "nom", "marka", "vid", "color", "naimen", "brk", "kolvo", "summa", "mass"};
        const Table rows = table(f, {
            {"101", "Дверь", "Д-1", "Сборка", 0, 0, 0, 4, 8.0, 1.0},
            {"102", "Дверь", "Д-1", "Сборка", 0, 0, 1, 6, 10.0, 1.5},
        });
        const Pages p = layOut(Form25->layout(), rows);
        QCOMPARE(bandTexts(p, "group:s_number"), (QStringList{"101", "102"}));
        QCOMPARE(bandTexts(p, "footer:s_number"), (QStringList{"0|1,00|4|8,00", "1|1,50|6|10,00"}));
        // The summary adds brk 0+1=1, mass 1.0+1.5=2,5, kolvo 4+6=10 and summa 8+10=18,00. Its
        // mass has fewer decimals than the footers' "1,00".
        QCOMPARE(bandTexts(p, "summary"), QStringList{"Итого:|1|2,5|10|18,00"});
    }

    void pagesAndPageNumbers()
    {
        // The names run "Дверь 00" to "Дверь 11", zero-padded so they follow row order: 12 groups
        // of 10 rows.
        QList<QVariantList> many;
        for (int i = 0; i < 120; ++i)
            many.append({QStringLiteral("Дверь %1").arg(i / 10, 2, 10, QLatin1Char('0')), 0, "Сборка", 0, 1.0, 1});
        const Pages p = layOut(Form17->layout(), table({"nom", "naimen", "vid", "color", "mass", "kolvo"}, many));
        // 120 details plus their group bands must overflow one page for the checks below to mean
        // anything.
        QVERIFY(p.count > 1);
        QCOMPARE(bandTexts(p, "page").size(), p.count);
        QCOMPARE(bandTexts(p, "page").last(), QStringLiteral("Стр. %1").arg(p.count));
        QCOMPARE(bandTexts(p, "header").size(), 1);          // the header starts the report only
        // No band may reach past the page body; 1e-6 mm allows for floating-point sums of heights.
        for (const PlacedBand &b : p.bands)
            QVERIFY2(b.top + b.height <= p.body.height() + 1e-6, qPrintable(b.kind));
        // 120 rows of mass 1.0 and kolvo 1 give 120 and 120, with the mass printed without
        // decimals.
        QCOMPARE(bandTexts(p, "summary"), QStringList{"Итого:|120|120"});
        // The summary comes last, so it must land on the final page.
        QVERIFY(p.textsOfPage(p.count).contains(QStringLiteral("Итого:")));
    }

    // The time sheet: landscape, header on every page, row totals over all
    // 31 columns, a 30-day month's last column as the data holds it.
    void timeSheet()
    {
        Form15->QRLabel33 = monthHeading(4, 2021);
        QCOMPARE(Form15->QRLabel33, QStringLiteral("Апрель 2021 г."));
        // fio followed by sd1 to sd31 makes 32 columns.
        QStringList fields{"fio"};
        for (int d = 1; d <= 31; ++d)
            fields.append(QStringLiteral("sd%1").arg(d));
        QList<QVariantList> rows;
        // Each day is 8 hours except days 7, 14, 21 and 28 and the 31st, so 26 working days give
        // 208.
        for (int w = 0; w < 60; ++w) {
            QVariantList row{QStringLiteral("Работник %1").arg(w)};
            for (int d = 1; d <= 31; ++d)
                row.append(d == 31 ? 0.0 : (d % 7 == 0 ? 0.0 : 8.0));
            rows.append(row);
        }
        // Index 31 is sd31, because index 0 holds fio.
        rows[0][31] = 4.0;                                   // 31st of a 30-day month, as stored
        const Layout l = Form15->layout();
        QCOMPARE(l.orientation, QPageLayout::Landscape);
        const Pages p = layOut(l, table(fields, rows));
        QVERIFY(p.count > 1);
        // Unlike the other reports, the time sheet repeats its header on every page.
        QCOMPARE(bandTexts(p, "header").size(), p.count);
        // The header texts are the heading, the day numbers 1 to 31 and "Итого": 33 in all.
        const QStringList header = bandTexts(p, "header").first().split('|');
        QCOMPARE(header.first(), QStringLiteral("Апрель 2021 г."));
        QCOMPARE(header.at(1), QStringLiteral("1"));
        QCOMPARE(header.at(31), QStringLiteral("31"));
        QCOMPARE(header.last(), QStringLiteral("Итого"));
        const QStringList first = bandTexts(p, "detail").first().split('|');
        QCOMPARE(first.size(), 33);
        // A zero day prints as "0", not blank, and hours print without decimals.
        QCOMPARE(first.at(7), QStringLiteral("0"));
        QCOMPARE(first.at(31), QStringLiteral("4"));
        QCOMPARE(first.last(), QStringLiteral("212"));     // 26 working days × 8 and the 4 of the 31st
        // The second worker has no hours on the 31st: 26 × 8 = 208.
        QCOMPARE(bandTexts(p, "detail").at(1).split('|').last(), QStringLiteral("208"));
    }

    // The title the report screen writes, with the period's end, fits the
    // line it is printed on (nothing is cut off with "..."), and no column
    // title shares that line; the time sheet's heading likewise.
    void titleHoldsTheWholePeriod_data()
    {
        // The form number chooses the report in the switch below; any number not listed falls to
        // Form25.
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("title");
        const QString period = QStringLiteral(" за период с 01.11.2026 по 01.12.2026");
        QTest::newRow("by workers") << 16 << QStringLiteral("   Отчет по рабочим") + period;
        QTest::newRow("by products") << 17 << QStringLiteral("   Отчет по продукции") + period;
        QTest::newRow("detailed by workers") << 20 << QStringLiteral("   Детальный отчет по рабочим") + period;
        QTest::newRow("detailed by products") << 21 << QStringLiteral("   Детальный отчет по продукции") + period;
        QTest::newRow("detailed by requests") << 25 << QStringLiteral("   Детальный отчет по заявкам") + period;
        QTest::newRow("time sheet") << 15
            << QStringLiteral("Данные за: ") + monthHeading(9, 2026) + timeSheetScope();
    }
    void titleHoldsTheWholePeriod()
    {
        QFETCH(int, form);
        QFETCH(QString, title);
        Layout l;
        switch (form) {
        // The title is assigned before layout() is called, so the header band is built with that
        // exact text.
        case 15: Form15->QRLabel33 = title; l = Form15->layout(); break;
        case 16: Form16->QRLabel1 = title; l = Form16->layout(); break;
        case 17: Form17->QRLabel1 = title; l = Form17->layout(); break;
        case 20: Form20->QRLabel1 = title; l = Form20->layout(); break;
        case 21: Form21->QRLabel1 = title; l = Form21->layout(); break;
        default: Form25->QRLabel1 = title; l = Form25->layout(); break;
        }
        // One field and no rows: only the header band matters here.
        const Pages p = layOut(l, table({"fio"}, {}));
        const PlacedBand &header = p.bands.first();
        QCOMPARE(header.kind, QStringLiteral("header"));
        // indexOf needs an exact match, so a title cut short with "..." would not be found and the
        // check fails.
        const int at = int(header.texts.indexOf(title));
        QVERIFY2(at >= 0, "the title is printed as written");
        // items is indexed in step with texts, so the same index gives the title's box.
        const Item &t = header.items[at];
        // Text width in mm at the printed font (drawn at 300 dpi).
        QImage page(10, 10, QImage::Format_RGB32);
        // 300/0.0254 ≈ 11811 dots per metre gives the image 300 dpi, so the font metrics below are
        // in 300-dpi pixels.
        page.setDotsPerMeterX(qRound(300 / 0.0254));
        page.setDotsPerMeterY(qRound(300 / 0.0254));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(l.fontPoints);
        font.setBold(t.bold);
        // Pixels are turned into millimetres by dividing by 300/25.4 ≈ 11.81; for example 1181 px
        // is 100 mm.
        const double textMm = QFontMetricsF(font, &page).horizontalAdvance(title) / (300 / 25.4);
        QVERIFY2(textMm <= t.width, qPrintable(QStringLiteral("%1 mm of text in %2 mm").arg(textMm).arg(t.width)));
        QVERIFY(t.left + t.width <= p.body.width() + 0.01);
        // An item of zero height ends where the band ends.
        const double titleBottom = t.height > 0 ? t.top + t.height : header.height;
        // Every other header item must start below the title's bottom edge, so no column title
        // sits on the title's line.
        for (int i = 0; i < header.items.size(); ++i) {
            const Item &other = header.items[i];
            if (i == at)
                continue;
            QVERIFY2(other.top >= titleBottom, qPrintable(header.texts[i] + QStringLiteral(" shares the title's line")));
        }
    }

    void pdfHasThePages()
    {
        QTemporaryDir dir;
        QList<QVariantList> many;
        for (int i = 0; i < 120; ++i)
            many.append({QStringLiteral("Дверь %1").arg(i / 10), 0, "Сборка", 0, 1.0, 1});
        const Table rows = table({"nom", "naimen", "vid", "color", "mass", "kolvo"}, many);
        const int pages = layOut(Form17->layout(), rows).count;
        const QString file = dir.filePath(QStringLiteral("r.pdf"));
        QVERIFY(saveAsPdf(file, Form17->layout(), rows));
        QFile pdf(file);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        // Each page object is counted by "/Type /Page" followed by a line break; the "/Type
        // /Pages" tree node does not match, because "s" follows "Page" there.
        QCOMPARE(int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r")), pages);
    }

    // The preview draws only the pages in sight, and a page it draws is the
    // page the PDF gets: same count, same texts (group sums included).
    void previewDrawsOnlyPagesInSightAsPrinted()
    {
        QList<QVariantList> many;
        // 600 rows in 60 groups of 10; naimen cycles 0, 1, 2 so kinds vary, and kolvo is the row
        // index so sums differ from page to page.
        for (int i = 0; i < 600; ++i)
            many.append({QStringLiteral("Дверь %1").arg(i / 10), i % 3, "Сборка", 0, 1.5, i});
        const Table rows = table({"nom", "naimen", "vid", "color", "mass", "kolvo"}, many);
        const Layout layout = Form17->layout();
        const Pages pages = layOut(layout, rows);
        // At least ten pages, so a preview that drew every page would show in the drawnPages
        // count.
        QVERIFY(pages.count >= 10);

        QTemporaryDir dir;
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(dir.filePath(QStringLiteral("r.pdf")));
        QList<QStringList> printed;
        // print fills printed with one list of texts per page, in page order.
        print(pdf, layout, pages, &printed);
        QCOMPARE(printed.size(), pages.count);

        // The preview's layout leaves the texts until a page is drawn.
        const Pages later = layOut(layout, rows, Texts::WhenDrawn);
        QCOMPARE(later.count, pages.count);
        PreviewDialog preview(layout, later);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        // repaint() paints at once, so drawnPages reflects what the viewport has shown so far.
        preview.view()->viewport()->repaint();
        QCOMPARE(preview.pageCount(), pages.count);
        const QList<int> first = preview.view()->drawnPages();
        // On opening, only page 1 and at most one more page are in sight.
        QVERIFY2(!first.isEmpty() && first.first() == 1 && first.size() <= 2,
                 qPrintable(QStringLiteral("drawn: %1").arg(first.size())));

        // The first, a middle and the last page cover both group sums and the summary.
        for (int page : {1, 7, pages.count}) {
            preview.view()->showPage(page);
            preview.view()->viewport()->repaint();
            QCOMPARE(preview.view()->currentPage(), page);
            // A page drawn late must match the printed page and the eager layout word for word.
            QCOMPARE(preview.view()->drawnTexts(page), printed[page - 1]);
            QCOMPARE(preview.view()->drawnTexts(page), pages.textsOfPage(page));
        }
        // Visiting three pages must not draw every page.
        QVERIFY(preview.view()->drawnPages().size() < pages.count);
    }
};

QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
