#pragma once
// A primary and a standby of the project's demo database, made with the
// project's own scripts (db-up, db-standby) in a folder of the test's, on
// ports nobody else uses, and the data source naming both in an odbc.ini of
// its own (ODBCINI points there once set up). Replication is synchronous
// unless asked otherwise. Stops both servers when it goes. Not on Windows:
// the scripts are the Linux ones.

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class StandbyPair {
public:
    // Synchronous: the primary reports a COMMIT done once the standby has
    // it. Asynchronous: at once, the standby catching up a moment later.
    enum class Replication { Synchronous, Asynchronous };

    explicit StandbyPair(const QString &dataSource, Replication replication = Replication::Synchronous);
    ~StandbyPair();
    StandbyPair(const StandbyPair &) = delete;
    StandbyPair &operator=(const StandbyPair &) = delete;

    // Brings both up; false (with a warning) when a script failed.
    bool setUp();
    // A pair brought up for a test; null with skip set when this machine
    // has no PostgreSQL 15 server tools, null alone when a script failed.
    static std::unique_ptr<StandbyPair> start(const QString &dataSource, QString *skip,
                                              Replication replication = Replication::Synchronous);

    // Runs scripts/<name> with the pair's variables (db-down stops the
    // primary, db-promote promotes the standby); output when given.
    bool script(const QString &name, QString *output = nullptr) const;
    // Stops the primary at once, as a crash or a power cut would (db_stop
    // immediate). scripts/db-down stops it the polite way, which first
    // sends a connected standby all the WAL it has not had yet; here what
    // the standby has not received stays behind.
    bool stopPrimaryAtOnce() const;
    // SQL as the superuser on the primary or the standby: unaligned, tuples
    // only, trimmed.
    QString onPrimary(const QString &sql) const { return superSql(primaryDir(), primaryPort, sql); }
    QString onStandby(const QString &sql) const { return superSql(standbyDir(), standbyPort, sql); }

    QString dataSource() const { return m_dataSource; }
    QString odbcIni() const { return m_dir->filePath(QStringLiteral("odbc.ini")); }
    QString primaryPort, standbyPort;

private:
    QString superSql(const QString &dataDir, const QString &port, const QString &sql) const;
    QString primaryDir() const { return m_dir->filePath(QStringLiteral("primary")); }
    QString standbyDir() const { return m_dir->filePath(QStringLiteral("standby")); }

    QString m_dataSource;
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcessEnvironment m_env;
    bool m_started = false;
};

// In a test's initTestCase (or a test function): brings up the pair into
// `pair` (a std::unique_ptr<StandbyPair>), skips without the server tools,
// fails when a script fails. A StandbyPair::Replication may follow the data
// source.
#define MELVIX_START_STANDBY_PAIR(pair, dataSource, ...) \
    do { \
        QString skip_; \
        (pair) = StandbyPair::start((dataSource), &skip_ __VA_OPT__(, ) __VA_ARGS__); \
        if (!skip_.isEmpty()) QSKIP(qPrintable(skip_)); \
        QVERIFY(pair); \
    } while (0)
