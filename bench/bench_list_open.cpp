// The 100 000-row × 8-column list of bench_data opened through a Dataset,
// alone: no psql and nothing Linux-only, so that the Linux and the Windows
// build (under Wine) can be compared against the same server.
//
//   bench_list_open [data source] [rounds]

#include "data/connection.h"
#include "data/dataset.h"
#include "hundred_thousand_rows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char *const kQuery = bench::kHundredThousandRows;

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
