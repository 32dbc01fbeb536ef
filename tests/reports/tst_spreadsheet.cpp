// Spreadsheet output: results and messages of open / write / show, and the
// .xlsx read back for values, types, the text format, bold and widths.

#include "platform/messages.h"
#include "platform/testing.h"
#include "reports/spreadsheet.h"
#include "xlsx_reader.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using platform::Seams;
using reports::Spreadsheet;

// Every test starts from init(): enabled seams with no recorded messages, an empty opener log, the
// temporary output folder and a clock frozen at one second, so saved file names are predictable.
class TestSpreadsheet : public QObject {
    Q_OBJECT
private:
    // Shared by every test in the run, so files saved by earlier tests stay in the output folder
    // while later ones save.
    QTemporaryDir dir;
    // Paths handed to the fake opener in place of launching a program; tests compare it with the
    // saved file to prove show opened exactly that file, or nothing.
    QStringList opened;

    // show(true) is the step that produces the file, so savedFile() is read only after it; the
    // path is empty when nothing was written.
    QString saved(Spreadsheet &book)
    {
        book.show(true);
        return book.savedFile();
    }

private slots:
    // Reset runs after enable so message boxes recorded by a previous test cannot satisfy this
    // one's checks.
    void init()
    {
        Seams::enable();
        Seams::reset();
        opened.clear();
        Spreadsheet::setOutputFolder(dir.path());
        Spreadsheet::setOpener([this](const QString &path) { opened.append(path); return true; });
        Spreadsheet::setClock([] { return QDateTime(QDate(2026, 3, 5), QTime(14, 30, 15)); });
    }

    // Empty functions put back the default opener and clock; seams are reset before they are
    // disabled so nothing recorded leaks into later tests.
    void cleanup()
    {
        Spreadsheet::setOpener({});
        Spreadsheet::setClock({});
        Seams::reset();
        Seams::disable();
    }

    // An empty title in a row means no message box is expected at all; otherwise the title and
    // text of the error box are given.
    void resultsAndMessages_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("written") << 1 << 1 << 1 << "abc" << 1 << "" << "";
        // Sheet 2, column 0 and row 0 are all invalid, yet the result is 1 with no box, so empty
        // text returns before the address is checked.
        QTest::newRow("empty text writes nothing") << 2 << 0 << 0 << "" << 1 << "" << "";
        // The book from open() has no sheet 2; a bad sheet number gets its own title, unlike a bad
        // row or column.
        QTest::newRow("sheet that does not exist") << 2 << 3 << 4 << "x" << -1
            << "Ошибочный номер листа Microsoft Excel" << "Ошибка при записи: лист 2, столбец 3, строка 4";
        QTest::newRow("sheet zero") << 0 << 1 << 1 << "x" << -1
            << "Ошибочный номер листа Microsoft Excel" << "Ошибка при записи: лист 0, столбец 1, строка 1";
        QTest::newRow("row zero") << 1 << 1 << 0 << "x" << -1
            << "Ошибка Microsoft Excel" << "Ошибка при записи: лист 1, столбец 1, строка 0";
        // 16384 is the last column an .xlsx sheet has, so 16385 is the first one beyond it.
        QTest::newRow("beyond the last column") << 1 << 16385 << 1 << "x" << -1
            << "Ошибка Microsoft Excel" << "Ошибка при записи: лист 1, столбец 16385, строка 1";
    }
    // Each row is written twice, plain and with all three flags, so the result must match both
    // ways and failing rows leave exactly two boxes.
    void resultsAndMessages()
    {
        QFETCH(int, sheet); QFETCH(int, column); QFETCH(int, row); QFETCH(QString, text);
        QFETCH(int, result); QFETCH(QString, title); QFETCH(QString, message);
        Spreadsheet book;
        QCOMPARE(book.open(), 1);
        QCOMPARE(book.writeCell(sheet, column, row, text), result);
        QCOMPARE(book.writeCell(sheet, column, row, text, true, true, true), result);
        if (title.isEmpty()) {
            QVERIFY(Seams::messages().isEmpty());
        } else {
            QCOMPARE(Seams::messages().size(), 2);
            QCOMPARE(Seams::lastMessage().title, title);
            QCOMPARE(Seams::lastMessage().text, message);
            QCOMPARE(Seams::lastMessage().flags, platform::mb::IconError);
        }
    }

    // Before open() nothing exists: show returns 1 without saving or opening, and a write fails
    // with -1.
    void openAndShowEdges()
    {
        Spreadsheet book;
        QCOMPARE(book.show(true), 1);                  // before any open: nothing
        QVERIFY(book.savedFile().isEmpty());
        QVERIFY(opened.isEmpty());
        QCOMPARE(book.writeCell(1, 1, 1, "x"), -1);   // no workbook yet
        // Cleared so that lastMessage() below comes from open() and not from the failed write.
        Seams::clearMessages();
        // Opening an existing file by path is refused with -1 and a general error box.
        QCOMPARE(book.open(QStringLiteral("/tmp/some.xlsx")), -1);
        QCOMPARE(Seams::lastMessage().text, QStringLiteral("Ошибка открытия файла Microsoft Excel."));
        QCOMPARE(Seams::lastMessage().title, QStringLiteral("Ошибка"));
    }

    // Only A1 passes the second flag and only column 1 gets a width, while the text and bold flags
    // are checked cell by cell.
    void valuesTypesAndFormatsReadBack()
    {
        Spreadsheet book(QStringLiteral("Проверка"));
        QCOMPARE(book.open(), 1);
        book.writeCell(1, 1, 1, QStringLiteral("Наименование"), true, true, true);
        book.writeCell(1, 2, 1, QStringLiteral("12"));
        book.writeCell(1, 3, 1, QStringLiteral("-3,5"));
        book.writeCell(1, 4, 1, QStringLiteral("0.25"), false, false, true);
        book.writeCell(1, 1, 2, QStringLiteral("007"), true, false, false);
        book.writeCell(1, 2, 2, QStringLiteral("007"));
        book.writeCell(1, 3, 2, QStringLiteral("12 шт."));
        book.writeCell(1, 4, 2, QStringLiteral("1,2,3"));
        // The opener receives exactly one path, the saved one.
        const QString file = saved(book);
        QVERIFY(!file.isEmpty());
        QCOMPARE(opened, QStringList{file});
        const xlsxtest::Sheet s = xlsxtest::readSheet(file);
        QVERIFY(s.ok);
        // Expected read-back for one cell: resolved value, whether it is stored as a number, text
        // format "@", bold.
        struct Expect { const char *ref; QString value; bool number; bool asText; bool bold; };
        // "-3,5" is stored as the number -3.5; "007" becomes the number 7 unless written in text
        // format; "12 шт." and "1,2,3" do not parse as one number and stay text.
        const QList<Expect> expected{
            {"A1", "Наименование", false, true, true},
            {"B1", "12", true, false, false},
            {"C1", "-3.5", true, false, false},
            {"D1", "0.25", true, false, true},
            {"A2", "007", false, true, false},
            {"B2", "7", true, false, false},
            {"C2", "12 шт.", false, false, false},
            {"D2", "1,2,3", false, false, false},
        };
        for (const Expect &e : expected) {
            const xlsxtest::Cell c = s.at(QString::fromLatin1(e.ref));
            QVERIFY2(c.value == e.value, qPrintable(QStringLiteral("%1: %2").arg(e.ref, c.value)));
            QVERIFY2(c.isNumber == e.number, e.ref);
            QVERIFY2(c.asText == e.asText, e.ref);
            QVERIFY2(c.bold == e.bold, e.ref);
        }
        // The width is measured in characters, so the header's length is a lower bound; column 2
        // gets no col entry at all.
        QVERIFY(s.widths.value(1) >= QStringLiteral("Наименование").size());   // auto-fitted
        QVERIFY(!s.widths.contains(2));
    }

    // Three books with the same title save within the same frozen second: the second and third get
    // " (2)" and " (3)", and "/" in the title becomes "_".
    void savedNamesNeverOverwrite()
    {
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            Spreadsheet book(QStringLiteral("Выпуск 01.03.2026/01.04.2026"));
            book.open();
            book.writeCell(1, 1, 1, QString::number(i));
            files.append(saved(book));
        }
        QCOMPARE(QFileInfo(files[0]).fileName(), QStringLiteral("Выпуск 01.03.2026_01.04.2026 2026-03-05 14-30-15.xlsx"));
        QCOMPARE(QFileInfo(files[1]).fileName(), QStringLiteral("Выпуск 01.03.2026_01.04.2026 2026-03-05 14-30-15 (2).xlsx"));
        QCOMPARE(QFileInfo(files[2]).fileName(), QStringLiteral("Выпуск 01.03.2026_01.04.2026 2026-03-05 14-30-15 (3).xlsx"));
        // Each file still holds its own A1, so no save replaced an earlier one.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(xlsxtest::readSheet(files[i]).at("A1").value, QString::number(i));
    }

    // When no program can open the file, it is still kept and the last message gives its path with
    // native separators.
    void noSpreadsheetProgramNamesTheFile()
    {
        Spreadsheet::setOpener([](const QString &) { return false; });
        Spreadsheet book;
        book.open();
        book.writeCell(1, 1, 1, QStringLiteral("x"));
        const QString file = saved(book);
        QVERIFY(QFileInfo::exists(file));
        QVERIFY(Seams::lastMessage().text.contains(QDir::toNativeSeparators(file)));
    }

    // A regular file used as the output folder makes creation fail: show still returns 1, but
    // nothing is saved or opened and the open error box is shown.
    void fileThatCannotBeCreated()
    {
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Spreadsheet::setOutputFolder(blocker.fileName());    // a file, not a folder
        Spreadsheet book;
        book.open();
        book.writeCell(1, 1, 1, QStringLiteral("x"));
        QCOMPARE(book.show(true), 1);
        QVERIFY(book.savedFile().isEmpty());
        QVERIFY(opened.isEmpty());
        QVERIFY(Seams::lastMessage().text.startsWith(QStringLiteral("Ошибка открытия файла Microsoft Excel.")));
    }
};

QTEST_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
