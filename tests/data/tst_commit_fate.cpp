// Which server may say that a save whose COMMIT lost its answer was not
// written: the same server, or a standby that had to confirm every commit.
// Anything else must leave the fate unknown.

#include "data/commit_fate.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace data;

// Tests the pure decisions in commit_fate, with no database: which standby settings prove that a
// named standby confirmed every commit, whether a reconnected server holds everything the first
// one confirmed, and what action marks look like.
class TestCommitFate : public QObject {
    Q_OBJECT

    static ServerFacts primary()
    {
        // The server a save was sent to: db1:5432 on timeline 00000001, with one synchronous
        // standby named in the list and commits waiting for it ("on").
        // serverThatHoldsEverythingConfirmed starts from this and varies only syncCommit.
        ServerFacts f;
        f.host = QStringLiteral("db1");
        f.port = QStringLiteral("5432");
        f.timeline = QStringLiteral("00000001");
        f.syncStandbys = QStringLiteral("melvix_standby");
        f.syncCommit = QStringLiteral("on");
        return f;
    }

private slots:
    // standbys is the synchronous standby list, commit the synchronous_commit level, name the
    // standby's own name. Confirmed only when every commit had to wait for that name: a lone name
    // (compared without case, quoted names unquoted), or a count equal to the list's length. One
    // of two, a plain list, "*", "local", "off" or an empty name all give false.
    void standbyThatConfirmedEverything_data()
    {
        QTest::addColumn<QString>("standbys");
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("the one standby") << "melvix_standby" << "on" << "melvix_standby" << true;
        QTest::newRow("names compare without case") << "Melvix_Standby" << "on" << "melvix_standby" << true;
        QTest::newRow("quoted name") << "\"melvix standby\"" << "remote_apply" << "melvix standby" << true;
        QTest::newRow("all of two must answer") << "ANY 2 (a, b)" << "on" << "b" << true;
        QTest::newRow("first two of two") << "FIRST 2 (a, b)" << "remote_write" << "a" << true;
        QTest::newRow("bare count form") << "2 (a, b)" << "on" << "a" << true;
        QTest::newRow("one of two may answer") << "FIRST 1 (a, b)" << "on" << "b" << false;
        QTest::newRow("plain list: the first that answers") << "a, b" << "on" << "a" << false;
        QTest::newRow("any standby") << "*" << "on" << "melvix_standby" << false;
        QTest::newRow("another standby") << "melvix_standby" << "on" << "other" << false;
        QTest::newRow("no synchronous standby") << "" << "on" << "melvix_standby" << false;
        QTest::newRow("commit waits for nobody") << "melvix_standby" << "local" << "melvix_standby" << false;
        QTest::newRow("asynchronous commit") << "melvix_standby" << "off" << "melvix_standby" << false;
        QTest::newRow("nameless server") << "melvix_standby" << "on" << "" << false;
    }
    void standbyThatConfirmedEverything()
    {
        QFETCH(QString, standbys);
        QFETCH(QString, commit);
        QFETCH(QString, name);
        QTEST(standbyConfirmedEverything(standbys, commit, name), "confirmed");
    }

    // host, timeline and clusterName describe the server reached after reconnecting; syncCommit is
    // the level the first server had. Each row compares against primary(): same host and timeline,
    // or a promoted server whose cluster name is the synchronous standby while commits waited.
    void serverThatHoldsEverythingConfirmed_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("timeline");
        QTest::addColumn<QString>("clusterName");
        QTest::addColumn<QString>("syncCommit");
        QTest::addColumn<bool>("holds");
        QTest::newRow("the same server") << "db1" << "00000001" << "" << "on" << true;
        QTest::newRow("same address, new timeline: not the same history") << "db1" << "00000002" << "" << "on" << false;
        QTest::newRow("promoted synchronous standby") << "db2" << "00000002" << "melvix_standby" << "on" << true;
        QTest::newRow("promoted while commits did not wait") << "db2" << "00000002" << "melvix_standby" << "local" << false;
        QTest::newRow("promoted asynchronous standby") << "db2" << "00000002" << "other_standby" << "on" << false;
        QTest::newRow("another server on the old timeline") << "db2" << "00000001" << "melvix_standby" << "on" << false;
        // An empty timeline cannot be matched to any history, so even the same host gives false.
        QTest::newRow("a server that cannot be placed") << "db1" << "" << "" << "on" << false;
    }
    void serverThatHoldsEverythingConfirmed()
    {
        QFETCH(QString, host);
        QFETCH(QString, timeline);
        QFETCH(QString, clusterName);
        QFETCH(QString, syncCommit);
        // now always has port 5432 and no standby facts of its own, so "the same server" differs
        // from before only in host, timeline and cluster name.
        ServerFacts before = primary();
        before.syncCommit = syncCommit;
        ServerFacts now;
        now.host = host;
        now.port = QStringLiteral("5432");
        now.timeline = timeline;
        now.clusterName = clusterName;
        QTEST(holdsEverythingConfirmed(before, now), "holds");
    }

    // Each mark must be lower-case version-4 UUID text (version digit 4, variant digit 8 to b),
    // and 1000 draws must contain no repeat.
    void marksAreRandomUuids()
    {
        static const QRegularExpression uuid(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QSet<QByteArray> seen;
        for (int i = 0; i < 1000; ++i) {
            const QByteArray m = newActionMark();
            QVERIFY2(uuid.match(QString::fromLatin1(m)).hasMatch(), m.constData());
            seen.insert(m);
        }
        // A set of 1000 members means no two of the 1000 marks were equal.
        QCOMPARE(seen.size(), 1000);
    }
};

QTEST_MAIN(TestCommitFate)
#include "tst_commit_fate.moc"
