#pragma once
// A throwaway copy of the test database for one test (or one test class).
//
// The test harness (scripts/with-test-db) prepares a database holding the
// schema and demo data, names it in MELVIX_TEST_DB, describes it as an ODBC
// data source of the same name in $ODBCINI, and gives superuser access
// through PGHOST/PGPORT/PGUSER/PGPASSWORD. Tests never use that database
// itself (it is the template): TestDb creates a copy with a unique name,
// writes a private odbc.ini whose data source `melvix_test` points at the
// copy, points ODBCINI at it, and drops the copy when it goes away.
//
//   TestDb db;
//   MELVIX_REQUIRE_DB(db);                       // QSKIP when there is no test database
//   conn.setConnectionString(db.connectionString());
//   QCOMPARE(db.psql("select count(*) from ver"), QString("1"));

#include <QString>
#include <QTemporaryDir>
#include <memory>

class TestDb {
public:
    TestDb();
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    bool available() const { return m_ok; }
    QString skipReason() const { return m_reason; }

    QString name() const { return m_name; }          // the copy's database name
    QString dsn() const { return QStringLiteral("melvix_test"); }
    // Data-source form of the connection string for the copy.
    QString connectionString(const QString &login = QStringLiteral("sys"),
                             const QString &password = QStringLiteral("wadrelu")) const;
    // Runs sql as the superuser in the copy; returns the output (unaligned,
    // tuples only, trimmed). ok (when given) tells whether psql succeeded;
    // on failure the output holds psql's error text.
    QString psql(const QString &sql, bool *ok = nullptr) const;

private:
    bool m_ok = false;
    QString m_reason;
    QString m_name;
    QByteArray m_oldOdbcIni;
    bool m_hadOdbcIni = false;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Skips the running test function when no test database is configured.
#define MELVIX_REQUIRE_DB(db) \
    do { if (!(db).available()) QSKIP(qPrintable((db).skipReason())); } while (0)
