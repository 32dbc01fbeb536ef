// The shift master at work when the database server dies: the whole program
// logged in through a data source that names a primary and its synchronous
// standby (made by scripts/db-up and scripts/db-standby), the journal and a
// filled-in shift record window open. The primary stops: "Запись" is refused
// as a lost connection, nothing of it written, the typed input stays. The
// standby is promoted: the same "Запись" in the same window finds the new
// primary by itself and writes once; the record saved before the stop is
// there; the main window's caption names the server it is on now.

#include "common/standby_pair.h"
#include "shift/shift_fixture.h"

using namespace shifttest;

namespace {
const QString kDsn = QStringLiteral("melvix_failover_screens");
const QDate kDay{2023, 3, 15};
} // namespace

class TestFailoverScreens : public QObject {
    Q_OBJECT
    std::unique_ptr<StandbyPair> pair;

    static void fill(QDialog *form11, const QString &qty, const QString &hours)
    {
        chooseLineAndWorker(form11);
        platform::typeInto(box(form11, QStringLiteral("Кол-во")), qty);
        platform::typeInto(box(form11, QStringLiteral("Время")), hours);
        Form11->ui.DTimeP->setDate(kDay);
    }

private slots:
    void initTestCase()
    {
        MELVIX_START_STANDBY_PAIR(pair, kDsn);
        pair->onPrimary(QString::fromUtf8(kFixture));
        QCOMPARE(pair->onPrimary(QStringLiteral("select count(*) from mnf_app.app_spec where id_ii = %1").arg(kProduct)),
                 QStringLiteral("1"));

        const QString folder = QDir::tempPath() + QStringLiteral("/melvix-failover-screens");
        QDir().mkpath(folder);
        QFile ini(folder + QStringLiteral("/melvix-erp.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[journal]\nextra_commands=1\n");
        ini.close();
        qputenv("MELVIX_CONFIG_DIR", folder.toUtf8());
        shell::setEndProgramHook([](int) {});
        shell::setStartupArguments({kDsn});
        Seams::enable();
        shell::createForms();
        bool shown = false;
        Seams::onNextModal([&shown](QDialog *d) {
            shown = d == Form1;
            d->reject();
        });
        Form23->Edit1->setText(QStringLiteral("sys"));
        Form23->Edit2->setText(QStringLiteral("wadrelu"));
        platform::click(platform::findButton(Form23, QStringLiteral("Вход")));
        QVERIFY(shown);
        platform::session().ShiftNo = 1;
    }
    void cleanupTestCase()
    {
        Seams::disable();
        if (DataModule6)
            DataModule6->ADO_DB.close();
        pair.reset();
    }

    void savesCarryOnAfterFailover()
    {
        if (!pair)
            QSKIP("no primary and standby");
        QVERIFY2(Form1->windowTitle().endsWith(QStringLiteral(" — сервер localhost:") + pair->primaryPort),
                 qPrintable(Form1->windowTitle()));
        inJournal([&](QDialog *journal) {
            // Reported done before the stop.
            addRecord(journal, [&](QDialog *form11) {
                fill(form11, QStringLiteral("4"), QStringLiteral("4"));
                press(form11, QStringLiteral("Запись"));
                QVERIFY(Seams::messages().isEmpty());
                QVERIFY(Form11->RecordId > 0);
                press(form11, QStringLiteral("Выход"));
            });
            addRecord(journal, [&](QDialog *form11) {
                fill(form11, QStringLiteral("3"), QStringLiteral("2"));
                QVERIFY(pair->script(QStringLiteral("db-down")));
                QElapsedTimer sinceStop;
                sinceStop.start();

                // No server takes writes: refused, the window and what was typed stay.
                press(form11, QStringLiteral("Запись"));
                QCOMPARE(Seams::messages().size(), 1);
                QVERIFY2(Seams::lastMessage().text.startsWith(QStringLiteral("Связь с базой данных потеряна.")),
                         qPrintable(Seams::lastMessage().text));
                QVERIFY(form11->isVisible());
                QCOMPARE(Form11->RecordId, 0);
                QCOMPARE(box(form11, QStringLiteral("Кол-во"))->text(), QStringLiteral("3"));
                QCOMPARE(box(form11, QStringLiteral("Время"))->text(), QStringLiteral("2"));
                Seams::clearMessages();

                QVERIFY(pair->script(QStringLiteral("db-promote")));
                QElapsedTimer sincePromotion;
                sincePromotion.start();
                // The same press in the same window, on the new primary.
                press(form11, QStringLiteral("Запись"));
                QVERIFY2(Seams::messages().isEmpty(), qPrintable(Seams::lastMessage().text));
                QVERIFY(Form11->RecordId > 0);
                qInfo("the window's save %lld ms after the primary's stop, %lld ms after the promotion",
                      sinceStop.elapsed(), sincePromotion.elapsed());
                press(form11, QStringLiteral("Выход"));
            });
        });
        noSeamFailures();
        QVERIFY2(Form1->windowTitle().endsWith(QStringLiteral(" — сервер localhost:") + pair->standbyPort),
                 qPrintable(Form1->windowTitle()));
        // Both records, each once, with what they carry (counters, time sheet).
        QCOMPARE(pair->onStandby(QStringLiteral("select string_agg(kol_vo::float8::text, ',' order by id) "
                                                "from accounts_dep.smena where i_id = %1").arg(kProduct)),
                 QStringLiteral("4,3"));
        QCOMPARE(pair->onStandby(QStringLiteral("select t.done::float8 from mnf_proc_tech.tp_operation t join "
                                                "mnf_app.app_spec a on a.id = t.app_spec_id "
                                                "where a.id_ii = %1 and t.orderby = 1").arg(kProduct)),
                 QStringLiteral("7"));
        QCOMPARE(pair->onStandby(QStringLiteral("select d%1 from accounts_dep.h_tabel where w_id = %2 and smena = 1 "
                                                "and month = %3 and year = %4 and i_type = 0")
                                     .arg(kDay.day()).arg(kWorker).arg(kDay.month()).arg(kDay.year())),
                 QStringLiteral("6"));
    }
};

QTEST_MAIN(TestFailoverScreens)
#include "tst_failover_screens.moc"
