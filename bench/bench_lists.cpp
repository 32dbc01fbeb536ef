// Benchmark of the main lists on a factory-sized database (not a test; see
// scripts/demo-large). The program starts as a user starts it, on an X
// display: the login window (with the handshake, under the build stamp the
// database holds, so the bench never locks other builds out), "sys" logged
// in through "Вход", the main window. Each list is then opened from its
// menu or button and timed until its window has been painted with its rows;
// a report until its preview has drawn the first page. The shift journal's
// three actions are timed apart: opening it (today's list of shift 1), a
// date change (the three shifts' lists of that day) and a shift change (the
// grid shows another list already read). The earnings grid is timed on the
// current month, as the menu opens it, and on a closed month chosen in it
// (one before the current, every record of it accepted). The first opening
// of each after the login is timed apart from the warm ones. The statements
// an opening sent are caught on the connection and copied by psql to
// /dev/null in the same round, warm (the second pass of one session), as
// the yardstick. Medians of interleaved rounds.
//
//   bench_lists [--offscreen] [data source] [database] [rounds]
//
// Without DISPLAY the bench starts itself again under xvfb-run (its own
// Xvfb); without either it refuses. --offscreen runs on Qt's offscreen
// platform instead: no window system, so not the painted window's time.
// MELVIX_BENCH_SHOW=1 prints each list's statements first. psql reaches the
// database (default: the data source name) through the usual PG*
// environment variables. Under valgrind --tool=callgrind --instr-atstart=no
// only the openings of the timed rounds are counted, one dump per case
// (named after its first list), for callgrind_annotate.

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
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QSet>
#include <QWindow>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#include <optional>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// What one timed action took and the selects it sent.
struct Measured {
    QString name;
    double ms = -1;
    double cpu = -1;            // the program's own processor time in that span
    double repaint = -1;        // painting the window once more, whole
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

// Times trigger until the window it opens has been painted, with the
// selects sent meanwhile; inside (when given) then runs in the window,
// which is closed afterwards.
Measured untilShown(const QString &name, const std::function<void()> &trigger,
                    const std::function<void(QDialog *)> &inside = {})
{
    Measured m;
    m.name = name;
    QElapsedTimer t;
    double cpu = 0;
    std::optional<PaintWatch> watch;
    Seams::onNextModal([&](QDialog *d) {
        paintedNow(d, *watch);      // (painted while showing, before its loop ran: that counts)
        m.ms = ms(t);
        m.cpu = cpuMs() - cpu;
        caught = nullptr;
        watch.reset();
        m.repaint = repaintMs(d);
        if (auto *preview = qobject_cast<reports::PreviewDialog *>(d); preview && preview->view()->drawnPages().isEmpty())
            std::fprintf(stderr, "%s: the preview drew no page\n", qPrintable(d->windowTitle()));
        if (inside) inside(d);
        d->reject();
    });
    watch.emplace();
    caught = &m.statements;
    cpu = cpuMs();
    t.start();
    trigger();
    caught = nullptr;
    watch.reset();
    return m;
}

// Times a change made in an open window until the window has been painted
// again, with the selects sent meanwhile.
Measured untilRepainted(const QString &name, QWidget *window, const std::function<void()> &change)
{
    Measured m;
    m.name = name;
    PaintWatch watch;
    caught = &m.statements;
    const double cpu = cpuMs();
    QElapsedTimer t;
    t.start();
    change();
    paintedNow(window, watch);
    m.ms = ms(t);
    m.cpu = cpuMs() - cpu;
    caught = nullptr;
    m.repaint = repaintMs(window);
    return m;
}

// The last working day before today: a full day of the journal.
QDate lastWorkingDay()
{
    QDate d = QDate::currentDate().addDays(-1);
    while (d.dayOfWeek() >= 6) d = d.addDays(-1);
    return d;
}

// A case opens one window and returns what it timed there, one or more
// actions; every round gives the same names in the same order.
using Case = std::function<QList<Measured>()>;

QList<Case> cases(const QDate &closedMonth)
{
    auto menu = [](const char *name, QAction *entry) -> Case {
        return [name, entry] { return QList<Measured>{untilShown(QString::fromUtf8(name), [entry] { entry->trigger(); })}; };
    };
    QList<Case> list;
    // The journal as a master uses it: opened from the menu (today, shift 1),
    // another day chosen (the three shifts read), another shift chosen (its
    // list was read with the day). Back on shift 1 afterwards, untimed: the
    // shift chosen outlives the window, and the next opening starts there.
    list.append([] {
        QList<Measured> inside;
        const Measured opening = untilShown(QStringLiteral("journal: opening (today)"), [] { Form1->N27->trigger(); },
                                            [&](QDialog *) {
            inside << untilRepainted(QStringLiteral("journal: date change"), Form45,
                                     [] { Form45->ui.DateT->setDate(lastWorkingDay()); });
            inside << untilRepainted(QStringLiteral("journal: shift change"), Form45,
                                     [] { Form45->ui.RadioButton2->click(); });
            Form45->ui.RadioButton1->click();
        });
        return QList<Measured>{opening} + inside;
    });
    list.append([] {
        return QList<Measured>{untilShown(QStringLiteral("time sheet month (3 shifts)"), [] {
            Form19->showMonthOf(QDate::currentDate().addMonths(-1));
        })};
    });
    // The earnings grid opens on the current month, still being entered;
    // the closed month is chosen in it as a person chooses one.
    list.append([closedMonth] {
        QList<Measured> inside;
        const Measured current = untilShown(QStringLiteral("earnings grid: current month"),
                                            [] { Form78->showView(TForm78::View::All); }, [&](QDialog *) {
            if (!closedMonth.isValid())
                return;
            inside << untilRepainted(QStringLiteral("earnings grid: closed month"), Form78, [closedMonth] {
                {
                    const QSignalBlocker blockYear(Form78->ui.cb_year);
                    Form78->ui.cb_year->setKeyValue(closedMonth.year());
                }
                if (Form78->ui.ComboBox1->currentIndex() == closedMonth.month() - 1)
                    Form78->ComboBox1Change();      // the same month a year before: only the year differs
                else
                    Form78->ui.ComboBox1->setCurrentIndex(closedMonth.month() - 1);
            });
        });
        return QList<Measured>{current} + inside;
    });
    list.append(menu("items", Form1->N3));
    list.append(menu("raw stock", Form1->N15));
    list.append(menu("finished stock", Form1->N14));
    list.append(menu("movements (all)", Form1->N33));
    list.append(menu("production requests", Form1->N17));
    const QList<QPair<const char *, const char *>> reports{{"report: by worker", "Button4"},
                                                           {"report: by product", "Button2"},
                                                           {"report: worker detail", "Button1"},
                                                           {"report: product detail", "Button3"},
                                                           {"report: by request", "Button7"}};
    for (const auto &r : reports) {
        const QString name = QString::fromUtf8(r.first), button = QString::fromLatin1(r.second);
        list.append([name, button] {
            QList<Measured> out;
            const TForm18::Period month = TForm18::previousMonth(QDate::currentDate());
            untilShown(QString(), [&] { Form18->openForPeriod(month.from, month.to); }, [&](QDialog *d) {
                auto *b = d->findChild<QAbstractButton *>(button);
                out << untilShown(name, [b] { b->click(); });
            });
            return out;
        });
    }
    return list;
}

// The closed month the earnings grid is timed on: the latest before the
// current one whose shift records are all accepted ("ok"; the journal
// marks a record "no" until its line's goods are received). Invalid when
// none of the last two years is.
QDate closedMonth(const bench::Psql &psql)
{
    QByteArray out;
    const QString sql = QStringLiteral(
        "\\pset tuples_only on\n\\pset format unaligned\n"
        "select to_char(m, 'YYYY-MM-DD') from generate_series(date_trunc('month', current_date) - interval '1 month', "
        "date_trunc('month', current_date) - interval '24 months', interval '-1 month') m "
        "where exists (select 1 from accounts_dep.smena s where s.data >= m and s.data < m + interval '1 month') "
        "and not exists (select 1 from accounts_dep.smena s where s.data >= m and s.data < m + interval '1 month' "
        "and s.ok is distinct from 'ok') order by m desc limit 1;\n");
    if (!psql.run(sql, &out))
        return {};
    return QDate::fromString(QString::fromLatin1(out.trimmed()), Qt::ISODate);
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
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

void runRounds(const bench::Psql &psql, int rounds, const QDate &closed)
{
    const QList<Case> list = cases(closed);
    struct Series {
        double first = -1;          // the first opening after the login
        std::vector<double> client, cpu, repaint, yardstick;
        int statements = 0;
    };
    QStringList order;
    std::map<QString, Series> series;
    for (int r = -1; r < rounds; ++r) {           // round -1: the first openings after the login
        for (int i = 0; i < list.size(); ++i) {
#ifdef CALLGRIND_START_INSTRUMENTATION
            if (r >= 0) CALLGRIND_START_INSTRUMENTATION;
#endif
            const QList<Measured> taken = list[i]();
#ifdef CALLGRIND_START_INSTRUMENTATION
            if (r >= 0) {
                CALLGRIND_STOP_INSTRUMENTATION;
                CALLGRIND_DUMP_STATS_AT(taken.isEmpty() ? "?" : qPrintable(taken.first().name));
            }
#endif
            for (const Measured &m : taken) {
                if (!order.contains(m.name))
                    order << m.name;
                Series &s = series[m.name];
                if (r < 0) {
                    s.first = m.ms;
                    if (qEnvironmentVariableIsSet("MELVIX_BENCH_SHOW"))
                        std::printf("-- %s\n%s;\n", qPrintable(m.name), qPrintable(m.statements.join(QStringLiteral(";\n"))));
                    continue;
                }
                s.client.push_back(m.ms);
                s.cpu.push_back(m.cpu);
                s.repaint.push_back(m.repaint);
                s.yardstick.push_back(psql.copyMsWarm(m.statements));
                s.statements = int(m.statements.size());
            }
        }
    }
    std::printf("\n%-30s %9s %9s %9s %6s %7s %6s %8s %8s\n", "list", "first ms", "warm p50", "psql p50", "ratio", "goal",
                "stmts", "cpu p50", "repaint");
    for (const QString &name : order) {
        const Series &s = series[name];
        const double c = median(s.client), p = median(s.yardstick), repaint = median(s.repaint);
        const bool report = name.startsWith(QStringLiteral("report"));
        // The 1.2 x psql goal holds where the statement dominates: where it
        // takes longer than painting the window does. Below that the
        // painting is most of the time and no statement or server can make
        // the ratio.
        const bool ratioGoal = !report && s.statements > 0 && p >= repaint;
        const char *goal = report ? "<=100" : ratioGoal ? "<=1.2x" : "-";
        const bool missed = report ? c > 100 : ratioGoal && c > 1.2 * p;
        char ratio[16] = "-";
        if (p > 0)
            std::snprintf(ratio, sizeof ratio, "%.2f", c / p);
        std::printf("%-30s %9.1f %9.1f %9.1f %6s %7s %6d %8.1f %8.1f%s\n", qPrintable(name), s.first, c, p, ratio, goal,
                    s.statements, median(s.cpu), repaint, missed ? "  <-" : "");
    }
    std::printf("\n%d warm rounds after the first. first ms: the first opening after the login; warm p50: the median of\n"
                "the openings after it; both until the window is painted (reports: the preview's first page).\n"
                "psql p50: the same statements copied by psql, warm, in the same round; ratio: warm p50 / psql p50.\n"
                "goal: <=1.2x psql where the statements take longer than painting the window (repaint), <=100 ms for\n"
                "a report's first page, - where painting dominates; <- marks a goal missed.\n"
                "cpu p50: the program's processor time in the opening (without the server's); repaint: painting the\n"
                "opened window once more, whole, rows in memory (into an image).\n",
                rounds);
}

namespace {

// Where the windows are painted. By default an X display: the one DISPLAY
// names, else an Xvfb of the bench's own (the bench runs itself again under
// xvfb-run; this returns only when it could not). offscreen: Qt's offscreen
// platform, asked for explicitly. false: refused, the reason said.
bool chooseDisplay(bool offscreen, const std::vector<char *> &args)
{
    if (offscreen) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The offscreen platform warns for every window whose size hints it
        // cannot pass on: dozens of lines around the table, saying nothing.
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.startsWith(QLatin1String("This plugin does not support")) && previous)
                previous(type, context, text);
        });
        return true;
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    if (qEnvironmentVariableIsSet("MELVIX_BENCH_XVFB")) {
        std::fprintf(stderr, "bench_lists: xvfb-run started the bench without a display\n");
        return false;
    }
    std::string xvfbRun;
    const QByteArray path = qgetenv("PATH");
    for (const QByteArray &dir : path.split(':')) {
        const std::string candidate = (dir.isEmpty() ? std::string(".") : dir.toStdString()) + "/xvfb-run";
        if (access(candidate.c_str(), X_OK) == 0) {
            xvfbRun = candidate;
            break;
        }
    }
    if (xvfbRun.empty()) {
        std::fprintf(stderr,
                     "bench_lists: no X display: DISPLAY is not set and xvfb-run is not installed (package xvfb).\n"
                     "The lists are timed until their windows are painted on a display; --offscreen runs without one,\n"
                     "but then the times are not those of a painted window.\n");
        return false;
    }
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::vector<char *> argv{const_cast<char *>(xvfbRun.c_str()), const_cast<char *>("-a"), const_cast<char *>("-s"),
                             const_cast<char *>("-screen 0 1280x1024x24"), n > 0 ? self : args[0]};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    argv.push_back(nullptr);
    setenv("MELVIX_BENCH_XVFB", "1", 1);
    std::fflush(stdout);
    execv(xvfbRun.c_str(), argv.data());
    std::perror("bench_lists: starting xvfb-run");
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    bool offscreen = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--offscreen") == 0)
            offscreen = true;
        else
            args.push_back(argv[i]);
    }
    if (!chooseDisplay(offscreen, args))
        return 2;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const int given = int(args.size());
    const QString dsn = given > 1 ? QString::fromLocal8Bit(args[1]) : QStringLiteral("melvix_erp_large");
    const bench::Psql psql{given > 2 ? QString::fromLocal8Bit(args[2]) : dsn};
    const int rounds = given > 3 ? std::max(1, atoi(args[3])) : 5;
    // psql plans as the program's sessions do: without JIT, which would
    // compile a costly statement in psql alone and flatter the ratio.
    const QByteArray options = qgetenv("PGOPTIONS");
    qputenv("PGOPTIONS", (options.isEmpty() ? QByteArray() : options + ' ') + "-c jit=off");

    const QDate closed = closedMonth(psql);
    std::printf("bench_lists: %s, %d rounds, on %s%s; load average (1, 5, 15 min) %s\n", qPrintable(dsn), rounds,
                qPrintable(QGuiApplication::platformName()),
                offscreen ? " (no window system: not the painted window's time)"
                          : qPrintable(QStringLiteral(" display ") + qEnvironmentVariable("DISPLAY")
                                       + (qEnvironmentVariableIsSet("MELVIX_BENCH_XVFB") ? QStringLiteral(" (the bench's own Xvfb)")
                                                                                        : QString())),
                qPrintable(loadAverage()));
    if (closed.isValid())
        std::printf("closed month of the earnings grid: %s\n", qPrintable(closed.toString(QStringLiteral("MM.yyyy"))));
    else
        std::printf("no closed month (all records accepted) in the last two years: the earnings grid's closed month is left out\n");
    std::fflush(stdout);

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
        runRounds(psql, rounds, closed);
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
    std::printf("load average when the rounds ended: %s\n", qPrintable(loadAverage()));
    return 0;
}
