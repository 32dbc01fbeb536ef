// Benchmark of the data layer (not a test). In one run, in interleaved
// rounds:
//   - a 100 000-row × 8-column list opened through a Dataset, from a query
//     and from a stored table holding the same rows;
//   - psql copying the same query (and the same table) to /dev/null, timed
//     by psql itself (\timing), so that psql's start-up is not counted;
// then the peak memory an open takes against the size of the rows as text,
// the time of a search keystroke (the client-side filter a search box sets)
// and of sorts.
//
//   bench_data [data source] [database] [rounds]
//
// The data source (default melvix_erp_dev) is used with the built-in
// account; psql reaches the database (default: the data source name) through
// the usual PG* environment variables and creates (and drops) the stored
// table bench_rows there.

#include "data/connection.h"
#include "data/dataset.h"
#include "hundred_thousand_rows.h"
#include "bench_psql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using bench::median;
using bench::ms;
using bench::Psql;

const char *const kQuery = bench::kHundredThousandRows;
const char *kTable = "select * from bench_rows";

// Processor time of this thread, in ms: the data layer's own work, which a
// busy machine does not inflate the way it inflates wall time.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Resident memory now, and the peak since the last reset, in bytes.
qint64 statusBytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(strlen(key))).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

double timeOpen(data::Dataset &ds)
{
    ds.Close();
    QElapsedTimer t;
    t.start();
    ds.Open();
    return ms(t);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dsn = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("melvix_erp_dev");
    const Psql psql{argc > 2 ? QString::fromLocal8Bit(argv[2]) : dsn};
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 15;

    if (!psql.run(QStringLiteral("drop table if exists bench_rows; create table bench_rows as ") + QString::fromUtf8(kQuery)
                  + QStringLiteral("; grant select on bench_rows to public; vacuum analyze bench_rows;")))
        return 1;

    data::Connection conn;
    conn.setConnectionString(data::dataSourceConnectionString(dsn, QStringLiteral("sys"), QStringLiteral("wadrelu")));
    try {
        conn.open();
    } catch (const data::DbError &e) {
        std::fprintf(stderr, "cannot connect to %s: %s\n", qPrintable(dsn), e.what());
        return 1;
    }
    data::Dataset query(&conn), table(&conn);
    query.SetSQL(QString::fromUtf8(kQuery));
    table.SetSQL(QString::fromUtf8(kTable));
    conn.query(QStringLiteral("select 1"));
    // Memory, measured first in a fresh process: the peak an open takes,
    // against the rows as text (what \copy writes).
    QByteArray text;
    psql.run(QStringLiteral("\\copy (") + QString::fromUtf8(kQuery) + QStringLiteral(") to stdout\n"), &text);
    const qint64 textBytes = text.size();
    text.clear();
    text.squeeze();
    resetPeak();
    const qint64 before = statusBytes("VmRSS:");
    query.Open();
    const qint64 peak = statusBytes("VmHWM:") - before;
    std::printf("memory: peak +%.1f MB for %.1f MB of text: %.2f x (goal <= 2.5); held: %.1f MB of cells\n",
                double(peak) / 1e6, double(textBytes) / 1e6, double(peak) / double(textBytes),
                double(query.rows()->pool.size() * 2 + query.rows()->offsets.size() * 4 + query.rows()->nulls.size()) / 1e6);

    timeOpen(query);                       // warm the server's caches and ours once
    timeOpen(table);
    psql.copyMs(kQuery);

    std::vector<double> openQuery, openTable, copyQuery, copyTable;
    for (int r = 0; r < rounds; ++r) {
        openQuery.push_back(timeOpen(query));
        copyQuery.push_back(psql.copyMs(kQuery));
        openTable.push_back(timeOpen(table));
        copyTable.push_back(psql.copyMs(kTable));
    }
    const double q = median(openQuery), pq = median(copyQuery), t = median(openTable), pt = median(copyTable);
    std::printf("rows: %d, columns: %d; medians of %d interleaved rounds\n", query.RecordCount(), query.FieldCount(), rounds);
    std::printf("query: data layer %7.1f ms, psql \\copy %7.1f ms (psql's \\timing): ratio %.2f (goal <= 1.10)\n", q, pq, q / pq);
    std::printf("table: data layer %7.1f ms, psql \\copy %7.1f ms (psql's \\timing): ratio %.2f (goal <= 1.30)\n", t, pt, t / pt);

    // Sorts: the first by a column works out its order, later ones reuse it.
    for (const char *s : {"caption", "caption DESC", "qty DESC", "d_date DESC, caption", "note, id DESC", "caption", ""}) {
        QElapsedTimer st;
        st.start();
        const double cpu = cpuMs();
        query.SetSort(QString::fromUtf8(s));
        std::printf("sort %-24s %7.1f ms (processor %.1f ms)\n", *s ? s : "(none)", ms(st), cpuMs() - cpu);
    }
    // A search box: each keystroke sets "caption like '%typed%'".
    query.SetSort(QStringLiteral("caption"));
    query.SetFiltered(true);
    const QString typed = QStringLiteral("изделие 12");
    std::vector<double> keys, keysCpu;
    for (qsizetype i = 1; i <= typed.size(); ++i) {
        QElapsedTimer kt;
        kt.start();
        const double cpu = cpuMs();
        query.SetFilter(data::Dataset::likeCondition(QStringLiteral("caption"), typed.left(i), true));
        keysCpu.push_back(cpuMs() - cpu);
        keys.push_back(ms(kt));
    }
    std::printf("search keystroke (filter + sorted by caption, %d keys): median %.1f ms, max %.1f ms; "
                "processor: median %.1f ms, max %.1f ms (goal <= 16); %d rows left\n",
                int(keys.size()), median(keys), *std::max_element(keys.begin(), keys.end()), median(keysCpu),
                *std::max_element(keysCpu.begin(), keysCpu.end()), query.RecordCount());
    query.SetFiltered(false);

    // Walking every row and reading two fields, as a report would.
    QElapsedTimer wt;
    wt.start();
    double sum = 0;
    for (query.First(); !query.Eof(); query.Next())
        sum += query.FieldByName("qty").AsFloat() + query.FieldByName("caption").AsString().size();
    std::printf("walk %d rows reading 2 fields: %7.1f ms (%g)\n", query.RecordCount(), ms(wt), sum);

    psql.run(QStringLiteral("drop table if exists bench_rows;"));
    return 0;
}
