#include "shell/style_file.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace shell {

namespace {
const char kDefaultStyle[] = "Windows";
}

QString styleFilePath()
{
    QString dir = qEnvironmentVariable("MELVIX_CONFIG_DIR");
    if (dir.isEmpty()) {
#ifdef Q_OS_WIN
        dir = qEnvironmentVariable("APPDATA");
#else
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/melvix-erp");
#endif
    }
    QDir().mkpath(dir);
    return dir + QStringLiteral("/t_style.txt");
}

QString readStyleName()
{
    const QString path = styleFilePath();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        writeStyleName(QString::fromLatin1(kDefaultStyle));
        return QString::fromLatin1(kDefaultStyle);
    }
    const QString content = QString::fromUtf8(f.readAll());
    f.close();
    const QString first = content.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
    if (first.isEmpty()) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Append)) {
            QTextStream ts(&out);
            if (!content.isEmpty() && !content.endsWith(QLatin1Char('\n')))
                ts << '\n';
            ts << kDefaultStyle << '\n';
        }
        return QString::fromLatin1(kDefaultStyle);
    }
    return first;
}

void writeStyleName(const QString &name)
{
    QFile f(styleFilePath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QTextStream ts(&f);
        ts << name << '\n';
    }
}

} // namespace shell
