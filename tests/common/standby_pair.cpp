/*
 * Brings up a PostgreSQL primary and standby for tests by running the bash scripts under the
 * source tree's scripts folder, handing them folders, ports, data source name and replication mode
 * through the environment kept in m_env. The constructor only prepares the temporary folder, the
 * ports and m_env; setUp runs db-up, then db-standby, then points this process's ODBCINI at the
 * pair's odbc.ini. SQL reaches either server through db_psql from lib/db.sh, and the destructor
 * stops both servers at once once setUp has been called. Built for Windows, every member is inert
 * and start reports a skip reason.
 */
#include "common/standby_pair.h"

#ifndef _WIN32
#include <QDir>
#include <QFile>
#include <QProcess>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port nobody listens on (the kernel's choice, released again).
QString freePort()
{
    // Binding to port 0 on loopback lets the kernel pick a free port; getsockname reads back which
    // one, and closing the socket releases it for the server to take.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return QString::number(ntohs(addr.sin_port));
}

// The trailing slash lets a script name be appended directly, as in kScripts + "db-up".
const QString kScripts = QStringLiteral(MELVIX_SOURCE_DIR "/scripts/");

} // namespace

StandbyPair::StandbyPair(const QString &dataSource, Replication replication)
    : m_dataSource(dataSource),
      m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/melvix-failover.XXXXXX")))
{
    // The server runs as postgres when the tests run as root: it must reach
    // its data folders.
    QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::ExeOther
                                             | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    primaryPort = freePort();
    // The port just released can be handed out again, so this draws until the two differ.
    do standbyPort = freePort(); while (standbyPort == primaryPort);
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("MELVIX_DB_DIR"), primaryDir());
    m_env.insert(QStringLiteral("MELVIX_DB_PORT"), primaryPort);
    m_env.insert(QStringLiteral("MELVIX_DB_NAME"), dataSource);
    m_env.insert(QStringLiteral("MELVIX_STANDBY_DIR"), standbyDir());
    m_env.insert(QStringLiteral("MELVIX_STANDBY_PORT"), standbyPort);
    // The scripts read the mode as the text 1 for synchronous and 0 for asynchronous.
    m_env.insert(QStringLiteral("MELVIX_STANDBY_SYNC"),
                 replication == Replication::Synchronous ? QStringLiteral("1") : QStringLiteral("0"));
    // Only the scripts' environment sees the pair's odbc.ini here; the test process's own ODBCINI
    // changes in setUp.
    m_env.insert(QStringLiteral("ODBCINI"), odbcIni());
}

StandbyPair::~StandbyPair()
{
    // A pair whose setUp never ran started no server, so nothing is stopped.
    if (!m_started) return;
    // Exit codes are ignored here: a folder whose server never came up is still handed to db_stop.
    for (const QString &d : {primaryDir(), standbyDir()})
        QProcess::execute(QStringLiteral("bash"),
                          {QStringLiteral("-c"),
                           QStringLiteral(". '%1lib/db.sh'; db_stop '%2' immediate").arg(kScripts, d)});
}

bool StandbyPair::setUp()
{
    // Set before the scripts run, so a primary that came up before db-standby failed is still
    // stopped by the destructor.
    m_started = true;
    // The standby is built from the running primary, so db-standby only runs once db-up succeeded.
    if (!script(QStringLiteral("db-up")) || !script(QStringLiteral("db-standby")))
        return false;
    qputenv("ODBCINI", QFile::encodeName(odbcIni()));
    return true;
}

std::unique_ptr<StandbyPair> StandbyPair::start(const QString &dataSource, QString *skip, Replication replication)
{
    // The PostgreSQL 15 pg_basebackup binary stands for the server tools the scripts need.
    if (!QFile::exists(QStringLiteral("/usr/lib/postgresql/15/bin/pg_basebackup"))) {
        *skip = QStringLiteral("PostgreSQL 15 is not installed");
        return nullptr;
    }
    auto pair = std::make_unique<StandbyPair>(dataSource, replication);
    // On failure the pair is destroyed here, stopping whatever came up, and skip stays empty, so
    // the caller sees null alone.
    return pair->setUp() ? std::move(pair) : nullptr;
}

bool StandbyPair::script(const QString &name, QString *output) const
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {kScripts + name});
    // A run that is still going after 180 seconds counts as failed, as does a crash or a nonzero
    // exit code.
    const bool ok = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // Channels are merged, so this holds stderr too, both for the caller and for the warning.
    const QString out = QString::fromUtf8(p.readAll());
    if (output) *output = out;
    if (!ok) qWarning("%s: %s", qPrintable(name), qPrintable(out));
    return ok;
}

bool StandbyPair::stopPrimaryAtOnce() const
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                     QStringLiteral(". '%1lib/db.sh'; db_stop '%2' immediate").arg(kScripts, primaryDir())});
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok) qWarning("stopping the primary: %s", p.readAll().constData());
    return ok;
}

QString StandbyPair::superSql(const QString &dataDir, const QString &port, const QString &sql) const
{
    QProcess p;
    // A copy of m_env, so the extra DB_DIR, DB_PORT and SQL settings reach only this call.
    QProcessEnvironment e = m_env;
    e.insert(QStringLiteral("DB_DIR"), dataDir);
    e.insert(QStringLiteral("DB_PORT"), port);
    e.insert(QStringLiteral("SQL"), sql);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"),
             QStringLiteral(". '%1lib/db.sh'; db_psql %2 -At -c \"$SQL\"").arg(kScripts, m_dataSource)});
    p.waitForFinished(60000);
    // Only stdout is returned and the exit status is not checked, so a failed statement yields
    // whatever stdout held, often an empty string.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

#else

StandbyPair::StandbyPair(const QString &dataSource, Replication) : m_dataSource(dataSource) {}
StandbyPair::~StandbyPair() = default;
bool StandbyPair::setUp() { return false; }
// Setting skip makes MELVIX_START_STANDBY_PAIR skip the test rather than fail it.
std::unique_ptr<StandbyPair> StandbyPair::start(const QString &, QString *skip, Replication)
{
    *skip = QStringLiteral("the pair is made by the Linux scripts");
    return nullptr;
}
bool StandbyPair::script(const QString &, QString *) const { return false; }
bool StandbyPair::stopPrimaryAtOnce() const { return false; }
QString StandbyPair::superSql(const QString &, const QString &, const QString &) const { return {}; }

#endif
