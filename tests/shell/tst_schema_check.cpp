// The program knows its database: before the login window's handshake it
// reads the schema version, and an empty database, one of another system,
// an older schema (version 3, before the database protected itself) or a
// newer one gets a message naming the database and what to do, and no login
// window.

#include "shell_fixture.h"
#include "data/connection.h"
#include "platform/testing.h"
#include "shell/login.h"
#include "shell/schema_check.h"

#include <QProcess>
#include <QtTest>

using platform::Seams;
using shell::SchemaState;

class TestSchemaCheck : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;

    // Runs a shell command with the test database's environment; true on success.
    bool sh(const QString &script)
    {
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        p.waitForFinished(180000);
        if (p.exitCode() != 0)
            qWarning().noquote() << p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // The copy the data source names, made again as a database of the kind.
    bool remake(SchemaState kind)
    {
        const QString name = db->name();
        QString script = QStringLiteral("set -e; psql -X -q -d postgres -c 'drop database if exists \"%1\" with (force)'; ").arg(name);
        switch (kind) {
        case SchemaState::Current:
        case SchemaState::Newer:
            script += QStringLiteral("createdb -T \"$MELVIX_TEST_DB\" -O \"$MELVIX_TEST_OWNER\" '%1'").arg(name);
            if (kind == SchemaState::Newer)
                script += QStringLiteral("; psql -X -q -d '%1' -c \"insert into public.schema_version (version, name) "
                                         "select max(version) + 1, 'from a newer program' from public.schema_version\"")
                              .arg(name);
            break;
        case SchemaState::Empty:
            script += QStringLiteral("createdb '%1'").arg(name);
            break;
        case SchemaState::Foreign:
            script += QStringLiteral("createdb '%1'; psql -X -q -d '%1' -c 'create table public.orders (id int, customer text)'")
                          .arg(name);
            break;
        case SchemaState::Older:
            // version 3 as the migration runner leaves it
            script += QStringLiteral("createdb '%1'; . \"$MELVIX_SOURCE_DIR/scripts/lib/db.sh\"; "
                                     "DB_DIR=\"$MELVIX_TEST_DB_DIR\" DB_PORT=\"$PGPORT\" db_migrate '%1' 3 >/dev/null")
                          .arg(name);
            break;
        }
        return sh(script);
    }

private slots:
    void initTestCase()
    {
        db = std::make_unique<TestDb>();
        MELVIX_REQUIRE_DB(*db);
        QVERIFY2(qEnvironmentVariableIsSet("MELVIX_SOURCE_DIR"), "set by the test's CMake entry");
    }
    void cleanupTestCase() { shelltest::stopProgram(db); }

    // The version compiled in is the newest migration the demo database has.
    void knownVersionIsTheNewestMigration()
    {
        QCOMPARE(QString::number(shell::knownSchemaVersion()),
                 db->psql(QStringLiteral("select max(version) from public.schema_version")));
    }

    void states_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("current") << int(SchemaState::Current) << "";
        QTest::newRow("empty") << int(SchemaState::Empty) << "пуста: в ней нет таблиц MELVIX.ERP. Администратор устанавливает";
        QTest::newRow("another system's") << int(SchemaState::Foreign) << "не является базой MELVIX.ERP";
        QTest::newRow("version 3") << int(SchemaState::Older)
                                   << "имеет старую версию схемы (старше версии 6; программе нужна версия";
        QTest::newRow("newer") << int(SchemaState::Newer) << "новее этой программы";
    }
    // Read by the built-in account, as the program does before the login.
    void states()
    {
        QFETCH(int, kind);
        QFETCH(QString, says);
        QVERIFY(remake(SchemaState(kind)));
        data::Connection c;
        c.setConnectionString(db->connectionString());
        c.open();
        const shell::SchemaFinding f = shell::inspectSchema(c);
        c.close();
        QCOMPARE(int(f.state), kind);
        QCOMPARE(f.database, db->name());
        const QString message = shell::schemaMessage(f, QStringLiteral("Data Source: melvix_test"));
        if (says.isEmpty()) {
            QVERIFY(message.isEmpty());
            return;
        }
        QVERIFY2(message.startsWith(QStringLiteral("База данных «%1» (Data Source: melvix_test)").arg(db->name())),
                 qPrintable(message));
        QVERIFY2(message.contains(says), qPrintable(message));
        if (kind == int(SchemaState::Older) || kind == int(SchemaState::Empty))
            QVERIFY2(message.contains(QStringLiteral("melvix-erp --db-install")), qPrintable(message));
    }

    // The whole start on version 3: the message, the program ends, no login
    // window, nothing written.
    void startOnAnOlderSchemaShowsNoLoginWindow()
    {
        QVERIFY(remake(SchemaState::Older));
        qputenv("MELVIX_CONFIG_DIR", QDir::tempPath().toUtf8() + "/melvix-schema-check-test");
        shell::setEndProgramHook([](int) {});
        shell::setStartupArguments({db->dsn()});
        shell::setCurrentBuildStamp(shelltest::kStamp);
        Seams::enable();
        QVERIFY(!shell::createForms());
        QVERIFY(shell::programEnded());
        QVERIFY(!Form23->isVisible());
        QCOMPARE(Seams::messages().size(), 1);
        QCOMPARE(Seams::lastMessage().title, QStringLiteral("Ошибка"));
        QVERIFY2(Seams::lastMessage().text.contains(QStringLiteral("имеет старую версию схемы (старше версии 6;")),
                 qPrintable(Seams::lastMessage().text));
        QCOMPARE(db->psql(QStringLiteral("select d from ver")), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestSchemaCheck)
#include "tst_schema_check.moc"
