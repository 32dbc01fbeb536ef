// Benchmark of the shift record save (not a test): one "Запись" in the shift
// record window, from the click until the handler has committed and the
// journal's day list has been read again, on a private copy of the demo
// database. Each round opens the window from the journal's "Добавить",
// chooses product, line and worker (not timed), types the quantity and
// times the click. The line is long enough that every round records its
// first operation, the path that also takes material from stock.
//
//   scripts/with-test-db build/bench/bench_shift_save [rounds]
//
// Goal: a save under 30 ms on the local server.

#include "shift_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace shifttest;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 40;

    Program p;
    if (!p.start("melvix-bench-shift-save", false)) {
        std::fprintf(stderr, "no test database (run inside scripts/with-test-db): %s\n",
                     p.db ? qPrintable(p.db->skipReason()) : "");
        return 2;
    }
    bool ok = false;
    const QString out = p.db->psql(QString::fromUtf8(kFixture)
                                       + QStringLiteral("update mnf_app.app_spec set cnt = 1000000 where id_ii = 9401;"
                                                        "update mnf_proc_tech.tp_operation set cnt = 1000000 where "
                                                        "tp_id = 9001; update stk_stocks.stock set count = 10000000, "
                                                        "reserve = 5000000 where id_ii = 9101;"),
                                   &ok);
    if (!ok) {
        std::fprintf(stderr, "fixture: %s\n", qPrintable(out));
        return 2;
    }

    std::vector<double> ms;
    int failed = 0;
    inJournal([&](QDialog *journal) {
        for (int i = 0; i < rounds + 3; ++i) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                platform::typeInto(box(form11, QStringLiteral("Кол-во")), QStringLiteral("1"));
                platform::typeInto(box(form11, QStringLiteral("Время")), QStringLiteral("8"));
                QAbstractButton *save = platform::findButton(form11, QStringLiteral("Запись"));
                QElapsedTimer t;
                t.start();
                platform::click(save);
                const double elapsed = double(t.nsecsElapsed()) / 1e6;
                if (Form11->RecordId == 0 || !Seams::messages().isEmpty()) {
                    ++failed;
                    Seams::clearMessages();
                } else if (i >= 3) {    // the first rounds warm the caches
                    ms.push_back(elapsed);
                }
                press(form11, QStringLiteral("Выход"));
            });
        }
    });
    const int records = p.records();
    p.stop();
    if (ms.empty()) {
        std::fprintf(stderr, "no save succeeded (%d failed)\n", failed);
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double f) { return ms[std::min(ms.size() - 1, size_t(f * double(ms.size())))]; };
    std::printf("shift record save (click to journal refresh), %zu rounds, %d records written, %d failed\n",
                ms.size(), records, failed);
    std::printf("  median %.2f ms   min %.2f ms   p90 %.2f ms   max %.2f ms   (goal < 30 ms)\n", at(0.5), ms.front(),
                at(0.9), ms.back());
    return failed == 0 && at(0.5) < 30 ? 0 : 1;
}
