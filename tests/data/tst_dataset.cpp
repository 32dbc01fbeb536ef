// Datasets held in memory: cursor, field conversions, client-side sort and
// filter, like patterns built from typed text.

#include "data/dataset.h"

#include <QSignalSpy>
#include <QtTest>

using namespace data;

namespace {

// id, name, qty, d, ts, flag
std::shared_ptr<ResultSet> sampleRows()
{
    // The seven rows have ids 1 to 5, then 10 and 11, so a text comparison of ids would put 10 and
    // 11 before 2. Numbers, dates, timestamps and flags are handed over as text, so every typed
    // reading in these tests comes from Dataset converting that text. Row 3 has no date or
    // timestamp, and row 5 has no name.
    auto rs = std::make_shared<ResultSet>();
    // Each call appends one column, so the call order fixes the column index; visibleIds depends
    // on id staying column 0.
    auto col = [&](const char *n, FieldType t) {
        ResultSet::Column c;
        c.name = n;
        c.type = t;
        rs->columns.push_back(c);
    };
    col("id", FieldType::Integer);
    col("name", FieldType::Text);
    col("qty", FieldType::Numeric);
    col("d", FieldType::Date);
    col("ts", FieldType::DateTime);
    col("flag", FieldType::Boolean);
    // A default QVariant is read back as null, as fieldDates checks for the date of row 3.
    const QVariant null;
    rs->appendRow({1, "Болт", "12.500000", "2026-01-05", "2026-01-05 10:11:12", "1"});
    rs->appendRow({2, "гайка", "3.000000", "2025-12-31", "2025-12-31 23:59:59", "0"});
    rs->appendRow({3, "Шайба 50%", "100", null, null, "t"});
    rs->appendRow({4, "O'Neil_x", "-2.5", "2026-02-01", "2026-02-01 00:00:00", "false"});
    rs->appendRow({5, null, "0", "2024-06-30", "2024-06-30 08:00:00", "0"});
    rs->appendRow({10, "болт длинный", "25", "2026-01-05", "2026-01-05 09:00:00", "1"});
    rs->appendRow({11, "back\\slash", "9.99", "2026-03-01", "2026-03-01 12:00:00", "0"});
    return rs;
}

// Walks the visible rows by zero-based index, so the result shows the current filter and sort;
// RecNo, by contrast, counts from 1.
QList<int> visibleIds(const Dataset &ds)
{
    QList<int> ids;
    for (int r = 0; r < ds.RecordCount(); ++r) ids << ds.FieldAt(r, 0).AsInteger();
    return ids;
}

} // namespace

class TestDataset : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a one-based record number and a field name, then the expected text, integer,
    // float and display forms. The display form uses a decimal comma and dd.MM.yyyy dates.
    // "12.500000" reads back as "12.5", -2.5 truncates to -2, and the flag text "t" reads as 1.
    // The last row asks for "ID" on record 6 (id 10), so field names are matched regardless of
    // case.
    void fields_data()
    {
        QTest::addColumn<int>("recNo");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("asString");
        QTest::addColumn<int>("asInteger");
        QTest::addColumn<double>("asFloat");
        QTest::addColumn<QString>("display");
        QTest::newRow("numeric zeros dropped") << 1 << "qty" << "12.5" << 12 << 12.5 << "12,5";
        QTest::newRow("numeric whole") << 2 << "qty" << "3" << 3 << 3.0 << "3";
        QTest::newRow("negative truncated") << 4 << "qty" << "-2.5" << -2 << -2.5 << "-2,5";
        QTest::newRow("bool 1") << 1 << "flag" << "1" << 1 << 1.0 << "1";
        QTest::newRow("bool t") << 3 << "flag" << "1" << 1 << 1.0 << "1";
        QTest::newRow("bool false") << 4 << "flag" << "0" << 0 << 0.0 << "0";
        QTest::newRow("date") << 1 << "d" << "2026-01-05" << 0 << 0.0 << "05.01.2026";
        QTest::newRow("timestamp") << 1 << "ts" << "2026-01-05 10:11:12" << 0 << 0.0 << "05.01.2026 10:11:12";
        QTest::newRow("null text") << 5 << "name" << "" << 0 << 0.0 << "";
        QTest::newRow("null date") << 3 << "d" << "" << 0 << 0.0 << "";
        QTest::newRow("integer") << 6 << "ID" << "10" << 10 << 10.0 << "10";
    }
    // For date and timestamp fields the table puts 0 in the integer and float columns only as
    // filler, so those two checks are skipped for them.
    void fields()
    {
        QFETCH(int, recNo);
        QFETCH(QString, field);
        QFETCH(QString, asString);
        QFETCH(int, asInteger);
        QFETCH(double, asFloat);
        QFETCH(QString, display);
        Dataset ds(nullptr);
        ds.OpenWith(sampleRows());
        ds.SetRecNo(recNo);
        const Field f = ds.FieldByName(field);
        QCOMPARE(f.AsString(), asString);
        QCOMPARE(f.DisplayText(), display);
        if (f.DataType() != FieldType::Date && f.DataType() != FieldType::DateTime) {
            QCOMPARE(f.AsInteger(), asInteger);
            QCOMPARE(f.AsFloat(), asFloat);
        }
    }

    // OpenWith leaves the cursor on record 1 (id 1). A date read as a date-time gets midnight, and
    // qty's Value is the double 12.5, not its text. Record 3 has a null date, which reads as an
    // invalid QDate. An unknown field name throws, and so does reading a non-numeric text as an
    // integer; neither returns 0.
    void fieldDates()
    {
        Dataset ds(nullptr);
        ds.OpenWith(sampleRows());
        QCOMPARE(ds.FieldByName("d").AsDate(), QDate(2026, 1, 5));
        QCOMPARE(ds.FieldByName("ts").AsDateTime(), QDateTime(QDate(2026, 1, 5), QTime(10, 11, 12)));
        QCOMPARE(ds.FieldByName("d").AsDateTime(), QDateTime(QDate(2026, 1, 5), QTime(0, 0)));
        QCOMPARE(ds.FieldByName("qty").Value(), QVariant(12.5));
        ds.SetRecNo(3);
        QVERIFY(ds.FieldByName("d").IsNull());
        QVERIFY(!ds.FieldByName("d").AsDate().isValid());
        QVERIFY_THROWS_EXCEPTION(DbError, ds.FieldByName("nosuch"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds.FieldByName("name").AsInteger());   // "Шайба 50%"
    }

    // A dataset that was never opened reports RecNo 0 and Eof. An open dataset with columns but no
    // rows is both Eof and Bof, and its fields read as 0 or empty text instead of throwing.
    void emptyAndClosed()
    {
        Dataset ds(nullptr);
        QVERIFY(!ds.Active());
        QCOMPARE(ds.RecNo(), 0);
        QVERIFY(ds.Eof());
        auto rs = ResultSet::withColumns({"id", "id_person"});
        ds.OpenWith(rs);
        QVERIFY(ds.IsEmpty());
        QVERIFY(ds.Eof() && ds.Bof());
        QCOMPARE(ds.RecNo(), 0);
        // An empty answer reads as 0 / empty text (user lookup of an unknown login).
        QCOMPARE(ds.FieldByName("id").AsInteger(), 0);
        QCOMPARE(ds.FieldByName("id_person").AsString(), QString());
    }

    // OpenWith emits rowsChanged once and puts the cursor on record 1. Stepping Next past the last
    // record sets Eof while RecNo stays 7, and Prior from the first record sets Bof while RecNo
    // stays 1. SetRecNo(100) is clamped to 7, and cursorMoved carries the new record number.
    void cursor()
    {
        Dataset ds(nullptr);
        QSignalSpy moved(&ds, &Dataset::cursorMoved);
        QSignalSpy changed(&ds, &Dataset::rowsChanged);
        ds.OpenWith(sampleRows());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ds.RecNo(), 1);
        QVERIFY(!ds.Eof());
        int n = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) ++n;
        QCOMPARE(n, 7);
        QCOMPARE(ds.RecNo(), 7);
        ds.Prior();
        QCOMPARE(ds.RecNo(), 6);
        QVERIFY(!ds.Eof() && !ds.Bof());
        ds.First();
        ds.Prior();
        QVERIFY(ds.Bof());
        QCOMPARE(ds.RecNo(), 1);
        ds.SetRecNo(100);
        QCOMPARE(ds.RecNo(), 7);
        moved.clear();
        ds.SetRecNo(2);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.first().first().toInt(), 2);
        // With the third argument true, the match ignores case: "ГАЙКА" finds "гайка". With the
        // fourth argument true, a partial text matches: "Шай" finds "Шайба 50%". The number 25
        // finds the qty text "25". When nothing is found, the cursor stays where it was.
        QVERIFY(ds.Locate("name", "ГАЙКА", true));
        QCOMPARE(ds.FieldByName("id").AsInteger(), 2);
        QVERIFY(ds.Locate("qty", 25));
        QCOMPARE(ds.FieldByName("id").AsInteger(), 10);
        QVERIFY(ds.Locate("name", "Шай", false, true));
        QCOMPARE(ds.FieldByName("id").AsInteger(), 3);
        QVERIFY(!ds.Locate("name", "нет такого"));
        QCOMPARE(ds.FieldByName("id").AsInteger(), 3);      // stays
    }

    // qty sorts as numbers: -2.5, 0, 3, 9.99, 12.5, 25, 100 gives ids 4, 5, 2, 11, 1, 10, 3. For
    // "d ASC, id DESC", the null date of id 3 comes first, then 2024-06-30 (id 5) and 2025-12-31
    // (id 2). Ids 10 and 1 share 2026-01-05 and fall back to id descending. "[flag] desc" puts the
    // true rows 1, 3, 10 first.
    void sort_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("numbers numerically") << "qty" << QList<int>{4, 5, 2, 11, 1, 10, 3};
        QTest::newRow("desc") << "qty DESC" << QList<int>{3, 10, 1, 11, 2, 5, 4};
        QTest::newRow("dates, nulls first") << "d ASC, id DESC" << QList<int>{3, 5, 2, 10, 1, 4, 11};
        QTest::newRow("timestamps desc") << "ts desc" << QList<int>{11, 4, 1, 10, 2, 5, 3};
        QTest::newRow("id text-like numbers") << "id desc" << QList<int>{11, 10, 5, 4, 3, 2, 1};
        QTest::newRow("bracketed") << "[flag] desc, [id]" << QList<int>{1, 3, 10, 2, 4, 5, 11};
        QTest::newRow("none") << "" << QList<int>{1, 2, 3, 4, 5, 10, 11};
    }
    // Sort() must return the text exactly as it was set, including its case and brackets.
    void sort()
    {
        QFETCH(QString, sort);
        QFETCH(QList<int>, ids);
        Dataset ds(nullptr);
        ds.OpenWith(sampleRows());
        ds.SetSort(sort);
        QCOMPARE(visibleIds(ds), ids);
        QCOMPARE(ds.Sort(), sort);
    }

    // The filter keeps names containing б or г in any case, plus the null name: ids 1, 2, 3, 10
    // and 5.
    void sortText()
    {
        Dataset ds(nullptr);
        ds.OpenWith(sampleRows());
        ds.SetFilter("name like '%б%' or name like '%г%' or name is null");
        ds.SetFiltered(true);
        ds.SetSort("name");
        // NULL first, then case-insensitive: Болт, болт длинный, гайка, Шайба.
        QCOMPARE(visibleIds(ds), (QList<int>{5, 1, 10, 2, 3}));
        ds.SetSort("name DESC");
        QCOMPARE(visibleIds(ds), (QList<int>{3, 2, 10, 1, 5}));
        // An unknown column, or a direction other than ASC or DESC, throws DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.SetSort("nosuch"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds.SetSort("name sideways"));
        QCOMPARE(ds.Sort(), QString("name DESC"));               // a bad sort changes nothing
    }

    // Each case lists the ids, in row order, of the seven names below that the typed text should
    // match. Е and ё match each other in either case, but й does not match и.
    void searchTreatsYoAsYe_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("е finds ё") << "ежик" << QList<int>{1, 2, 3};
        QTest::newRow("ё finds е") << "ЁЖИК" << QList<int>{1, 2, 3};
        QTest::newRow("inside a word") << "%зелен%" << QList<int>{4, 5};
        QTest::newRow("other letters stay apart") << "%ж%к%" << QList<int>{1, 2, 3};
        QTest::newRow("й is not и") << "йод" << QList<int>{6};
    }
    // Plain typed text gets a trailing % added, so it searches by prefix; text that already ends
    // in % is used as it stands.
    void searchTreatsYoAsYe()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, ids);
        auto rs = std::make_shared<ResultSet>();
        ResultSet::Column id, name;
        id.name = "id";
        id.type = FieldType::Integer;
        name.name = "name";
        rs->columns = {id, name};
        // The names get ids 1 to 7 in this order.
        const char *names[] = {"Ёжик", "ежик в тумане", "ЕЖИК", "Зелёный", "зеленый", "Йод", "иод"};
        for (int i = 0; i < 7; ++i) rs->appendRow({i + 1, QString::fromUtf8(names[i])});
        Dataset ds(nullptr);
        ds.OpenWith(rs);
        ds.SetFilter("name like '" + typed + (typed.endsWith('%') ? "'" : "%'"));
        ds.SetFiltered(true);
        QCOMPARE(visibleIds(ds), ids);
    }

    // Rows given through OpenWith cannot be read again, so Refresh throws instead of doing
    // nothing.
    void refreshWithoutStatementSaysWhy()
    {
        // Rows handed over, no connection: nothing to read them again from.
        Dataset ds(nullptr);
        ds.OpenWith(sampleRows());
        QVERIFY_THROWS_EXCEPTION(DbError, ds.Refresh());
    }

    // Sorting by qty, then by id, then by qty again must still give the qty order. After reopening
    // with an eighth row whose qty is -100, the qty sort is still in force and the new row comes
    // first. This shows the order kept for qty was worked out again for the new rows.
    void sortFollowsChangedRows()
    {
        // The order worked out for a column is kept between sorts, but not
        // past a change of the rows.
        Dataset ds(nullptr);
        ds.OpenWith(sampleRows());
        ds.SetSort("qty");
        ds.SetSort("id desc");
        ds.SetSort("qty");
        QCOMPARE(visibleIds(ds), (QList<int>{4, 5, 2, 11, 1, 10, 3}));
        auto more = sampleRows();
        more->appendRow({12, "new", "-100", QVariant(), QVariant(), "0"});
        ds.OpenWith(more);
        QCOMPARE(ds.Sort(), QString("qty"));
        QCOMPARE(visibleIds(ds), (QList<int>{12, 4, 5, 2, 11, 1, 10, 3}));
    }

    // The test replaces Болт with Ящик in record 1 but keeps the row count the same, so only a
    // fresh sort can move id 1 to the end of the Cyrillic names.
    void sortFollowsChangedTextsOfAsManyRows()
    {
        // Opened again with as many rows, but one text changed: the order
        // kept from before does not stand.
        Dataset ds(nullptr);
        ds.OpenWith(sampleRows());
        ds.SetSort("name");
        ds.Close();
        auto changed = sampleRows();
        changed->replaceRow(0, {1, "Ящик", "12.500000", "2026-01-05", "2026-01-05 10:11:12", "1"});
        ds.OpenWith(changed);
#ifdef _WIN32
        // Windows' own collation puts Latin letters before Cyrillic in every
        // locale; the server's Russian ICU order (and Qt's ICU collator on
        // Linux) puts Cyrillic first. Only columns that mix the two differ.
        QEXPECT_FAIL("", "Windows orders Latin before Cyrillic", Abort);
#endif
        // Null name first (5), then Cyrillic in case-insensitive order: болт длинный, гайка,
        // Шайба, Ящик. The Latin names back\slash (11) and O'Neil_x (4) come last. On Windows, the
        // expected failure with Abort ends the test here.
        QCOMPARE(visibleIds(ds), (QList<int>{5, 10, 2, 3, 1, 11, 4}));
        ds.Close();
        ds.OpenWith(sampleRows());
        QCOMPARE(visibleIds(ds), (QList<int>{5, 1, 10, 2, 3, 11, 4}));
    }

    // The statement's own order by name is declared as the server order. A sort equal to that
    // order leaves the rows as they came, even though the client's order would differ. Any other
    // sort, or any other statement text, is sorted on the client.
    void serverOrderTrustedForItsStatementOnly()
    {
        // Rows said to come ordered by name stand as they came while the
        // sort asked for is that order, the statement is the one it was
        // said for and nothing was posted; otherwise the client sorts.
        Dataset ds(nullptr);
        ds.SetSQL("select * from t order by lower(name) collate \"ru-RU-x-icu\" nulls first");
        ds.SetServerOrder("name");
        const QList<int> asSent{1, 2, 3, 4, 5, 10, 11};
        const QList<int> sorted{5, 1, 10, 2, 3, 11, 4};
        ds.OpenWith(sampleRows());
        ds.SetSort("name");
        QCOMPARE(visibleIds(ds), asSent);
        ds.SetSort("name desc");
#ifdef _WIN32
        // Windows' own collation puts Latin letters before Cyrillic in every
        // locale; the server's Russian ICU order (and Qt's ICU collator on
        // Linux) puts Cyrillic first. Only columns that mix the two differ.
        QEXPECT_FAIL("", "Windows orders Latin before Cyrillic", Abort);
#endif
        // This is the client order by name, reversed.
        QCOMPARE(visibleIds(ds), (QList<int>{4, 11, 3, 2, 10, 1, 5}));
        ds.SetSort("name");
        QCOMPARE(visibleIds(ds), asSent);
        // Changing the statement text drops the trust in the server order, so the reopened rows
        // come out in client order.
        ds.SetSQL("select * from t");
        ds.OpenWith(sampleRows());
        QCOMPARE(visibleIds(ds), sorted);
    }

    // Sorting moves the current record but keeps it current: id 4 has the smallest qty, so "qty
    // desc" puts it at record 7. A filter applies at once while filtering is on. If the current
    // record stays visible, the cursor stays on it; if the record is hidden, the cursor goes to
    // record 1, which is id 3 (qty 100).
    void sortKeepsRecord()
    {
        Dataset ds(nullptr);
        ds.OpenWith(sampleRows());
        QVERIFY(ds.Locate("id", 4));
        ds.SetSort("qty desc");
        QCOMPARE(ds.FieldByName("id").AsInteger(), 4);
        QCOMPARE(ds.RecNo(), 7);
        ds.SetFilter("qty < 10");
        ds.SetFiltered(true);
        QCOMPARE(ds.FieldByName("id").AsInteger(), 4);           // still visible: kept
        ds.SetFilter("qty > 10");
        QCOMPARE(ds.RecNo(), 1);                                 // gone: first row
        QCOMPARE(ds.FieldByName("id").AsInteger(), 3);
    }

    // "and" binds tighter than "or": id 2 has flag 0, so only id 1 passes. A date-only literal
    // compared with a timestamp means midnight. Id 10 (09:00) fails "> 09:30". Null names pass
    // neither "like" nor "not like", nor "<>". "= null" behaves like "is null". A like on qty
    // matches its text form "12.5".
    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("numeric compare") << "qty > 10" << QList<int>{1, 3, 10};
        QTest::newRow("numeric decimal comma") << "qty = '12,5'" << QList<int>{1};
        QTest::newRow("negative number") << "qty<-1" << QList<int>{4};
        QTest::newRow("text equal any case") << "name = 'ГАЙКА'" << QList<int>{2};
        QTest::newRow("text not equal") << "name <> 'болт'" << QList<int>{2, 3, 4, 10, 11};
        QTest::newRow("like prefix cyrillic case") << "name like 'БОЛ%'" << QList<int>{1, 10};
        QTest::newRow("like anywhere") << "name like '%ай%'" << QList<int>{2, 3};
        QTest::newRow("like single char") << "name like 'б_лт'" << QList<int>{1};
        QTest::newRow("like escaped percent") << "name like '%50\\%'" << QList<int>{3};
        QTest::newRow("like escaped underscore") << "name like '%\\_%'" << QList<int>{4};
        QTest::newRow("like quote inside") << "name like 'o''%'" << QList<int>{4};
        QTest::newRow("like backslash") << "name like '%\\\\%'" << QList<int>{11};
        QTest::newRow("not like") << "name not like '%о%'" << QList<int>{2, 3, 4, 11};   // Latin O is not Cyrillic о
        QTest::newRow("and binds tighter") << "id = 1 or id = 2 and flag = 1" << QList<int>{1};
        QTest::newRow("parentheses") << "(id = 1 or id = 2) and flag = 0" << QList<int>{2};
        QTest::newRow("not") << "not (flag = 1) and id < 5" << QList<int>{2, 4};
        QTest::newRow("bool words") << "flag = 'true'" << QList<int>{1, 3, 10};
        QTest::newRow("date iso") << "d >= '2026-01-05'" << QList<int>{1, 4, 10, 11};
        QTest::newRow("date russian") << "d < '01.01.2026'" << QList<int>{2, 5};
        QTest::newRow("timestamp vs date") << "ts >= '2026-01-05' and ts < '2026-01-06'" << QList<int>{1, 10};
        QTest::newRow("timestamp russian with time") << "ts > '05.01.2026 09:30'" << QList<int>{1, 4, 11};
        QTest::newRow("timestamp iso with seconds") << "ts <= '2026-01-05 09:00:00'" << QList<int>{2, 5, 10};
        QTest::newRow("is null") << "name is null" << QList<int>{5};
        QTest::newRow("= null") << "d = null" << QList<int>{3};
        QTest::newRow("is not null") << "d is not null and qty <= 3" << QList<int>{2, 4, 5};
        QTest::newRow("keywords any case, brackets") << "[qty] > 0 AND Name Like 'Ш%'" << QList<int>{3};
        QTest::newRow("numeric like") << "qty like '12.5'" << QList<int>{1};
        QTest::newRow("blank") << "   " << QList<int>{1, 2, 3, 4, 5, 10, 11};
    }
    // Setting a filter alone hides nothing; rows drop out only when SetFiltered(true) is called,
    // and turning it off shows all seven again.
    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QList<int>, ids);
        Dataset ds(nullptr);
        ds.OpenWith(sampleRows());
        ds.SetFilter(filter);
        QCOMPARE(visibleIds(ds), (QList<int>{1, 2, 3, 4, 5, 10, 11}));   // off until switched on
        ds.SetFiltered(true);
        QCOMPARE(visibleIds(ds), ids);
        ds.SetFiltered(false);
        QCOMPARE(ds.RecordCount(), 7);
    }

    // Every text here must be rejected, including a less-than comparison against null.
    void badFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("unterminated quote") << "name = 'abc";
        QTest::newRow("missing value") << "name like";
        QTest::newRow("missing paren") << "(id = 1";
        QTest::newRow("extra paren") << "id = 1)";
        QTest::newRow("dangling and") << "id = 1 and";
        QTest::newRow("no operator") << "id 1";
        QTest::newRow("bang") << "id ! 1";
        QTest::newRow("unknown field") << "nosuch = 1";
        QTest::newRow("null ordering") << "id < null";
    }
    // The working filter "id < 3" is set first, so the test can check that a rejected text leaves
    // it in place.
    void badFilter()
    {
        QFETCH(QString, filter);
        Dataset ds(nullptr);
        ds.OpenWith(sampleRows());
        ds.SetFilter("id < 3");
        ds.SetFiltered(true);
        try {
            ds.SetFilter(filter);
            QFAIL("no error for a bad filter");
        } catch (const DbError &e) {
            QVERIFY(!e.message().isEmpty());
        }
        // Nothing lost: the previous filter stays in force.
        QCOMPARE(ds.Filter(), QString("id < 3"));
        QCOMPARE(visibleIds(ds), (QList<int>{1, 2}));
    }

    // The typed texts include the like wildcards, quotes, backslashes and filter syntax, all of
    // which must match as plain characters.
    void likeLiteral_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("plain") << "бол";
        QTest::newRow("quote") << "O'";
        QTest::newRow("quote only") << "'";
        QTest::newRow("percent") << "Шайба 50%";
        QTest::newRow("percent only") << "%";
        QTest::newRow("underscore") << "O'Neil_";
        QTest::newRow("underscore only") << "_";
        QTest::newRow("backslash") << "back\\";
        QTest::newRow("brackets and parens") << "a]) or (id = 1";
        QTest::newRow("empty") << "";
    }
    // The expected ids are worked out without Dataset: non-null names whose case-folded text
    // starts with the case-folded typed text. Empty text therefore matches every non-null name.
    // Both likeLiteral inside a hand-built condition and likeCondition must give exactly these
    // rows. "a]) or (id = 1" must therefore stay part of the literal and add no condition.
    void likeLiteral()
    {
        QFETCH(QString, typed);
        auto rows = sampleRows();
        Dataset ds(nullptr);
        ds.OpenWith(rows);
        QList<int> expected;
        // Row index r is also the visible index here, because no sort or filter is active yet.
        for (int r = 0; r < rows->rowCount(); ++r)
            if (!rows->isNull(r, 1) && rows->text(r, 1).toString().toCaseFolded().startsWith(typed.toCaseFolded()))
                expected << ds.FieldAt(r, 0).AsInteger();
        ds.SetFilter("name like '" + Dataset::likeLiteral(typed) + "%'");
        ds.SetFiltered(true);
        QCOMPARE(visibleIds(ds), expected);
        ds.SetFilter(Dataset::likeCondition("name", typed));
        QCOMPARE(visibleIds(ds), expected);
    }

    // A filter and sort set before opening apply when the rows arrive: qty > 5 in descending qty
    // gives 3 (100), 10 (25), 1 (12.5) and 11 (9.99). Close keeps both settings.
    void filterAndSortSurviveReopen()
    {
        Dataset ds(nullptr);
        ds.SetFilter("qty > 5");
        ds.SetFiltered(true);
        ds.SetSort("qty desc");
        ds.OpenWith(sampleRows());
        QCOMPARE(visibleIds(ds), (QList<int>{3, 10, 1, 11}));
        ds.Close();
        QCOMPARE(ds.Filter(), QString("qty > 5"));
        QVERIFY(ds.Filtered());
        ds.OpenWith(sampleRows());
        QCOMPARE(visibleIds(ds), (QList<int>{3, 10, 1, 11}));
        // The screen setting its filter again on showing changes nothing:
        // the cursor stays and the grids are not started over.
        ds.SetRecNo(3);
        QSignalSpy changed(&ds, &Dataset::rowsChanged);
        // Setting the same filter text again emits no rowsChanged and leaves the cursor on record
        // 3 (id 1). A different text emits rowsChanged once.
        ds.SetFilter("qty > 5");
        QCOMPARE(changed.size(), 0);
        QCOMPARE(ds.FieldByName("id").AsInteger(), 1);
        ds.SetFilter("qty > 10");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(visibleIds(ds), (QList<int>{3, 10, 1}));
        // Rows without the filter's field make the open fail loudly.
        QVERIFY_THROWS_EXCEPTION(DbError, ds.OpenWith(ResultSet::withColumns({"other"})));
    }

    // After Edit, SetValue changes the value that is read back. Post throws for these handed-over
    // rows, and Cancel brings back "Болт". SetValue outside Edit throws.
    void readOnlyPost()
    {
        Dataset ds(nullptr);
        ds.OpenWith(sampleRows());
        ds.Edit();
        ds.FieldByName("name").SetValue("x");
        QCOMPARE(ds.FieldByName("name").AsString(), QString("x"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds.Post());
        ds.Cancel();
        QCOMPARE(ds.FieldByName("name").AsString(), QString("Болт"));
        QVERIFY_THROWS_EXCEPTION(DbError, ds.FieldByName("name").SetValue("y"));
    }

    // Parameters are listed once each, in order of first appearance. The '::x' inside quotes and
    // the :: cast are not parameters. Names match regardless of case, so "ok" sets OK. Dates
    // expand to a quoted ISO date and text to a quoted string. New statement text keeps the values
    // of names it still uses and drops the rest.
    void paramsKept()
    {
        Dataset ds(nullptr);
        ds.SetSQL("select * from t where a = :a and b = :OK and c = '::x' and d::date = :a");
        QCOMPARE(ds.ParamNames(), (QStringList{"a", "OK"}));
        ds.SetParam("a", QDate(2026, 12, 12));
        ds.SetParam("ok", "ta");
        QCOMPARE(ds.expandedSQL(),
                 QString("select * from t where a = '2026-12-12' and b = 'ta' and c = '::x' and d::date = '2026-12-12'"));
        ds.SetSQL("select :a");
        QCOMPARE(ds.Param("a"), QVariant(QDate(2026, 12, 12)));
        QVERIFY(!ds.Param("ok").isValid());                      // vanished with the text
    }
};

// QTEST_MAIN supplies main(), which runs every private slot. The moc include is needed because
// this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TestDataset)
#include "tst_dataset.moc"
