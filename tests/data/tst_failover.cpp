// A primary and a standby made by scripts/db-up and scripts/db-standby, the
// program's connection on a data source naming both: the primary stops, the
// standby is promoted, and the program carries on by itself with every save
// it reported done, nothing half-written, and a retry of the interrupted
// save written once.
//
// Then three workstations saving as fast as they can while the primary dies
// (an immediate stop: no goodbye to the standby) and the standby takes over,
// with a synchronous standby (and, with MELVIX_LONG_TESTS=1, an asynchronous
// one): what the new primary holds is held against what the program told
// each save.

#include "common/standby_pair.h"
#include "data/action_transaction.h"
#include "data/connection.h"
#include "data/errors.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <array>
#include <atomic>
#include <stop_token>
#include <thread>
#include <vector>

using namespace data;

namespace {
const QString kDsn = QStringLiteral("melvix_failover");

// A writer is done once it has this many saves on the promoted standby ...
constexpr int kSavesOnNewPrimary = 5;
// ... or once the writers have run this long (milliseconds).
constexpr int kWritingLimitMs = 60000;

// Set on a writer's thread once its COMMIT has gone out. The data layer's
// commit seam is one for the process and is called on the thread that
// commits, so each writer notes its own.
thread_local bool t_commitSent = false;

// One save a writer tried, and what the program said of it.
struct Attempt {
    int n = 0;
    QString outcome;            // "done", else the failure's SQLSTATE
    QString message;
    QString sentTo;             // the server its insert went to; empty: it was never sent
    bool commitSent = false;    // its COMMIT went out
    bool answerLost = false;    // COMMIT's answer never came: the program connected again after
                                // sending it, or found the connection broken
    bool onNewPrimary = false;  // done, with the program on the promoted standby
    qint64 atMs = 0;            // when it ended, counted from the writers' start

    bool done() const { return outcome == u"done"; }
    // The COMMIT went out and its answer did not come back: decided by the
    // program's own look-up, or left unknown.
    bool commitCut() const { return commitSent && (!done() || answerLost); }
};

struct Writer {
    int id = 0;
    QList<Attempt> attempts;        // the writer's own until it is joined
    QString failure;                // it could not even connect
    std::atomic<int> saves{0};      // reported done so far, read by the main thread
    int savesOnNewPrimary = 0;
};

// A workstation saving rows one per action, each with a key of its own, and
// trying again after every failure with a new key: nothing is repeated by
// the test, so whatever is on the server twice was written twice by the
// program.
void runWriter(std::stop_token stop, Writer &w, const QString &newPrimaryPort, const QElapsedTimer &clock)
{
    Connection c;
    Attempt *current = nullptr;
    c.setConnectionString(dataSourceConnectionString(kDsn, "sys", "wadrelu"));
    c.setStatementWatcher([&](const QString &sql, bool) {
        if (current && sql.startsWith(u"insert into fo_attempts")) current->sentTo = c.serverName();
    });
    c.setConnectedObserver([&] {
        if (current && t_commitSent) current->answerLost = true;
    });
    try {
        c.open();
    } catch (const DbError &e) {
        w.failure = e.message();
        return;
    }
    while (!stop.stop_requested() && clock.elapsed() < kWritingLimitMs && w.savesOnNewPrimary < kSavesOnNewPrimary) {
        Attempt a;
        a.n = int(w.attempts.size()) + 1;
        current = &a;
        t_commitSent = false;
        try {
            ActionScope action(c);
            c.execute(QStringLiteral("insert into fo_attempts (writer, attempt) values (%1, %2)").arg(w.id).arg(a.n));
            action.commit();
            a.outcome = QStringLiteral("done");
        } catch (const DbError &e) {
            a.outcome = e.sqlState().isEmpty() ? QStringLiteral("(no state)") : e.sqlState();
            a.message = e.message();
        } catch (const std::exception &e) {
            a.outcome = QStringLiteral("(not a DbError)");
            a.message = QString::fromLocal8Bit(e.what());
        }
        current = nullptr;
        a.commitSent = t_commitSent;
        a.atMs = clock.elapsed();
        if (a.done()) {
            // A save reported done on a connection found broken was decided
            // without its answer, like one decided after connecting again.
            if (a.commitSent && c.serverName().isEmpty()) a.answerLost = true;
            a.onNewPrimary = c.serverName().endsWith(u':' + newPrimaryPort);
            if (a.onNewPrimary) ++w.savesOnNewPrimary;
            ++w.saves;
        }
        w.attempts << a;
        // A person tries again a moment later; three writers retrying at full
        // speed would leave the promotion no processor on a small machine.
        if (!a.done()) QThread::msleep(20);
    }
}

// What went wrong with an attempt, the program's message last.
QString problem(const Writer &w, const Attempt &a, const QString &what)
{
    QString s = QStringLiteral("writer %1 attempt %2, %3: %4").arg(w.id).arg(a.n).arg(a.outcome, what);
    if (!a.message.isEmpty()) s += QStringLiteral(" [%1]").arg(a.message.simplified().left(160));
    return s;
}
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

    // What each outcome of a save promises, checked on the new primary:
    //   done            there, once (with an asynchronous standby a save
    //                   confirmed by the old primary may have died with it:
    //                   only the writer's last ones there, none decided by
    //                   the program's look-up after a lost answer);
    //   08006 and other 08..., 57C01   not there;
    //   08007           either; if there, the program says so (25C01)
    //                   before it runs the writer's next save;
    //   25C01           not there, and the save whose fate was unknown (the
    //                   writer's last one sent before it) is.
    // Each row brings up a pair of its own (a promoted standby cannot be
    // promoted again), some 20 s on a busy machine: the asynchronous row
    // runs with MELVIX_LONG_TESTS=1 only.
    void threeWritersThroughAFailover_data()
    {
        QTest::addColumn<bool>("synchronous");
        QTest::newRow("synchronous standby") << true;
        if (qEnvironmentVariableIntValue("MELVIX_LONG_TESTS") == 1)
            QTest::newRow("asynchronous standby") << false;
    }
    void threeWritersThroughAFailover()
    {
        QFETCH(bool, synchronous);
        // The row's pair points ODBCINI at its own file; the other tests' pair gets it back.
        const auto restoreOdbcIni = qScopeGuard([&] {
            if (pair) qputenv("ODBCINI", QFile::encodeName(pair->odbcIni()));
        });
        std::unique_ptr<StandbyPair> rowPair;
        MELVIX_START_STANDBY_PAIR(rowPair, kDsn,
                                  synchronous ? StandbyPair::Replication::Synchronous
                                              : StandbyPair::Replication::Asynchronous);
        QCOMPARE(rowPair->onPrimary("select sync_state from pg_stat_replication where application_name = 'melvix_standby'"),
                 synchronous ? QString("sync") : QString("async"));
        // No key: a save written twice shows as two rows.
        rowPair->onPrimary("create table fo_attempts (writer integer not null, attempt integer not null);"
                           " grant all on fo_attempts to public");
        const QString oldPrimary = ':' + rowPair->primaryPort;

        setCommitSentHook([](int) { t_commitSent = true; });
        const auto unhook = qScopeGuard([] { setCommitSentHook({}); });
        std::array<Writer, 3> writers;
        QElapsedTimer clock;
        qint64 stopAt = 0, promoteAt = 0;
        {
            // Declared after what the writers use: on an early return the
            // threads are told to stop and joined first.
            std::vector<std::jthread> threads;
            clock.start();
            for (int i = 0; i < int(writers.size()); ++i) {
                writers[i].id = i + 1;
                threads.emplace_back(runWriter, std::ref(writers[i]), rowPair->standbyPort, std::cref(clock));
            }
            const auto everyWriterSaved = [&](int n) {
                return std::all_of(writers.begin(), writers.end(), [n](const Writer &w) { return w.saves >= n; });
            };
            while ((clock.elapsed() < 1500 || !everyWriterSaved(10)) && clock.elapsed() < 20000)
                QThread::msleep(20);
            QVERIFY2(everyWriterSaved(10), "the writers do not get their saves done on the primary");
            stopAt = clock.elapsed();
            QVERIFY(rowPair->stopPrimaryAtOnce());
            QThread::msleep(300);
            promoteAt = clock.elapsed();
            QVERIFY(rowPair->script("db-promote"));
            for (std::jthread &t : threads) t.join();
        }

        QHash<QPair<int, int>, int> copies;
        const QString rows = rowPair->onStandby(
            "select writer || ' ' || attempt || ' ' || count(*) from fo_attempts group by writer, attempt");
        for (const QString &line : rows.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split(u' ');
            QCOMPARE(f.size(), 3);
            copies[{f[0].toInt(), f[1].toInt()}] = f[2].toInt();
        }

        QStringList problems;
        QMap<QString, int> outcomes;
        int cut = 0, cutDone = 0, cutRefused = 0, cutUnknown = 0, commitsSeen = 0, lostWithOldPrimary = 0;
        for (const Writer &w : writers) {
            if (!w.failure.isEmpty()) problems << QStringLiteral("writer %1 could not connect: %2").arg(w.id).arg(w.failure);
            const auto there = [&](const Attempt &a) { return copies.value({w.id, a.n}); };
            // What the old primary committed reaches the standby in order:
            // a save lost with it comes after every one that made it over.
            qsizetype lastThereFromOld = -1;
            for (qsizetype i = 0; i < w.attempts.size(); ++i)
                if (w.attempts[i].sentTo.endsWith(oldPrimary) && there(w.attempts[i]) > 0) lastThereFromOld = i;

            const Attempt *lastSent = nullptr;  // the writer's last save that went to a server
            bool lastSentOwned = false;         // ... and reported written by a 25C01 since
            for (qsizetype i = 0; i < w.attempts.size(); ++i) {
                const Attempt &a = w.attempts[i];
                const int n = there(a);
                if (n > 1) problems << problem(w, a, QStringLiteral("written %1 times").arg(n));
                if (a.done()) {
                    ++outcomes[a.onNewPrimary ? QStringLiteral("done on the new primary") : QStringLiteral("done on the old primary")];
                    if (n == 0) {
                        if (!synchronous && a.sentTo.endsWith(oldPrimary) && !a.answerLost && i > lastThereFromOld)
                            ++lostWithOldPrimary;
                        else
                            problems << problem(w, a, QStringLiteral("reported done, not on the new primary"));
                    }
                } else if (a.outcome == u"08007") {
                    ++outcomes[n > 0 ? QStringLiteral("08007, written") : QStringLiteral("08007, not written")];
                } else if (a.outcome == u"25C01") {
                    ++outcomes[a.outcome];
                    if (n > 0) problems << problem(w, a, QStringLiteral("refused, yet written"));
                    if (!lastSent || lastSent->outcome != u"08007")
                        problems << problem(w, a, QStringLiteral("no save of unknown fate came before it"));
                    else if (there(*lastSent) == 0)
                        problems << problem(w, a, QStringLiteral("attempt %1 is said to be written, it is not on the new primary")
                                                         .arg(lastSent->n));
                    else
                        lastSentOwned = true;
                } else if (a.outcome.startsWith(u"08") || a.outcome == u"57C01") {
                    ++outcomes[a.outcome];
                    if (n > 0) problems << problem(w, a, QStringLiteral("reported not done, yet written"));
                } else {
                    ++outcomes[a.outcome];
                    problems << problem(w, a, QStringLiteral("not an outcome a save may have"));
                }
                if (!a.sentTo.isEmpty()) {
                    if (lastSent && lastSent->outcome == u"08007" && there(*lastSent) > 0 && !lastSentOwned)
                        problems << problem(w, *lastSent,
                                            QStringLiteral("written, and attempt %1 ran without a word of it (25C01)").arg(a.n));
                    lastSent = &a;
                    lastSentOwned = false;
                }
                if (a.commitSent) ++commitsSeen;
                if (a.commitCut()) {
                    ++cut;
                    if (a.done()) ++cutDone;
                    else if (a.outcome == u"08007") ++cutUnknown;
                    else ++cutRefused;
                }
            }
            if (w.savesOnNewPrimary < kSavesOnNewPrimary) {
                const QString what = QStringLiteral("the last attempt; %1 saves on the new primary in %2 s")
                                         .arg(w.savesOnNewPrimary).arg(kWritingLimitMs / 1000);
                problems << (w.attempts.isEmpty() ? QStringLiteral("writer %1: no attempt").arg(w.id)
                                                  : problem(w, w.attempts.last(), what));
            }
        }

        QStringList counts;
        for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it) counts << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        qInfo("attempts %lld (%lld, %lld, %lld per writer); %s",
              qlonglong(writers[0].attempts.size() + writers[1].attempts.size() + writers[2].attempts.size()),
              qlonglong(writers[0].attempts.size()), qlonglong(writers[1].attempts.size()),
              qlonglong(writers[2].attempts.size()), qPrintable(counts.join(QStringLiteral("; "))));
        if (commitsSeen > 0)
            qInfo("COMMIT cut by the stop: %d (then reported done %d, not done %d, unknown %d)", cut, cutDone, cutRefused, cutUnknown);
        else
            qInfo("COMMITs sent are not reported by the data layer; 08007 and 25C01: %d",
                  outcomes.value("08007, written") + outcomes.value("08007, not written") + outcomes.value("25C01"));
        if (!synchronous) qInfo("confirmed by the old primary, lost with it before the standby had them: %d", lostWithOldPrimary);
        for (const Writer &w : writers) {
            const auto first = std::find_if(w.attempts.cbegin(), w.attempts.cend(), [](const Attempt &a) { return a.onNewPrimary; });
            if (first != w.attempts.cend())
                qInfo("writer %d: first save on the new primary %lld ms after the stop began, %lld ms after the promotion began",
                      w.id, first->atMs - stopAt, first->atMs - promoteAt);
        }
        for (const QString &p : problems.mid(0, 30)) qWarning("%s", qPrintable(p));
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 problems, the first: %2").arg(problems.size()).arg(problems.value(0))));
    }
};

QTEST_MAIN(TestFailover)
#include "tst_failover.moc"
