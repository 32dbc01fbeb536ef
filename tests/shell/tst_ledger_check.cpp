// "Администрирование" → "Проверка склада": the database's ledger check as
// the administrator sees it. Nothing to report on the demo database (said in
// words); a planted reserve is listed with its description, "Обновить" reads
// the check again; Esc closes; a login that may not run the check gets the
// server's refusal and no window.

#include "shell/shell_fixture.h"

#include "platform/dbgrid.h"
#include "shell/ledger_check.h"
#include "shell/main_window.h"

#include <QAction>
#include <QLabel>
#include <QtTest>

using platform::Seams;

class TestLedgerCheck : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;

    QString q(const QString &sql) { return db->psql(sql); }
    void connectAs(const QString &login, const QString &password)
    {
        DataModule6->ADO_DB.close();
        DataModule6->ADO_DB.setConnectionString(db->connectionString(login, password));
        DataModule6->ADO_DB.open();
    }
    static QAction *entry() { return Form1->findChild<QAction *>(QStringLiteral("NLedger")); }

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-ledger-check-test");
        MELVIX_REQUIRE_DB(*db);
    }
    void cleanupTestCase() { shelltest::stopProgram(db); }
    void init()
    {
        Seams::reset();
        connectAs(QStringLiteral("admin"), QStringLiteral("admin1"));
    }

    void entryUnderAdministration()
    {
        QAction *a = entry();
        QVERIFY(a);
        QCOMPARE(a->text(), QStringLiteral("Проверка склада"));
        QVERIFY(Form1->NAdmin->actions().contains(a));
    }

    // The demo's books hold: an empty list that says so; Esc closes.
    void nothingToReport()
    {
        bool shown = false;
        Seams::onNextModal([&](QDialog *d) {
            shown = true;
            QCOMPARE(d->windowTitle(), QStringLiteral("Проверка склада"));
            auto *ledger = qobject_cast<TFormLedgerCheck *>(d);
            QVERIFY(ledger);
            QCOMPARE(ledger->rows.RecordCount(), 0);
            QCOMPARE(ledger->summary->text(),
                     QStringLiteral("Расхождений нет: остатки, резервы, строки заявок и отгрузки сходятся."));
            QVERIFY(platform::findButton(d, QStringLiteral("Обновить")));
            platform::pressKey(d, Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        });
        entry()->trigger();
        QVERIFY(shown);
        QVERIFY(!shell::ledgerCheck()->rows.Active());
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
    }

    // A reserve that nothing holds is listed; once mended, "Обновить" shows
    // the list empty again.
    void plantedReserveListed()
    {
        q(QStringLiteral("update stk_stocks.stock set reserve = reserve + 5 where id_stock = 6 and id_ii = 104"));
        bool shown = false;
        Seams::onNextModal([&](QDialog *d) {
            shown = true;
            auto *ledger = qobject_cast<TFormLedgerCheck *>(d);
            QCOMPARE(ledger->rows.RecordCount(), 1);
            QCOMPARE(ledger->summary->text(), QStringLiteral("Найдено расхождений: 1."));
            QCOMPARE(ledger->rows.FieldByName(QStringLiteral("kind")).AsString(), QStringLiteral("reserve"));
            QVERIFY2(ledger->rows.FieldByName(QStringLiteral("description")).AsString()
                         .startsWith(QStringLiteral("Склад 6, ТМЦ 104, цвет 0: резерв 5.0000")),
                     qPrintable(ledger->rows.FieldByName(QStringLiteral("description")).AsString()));
            q(QStringLiteral("update stk_stocks.stock set reserve = reserve - 5 where id_stock = 6 and id_ii = 104"));
            platform::click(platform::findButton(d, QStringLiteral("Обновить")));
            QCOMPARE(ledger->rows.RecordCount(), 0);
            QVERIFY(ledger->summary->text().startsWith(QStringLiteral("Расхождений нет")));
            platform::click(platform::findButton(d, QStringLiteral("Выход")));
            QVERIFY(!d->isVisible());
        });
        entry()->trigger();
        QVERIFY(shown);
    }

    // The check is the administrator's: another login is refused by the
    // server, the refusal is shown and the window is not.
    void otherLoginRefused()
    {
        connectAs(QStringLiteral("store"), QStringLiteral("store1"));
        bool shown = false;
        Seams::onNextModal([&](QDialog *d) {
            shown = true;
            d->reject();
        });
        entry()->trigger();
        QVERIFY(!shown);
        QVERIFY(!Seams::lastMessage().text.isEmpty());
        Seams::reset();
    }
};

QTEST_MAIN(TestLedgerCheck)
#include "tst_ledger_check.moc"
