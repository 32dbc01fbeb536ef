// Decoding of the compiler's build date and time texts into the build stamp.

#include "shell/build_stamp.h"

#include <QtTest>

class TestBuildStamp : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs the compiler's date and time texts with the expected stamp: the date is
    // packed as year*10000 + month*100 + day and the time as seconds since midnight. For example,
    // "Jul  8 2024" with "13:05:09" gives 20240708 and 13*3600 + 5*60 + 9 = 47109.
    void decode_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("stampDate");
        QTest::addColumn<int>("stampTime");
        QTest::newRow("Jan") << "Jan 15 2024" << "00:00:00" << 20240115 << 0;
        QTest::newRow("Feb") << "Feb 29 2024" << "00:00:01" << 20240229 << 1;
        // Days below ten come blank-padded, as in "Mar  1 2024", and must still read as day 1,
        // giving 20240301.
        QTest::newRow("Mar") << "Mar  1 2024" << "00:01:00" << 20240301 << 60;
        QTest::newRow("Apr") << "Apr 30 2024" << "01:00:00" << 20240430 << 3600;
        QTest::newRow("May") << "May  5 2025" << "10:00:00" << 20250505 << 36000;
        QTest::newRow("Jun") << "Jun 30 2025" << "23:59:59" << 20250630 << 86399;
        QTest::newRow("Jul, blank-padded day") << "Jul  8 2024" << "13:05:09" << 20240708 << 47109;
        QTest::newRow("Aug") << "Aug 31 2026" << "12:00:00" << 20260831 << 43200;
        QTest::newRow("Sep") << "Sep 10 2026" << "00:10:00" << 20260910 << 600;
        QTest::newRow("Oct") << "Oct 10 2026" << "00:00:10" << 20261010 << 10;
        QTest::newRow("Nov") << "Nov 11 2026" << "11:11:11" << 20261111 << 40271;
        QTest::newRow("Dec") << "Dec 12 2026" << "15:16:17" << 20261212 << 54977;
        QTest::newRow("unknown month") << "??? 12 2026" << "00:00:00" << 20260112 << 0;
        QTest::newRow("unknown day") << "Dec ?? 2026" << "00:00:00" << 20261201 << 0;
        QTest::newRow("unknown year") << "Dec 12 ????" << "00:00:00" << 19001212 << 0;
        QTest::newRow("all unknown") << "??? ?? ????" << "??:??:??" << 19000101 << 0;
    }
    void decode()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(int, stampDate);
        QFETCH(int, stampTime);
        // decodeBuildStamp takes C strings, like the compiler's own texts, so the row's QStrings
        // are passed through toLatin1 first.
        const shell::BuildStamp s = shell::decodeBuildStamp(date.toLatin1().constData(), time.toLatin1().constData());
        QCOMPARE(s.date, stampDate);
        QCOMPARE(s.time, stampTime);
    }

    // The program's stamp is fixed at 20240708, 1000 in order(); each row varies only what the ver
    // table holds.
    void order_data()
    {
        QTest::addColumn<int>("storedDate");
        QTest::addColumn<int>("storedTime");
        QTest::addColumn<int>("order");
        const shell::BuildStamp p{20240708, 1000};
        Q_UNUSED(p);
        QTest::newRow("stored a week older") << 20240701 << 5000 << int(shell::StampOrder::ProgramNewer);
        QTest::newRow("same day, a second older") << 20240708 << 999 << int(shell::StampOrder::ProgramNewer);
        QTest::newRow("equal") << 20240708 << 1000 << int(shell::StampOrder::Equal);
        QTest::newRow("same day, a second newer") << 20240708 << 1001 << int(shell::StampOrder::DatabaseNewer);
        // Dates are compared before times. A stored stamp on the next day is newer even though its
        // time, 0, is below the program's 1000.
        QTest::newRow("next day, earlier time") << 20240709 << 0 << int(shell::StampOrder::DatabaseNewer);
        // A missing row reads as 0,0, which is below any real stamp, so the program counts as
        // newer.
        QTest::newRow("empty table reads 0") << 0 << 0 << int(shell::StampOrder::ProgramNewer);
    }
    void order()
    {
        QFETCH(int, storedDate);
        QFETCH(int, storedTime);
        QFETCH(int, order);
        QCOMPARE(int(shell::compareStamps({20240708, 1000}, storedDate, storedTime)), order);
    }
};

QTEST_MAIN(TestBuildStamp)
#include "tst_build_stamp.moc"
