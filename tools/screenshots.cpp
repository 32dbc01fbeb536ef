// Takes the pictures of the users' guide (docs/guide.md) by driving the
// program as a user would: it logs in, opens each screen from its menu or
// button and saves the window as a PNG. Run by scripts/screenshots on the
// demo database under Xvfb, so the pictures follow the screens when they
// change.
//
//   melvix-screenshots <data source> <output folder>

#include "data/data_module.h"
#include "platform/dbgrid.h"
#include "platform/testing.h"
#include "production/current_production.h"
#include "production/issue.h"
#include "production/request_list.h"
#include "reports/report_screen.h"
#include "shell/build_stamp.h"
#include "shell/forms.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shift/journal.h"
#include "timesheet/earnings_grid.h"
#include "timesheet/hour_sheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <functional>

using platform::Seams;

namespace {

QString outDir;
int saved = 0;

void save(QWidget *w, const QString &name)
{
    QApplication::processEvents();
    const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (w->grab().save(path)) {
        ++saved;
        std::printf("%s: %s\n", qPrintable(path), qPrintable(w->windowTitle()));
    } else {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
    }
}

// Opens a window through trigger, saves it as name, runs inside (which may
// open further windows), then closes it.
void shoot(const QString &name, const std::function<void()> &trigger,
           const std::function<void(QDialog *)> &inside = {})
{
    Seams::onNextModal([name, inside](QDialog *d) {
        save(d, name);
        if (inside) inside(d);
        d->reject();
    });
    trigger();
}

// The same, for a window a button of parent opens.
void shootButton(QWidget *parent, const QString &caption, const QString &name,
                 const std::function<void(QDialog *)> &inside = {})
{
    QAbstractButton *b = platform::findButton(parent, caption);
    if (!b) {
        std::fprintf(stderr, "no button \"%s\" on %s\n", qPrintable(caption), qPrintable(parent->windowTitle()));
        return;
    }
    shoot(name, [b] { platform::click(b); }, inside);
}

// A double click on the current row of the window's list, as a person's.
void doubleClickGrid(QWidget *window)
{
    if (auto *grid = window->findChild<platform::DBGridEh *>())
        emit grid->dblClick();
    else
        std::fprintf(stderr, "no list on %s\n", qPrintable(window->windowTitle()));
}

QDate lastWorkingDay()
{
    QDate d = QDate::currentDate().addDays(-1);
    while (d.dayOfWeek() >= 6) d = d.addDays(-1);
    return d;
}

// Every picture of the guide, in the order the guide shows them.
void takeAll(TForm1 *main)
{
    save(main, QStringLiteral("02-main-window"));
    // Office: production requests and their lines.
    shoot(QStringLiteral("10-requests"), [main] { main->N17->trigger(); }, [](QDialog *) {
        shoot(QStringLiteral("11-request-lines"), [] { Form41->openSpecification(); });
    });
    // Planner: current production; reserving a line's material, as the guide
    // tells it: a double click on the product, "Резерв" on its line, the
    // warehouses chosen in the issue window (which is left with "Отмена":
    // nothing is written).
    shoot(QStringLiteral("20-current-production"), [main] { main->N25->trigger(); }, [](QDialog *production) {
        Form46->app_spec.Locate(QStringLiteral("ii_s_caption"), QStringLiteral("Кронштейн КР-150 усиленный"));
        shoot(QStringLiteral("23-reserve"), [production] { doubleClickGrid(production); }, [](QDialog *reserve) {
            Seams::onNextModal([](QDialog *issue) {
                for (auto [box, list] : {std::pair{Form72->ui.cb_stock, &Form72->Stock},
                                         std::pair{Form72->ui.cb_ral_stock, &Form72->ral_stock}})
                    if (box->isEnabled() && list->Active() && !list->IsEmpty())
                        box->setKeyValue(list->FieldByName(QStringLiteral("id")).AsInteger());
                save(issue, QStringLiteral("24-issue"));
                issue->reject();
            });
            platform::click(platform::findButton(reserve, QStringLiteral("Резерв")));
        });
    });
    shoot(QStringLiteral("21-demand"), [main] { main->N30->trigger(); });
    shoot(QStringLiteral("22-purchases"), [main] { main->N31->trigger(); });
    // Storekeeper: stock, receipts, moves, movements.
    shoot(QStringLiteral("30-raw-stock"), [main] { main->N15->trigger(); }, [](QDialog *d) {
        // The receipt orders and an order's lines, one not yet accepted.
        shootButton(d, QStringLiteral("Приход"), QStringLiteral("31-receipts"), [](QDialog *orders) {
            DataModule6->stock_in.Locate(QStringLiteral("id"), 3);
            shoot(QStringLiteral("38-receipt-lines"), [orders] { doubleClickGrid(orders); });
        });
        shootButton(d, QStringLiteral("Перемещение"), QStringLiteral("32-move"));
        // The issues to production the storekeeper confirms.
        shootButton(d, QStringLiteral("Расход"), QStringLiteral("39-issues"));
    });
    shoot(QStringLiteral("33-finished-stock"), [main] { main->N14->trigger(); }, [](QDialog *d) {
        shootButton(d, QStringLiteral("Приход"), QStringLiteral("35-finished-receipts"), [](QDialog *list) {
            shootButton(list, QStringLiteral("Добавить"), QStringLiteral("36-finished-receipt-new"));
        });
        shootButton(d, QStringLiteral("Отгрузка"), QStringLiteral("37-shipping"));
    });
    shoot(QStringLiteral("34-movements"), [main] { main->N33->trigger(); });
    // Master: the shift journal.
    shoot(QStringLiteral("40-journal"), [main] { main->N27->trigger(); }, [](QDialog *d) {
        Form45->ui.DateT->setDate(lastWorkingDay());
        save(Form45, QStringLiteral("41-journal-day"));
        shootButton(d, QStringLiteral("Добавить"), QStringLiteral("42-shift-record"));
        shoot(QStringLiteral("43-time-sheet"), [] { Form19->showMonthOf(QDate::currentDate().addMonths(-1)); },
              [](QDialog *sheet) { shootButton(sheet, QStringLiteral("Печать"), QStringLiteral("44-time-sheet-print")); });
    });
    // Sales: shipment requests and what is ready to ship.
    shoot(QStringLiteral("45-shipment-requests"), [main] { main->N32->trigger(); });
    shoot(QStringLiteral("46-ready-to-ship"), [main] { main->N34->trigger(); });
    // Accountant: earnings grid and reports.
    shoot(QStringLiteral("50-earnings"), [] { Form78->showView(TForm78::View::All); });
    const TForm18::Period month = TForm18::previousMonth(QDate::currentDate());
    shoot(QStringLiteral("51-reports"), [month] { Form18->openForPeriod(month.from, month.to); }, [](QDialog *d) {
        shootButton(d, QStringLiteral("Отчет по рабочим"), QStringLiteral("52-report-preview"));
    });
    // Reference data.
    shoot(QStringLiteral("60-items"), [main] { main->N3->trigger(); });
    shoot(QStringLiteral("61-contractors"), [main] { main->N24->trigger(); });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: melvix-screenshots <data source> <output folder>\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);
    shell::setEndProgramHook([](int) {});
    shell::setStartupArguments({QString::fromLocal8Bit(argv[1])});
    shell::setCurrentBuildStamp(shell::decodeBuildStamp(__DATE__, __TIME__));
    Seams::enable();
    if (!shell::createForms()) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    save(Form23, QStringLiteral("01-login"));
    Form23->Edit1->setText(QStringLiteral("sys"));
    Form23->Edit2->setText(QStringLiteral("wadrelu"));
    Seams::onNextModal([](QDialog *d) {
        d->resize(1000, 640);
        takeAll(Form1);
        d->reject();
    });
    platform::click(platform::findButton(Form23, QStringLiteral("Вход")));
    for (const QString &f : Seams::failures())
        std::fprintf(stderr, "not driven: %s\n", qPrintable(f));
    for (const auto &m : Seams::messages())
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
    std::printf("%d pictures\n", saved);
    DataModule6->ADO_DB.close();
    return saved > 0 ? 0 : 1;
}
