// Start-up time: from starting the program until its login window is up
// (connected with the built-in account, handshake done), over several runs.
// Run inside the test database harness:
//   scripts/with-test-db build/bench/bench_startup build/melvix-erp

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdio>
#include <vector>

// Starts the given program once per run with a start-up probe variable set and times each run
// until the marker line "login-window-shown" appears on its stdout. The Qt platform is forced to
// offscreen only when the caller has not chosen one. Every run must show the marker, or the
// benchmark stops with its stderr. The median, min and max are printed at the end.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_startup <path to melvix-erp> [data source] [runs]\n");
        return 2;
    }
    const QString program = args[1];
    const QString dsn = args.size() > 2 ? args[2] : qEnvironmentVariable("MELVIX_TEST_DSN", QStringLiteral("melvix_erp_dev"));
    const int runs = args.size() > 3 ? args[3].toInt() : 10;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MELVIX_STARTUP_PROBE"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(program, {dsn});
        bool shown = false;
        // Each wait allows up to 20 s of silence, and output is checked chunk by chunk; the loop
        // also ends if the program exits without printing the marker.
        while (p.waitForReadyRead(20000)) {
            if (p.readAllStandardOutput().contains("login-window-shown")) {
                shown = true;
                break;
            }
        }
        // The time is taken before waiting for the process to end, so shutdown is not counted.
        const double elapsed = double(t.nsecsElapsed()) / 1e6;
        p.waitForFinished(10000);
        if (!shown) {
            std::fprintf(stderr, "run %d: the login window did not come up\n%s\n", i,
                         p.readAllStandardError().constData());
            return 1;
        }
        ms.push_back(elapsed);
    }
    // The median is the middle element of the sorted times; for an even count this is the upper
    // middle, e.g. 10 runs give ms[5].
    std::sort(ms.begin(), ms.end());
    std::printf("start-up until the login window is up, %d runs: median %.0f ms, min %.0f ms, max %.0f ms\n",
                runs, ms[ms.size() / 2], ms.front(), ms.back());
    return 0;
}
