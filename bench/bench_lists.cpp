// Benchmark of the main lists on a factory-sized database (not a test; see
// scripts/demo-large). The program starts as a user starts it: the login
// window (with the handshake, under the build stamp the database holds, so
// the bench never locks other builds out), "sys" logged in through "Вход",
// the main window. Each list is then opened from its menu or button and
// timed until its window has been painted with its rows; a report until its
// preview has drawn the first page. The statements an opening sent are
// caught on the connection and copied by psql to /dev/null in the same
// round, warm (the second pass of one session), as the yardstick. Medians
// of interleaved rounds.
//
//   bench_lists [data source] [database] [rounds]
//
// MELVIX_BENCH_SHOW=1 prints each list's statements first. psql reaches the
// database (default: the data source name) through the usual PG*
// environment variables. Under valgrind --tool=callgrind --instr-atstart=no
// only the openings of the timed rounds are counted, one dump per list
// (named after it), for callgrind_annotate.

#include "bench_psql.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "platform/testing.h"
#include "reports/preview_dialog.h"
#include "reports/report_screen.h"
#include "shell/login.h"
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
#include <QPixmap>
#include <QSet>
#include <QWindow>
#include <ctime>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#include <optional>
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
    double cpu = -1;            // the program's own processor time in that span
    double repaint = -1;        // painting the opened window once more, whole
    QStringList statements;
};

// Processor time of this thread in ms: on a busy machine it shows the
// program's own work, which wall time mixes with waiting for a processor.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
double lastCpu = -1;            // of the last span timed
double lastRepaint = -1;        // of the window last opened

// Painting a window once more, all of it, with its rows in memory (into an
// image, as a screenshot does): the part of an opening that no server can
// take off. Text laid out before is drawn from the grid's cache, so it is a
// little less than the first painting.
double repaintMs(QWidget *window)
{
    QElapsedTimer t;
    t.start();
    const QPixmap shot = window->grab();
    const double took = ms(t);
    return shot.isNull() ? -1 : took;
}

// Notes which windows had widgets painted while it is installed.
class PaintWatch : public QObject {
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    QSet<QWidget *> windows;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType())
            windows.insert(static_cast<QWidget *>(o)->window());
        return false;
    }
};

// Until the window's rows are on the screen: what is pending is handled
// (as the event loop would), and a window not painted since painted counts
// started is painted now.
void paintedNow(QWidget *window, PaintWatch &watch)
{
    // First what showing the window posted (each widget's first update), as
    // the window's own loop hands it over before the platform's exposure.
    // This runs inside a posted event, where processEvents does not hand
    // posted events over: the window would be painted on exposure and then
    // once more for them, which no user's window does.
    QCoreApplication::sendPostedEvents();
    // A window is painted once the platform has put it on the screen.
    QElapsedTimer waited;
    waited.start();
    while ((!window->windowHandle() || !window->windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents();
    auto *preview = qobject_cast<reports::PreviewDialog *>(window);
    if (!watch.windows.contains(window) || (preview && preview->view()->drawnPages().isEmpty()))
        window->repaint();
}

// Times trigger until the window it opens has been painted; inside (when
// given) runs in it afterwards. The window is closed afterwards.
double untilShown(const std::function<void()> &trigger, const std::function<void(QDialog *)> &inside = {})
{
    QElapsedTimer t;
    double took = -1, cpu = 0;
    std::optional<PaintWatch> watch;
    Seams::onNextModal([&](QDialog *d) {
        paintedNow(d, *watch);      // (painted while showing, before its loop ran: that counts)
        took = ms(t);
        lastCpu = cpuMs() - cpu;
        watch.reset();
        lastRepaint = repaintMs(d);
        if (auto *preview = qobject_cast<reports::PreviewDialog *>(d); preview && preview->view()->drawnPages().isEmpty())
            std::fprintf(stderr, "%s: the preview drew no page\n", qPrintable(d->windowTitle()));
        if (inside) inside(d);
        d->reject();
    });
    watch.emplace();
    cpu = cpuMs();
    t.start();
    trigger();
    watch.reset();
    return took;
}

Measured caughtWhile(const std::function<double()> &open)
{
    Measured m;
    caught = &m.statements;
    m.ms = open();
    m.cpu = lastCpu;
    m.repaint = lastRepaint;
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
                             const double cpu = cpuMs();
                             t.start();
                             PaintWatch watch;
                             Form45->ui.DateT->setDate(lastWorkingDay());
                             for (int shift : {2, 3})
                                 Form45->RadioButtonClick(shift);
                             paintedNow(Form45, watch);
                             const double took = ms(t);
                             lastCpu = cpuMs() - cpu;
                             lastRepaint = repaintMs(Form45);
                             return took;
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

// The stamp the database holds: the program then starts as that build, is
// let in, and writes no newer stamp that would refuse the real program.
shell::BuildStamp storedStamp(const bench::Psql &psql)
{
    QByteArray out;
    if (psql.run(QStringLiteral("\\pset tuples_only on\n\\pset format unaligned\nselect d, t from ver limit 1;\n"), &out)) {
        const QList<QByteArray> parts = out.trimmed().split('|');
        if (parts.size() == 2 && parts[0].toInt() > 0)
            return {parts[0].toInt(), parts[1].toInt()};
    }
    return shell::decodeBuildStamp(__DATE__, __TIME__);
}

void runRounds(const bench::Psql &psql, int rounds)
{
    const QList<Case> list = cases();
    std::map<int, std::vector<double>> client, clientCpu, repaint, yardstick;
    std::map<int, int> rows;
    for (int r = -1; r < rounds; ++r) {           // round -1 warms both sides
        for (int i = 0; i < list.size(); ++i) {
#ifdef CALLGRIND_START_INSTRUMENTATION
            if (r >= 0) CALLGRIND_START_INSTRUMENTATION;
#endif
            const Measured m = list[i].open();
#ifdef CALLGRIND_START_INSTRUMENTATION
            if (r >= 0) {
                CALLGRIND_STOP_INSTRUMENTATION;
                CALLGRIND_DUMP_STATS_AT(list[i].name);
            }
#endif
            const double p = psql.copyMsWarm(m.statements);
            if (r < 0) {
                if (qEnvironmentVariableIsSet("MELVIX_BENCH_SHOW"))
                    std::printf("-- %s\n%s;\n", list[i].name, qPrintable(m.statements.join(QStringLiteral(";\n"))));
                continue;
            }
            client[i].push_back(m.ms);
            clientCpu[i].push_back(m.cpu);
            repaint[i].push_back(m.repaint);
            yardstick[i].push_back(p);
            rows[i] = int(m.statements.size());
        }
    }
    std::printf("%-30s %10s %10s %7s %6s %12s %10s\n", "list (medians of rounds)", "client ms", "psql ms", "ratio", "stmts",
                "client cpu", "repaint");
    for (int i = 0; i < list.size(); ++i) {
        const double c = median(client[i]), p = median(yardstick[i]);
        const bool report = QByteArray(list[i].name).startsWith("report");
        const bool marked = report ? c > 100 : (p > 0 && c > 1.2 * p && c - p > 2);
        std::printf("%-30s %10.1f %10.1f %7.2f %6d %12.1f %10.1f%s\n", list[i].name, c, p, p > 0 ? c / p : 0.0, rows[i],
                    median(clientCpu[i]), median(repaint[i]), marked ? "  <-" : "");
    }
    std::printf("%d rounds, psql warm; client: until the window is painted (reports: the preview's first page),\n"
                "client cpu: the program's processor time in it (without the server's);\n"
                "repaint: painting the opened window once more, whole, rows in memory (into an image);\n"
                "marked: a list over 1.2 x psql by more than 2 ms, a report over 100 ms\n", rounds);
}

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
    shell::setCurrentBuildStamp(storedStamp(psql));
    Seams::enable();
    if (!shell::createForms() || !DataModule6 || !DataModule6->ADO_DB.isOpen() || !Form23) {
        std::fprintf(stderr, "cannot start on %s\n", qPrintable(dsn));
        return 1;
    }
    QCoreApplication::processEvents();          // the login window's activation: the handshake
    if (shell::programEnded()) {
        std::fprintf(stderr, "the program refused to start on %s\n", qPrintable(dsn));
        return 1;
    }

    // Logged in as a person logs in; the rounds run in the main window.
    bool ran = false;
    Seams::onNextModal([&](QDialog *mainWindow) {
        watch();
        runRounds(psql, rounds);
        DataModule6->ADO_DB.setStatementWatcher({});
        ran = true;
        mainWindow->reject();
    });
    Form23->Edit1->setText(QStringLiteral("sys"));
    Form23->Edit2->setText(QStringLiteral("wadrelu"));
    platform::click(platform::findButton(Form23, QStringLiteral("Вход")));
    if (!Seams::failures().isEmpty())
        std::fprintf(stderr, "windows not driven: %s\n", qPrintable(Seams::failures().join(QStringLiteral("; "))));
    if (!ran) {
        std::fprintf(stderr, "the login did not reach the main window\n");
        return 1;
    }
    return 0;
}
