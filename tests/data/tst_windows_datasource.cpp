// Data sources kept in the Windows registry, where the ODBC administrator
// writes them: the user's before the machine's, the machine's 32-bit view
// (the older 32-bit client's data sources) after its 64-bit one. Each case
// writes its keys, resolves the data-source connection string and removes
// the keys again. Windows only (under Wine on the build machine).

#include "data/connection.h"
#include "data/errors.h"

#include <QSettings>
#include <QtTest>

using namespace data;

namespace {

const QString kUser = QStringLiteral("HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI");
const QString kMachine = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\ODBC\\ODBC.INI");

enum Place { User, Machine64, Machine32 };

QSettings::Format viewOf(Place p)
{
#ifdef Q_OS_WIN
    if (p == Machine64) return QSettings::Registry64Format;
    if (p == Machine32) return QSettings::Registry32Format;
#else
    Q_UNUSED(p);
#endif
    return QSettings::NativeFormat;
}

QString keyOf(Place p) { return p == User ? kUser : kMachine; }

void writeSource(Place p, const QString &name, const QHash<QString, QString> &values)
{
    QSettings reg(keyOf(p), viewOf(p));
    reg.beginGroup(name);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        reg.setValue(it.key(), it.value());
    reg.endGroup();
    reg.sync();
    QVERIFY2(reg.status() == QSettings::NoError, qPrintable(keyOf(p) + "\\" + name));
}

void removeSource(Place p, const QString &name)
{
    QSettings reg(keyOf(p), viewOf(p));
    reg.remove(name);
}

QHash<QString, QString> source(const QString &server, const QString &port, const QString &database)
{
    return {{QStringLiteral("Driver"), QStringLiteral("C:\\Windows\\system32\\psqlodbc35w.dll")},
            {QStringLiteral("Servername"), server},
            {QStringLiteral("Port"), port},
            {QStringLiteral("Database"), database},
            {QStringLiteral("SSLmode"), QStringLiteral("prefer")}};
}

} // namespace

class TestWindowsDataSource : public QObject {
    Q_OBJECT
    QString name;
    QByteArray oldIni, oldSysIni;

private slots:
    void initTestCase()
    {
#ifndef Q_OS_WIN
        QSKIP("data sources in the registry exist on Windows only");
#endif
        name = QStringLiteral("melvix_regtest_%1").arg(QCoreApplication::applicationPid());
        // Files named by the environment are read first: none here.
        oldIni = qgetenv("ODBCINI");
        oldSysIni = qgetenv("ODBCSYSINI");
        qunsetenv("ODBCINI");
        qunsetenv("ODBCSYSINI");
    }

    void cleanupTestCase()
    {
        if (!oldIni.isEmpty()) qputenv("ODBCINI", oldIni);
        if (!oldSysIni.isEmpty()) qputenv("ODBCSYSINI", oldSysIni);
    }

    void cleanup()
    {
        for (Place p : {User, Machine64, Machine32})
            removeSource(p, name);
    }

    void foundWhereWindowsKeepsIt_data()
    {
        QTest::addColumn<QList<int>>("places");       // where a source of this name is written, in order
        QTest::addColumn<QString>("typedName");         // how the program is told the name
        QTest::addColumn<QString>("host");              // expected: the first place's server
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("database");
        QTest::newRow("user") << QList<int>{User} << QString() << "10.0.0.5" << "5433" << "erp0";
        QTest::newRow("machine") << QList<int>{Machine64} << QString() << "10.0.0.5" << "5433" << "erp0";
        QTest::newRow("machine, 32-bit administrator") << QList<int>{Machine32} << QString() << "10.0.0.5" << "5433" << "erp0";
        QTest::newRow("user before machine") << QList<int>{User, Machine64} << QString() << "10.0.0.5" << "5433" << "erp0";
        QTest::newRow("64-bit before 32-bit") << QList<int>{Machine64, Machine32} << QString() << "10.0.0.5" << "5433" << "erp0";
        QTest::newRow("name in other letter case") << QList<int>{User} << "UPPER" << "10.0.0.5" << "5433" << "erp0";
    }

    void foundWhereWindowsKeepsIt()
    {
        QFETCH(QList<int>, places);
        QFETCH(QString, typedName);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, database);
        // The first place gets the expected values, later places others.
        for (int i = 0; i < places.size(); ++i) {
            const QString n = QString::number(i);
            writeSource(Place(places[i]), name,
                        i == 0 ? source(host, port, database) : source("other" + n, "600" + n, "db" + n));
        }
        const QString asTyped = typedName == QLatin1String("UPPER") ? name.toUpper() : name;
        const ConnectionSettings cs = connectionSettings(dataSourceConnectionString(asTyped, "ivanov", "p;w"));
        QCOMPARE(cs.host, host);
        QCOMPARE(cs.port, port);
        QCOMPARE(cs.database, database);
        QCOMPARE(cs.sslmode, QStringLiteral("prefer"));
        QCOMPARE(cs.user, QStringLiteral("ivanov"));
        QCOMPARE(cs.password, QStringLiteral("p;w"));
    }

    // Several servers in one source are passed on as written.
    void serverListPassedThrough()
    {
        writeSource(User, name, source("db1.local,db2.local", "5432", "erp"));
        const ConnectionSettings cs = connectionSettings(dataSourceConnectionString(name, "sys", "x"));
        QCOMPARE(cs.host, QStringLiteral("db1.local,db2.local"));
    }

    // A source nowhere: refused, naming where it was looked for.
    void missingSourceNamesThePlaces()
    {
        try {
            connectionSettings(dataSourceConnectionString(name, "sys", "x"));
            QFAIL("a missing data source was resolved");
        } catch (const DbError &e) {
            const QString text = e.message();
            QVERIFY2(text.contains(name), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("WOW6432Node")), qPrintable(text));
        }
    }
};

QTEST_MAIN(TestWindowsDataSource)
#include "tst_windows_datasource.moc"
