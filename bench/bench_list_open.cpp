// The 100 000-row × 8-column list of bench_data opened through a Dataset,
// alone: no psql and nothing Linux-only, so that the Linux and the Windows
// build (under Wine) can be compared against the same server.
//
//   bench_list_open [data source] [rounds]

#include "data/connection.h"
#include "data/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char *kQuery =
    "select g as id, 'Изделие ' || g || ' ' || md5(g::text) as caption, "
    "(g * 1.25)::numeric(28,6) as qty, (g % 1000)::numeric(15,4) as price, "
    "date '2020-01-01' + (g % 2000) as d_date, "
    "timestamp '2020-01-01 08:00' + g * interval '1 minute' as d_time, "
    "case when g % 5 = 0 then null else 'примечание ' || (g % 97) end as note, "
    "(g % 2 = 0) as flag "
    "from generate_series(1, 100000) g";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dsn = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("melvix_erp_dev");
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 9;

    data::Connection conn;
    conn.setConnectionString(data::dataSourceConnectionString(dsn, QStringLiteral("sys"), QStringLiteral("wadrelu")));
    try {
        conn.open();
    } catch (const data::DbError &e) {
        std::fprintf(stderr, "cannot connect to %s: %s\n", qPrintable(dsn), e.what());
        return 1;
    }
    data::Dataset list(&conn);
    list.SetSQL(QString::fromUtf8(kQuery));
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        list.Close();
        QElapsedTimer t;
        t.start();
        list.Open();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("100 000-row list open, %d rounds: median %.0f ms, min %.0f ms, max %.0f ms (%d rows)\n",
                rounds, ms[ms.size() / 2], ms.front(), ms.back(), list.RecordCount());
    return 0;
}
