// A primary and a synchronous standby made by scripts/db-up and
// scripts/db-standby, the program's connection on a data source naming both:
// the primary stops, the standby is promoted, and the program carries on by
// itself with every save it reported done, nothing half-written, and a
// retry of the interrupted save written once.

#include "common/standby_pair.h"
#include "data/connection.h"
#include "data/errors.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace data;

namespace {
const QString kDsn = QStringLiteral("melvix_failover");
} // namespace

class TestFailover : public QObject {
    Q_OBJECT
    std::unique_ptr<StandbyPair> pair;
    bool ready = false;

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
        MELVIX_START_STANDBY_PAIR(pair, kDsn);
        pair->onPrimary("create table fo_saves (a integer not null); grant all on fo_saves to public");
        ready = true;
    }
    void cleanupTestCase() { pair.reset(); }

    void failoverKeepsEverySaveReportedDone()
    {
        if (!ready) QSKIP("no primary and standby");
        QString odbc;
        {
            QFile f(pair->odbcIni());
            QVERIFY(f.open(QIODevice::ReadOnly));
            odbc = QString::fromUtf8(f.readAll());
        }
        QVERIFY2(odbc.contains("Servername = localhost,localhost"), qPrintable(odbc));
        QVERIFY(odbc.contains("Port = " + pair->primaryPort + ',' + pair->standbyPort));
        QCOMPARE(pair->onPrimary("select sync_state from pg_stat_replication where application_name = 'melvix_standby'"),
                 QString("sync"));

        auto c = connect();
        QVERIFY(c->serverName().endsWith(':' + pair->primaryPort));
        for (int a = 1; a <= 5; ++a) save(*c, a);

        // A save in flight when the primary stops: refused as lost, nothing of it kept.
        QElapsedTimer sincePrimaryStop;
        QString failed;
        try {
            ActionScope action(*c);
            c->execute("insert into fo_saves (a) values (100)");
            c->execute("insert into fo_saves (a) values (101)");
            QVERIFY(pair->script("db-down"));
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
        QVERIFY(pair->script("db-promote"));
        sincePromotion.start();
        // The next action finds the new primary by itself.
        save(*c, 6);
        qInfo("first save %lld ms after the primary's stop, %lld ms after the promotion",
              sincePrimaryStop.elapsed(), sincePromotion.elapsed());
        QVERIFY(c->serverName().endsWith(':' + pair->standbyPort));
        // The retry of the interrupted save writes once.
        {
            ActionScope action(*c);
            for (int a : {100, 101, 102}) c->execute(QStringLiteral("insert into fo_saves (a) values (%1)").arg(a));
            action.commit();
        }
        QCOMPARE(pair->onStandby("select string_agg(a::text, ',' order by a) from fo_saves"),
                 QString("1,2,3,4,5,6,100,101,102"));
        // A program started now, with the dead primary still listed first, connects.
        auto fresh = connect();
        QVERIFY(fresh->serverName().endsWith(':' + pair->standbyPort));
    }
};

QTEST_MAIN(TestFailover)
#include "tst_failover.moc"
