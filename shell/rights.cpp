#include "shell/rights.h"
#include "shell/style_file.h"

#include <QFileInfo>
#include <QSettings>

namespace shell {

namespace {

// Most bytes of a usable melvix-erp.ini: a few lines of configuration.
constexpr qint64 kIniSizeLimit = 64 * 1024;

// A value of melvix-erp.ini, or fallback. The file is read only when it is a
// regular file of modest size: QSettings reads a file whole, so a pipe would
// hang the login and a link to a device would exhaust memory.
QVariant setting(const QString &key, const QVariant &fallback)
{
    const QString dir = QFileInfo(styleFilePath()).absolutePath();
    const QString path = dir + QStringLiteral("/melvix-erp.ini");
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return fallback;
    if (!info.isFile() || info.size() > kIniSizeLimit) {
        reportUnusableConfigFile(path, QStringLiteral("Используются права входа по умолчанию."));
        return fallback;
    }
    return QSettings(path, QSettings::IniFormat).value(key, fallback);
}

} // namespace

QStringList privilegedLogins()
{
    const QVariant v = setting(QStringLiteral("rights/privileged"),
                               QStringList{QStringLiteral("master"), QStringLiteral("nachceh"), QStringLiteral("tehnolog")});
    QStringList out;
    for (const QString &s : v.toStringList())
        if (!s.trimmed().isEmpty())
            out << s.trimmed();
    return out;
}

QString acceptorLogin()
{
    return setting(QStringLiteral("rights/acceptor"), QStringLiteral("planner")).toString().trimmed();
}

bool isPrivilegedLogin(const QString &login)
{
    return privilegedLogins().contains(login);   // exact, case-sensitive
}

bool mayAccept(const QString &login)
{
    return isPrivilegedLogin(login) || login == QLatin1String("sys") || login == acceptorLogin();
}

data::SessionTimeouts sessionTimeouts()
{
    data::SessionTimeouts t;
    const auto read = [](const QString &key, int &target) {
        bool ok = false;
        const int value = setting(key, QVariant()).toInt(&ok);
        if (ok && value >= 0)
            target = value;
    };
    read(QStringLiteral("database/lock_timeout_ms"), t.lockMs);
    read(QStringLiteral("database/statement_timeout_ms"), t.statementMs);
    return data::SessionTimeouts::fromEnvironment(t);
}

void decideRights(platform::Session &s)
{
    s.administrator = s.holds(QStringLiteral("admin"));
    s.journalExtraCommands = journalExtraCommands();
    if (s.everyJob()) {
        s.privileged = isPrivilegedLogin(s.UserLogin);
        s.mayAccept = mayAccept(s.UserLogin);
        s.restrictedJournal = platform::isEconomLogin(s.UserLogin);
        return;
    }
    // The shift master records and accepts shift records; anybody else who
    // opens the journal (the accountant) reads its time sheets and reports.
    const bool shiftMaster = s.holds(QStringLiteral("shiftmaster"));
    s.privileged = false;
    s.mayAccept = shiftMaster;
    s.restrictedJournal = !shiftMaster;
}

bool journalExtraCommands()
{
    const QString v = setting(QStringLiteral("journal/extra_commands"), QVariant()).toString().trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

} // namespace shell
