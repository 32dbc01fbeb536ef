// The test harness's promise of a database: a test without its copy skips
// when no database was promised and fails when one was, so a copy that
// cannot be made (a wrong template, a full disk, a server gone) turns the
// run red instead of skipping every database test.

#include "common/testdb.h"

#include <QtTest>

class TestTestDatabase : public QObject {
    Q_OBJECT

    // Runs body with MELVIX_TEST_DB set to value (unset when null) and puts
    // the variable back afterwards.
    template <class F> void withTemplate(const char *value, F body)
    {
        const bool had = qEnvironmentVariableIsSet("MELVIX_TEST_DB");
        const QByteArray old = qgetenv("MELVIX_TEST_DB");
        if (value)
            qputenv("MELVIX_TEST_DB", value);
        else
            qunsetenv("MELVIX_TEST_DB");
        body();
        if (had)
            qputenv("MELVIX_TEST_DB", old);
        else
            qunsetenv("MELVIX_TEST_DB");
    }

private slots:
    void noPromiseSkips()
    {
        withTemplate(nullptr, [] {
            QCOMPARE(whenNoDatabase(), NoDatabase::Skip);
            TestDb db;
            QVERIFY(!db.available());
            QVERIFY(!db.skipReason().isEmpty());
        });
    }

    // A promised database that cannot be copied: the test fails, saying why.
    void brokenPromiseFails()
    {
        withTemplate("melvix_no_such_template", [] {
            QCOMPARE(whenNoDatabase(), NoDatabase::Fail);
            TestDb db;
            QVERIFY(!db.available());
            QVERIFY(db.skipReason().contains(QStringLiteral("melvix_no_such_template")));
        });
    }
};

QTEST_MAIN(TestTestDatabase)
#include "tst_test_database.moc"
