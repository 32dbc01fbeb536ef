// Benchmark of the hour time sheet's rebuild (not a test). A month of 200
// workers × 22 working days × 3 shifts of shift records is written into a
// far year, then rebuilt in interleaved rounds
//   - set-based, as "Перестроить" does it (timesheet::rebuildShiftSheet, one
//     action);
//   - statement by statement, as the old client did: the day's hours per
//     worker and shift for each day, then for each of them a count of the
//     worker's row and an update or insert, every statement on its own;
// both results are compared, the medians and their ratio printed (goal: the
// set-based rebuild at least 20 times faster). The rows are removed at the end.
//
//   bench_sheet [data source] [rounds]
//
// The data source (default melvix_erp_dev) is used with the built-in account.

#include "data/connection.h"
#include "data/dataset.h"
#include "data/resultset.h"
#include "timesheet/hour_sheet.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kWorkers = 200;
constexpr int kMonth = 3;
constexpr int kYear = 2035;       // away from every real month

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QString scalar(data::Connection &c, const QString &sql)
{
    data::Dataset ds(&c);
    ds.SetSQL(sql);
    ds.Open();
    return ds.IsEmpty() ? QString() : ds.FieldAt(0).AsString();
}

// The old client's rebuild, statement by statement.
void rebuildOneByOne(data::Connection &c)
{
    data::Command H_Tabel_ins(&c);
    data::Dataset Control(&c);
    data::Dataset dt(&c);
    dt.SetSQL(QStringLiteral("select smena, w_id, sum(time) as tim from accounts_dep.smena where data=:data group by smena,w_id;"));
    H_Tabel_ins.SetCommandText(QStringLiteral("delete from accounts_dep.h_tabel where month=%1 and year=%2 and i_type=0")
                                   .arg(kMonth).arg(kYear));
    H_Tabel_ins.Execute();
    const QDate first(kYear, kMonth, 1);
    for (int day = 1; day <= first.daysInMonth(); ++day) {
        dt.Close();
        dt.SetParam(QStringLiteral("data"), QDate(kYear, kMonth, day));
        dt.Open();
        const int fs = dt.FieldIndex(QStringLiteral("smena"));
        const int fw = dt.FieldIndex(QStringLiteral("w_id"));
        const int ft = dt.FieldIndex(QStringLiteral("tim"));
        for (int r = 0; r < dt.RecordCount(); ++r) {
            const int s = dt.FieldAt(r, fs).AsInteger();
            const int w = dt.FieldAt(r, fw).AsInteger();
            const int t = dt.FieldAt(r, ft).AsInteger();
            const QString key = QStringLiteral("w_id=%1 and smena=%2 and month=%3 and year=%4").arg(w).arg(s).arg(kMonth).arg(kYear);
            Control.Close();
            Control.SetSQL(QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel h_tabel where ") + key);
            Control.Open();
            const int cnt = Control.FieldAt(0).AsInteger();
            Control.Close();
            if (cnt != 0)
                H_Tabel_ins.SetCommandText(QStringLiteral("update accounts_dep.h_tabel set d%1='%2' where ").arg(day).arg(t) + key);
            else
                H_Tabel_ins.SetCommandText(QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, d%1) "
                                                          "values(%2, %3, %4, %5, %6)")
                                               .arg(day).arg(s).arg(w).arg(kMonth).arg(kYear).arg(t));
            H_Tabel_ins.Execute();
        }
        dt.Close();
    }
}

// A fingerprint of the month's shift rows.
QByteArray monthRows(data::Connection &c)
{
    QStringList days;
    for (int d = 1; d <= 31; ++d)
        days << QStringLiteral("d%1").arg(d);
    return QCryptographicHash::hash(
        scalar(c, QStringLiteral("select coalesce(string_agg(concat_ws('|', w_id, smena, %1), ';' order by w_id, smena), '') "
                                 "from accounts_dep.h_tabel where month=%2 and year=%3 and i_type=0")
                      .arg(days.join(QLatin1Char(','))).arg(kMonth).arg(kYear))
            .toUtf8(),
        QCryptographicHash::Sha1).toHex();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dsn = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("melvix_erp_dev");
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    data::Connection conn;
    conn.setConnectionString(data::dataSourceConnectionString(dsn, QStringLiteral("sys"), QStringLiteral("wadrelu")));
    try {
        conn.open();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot connect to %s: %s\n", qPrintable(dsn), e.what());
        return 1;
    }

    const QString firstDay = QDate(kYear, kMonth, 1).toString(Qt::ISODate);
    const QString period = QStringLiteral("data>='%1' and data<'%2'")
                               .arg(firstDay, QDate(kYear, kMonth, 1).addMonths(1).toString(Qt::ISODate));
    int status = 0;
    try {
        // 200 workers, each in all three shifts on the first 22 working days.
        conn.execute(QStringLiteral(
            "insert into cmn_contractor.person(s_caption, id_staffpos, id_department, id_role) "
            "select 'Замер ' || g, 4, 2, 4 from generate_series(1, %1) g;"
            "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, time, ok, id_doc, id_doc_item) "
            "select p.id, 401, 1, 3.5, 10, 0, d.d, s.s, 2 + (p.id + s.s) % 7, 'no', 1, 1 from cmn_contractor.person p, "
            "(select d::date as d from generate_series(date '%2', date '%2' + 40, interval '1 day') d "
            " where extract(isodow from d) < 6 order by d limit 22) d, generate_series(1, 3) s(s) "
            "where p.s_caption like 'Замер %'")
                         .arg(kWorkers).arg(firstDay));
        const QString records = scalar(conn, QStringLiteral("select count(*) from accounts_dep.smena where ") + period);

        std::vector<double> setBased, oneByOne;
        QByteArray setRows, oneRows;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer t;
            t.start();
            {
                data::ActionScope action(conn);
                timesheet::rebuildShiftSheet(conn, kMonth, kYear);
                action.commit();
            }
            setBased.push_back(ms(t));
            setRows = monthRows(conn);

            t.restart();
            rebuildOneByOne(conn);
            oneByOne.push_back(ms(t));
            oneRows = monthRows(conn);
        }
        const double a = median(setBased), b = median(oneByOne);
        std::printf("month %02d.%d: %s shift records, %d workers x 22 days x 3 shifts; medians of %d interleaved rounds\n",
                    kMonth, kYear, qPrintable(records), kWorkers, rounds);
        std::printf("rebuild set-based (one action):        %9.1f ms\n", a);
        std::printf("rebuild statement by statement:        %9.1f ms\n", b);
        std::printf("ratio: %.1f x (goal >= 20); same rows: %s\n", b / a, setRows == oneRows ? "yes" : "NO");
        if (setRows != oneRows)
            status = 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        status = 1;
    }
    try {
        conn.execute(QStringLiteral("delete from accounts_dep.h_tabel where month=%1 and year=%2;"
                                    "delete from accounts_dep.smena where %3;"
                                    "delete from cmn_contractor.person where s_caption like 'Замер %'")
                         .arg(kMonth).arg(kYear).arg(period));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cleaning up failed: %s\n", e.what());
    }
    return status;
}
