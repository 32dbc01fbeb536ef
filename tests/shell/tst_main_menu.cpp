// The main window's "Справочники" and "Склады" entries open their lists with real data,
// and close the lists' datasets again afterwards.

#include "shell_fixture.h"
#include "data/data_module.h"
#include "platform/dbgrid.h"
#include "platform/form.h"
#include "platform/testing.h"
#include "shell/build_stamp.h"
#include "shell/forms.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/program.h"

#include <QAction>
#include <QApplication>
#include <QtTest>

using platform::Seams;

// Every test works on the one program started in initTestCase. The menu actions live on Form1, and
// each window is driven through a Seams handler that runs when that window is shown modally.
class TestMainMenu : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-menu-test");
        MELVIX_REQUIRE_DB(*db);
        // The start must have connected and left the program running, since a start that ends the
        // program would leave no menu to test.
        QVERIFY(!shell::programEnded());
    }

    void cleanupTestCase() { shelltest::stopProgram(db); }

    // Each test begins with Seams cleared, so the failures and messages it checks are only its
    // own.
    void init() { Seams::reset(); }

    // A row names the QAction by its object name, its menu text and the window title it must show;
    // "N20" and "N21" both open the list titled "Роли".
    void referenceEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("title");
        QTest::newRow("departments") << "N19" << "Подразделения" << "Подразделения (30)";
        QTest::newRow("personnel") << "N1" << "Персонал" << "Список сотрудников (5)";
        QTest::newRow("positions") << "N8" << "Должности" << "Должности";
        QTest::newRow("roles") << "N21" << "Роли" << "Роли";
        QTest::newRow("contractors") << "N24" << "Контрагенты" << "Контрагенты (34)";
        QTest::newRow("nomenclature kinds") << "N9" << "Вид номенклатуры" << "Номенклатура";
        QTest::newRow("items") << "N3" << "ТМЦ" << "ТМЦ (3)";
        QTest::newRow("operation types") << "N6" << "Операции" << "Операции";
        QTest::newRow("processes") << "N4" << "Техпроцессы" << "Техпроцессы (4)";
        QTest::newRow("roles, administration") << "N20" << "Администрарование" << "Роли";
        QTest::newRow("raw stock") << "N15" << "Склад сырья и заготовок" << "Склад сырья и заготовок (36)";
        QTest::newRow("goods stock") << "N14" << "Склад ГП и заготовок" << "Склад ГП (50)";
        QTest::newRow("movements") << "N33" << "Движение" << "Движение МТР (74)";
    }
    void referenceEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, caption);
        QFETCH(QString, title);
        QAction *action = Form1->findChild<QAction *>(entry);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QString shownTitle;
        int rows = -1;
        data::Dataset *list = nullptr;
        // The handler runs inside trigger() while the list is shown. It keeps the title, the
        // grid's dataset and the row count, then rejects the dialog so trigger() returns. rows
        // stays -1 when there is no grid or no model, which fails the rows > 0 check.
        Seams::onNextModal([&](QDialog *d) {
            shownTitle = d->windowTitle();
            if (auto *grid = d->findChild<platform::DBGridEh *>()) {
                list = grid->dataset();
                rows = grid->model() ? grid->model()->rowCount() : -1;
            }
            d->reject();
        });
        action->trigger();
        QCOMPARE(shownTitle, title);
        QVERIFY2(rows > 0, "the list shows the demo rows");
        QVERIFY(list);
        // list was taken inside the handler, so this reads the same dataset after the dialog has
        // closed; Active() being false means the screen closed it on return.
        QVERIFY2(!list->Active(), "the list's dataset is closed after the screen returns");
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
    }

    void escapeAndExitCloseTheMainWindow_data()
    {
        QTest::addColumn<bool>("viaMenu");
        QTest::newRow("Esc") << false;
        QTest::newRow("Выход") << true;
    }
    void escapeAndExitCloseTheMainWindow()
    {
        QFETCH(bool, viaMenu);
        bool closed = false;
        Seams::onNextModal([&](QDialog *d) {
            QCOMPARE(d, static_cast<QDialog *>(Form1));
            if (viaMenu)
                Form1->N5->trigger();
            else
                platform::pressKey(d, Qt::Key_Escape);
            // closed is read inside the handler, just after N5 or Esc, while the modal call has
            // not yet returned.
            closed = !d->isVisible();
        });
        Form1->ShowModal();
        QVERIFY(closed);
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
    }

    // Every window the program creates closes on Esc (through its "Выход"
    // or "Отмена"), opened as its callers open it or plainly. The main
    // window and the login window have tests of their own (Esc on the login
    // window ends the program).
    void everyWindowClosesOnEsc()
    {
        QList<platform::TForm *> forms;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<platform::TForm *>(w); f && f != Form1 && f != Form23)
                forms.append(f);
        // With few windows found, the loop below could pass while checking almost nothing;
        // requiring more than 50 guards against that.
        QVERIFY(forms.size() > 50);
        QStringList notClosed;
        for (platform::TForm *form : forms) {
            // Seams is reset for each form, so each ShowModal() meets its own single Esc handler
            // and no state from the form before.
            Seams::reset();
            bool closed = false;
            Seams::onNextModal([&](QDialog *d) {
                platform::pressKey(d, Qt::Key_Escape);
                closed = !d->isVisible();
            });
            form->ShowModal();
            // A form that stays open is recorded by title and objectName and the loop goes on, so
            // one run lists every window that failed.
            if (!closed)
                notClosed << form->windowTitle() + QStringLiteral(" (") + form->objectName() + QLatin1Char(')');
        }
        Seams::reset();
        QVERIFY2(notClosed.isEmpty(), qPrintable(notClosed.join('\n')));
    }

    // Production requests, current production, material demand, purchase
    // requests, shipment requests and what is ready to ship.
    void productionEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::newRow("requests") << "N17" << "Заявки в производство (41)";
        QTest::newRow("current production") << "N25" << "Текущее производство (46)";
        QTest::newRow("demand") << "N30" << "Потребность ТМЦ (59)";
        QTest::newRow("purchase requests") << "N31" << "Заявки на закупку (60)";
        QTest::newRow("shipment requests") << "N32" << "Заявки на отгрузку (67)";
        QTest::newRow("ready to ship") << "N34" << "Спецификация (70)";
    }
    // Only the title is compared here; unlike referenceEntries, neither the rows nor the dataset's
    // state is checked.
    void productionEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QString shownTitle;
        Seams::onNextModal([&](QDialog *d) {
            shownTitle = d->windowTitle();
            d->reject();
        });
        Form1->findChild<QAction *>(entry)->trigger();
        QCOMPARE(shownTitle, title);
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
    }
};

QTEST_MAIN(TestMainMenu)
#include "tst_main_menu.moc"
