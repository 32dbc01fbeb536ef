// An edit window writes the row it was opened on, and only that row.
//
// "Изменить" opens a window on the row under a list's cursor; the save is
// made to fail once (the statement refused, or the list's reading after
// it); the window stays open with what was typed. Meanwhile the list stands
// on another row: another workstation added a row that sorts before the
// edited one, and the list was read again with its cursor put back by
// position (after the failure, or by a refresh). The second "Записать"
// must still change the opened row and leave every other row as it was. A
// new row whose first save failed is written once by the second.

#include "shift/shift_fixture.h"

#include "platform/action.h"
#include "production/request_edit.h"
#include "production/request_list.h"
#include "reference/contractor_edit.h"
#include "reference/contractor_list.h"
#include "reference/operation_type_list.h"
#include "reference/process_list.h"
#include "shell/main_window.h"

#include <QDateEdit>
#include <QMap>
#include <QtTest>

using platform::Seams;
using shifttest::box;
using shifttest::failStatement;
using shifttest::press;

namespace {

enum Fault {
    ListReading,    // the list's reading after the write fails: the list is
                    // read again by position, with the other row in it
    Update,         // the update is refused; the list is refreshed afterwards
};

// The next modal window runs body and is closed afterwards if still open.
void next(const std::function<void(QDialog *)> &body)
{
    Seams::onNextModal([body](QDialog *d) {
        body(d);
        if (d->isVisible()) {
            if (auto *f = qobject_cast<platform::TForm *>(d))
                f->Close();
            else
                d->reject();
        }
    });
}

// What a user typed into a window: the boxes of these labels, and its dates.
QStringList typed(QWidget *w, const QStringList &labels)
{
    QStringList out;
    for (const QString &label : labels)
        out << (box(w, label) ? box(w, label)->text() : QStringLiteral("<no box %1>").arg(label));
    for (const QDateEdit *e : w->findChildren<QDateEdit *>())
        out << e->date().toString(Qt::ISODate);
    return out;
}

int errorCount()
{
    int n = 0;
    for (const auto &m : Seams::messages())
        n += m.title == QStringLiteral("Ошибка");
    return n;
}

} // namespace

class TestEditRows : public QObject {
    Q_OBJECT
    shifttest::Program program;

    QString q(const QString &sql) const { return program.q(sql); }

    // id → the row as text, for every row of a table.
    QMap<int, QString> rows(const QString &sql) const
    {
        QMap<int, QString> out;
        for (const QString &line : q(sql).split(u'\n', Qt::SkipEmptyParts))
            out.insert(line.section(u'|', 0, 0).toInt(), line);
        return out;
    }

    // One kind of edit window, opened on one row of its list.
    struct Window {
        data::Dataset *list = nullptr;
        int row = 0;                    // the row the window is opened on
        QString rowsSql;                // every row of the table: "id|..."
        QString update;                 // part of the window's update statement
        QString listReading;            // part of the list's statement
        QString otherRow;               // inserts a row sorting before `row`, returns its id
        QString otherRowDelete;         // removes it again ("%1": its id)
        std::function<void(const std::function<void(QDialog *)> &)> open;
        std::function<void(QDialog *, const QString &mark)> type;
        QStringList boxes;              // the labels of the boxes `type` fills
        std::function<QString(const QString &mark)> expected;   // `row` afterwards
    };

    Window window(const QString &kind)
    {
        Window w;
        if (kind == "contractor") {
            w.list = &DataModule6->jur_person;
            w.row = 4;      // "Лакокраска", the second by name
            w.rowsSql = "select id || '|' || s_caption || '|' || s_full_caption || '|' || coalesce(s_inn, '') || '|' "
                        "|| coalesce(s_ogrn, '') from cmn_contractor.jur_person order by id";
            w.update = "UPDATE cmn_contractor.jur_person";
            w.listReading = "from cmn_contractor.jur_person jp order by";
            w.otherRow = "insert into cmn_contractor.jur_person(s_caption, s_full_caption, s_inn, s_ogrn) values "
                         "('Альфа', 'ООО «Альфа»', '7700000099', '1027700000099') returning id";
            w.otherRowDelete = "delete from cmn_contractor.jur_person where id = %1";
            w.open = [list = w.list, row = w.row](const std::function<void(QDialog *)> &body) {
                next([&](QDialog *screen) {
                    QVERIFY(list->Locate("id", row));
                    next(body);
                    press(screen, "Изменить");
                });
                Form1->N24->trigger();
            };
            w.type = [](QDialog *d, const QString &mark) {
                platform::typeInto(box(d, "Наименование"), "Лакокраска-" + mark);
                platform::typeInto(box(d, "Полное ниамен."), "ООО «Лакокраска-" + mark + "»");
                platform::typeInto(box(d, "ИНН"), "525609999" + mark);
                platform::typeInto(box(d, "ОГРН"), "106525600999" + mark);
            };
            w.boxes = {"Наименование", "Полное ниамен.", "ИНН", "ОГРН"};
            w.expected = [](const QString &mark) {
                return "4|Лакокраска-" + mark + "|ООО «Лакокраска-" + mark + "»|525609999" + mark + "|106525600999"
                       + mark;
            };
        } else if (kind == "operation type") {
            w.list = &DataModule6->operation_type;
            w.row = 1;      // "Резка", the fourth by name
            w.rowsSql = "select id || '|' || s_caption || '|' || coalesce(s_description, '') from "
                        "mnf_operation.operation_type order by id";
            w.update = "UPDATE mnf_operation.operation_type";
            w.listReading = "from mnf_operation.operation_type order by";
            w.otherRow = "insert into mnf_operation.operation_type(s_caption, s_description) values "
                         "('Анодирование', 'Другое рабочее место') returning id";
            w.otherRowDelete = "delete from mnf_operation.operation_type where id = %1";
            w.open = [list = w.list, row = w.row](const std::function<void(QDialog *)> &body) {
                next([&](QDialog *screen) {
                    QVERIFY(list->Locate("id", row));
                    next(body);
                    press(screen, "Изменить");
                });
                Form1->N6->trigger();
            };
            w.type = [](QDialog *d, const QString &mark) {
                platform::typeInto(box(d, "Операция"), "Резка " + mark);
                platform::typeInto(box(d, "Описание"), "Только лазер " + mark);
            };
            w.boxes = {"Операция", "Описание"};
            w.expected = [](const QString &mark) { return "1|Резка " + mark + "|Только лазер " + mark; };
        } else if (kind == "process operation") {
            // A line of a document: operation 3 of process 1, third by its position.
            w.list = &DataModule6->operation;
            w.row = 3;
            w.rowsSql = "select id || '|' || id_proc_tech || '|' || id_type || '|' || id_state || '|' || "
                        "price::float8 || '|' || orderby from mnf_operation.operation order by id";
            w.update = "UPDATE mnf_operation.operation SET";
            w.listReading = "from mnf_operation.operation o, mnf_operation.operation_type ot";
            w.otherRow = "insert into mnf_operation.operation(id_proc_tech, id_type, id_state, price, "
                         "id_inventory_items, orderby) values (1, 1, 0, 0.5, 401, 0) returning id";
            w.otherRowDelete = "delete from mnf_operation.operation where id = %1";
            w.open = [list = w.list, row = w.row](const std::function<void(QDialog *)> &body) {
                next([&](QDialog *processes) {
                    QVERIFY(DataModule6->proc_tech.Locate("id", 1));
                    next([&](QDialog *process) {
                        QVERIFY(list->Locate("id", row));
                        next(body);
                        press(process, "Изменить");
                    });
                    press(processes, "Изменить");
                });
                Form1->N4->trigger();
            };
            w.type = [](QDialog *d, const QString &mark) {
                platform::typeInto(box(d, "№ по порядку"), "5");
                platform::typeInto(box(d, "Цена"), "4,7" + mark);
            };
            w.boxes = {"№ по порядку", "Цена"};
            w.expected = [](const QString &mark) { return "3|1|5|0|4.7" + mark + "|5"; };
        } else if (kind == "production request") {
            // A document's header: request 2, below the newer ones.
            w.list = &DataModule6->app_doc;
            w.row = 2;
            w.rowsSql = "select id || '|' || id_jur_person || '|' || id_person || '|' || d_mnf::date || '|' || "
                        "d_out::date from mnf_app.app_doc order by id";
            w.update = "UPDATE mnf_app.app_doc SET";
            w.listReading = "FROM mnf_app.app_doc ad, cmn_contractor.jur_person jp";
            w.otherRow = "insert into mnf_app.app_doc(d_date, id_jur_person, id_person, d_mnf, d_out, state, "
                         "id_app_doc, id_app_spec, m_id) values (now() + interval '1 day', 3, 3, current_date, "
                         "current_date + 5, 0, 0, 0, 2) returning id";
            w.otherRowDelete = "delete from mnf_app.app_doc where id = %1";
            w.open = [list = w.list, row = w.row](const std::function<void(QDialog *)> &body) {
                next([&](QDialog *screen) {
                    QVERIFY(list->Locate("id", row));
                    next(body);
                    press(screen, "Изменить");
                });
                Form1->N17->trigger();
            };
            w.type = [](QDialog *, const QString &mark) {
                Form43->ui.DateTimePicker1->setDate(QDate(2027, 6, mark.toInt()));
                Form43->ui.DateTimePicker2->setDate(QDate(2027, 6, 20 + mark.toInt()));
            };
            w.expected = [](const QString &mark) {
                return QStringLiteral("2|2|3|2027-06-0%1|2027-06-2%1").arg(mark);
            };
        } else if (kind == "shift record") {
            // A record of the journal: Козлов's, after Егоров's by name.
            program.resetFixture();
            const QString insert = QStringLiteral(
                "insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, time, ok, id_doc, "
                "id_doc_item, id_gds_use) values (%1, %2, 9001, 3.5, 1, 0, current_date, 1, %3, 'no', 9001, %4, 9101) "
                "returning id");
            w.list = &DataModule6->Smena1;
            w.row = q(insert.arg(shifttest::kWorker).arg(shifttest::kProduct).arg(4).arg(program.lineId()))
                        .section(u'\n', 0, 0).toInt();
            w.rowsSql = "select id || '|' || w_id || '|' || time from accounts_dep.smena order by id";
            w.update = "update accounts_dep.SMENA set";
            w.otherRow = insert.arg(shifttest::kCrewMate).arg(shifttest::kProduct).arg(1).arg(program.lineId());
            w.otherRowDelete = "delete from accounts_dep.smena where id = %1";
            w.open = [list = w.list, row = w.row](const std::function<void(QDialog *)> &body) {
                shifttest::inJournal([&](QDialog *journal) {
                    QVERIFY(list->Locate("id", row));
                    next(body);
                    press(journal, "Изменить");
                });
            };
            w.type = [](QDialog *d, const QString &mark) {
                shifttest::pickWorker(d, "Выбрать ФИО", shifttest::kCrewName);
                platform::typeInto(box(d, "Время"), QString::number(5 + mark.toInt()));
            };
            w.boxes = {"ФИО", "Время"};
            w.expected = [row = w.row](const QString &mark) {
                return QStringLiteral("%1|%2|%3").arg(row).arg(shifttest::kCrewMate).arg(5 + mark.toInt());
            };
        }
        return w;
    }

    // The other workstation's row; the id, and the table as it is now.
    int addOtherRow(const Window &w, QMap<int, QString> &now)
    {
        const int id = q(w.otherRow).section(u'\n', 0, 0).toInt();
        now = rows(w.rowsSql);
        return id;
    }

private slots:
    void initTestCase()
    {
        if (!program.start("melvix-edit-rows-test", true)) {
            if (!program.db || !program.db->available())
                MELVIX_NO_DB(program.db ? program.db->skipReason() : QStringLiteral("no test database"));
            QFAIL("login failed");
        }
        // The handshake's action would take the fault meant for the save.
        QVERIFY(Form1 && Form1->Timer1);
        Form1->Timer1->stop();
    }
    void cleanupTestCase() { program.stop(); }
    void init() { Seams::reset(); }
    void cleanup() { Seams::reset(); }

    void secondSaveWritesTheOpenedRow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("mark");      // makes this row's values differ from the others'
        QTest::newRow("contractor, list reading") << "contractor" << int(ListReading) << "1";
        QTest::newRow("contractor, update") << "contractor" << int(Update) << "2";
        QTest::newRow("operation type, list reading") << "operation type" << int(ListReading) << "1";
        QTest::newRow("operation type, update") << "operation type" << int(Update) << "2";
        QTest::newRow("process operation, list reading") << "process operation" << int(ListReading) << "1";
        QTest::newRow("process operation, update") << "process operation" << int(Update) << "2";
        QTest::newRow("production request, list reading") << "production request" << int(ListReading) << "1";
        QTest::newRow("production request, update") << "production request" << int(Update) << "2";
        QTest::newRow("shift record, update") << "shift record" << int(Update) << "1";
    }
    void secondSaveWritesTheOpenedRow()
    {
        QFETCH(QString, kind);
        QFETCH(int, fault);
        QFETCH(QString, mark);
        const Window w = window(kind);
        QVERIFY(w.row > 0);
        QMap<int, QString> now;     // the table just before the second save
        int other = 0;
        bool ran = false;
        w.open([&](QDialog *d) {
            auto *form = qobject_cast<platform::TForm *>(d);
            QVERIFY(form);
            const int mode = form->Tag();
            w.type(d, mark);
            const QStringList values = typed(d, w.boxes);
            if (fault == ListReading) {
                other = addOtherRow(w, now);
                failStatement(w.listReading);
            } else {
                failStatement(w.update);
            }
            press(d, form == Form11 ? "Запись" : "Записать");
            data::setStatementFault({});
            QCOMPARE(errorCount(), 1);
            QVERIFY(d->isVisible());
            QCOMPARE(form->Tag(), mode);
            QCOMPARE(typed(d, w.boxes), values);
            if (fault == Update) {
                other = addOtherRow(w, now);
                QVERIFY(platform::runAction([&] { w.list->Refresh(); }));
            }
            // The scene the fault needs: the list's cursor is off the row.
            QVERIFY(w.list->Active());
            QVERIFY(w.list->FieldByName("id").AsInteger() != w.row);

            press(d, form == Form11 ? "Запись" : "Записать");
            QVERIFY(!d->isVisible());
            ran = true;
        });
        QVERIFY(ran);
        QVERIFY(other > 0);
        const QMap<int, QString> after = rows(w.rowsSql);
        q(w.otherRowDelete.arg(other));
        QCOMPARE(after.keys(), now.keys());
        QCOMPARE(after.value(w.row), w.expected(mark));
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (it.key() != w.row)
                QCOMPARE(after.value(it.key()), it.value());
        QCOMPARE(errorCount(), 1);
        shifttest::noSeamFailures();
    }

    // A new contractor whose first save failed stays a new one: the second
    // "Записать" adds it once and closes the window.
    void failedAddWritesOnce_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("insert refused") << "INSERT INTO cmn_contractor.jur_person";
        QTest::newRow("list reading after the insert") << "from cmn_contractor.jur_person jp order by";
    }
    void failedAddWritesOnce()
    {
        QFETCH(QString, failing);
        const int before = q("select count(*) from cmn_contractor.jur_person").toInt();
        const QString name = QStringLiteral("ООО «Новый %1»").arg(QTest::currentDataTag());
        bool ran = false;
        next([&](QDialog *list) {
            next([&](QDialog *d) {
                QCOMPARE(Form14->Tag(), 1);
                platform::typeInto(box(d, "Полное ниамен."), name);
                platform::typeInto(box(d, "ИНН"), "7700000777");
                failStatement(failing);
                press(d, "Записать");
                data::setStatementFault({});
                QCOMPARE(errorCount(), 1);
                QVERIFY(d->isVisible());
                QCOMPARE(Form14->Tag(), 1);
                QCOMPARE(box(d, "Полное ниамен.")->text(), name);
                QCOMPARE(q(QStringLiteral("select count(*) from cmn_contractor.jur_person")).toInt(), before);
                press(d, "Записать");
                QVERIFY(!d->isVisible());
                ran = true;
            });
            press(list, "Добавить");
        });
        Form1->N24->trigger();
        QVERIFY(ran);
        QCOMPARE(q("select count(*) from cmn_contractor.jur_person").toInt(), before + 1);
        QCOMPARE(q(QStringLiteral("select count(*) from cmn_contractor.jur_person where s_full_caption = '%1'").arg(name)),
                 QString("1"));
        shifttest::noSeamFailures();
    }
};

QTEST_MAIN(TestEditRows)
#include "tst_edit_rows.moc"
