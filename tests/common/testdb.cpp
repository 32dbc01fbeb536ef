/*
 * Gives each test its own copy of the database named by MELVIX_TEST_DB. The constructor reads that
 * data source's section from the current odbc.ini, creates a copy under a unique name with CREATE
 * DATABASE ... TEMPLATE, writes a private odbc.ini whose single section is named dsn() and whose
 * Database points at the copy, and then sets ODBCINI to it. The destructor drops the copy and puts
 * ODBCINI back. SQL goes through runPsql, a psql child process on Unix or libpq on Windows; both
 * give rows as psql -A -t prints them, fields joined by | and rows by newlines. m_reason says why
 * an instance is not usable.
 */
#include "testdb.h"

#include "data/connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <QtDebug>

#ifdef Q_OS_WIN
#include <libpq-fe.h>
#endif

namespace {

// On success out holds the rows; on failure, the error text.
struct PsqlResult {
    bool ok = false;
    QString out;
};

#ifdef Q_OS_WIN
// On Windows (the Windows build's tests under Wine) there is no psql to
// start: the statements go over libpq, with the same PG* settings from the
// environment, and the rows come back as psql -A -t prints them.
PsqlResult runPsql(const QString &database, const QString &sql)
{
    PsqlResult r;
    // Backslash and single quote are escaped so the name fits inside the quoted conninfo value:
    // o'k becomes dbname='o\'k'.
    const QByteArray dbname = database.toUtf8().replace('\\', "\\\\").replace('\'', "\\'");
    PGconn *c = PQconnectdb("client_encoding=UTF8 dbname='" + dbname + '\'');
    if (PQstatus(c) != CONNECTION_OK) {
        r.out = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        PQfinish(c);
        return r;
    }
    QStringList lines;
    // PQsendQuery with a PQgetResult loop yields one result per statement in a multi-statement
    // string, so rows from every SELECT are collected.
    r.ok = PQsendQuery(c, sql.toUtf8().constData()) == 1;
    if (!r.ok) r.out = QString::fromUtf8(PQerrorMessage(c)).trimmed();
    // Runs until PQgetResult returns null, clearing every result even after a failure.
    while (PGresult *res = PQgetResult(c)) {
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_TUPLES_OK) {
            for (int row = 0; row < PQntuples(res); ++row) {
                QStringList cells;
                for (int col = 0; col < PQnfields(res); ++col)
                    cells << QString::fromUtf8(PQgetvalue(res, row, col));
                lines << cells.join(u'|');
            }
        } else if (st != PGRES_COMMAND_OK && st != PGRES_EMPTY_QUERY && r.ok) {
            r.ok = false;
            r.out = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
        }
        PQclear(res);
    }
    PQfinish(c);
    // Rows replace out only on success; a failure keeps the error message.
    if (r.ok) r.out = lines.join(u'\n').trimmed();
    return r;
}
#else
PsqlResult runPsql(const QString &database, const QString &sql)
{
    QProcess p;
    p.setProgram(QStringLiteral("psql"));
    // -X skips psqlrc, -q, -A and -t give bare unaligned rows, and ON_ERROR_STOP makes psql exit
    // nonzero at the first failing statement.
    p.setArguments({QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                    QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-d"), database, QStringLiteral("-c"), sql});
    p.start();
    PsqlResult r;
    if (!p.waitForStarted(10000)) {
        r.out = QStringLiteral("psql could not be started");
        return r;
    }
    p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // A failure reports stderr, falling back to stdout when stderr is empty.
    r.out = r.ok ? out : (err.isEmpty() ? out : err);
    return r;
}
#endif

// The section [name] of an ini file, without its header line.
QStringList iniSection(const QString &path, const QString &name)
{
    QFile f(path);
    QStringList lines;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return lines;
    bool in = false;
    bool found = false;
    QTextStream ts(&f);
    while (!ts.atEnd()) {
        const QString line = ts.readLine();
        const QString t = line.trimmed();
        // Brackets are stripped and the name trimmed, so [ demo ] matches demo; every header
        // toggles collection, and a name repeated later in the file adds that section's lines too.
        if (t.startsWith(u'[')) {
            in = t.mid(1, t.size() - 2).trimmed() == name;
            found = found || in;
            continue;
        }
        if (in) lines << line;
    }
    // A missing section and one with no lines both come back empty, so the caller treats both as
    // no data source; kept lines are untrimmed, blanks and comments included.
    if (!found) lines.clear();
    return lines;
}

} // namespace

NoDatabase whenNoDatabase()
{
    // With MELVIX_TEST_DB set, a missing database is an error of the setup, not a reason to skip.
    return qEnvironmentVariableIsEmpty("MELVIX_TEST_DB") ? NoDatabase::Skip : NoDatabase::Fail;
}

TestDb::TestDb()
{
    const QString templ = qEnvironmentVariable("MELVIX_TEST_DB");
    if (templ.isEmpty()) {
        m_reason = QStringLiteral("MELVIX_TEST_DB is not set: database tests run under scripts/with-test-db (scripts/test)");
        return;
    }
    m_hadOdbcIni = qEnvironmentVariableIsSet("ODBCINI");
    m_oldOdbcIni = qgetenv("ODBCINI");
    // Without ODBCINI the per-user ~/.odbc.ini is read; an ODBCINI set but empty gives an empty
    // path, an unreadable file and so an empty section.
    const QString ini = m_hadOdbcIni ? QString::fromLocal8Bit(m_oldOdbcIni) : QDir::homePath() + QStringLiteral("/.odbc.ini");
    const QStringList section = iniSection(ini, templ);
    if (section.isEmpty()) {
        m_reason = QStringLiteral("no data source [%1] in %2").arg(templ, ini);
        return;
    }

    // Process id plus a random number below one billion, e.g. melvix_t4242_123456789, so parallel
    // test processes get distinct names.
    m_name = QStringLiteral("melvix_t%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QRandomGenerator::global()->generate() % 1000000000u);
    PsqlResult r;
    for (int attempt = 0; attempt < 10; ++attempt) {
        r = runPsql(QStringLiteral("postgres"),
                    QStringLiteral("create database \"%1\" template \"%2\" owner \"%3\"")
                        .arg(m_name, templ, qEnvironmentVariable("MELVIX_TEST_OWNER")));
        // Owned by the test database's owner role, as every installed
        // database is by its own (the database keeps the copies of "Очистить
        // базу" in schemas of its own). The copy shares the template's roles.
        // Two copies started at the same moment wait for each other.
        if (r.ok || !r.out.contains(QStringLiteral("being accessed by other users"))) break;
        // Waits 300, 500, … 2100 ms, at most 12 seconds over the ten attempts, and retries only
        // while the template is busy.
        QThread::msleep(300 + 200 * attempt);
    }
    if (!r.ok) {
        m_reason = QStringLiteral("could not copy the test database %1: %2").arg(templ, r.out);
        qWarning().noquote() << m_reason;
        // Cleared so the destructor does not drop a database this instance never created.
        m_name.clear();
        return;
    }

    // Kept as a member so the odbc.ini lives as long as this TestDb.
    m_dir = std::make_unique<QTemporaryDir>();
    const QString path = m_dir->filePath(QStringLiteral("odbc.ini"));
    QFile f(path);
    // The copy exists by now, so m_name stays set for the destructor to drop it; m_ok stays false
    // and ODBCINI is left alone.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        m_reason = QStringLiteral("cannot write %1").arg(path);
        return;
    }
    QTextStream out(&f);
    out << '[' << dsn() << "]\n";
    for (const QString &line : section) {
        // The key is the text before the first =, matched without case, so database=x is also
        // rewritten to the copy's name.
        const QString key = line.section(u'=', 0, 0).trimmed();
        if (key.compare(QStringLiteral("Database"), Qt::CaseInsensitive) == 0)
            out << "Database = " << m_name << '\n';
        else
            out << line << '\n';
    }
    out.flush();
    f.close();
    qputenv("ODBCINI", QFile::encodeName(path));
    m_ok = true;
}

TestDb::~TestDb()
{
    if (!m_name.isEmpty()) {
        const PsqlResult r = runPsql(QStringLiteral("postgres"),
                                     QStringLiteral("drop database if exists \"%1\" with (force)").arg(m_name));
        if (!r.ok) qWarning().noquote() << "could not drop the test database copy" << m_name << r.out;
    }
    // Only a constructor that reached m_ok = true changed ODBCINI, so only then is it restored or
    // unset.
    if (m_ok) {
        if (m_hadOdbcIni) qputenv("ODBCINI", m_oldOdbcIni);
        else qunsetenv("ODBCINI");
    }
}

QString TestDb::connectionString(const QString &login, const QString &password) const
{
    return data::dataSourceConnectionString(dsn(), login, password);
}

QString TestDb::psql(const QString &sql, bool *ok) const
{
    const PsqlResult r = runPsql(m_name, sql);
    // A caller passing ok handles the failure itself, so the warning is only printed when ok is
    // null.
    if (ok) *ok = r.ok;
    else if (!r.ok) qWarning().noquote() << "psql failed:" << r.out;
    return r.out;
}

bool TestDb::connectsAs(const QString &login, const QString &password) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PGUSER and PGPASSWORD override any from the system environment, so success means psql logged
    // in with exactly these credentials and ran select 1 within 30 seconds.
    env.insert(QStringLiteral("PGUSER"), login);
    env.insert(QStringLiteral("PGPASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-d"), m_name,
                                     QStringLiteral("-c"), QStringLiteral("select 1")});
    p.waitForFinished(30000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
