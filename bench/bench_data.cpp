// Benchmark of the data layer (not a test): opens a 100 000-row list through
// a Dataset and compares it with psql copying the same query to /dev/null,
// then times client-side sorts and filters on that list.
//
//   bench_data [data source] [database]
//
// The data source (default melvix_erp_dev) is used with the built-in
// account; psql reaches the database (default: the data source name) through
// the usual PG* environment variables.

#include "data/connection.h"
#include "data/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

namespace {

const char *kQuery =
    "select g as id, 'Изделие ' || g || ' ' || md5(g::text) as caption, "
    "(g * 1.25)::numeric(28,6) as qty, (g % 1000)::numeric(15,4) as price, "
    "date '2020-01-01' + (g % 2000) as d_date, "
    "timestamp '2020-01-01 08:00' + g * interval '1 minute' as d_time, "
    "case when g % 5 = 0 then null else 'примечание ' || (g % 97) end as note, "
    "(g % 2 = 0) as flag "
    "from generate_series(1, 100000) g";

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dsn = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("melvix_erp_dev");
    const QString database = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dsn;

    data::Connection conn;
    conn.setConnectionString(data::dataSourceConnectionString(dsn, QStringLiteral("sys"), QStringLiteral("wadrelu")));
    try {
        conn.open();
    } catch (const data::DbError &e) {
        std::fprintf(stderr, "cannot connect to %s: %s\n", qPrintable(dsn), e.what());
        return 1;
    }

    data::Dataset ds(&conn);
    ds.SetSQL(QString::fromUtf8(kQuery));
    double openBest = 1e18;
    for (int i = 0; i < 3; ++i) {
        ds.Close();
        QElapsedTimer t;
        t.start();
        ds.Open();
        openBest = std::min(openBest, ms(t));
    }

    double psqlBest = 1e18;
    for (int i = 0; i < 3; ++i) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), database,
                                         QStringLiteral("-c"),
                                         QStringLiteral("\\copy (") + QString::fromUtf8(kQuery) + QStringLiteral(") to '/dev/null'")});
        p.waitForFinished(120000);
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "psql failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        psqlBest = std::min(psqlBest, ms(t));
    }

    std::printf("rows: %d, columns: %d, pool: %.1f MB\n", ds.RecordCount(), ds.FieldCount(),
                double(ds.rows()->pool.size() * 2) / 1e6);
    std::printf("open through the data layer: %8.1f ms (best of 3)\n", openBest);
    std::printf("psql \\copy to /dev/null:     %8.1f ms (best of 3, includes starting psql)\n", psqlBest);
    std::printf("ratio data layer / psql:     %8.2f\n", openBest / psqlBest);

    const char *sorts[] = {"caption DESC", "qty", "d_date DESC, caption", "note, id DESC", ""};
    for (const char *s : sorts) {
        QElapsedTimer t;
        t.start();
        ds.SetSort(QString::fromUtf8(s));
        std::printf("sort %-24s %8.1f ms\n", *s ? s : "(none)", ms(t));
    }
    const char *filters[] = {"caption like '%abc%'", "qty > 5000 and note like 'прим%'",
                             "d_date >= '01.01.2023' or flag = 1", "id = 99999"};
    ds.SetFiltered(true);
    for (const char *f : filters) {
        QElapsedTimer t;
        t.start();
        ds.SetFilter(QString::fromUtf8(f));
        std::printf("filter %-36s %8.1f ms, %d rows\n", f, ms(t), ds.RecordCount());
    }
    // Walking every row and reading every field, as a report would.
    ds.SetFiltered(false);
    QElapsedTimer t;
    t.start();
    double sum = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        sum += ds.FieldByName("qty").AsFloat() + ds.FieldByName("caption").AsString().size();
    std::printf("walk 100000 rows reading 2 fields: %8.1f ms (%g)\n", ms(t), sum);
    return 0;
}
