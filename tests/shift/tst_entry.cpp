// The shift record window driven as a master does: from the journal's
// "Добавить" through "Запись" to the crew, with everything the save carries
// (counters, line state, stock, surplus, time sheet) and what must stay
// untouched when the save is refused or fails half-way.

#include "shift_fixture.h"

#include "production/issue.h"
#include "production/master_requests.h"
#include "production/reservation.h"
#include "data/connection.h"
#include "data/resultset.h"
#include "platform/action.h"
#include "shell/handshake.h"

using namespace shifttest;

class TestEntry : public QObject {
    Q_OBJECT
private:
    Program p;
    const QDate day{2023, 3, 15};   // a Wednesday no other data touches

    QString q(const QString &sql) { return p.q(sql); }

    // Fills quantity, hours and date and presses "Запись".
    void save(QDialog *form11, const QString &qty, const QString &hours, const QDate &date)
    {
        if (!qty.isNull())
            platform::typeInto(box(form11, QStringLiteral("Кол-во")), qty);
        platform::typeInto(box(form11, QStringLiteral("Время")), hours);
        Form11->ui.DTimeP->setDate(date);
        press(form11, QStringLiteral("Запись"));
    }

    // ver.delim as the program reads it at its handshake.
    void useDecimalSeparator(const QString &delim)
    {
        q(QStringLiteral("update ver set delim = '%1'").arg(delim));
        QVERIFY(platform::runAction([] { shell::runHandshake(); }));
        QCOMPARE(DataModule6->SqlDecimalSeparator, delim);
    }

    // One record through the journal and the window, nothing else.
    void addOne(const QString &qty, const QString &hours, const QDate &date)
    {
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                save(form11, qty, hours, date);
                press(form11, QStringLiteral("Выход"));
            });
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(p.start("melvix-shift-entry-test", true) || !p.db->available());
        MELVIX_REQUIRE_DB(*p.db);
    }
    void cleanupTestCase() { p.stop(); }
    void init()
    {
        MELVIX_REQUIRE_DB(*p.db);
        Seams::reset();
        p.resetFixture();
        platform::session().ShiftNo = 1;
    }

    // The road of one record: "Добавить", product, line, operation, worker,
    // quantity defaulting to the open quantity, "Запись"; then a crew member
    // and "Сохранить" sharing the output.
    void roadOfOneRecord()
    {
        const QDate today = QDate::currentDate();
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                QCOMPARE(form11->windowTitle(), QStringLiteral("Заведение новой позиции (11)"));
                QCOMPARE(Form11->ui.DTimeP->date(), today);
                QCOMPARE(box(form11, QStringLiteral("Брак"))->text(), QStringLiteral("0"));
                chooseLineAndWorker(form11);
                QCOMPARE(box(form11, QStringLiteral("Кол-во"))->text(), QStringLiteral("10"));
                QCOMPARE(Form11->ui.DBText1->text(), QStringLiteral("Резка"));
                QCOMPARE(box(form11, QStringLiteral("ФИО"))->text(), kWorkerName);
                QCOMPARE(box(form11, QStringLiteral("Сумма"))->text(), QStringLiteral("35"));
                save(form11, QString(), QStringLiteral("8"), today);
                QVERIFY(Seams::messages().isEmpty());
                // Saved: the record in the journal, the window turned to its crew.
                QVERIFY(Form11->RecordId > 0);
                QCOMPARE(Form11->ui.Label10->text(), QStringLiteral("Номер записи: %1").arg(Form11->RecordId));
                QCOMPARE(DataModule6->Smena1.FieldByName(QStringLiteral("id")).AsInteger(), Form11->RecordId);
                QVERIFY(!Form11->ui.Button1->isEnabled());
                QVERIFY(!Form11->ui.GroupBox1->isEnabled());
                pickWorker(form11, QStringLiteral("Добавить"), kCrewName);
                QCOMPARE(Form11->fio_smena_gds.RecordCount(), 1);
                press(form11, QStringLiteral("Сохранить"));
                QVERIFY(!form11->isVisible());
            });
            QCOMPARE(DataModule6->Smena1.Active(), true);
        });
        QCOMPARE(q(QStringLiteral("select w_id || '|' || kol_vo::float8 || '|' || time || '|' || ok || '|' || cena::float8 "
                                  "|| '|' || smena from accounts_dep.smena where i_id = %1 order by id").arg(kProduct)),
                 QStringLiteral("14|5|8|no|3.5|1\n15|5|8|no|3.5|1"));
        // The whole line through the first operation; its count starts again.
        QCOMPARE(p.counters(), QStringLiteral("0|10|0|0 s2"));
        QCOMPARE(p.stock(kMaterial), QStringLiteral("80|30"));
        QCOMPARE(p.stock(kPaint), QStringLiteral("10|5"));
        QCOMPARE(p.sheetDay(kWorker, 1, today), QStringLiteral("8"));
        QCOMPARE(p.sheetDay(kCrewMate, 1, today), QStringLiteral("8"));
        QVERIFY(Seams::modalsAfterWrite().isEmpty());
        noSeamFailures();
    }

    // The journal's day list and the crew are read after the save has
    // committed: while they are read the program's session is in no
    // transaction and holds no lock, as a second session sees it.
    void listsReadAfterTheSaveCommitted()
    {
        const QString pid = DataModule6->ADO_DB.query(QStringLiteral("select pid from pg_stat_activity where pid = pg_backend_pid()"))->text(0, 0).toString();
        const QString session = QStringLiteral("select (select count(*) from pg_locks where pid = %1) || '|' || "
                                               "(select state from pg_stat_activity where pid = %1)").arg(pid);
        QStringList journalReads;
        QStringList crewReads;
        bool saved = false;
        DataModule6->ADO_DB.setStatementWatcher([&](const QString &sql, bool) {
            if (!saved)
                return;
            if (sql.contains(QStringLiteral("smena.smena=1 and smena.data=")))
                journalReads << q(session);
            else if (sql.contains(QStringLiteral("accounts_dep.person_temp person_temp")))
                crewReads << q(session);
        });
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                saved = true;
                save(form11, QStringLiteral("4"), QStringLiteral("8"), day);
                saved = false;
                QVERIFY(Form11->RecordId > 0);
                press(form11, QStringLiteral("Выход"));
            });
        });
        DataModule6->ADO_DB.setStatementWatcher({});
        QCOMPARE(p.records(), 1);
        QVERIFY(!journalReads.isEmpty());
        QVERIFY(!crewReads.isEmpty());
        for (const QString &s : journalReads + crewReads)
            QCOMPARE(s, QStringLiteral("0|idle"));
        noSeamFailures();
    }

    // Choosing a product empties the operation until a line is chosen;
    // choosing a line fills the open quantity and clears the worker.
    void choosingProductAndLine()
    {
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                auto *product = platform::findByLabelAs<QComboBox>(form11, QStringLiteral("Продукция"));
                auto *line = platform::findByLabelAs<QComboBox>(form11, QStringLiteral("Строка"));
                QVERIFY(chooseEntry(product, QStringLiteral("Кронштейн КР-150")));
                QCOMPARE(Form11->ui.DBText1->text(), QString());
                QCOMPARE(line->currentText(), QString());
                QCOMPARE(box(form11, QStringLiteral("ФИО"))->text(), QString());
                QCOMPARE(Form11->WorkerId, 0);
                QVERIFY(chooseEntry(product, QStringLiteral("Изделие тест")));
                platform::typeInto(box(form11, QStringLiteral("Кол-во")), QStringLiteral("3"));
                QVERIFY(chooseEntry(line, QStringLiteral("Заявка №9001")));
                QCOMPARE(box(form11, QStringLiteral("Кол-во"))->text(), QStringLiteral("10"));
                QCOMPARE(Form11->ui.DBText1->text(), QStringLiteral("Резка"));
                QCOMPARE(Form11->NeedQty, 10.0);
            });
        });
        QCOMPARE(p.records(), 0);
        noSeamFailures();
    }

    // Which operation is recorded decides what leaves stock and whether the
    // line is finished. A fractional quantity is the same number whatever
    // decimal separator the database's ver names.
    void saveByOperation_data()
    {
        QTest::addColumn<QString>("delim");      // ver.delim, read by the handshake
        QTest::addColumn<QString>("before");     // done of op1|op2|op3 before
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("counters");
        QTest::addColumn<QString>("material");
        QTest::addColumn<QString>("paint");
        QTest::newRow("first operation, part of the line") << "." << "0|0|0" << "4" << "4|4|0|0 s2" << "92|42" << "10|5";
        QTest::newRow("first operation, decimal quantity") << "." << "0|0|0" << "2,5" << "2.5|2.5|0|0 s2" << "95|45" << "10|5";
        QTest::newRow("decimal quantity, ver.delim comma") << "," << "0|0|0" << "2,5" << "2.5|2.5|0|0 s2" << "95|45" << "10|5";
        QTest::newRow("decimal point typed, ver.delim comma") << "," << "0|0|0" << "1.5" << "1.5|1.5|0|0 s2" << "97|47" << "10|5";
        QTest::newRow("painting takes the paint") << "." << "10|0|0" << "10" << "0|10|10|0 s2" << "100|50" << "9|4";
        QTest::newRow("last operation finishes the line") << "." << "10|10|0" << "10" << "10|10|10|10 s3" << "100|50" << "10|5";
    }
    void saveByOperation()
    {
        QFETCH(QString, delim);
        QFETCH(QString, before);
        QFETCH(QString, qty);
        const QStringList done = before.split('|');
        for (int i = 0; i < 3; ++i)
            q(QStringLiteral("update mnf_proc_tech.tp_operation set done = %1 where app_spec_id = %2 and orderby = %3")
                  .arg(done[i]).arg(p.lineId()).arg(i + 1));
        useDecimalSeparator(delim);
        addOne(qty, QStringLiteral("8"), day);
        useDecimalSeparator(QStringLiteral("."));
        QVERIFY2(Seams::messages().isEmpty(), qPrintable(Seams::lastMessage().text));
        QTEST(p.counters(), "counters");
        QTEST(p.stock(kMaterial), "material");
        QTEST(p.stock(kPaint), "paint");
        QCOMPARE(p.records(), 1);
        QCOMPARE(q(QStringLiteral("select kol_vo::float8 from accounts_dep.smena where i_id = %1").arg(kProduct)),
                 QString(qty).replace(u',', u'.'));
        noSeamFailures();
    }

    // A worker's records of one shift and date add up in the time-sheet day;
    // the first record of a month makes the row with only that day set.
    void timeSheetDay()
    {
        addOne(QStringLiteral("2"), QStringLiteral("3"), day);
        QCOMPARE(q(QStringLiteral("select count(*), sum(d1+d2+d3+d4+d5+d6+d7+d8+d9+d10+d11+d12+d13+d14+d15+d16+d17+"
                                  "d18+d19+d20+d21+d22+d23+d24+d25+d26+d27+d28+d29+d30+d31) from accounts_dep.h_tabel "
                                  "where w_id = %1").arg(kWorker)),
                 QStringLiteral("1|3"));
        addOne(QStringLiteral("2"), QStringLiteral("5"), day);
        QCOMPARE(p.sheetDay(kWorker, 1, day), QStringLiteral("8"));
        // Another shift is a row of its own.
        platform::session().ShiftNo = 2;
        addOne(QStringLiteral("1"), QStringLiteral("4"), day);
        QCOMPARE(p.sheetDay(kWorker, 1, day), QStringLiteral("8"));
        QCOMPARE(p.sheetDay(kWorker, 2, day), QStringLiteral("4"));
        noSeamFailures();
    }

    // With the overtime view chosen the record is stored with shift 4 and
    // its hours go to a shift-4 row; no day list shows it.
    void overtimeRecord()
    {
        inJournal([&](QDialog *journal) {
            Form45->ui.RadioButton4->click();
            QCOMPARE(platform::session().ShiftNo, 4);
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                save(form11, QStringLiteral("3"), QStringLiteral("4"), day);
                press(form11, QStringLiteral("Выход"));
            });
            Form45->ui.RadioButton1->click();
        });
        QCOMPARE(q(QStringLiteral("select smena from accounts_dep.smena where i_id = %1").arg(kProduct)),
                 QStringLiteral("4"));
        QCOMPARE(p.sheetDay(kWorker, 4, day), QStringLiteral("4"));
        QCOMPARE(p.sheetDay(kWorker, 1, day), QString());
        noSeamFailures();
    }

    // "Дата" typed as a person types it: a date the box has not taken (no
    // such day, half typed) is not saved, the reason is told, and the date
    // then typed is saved exactly, its hours on that day of the time sheet.
    void typedDate()
    {
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                platform::typeInto(box(form11, QStringLiteral("Кол-во")), QStringLiteral("2"));
                platform::typeInto(box(form11, QStringLiteral("Время")), QStringLiteral("4"));
                QApplication::setActiveWindow(form11);
                Form11->ui.DTimeP->setFocus(Qt::TabFocusReason);
                const auto typeDate = [](const char *keys) {
                    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(keys));
                };
                typeDate("31.02.2023");
                press(form11, QStringLiteral("Запись"));
                QVERIFY2(Seams::lastMessage().text.startsWith(QStringLiteral("Поле «Дата»: даты 31.02.2023 не существует")),
                         qPrintable(Seams::lastMessage().text));
                typeDate("28.02");
                press(form11, QStringLiteral("Запись"));
                QVERIFY2(Seams::lastMessage().text.contains(QStringLiteral("«28.02.» набрана не полностью")),
                         qPrintable(Seams::lastMessage().text));
                QCOMPARE(Form11->RecordId, 0);
                typeDate("2023");
                Seams::clearMessages();
                press(form11, QStringLiteral("Запись"));
                QVERIFY2(Seams::messages().isEmpty(), qPrintable(Seams::lastMessage().text));
                QVERIFY(Form11->RecordId > 0);
                press(form11, QStringLiteral("Выход"));
            });
        });
        QCOMPARE(q(QStringLiteral("select data from accounts_dep.smena where i_id = %1").arg(kProduct)),
                 QStringLiteral("2023-02-28"));
        QCOMPARE(p.sheetDay(kWorker, 1, QDate(2023, 2, 28)), QStringLiteral("4"));
        noSeamFailures();
    }

    // Refusals before anything is written: missing input, a surplus while
    // the product has another open line, "No" to the surplus question, the
    // line changed by another workstation, stock that is no longer reserved.
    void refusedSaves_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("meanwhile");     // setup after the line is chosen (another workstation)
        QTest::addColumn<QString>("qty");
        QTest::addColumn<bool>("withWorker");
        QTest::addColumn<int>("answer");         // to a question, 0 for none
        QTest::addColumn<QString>("message");
        QTest::newRow("no worker") << "" << false << "4" << false << 0 << "Все поля должны быть заполнены!";
        QTest::newRow("two open lines") << "insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, done, "
                                           "state, accept) values (9001, 9401, 9201, 9101, 5, 0, 2, true)"
                                        << false << "12" << true << 0
                                        << "Указано кол-во изделий больше требуемого и есть невыполненные заявки. "
                                           "Необходимо выполнить все заявки.";
        QTest::newRow("surplus declined") << "" << false << "12" << true << 7
                                          << "Указано больше требуемого кол-во изделий, списать МТР со склада?";
        QTest::newRow("line changed meanwhile")
            << "update mnf_app.app_spec set done = done + 3 where id_ii = 9401" << true << "4" << true << 0
            << "Строка заявки изменилась на другом рабочем месте. Выберите продукцию и строку заново.";
        QTest::newRow("reserve taken meanwhile")
            << "update stk_stocks.stock set reserve = 7 where id_ii = 9101" << true << "4" << true << 0 << "Недостаточно ТМЦ!";
        QTest::newRow("quantity not a number") << "" << false << "1,5,2" << true << 0 << "\"1,5,2\" не является числом.";
        QTest::newRow("more hours than a day") << "" << false << "4" << true << 0 << "Время указано неверно!";
    }
    void refusedSaves()
    {
        QFETCH(QString, setup);
        QFETCH(bool, meanwhile);
        QFETCH(QString, qty);
        QFETCH(bool, withWorker);
        QFETCH(int, answer);
        QFETCH(QString, message);
        if (!meanwhile && !setup.isEmpty())
            q(setup);
        const QString counters = p.counters();
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                if (withWorker) {
                    chooseLineAndWorker(form11);
                } else {
                    QVERIFY(chooseEntry(platform::findByLabelAs<QComboBox>(form11, "Продукция"), "Изделие тест"));
                    QVERIFY(chooseEntry(platform::findByLabelAs<QComboBox>(form11, "Строка"), "Заявка №9001"));
                }
                if (meanwhile)
                    q(setup);
                if (answer)
                    Seams::answerNext(answer);
                save(form11, qty, message.startsWith(QStringLiteral("Время")) ? QStringLiteral("25") : QStringLiteral("8"),
                     day);
                QCOMPARE(Seams::lastMessage().text, message);
                // Still a new record: the user may correct and save again.
                QVERIFY(Form11->ui.Button1->isEnabled());
                QCOMPARE(Form11->RecordId, 0);
            });
        });
        QCOMPARE(p.records(), 0);
        QCOMPARE(p.stock(kMaterial), setup.contains("reserve = 7") ? QStringLiteral("100|7") : QStringLiteral("100|50"));
        if (!meanwhile)
            QCOMPARE(p.counters(), counters);
        QCOMPARE(p.sheetDay(kWorker, 1, day), QString());
        QVERIFY(Seams::modalsAfterWrite().isEmpty());
        noSeamFailures();
    }

    // More than the line's open quantity on the product's only line: the
    // question, then the issue screen creates and issues a surplus line; the
    // open quantity is credited to the chosen line, the surplus to the new
    // one, all in the save's one transaction.
    void surplusOnTheOnlyLine()
    {
        const int line = p.lineId();
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                Seams::answerNext(6);
                Seams::onNextModal([](QDialog *form72) {
                    QCOMPARE(Form72->ui.Edit1->text(), QStringLiteral("2"));
                    Form72->ui.cb_stock->setCurrentIndex(0);
                    if (Form72->ui.cb_ral_stock->isEnabled())
                        Form72->ui.cb_ral_stock->setCurrentIndex(0);
                    press(form72, QStringLiteral("Записать"));
                });
                save(form11, QStringLiteral("12"), QStringLiteral("8"), day);
                QCOMPARE(Seams::messages().value(0).text,
                         QStringLiteral("Указано больше требуемого кол-во изделий, списать МТР со склада?"));
                QVERIFY(Form11->RecordId > 0);
                QCOMPARE(Form11->SurplusQty, 2.0);
                press(form11, QStringLiteral("Выход"));
            });
        });
        const QString surplusLine = q(QStringLiteral("select id from mnf_app.app_spec where id_ii = %1 and id <> %2")
                                          .arg(kProduct).arg(line));
        QVERIFY(!surplusLine.isEmpty());
        QCOMPARE(q(QStringLiteral("select cnt::float8 || '|' || done::float8 || '|' || state || '|' || is_surplus from "
                                  "mnf_app.app_spec where id = %1").arg(surplusLine)),
                 QStringLiteral("2|0|2|1"));
        QCOMPARE(p.counters(), QStringLiteral("0|10|0|0 s2"));
        QCOMPARE(q(QStringLiteral("select kol_vo::float8 from accounts_dep.smena where i_id = %1").arg(kProduct)),
                 QStringLiteral("12"));
        // 4 reserved for the surplus, then 24 taken for the 12 pieces.
        QCOMPARE(p.stock(kMaterial), QStringLiteral("76|30"));
        QVERIFY(Seams::modalsAfterWrite().isEmpty());
        noSeamFailures();
    }

    // A quantity of 0 is saved: the master puts the worker's hours on the
    // time sheet without output; no counter moves, nothing leaves stock.
    void zeroQuantityPutsHoursOnTheSheet()
    {
        addOne(QStringLiteral("0"), QStringLiteral("8"), day);
        QCOMPARE(q(QStringLiteral("select kol_vo::float8 || '|' || time from accounts_dep.smena where i_id = %1")
                       .arg(kProduct)),
                 QStringLiteral("0|8"));
        QCOMPARE(p.counters(), QStringLiteral("0|0|0|0 s2"));
        QCOMPARE(p.stock(kMaterial), QStringLiteral("100|50"));
        QCOMPARE(p.sheetDay(kWorker, 1, day), QStringLiteral("8"));
        noSeamFailures();
    }

    // The surplus's material is taken from another workstation's hands: the
    // refusal is shown only once the save holds no lock, so that workstation
    // can write the stock row while the box is open; nothing of the save
    // stays. Taken before "Записать" the issue screen says so itself;
    // taken after it, the save's check under lock does.
    void surplusRefusedHoldsNoLock_data()
    {
        QTest::addColumn<bool>("afterTheWindow");
        QTest::newRow("taken while the window is open") << false;
        QTest::newRow("taken after the window closed") << true;
    }
    void surplusRefusedHoldsNoLock()
    {
        QFETCH(bool, afterTheWindow);
        data::Connection other;
        other.setConnectionString(p.db->connectionString());
        other.setTimeouts({500, 60000});
        other.open();
        auto write = [&](const QString &sql) {
            try {
                data::ActionScope scope(other);
                other.execute(sql);
                scope.commit();
                return true;
            } catch (const data::DbError &) {
                return false;
            }
        };
        const QString takeAll = QStringLiteral("update stk_stocks.stock set reserve = count where id_ii = %1").arg(kMaterial);
        const QString lines = q("select count(*) from mnf_app.app_spec");
        const QString issues = q("select count(*) from stk_stocks.spec_out");
        bool taken = false;
        bool writtenMeanwhile = false;
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                Seams::answerNext(6);
                Seams::onNextModal([&](QDialog *form72) {
                    Form72->ui.cb_stock->setCurrentIndex(0);
                    Form72->ui.cb_ral_stock->setCurrentIndex(0);
                    if (!afterTheWindow)
                        taken = write(takeAll);
                    Seams::whileNextMessage([&](const QString &) {
                        writtenMeanwhile = write(QStringLiteral("update stk_stocks.stock set price = price where "
                                                                "id_ii = %1").arg(kMaterial));
                    });
                    press(form72, QStringLiteral("Записать"));
                    if (afterTheWindow)
                        taken = write(takeAll);
                    if (form72->isVisible())
                        press(form72, QStringLiteral("Отмена"));
                });
                save(form11, QStringLiteral("12"), QStringLiteral("8"), day);
                QCOMPARE(Seams::lastMessage().text, QStringLiteral("Недостаточно ТМЦ!"));
                QCOMPARE(Form11->RecordId, 0);
                QVERIFY(Form11->ui.Button1->isEnabled());
            });
        });
        other.close();
        QVERIFY(taken);
        QVERIFY2(writtenMeanwhile, "the stock row stayed locked while the refusal was shown");
        QVERIFY2(Seams::modalsAfterWrite().isEmpty(), qPrintable(Seams::modalsAfterWrite().join('\n')));
        QCOMPARE(p.records(), 0);
        QCOMPARE(p.counters(), QStringLiteral("0|0|0|0 s2"));
        QCOMPARE(p.stock(kMaterial), QStringLiteral("100|100"));
        QCOMPARE(q("select count(*) from mnf_app.app_spec"), lines);
        QCOMPARE(q("select count(*) from stk_stocks.spec_out"), issues);
        QCOMPARE(p.sheetDay(kWorker, 1, day), QString());
        noSeamFailures();
    }

    // The line's material reserved in warehouse 6, nothing else free there;
    // the surplus issued from warehouse 7: the ordered pieces take theirs
    // from 6, the surplus pieces from 7.
    void surplusFromAnotherWarehouse()
    {
        q(QStringLiteral("update stk_stocks.stock set count = 20, reserve = 20 where id_ii = %1 and id_stock = 6;"
                         "insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price) values "
                         "(7, %1, 0, 100, 0, 10)").arg(kMaterial));
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                Seams::answerNext(6);
                Seams::onNextModal([](QDialog *form72) {
                    QCOMPARE(Form72->ui.cb_stock->count(), 1);
                    Form72->ui.cb_stock->setCurrentIndex(0);
                    Form72->ui.cb_ral_stock->setCurrentIndex(0);
                    press(form72, QStringLiteral("Записать"));
                });
                save(form11, QStringLiteral("12"), QStringLiteral("8"), day);
                QVERIFY(Form11->RecordId > 0);
                QCOMPARE(Form11->SurplusQty, 2.0);
                press(form11, QStringLiteral("Выход"));
            });
        });
        QCOMPARE(p.records(), 1);
        QCOMPARE(q(QStringLiteral("select string_agg(id_stock || ':' || count::float8 || '|' || reserve::float8, ' ' "
                                  "order by id_stock) from stk_stocks.stock where id_ii = %1").arg(kMaterial)),
                 QStringLiteral("6:0|0 7:96|0"));
        QCOMPARE(p.counters(), QStringLiteral("0|10|0|0 s2"));
        noSeamFailures();
    }

    // "Отмена" on the issue screen stops the save: no surplus line, no
    // record, nothing taken.
    void surplusIssueCancelled()
    {
        const QString lines = q("select count(*) from mnf_app.app_spec");
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                Seams::answerNext(6);
                Seams::onNextModal([](QDialog *form72) { press(form72, QStringLiteral("Отмена")); });
                save(form11, QStringLiteral("12"), QStringLiteral("8"), day);
                QCOMPARE(Form11->RecordId, 0);
                QVERIFY(Form11->ui.Button1->isEnabled());
            });
        });
        QCOMPARE(q("select count(*) from mnf_app.app_spec"), lines);
        QCOMPARE(p.records(), 0);
        QCOMPARE(p.counters(), QStringLiteral("0|0|0|0 s2"));
        QCOMPARE(p.stock(kMaterial), QStringLiteral("100|50"));
        noSeamFailures();
    }

    // A statement failing after the stock update (the record's insert)
    // leaves nothing: no counters, no stock taken, no surplus line, no
    // time-sheet day, and the window still holds the new record.
    void faultAfterStockUpdateLeavesNothing_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("failing");
        QTest::newRow("record insert") << "4" << "insert into accounts_dep.SMENA";
        QTest::newRow("time sheet, surplus path") << "12" << "insert into accounts_dep.h_tabel";
    }
    void faultAfterStockUpdateLeavesNothing()
    {
        QFETCH(QString, qty);
        QFETCH(QString, failing);
        const QString lines = q("select count(*) from mnf_app.app_spec");
        const QString specOut = q("select count(*) from stk_stocks.spec_out");
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                if (qty == "12") {
                    Seams::answerNext(6);
                    Seams::onNextModal([](QDialog *form72) {
                        Form72->ui.cb_stock->setCurrentIndex(0);
                        if (Form72->ui.cb_ral_stock->isEnabled())
                            Form72->ui.cb_ral_stock->setCurrentIndex(0);
                        press(form72, QStringLiteral("Записать"));
                    });
                }
                failStatement(failing);
                save(form11, qty, QStringLiteral("8"), day);
                QVERIFY(Seams::lastMessage().text.contains(failing, Qt::CaseInsensitive));
                QCOMPARE(Form11->RecordId, 0);
                QVERIFY(Form11->ui.Button1->isEnabled());
            });
        });
        QCOMPARE(p.records(), 0);
        QCOMPARE(p.counters(), QStringLiteral("0|0|0|0 s2"));
        QCOMPARE(p.stock(kMaterial), QStringLiteral("100|50"));
        QCOMPARE(q("select count(*) from mnf_app.app_spec"), lines);
        QCOMPARE(q("select count(*) from stk_stocks.spec_out"), specOut);
        QCOMPARE(p.sheetDay(kWorker, 1, day), QString());
        noSeamFailures();
    }

    // With the further commands on, "Материал" records the material use of
    // the record just saved (the norm of its quantity is offered).
    void materialOfTheSavedRecord()
    {
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                QAbstractButton *material = platform::findButton(form11, QStringLiteral("Материал"));
                QVERIFY(material && material->isVisible() && !material->isEnabled());
                save(form11, QStringLiteral("5"), QStringLiteral("8"), day);
                Seams::onNextModal([](QDialog *form24) {
                    QVERIFY(chooseEntry(platform::findByLabelAs<QComboBox>(form24, QStringLiteral("ТМЦ")),
                                        QStringLiteral("Лист тест")));
                    QCOMPARE(box(form24, QStringLiteral("Расход"))->text(), QStringLiteral("10"));
                    press(form24, QStringLiteral("Запись"));
                });
                press(form11, QStringLiteral("Материал"));
                press(form11, QStringLiteral("Выход"));
            });
        });
        QCOMPARE(q(QStringLiteral("select u.id_gds_use || '|' || u.f_qty_use from accounts_dep.smena_gds_use u join "
                                  "accounts_dep.smena s on s.id = u.id_smena where s.i_id = %1").arg(kProduct)),
                 QStringLiteral("9101|10"));
        noSeamFailures();
    }

    // The crew: the record's own worker adds nobody; "Удалить" removes a
    // member; "Выход" without "Сохранить" drops what was added.
    void crewWithoutSaving()
    {
        const QString crew = QStringLiteral("select count(*) from accounts_dep.person_temp where id_smena in "
                                            "(select id from accounts_dep.smena where i_id = %1)").arg(kProduct);
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                save(form11, QStringLiteral("4"), QStringLiteral("8"), day);
                pickWorker(form11, QStringLiteral("Добавить"), kWorkerName);
                QCOMPARE(Form11->fio_smena_gds.RecordCount(), 0);
                pickWorker(form11, QStringLiteral("Добавить"), kCrewName);
                pickWorker(form11, QStringLiteral("Добавить"), QStringLiteral("Васильев С.П."));
                QCOMPARE(Form11->fio_smena_gds.RecordCount(), 2);
                QVERIFY(Form11->fio_smena_gds.Locate(QStringLiteral("s_caption"), kCrewName));
                press(form11, QStringLiteral("Удалить"));
                QCOMPARE(Form11->fio_smena_gds.RecordCount(), 1);
                QCOMPARE(q(crew), QStringLiteral("1"));
                press(form11, QStringLiteral("Выход"));
            });
        });
        QCOMPARE(q(crew), QStringLiteral("0"));
        QCOMPARE(q(QStringLiteral("select w_id || '|' || kol_vo::float8 from accounts_dep.smena where i_id = %1")
                       .arg(kProduct)),
                 QStringLiteral("14|4"));
        noSeamFailures();
    }

    // --- stock that never strands or leaks --------------------------------

    // What the database's ledger check finds, one line each.
    QString ledger()
    {
        return q(QStringLiteral("select coalesce(string_agg(kind || ': ' || description, E'\\n' order by kind, row_id), "
                                "'') from public.stock_ledger_check()"));
    }
    // The fixture's stock as its issue leaves it: the 20 of material and the
    // 1 of paint reserved, minus what the route's done counts took.
    void consistentStock(double material, double paint)
    {
        q(QStringLiteral("update stk_stocks.stock set count = 100 - 20 + %1, reserve = %1 where id_ii = %2;"
                         "update stk_stocks.stock set count = 10 - 1 + %3, reserve = %3 where id_ii = %4")
              .arg(material).arg(kMaterial).arg(paint).arg(kPaint));
        QCOMPARE(ledger(), QString());
    }
    // A record of qty of today's shift 1 through the window; the issue
    // screen (surplus) takes the first warehouses offered.
    void recordToday(const QString &qty, bool surplus = false)
    {
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                if (surplus) {
                    Seams::answerNext(6);
                    Seams::onNextModal([](QDialog *form72) {
                        Form72->ui.cb_stock->setCurrentIndex(0);
                        Form72->ui.cb_ral_stock->setCurrentIndex(0);
                        press(form72, QStringLiteral("Записать"));
                    });
                }
                save(form11, qty, QStringLiteral("8"), QDate::currentDate());
                QVERIFY(Form11->RecordId > 0);
                press(form11, QStringLiteral("Выход"));
            });
        });
    }
    QString surplusLine()
    {
        return q(QStringLiteral("select id from mnf_app.app_spec where id_ii = %1 and is_surplus = 1").arg(kProduct));
    }

    // Output beyond the order recorded at painting, after the first
    // operation: the surplus line counts its pieces cut, so their material
    // leaves stock with the record instead of staying reserved for good.
    void surplusAfterTheFirstOperation()
    {
        q(QStringLiteral("update mnf_proc_tech.tp_operation set done = 10 where app_spec_id = %1 and orderby = 1")
              .arg(p.lineId()));
        consistentStock(0, 1);
        recordToday(QStringLiteral("12"), true);
        QCOMPARE(p.counters(), QStringLiteral("0|10|10|0 s2"));
        QCOMPARE(p.stock(kMaterial), QStringLiteral("76|0"));     // 4 for the 2 surplus pieces
        QCOMPARE(p.stock(kPaint), QStringLiteral("8.8|0"));       // 1 for the order, 0.2 for the surplus
        QCOMPARE(q(QStringLiteral("select string_agg(done::float8::text, '|' order by orderby) from "
                                  "mnf_proc_tech.tp_operation where app_spec_id = %1").arg(surplusLine())),
                 QStringLiteral("2|2|0"));
        QCOMPARE(ledger(), QString());
        noSeamFailures();
    }

    // The journal's "Удалить" on a first-operation record gives back the
    // material its save took, so the pieces can be recorded again.
    void deletedRecordRecordedAgain()
    {
        consistentStock(20, 1);
        recordToday(QStringLiteral("5"));
        QCOMPARE(p.stock(kMaterial), QStringLiteral("90|10"));
        const int record = q(QStringLiteral("select max(id) from accounts_dep.smena where i_id = %1").arg(kProduct)).toInt();
        inJournal([&](QDialog *journal) {
            QVERIFY(DataModule6->Smena1.Locate(QStringLiteral("id"), record));
            Seams::answerNext(6);
            press(journal, QStringLiteral("Удалить"));
        });
        QCOMPARE(p.records(), 0);
        QCOMPARE(p.stock(kMaterial), QStringLiteral("100|20"));
        QCOMPARE(ledger(), QString());
        recordToday(QStringLiteral("10"));
        QCOMPARE(p.stock(kMaterial), QStringLiteral("80|0"));
        QCOMPARE(p.counters(), QStringLiteral("0|10|0|0 s2"));
        QCOMPARE(ledger(), QString());
        noSeamFailures();
    }

    // "Заявки" → "Очистить работы" on a line whose record held a surplus: the
    // line's material goes back to its issue, the surplus's to the surplus
    // line, which loses its work with the record.
    void clearingWorkAfterASurplus()
    {
        consistentStock(20, 1);
        recordToday(QStringLiteral("12"), true);
        QCOMPARE(p.stock(kMaterial), QStringLiteral("76|0"));
        const int line = p.lineId();
        inJournal([&](QDialog *journal) {
            Seams::onNextModal([&](QDialog *form55) {
                QCOMPARE(form55->windowTitle(), QStringLiteral("Заявки в производство (55)"));
                QVERIFY(Form55->app_spec.Locate(QStringLiteral("id"), line));
                Seams::answerNext(6);
                press(form55, QStringLiteral("Очистить работы"));
                form55->reject();
            });
            press(journal, QStringLiteral("Заявки"));
        });
        QCOMPARE(p.records(), 0);
        QCOMPARE(p.stock(kMaterial), QStringLiteral("100|24"));
        QCOMPARE(q(QStringLiteral("select done::float8 || '|' || (select string_agg(done::float8::text, '|' order by "
                                  "orderby) from mnf_proc_tech.tp_operation where app_spec_id = a.id) from "
                                  "mnf_app.app_spec a where a.id = %1").arg(surplusLine())),
                 QStringLiteral("0|0|0|0"));
        QCOMPARE(ledger(), QString());
        noSeamFailures();
    }

    // The demo's only line in production ("Кронштейн КР-150 усиленный",
    // request 2) painted through the window: its confirmed paint issue has
    // the 3 kg of RAL 5005 reserved.
    void demoLineIsPainted()
    {
        q("update mnf_proc_tech.tp_operation set done = 100 where app_spec_id = 3 and orderby in (2, 3); "
          "update mnf_app.app_spec set done = 0 where id = 3");
        consistentStock(20, 1);
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                auto *product = platform::findByLabelAs<QComboBox>(form11, QStringLiteral("Продукция"));
                auto *line = platform::findByLabelAs<QComboBox>(form11, QStringLiteral("Строка"));
                QVERIFY(product && line);
                QVERIFY(chooseEntry(product, QStringLiteral("Кронштейн КР-150 усиленный")));
                QVERIFY(chooseEntry(line, QStringLiteral("Заявка №2 ")));
                pickWorker(form11, QStringLiteral("Выбрать ФИО"), kWorkerName);
                save(form11, QStringLiteral("100"), QStringLiteral("8"), QDate::currentDate());
                QVERIFY(Form11->RecordId > 0);
                press(form11, QStringLiteral("Выход"));
            });
        });
        QCOMPARE(q("select count::float8 || '|' || reserve::float8 from stk_stocks.stock where id_stock = 6 and id_ii = 203"),
                 QStringLiteral("9|0"));
        QCOMPARE(q("select state from mnf_app.app_spec where id = 3"), QStringLiteral("3"));
        QCOMPARE(ledger(), QString());
        noSeamFailures();
    }
};

QTEST_MAIN(TestEntry)
#include "tst_entry.moc"
