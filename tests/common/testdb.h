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
//   MELVIX_REQUIRE_DB(db);                       // no copy: skip, or fail under with-test-db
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
    // Whether login connects to the copy with password (psql, as a user
    // would: the server's own check of the login, its password and rights).
    bool connectsAs(const QString &login, const QString &password) const;

private:
    bool m_ok = false;
    QString m_reason;
    QString m_name;
    QByteArray m_oldOdbcIni;
    bool m_hadOdbcIni = false;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// What a database test does when it has no copy of the database: it skips
// when none was promised (run outside scripts/with-test-db), and fails when
// one was (MELVIX_TEST_DB set) but could not be copied, so that a broken
// set-up never leaves every database test skipped and the run green.
enum class NoDatabase { Skip, Fail };
NoDatabase whenNoDatabase();

#define MELVIX_NO_DB(reason) \
    do { \
        if (whenNoDatabase() == NoDatabase::Fail) QFAIL(qPrintable(reason)); \
        else QSKIP(qPrintable(reason)); \
    } while (0)

// Skips or fails (above) the running test function without its copy.
#define MELVIX_REQUIRE_DB(db) \
    do { if (!(db).available()) MELVIX_NO_DB((db).skipReason()); } while (0)

// Skips a test function that plays a second workstation on a thread of its
// own when it runs as a Windows program under Wine: such a thread, having
// matched a regular expression in Qt, ends in an access violation as it
// exits (Qt's per-thread PCRE2 stack freed through memory mingw-w64's
// emulated thread-local storage has already released). The program's own
// helper threads run no regular expressions; the same races run between two
// processes in the two-workstation test.
#ifdef _WIN32
#define MELVIX_SKIP_THREADED_UNDER_WINE() \
    do { \
        if (qEnvironmentVariableIsSet("WINEPREFIX") || qEnvironmentVariableIsSet("WINELOADER")) \
            QSKIP("a second workstation on a thread crashes at the thread's exit under Wine (mingw-w64 thread-local storage)"); \
    } while (0)
#else
#define MELVIX_SKIP_THREADED_UNDER_WINE() do { } while (0)
#endif
