// Benchmark of the main lists on a factory-sized database (not a test; see
// scripts/demo-large). Each list is opened as a user opens it, from its
// menu or button, and timed until its window is up with its rows; the
// statements it sent are caught on the connection and copied by psql to
// /dev/null in the same round, as the yardstick. Medians of interleaved
// rounds.
//
//   bench_lists [data source] [database] [rounds]
//
// MELVIX_BENCH_SHOW=1 prints each list's statements first.
// The data source (default melvix_erp_large) is used with the built-in
// account; psql reaches the database (default: the data source name)
// through the usual PG* environment variables.

#include "bench_psql.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "platform/testing.h"
#include "reports/report_screen.h"
#include "shell/build_stamp.h"
#include "shell/forms.h"
#include "shift/journal.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "timesheet/earnings_grid.h"
#include "timesheet/hour_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <functional>
#include <map>

using bench::median;
using bench::ms;
using platform::Seams;

namespace {

// The selects the program sent while catching is on.
QStringList *caught = nullptr;

void watch()
{
    static const QRegularExpression plainSelect(QStringLiteral("^\\s*(select|with)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    DataModule6->ADO_DB.setStatementWatcher([](const QString &sql, bool writes) {
        if (caught && !writes && plainSelect.match(sql).hasMatch())
            caught->append(sql);
    });
}

// What one opening took and the selects it sent.
struct Measured {
    double ms = -1;
    QStringList statements;
};

// Times trigger until the window it opens runs its modal loop; inside (when
// given) runs in it first. The window is closed afterwards.
double untilShown(const std::function<void()> &trigger, const std::function<void(QDialog *)> &inside = {})
{
    QElapsedTimer t;
    double took = -1;
    Seams::onNextModal([&](QDialog *d) {
        took = ms(t);
        if (inside) inside(d);
        d->reject();
    });
    t.start();
    trigger();
    return took;
}

Measured caughtWhile(const std::function<double()> &open)
{
    Measured m;
    caught = &m.statements;
    m.ms = open();
    caught = nullptr;
    return m;
}

// The last working day before today: a full day of the journal.
QDate lastWorkingDay()
{
    QDate d = QDate::currentDate().addDays(-1);
    while (d.dayOfWeek() >= 6) d = d.addDays(-1);
    return d;
}

struct Case {
    const char *name;
    std::function<Measured()> open;
};

QList<Case> cases()
{
    auto menu = [](QAction *entry) {
        return [entry] { return caughtWhile([entry] { return untilShown([entry] { entry->trigger(); }); }); };
    };
    QList<Case> list;
    list.append({"journal day (3 shifts)", [] {
                     Measured m;
                     untilShown([] { Form1->N27->trigger(); }, [&](QDialog *) {
                         m = caughtWhile([] {
                             QElapsedTimer t;
                             t.start();
                             Form45->ui.DateT->setDate(lastWorkingDay());
                             for (int shift : {2, 3})
                                 Form45->RadioButtonClick(shift);
                             return ms(t);
                         });
                     });
                     return m;
                 }});
    list.append({"time sheet month (3 shifts)", [] {
                     return caughtWhile([] {
                         return untilShown([] { Form19->showMonthOf(QDate::currentDate().addMonths(-1)); });
                     });
                 }});
    list.append({"earnings grid month (all)", [] {
                     return caughtWhile([] { return untilShown([] { Form78->showView(TForm78::View::All); }); });
                 }});
    list.append({"items", menu(Form1->N3)});
    list.append({"raw stock", menu(Form1->N15)});
    list.append({"finished stock", menu(Form1->N14)});
    list.append({"movements (all)", menu(Form1->N33)});
    list.append({"production requests", menu(Form1->N17)});
    const QList<QPair<const char *, const char *>> reports{{"report: by worker", "Button4"},
                                                           {"report: by product", "Button2"},
                                                           {"report: worker detail", "Button1"},
                                                           {"report: product detail", "Button3"},
                                                           {"report: by request", "Button7"}};
    for (const auto &r : reports) {
        const QString button = QString::fromLatin1(r.second);
        list.append({r.first, [button] {
                         Measured m;
                         const TForm18::Period month = TForm18::previousMonth(QDate::currentDate());
                         untilShown([&] { Form18->openForPeriod(month.from, month.to); }, [&](QDialog *d) {
                             auto *b = d->findChild<QAbstractButton *>(button);
                             m = caughtWhile([b] { return untilShown([b] { b->click(); }); });
                         });
                         return m;
                     }});
    }
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dsn = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("melvix_erp_large");
    const bench::Psql psql{argc > 2 ? QString::fromLocal8Bit(argv[2]) : dsn};
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 5;

    shell::setEndProgramHook([](int) {});
    shell::setStartupArguments({dsn});
    shell::setCurrentBuildStamp({20261212, 3600});
    Seams::enable();
    if (!shell::createForms() || !DataModule6 || !DataModule6->ADO_DB.isOpen()) {
        std::fprintf(stderr, "cannot start on %s\n", qPrintable(dsn));
        return 1;
    }
    watch();

    const QList<Case> list = cases();
    std::map<int, std::vector<double>> client, yardstick;
    std::map<int, int> rows;
    for (int r = -1; r < rounds; ++r) {           // round -1 warms both sides
        for (int i = 0; i < list.size(); ++i) {
            const Measured m = list[i].open();
            const double p = psql.copyMs(m.statements);
            if (r < 0) {
                if (qEnvironmentVariableIsSet("MELVIX_BENCH_SHOW"))
                    std::printf("-- %s\n%s;\n", list[i].name, qPrintable(m.statements.join(QStringLiteral(";\n"))));
                continue;
            }
            client[i].push_back(m.ms);
            yardstick[i].push_back(p);
            rows[i] = int(m.statements.size());
        }
    }
    if (!Seams::failures().isEmpty())
        std::fprintf(stderr, "windows not driven: %s\n", qPrintable(Seams::failures().join(QStringLiteral("; "))));

    std::printf("%-30s %10s %10s %7s %6s\n", "list (medians of rounds)", "client ms", "\\copy ms", "ratio", "stmts");
    for (int i = 0; i < list.size(); ++i) {
        const double c = median(client[i]), p = median(yardstick[i]);
        std::printf("%-30s %10.1f %10.1f %7.2f %6d%s\n", list[i].name, c, p, p > 0 ? c / p : 0.0, rows[i],
                    (c > 200 || (p > 0 && c > 1.5 * p && c - p > 5)) ? "  <-" : "");
    }
    std::printf("%d rounds; marked: over 200 ms, or over 1.5 x psql by more than 5 ms\n", rounds);
    DataModule6->ADO_DB.setStatementWatcher({});
    return 0;
}
