#include "shell/rights.h"
#include "shell/style_file.h"

#include <QFileInfo>
#include <QSettings>

namespace shell {

namespace {

QSettings settings()
{
    const QString dir = QFileInfo(styleFilePath()).absolutePath();
    return QSettings(dir + QStringLiteral("/melvix-erp.ini"), QSettings::IniFormat);
}

} // namespace

QStringList privilegedLogins()
{
    const QVariant v = settings().value(QStringLiteral("rights/privileged"),
                                        QStringList{QStringLiteral("master"), QStringLiteral("nachceh"), QStringLiteral("tehnolog")});
    QStringList out;
    for (const QString &s : v.toStringList())
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

QString acceptorLogin()
{
    return settings().value(QStringLiteral("rights/acceptor"), QStringLiteral("planner")).toString().trimmed();
}

bool isPrivilegedLogin(const QString &login)
{
    return privilegedLogins().contains(login);   // exact, case-sensitive
}

bool mayAccept(const QString &login)
{
    return isPrivilegedLogin(login) || login == QLatin1String("sys") || login == acceptorLogin();
}

} // namespace shell
