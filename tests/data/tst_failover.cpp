// A primary and a synchronous standby made by scripts/db-up and
// scripts/db-standby, the program's connection on a data source naming both:
// the primary stops, the standby is promoted, and the program carries on by
// itself with every save it reported done, nothing half-written, and a
// retry of the interrupted save written once.

#include "data/connection.h"
#include "data/errors.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace data;

namespace {

const QString kDsn = QStringLiteral("melvix_failover");

// A port nobody listens on (the kernel's choice, released again).
QString freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return QString::number(ntohs(addr.sin_port));
}

} // namespace

class TestFailover : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QProcessEnvironment env;
    QString primaryPort, standbyPort;
    bool ready = false;
    QString skipReason;

    // Runs one of the project's scripts with the pair's variables.
    bool script(const QString &name, QString *output = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(MELVIX_SOURCE_DIR "/scripts/") + name});
        const bool ok = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        const QString out = QString::fromUtf8(p.readAll());
        if (output) *output = out;
        if (!ok) qWarning("%s: %s", qPrintable(name), qPrintable(out));
        return ok;
    }

    // Superuser SQL on the server whose data folder is given.
    QString superSql(const QString &dataDir, const QString &port, const QString &sql)
    {
        QProcess p;
        QProcessEnvironment e = env;
        e.insert("DB_DIR", dataDir);
        e.insert("DB_PORT", port);
        e.insert("SQL", sql);
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"),
            QStringLiteral(". '" MELVIX_SOURCE_DIR "/scripts/lib/db.sh'; db_psql %1 -At -c \"$SQL\"").arg(kDsn)});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString primaryDir() const { return dir->filePath("primary"); }
    QString standbyDir() const { return dir->filePath("standby"); }

    std::unique_ptr<Connection> connect()
    {
        auto c = std::make_unique<Connection>();
        c->setConnectionString(dataSourceConnectionString(kDsn, "sys", "wadrelu"));
        c->open();
        return c;
    }
    static void save(Connection &c, int a)
    {
        ActionScope action(c);
        c.execute(QStringLiteral("insert into fo_saves (a) values (%1)").arg(a));
        action.commit();
    }

private slots:
    void initTestCase()
    {
        if (!QFile::exists("/usr/lib/postgresql/15/bin/pg_basebackup"))
            QSKIP("PostgreSQL 15 is not installed");
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/melvix-failover.XXXXXX");
        QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadOther | QFileDevice::ExeOther
                                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        primaryPort = freePort();
        standbyPort = freePort();
        while (standbyPort == primaryPort) standbyPort = freePort();
        env = QProcessEnvironment::systemEnvironment();
        env.insert("MELVIX_DB_DIR", primaryDir());
        env.insert("MELVIX_DB_PORT", primaryPort);
        env.insert("MELVIX_DB_NAME", kDsn);
        env.insert("MELVIX_STANDBY_DIR", standbyDir());
        env.insert("MELVIX_STANDBY_PORT", standbyPort);
        env.insert("ODBCINI", dir->filePath("odbc.ini"));
        QVERIFY(script("db-up"));
        QVERIFY(script("db-standby"));
        superSql(primaryDir(), primaryPort,
                 "create table fo_saves (a integer not null); grant all on fo_saves to public");
        qputenv("ODBCINI", QFile::encodeName(dir->filePath("odbc.ini")));
        ready = true;
    }
    void cleanupTestCase()
    {
        if (!dir) return;
        for (const QString &d : {primaryDir(), standbyDir()}) {
            QProcess::execute("bash", {"-c", QStringLiteral(". '" MELVIX_SOURCE_DIR "/scripts/lib/db.sh'; db_stop '%1' immediate").arg(d)});
        }
    }

    void failoverKeepsEverySaveReportedDone()
    {
        if (!ready) QSKIP("no primary and standby");
        QString odbc;
        {
            QFile f(dir->filePath("odbc.ini"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            odbc = QString::fromUtf8(f.readAll());
        }
        QVERIFY2(odbc.contains("Servername = localhost,localhost"), qPrintable(odbc));
        QVERIFY(odbc.contains("Port = " + primaryPort + ',' + standbyPort));
        QCOMPARE(superSql(primaryDir(), primaryPort,
                          "select sync_state from pg_stat_replication where application_name = 'melvix_standby'"),
                 QString("sync"));

        auto c = connect();
        QVERIFY(c->serverName().endsWith(':' + primaryPort));
        for (int a = 1; a <= 5; ++a) save(*c, a);

        // A save in flight when the primary stops: refused as lost, nothing of it kept.
        QElapsedTimer sincePrimaryStop;
        QString failed;
        try {
            ActionScope action(*c);
            c->execute("insert into fo_saves (a) values (100)");
            c->execute("insert into fo_saves (a) values (101)");
            QVERIFY(script("db-down"));
            sincePrimaryStop.start();
            c->execute("insert into fo_saves (a) values (102)");
            action.commit();
        } catch (const DbError &e) {
            failed = e.sqlState();
        }
        QVERIFY(failed.startsWith("08"));
        // Before the promotion there is no server that takes writes: the
        // action says the connection is lost, the program goes on.
        try {
            save(*c, 6);
            QFAIL("a standby took a write");
        } catch (const DbError &e) {
            QVERIFY(e.connectionLost());
        }
        QElapsedTimer sincePromotion;
        QVERIFY(script("db-promote"));
        sincePromotion.start();
        // The next action finds the new primary by itself.
        save(*c, 6);
        qInfo("first save %lld ms after the primary's stop, %lld ms after the promotion",
              sincePrimaryStop.elapsed(), sincePromotion.elapsed());
        QVERIFY(c->serverName().endsWith(':' + standbyPort));
        // The retry of the interrupted save writes once.
        {
            ActionScope action(*c);
            for (int a : {100, 101, 102}) c->execute(QStringLiteral("insert into fo_saves (a) values (%1)").arg(a));
            action.commit();
        }
        QCOMPARE(superSql(standbyDir(), standbyPort, "select string_agg(a::text, ',' order by a) from fo_saves"),
                 QString("1,2,3,4,5,6,100,101,102"));
        // A program started now, with the dead primary still listed first, connects.
        auto fresh = connect();
        QVERIFY(fresh->serverName().endsWith(':' + standbyPort));
    }
};

QTEST_MAIN(TestFailover)
#include "tst_failover.moc"
