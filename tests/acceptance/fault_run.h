#pragma once
// Runs one writing step of a screen again and again, the n-th statement of
// the step failing on the n-th run (for a sample of n the connection is
// dropped there instead), until the step runs through with no statement left
// to fail. After every failed run the whole database must equal its state
// before the step, an error must have been shown and the caller's check
// (the screen still open, the typed input still there) must hold; the run
// that finally goes through proves that the screen stayed usable and that
// the step writes at all.

#include "common/testdb.h"
#include "data/action_transaction.h"
#include "data/connection.h"
#include "data/resultset.h"
#include "data/data_module.h"
#include "platform/action.h"
#include "platform/testing.h"

#include <QElapsedTimer>
#include <QMap>
#include <QStringList>
#include <QtTest>
#include <functional>

namespace faulttest {

using platform::Seams;

class FaultRun {
public:
    // The state is read, and the program's session ended, through a
    // superuser connection of the test's own (psql when it cannot connect):
    // a process per fault point would make the run several times slower.
    explicit FaultRun(const TestDb *db) : m_db(db)
    {
        m_checker.setConnectionString(db->connectionString(QString::fromLocal8Bit(qgetenv("PGUSER")),
                                                           QString::fromLocal8Bit(qgetenv("PGPASSWORD"))));
        try {
            m_checker.open();
            m_checkerOk = true;
        } catch (const data::DbError &e) {
            qWarning("fault run: reading through psql (%s)", qPrintable(e.message()));
        }
    }

    // Every user table of the database, as "schema.table".
    void readTables()
    {
        const QString list = read(QStringLiteral(
            "select string_agg(quote_ident(schemaname) || '.' || quote_ident(tablename), ',' order by 1, 2) "
            "from pg_tables where schemaname not in ('pg_catalog', 'information_schema')"));
        m_tables = list.split(u',', Qt::SkipEmptyParts);
        QStringList parts;
        for (const QString &t : m_tables)
            parts << QStringLiteral("select '%1' || '=' || coalesce(md5(string_agg(t::text, '|' order by t::text)), '-') "
                                    "from %1 t").arg(t);
        m_checksumSql = parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by 1");
    }
    int tableCount() const { return m_tables.size(); }

    // table=md5 of its rows, for every user table.
    QMap<QString, QString> state()
    {
        bool ok = false;
        const QString out = read(m_checksumSql, &ok);
        QMap<QString, QString> rows;
        if (!ok) {
            rows.insert(QStringLiteral("<psql>"), out);
            return rows;
        }
        for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype eq = line.lastIndexOf(u'=');
            rows.insert(line.left(eq), line.mid(eq + 1));
        }
        return rows;
    }
    static QStringList differences(const QMap<QString, QString> &a, const QMap<QString, QString> &b)
    {
        QStringList out;
        for (auto it = a.cbegin(); it != a.cend(); ++it)
            if (b.value(it.key()) != it.value())
                out << it.key();
        for (auto it = b.cbegin(); it != b.cend(); ++it)
            if (!a.contains(it.key()))
                out << it.key();
        return out;
    }

    // Ends every other session of the test database (the program's).
    void dropConnection()
    {
        read(QStringLiteral("select count(pg_terminate_backend(pid, 5000)) from pg_stat_activity "
                            "where datname = current_database() and pid <> pg_backend_pid()"));
    }

    // Rows joined by newlines, columns by '|', as psql -At prints them.
    QString read(const QString &sql, bool *ok = nullptr)
    {
        if (!m_checkerOk)
            return m_db->psql(sql, ok);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                // The fault seam is for the program's statements, not these.
                m_reading = true;
                const auto rows = m_checker.query(sql);
                m_reading = false;
                QStringList lines;
                for (int r = 0; r < rows->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < int(rows->columns.size()); ++c)
                        cells << rows->text(r, c).toString();
                    lines << cells.join(u'|');
                }
                if (ok)
                    *ok = true;
                return lines.join(u'\n');
            } catch (const data::DbError &e) {
                m_reading = false;
                if (!e.connectionLost() || attempt > 0) {
                    if (ok)
                        *ok = false;
                    return e.message();
                }
            }
        }
        return QString();
    }

    static constexpr int kBoth = -1;

    struct Step {
        QString name;
        // One user action: a click, a key, a menu entry (answers queued by it).
        std::function<void()> act;
        // After a failed run: what must still hold on the screen (input kept, open).
        std::function<void()> afterFailure;
        // Every dropEvery-th fault point drops the connection instead of
        // failing the statement (0: never); kBoth: every point is tried both ways.
        int dropEvery = 4;
    };

    // Returns the number of fault points tried (statements of the step).
    int run(const Step &step)
    {
        QElapsedTimer timer;
        timer.start();
        const QMap<QString, QString> before = state();
        int n = 1;
        QStringList shownTexts;
        const int passes = step.dropEvery == kBoth ? 2 : 1;
        bool through = false;
        for (; !through; ++n) {
            for (int pass = 0; pass < passes && !through; ++pass) {
                if (n > 400) {
                    QTest::qFail(qPrintable(step.name + QStringLiteral(": more than 400 statements")), __FILE__, __LINE__);
                    return n;
                }
                int seen = 0;
                QString failedSql;
                const bool drop = step.dropEvery == kBoth ? pass == 1 : step.dropEvery > 0 && n % step.dropEvery == 0;
                // Answers or windows queued by an earlier run whose step stopped
                // before it asked or opened them go, with its messages.
                Seams::reset();
                data::setStatementFault([&](const QString &sql) {
                    // Lists read again after the commit are not the step's:
                    // their failure keeps the write (tst_faults breaks them
                    // on purpose apart).
                    if (m_reading || platform::rereadingAfterCommit())
                        return false;
                    if (++seen != n)
                        return false;
                    failedSql = sql;
                    if (drop) {
                        dropConnection();
                        return false;   // sent to a connection that is gone
                    }
                    return true;
                });
                step.act();
                data::setStatementFault({});
                if (DataModule6->ADO_DB.inTransaction()) {
                    // Inside an outer action that has written: what the step did
                    // is not settled yet, so the database cannot tell.
                    QTest::qFail(qPrintable(step.name + QStringLiteral(": the step ended inside an open transaction")),
                                 __FILE__, __LINE__);
                    return n;
                }
                if (seen < n) {
                    // nothing failed: the step went through
                    for (const auto &m : Seams::messages())
                        shownTexts << m.title + QStringLiteral(": ") + m.text;
                    through = true;
                    break;
                }
                ++m_points;
                if (drop)
                    ++m_drops;
                const QString where = QStringLiteral("%1, statement %2%3: %4")
                                          .arg(step.name).arg(n).arg(drop ? QStringLiteral(" (connection dropped)") : QString())
                                          .arg(failedSql.left(300));
                const QStringList changed = differences(before, state());
                if (!changed.isEmpty()) {
                    QTest::qFail(qPrintable(where + QStringLiteral("\n  half-written: ") + changed.join(u' ')), __FILE__, __LINE__);
                    return n;
                }
                if (Seams::messages().isEmpty()) {
                    QTest::qFail(qPrintable(where + QStringLiteral("\n  the failure was not shown")), __FILE__, __LINE__);
                    return n;
                }
                if (!Seams::failures().isEmpty()) {
                    QTest::qFail(qPrintable(where + QStringLiteral("\n  ") + Seams::failures().join(u' ')), __FILE__, __LINE__);
                    return n;
                }
                if (step.afterFailure) {
                    step.afterFailure();
                    if (QTest::currentTestFailed()) {
                        qWarning("%s", qPrintable(where));
                        return n;
                    }
                }
            }
        }
        const QStringList failures = Seams::failures();
        Seams::reset();
        if (!failures.isEmpty())
            QTest::qFail(qPrintable(step.name + QStringLiteral(": ") + failures.join(u' ')), __FILE__, __LINE__);
        ++m_actions;
        const int points = n - 2;   // statements of the step: the run after the last one went through
        const QStringList changed = differences(before, state());
        if (changed.isEmpty())
            QTest::qFail(qPrintable(step.name + QStringLiteral(": the step wrote nothing when nothing failed; shown: ")
                                    + shownTexts.join(u'|')), __FILE__, __LINE__);
        qInfo("fault run: %s: %d fault points, %lld ms, tables written: %s", qPrintable(step.name), points,
              static_cast<long long>(timer.elapsed()), qPrintable(changed.join(u' ')));
        return points;
    }

    int actions() const { return m_actions; }
    int points() const { return m_points; }
    int drops() const { return m_drops; }

private:
    const TestDb *m_db;
    data::Connection m_checker;
    bool m_checkerOk = false;
    bool m_reading = false;
    QStringList m_tables;
    QString m_checksumSql;
    int m_actions = 0;
    int m_points = 0;
    int m_drops = 0;
};

} // namespace faulttest
