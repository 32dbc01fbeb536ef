// Scopes over shared datasets: the cursor and the borrowed query text and
// filter come back on every way out, the failing one included.

#include "data/dataset.h"
#include "platform/dataset_scope.h"

#include <QtTest>
#include <stdexcept>

namespace {

std::shared_ptr<data::ResultSet> rows(int count)
{
    auto rs = data::ResultSet::withColumns({QStringLiteral("id"), QStringLiteral("s_caption")});
    for (int i = 1; i <= count; ++i)
        rs->appendRow({i, QStringLiteral("Строка %1").arg(i)});
    return rs;
}

} // namespace

class TestDatasetScope : public QObject {
    Q_OBJECT
private slots:
    // The cursor's row comes back after a normal end and after a throw; a
    // list that shrank clamps it; an emptied or closed list is left alone.
    void keepPosition_data()
    {
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<int>("expected");
        QTest::newRow("same rows") << 5 << false << 3;
        QTest::newRow("handler throws") << 5 << true << 3;
        QTest::newRow("list shrank") << 2 << false << 2;
        QTest::newRow("list emptied") << 0 << false << 0;
    }
    void keepPosition()
    {
        QFETCH(int, rowsAfter);
        QFETCH(bool, throws);
        QFETCH(int, expected);
        data::Dataset list(nullptr);
        list.OpenWith(rows(5));
        list.SetRecNo(3);
        try {
            platform::KeepPosition keep(list);
            list.OpenWith(rows(rowsAfter));   // as a reopen does: first row
            if (throws)
                throw std::runtime_error("refused");
        } catch (const std::runtime_error &) {
        }
        QCOMPARE(list.RecNo(), expected);
    }

    // A borrow puts the query text back and closes the dataset it opened,
    // also when opening with the borrowed text fails.
    void borrowedQueryComesBack()
    {
        data::Dataset list(nullptr);   // no connection: every open fails
        list.SetSQL(QStringLiteral("select * from own"));
        bool failed = false;
        try {
            platform::DatasetBorrow borrow(list);
            borrow.useSql(QStringLiteral("select * from borrowed"));
        } catch (const data::DbError &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(list.SQL(), QString("select * from own"));
        QVERIFY(!list.Active());
    }

    // A list narrowed for one showing is left unfiltered, with its own filter
    // text, whatever happened in between; a list that was open stays open.
    void narrowedListComesBackUnfiltered_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("normal end") << false;
        QTest::newRow("handler throws") << true;
    }
    void narrowedListComesBackUnfiltered()
    {
        QFETCH(bool, throws);
        data::Dataset list(nullptr);
        list.SetFilter(QStringLiteral("s_caption like 'Стр%'"));
        list.OpenWith(rows(4));
        try {
            platform::DatasetBorrow borrow(list);
            borrow.narrow(QStringLiteral("id=2"));
            QCOMPARE(list.RecordCount(), 1);
            if (throws)
                throw std::runtime_error("refused");
        } catch (const std::runtime_error &) {
        }
        QVERIFY(list.Active());
        QVERIFY(!list.Filtered());
        QCOMPARE(list.Filter(), QString("s_caption like 'Стр%'"));
        QCOMPARE(list.RecordCount(), 4);
    }

    // Without narrowing, the filter switch is kept as it was.
    void borrowKeepsFilterSwitch()
    {
        data::Dataset list(nullptr);
        list.OpenWith(rows(4));
        list.SetFilter(QStringLiteral("id>2"));
        list.SetFiltered(true);
        {
            platform::DatasetBorrow borrow(list);
            list.SetFiltered(false);
        }
        QVERIFY(list.Filtered());
        QCOMPARE(list.RecordCount(), 2);
    }
};

QTEST_MAIN(TestDatasetScope)
#include "tst_dataset_scope.moc"
