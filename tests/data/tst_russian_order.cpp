// A list sorted on the client stands exactly as the server orders it with
// lower(...) collate "ru-RU-x-icu" (the ORDER BY the big lists use so that
// the client need not sort them on open): ё, letter case, digits, Latin,
// punctuation and NULLs, for texts the client's character table covers and
// for texts it leaves to the collator.

#include "common/testdb.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/filter.h"

#include <QtTest>

using namespace data;

namespace {

QList<int> visibleIds(const Dataset &ds)
{
    QList<int> ids;
    for (int r = 0; r < ds.RecordCount(); ++r) ids << ds.FieldAt(r, 0).AsInteger();
    return ids;
}

QList<int> idsOf(const QString &psqlOutput)
{
    QList<int> ids;
    for (const QString &line : psqlOutput.split(u'\n', Qt::SkipEmptyParts)) ids << line.toInt();
    return ids;
}

// Names as a factory writes them, and near misses of each other.
const QStringList kNames{
    QStringLiteral("Ёлка"), QStringLiteral("елка"), QStringLiteral("Елка"), QStringLiteral("ёлка"), QStringLiteral("Ель"),
    QStringLiteral("ежевика"), QStringLiteral("Ёж"), QStringLiteral("еж"), QStringLiteral("Жук"), QStringLiteral("жук"),
    QStringLiteral("Дверь 10"), QStringLiteral("Дверь 2"), QStringLiteral("Дверь 1"), QStringLiteral("дверь-1"),
    QStringLiteral("Дверь"), QStringLiteral("дверь 1а"), QStringLiteral("10 болтов"), QStringLiteral("2 болта"),
    QStringLiteral("Болт М10"), QStringLiteral("болт м8"), QStringLiteral("Bolt"), QStringLiteral("bolt 2"),
    QStringLiteral("Йод"), QStringLiteral("иод"), QStringLiteral("Ящик"), QStringLiteral("ящик «большой»"),
    QStringLiteral("Ящик (малый)"), QStringLiteral("ящик_малый"), QStringLiteral(""), QStringLiteral(" пробел"),
    QStringLiteral("Щит"), QStringLiteral("Ъ"), QStringLiteral("ь"), QStringLiteral("Эмаль RAL 9003"),
    QStringLiteral("эмаль ral 9003"), QStringLiteral("Эмаль RAL 1015")};

} // namespace

class TestRussianOrder : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<Connection> conn;

    // The rows in the order they were written (by id), sorted on the client.
    QList<int> clientOrder(const QString &sort)
    {
        Dataset ds(conn.get());
        ds.SetSQL(QStringLiteral("select id, name from ro_names order by id"));
        ds.Open();
        ds.SetSort(sort);
        return visibleIds(ds);
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDb>();
        if (!db->available()) return;
        db->psql("create table ro_names (id integer primary key, name text); grant all on ro_names to public");
        conn = std::make_unique<Connection>();
        conn->setConnectionString(db->connectionString());
        conn->open();
    }
    void cleanupTestCase()
    {
        conn.reset();
        db.reset();
    }

    void clientSortEqualsServerOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("byTable");
        // Texts of the client's character table only, then with № (left to
        // the collator), then many made of the awkward pieces.
        QTest::newRow("table characters") << kNames << true;
        QTest::newRow("collator characters")
            << (kNames + QStringList{QStringLiteral("Заявка №12"), QStringLiteral("заявка №2")}) << false;
        const QStringList pieces{"ё", "Ё", "е", "Е", "ж", "Ж", "а", "я", "й", "и", "ь", "ъ", "1", "2", "10", " ", "-",
                                 ".", "«", "»", "a", "B", "z", "_", "(", "–", "RAL"};
        QStringList many;
        quint32 seed = 7;
        for (int i = 0; i < 1500; ++i) {
            QString s;
            seed = seed * 1103515245u + 12345u;
            const int len = int((seed >> 16) % 6);
            for (int k = 0; k < len; ++k) {
                seed = seed * 1103515245u + 12345u;
                s += pieces[int((seed >> 16) % pieces.size())];
            }
            many << s;
        }
        QTest::newRow("made of awkward pieces") << many << true;
    }
    void clientSortEqualsServerOrder()
    {
        MELVIX_REQUIRE_DB(*db);
        QFETCH(QStringList, names);
        QFETCH(bool, byTable);
        if (byTable)
            QVERIFY(russianTableInUse());         // (else this row would test the collator again)
        QString values;
        for (int i = 0; i < names.size(); ++i)
            values += QStringLiteral("%1(%2, '%3')").arg(i ? "," : "").arg(i + 1).arg(QString(names[i]).replace("'", "''"));
        values += QStringLiteral(",(%1, null)").arg(names.size() + 1);
        bool ok = false;
        db->psql("truncate ro_names; insert into ro_names values " + values, &ok);
        QVERIFY(ok);

        const QString byName = QStringLiteral("lower(name) collate \"ru-RU-x-icu\"");
        const QList<int> up = idsOf(db->psql("select id from ro_names order by " + byName + " nulls first, id"));
        const QList<int> down = idsOf(db->psql("select id from ro_names order by " + byName + " desc nulls last, id"));
        QCOMPARE(up.size(), names.size() + 1);
        QCOMPARE(clientOrder(QStringLiteral("name")), up);
        QCOMPARE(clientOrder(QStringLiteral("name DESC")), down);
    }
};

QTEST_MAIN(TestRussianOrder)
#include "tst_russian_order.moc"
