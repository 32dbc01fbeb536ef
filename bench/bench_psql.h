#pragma once
// What the benchmarks share: wall time of a timer in ms, the median, and
// psql as the yardstick (\copy of a select to /dev/null as psql's own
// \timing measures it, so that its start-up is not counted). psql reaches
// the database through the usual PG* environment variables.

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

inline double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

inline double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Psql {
    QString database;
    // Runs psql with a script; false (and a note on stderr) on failure.
    bool run(const QString &script, QByteArray *output = nullptr) const
    {
        QProcess p;
        p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                                         QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), database});
        p.write(script.toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(300000);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "psql failed: %s\n", p.readAllStandardError().constData());
            return false;
        }
        if (output) *output = p.readAllStandardOutput();
        return true;
    }
    // \copy of a select to /dev/null: the sum of psql's \timing of each.
    double copyMs(const QStringList &selects) const
    {
        QString script = QStringLiteral("\\timing on\n");
        for (QString s : selects)
            script += QStringLiteral("\\copy (") + s.replace(u'\n', u' ') + QStringLiteral(") to '/dev/null'\n");
        QByteArray out;
        if (!run(script, &out)) return -1;
        static const QRegularExpression time(QStringLiteral("Time: ([0-9.]+) ms"));
        double total = 0;
        for (auto it = time.globalMatch(QString::fromUtf8(out)); it.hasNext();)
            total += it.next().captured(1).toDouble();
        return total;
    }
    double copyMs(const char *select) const { return copyMs(QStringList{QString::fromUtf8(select)}); }
    // The same, warm: one session copies the selects twice and only the
    // second pass counts (the program's connection stays open, its
    // catalogue and plans are warm too).
    double copyMsWarm(const QStringList &selects) const
    {
        if (selects.isEmpty()) return 0;
        QString pass;
        for (QString s : selects)
            pass += QStringLiteral("\\copy (") + s.replace(u'\n', u' ') + QStringLiteral(") to '/dev/null'\n");
        QByteArray out;
        if (!run(QStringLiteral("\\timing on\n") + pass + pass, &out)) return -1;
        static const QRegularExpression time(QStringLiteral("Time: ([0-9.]+) ms"));
        QList<double> times;
        for (auto it = time.globalMatch(QString::fromUtf8(out)); it.hasNext();)
            times.append(it.next().captured(1).toDouble());
        double total = 0;
        for (qsizetype i = selects.size(); i < times.size(); ++i)
            total += times[i];
        return total;
    }
};

} // namespace bench
