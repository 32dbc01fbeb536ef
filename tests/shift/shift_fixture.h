#pragma once
// What the shift record tests share: the whole program on a private database
// copy, logged in as "sys" with the journal's further commands turned on in
// melvix-erp.ini, and a production line of its own to record output on.
//
// The line (request 9001, product "Изделие тест" 9401, colour 9201) makes 10
// pieces along three operations: Резка (first: takes the material 9101),
// Покраска (takes the paint), Упаковка. Warehouse 6 holds 100 of the
// material with 50 reserved for production and 10 of the paint with 5
// reserved. The product needs 2 of material and 0,1 of paint per piece.

#include "common/testdb.h"
#include "data/action_transaction.h"
#include "data/data_module.h"
#include "platform/session.h"
#include "platform/testing.h"
#include "shell/build_stamp.h"
#include "shell/forms.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shift/entry.h"
#include "shift/journal.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>
#include <functional>
#include <memory>

namespace shifttest {

using platform::Seams;

constexpr int kProduct = 9401;
constexpr int kMaterial = 9101;
constexpr int kPaint = 9201;
constexpr int kRequest = 9001;
constexpr int kWorker = 14;         // Козлов А.И.
constexpr int kCrewMate = 15;       // Егоров П.М.
inline const QString kWorkerName = QStringLiteral("Козлов А.И.");
inline const QString kCrewName = QStringLiteral("Егоров П.М.");

inline const char *kFixture = R"SQL(
delete from accounts_dep.smena_gds_use where id_smena in (select id from accounts_dep.smena where i_id = 9401 or w_id in (14, 15));
delete from accounts_dep.person_temp where id_smena in (select id from accounts_dep.smena where i_id = 9401 or w_id in (14, 15));
delete from accounts_dep.smena where i_id = 9401 or w_id in (14, 15);
delete from accounts_dep.h_tabel where w_id in (14, 15);
delete from stk_stocks.spec_out where id_app_spec in (select id from mnf_app.app_spec where id_ii = 9401);
delete from mnf_proc_tech.tp_operation where app_spec_id in (select id from mnf_app.app_spec where id_ii = 9401);
delete from mnf_app.app_spec where id_ii = 9401;
delete from mnf_app.app_doc where id = 9001;
delete from stk_stocks.stock where id_ii in (9101, 9201);
delete from mnf_operation.operation where id_proc_tech = 9001;
delete from mnf_proc_tech.proc_tech where id = 9001;
delete from cmn_inventory_items.inventory_items where id in (9101, 9201, 9401);
insert into cmn_inventory_items.inventory_items
  (id, marka, id_nom, id_type, id_msm, massa, ral, ral_cons, width, thick, massa_kg, cost_price, s_code) values
  (9101, 'Лист тест',     1, 0, 1, 0, false, 0,   0, 0, 1, 10, 'ЛТ'),
  (9201, 'RAL тест',      2, 3, 1, 0, false, 0,   0, 0, 1, 100, 'RT'),
  (9401, 'Изделие тест',  4, 2, 4, 2, true,  0.1, 0, 0, 2, 0, 'ИТ');
insert into mnf_proc_tech.proc_tech (id, s_caption, id_inventory_items, id_gds) values (9001, 'ТП тест', 9401, 9101);
insert into mnf_operation.operation (id, id_proc_tech, id_type, id_state, price, id_inventory_items, orderby,
                                     id_gds_from, id_gds_to, f_qty_from) values
  (9001, 9001, 1, 0, 3.5, 9401, 1, 9101, 9401, 2),
  (9002, 9001, 5, 0, 2.0, 9401, 2, null, null, null),
  (9003, 9001, 7, 0, 1.0, 9401, 3, null, null, null);
insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price, job_price, gds_price, ral_price) values
  (6, 9101, 0, 100, 50, 10, 0, 0, 0),
  (6, 9201, 0, 10, 5, 100, 0, 0, 0);
insert into mnf_app.app_doc (id, d_date, id_jur_person, id_person, d_mnf, d_out, state, id_app_doc, id_app_spec, m_id)
  values (9001, now(), 1, 3, current_date, current_date + 10, 0, 0, 0, 2);
insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, job_price, gds_price,
                              accept, accept_stock, state, master_id, id_stock_in)
  values (9001, 9401, 9201, 9101, 10, 0, 50, 30, 0, 0, true, 0, 2, 0, 0);
insert into mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, orderby, cnt, done)
  select a.id, 9001, o.id, o.orderby, 10, 0 from mnf_app.app_spec a, mnf_operation.operation o
   where a.id_ii = 9401 and o.id_proc_tech = 9001;
insert into stk_stocks.spec_out (id_stock_out, id_gds, id_ral, cnt_gds, price, id_stock, d_datetime, accept,
                                 id_app_doc, id_app_spec, so_state)
  select 0, x.gds, 0, x.cnt, x.price, 6, now(), true, 9001, a.id, 0
    from mnf_app.app_spec a, (values (9101, 20, 10), (9201, 1, 100)) x(gds, cnt, price) where a.id_ii = 9401;
)SQL";

class Program {
public:
    std::unique_ptr<TestDb> db;

    QString q(const QString &sql) const { return db->psql(sql); }

    // Starts the program with the further journal commands on (or off) and
    // logs in as login.
    bool start(const char *configName, bool extraCommands, const QString &login = QStringLiteral("sys"),
               const QString &password = QStringLiteral("wadrelu"))
    {
        const QString folder = QDir::tempPath() + QLatin1Char('/') + QLatin1String(configName);
        QDir().mkpath(folder);
        QFile ini(folder + QStringLiteral("/melvix-erp.ini"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        ini.write(extraCommands ? "[journal]\nextra_commands=1\n" : "[journal]\nextra_commands=0\n");
        ini.close();
        db = std::make_unique<TestDb>();
        if (!db->available())
            return false;
        qputenv("MELVIX_CONFIG_DIR", folder.toUtf8());
        shell::setEndProgramHook([](int) {});
        shell::setStartupArguments({db->dsn()});
        shell::setCurrentBuildStamp({20261212, 3600});
        Seams::enable();
        shell::createForms();
        return logIn(login, password);
    }

    bool logIn(const QString &login, const QString &password)
    {
        bool shown = false;
        Seams::onNextModal([&shown](QDialog *d) {
            shown = d == Form1;
            d->reject();
        });
        Form23->Edit1->setText(login);
        Form23->Edit2->setText(password);
        platform::click(platform::findButton(Form23, QStringLiteral("Вход")));
        return shown;
    }

    void stop()
    {
        Seams::disable();
        if (DataModule6)
            DataModule6->ADO_DB.close();
        db.reset();
    }

    void resetFixture() const
    {
        bool ok = false;
        const QString out = db->psql(QString::fromUtf8(kFixture), &ok);
        QVERIFY2(ok, qPrintable(out));
    }

    int lineId() const
    {
        return q(QStringLiteral("select min(id) from mnf_app.app_spec where id_ii = %1").arg(kProduct)).toInt();
    }
    // Hours of a worker's time-sheet day (empty when the row is missing).
    QString sheetDay(int worker, int shift, const QDate &day) const
    {
        return q(QStringLiteral("select d%1 from accounts_dep.h_tabel where w_id = %2 and smena = %3 and month = %4 "
                                "and year = %5 and i_type = 0")
                     .arg(day.day()).arg(worker).arg(shift).arg(day.month()).arg(day.year()));
    }
    // count|reserve of a stock row.
    QString stock(int item) const
    {
        return q(QStringLiteral("select count::float8 || '|' || reserve::float8 from stk_stocks.stock where "
                                "id_ii = %1 and id_stock = 6").arg(item));
    }
    // done of the line and of its three operations: "line|op1|op2|op3", and state.
    QString counters() const
    {
        return q(QStringLiteral("select a.done::float8 || '|' || string_agg(t.done::float8::text, '|' order by "
                                "t.orderby) || ' s' || a.state from mnf_app.app_spec a join "
                                "mnf_proc_tech.tp_operation t on t.app_spec_id = a.id where a.id = %1 "
                                "group by a.id").arg(lineId()));
    }
    int records() const
    {
        return q(QStringLiteral("select count(*) from accounts_dep.smena where i_id = %1").arg(kProduct)).toInt();
    }
};

inline void press(QWidget *root, const QString &caption)
{
    QAbstractButton *b = platform::findButton(root, caption);
    if (!b)
        b = qobject_cast<QAbstractButton *>(platform::findByAccessibleName(root, caption));
    QVERIFY2(b, qPrintable(caption));
    QVERIFY2(platform::click(b), qPrintable(caption));
}

// The nth statement (from now on) whose text contains `containing` fails as
// if the server had refused it; Seams::reset() clears it.
inline void failStatement(const QString &containing, int nth = 1)
{
    auto seen = std::make_shared<int>(0);
    data::setStatementFault([containing, nth, seen](const QString &sql) {
        return sql.contains(containing, Qt::CaseInsensitive) && ++*seen == nth;
    });
}

inline void noSeamFailures()
{
    QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
    QCOMPARE(Seams::pendingModals(), 0);
    QCOMPARE(Seams::pendingAnswers(), 0);
}

// Opens the journal from "Производство" → "Табель" and runs body inside it.
inline void inJournal(const std::function<void(QDialog *)> &body)
{
    bool ran = false;
    Seams::onNextModal([&](QDialog *d) {
        if (d == Form45) {
            body(d);
            ran = true;
        }
        if (d->isVisible())
            d->reject();
    });
    Form1->N27->trigger();
    QVERIFY(ran);
}

// Inside the journal: "Добавить", body inside the shift record window.
inline void addRecord(QDialog *journal, const std::function<void(QDialog *)> &body)
{
    Seams::onNextModal([body](QDialog *d) {
        body(d);
        if (d->isVisible())
            d->reject();
    });
    press(journal, QStringLiteral("Добавить"));
}

// Picks an entry of a drop-down by the start of its text, as the user does.
inline bool chooseEntry(QComboBox *box, const QString &start)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(start) || box->itemText(i).contains(start)) {
            box->setCurrentIndex(i);
            return true;
        }
    return false;
}

// Picks a worker through "..." in the window w (the personnel list opens).
inline void pickWorker(QWidget *w, const QString &caption, const QString &name)
{
    Seams::onNextModal([name](QDialog *list) {
        QVERIFY(DataModule6->workers.Locate(QStringLiteral("s_caption"), name));
        press(list, QStringLiteral("Выбрать"));
    });
    press(w, caption);
}

// Chooses product and line of the test request and the worker.
inline void chooseLineAndWorker(QDialog *form11)
{
    auto *product = platform::findByLabelAs<QComboBox>(form11, QStringLiteral("Продукция"));
    auto *line = platform::findByLabelAs<QComboBox>(form11, QStringLiteral("Строка"));
    QVERIFY(product && line);
    QVERIFY(chooseEntry(product, QStringLiteral("Изделие тест")));
    QVERIFY(chooseEntry(line, QStringLiteral("Заявка №9001")));
    pickWorker(form11, QStringLiteral("Выбрать ФИО"), kWorkerName);
    QCOMPARE(Form11->WorkerId, kWorker);
}

inline QLineEdit *box(QWidget *w, const QString &label)
{
    return platform::findByLabelAs<QLineEdit>(w, label);
}

} // namespace shifttest
