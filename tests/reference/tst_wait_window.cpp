// The wait window through a row another workstation holds: "Записать" of an
// edit screen waits visibly, "Отмена" ends the wait, rolls the action back
// and names the row held elsewhere, the typed input stays, and a retry once
// the lock is gone writes once. The wait opens no second connection.

#include "tst_directory_fixture.h"

#include "data/connection.h"
#include "platform/wait_window.h"
#include "reference/position_edit.h"
#include "reference/position_list.h"

#include <QLabel>
#include <QTimer>

using namespace reftest;

class TestWaitWindow : public QObject {
    Q_OBJECT
    Database db;

    static QStringList labels(QWidget *w)
    {
        QStringList out;
        for (QLabel *l : w->findChildren<QLabel *>()) out << l->text();
        return out;
    }

private slots:
    void initTestCase()
    {
        if (!db.start())
            QSKIP(qPrintable(db.skipReason()));
        platform::installWaitWindow();
        Form26 = new TForm26;
        Form27 = new TForm27;
    }
    void cleanupTestCase()
    {
        data::setWaitHook({});
        delete Form26;
        delete Form27;
        Form26 = nullptr;
        Form27 = nullptr;
        db.stop();
    }
    void init() { Seams::enable(); Seams::reset(); }
    void cleanup()
    {
        Seams::reset();
        Seams::disable();
    }

    void heldRowWaitsVisiblyAndCancels()
    {
        // Another workstation holds the row.
        data::Connection other;
        other.setConnectionString(DataModule6->ADO_DB.connectionString());
        other.open();
        auto held = std::make_unique<data::ActionScope>(other);
        other.lockRows("select * from hrms_staffpos.staffpos where s_caption = 'Токарь'");

        QStringList seen;
        QString sessions;
        bool windowBlocksOthers = false;
        inNextModal([&](QDialog *d) {
            QVERIFY(DataModule6->staffpos.Locate("s_caption", "Токарь"));
            inNextModal([&](QDialog *e) {
                platform::typeInto(box(e, "Описание"), "ждёт очереди");
                // Look at the wait window from inside its own loop, then cancel.
                QTimer poll;
                poll.setInterval(20);
                QElapsedTimer shown;
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    QDialog *w = platform::currentWaitWindow();
                    if (!w || !w->isVisible()) return;
                    if (!shown.isValid()) shown.start();
                    windowBlocksOthers = QApplication::activeModalWidget() == w && w->isModal();
                    seen = labels(w);
                    seen << w->windowTitle();
                    if (shown.elapsed() > 300) {
                        // This workstation and the one holding the row: no side connection.
                        sessions = db.q("select count(*) from pg_stat_activity where datname = current_database() "
                                        "and application_name like 'melvix-erp%'");
                        poll.stop();
                        QVERIFY(clickButton(w, "Отмена"));
                    }
                });
                poll.start();
                QVERIFY(clickButton(e, "Записать"));
                poll.stop();
                // Refused, rolled back; the screen still holds what was typed.
                QVERIFY(e->isVisible());
                QCOMPARE(box(e, "Описание")->text(), QString("ждёт очереди"));
                QVERIFY(!DataModule6->ADO_DB.inTransaction());
                const QStringList errors = errorTexts();
                QCOMPARE(errors.size(), 1);
                QVERIFY2(errors[0].startsWith("Ожидание отменено: действие не выполнено, данные не изменены."),
                         qPrintable(errors[0]));
                QVERIFY(errors[0].contains("Данные заняты другим рабочим местом."));
                // The other workstation lets go; the retry writes once.
                held.reset();
                QVERIFY(clickButton(e, "Записать"));
                QVERIFY(!e->isVisible());
            });
            QVERIFY(clickButton(d, "Изменить"));
        });
        Form26->openFromMenu();
        QVERIFY2(seen.contains("Ожидание базы данных…"), qPrintable(seen.join('|')));
        QCOMPARE(sessions, QString("2"));
        static const QRegularExpression elapsed("^Прошло: \\d+,\\d с$");
        QVERIFY(std::any_of(seen.begin(), seen.end(), [](const QString &s) { return elapsed.match(s).hasMatch(); }));
        QVERIFY(windowBlocksOthers);
        QCOMPARE(db.q("select count(*) from hrms_staffpos.staffpos where s_description = 'ждёт очереди'"), QString("1"));
        REFTEST_NO_FAILURES();
    }
};

QTEST_MAIN(TestWaitWindow)
#include "tst_wait_window.moc"
