// The per-user style file: reading, repairing and writing it.

#include "shell/style_file.h"
#include "shell/rights.h"
#include "platform/testing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using platform::Seams;

// A file the program makes anew ends its line as the system's text files do.
#ifdef _WIN32
const char *const kMadeAnew = "Windows\r\n";
#else
// The read rows compare against this: a file made from nothing ends its line the platform's way,
// while a file that already exists keeps the line ends it has (see the "Windows line ends" row).
const char *const kMadeAnew = "Windows\n";
#endif

// Each test keeps the style file and melvix-erp.ini inside dir, a temporary folder that
// QTemporaryDir removes when the test object ends.
class TestStyleFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Gives "<missing>" when the file cannot be opened, so a missing file never compares equal to
    // any expected text, the empty one included.
    QString content() const
    {
        QFile f(shell::styleFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
    // Truncate makes the given bytes the whole file, whatever an earlier row left there; a failed
    // QVERIFY here returns only from this helper.
    void write(const QByteArray &bytes) const
    {
        QFile f(shell::styleFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    // Set before any row runs, so every lookup of the config folder lands in the temporary one.
    void initTestCase() { qputenv("MELVIX_CONFIG_DIR", dir.path().toUtf8()); }

    void read_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("after");
        // Worked case "empty first line": "\nFusion\n" reads as the default "Windows", and the
        // default is appended as a new last line, leaving "\nFusion\nWindows\n".
        QTest::newRow("missing file is created") << false << QByteArray() << "Windows" << kMadeAnew;
        QTest::newRow("empty file gains a line") << true << QByteArray() << "Windows" << "Windows\n";
        QTest::newRow("empty first line") << true << QByteArray("\nFusion\n") << "Windows" << "\nFusion\nWindows\n";
        QTest::newRow("first line is the style") << true << QByteArray("Fusion\nother\n") << "Fusion" << "Fusion\nother\n";
        QTest::newRow("Windows line ends") << true << QByteArray("Fusion\r\n") << "Fusion" << "Fusion\r\n";
    }
    void read()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(QString, style);
        QFETCH(QString, after);
        // Each row starts without the file, so "exists" alone decides what the read finds.
        QFile::remove(shell::styleFilePath());
        if (exists)
            write(before);
        QCOMPARE(shell::readStyleName(), style);
        QCOMPARE(content(), after);
    }

    // Junk in the config folder: a huge first line, a named pipe, a link to
    // an endless device, a folder. Start-up goes on at once with the
    // default, says so once, and leaves the thing alone.
    void unusableConfigFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        // Two files times four kinds give eight rows.
        for (const char *file : {"t_style.txt", "melvix-erp.ini"})
            for (const char *kind : {"huge line", "named pipe", "link to /dev/zero", "folder"})
                QTest::addRow("%s: %s", file, kind) << QString::fromLatin1(file) << QString::fromLatin1(kind);
    }
    void unusableConfigFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        Seams::Scope seams;
        // a folder of its own, so that each case is reported afresh
        const QString folder = dir.path() + QLatin1Char('/') + QString::number(qHash(file + kind));
        QVERIFY(QDir().mkpath(folder));
        const QByteArray oldConfig = qgetenv("MELVIX_CONFIG_DIR");
        // The guard puts the shared folder back even when a QVERIFY or QSKIP leaves the test
        // early, so later tests still use dir.
        const auto restoreConfig = qScopeGuard([&] { qputenv("MELVIX_CONFIG_DIR", oldConfig); });
        qputenv("MELVIX_CONFIG_DIR", folder.toUtf8());
        const QString path = folder + QLatin1Char('/') + file;
        if (kind == QLatin1String("huge line")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 10 MiB (10485760 bytes) of 'x' with no newline: one first line that never ends.
            f.write(QByteArray(10 * 1024 * 1024, 'x'));
        } else if (kind == QLatin1String("named pipe")) {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#else
            QSKIP("no named pipes here");
#endif
        } else if (kind == QLatin1String("link to /dev/zero")) {
            if (!QFile::exists(QStringLiteral("/dev/zero")))
                QSKIP("no /dev/zero here");
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        const QFileInfo before(path);

        QElapsedTimer clock;
        clock.start();
        // Two rounds, so the single message checked below proves the second pass stays silent.
        for (int i = 0; i < 2; ++i) {
            if (file == QLatin1String("t_style.txt")) {
                QCOMPARE(shell::readStyleName(), QStringLiteral("Windows"));
                // Writing would replace the huge file, but the size check below needs it
                // untouched.
                if (kind != QLatin1String("huge line"))
                    shell::writeStyleName(QStringLiteral("Fusion"));    // a pipe would block here
            } else {
                QCOMPARE(shell::privilegedLogins(), (QStringList{"master", "nachceh", "tehnolog"}));
                QCOMPARE(shell::acceptorLogin(), QStringLiteral("planner"));
            }
        }
        // Both rounds must end within 3000 ms; a read that followed /dev/zero or waited on the
        // pipe would miss this limit or never return.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(Seams::messages().size(), 1);
        QCOMPARE(Seams::messages().first().title, QStringLiteral("Внимание"));
        QVERIFY(Seams::messages().first().text.contains(QDir::toNativeSeparators(path)));
        if (kind == QLatin1String("huge line")) {
            QCOMPARE(QFileInfo(path).size(), qint64(10 * 1024 * 1024));
        } else {
            const QFileInfo after(path);
            QCOMPARE(after.isSymLink(), before.isSymLink());
            QCOMPARE(after.isDir(), before.isDir());
            // A link stays a link and a folder stays a folder, and no plain file has been put in
            // place of the pipe, the link or the folder.
            QVERIFY(!after.isFile() || after.isSymLink());
        }
    }

    // Session timeouts from the [database] group; unusable values keep the
    // built-in ones; the environment wins over the file.
    void sessionTimeouts_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QByteArray>("lockEnv");
        QTest::addColumn<int>("lockMs");
        QTest::addColumn<int>("statementMs");
        // With no file, the built-in values are 10000 ms for the lock and 300000 ms for a
        // statement.
        QTest::newRow("no file") << QString() << QByteArray() << 10000 << 300000;
        QTest::newRow("both set") << "[database]\nlock_timeout_ms=2500\nstatement_timeout_ms=60000\n"
                                  << QByteArray() << 2500 << 60000;
        // 0 is taken as a value, while "abc" and -5 in the next row fall back to the built-in
        // ones.
        QTest::newRow("zero means none") << "[database]\nlock_timeout_ms=0\n" << QByteArray() << 0 << 300000;
        QTest::newRow("junk and negative kept out") << "[database]\nlock_timeout_ms=abc\nstatement_timeout_ms=-5\n"
                                                    << QByteArray() << 10000 << 300000;
        // The environment's 700 beats the file's 2500; the statement timeout is not set in the
        // file and stays built-in.
        QTest::newRow("environment wins") << "[database]\nlock_timeout_ms=2500\n" << QByteArray("700") << 700 << 300000;
    }
    void sessionTimeouts()
    {
        QFETCH(QString, ini);
        QFETCH(QByteArray, lockEnv);
        QFETCH(int, lockMs);
        QFETCH(int, statementMs);
        // A folder named by the row's tag, so one row's melvix-erp.ini never reaches the next; the
        // "no file" row writes none.
        const QString folder = dir.path() + QStringLiteral("/timeouts-") + QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QByteArray oldConfig = qgetenv("MELVIX_CONFIG_DIR");
        const QByteArray oldLock = qgetenv("MELVIX_LOCK_TIMEOUT_MS");
        const auto restore = qScopeGuard([&] {
            qputenv("MELVIX_CONFIG_DIR", oldConfig);
            // isNull tells an unset variable from one set to empty, so the environment is left
            // exactly as it was found.
            if (oldLock.isNull()) qunsetenv("MELVIX_LOCK_TIMEOUT_MS"); else qputenv("MELVIX_LOCK_TIMEOUT_MS", oldLock);
        });
        qputenv("MELVIX_CONFIG_DIR", folder.toUtf8());
        if (lockEnv.isNull()) qunsetenv("MELVIX_LOCK_TIMEOUT_MS"); else qputenv("MELVIX_LOCK_TIMEOUT_MS", lockEnv);
        if (!ini.isNull()) {
            QFile f(folder + QStringLiteral("/melvix-erp.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini.toUtf8());
        }
        const data::SessionTimeouts t = shell::sessionTimeouts();
        QCOMPARE(t.lockMs, lockMs);
        QCOMPARE(t.statementMs, statementMs);
    }

    // The file starts with two lines; writing replaces the whole file with the bare name and the
    // platform's line end, and "old" is dropped.
    void writeKeepsOnlyTheName()
    {
        write("Fusion\nold\n");
        shell::writeStyleName(QStringLiteral("Windows"));
        QCOMPARE(content(), QString::fromLatin1(kMadeAnew));
        QCOMPARE(shell::readStyleName(), QStringLiteral("Windows"));
    }
};

QTEST_MAIN(TestStyleFile)
#include "tst_style_file.moc"
