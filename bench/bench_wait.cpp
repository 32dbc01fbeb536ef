// Benchmark of the wait window (not a test): how soon "Отмена" gives control
// back when a statement waits for a row another session holds. Each round
// one connection locks a row of the positions directory, the program's connection asks
// for the same row inside a user action, the wait window appears, names the
// lock, and "Отмена" is clicked; the time runs from the click until the
// action has failed, rolled back and returned.
//
//   scripts/with-test-db build/bench/bench_wait [data source] [rounds]
//
// Goal: control back within 0.5 s of "Отмена".

#include "data/connection.h"
#include "data/errors.h"
#include "platform/testing.h"
#include "platform/wait_window.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool showsLock(QDialog *w)
{
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->text() == QStringLiteral("Данные заняты другим рабочим местом")) return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QString dsn = argc > 1 && argv[1][0] ? QString::fromLocal8Bit(argv[1])
                                 : qEnvironmentVariable("MELVIX_TEST_DSN", QStringLiteral("melvix_erp_dev"));
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 15;
    platform::installWaitWindow();
    const QString cs = data::dataSourceConnectionString(dsn, QStringLiteral("sys"), QStringLiteral("wadrelu"));
    data::Connection holder, program;
    try {
        holder.setConnectionString(cs);
        holder.open();
        program.setConnectionString(cs);
        program.open();
    } catch (const data::DbError &e) {
        std::fprintf(stderr, "cannot connect to %s: %s\n", qPrintable(dsn), qPrintable(e.message()));
        return 2;
    }

    std::vector<double> backMs, shownMs;
    int wrong = 0;
    for (int i = 0; i < rounds + 2; ++i) {
        data::ActionScope held(holder);
        holder.lockRows(QStringLiteral("select id from hrms_staffpos.staffpos where id = (select min(id) from hrms_staffpos.staffpos)"));
        QElapsedTimer sinceStart, sinceCancel;
        double shown = -1;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QDialog *w = platform::currentWaitWindow();
            if (!w || !w->isVisible() || !showsLock(w) || sinceCancel.isValid()) return;
            shown = double(sinceStart.nsecsElapsed()) / 1e6;
            sinceCancel.start();
            platform::click(platform::findButton(w, QStringLiteral("Отмена")));
        });
        poll.start();
        sinceStart.start();
        QString state;
        try {
            data::ActionScope action(program);
            program.lockRows(QStringLiteral("select id from hrms_staffpos.staffpos where id = (select min(id) from hrms_staffpos.staffpos)"));
            action.commit();
        } catch (const data::DbError &e) {
            state = e.sqlState();
        }
        const double back = sinceCancel.isValid() ? double(sinceCancel.nsecsElapsed()) / 1e6 : -1;
        poll.stop();
        if (state != QStringView(data::kStateWaitCancelled) || program.inTransaction()) ++wrong;
        if (i >= 2) {       // the first rounds warm up
            backMs.push_back(back);
            shownMs.push_back(shown);
        }
    }
    std::printf("cancelled lock wait, %d rounds: control back after \"Отмена\" median %.1f ms (max %.1f); "
                "lock named in the window after median %.0f ms; wrong outcomes %d\n",
                rounds, median(backMs), *std::max_element(backMs.begin(), backMs.end()), median(shownMs), wrong);
    return wrong == 0 ? 0 : 1;
}
