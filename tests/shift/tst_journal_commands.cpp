// The shift journal's further commands, shown where melvix-erp.ini turns
// them on: "Изменить", "Удалить" with its time-sheet correction, "Принять",
// "Принять ВСЕ", sorting by a column title and the double click. Without the
// key they stay hidden and the grid's clicks do nothing.

#include "shift_fixture.h"

#include <QDir>

using namespace shifttest;

// Each test slot builds its own shift records with SQL on the freshly reset fixture, opens the
// journal through the shared helpers and then checks the database and the recorded message and
// modal seams.
class TestJournalCommands : public QObject {
    Q_OBJECT
private:
    // The running program and its test database; every SQL helper here goes through it.
    Program p;
    // The expected time-sheet day; the inserted records themselves use the server's current_date.
    QDate today = QDate::currentDate();

    // Returns psql's text output; an insert with "returning id" has the id on its first line.
    QString q(const QString &sql) { return p.q(sql); }

    // A record of the test line for today, shift 1, counted in the line's
    // and the first operation's done and in the time sheet.
    int record(int worker, double qty, int hours)
    {
        // The record is operation 9001 of the fixture's line at price 3.5, not accepted ('no'),
        // with material 9101. Only the first output line is parsed, so the id survives any
        // trailing status text. For example, qty 2 gives the "Сумма" of 7 that the view form shows
        // (2 × 3.5).
        const int id = q(QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, "
                                        "smena, time, ok, id_doc, id_doc_item, id_gds_use) values (%1, %2, 9001, 3.5, "
                                        "%3, 0, current_date, 1, %4, 'no', 9001, %5, 9101) returning id")
                             .arg(worker).arg(kProduct).arg(qty).arg(hours).arg(p.lineId()))
                           .section('\n', 0, 0).toInt();
        // A plain insert leaves the line's and operation's done and the time sheet as they were,
        // so they are raised by the same qty here and the worker's shift-1 day is rebuilt.
        // deleteCorrectsTheTimeSheet relies on this: records of 2 and 6 leave done at 8 before the
        // delete.
        q(QStringLiteral("update mnf_app.app_spec set done = done + %1 where id = %2; update "
                         "mnf_proc_tech.tp_operation set done = done + %1 where app_spec_id = %2 and operation_id = "
                         "9001; select accounts_dep.h_tabel_refresh_day(%3, 1, current_date)")
              .arg(qty).arg(p.lineId()).arg(worker));
        return id;
    }
    // An empty file (on = false) leaves the key absent. keyShowsTheCommands writes it before each
    // logIn.
    void writeIni(bool on)
    {
        QFile ini(QString::fromLocal8Bit(qgetenv("MELVIX_CONFIG_DIR")) + QStringLiteral("/melvix-erp.ini"));
        // QVERIFY returns only from this helper, so the caller goes on after a failed open; the
        // test is still marked failed.
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(on ? "[journal]\nextra_commands=1\n" : "");
    }
    // In the journal with the cursor on a record.
    void onRecord(int id, const std::function<void(QDialog *)> &body)
    {
        // A failed Locate returns from the lambda, so body never runs on the wrong row.
        inJournal([&](QDialog *journal) {
            QVERIFY(DataModule6->Smena1.Locate(QStringLiteral("id"), id));
            body(journal);
        });
    }

private slots:
    void initTestCase()
    {
        // A failed start is tolerated only when the database is unavailable, leaving the decision
        // to MELVIX_REQUIRE_DB.
        QVERIFY(p.start("melvix-shift-journal-test", true) || !p.db->available());
        MELVIX_REQUIRE_DB(*p.db);
    }
    void cleanupTestCase() { p.stop(); }
    void init()
    {
        MELVIX_REQUIRE_DB(*p.db);
        // Queued answers, recorded messages and fixture data are cleared before every slot, so
        // nothing carries over from the previous one.
        Seams::reset();
        p.resetFixture();
    }

    // The standard layout hides the commands and the grid's clicks do
    // nothing; the key shows them.
    void keyShowsTheCommands()
    {
        // One record serves both passes: first without the key, then with it.
        const int id = record(kWorker, 2, 4);
        for (bool on : {false, true}) {
            writeIni(on);
            // The program logs in again after each rewrite of the ini.
            QVERIFY(p.logIn(QStringLiteral("sys"), QStringLiteral("wadrelu")));
            inJournal([&](QDialog *journal) {
                for (const char *caption : {"Изменить", "Удалить", "Принять", "Принять ВСЕ", "Заявки",
                                            "Ср.сд./хоз. работы"}) {
                    QAbstractButton *b = platform::findButton(journal, QString::fromUtf8(caption));
                    QVERIFY2(b, caption);
                    QCOMPARE(b->isVisible(), on);
                }
                QVERIFY(DataModule6->Smena1.Locate(QStringLiteral("id"), id));
                // The current sort is kept so the pass without the key can show that the title
                // click left it as it was.
                const QString sort = DataModule6->Smena1.Sort();
                emit Form45->ui.DBGrid2->titleClick(0, QStringLiteral("fio"));
                // With the key, the first click on "fio" sorts descending, and id ascending breaks
                // ties.
                QCOMPARE(DataModule6->Smena1.Sort(), on ? QStringLiteral("fio DESC, id ASC") : sort);
                // The handler is queued only with the key. Without it, the double click must open
                // no dialog, and the check after the journal closes confirms that no modal was
                // left waiting.
                if (on)
                    Seams::onNextModal([](QDialog *d) {
                        QCOMPARE(d->windowTitle(), QStringLiteral("Просмотр данных о позиции"));
                        QCOMPARE(box(d, QStringLiteral("ФИО"))->text(), kWorkerName);
                        QCOMPARE(box(d, QStringLiteral("Кол-во"))->text(), QStringLiteral("2"));
                        // 2 pieces × 3.5 from record().
                        QCOMPARE(box(d, QStringLiteral("Сумма"))->text(), QStringLiteral("7"));
                        // Form 11 opens read-only here: its write button and edit group are
                        // disabled.
                        QVERIFY(!Form11->ui.Button1->isEnabled());
                        QVERIFY(!Form11->ui.GroupBox1->isEnabled());
                        d->reject();
                    });
                emit Form45->ui.DBGrid2->dblClick();
                // Closing the view leaves the cursor on the same record.
                QCOMPARE(DataModule6->Smena1.FieldByName(QStringLiteral("id")).AsInteger(), id);
            });
            QVERIFY(Seams::modalsAfterWrite().isEmpty());
            noSeamFailures();
        }
    }

    // Title clicks toggle the sort of the list (hidden "Премия" counts).
    void titleSort_data()
    {
        // The column index counts the hidden "Премия", so "Кол-во" is 6 and "№ ЗВП" is 12.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // The first click sorts descending and the second ascending. Columns other than the
        // surname add marka and fio as further keys, and id ASC always comes last.
        QTest::newRow("Фамилия") << 0 << "fio DESC, id ASC" << "fio, id ASC";
        QTest::newRow("Марка") << 1 << "marka DESC, fio, id ASC" << "marka, fio, id ASC";
        QTest::newRow("Кол-во") << 6 << "kol_vo DESC, marka, fio, id ASC" << "kol_vo, marka, fio, id ASC";
        QTest::newRow("№ ЗВП") << 12 << "id_doc DESC, marka, fio, id ASC" << "id_doc, marka, fio, id ASC";
        // "Часы" is not sortable: both clicks leave the sort empty.
        QTest::newRow("Часы: no sort") << 5 << "" << "";
    }
    void titleSort()
    {
        QFETCH(int, column);
        QFETCH(QString, first);
        QFETCH(QString, second);
        record(kWorker, 2, 4);
        record(kCrewMate, 3, 4);
        inJournal([&](QDialog *) {
            // Clearing the sort first makes the first click start from DESC; it is cleared again
            // afterwards.
            DataModule6->Smena1.SetSort(QString());
            // The title argument is empty, so the key must come from the column index alone.
            emit Form45->ui.DBGrid2->titleClick(column, QString());
            QCOMPARE(DataModule6->Smena1.Sort(), first);
            emit Form45->ui.DBGrid2->titleClick(column, QString());
            QCOMPARE(DataModule6->Smena1.Sort(), second);
            DataModule6->Smena1.SetSort(QString());
        });
        noSeamFailures();
    }

    // "Удалить": the record and its crew shares go, the counters fall by the
    // whole output, and every worker's day holds the hours that remain.
    void deleteCorrectsTheTimeSheet()
    {
        // Both records are kWorker's, so his day is 3 + 5 = 8 hours.
        const int kept = record(kWorker, 2, 3);
        const int gone = record(kWorker, 6, 5);
        // The crew mate is attached to the deleted record and the output is divided between them;
        // the crew mate's day then holds that record's 5 hours.
        q(QStringLiteral("insert into accounts_dep.person_temp (id_smena, id_person) values (%1, %2); "
                         "select accounts_dep.divide_between_person(%1)").arg(gone).arg(kCrewMate));
        QCOMPARE(p.sheetDay(kWorker, 1, today), QStringLiteral("8"));
        QCOMPARE(p.sheetDay(kCrewMate, 1, today), QStringLiteral("5"));
        onRecord(gone, [&](QDialog *journal) {
            // 6 is the "yes" answer to the confirmation.
            Seams::answerNext(6);
            press(journal, QStringLiteral("Удалить"));
            QCOMPARE(Seams::lastMessage().text, QStringLiteral("Будут удалены все работы по данной номенклатуре!!!"));
            QVERIFY(!DataModule6->Smena1.Locate(QStringLiteral("id"), gone));
        });
        // Only the kept record remains for the product, so the aggregate is its id alone.
        QCOMPARE(q(QStringLiteral("select string_agg(id::text, ',') from accounts_dep.smena where i_id = %1")
                       .arg(kProduct)),
                 QString::number(kept));
        // The format is line done|op1|op2|op3 state: 8 − 6 leaves 2 for the line and the first
        // operation.
        QCOMPARE(p.counters(), QStringLiteral("2|2|0|0 s2"));
        // 8 − 5 leaves 3 for the worker, and the crew mate's 5 drop to 0.
        QCOMPARE(p.sheetDay(kWorker, 1, today), QStringLiteral("3"));
        QCOMPARE(p.sheetDay(kCrewMate, 1, today), QStringLiteral("0"));
        // "No" and an accepted record change nothing.
        q(QStringLiteral("update accounts_dep.smena set ok = 'ok' where id = %1").arg(kept));
        onRecord(kept, [&](QDialog *journal) { press(journal, QStringLiteral("Удалить")); });
        QCOMPARE(p.records(), 1);
        noSeamFailures();
    }

    // After "Удалить" the line counts the pieces of its first unfinished
    // operation again, whatever operation the deleted record was of.
    void deleteKeepsTheLine_data()
    {
        // The state string is split on '|' and ' ' into five parts: line done, three operation
        // dones and the line state.
        QTest::addColumn<QString>("before");     // line done|op1|op2|op3 state
        QTest::addColumn<int>("operation");      // of the deleted record
        QTest::addColumn<double>("qty");
        QTest::addColumn<QString>("after");
        // Deleting 4 of the first operation's 4 brings both back to 0.
        QTest::newRow("part of the first operation") << "4|4|0|0 2" << 9001 << 4.0 << "0|0|0|0 s2";
        QTest::newRow("record that finished the first operation") << "0|10|0|0 2" << 9001 << 10.0 << "0|0|0|0 s2";
        // Operations 1 and 2 stay at 10. Removing 6 of operation 9003 leaves it at 4, its first
        // unfinished operation, so the line counts 4.
        QTest::newRow("record that finished the line") << "10|10|10|10 3" << 9003 << 6.0 << "4|10|10|4 s2";
    }
    void deleteKeepsTheLine()
    {
        QFETCH(QString, before);
        QFETCH(int, operation);
        QFETCH(double, qty);
        // v[0] is the line's done, v[1..3] are the operations in orderby order, and v[4] is the
        // state.
        const QStringList v = before.split(QRegularExpression(QStringLiteral("[| ]")));
        const int line = p.lineId();
        // The two-argument arg fills %1 and %2; the following arg fills %3.
        q(QStringLiteral("update mnf_app.app_spec set done = %1, state = %2 where id = %3").arg(v[0], v[4]).arg(line));
        for (int i = 1; i <= 3; ++i)
            q(QStringLiteral("update mnf_proc_tech.tp_operation set done = %1 where app_spec_id = %2 and orderby = %3")
                  .arg(v[i]).arg(line).arg(i));
        // Unlike record(), this insert leaves the counters alone: they were just set to the
        // "before" state.
        const int id = q(QStringLiteral("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, "
                                        "smena, time, ok, id_doc, id_doc_item) values (%1, %2, %3, 1, %4, 0, "
                                        "current_date, 1, 8, 'no', 9001, %5) returning id")
                             .arg(kWorker).arg(kProduct).arg(operation).arg(qty).arg(line))
                           .section('\n', 0, 0).toInt();
        onRecord(id, [&](QDialog *journal) {
            Seams::answerNext(6);
            press(journal, QStringLiteral("Удалить"));
        });
        // QTEST compares against the "after" column of the current data row.
        QTEST(p.counters(), "after");
        QCOMPARE(p.records(), 0);
        noSeamFailures();
    }

    // "Принять" needs material use; "Принять ВСЕ" accepts what it can and
    // says once what it could not.
    void accept()
    {
        // `without` has no material use; `with` gets 6 of material 9101 just below.
        const int without = record(kWorker, 2, 4);
        const int with = record(kCrewMate, 3, 4);
        q(QStringLiteral("insert into accounts_dep.smena_gds_use (id_smena, id_gds_use, f_qty_use) values (%1, 9101, 6)")
              .arg(with));
        // f_gds_qty_use on the record holds the use it was accepted with; it stays 0 while the
        // record is not accepted.
        const QString usedOf = QStringLiteral("select f_gds_qty_use::float8 from accounts_dep.smena where id = %1");
        onRecord(without, [&](QDialog *journal) {
            press(journal, QStringLiteral("Принять"));
            // A single accept is refused for a record without material use.
            QCOMPARE(Seams::lastMessage().text, QStringLiteral("Не заведен расход ТМЦ!"));
            Seams::clearMessages();
            // The bulk accept takes the record with use and gives one message for the one it could
            // not take.
            press(journal, QStringLiteral("Принять ВСЕ"));
            QCOMPARE(Seams::messages().size(), 1);
            QCOMPARE(Seams::lastMessage().text, QStringLiteral("Не заведен расход ТМЦ!"));
        });
        QCOMPARE(q(usedOf.arg(with)), QStringLiteral("6"));
        QCOMPARE(q(usedOf.arg(without)), QStringLiteral("0"));
        // For the privileged logins a double click accepts the row.
        q(QStringLiteral("update accounts_dep.smena_gds_use set f_qty_use = 7 where id_smena = %1").arg(with));
        // The flag is set only around the double click, so it does not leak into later checks.
        platform::session().privileged = true;
        onRecord(with, [&](QDialog *) { emit Form45->ui.DBGrid2->dblClick(); });
        platform::session().privileged = false;
        QCOMPARE(q(usedOf.arg(with)), QStringLiteral("7"));
        noSeamFailures();
    }

    // "Изменить": worker and hours only; both workers' days follow.
    void changeWorkerAndHours()
    {
        const int id = record(kWorker, 2, 4);
        onRecord(id, [&](QDialog *journal) {
            // Form 11 opens in edit mode: the quantity is locked, and only the worker and the
            // hours change.
            Seams::onNextModal([](QDialog *form11) {
                QCOMPARE(form11->windowTitle(), QStringLiteral("Изменение данных о позиции (11)"));
                QVERIFY(!box(form11, QStringLiteral("Кол-во"))->isEnabled());
                pickWorker(form11, QStringLiteral("Выбрать ФИО"), kCrewName);
                QCOMPARE(box(form11, QStringLiteral("ФИО"))->text(), kCrewName);
                platform::typeInto(box(form11, QStringLiteral("Время")), QStringLiteral("6"));
                press(form11, QStringLiteral("Запись"));
                QVERIFY(!form11->isVisible());
            });
            press(journal, QStringLiteral("Изменить"));
        });
        // Worker, hours and quantity as one string: the new worker, 6 hours and the unchanged 2.
        QCOMPARE(q(QStringLiteral("select w_id || '|' || time || '|' || kol_vo::float8 from accounts_dep.smena where "
                                  "id = %1").arg(id)),
                 QStringLiteral("15|6|2"));
        // The counters stay as they were because the quantity cannot be edited.
        QCOMPARE(p.counters(), QStringLiteral("2|2|0|0 s2"));
        // The old worker's day is rebuilt to 0 and the new worker's to 6.
        QCOMPARE(p.sheetDay(kWorker, 1, today), QStringLiteral("0"));
        QCOMPARE(p.sheetDay(kCrewMate, 1, today), QStringLiteral("6"));
        QVERIFY(Seams::modalsAfterWrite().isEmpty());
        noSeamFailures();
    }
};

QTEST_MAIN(TestJournalCommands)
#include "tst_journal_commands.moc"
