// Connection strings: the two forms the screens compose, and how each one
// turns into the settings libpq connects with.

#include "data/connection.h"
#include "data/conninfo.h"
#include "data/datasource_win.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTextStream>

namespace data {

QString dataSourceConnectionString(const QString &dataSource, const QString &login, const QString &password)
{
    return QStringLiteral("Provider=MSDASQL.1;Password=") + password
         + QStringLiteral(";Persist Security Info=True;User ID=") + login
         + QStringLiteral(";Data Source=") + dataSource;
}

QString serverConnectionString(const QString &server, const QString &database, const QString &login, const QString &password)
{
    return QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=") + database
         + QStringLiteral(";SERVER=") + server
         + QStringLiteral(";PORT=5432;UID=") + login + QStringLiteral(";PWD=") + password + QStringLiteral(";SSLmode=allow;")
         + QStringLiteral("ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;RowVersioning=0;ShowSystemTables=0;Fetch=100;UnknownSizes=0;MaxVarcharSize=255;MaxLongVarcharSize=8190;")
         + QStringLiteral("Debug=0;CommLog=0;UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;LFConversion=1;UpdatableCursors=1;")
         + QStringLiteral("TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;OptionalErrors=0;XaOpt=1");
}

namespace {
const QString kLibpqPrefix = QStringLiteral("libpq:");
}

QString libpqConnectionString(const QString &conninfo)
{
    return kLibpqPrefix + conninfo;
}

QString libpqConninfo(const QString &connectionString)
{
    return connectionString.startsWith(kLibpqPrefix) ? connectionString.mid(kLibpqPrefix.size()) : QString();
}

namespace {

const QString kPasswordKey = QStringLiteral("Password=");
const QString kLoginMarker = QStringLiteral(";Persist Security Info=True;User ID=");
const QString kSourceMarker = QStringLiteral(";Data Source=");

bool isDataSourceForm(const QString &s)
{
    return s.trimmed().startsWith(QStringLiteral("Provider="), Qt::CaseInsensitive);
}

struct Account {
    QString dataSource, login, password;
};

// The data-source form is composed as Provider=..;Password=<pw>;Persist
// Security Info=True;User ID=<login>;Data Source=<name>. The values are put
// in as typed, so they are found between the fixed pieces (a password may
// hold ';' or '='); a string written some other way is read key by key.
Account parseDataSourceForm(const QString &s)
{
    Account a;
    const qsizetype pw = s.indexOf(kPasswordKey, 0, Qt::CaseInsensitive);
    const qsizetype src = s.lastIndexOf(kSourceMarker, -1, Qt::CaseInsensitive);
    const qsizetype login = src > 0 ? s.lastIndexOf(kLoginMarker, src, Qt::CaseInsensitive) : -1;
    if (pw >= 0 && login > pw && src > login) {
        a.password = s.mid(pw + kPasswordKey.size(), login - pw - kPasswordKey.size());
        a.login = s.mid(login + kLoginMarker.size(), src - login - kLoginMarker.size());
        a.dataSource = s.mid(src + kSourceMarker.size());
        return a;
    }
    for (const QString &p : s.split(u';')) {
        const qsizetype eq = p.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = p.left(eq).trimmed();
        const QString value = p.mid(eq + 1);
        if (key.compare(u"Data Source", Qt::CaseInsensitive) == 0) a.dataSource = value;
        else if (key.compare(u"User ID", Qt::CaseInsensitive) == 0) a.login = value;
        else if (key.compare(u"Password", Qt::CaseInsensitive) == 0) a.password = value;
    }
    return a;
}

// An ODBC attribute value, braced when it holds characters that would end it.
QString odbcValue(const QString &v)
{
    if (v.contains(u';') || v.contains(u'{') || v.contains(u'}') || v.contains(u'=')
        || (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace()))) {
        QString e = v;
        e.replace(u'}', QStringLiteral("}}"));
        return u'{' + e + u'}';
    }
    return v;
}

// key=value;... with {braced} values (}} inside a brace is one }); keys
// lower-case.
QHash<QString, QString> parseOdbcPairs(const QString &s)
{
    QHash<QString, QString> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const qsizetype eq = s.indexOf(u'=', i);
        if (eq < 0) break;
        const QString key = s.mid(i, eq - i).trimmed().toLower();
        QString value;
        i = eq + 1;
        if (i < n && s[i] == u'{') {
            ++i;
            while (i < n) {
                if (s[i] == u'}') {
                    if (i + 1 < n && s[i + 1] == u'}') { value += u'}'; i += 2; continue; }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            const qsizetype semi = s.indexOf(u';', i);
            i = semi < 0 ? n : semi + 1;
        } else {
            const qsizetype semi = s.indexOf(u';', i);
            value = s.mid(i, (semi < 0 ? n : semi) - i);
            i = semi < 0 ? n : semi + 1;
        }
        if (!out.contains(key)) out.insert(key, value);
    }
    return out;
}

// The server form as composed: DATABASE, SERVER, PORT, UID, PWD between
// their fixed neighbours, so that a login or password may hold ';', '=' or
// braces; other strings are read as ODBC pairs.
QHash<QString, QString> parseServerForm(const QString &s)
{
    const QString db = QStringLiteral("DATABASE="), server = QStringLiteral(";SERVER="),
                  port = QStringLiteral(";PORT="), uid = QStringLiteral(";UID="),
                  pwd = QStringLiteral(";PWD="), ssl = QStringLiteral(";SSLmode=");
    const qsizetype iDb = s.indexOf(db, 0, Qt::CaseInsensitive);
    const qsizetype iServer = s.indexOf(server, iDb < 0 ? 0 : iDb, Qt::CaseInsensitive);
    const qsizetype iPort = s.indexOf(port, iServer < 0 ? 0 : iServer, Qt::CaseInsensitive);
    const qsizetype iUid = s.indexOf(uid, iPort < 0 ? 0 : iPort, Qt::CaseInsensitive);
    const qsizetype iPwd = s.indexOf(pwd, iUid < 0 ? 0 : iUid, Qt::CaseInsensitive);
    const qsizetype iSsl = s.lastIndexOf(ssl, -1, Qt::CaseInsensitive);
    QHash<QString, QString> out = parseOdbcPairs(s);
    if (iDb >= 0 && iServer > iDb && iPort > iServer && iUid > iPort && iPwd > iUid && iSsl > iPwd) {
        auto between = [&](qsizetype from, qsizetype len, qsizetype to) { return s.mid(from + len, to - from - len); };
        out[QStringLiteral("database")] = between(iDb, db.size(), iServer);
        out[QStringLiteral("server")] = between(iServer, server.size(), iPort);
        out[QStringLiteral("port")] = between(iPort, port.size(), iUid);
        out[QStringLiteral("uid")] = between(iUid, uid.size(), iPwd);
        out[QStringLiteral("pwd")] = between(iPwd, pwd.size(), iSsl);
        const qsizetype end = s.indexOf(u';', iSsl + 1);
        out[QStringLiteral("sslmode")] = s.mid(iSsl + ssl.size(), end < 0 ? -1 : end - iSsl - ssl.size());
    }
    return out;
}

// One [section] of an ini file as unixODBC reads it: "key = value" lines,
// keys without letter case, ';' or '#' starting a comment line.
bool readIniSection(const QString &path, const QString &section, QHash<QString, QString> *values)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QTextStream in(&f);
    bool inside = false, found = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            inside = line.mid(1, (close < 0 ? line.size() : close) - 1).trimmed()
                         .compare(section, Qt::CaseInsensitive) == 0;
            found = found || inside;
            continue;
        }
        if (!inside) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        if (!values->contains(key)) values->insert(key, line.mid(eq + 1).trimmed());
    }
    return found;
}

QStringList odbcIniFiles()
{
    QStringList files;
#ifdef Q_OS_WIN
    // Windows keeps data sources in the registry (datasource_win.cpp); a
    // file is read only where the environment names one (test runs, a site
    // that wants one).
    if (qEnvironmentVariableIsSet("ODBCINI"))
        files << qEnvironmentVariable("ODBCINI");
    if (qEnvironmentVariableIsSet("ODBCSYSINI"))
        files << qEnvironmentVariable("ODBCSYSINI") + QStringLiteral("/odbc.ini");
    return files;
#endif
    const QString user = qEnvironmentVariable("ODBCINI");
    files << (user.isEmpty() ? QDir::homePath() + QStringLiteral("/.odbc.ini") : user);
    const QString sysDir = qEnvironmentVariable("ODBCSYSINI");
    files << (sysDir.isEmpty() ? QStringLiteral("/etc/odbc.ini") : sysDir + QStringLiteral("/odbc.ini"));
    return files;
}

// "host1, host2" as libpq reads a list: comma-separated, no blanks.
QString serverList(const QString &s)
{
    if (!s.contains(u',')) return s.trimmed();
    QStringList parts = s.split(u',');
    for (QString &p : parts) p = p.trimmed();
    return parts.join(u',');
}

QString firstOf(const QHash<QString, QString> &h, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        const QString v = h.value(QString::fromLatin1(k));
        if (!v.isEmpty()) return v;
    }
    return {};
}

} // namespace

QString toOdbcConnectionString(const QString &connectionString)
{
    if (!isDataSourceForm(connectionString)) return connectionString;
    const Account a = parseDataSourceForm(connectionString.trimmed());
    return QStringLiteral("DSN=") + odbcValue(a.dataSource) + QStringLiteral(";UID=") + odbcValue(a.login)
         + QStringLiteral(";PWD=") + odbcValue(a.password);
}

ConnectionSettings connectionSettings(const QString &connectionString)
{
    ConnectionSettings cs;
    if (connectionString.startsWith(kLibpqPrefix))
        return cs;      // libpq reads the string itself
    if (isDataSourceForm(connectionString)) {
        const Account a = parseDataSourceForm(connectionString.trimmed());
        cs.dataSource = a.dataSource.trimmed();
        QHash<QString, QString> ini;
        const QStringList files = odbcIniFiles();
        bool found = false;
        for (const QString &f : files) {
            if (readIniSection(f, cs.dataSource, &ini)) { found = true; break; }
        }
        found = found || readRegistryDataSource(cs.dataSource, &ini);
        if (!found || cs.dataSource.isEmpty())
            throw DbError(QStringLiteral("Источник данных «%1» не найден (%2)")
                              .arg(cs.dataSource, (files + registryDataSourcePlaces()).join(QStringLiteral(", "))));
        cs.host = serverList(firstOf(ini, {"servername", "server", "host"}));
        cs.port = serverList(firstOf(ini, {"port"}));
        cs.database = firstOf(ini, {"database", "dbname"});
        cs.sslmode = firstOf(ini, {"sslmode"});
        cs.user = a.login.isEmpty() ? firstOf(ini, {"username", "uid", "user"}) : a.login;
        cs.password = a.login.isEmpty() && a.password.isEmpty() ? firstOf(ini, {"password", "pwd"}) : a.password;
        return cs;
    }
    const QHash<QString, QString> kv = parseServerForm(connectionString);
    cs.host = serverList(kv.value(QStringLiteral("server")));
    cs.port = serverList(kv.value(QStringLiteral("port")));
    cs.database = kv.value(QStringLiteral("database"));
    cs.user = kv.value(QStringLiteral("uid"));
    cs.password = kv.value(QStringLiteral("pwd"));
    cs.sslmode = kv.value(QStringLiteral("sslmode"));
    return cs;
}

} // namespace data
