// The per-user style file: reading, repairing and writing it.

#include "shell/style_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestStyleFile : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    QString content() const
    {
        QFile f(shell::styleFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
    void write(const QByteArray &bytes) const
    {
        QFile f(shell::styleFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void initTestCase() { qputenv("MELVIX_CONFIG_DIR", dir.path().toUtf8()); }

    void read_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("after");
        QTest::newRow("missing file is created") << false << QByteArray() << "Windows" << "Windows\n";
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
        QFile::remove(shell::styleFilePath());
        if (exists)
            write(before);
        QCOMPARE(shell::readStyleName(), style);
        QCOMPARE(content(), after);
    }

    void writeKeepsOnlyTheName()
    {
        write("Fusion\nold\n");
        shell::writeStyleName(QStringLiteral("Windows"));
        QCOMPARE(content(), QStringLiteral("Windows\n"));
        QCOMPARE(shell::readStyleName(), QStringLiteral("Windows"));
    }
};

QTEST_MAIN(TestStyleFile)
#include "tst_style_file.moc"
