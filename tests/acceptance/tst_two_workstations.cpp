// Two workstations contest the same free stock at the same time.
//
// This process is one workstation: the whole program on a private database
// copy, its data module's connection, its screens' own writing steps. The
// other workstation is a second process of this same executable (started
// with --workstation), which starts the program on the same database copy
// and runs the same steps on its own connection when this one tells it to.
// For every kind of contest both run their attempts at once; afterwards the
// database is checked against what the attempts may have done.
//
//   reservations   the master's one-step reservation (Form55) of whole lines,
//                  and "Резерв" of the reservation screen (Form48): a purchase
//                  for a shortfall, else the issue screen's save
//   issues         the issue screen's save (Form72) of whole lines, then the
//                  storekeeper's confirmation (Form47) of the issue rows
//   moves          "Перемещение (73)" between two raw-material warehouses in
//                  both directions, and into a warehouse without the item's row
//   shipment lines adding lines for the same made units (Form71), shipping
//                  every line (Form69), shipping against deleting lines
//   shift records  "Запись" of shift records on one line, same worker and day,
//                  and "Запись" against the journal's "Удалить"
//   receipts       accepting receipt-order lines (Form38) of an item the
//                  warehouse has no row of, on both workstations at once, and
//                  against a finished-goods receipt (Form53) of the same item
//
// Every attempt's messages must be refusals the steps say, or the message of
// a lock timeout. MELVIX_LONG_TESTS=1 runs 1000 attempts per workstation and
// kind, otherwise a few dozen.

#include "shell/shell_fixture.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "platform/action.h"
#include "platform/lookup.h"
#include "platform/testing.h"
#include "production/master_work.h"
#include "production/material.h"
#include "shift/record_save.h"
#include "shipments/shipping.h"
#include "warehouse/fg_receipt.h"
#include "warehouse/move.h"
#include "warehouse/receipt_accept.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <random>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

using platform::Seams;

namespace {

const QString kLockTimeout = QStringLiteral("Данные заняты другим рабочим местом. Повторите действие позже.");
const QString kNothingDone = QStringLiteral("(ничего не сделано: уже сделано на другом рабочем месте)");

// Fixed data of the contests (ids of the demo data).
constexpr int kRawA = 6;          // "Склад сырья"
constexpr int kRawB = 7;          // "Склад сырья №2"
constexpr int kGoods = 4;         // "Склад ГП"
constexpr int kBlanks = 5;        // "Склад заготовок"
constexpr int kExecutor = 12;     // no production requests of the demo data
constexpr int kShipProduct = 404; // "Стойка СТ-1800"
constexpr int kWhite = 201;
constexpr int kWorker = 14;       // Козлов А.И.

int attemptsPerKind()
{
    return qEnvironmentVariableIntValue("MELVIX_LONG_TESTS") == 1 ? 1000 : 30;
}

// What one workstation's attempts came to.
struct Outcome {
    int attempts = 0;
    int successes = 0;
    QMap<QString, int> refusals;      // message (or kNothingDone) -> count
    QStringList unexpected;           // messages no step may give here
    QMap<QString, int> counters;      // kind-specific tallies

    int refused() const
    {
        int n = 0;
        for (int v : refusals)
            n += v;
        return n;
    }
    void add(const Outcome &o)
    {
        attempts += o.attempts;
        successes += o.successes;
        for (auto it = o.refusals.begin(); it != o.refusals.end(); ++it)
            refusals[it.key()] += it.value();
        unexpected += o.unexpected;
        for (auto it = o.counters.begin(); it != o.counters.end(); ++it)
            counters[it.key()] += it.value();
    }
    QByteArray toJson() const
    {
        QJsonObject o{{"attempts", attempts}, {"successes", successes},
                      {"unexpected", QJsonArray::fromStringList(unexpected)}};
        QJsonObject r, c;
        for (auto it = refusals.begin(); it != refusals.end(); ++it)
            r[it.key()] = it.value();
        for (auto it = counters.begin(); it != counters.end(); ++it)
            c[it.key()] = it.value();
        o["refusals"] = r;
        o["counters"] = c;
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
    static Outcome fromJson(const QByteArray &json)
    {
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        Outcome out;
        out.attempts = o["attempts"].toInt();
        out.successes = o["successes"].toInt();
        for (const QJsonValue &v : o["unexpected"].toArray())
            out.unexpected << v.toString();
        const QJsonObject r = o["refusals"].toObject();
        for (auto it = r.begin(); it != r.end(); ++it)
            out.refusals[it.key()] = it.value().toInt();
        const QJsonObject c = o["counters"].toObject();
        for (auto it = c.begin(); it != c.end(); ++it)
            out.counters[it.key()] = it.value().toInt();
        return out;
    }
};

// One statement's single value on the program's own connection (a read
// outside any action).
QString scalar(const QString &sql)
{
    data::Dataset ds(&DataModule6->ADO_DB);
    ds.SetSQL(sql);
    ds.Open();
    return ds.IsEmpty() ? QString() : ds.FieldByName(ds.FieldNameAt(0)).AsString();
}
QList<int> ids(const QString &sql)
{
    data::Dataset ds(&DataModule6->ADO_DB);
    ds.SetSQL(sql);
    ds.Open();
    QList<int> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out << ds.FieldByName(ds.FieldNameAt(0)).AsInteger();
    return out;
}

data::StepDb productionDb()
{
    return DataModule6->stepDb();
}

// What a step reported, shown once the attempt's action has ended, as the
// screens show it.
void tellAfterwards(const QList<data::Note> &notes)
{
    for (const data::Note &n : notes)
        platform::tellAfterAction(n.text, n.title, n.flags);
}

// Runs n attempts, each as one user action, and sorts out what each said.
// attempt(i) runs inside the action and returns whether it wrote what it
// was after; a message it leaves is a refusal when allowed lists it.
// A message in doneTexts says that the attempt did what it was after.
Outcome runAttempts(int n, const QStringList &allowed, const std::function<bool(int)> &attempt,
                    const QStringList &doneTexts = {})
{
    Outcome o;
    for (int i = 0; i < n; ++i) {
        Seams::clearMessages();
        bool done = false;
        platform::runAction([&] { done = attempt(i); });
        const QList<platform::ShownMessage> shown = Seams::messages();
        ++o.attempts;
        bool said = false;
        for (const platform::ShownMessage &m : shown) {
            if (doneTexts.contains(m.text))
                ++o.successes, said = true;
            else if (allowed.contains(m.text))
                ++o.refusals[m.text];
            else if (m.text.startsWith(kLockTimeout))
                ++o.refusals[kLockTimeout];
            else
                o.unexpected << m.text;
        }
        if (said)
            continue;
        if (done && shown.isEmpty())
            ++o.successes;
        else if (shown.isEmpty())
            ++o.refusals[kNothingDone];
    }
    Seams::clearMessages();
    return o;
}

// --- the contests, the same code on both workstations ------------------------
// A command is "<kind> <workstation 0|1> <n> <args...>".

Outcome reserveWhole(int n, int doc)
{
    const QList<int> lines = ids(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1 order by id").arg(doc));
    return runAttempts(n, {"Позиция уже в работе!", "Создана заявка на закупку МТР", "Заявка на закупку МТР уже создана"},
                       [&](int i) {
                           const production::WholeLineOutcome out =
                               production::reserveWholeLine(productionDb(), lines.value(i % lines.size()));
                           tellAfterwards(out.notes);
                           return out.reserved;
                       });
}

Outcome issueWhole(int n, int doc, int warehouse)
{
    const QList<int> lines = ids(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1 order by id").arg(doc));
    return runAttempts(n, {"Позиция уже в работе!", "Недостаточно ТМЦ!"}, [&](int i) {
        // The figures as the reservation screen shows them when "Резерв" is pressed.
        production::IssueRequest r;
        r.line = production::readLine(productionDb(), lines.value(i % lines.size()));
        r.quantityText = QString::number(r.line.cnt);
        r.materialStock = warehouse;
        return production::issueToProduction(productionDb(), r).lineId != 0;
    });
}

// "Резерв" of the reservation screen (Form48) on each line of a request as
// the list shows it: a line in work is refused before anything is written; a
// line the free stock cannot cover raises its purchase (its own action, before
// the issue screen would open); otherwise the issue screen saves it whole.
Outcome reserveFromList(int n, int doc, int warehouse)
{
    const QList<int> lines = ids(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1 order by id").arg(doc));
    return runAttempts(n, {"Позиция уже в работе!", "Заявка на закупку МТР уже создана", "Недостаточно ТМЦ!"}, [&](int i) {
        const production::LineFigures line = production::readLine(productionDb(), lines.value(i % lines.size()));
        if (line.accept) {
            platform::tellAfterAction(QStringLiteral("Позиция уже в работе!"), QStringLiteral("Ошибка"), 16);
            return false;
        }
        if (data::isShort(line.gdsNeed, line.stkGds)) {
            tellAfterwards(production::createSupply(productionDb(), line, false).notes);
            return false;
        }
        production::IssueRequest r;
        r.line = line;
        r.quantityText = QString::number(line.cnt);
        r.materialStock = warehouse;
        return production::issueToProduction(productionDb(), r).lineId != 0;
    }, {"Создана заявка на закупку МТР"});
}

Outcome confirmIssues(int n, int doc)
{
    const QList<int> rows = ids(QStringLiteral("select id from stk_stocks.spec_out where id_app_doc = %1 order by id").arg(doc));
    if (rows.isEmpty())
        return Outcome{};
    return runAttempts(qMin(n, int(rows.size())), {},
                       [&](int i) { return production::confirmIssue(productionDb(), rows.value(i)); });
}

// Both workstations press "Записать" at the same moment: attempt i starts at
// startMs + i × 40 ms on both (later when the previous one took longer).
void waitForSlot(qint64 startMs, int i)
{
    const qint64 wait = startMs + 40 * i - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(wait);
}

// "Перемещение" on the stock list source (one row): one unit into the
// warehouse target through Form73's boxes and "Записать"; true when the
// window closed, that is the move was written.
bool moveOneUnit(data::Dataset &source, int target)
{
    bool moved = false;
    Seams::onNextModal([&](QDialog *form73) {
        platform::findByLabelAs<platform::DBLookupComboboxEh>(form73, "Склад прихода")->setKeyValue(target);
        platform::typeInto(platform::findByLabelAs<QLineEdit>(form73, "Кол-во для перемещения"), "1");
        platform::click(platform::findButton(form73, "Записать"));
        moved = !form73->isVisible();
        if (form73->isVisible())
            form73->reject();
    });
    Form73->moveFrom(36, &source, QStringLiteral("type =1 OR type =2"));
    return moved;
}

// The stock list "Перемещение" is pressed on: one row, the columns Form73 reads.
Outcome moves(int n, int workstation, int rowA, int rowB, qint64 startMs)
{
    data::Dataset source(&DataModule6->ADO_DB);
    source.SetSQL(QStringLiteral("select s.id, s.id_ii, ii.marka as ii_caption, d.s_caption as d_caption, "
                                 "s.count - s.reserve as balance from stk_stocks.stock s "
                                 "join cmn_inventory_items.inventory_items ii on ii.id = s.id_ii "
                                 "join cmn_department.department d on d.id = s.id_stock where s.id = :id"));
    Outcome o;
    // Workstation 0 always moves A → B; workstation 1 moves A → B and
    // B → A in turn, so the two meet on both rows in both orders.
    for (int i = 0; i < n; ++i) {
        const bool backwards = workstation == 1 && i % 2 == 1;
        source.Close();
        source.SetParam(QStringLiteral("id"), backwards ? rowB : rowA);
        source.Open();
        const int target = backwards ? kRawA : kRawB;
        waitForSlot(startMs, i);
        bool moved = false;
        Outcome one = runAttempts(1, {"Недостаточно ресурсов для передачи!"}, [&](int) {
            moved = moveOneUnit(source, target);
            return moved;
        });
        if (moved)
            ++one.counters[backwards ? "B→A" : "A→B"];
        o.add(one);
    }
    return o;
}

// Each workstation moves one unit of item firstItem + i from its own
// warehouse (0: A, 1: B) into the blanks warehouse, which holds no row of
// the item yet: both may create that row at the same moment.
Outcome movesIntoNewRows(int n, int workstation, int firstItem, qint64 startMs)
{
    data::Dataset source(&DataModule6->ADO_DB);
    source.SetSQL(QStringLiteral("select s.id, s.id_ii, ii.marka as ii_caption, d.s_caption as d_caption, "
                                 "s.count - s.reserve as balance from stk_stocks.stock s "
                                 "join cmn_inventory_items.inventory_items ii on ii.id = s.id_ii "
                                 "join cmn_department.department d on d.id = s.id_stock where s.id_ii = :ii and s.id_stock = :st"));
    source.SetParam(QStringLiteral("st"), workstation == 0 ? kRawA : kRawB);
    Outcome o;
    for (int i = 0; i < n; ++i) {
        source.Close();
        source.SetParam(QStringLiteral("ii"), firstItem + i);
        source.Open();
        waitForSlot(startMs, i);
        o.add(runAttempts(1, {}, [&](int) { return moveOneUnit(source, kBlanks); }));
    }
    return o;
}

Outcome addShipmentLines(int n, int shipment, int doc)
{
    shipments::ReadyProduct p;
    p.requestId = doc;
    p.itemId = kShipProduct;
    p.colourId = kWhite;
    p.price = QStringLiteral("310");
    return runAttempts(n, {"Количество не может быть больше потребности", "Недостаточно ресурсов!"}, [&](int) {
        shipments::addLine(DataModule6->stepDb(), shipment, p, kGoods, shipments::quantityLiteral(QStringLiteral("1")));
        return true;
    });
}

Outcome shipLines(int shipmentA, int shipmentB)
{
    const QList<int> lines = ids(QStringLiteral("select id from stk_stocks.spec_out where id_stock_out in (%1, %2) "
                                                "order by id").arg(shipmentA).arg(shipmentB));
    return runAttempts(int(lines.size()), {"Недостаточно ресурсов!"},
                       [&](int i) { return shipments::shipLine(DataModule6->stepDb(), lines.value(i)) != shipments::ShipResult::Nothing; });
}

// Workstation 0 ships the lines of a shipment request, workstation 1
// deletes them, each in an order of its own (shuffled with a fixed seed).
Outcome shipOrDelete(int workstation, int shipment)
{
    QList<int> lines = ids(QStringLiteral("select id from stk_stocks.spec_out where id_stock_out = %1 order by id")
                               .arg(shipment));
    std::shuffle(lines.begin(), lines.end(), std::mt19937(17 + workstation));
    Outcome o = runAttempts(int(lines.size()), {"Невозможно удалить принятую в работу строку спецификации!"}, [&](int i) {
        if (workstation == 0)
            return shipments::shipLine(DataModule6->stepDb(), lines.value(i)) != shipments::ShipResult::Nothing;
        const bool there = !scalar(QStringLiteral("select id from stk_stocks.spec_out where id = %1").arg(lines.value(i))).isEmpty();
        shipments::deleteLine(DataModule6->stepDb(), lines.value(i));
        return there;
    });
    o.counters[workstation == 0 ? "shipped" : "deleted"] = o.successes;
    return o;
}

// Workstation 0 records shift output as shiftRecords does; workstation 1
// deletes the line's newest record at the same moments (the journal's
// "Удалить").
Outcome deleteRecords(int n, int line, qint64 startMs)
{
    Outcome o = runAttempts(n, {}, [&](int i) {
        waitForSlot(startMs, i);
        const QString newest = scalar(QStringLiteral("select max(id) from accounts_dep.smena where id_doc_item = %1").arg(line));
        return !newest.isEmpty() && shift::deleteRecord(DataModule6->stepDb(), newest.toInt());
    });
    o.counters["deleted"] = o.successes;
    return o;
}

// startMs: attempt i waits for its slot (waitForSlot); 0 for none.
Outcome shiftRecords(int n, int line, qint64 startMs = 0)
{
    const QString lineInfo = QStringLiteral(
        "select a.id_app_doc || '|' || a.id_ii || '|' || o.tp_id || '|' || o.operation_id from mnf_app.app_spec a "
        "join mnf_proc_tech.tp_operation o on o.app_spec_id = a.id where a.id = %1").arg(line);
    const QStringList f = scalar(lineInfo).split('|');
    return runAttempts(n, {"Недостаточно ТМЦ!",
                           "Строка заявки изменилась на другом рабочем месте. Выберите продукцию и строку заново."},
                       [&](int i) {
        if (startMs != 0)
            waitForSlot(startMs, i);
        // What the entry window holds when the line is chosen: its open
        // quantity at that moment; one piece of it is recorded.
        shift::NewRecord r;
        r.workerId = kWorker;
        r.requestDocId = f.value(0).toInt();
        r.productId = f.value(1).toInt();
        r.tpId = f.value(2).toInt();
        r.operationId = f.value(3).toInt();
        r.requestLineId = line;
        r.orderby = 1;
        r.operationType = QStringLiteral("Резка");
        r.qty = 1;
        r.needQty = scalar(QStringLiteral("select cnt - done from mnf_app.app_spec where id = %1").arg(line)).toDouble();
        r.hours = 1;
        r.date = QDate::currentDate();
        r.shiftNo = 1;
        r.price = 3.5;
        shift::saveNewRecord(DataModule6->stepDb(), r);
        return true;
    });
}

// Receipt orders of the item firstItem + i: each workstation accepts its own
// line (0: 10 at 200, 1: 20 at 100) at the same moment; the warehouse has no
// row of the item before.
Outcome acceptReceipts(int n, int workstation, int firstItem, qint64 startMs)
{
    Outcome o;
    for (int i = 0; i < n; ++i) {
        const int line = scalar(QStringLiteral("select id from stk_stocks.spec_in where id_gds = %1 and cnt_gds = %2")
                                    .arg(firstItem + i).arg(workstation == 0 ? 10 : 20)).toInt();
        waitForSlot(startMs, i);
        o.add(runAttempts(1, {}, [&](int) { return warehouse::acceptReceiptLine(DataModule6->stepDb(), line); }));
    }
    return o;
}

// Workstation 0 accepts a receipt line of the product firstItem + i into the
// finished-goods warehouse while workstation 1 marks the product's finished
// request line and receives it there (Form53's "Принять", then "Сохранить").
Outcome acceptAgainstFinishedGoods(int n, int workstation, int firstItem, qint64 startMs)
{
    if (workstation == 0)
        return acceptReceipts(n, 0, firstItem, startMs);
    Outcome o;
    for (int i = 0; i < n; ++i) {
        const int item = firstItem + i;
        const int line = scalar(QStringLiteral("select id from mnf_app.app_spec where id_ii = %1").arg(item)).toInt();
        const int order = scalar(QStringLiteral("select id from stk_stocks.stock_in where id_accomp_doc = 'ГП-%1'")
                                     .arg(item)).toInt();
        platform::runAction([&] { warehouse::toggleFinishedLine(DataModule6->stepDb(), line); });
        waitForSlot(startMs, i);
        o.add(runAttempts(1, {}, [&](int) { return warehouse::receiveFinishedGoods(DataModule6->stepDb(), order) == 1; }));
    }
    return o;
}

Outcome runCommand(const QStringList &c)
{
    const QString kind = c.value(0);
    const int ws = c.value(1).toInt();
    const int n = c.value(2).toInt();
    auto arg = [&](int i) { return c.value(3 + i).toInt(); };
    auto arg64 = [&](int i) { return c.value(3 + i).toLongLong(); };
    if (kind == QLatin1String("reserve"))
        return reserveWhole(n, arg(0));
    if (kind == QLatin1String("issue"))
        return issueWhole(n, arg(0), arg(1));
    if (kind == QLatin1String("form48"))
        return reserveFromList(n, arg(0), arg(1));
    if (kind == QLatin1String("movenew"))
        return movesIntoNewRows(n, ws, arg(0), arg64(1));
    if (kind == QLatin1String("confirm"))
        return confirmIssues(n, arg(0));
    if (kind == QLatin1String("move"))
        return moves(n, ws, arg(0), arg(1), arg64(2));
    if (kind == QLatin1String("addline"))
        return addShipmentLines(n, ws == 0 ? arg(0) : arg(1), arg(2));
    if (kind == QLatin1String("ship"))
        return shipLines(arg(0), arg(1));
    if (kind == QLatin1String("shift"))
        return shiftRecords(n, arg(0));
    if (kind == QLatin1String("shiftmix")) {
        if (ws == 1)
            return deleteRecords(n, arg(0), arg64(1));
        Outcome o = shiftRecords(n, arg(0), arg64(1));
        o.counters["saved"] = o.successes;
        return o;
    }
    if (kind == QLatin1String("accept"))
        return acceptReceipts(n, ws, arg(0), arg64(1));
    if (kind == QLatin1String("acceptfg"))
        return acceptAgainstFinishedGoods(n, ws, arg(0), arg64(1));
    if (kind == QLatin1String("shipdelete"))
        return shipOrDelete(ws, arg(0));
    Outcome bad;
    bad.unexpected << QStringLiteral("unknown command ") + c.join(' ');
    return bad;
}

// The second workstation: reads commands from stdin, answers one line of
// JSON for each, ends at end of input.
int workstationMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    shell::setEndProgramHook([](int) {});
    shell::setStartupArguments({QStringLiteral("melvix_test")});   // ODBCINI names the copy
    shell::setCurrentBuildStamp(shelltest::kStamp);
    Seams::enable();
    shell::createForms();
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList c = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        if (c.isEmpty())
            continue;
        const Outcome o = runCommand(c);
        std::cout << o.toJson().toStdString() << std::endl;
    }
    Seams::disable();
    DataModule6->ADO_DB.close();
    return 0;
}

} // namespace

class TestTwoWorkstations : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    QProcess other;
    int n = 0;
    int totalViolations = 0;

    QString q(const QString &sql) { return db->psql(sql); }
    int newId(const QString &sql) { return q(sql).section('\n', 0, 0).toInt(); }

    QByteArray readLineFromOther(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!other.canReadLine()) {
            if (other.state() != QProcess::Running || t.elapsed() > timeoutMs)
                return {};
            other.waitForReadyRead(200);
        }
        return other.readLine().trimmed();
    }

    // Both workstations run the command at once; returns both outcomes added.
    Outcome race(const QString &kind, const QList<qint64> &args)
    {
        QStringList tail{QString::number(n)};
        for (qint64 a : args)
            tail << QString::number(a);
        other.write((QStringList{kind, "1"} + tail).join(' ').toUtf8() + '\n');
        other.waitForBytesWritten();
        const Outcome mine = runCommand(QStringList{kind, "0"} + tail);
        const QByteArray answer = readLineFromOther(240000);
        [&] { QVERIFY2(!answer.isEmpty(), "the other workstation did not answer"); }();
        Outcome both = mine;
        both.add(Outcome::fromJson(answer));
        return both;
    }

    // A check of the database after a contest: a query counting the rows
    // that break it (0 when it holds).
    struct Check {
        const char *what;
        QString sql;
    };
    void report(const char *kind, const Outcome &o, const QList<Check> &checks)
    {
        int violations = o.unexpected.size();
        QStringList broken;
        for (const Check &c : checks) {
            bool ok = false;
            const QString out = db->psql(c.sql, &ok);
            const int v = ok ? out.toInt() : 1;
            if (v != 0)
                broken << QStringLiteral("%1: %2").arg(QLatin1String(c.what), ok ? out : out.left(300));
            violations += v;
        }
        QStringList refusals;
        for (auto it = o.refusals.begin(); it != o.refusals.end(); ++it)
            refusals << QStringLiteral("%1 × \"%2\"").arg(it.value()).arg(it.key());
        QStringList counters;
        for (auto it = o.counters.begin(); it != o.counters.end(); ++it)
            counters << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        qInfo().noquote() << QStringLiteral("%1: attempts %2, successes %3, refusals %4, invariant violations %5")
                                 .arg(QLatin1String(kind)).arg(o.attempts).arg(o.successes).arg(o.refused())
                                 .arg(violations);
        if (!refusals.isEmpty())
            qInfo().noquote() << "  refusals:" << refusals.join("; ");
        if (!counters.isEmpty())
            qInfo().noquote() << "  " << counters.join("; ");
        for (const QString &m : o.unexpected)
            qInfo().noquote() << "  unexpected message:" << m.left(400);
        for (const QString &b : broken)
            qInfo().noquote() << "  broken:" << b;
        totalViolations += violations;
        QVERIFY2(violations == 0, kind);
    }

    // Products and materials of their own for each contest: a bought sheet
    // (no blanks), a product of mass 2 made from it in one cutting operation.
    void makeProduct(int product, int material, const QString &name)
    {
        q(QStringLiteral(
              "insert into cmn_inventory_items.inventory_items (id, marka, id_nom, id_type, id_msm, massa, ral, ral_cons, "
              "width, thick, massa_kg, cost_price, s_code) values "
              "(%2, 'Лист %3', 1, 0, 1, 0, false, 0, 0, 0, 1, 10, 'Л%3'), "
              "(%1, 'Изделие %3', 4, 2, 4, 2, false, 0, 0, 0, 2, 0, 'И%3'); "
              "insert into mnf_proc_tech.proc_tech (id, s_caption, id_inventory_items, id_gds) values (%1, 'ТП %3', %1, %2); "
              "insert into mnf_operation.operation (id, id_proc_tech, id_type, id_state, price, id_inventory_items, orderby, "
              "id_gds_from, id_gds_to, f_qty_from) values (%1, %1, 1, 0, 3.5, %1, 1, %2, %1, 2)")
              .arg(product).arg(material).arg(name));
    }
    // A request of `lines` lines of one piece each of the product, not reserved yet.
    int requestOf(int product, int material, int lines, double cnt = 1, int state = 0, bool accept = false)
    {
        const int doc = newId(QStringLiteral("insert into mnf_app.app_doc(d_date, id_jur_person, id_person, d_mnf, d_out, "
                                             "state, id_app_doc, id_app_spec, m_id) values (now(), 1, 3, current_date, "
                                             "current_date + 10, 0, 0, 0, 2) returning id"));
        q(QStringLiteral("insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, "
                         "job_price, gds_price, accept, accept_stock, state, master_id, id_stock_in) "
                         "select %1, %2, 0, %3, %5, 0, 50, 30, 0, 0, %7, 0, %6, 0, 0 from generate_series(1, %4)")
              .arg(doc).arg(product).arg(material).arg(lines).arg(cnt).arg(state).arg(accept ? "true" : "false"));
        return doc;
    }
    void setStock(int warehouse, int item, double count, double reserve)
    {
        q(QStringLiteral("delete from stk_stocks.stock where id_stock = %1 and id_ii = %2; "
                         "insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price, job_price, "
                         "gds_price, ral_price) values (%1, %2, 0, %3, %4, 10, 0, 0, 0)")
              .arg(warehouse).arg(item).arg(count).arg(reserve));
    }

    // Items first … first + n − 1 of the type given (0 bought, 2 product).
    void makeItems(int first, int type)
    {
        q(QStringLiteral("insert into cmn_inventory_items.inventory_items (id, marka, id_nom, id_type, id_msm, massa, ral, "
                         "ral_cons, width, thick, massa_kg, cost_price, s_code) select i, 'Приход гонка ' || i, 1, %3, 1, 0, "
                         "false, 0, 0, 0, 1, 0, 'ПГ' from generate_series(%1, %2) i")
              .arg(first).arg(first + n - 1).arg(type));
    }
    // Counts the items first … first + n − 1 without exactly one row in the warehouse.
    QString oneRowEach(int first, int warehouse) const
    {
        return QStringLiteral("select count(*) from generate_series(%1, %2) i where (select count(*) from stk_stocks.stock "
                              "where id_ii = i and id_stock = %3) <> 1").arg(first).arg(first + n - 1).arg(warehouse);
    }

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-two-workstations-test");
        MELVIX_REQUIRE_DB(*db);
        n = attemptsPerKind();
        other.setProgram(QCoreApplication::applicationFilePath());
        other.setArguments({QStringLiteral("--workstation"), QStringLiteral("-platform"), QStringLiteral("offscreen")});
        other.setReadChannel(QProcess::StandardOutput);
        other.setProcessEnvironment(QProcessEnvironment::systemEnvironment());   // ODBCINI of the copy
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start();
        QVERIFY(other.waitForStarted());
        QCOMPARE(readLineFromOther(60000), QByteArray("ready"));
        qInfo("%d attempts per workstation and kind", n);
    }

    void cleanupTestCase()
    {
        if (other.state() == QProcess::Running) {
            other.closeWriteChannel();
            if (!other.waitForFinished(30000))
                other.kill();
        }
        if (db && db->available())
            qInfo("all contests: invariant violations %d", totalViolations);
        shelltest::stopProgram(db);
    }

    void init() { Seams::reset(); }

    // The master's one-step reservation: both workstations reserve the same
    // n lines of one piece (2 of material each); the stock holds enough for
    // half of them. Each line is reserved once, the stock is never reserved
    // beyond what is on hand, a shortfall raises one purchase line per line.
    void reservations()
    {
        makeProduct(9741, 9711, "гонка-55");
        const int doc = requestOf(9741, 9711, n);
        setStock(kRawA, 9711, n / 2, 0);       // half of the lines in the first warehouse
        setStock(kRawB, 9711, n / 2, 0);       // the other half's worth split off here
        const Outcome o = race("reserve", {doc});
        const QString lines = QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1").arg(doc);
        report("reservations (Form55)", o, {
            {"free balance below 0",
             "select count(*) from stk_stocks.stock where id_ii = 9711 and round(count - reserve, 4) < 0"},
            {"reserve differs from the reserved lines' need",
             QStringLiteral("select count(*) from (select sum(reserve) r from stk_stocks.stock where id_ii = 9711) s, "
                            "(select coalesce(sum(cnt_gds), 0) c from stk_stocks.spec_out where id_app_spec in (%1)) o "
                            "where s.r <> o.c").arg(lines)},
            {"line reserved other than exactly once",
             QStringLiteral("select count(*) from mnf_app.app_spec a where a.id_app_doc = %1 and "
                            "(select coalesce(sum(cnt_gds), 0) from stk_stocks.spec_out so where so.id_app_spec = a.id) "
                            "<> case when a.accept then 2 else 0 end").arg(doc)},
            {"successes differ from the reserved lines",
             QStringLiteral("select abs(count(*) filter (where accept) - %2) from mnf_app.app_spec where id_app_doc = %1")
                 .arg(doc).arg(o.successes)},
            {"more than one purchase line for a line's material",
             QStringLiteral("select count(*) from (select id_app_spec from stk_purchase.purchase_spec where id_app_spec in "
                            "(%1) group by id_app_spec, id_gds having count(*) > 1) d").arg(lines)},
            {"a reserved line also has a purchase line",
             QStringLiteral("select count(*) from stk_purchase.purchase_spec ps join mnf_app.app_spec a on a.id = "
                            "ps.id_app_spec where a.id_app_doc = %1 and a.accept").arg(doc)},
        });
        QCOMPARE(o.successes, n / 2);
    }

    // "Резерв" of the reservation screen on the same lines from both
    // workstations, the stock enough for half of them: every line ends
    // reserved once, or not reserved with at most one purchase line.
    void reservationScreen()
    {
        makeProduct(9745, 9715, "гонка-48");
        const int doc = requestOf(9745, 9715, n);
        setStock(kRawA, 9715, n, 0);
        const Outcome o = race("form48", {doc, kRawA});
        const QString lines = QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1").arg(doc);
        const QString purchases = QStringLiteral("(select count(*) from stk_purchase.purchase_spec ps where ps.id_app_spec = a.id)");
        report("reservation screen (Form48)", o, {
            {"free balance below 0",
             "select count(*) from stk_stocks.stock where id_ii = 9715 and round(count - reserve, 4) < 0"},
            {"reserve differs from the issue rows",
             QStringLiteral("select count(*) from (select sum(reserve) r from stk_stocks.stock where id_ii = 9715) s, "
                            "(select coalesce(sum(cnt_gds), 0) c from stk_stocks.spec_out where id_app_spec in (%1)) o "
                            "where s.r <> o.c").arg(lines)},
            {"a line reserved twice, or reserved and bought",
             QStringLiteral("select count(*) from mnf_app.app_spec a where a.id_app_doc = %1 and a.accept and "
                            "((select count(*) from stk_stocks.spec_out so where so.id_app_spec = a.id) <> 1 or %2 <> 0)")
                 .arg(doc).arg(purchases)},
            {"a line bought twice",
             QStringLiteral("select count(*) from mnf_app.app_spec a where a.id_app_doc = %1 and %2 > 1").arg(doc).arg(purchases)},
            {"successes differ from the reserved and bought lines",
             QStringLiteral("select abs(count(*) filter (where accept) + sum(%2) - %3) from mnf_app.app_spec a "
                            "where a.id_app_doc = %1").arg(doc).arg(purchases).arg(o.successes)},
        });
        QCOMPARE(q(QStringLiteral("select count(*) from mnf_app.app_spec where id_app_doc = %1 and accept").arg(doc)).toInt(),
                 n / 2);
    }

    // The issue screen's save for whole lines, then the storekeeper's
    // confirmation of every issue row from both workstations.
    void issues()
    {
        makeProduct(9742, 9712, "гонка-72");
        const int doc = requestOf(9742, 9712, n);
        setStock(kRawA, 9712, n, 0);           // enough for half of the lines
        const Outcome o = race("issue", {doc, kRawA});
        const QString lines = QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1").arg(doc);
        report("issues (Form72)", o, {
            {"free balance below 0",
             "select count(*) from stk_stocks.stock where id_ii = 9712 and round(count - reserve, 4) < 0"},
            {"reserve differs from the issue rows",
             QStringLiteral("select count(*) from (select sum(reserve) r from stk_stocks.stock where id_ii = 9712) s, "
                            "(select coalesce(sum(cnt_gds), 0) c from stk_stocks.spec_out where id_app_spec in (%1)) o "
                            "where s.r <> o.c").arg(lines)},
            {"line issued other than exactly once",
             QStringLiteral("select count(*) from mnf_app.app_spec a where a.id_app_doc = %1 and "
                            "(select count(*) from stk_stocks.spec_out so where so.id_app_spec = a.id) "
                            "<> case when a.accept then 1 else 0 end").arg(doc)},
            {"a line split or grown", QStringLiteral("select count(*) from mnf_app.app_spec where id_app_doc = %1 and cnt <> 1")
                                          .arg(doc)},
            {"successes differ from the issued lines",
             QStringLiteral("select abs(count(*) filter (where accept) - %2) from mnf_app.app_spec where id_app_doc = %1")
                 .arg(doc).arg(o.successes)},
        });
        QCOMPARE(o.successes, n / 2);

        const Outcome c = race("confirm", {doc});
        report("issue confirmations (Form47)", c, {
            {"route operations other than once per confirmed line",
             QStringLiteral("select count(*) from mnf_app.app_spec a where a.id_app_doc = %1 and "
                            "(select count(*) from mnf_proc_tech.tp_operation t where t.app_spec_id = a.id) "
                            "<> case when a.state = 2 then 1 else 0 end").arg(doc)},
            {"issued line not confirmed",
             QStringLiteral("select count(*) from mnf_app.app_spec where id_app_doc = %1 and accept and state <> 2").arg(doc)},
            {"successes differ from the confirmed lines",
             QStringLiteral("select abs(count(*) filter (where state = 2) - %2) from mnf_app.app_spec where id_app_doc = %1")
                 .arg(doc).arg(c.successes)},
        });
    }

    // The storekeeper's confirmation meets the other workstation's
    // confirmation of the same line, which holds the line until it commits:
    // it waits, then finds the line confirmed and does nothing (not "Нет
    // операций!", and no second set of route operations).
    void confirmationWaitsForTheOther()
    {
        makeProduct(9746, 9716, "гонка-47");
        const int doc = requestOf(9746, 9716, 1);
        setStock(kRawA, 9716, 10, 0);
        const int line = q(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1").arg(doc)).toInt();
        QVERIFY(platform::runAction([&] {
            production::IssueRequest r;
            r.line = production::readLine(productionDb(), line);
            r.quantityText = QStringLiteral("1");
            r.materialStock = kRawA;
            QVERIFY(production::issueToProduction(productionDb(), r).lineId != 0);
        }));
        const int row = q(QStringLiteral("select id from stk_stocks.spec_out where id_app_spec = %1").arg(line)).toInt();

        data::Connection otherConn;
        otherConn.setConnectionString(db->connectionString());
        otherConn.open();
        std::atomic<bool> confirmed{false};
        bool otherDone = false;
        std::thread otherWorkstation([&] {
            data::ActionScope scope(otherConn);
            otherDone = production::confirmIssue(data::StepDb{otherConn}, row);
            confirmed = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            scope.commit();
        });
        QElapsedTimer wait;
        wait.start();
        while (!confirmed && wait.elapsed() < 10000)
            QThread::msleep(5);
        Seams::clearMessages();
        bool mine = true;
        QVERIFY(platform::runAction([&] { mine = production::confirmIssue(productionDb(), row); }));
        otherWorkstation.join();
        otherConn.close();
        QVERIFY(otherDone);
        QVERIFY(!mine);
        QCOMPARE(Seams::messages().size(), 0);
        QCOMPARE(q(QStringLiteral("select count(*) || ' ' || (select state from mnf_app.app_spec where id = %1) "
                                  "from mnf_proc_tech.tp_operation where app_spec_id = %1").arg(line)),
                 QString("1 2"));
    }

    // "Резерв" on a line the list showed short and free, reserved meanwhile
    // on the other workstation: no purchase is raised for it.
    void noPurchaseForALineReservedMeanwhile()
    {
        makeProduct(9747, 9717, "гонка-48б");
        const int doc = requestOf(9747, 9717, 2);
        setStock(kRawA, 9717, 3, 0);       // one line's need (2), not both
        const QList<int> lines = ids(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1 order by id").arg(doc));
        const production::LineFigures shown = production::readLine(productionDb(), lines[1]);
        QVERIFY(!shown.accept);
        // Meanwhile (here, as the other workstation would) stock arrives and
        // both lines are reserved.
        q("update stk_stocks.stock set count = count + 2 where id_ii = 9717");
        for (int line : lines) {
            platform::runAction([&] {
                production::IssueRequest r;
                r.line = production::readLine(productionDb(), line);
                r.quantityText = QStringLiteral("1");
                r.materialStock = kRawA;
                QVERIFY(production::issueToProduction(productionDb(), r).lineId != 0);
            });
        }
        Seams::clearMessages();
        // This workstation still shows the second line free and short.
        const production::LineFigures stale = [&] {
            production::LineFigures f = shown;
            f.stkGds = 1;
            return f;
        }();
        QVERIFY(data::isShort(stale.gdsNeed, stale.stkGds));
        platform::runAction([&] { production::createSupply(productionDb(), stale, false); });
        QCOMPARE(Seams::lastMessage().text, QString("Позиция уже в работе!"));
        QCOMPARE(q(QStringLiteral("select count(*) from stk_purchase.purchase_spec where id_app_spec = %1").arg(lines[1])),
                 QString("0"));
        QCOMPARE(q(QStringLiteral("select state from mnf_app.app_spec where id = %1").arg(lines[1])), QString("1"));
    }

    // "Перемещение (73)" of one unit at a time between the two raw-material
    // warehouses: workstation 0 moves out of A only, workstation 1 in both
    // directions; A starts with less free than the attempts want.
    void moves()
    {
        q("insert into cmn_inventory_items.inventory_items (id, marka, id_nom, id_type, id_msm, massa, ral, ral_cons, "
          "width, thick, massa_kg, cost_price, s_code) values (9713, 'Лист гонка-73', 1, 0, 1, 0, false, 0, 0, 0, 1, 10, 'ЛП')");
        const int freeA = n / 2, reserveA = 5, startB = 10, reserveB = 3;
        setStock(kRawA, 9713, freeA + reserveA, reserveA);
        setStock(kRawB, 9713, startB, reserveB);
        // what holds the reserves: issue rows of the demo's reserved line 4
        q(QStringLiteral("insert into stk_stocks.spec_out(id_stock_out, id_gds, cnt_gds, id_stock, accept, id_app_doc, "
                         "id_app_spec) values (0, 9713, %1, %2, false, 3, 4), (0, 9713, %3, %4, false, 3, 4)")
              .arg(reserveA).arg(kRawA).arg(reserveB).arg(kRawB));
        const int rowA = q("select id from stk_stocks.stock where id_ii = 9713 and id_stock = 6").toInt();
        const int rowB = q("select id from stk_stocks.stock where id_ii = 9713 and id_stock = 7").toInt();
        const Outcome o = race("move", {rowA, rowB, QDateTime::currentMSecsSinceEpoch() + 300});
        const int ab = o.counters.value("A→B"), ba = o.counters.value("B→A");
        report("moves (Form73)", o, {
            {"free balance below 0",
             "select count(*) from stk_stocks.stock where id_ii = 9713 and round(count - reserve, 4) < 0"},
            {"units appeared or vanished",
             QStringLiteral("select abs(sum(count) - %1) from stk_stocks.stock where id_ii = 9713")
                 .arg(freeA + reserveA + startB)},
            {"reserve changed",
             QStringLiteral("select abs(sum(reserve) - %1) from stk_stocks.stock where id_ii = 9713").arg(reserveA + reserveB)},
            {"warehouse B differs from the moves made",
             QStringLiteral("select abs(count - %1) from stk_stocks.stock where id = %2").arg(startB + ab - ba).arg(rowB)},
            {"a second row of the item in a warehouse",
             "select count(*) - 2 from stk_stocks.stock where id_ii = 9713"},
        });
        QCOMPARE(ab + ba, o.successes);
    }

    // Moves of many items, each from its own warehouse on either
    // workstation, into the blanks warehouse, where no item has a row yet:
    // every item ends with one row there holding both units.
    void movesIntoNewRows()
    {
        const int first = 9800;
        q(QStringLiteral("insert into cmn_inventory_items.inventory_items (id, marka, id_nom, id_type, id_msm, massa, ral, "
                         "ral_cons, width, thick, massa_kg, cost_price, s_code) select i, 'Лист гонка ' || i, 1, 0, 1, 0, "
                         "false, 0, 0, 0, 1, 10, 'ЛГ' from generate_series(%1, %2) i; "
                         "insert into stk_stocks.stock (id_stock, id_ii, id_ral, count, reserve, price, job_price, gds_price, "
                         "ral_price) select w, i, 0, 3, 0, 10, 0, 0, 0 from generate_series(%1, %2) i, (values (%3), (%4)) v(w)")
              .arg(first).arg(first + n - 1).arg(kRawA).arg(kRawB));
        const Outcome o = race("movenew", {first, QDateTime::currentMSecsSinceEpoch() + 300});
        const QString items = QStringLiteral("id_ii between %1 and %2").arg(first).arg(first + n - 1);
        report("moves into new rows (Form73)", o, {
            {"an item with other than one row in the blanks warehouse",
             QStringLiteral("select count(*) from (select i from generate_series(%1, %2) i where (select count(*) from "
                            "stk_stocks.stock where id_ii = i and id_stock = %3) <> 1) x")
                 .arg(first).arg(first + n - 1).arg(kBlanks)},
            {"units appeared or vanished", QStringLiteral("select abs(sum(count) - %1) from stk_stocks.stock where ").arg(6 * n) + items},
            {"blanks warehouse differs from the moves made",
             QStringLiteral("select abs(sum(count) - %1) from stk_stocks.stock where id_stock = %2 and ").arg(o.successes).arg(kBlanks)
                 + items},
        });
        QCOMPARE(o.successes, 2 * n);
    }

    // Receipt-order lines of one item (10 at 200 and 20 at 100) accepted on
    // both workstations at once, the item having no stock row yet: into one
    // warehouse they make one row of 30, into two warehouses one row each;
    // every row and the cost price get the average weighted by quantity,
    // (10·200 + 20·100) / 30.
    void receiptAcceptances()
    {
        struct Case {
            const char *what;
            int first, warehouse0, warehouse1;
        };
        for (const Case &c : {Case{"receipt acceptances into one warehouse (Form38)", 20000, kRawB, kRawB},
                              Case{"receipt acceptances into two warehouses (Form38)", 24000, kRawA, kRawB}}) {
            makeItems(c.first, 0);
            // Two orders, one line each: a line locks its order, so lines of
            // one order would queue there anyway.
            for (int i = 0; i < n; ++i) {
                for (const auto &[warehouse, countAndPrice] : {std::pair{c.warehouse0, "10, 200"},
                                                               std::pair{c.warehouse1, "20, 100"}}) {
                    const int order = newId(QStringLiteral("insert into stk_stocks.stock_in (date_in, id_accomp_doc, "
                                                           "id_jur_pers, id_department) values (current_date, '0', 3, %1) "
                                                           "returning id").arg(warehouse));
                    q(QStringLiteral("insert into stk_stocks.spec_in (id_stock_in, id_gds, id_msm, cnt_gds, price) "
                                     "values (%1, %2, 1, %3)").arg(order).arg(c.first + i).arg(QLatin1String(countAndPrice)));
                }
            }
            const Outcome o = race("accept", {c.first, QDateTime::currentMSecsSinceEpoch() + 300});
            const QString items = QStringLiteral("id_ii between %1 and %2").arg(c.first).arg(c.first + n - 1);
            report(c.what, o, {
                {"an item with other than one row in a warehouse", oneRowEach(c.first, c.warehouse0)},
                {"an item with other than one row in a warehouse", oneRowEach(c.first, c.warehouse1)},
                {"an item without both lines' 30 units",
                 QStringLiteral("select count(*) from generate_series(%1, %2) i where (select sum(count) from "
                                "stk_stocks.stock where id_ii = i) is distinct from 30").arg(c.first).arg(c.first + n - 1)},
                {"a price other than the average 133.3333",
                 "select count(*) from stk_stocks.stock where price <> 133.3333 and " + items},
                {"a cost price other than the average",
                 QStringLiteral("select count(*) from cmn_inventory_items.inventory_items where cost_price <> 133.3333 and "
                                "id between %1 and %2").arg(c.first).arg(c.first + n - 1)},
            });
            QCOMPARE(o.successes, 2 * n);
        }
    }

    // A receipt-order line of a product (10 at 200) accepted into the
    // finished-goods warehouse while the other workstation receives 5 made
    // units of it (material 500 in all) there: one row of 15 at
    // (10·200 + 500) / 15 whichever comes first.
    void receiptAgainstFinishedGoods()
    {
        const int first = 22000;
        makeItems(first, 2);
        // "Сохранить" receives every marked line: only the contest's lines are.
        q("update mnf_app.app_spec set accept_stock = 0 where accept_stock = 1");
        const int doc = newId(QStringLiteral("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) "
                                             "values (2, %1, current_date, current_date + 5) returning id").arg(kExecutor));
        for (int i = 0; i < n; ++i) {
            const int item = first + i;
            q(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, job_price, "
                             "gds_price, accept, accept_stock, state) values (%1, %2, 0, 303, 5, 5, 310, 0, 500, true, 0, 3)")
                  .arg(doc).arg(item));
            q(QStringLiteral("insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) "
                             "values (current_date, 'ГП-%1', 1, %2)").arg(item).arg(kGoods));
            const int order = newId(QStringLiteral("insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, "
                                                   "id_department) values (current_date, '0', 3, %1) returning id").arg(kGoods));
            q(QStringLiteral("insert into stk_stocks.spec_in (id_stock_in, id_gds, id_msm, cnt_gds, price) values "
                             "(%1, %2, 4, 10, 200)").arg(order).arg(item));
        }
        const Outcome o = race("acceptfg", {first, QDateTime::currentMSecsSinceEpoch() + 300});
        const QString items = QStringLiteral("id_ii between %1 and %2").arg(first).arg(first + n - 1);
        report("receipt acceptance against finished-goods receipt (Form38, Form53)", o, {
            {"a product with other than one row", oneRowEach(first, kGoods)},
            {"a row without the 15 units", "select count(*) from stk_stocks.stock where count <> 15 and " + items},
            {"a price other than 166.6667", "select count(*) from stk_stocks.stock where price <> 166.6667 and " + items},
        });
        QCOMPARE(o.successes, 2 * n);
    }

    // Shipment lines for the same made units from both workstations, each on
    // its own shipment request; the stock holds two units fewer than made.
    // Then both ship every line of both requests.
    void shipmentLines()
    {
        const int doc = newId(QStringLiteral("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) "
                                             "values (2, %1, current_date, current_date + 5) returning id").arg(kExecutor));
        q(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, accept, "
                         "accept_stock, state) values (%1, %2, %3, 303, %4, %4, 310, true, 2, 3); "
                         "insert into mnf_app.app_spec_ship(id_app_doc, id_ii, id_ral, cnt, shipped) values (%1, %2, %3, %4, 0); "
                         "delete from stk_stocks.stock where id_stock = %5 and id_ii = %2 and id_ral = %3; "
                         "insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve, price) values (%5, %2, %3, %6, 0, 250)")
              .arg(doc).arg(kShipProduct).arg(kWhite).arg(n).arg(kGoods).arg(n - 2));
        auto shipment = [&] {
            return newId(QStringLiteral("insert into stk_stocks.stock_out(id_person, id_jur_pers, date_out) "
                                        "values (%1, 2, current_date + 1) returning id").arg(kExecutor));
        };
        const int s0 = shipment(), s1 = shipment();
        const QString stockRow = QStringLiteral("from stk_stocks.stock where id_stock = %1 and id_ii = %2 and id_ral = %3")
                                     .arg(kGoods).arg(kShipProduct).arg(kWhite);
        const QString placed = QStringLiteral("(select coalesce(sum(cnt_gds), 0) from stk_stocks.spec_out where id_stock_out in (%1, %2))")
                                   .arg(s0).arg(s1);
        const Outcome o = race("addline", {s0, s1, doc});
        report("shipment lines (Form71)", o, {
            {"free balance below 0", QStringLiteral("select count(*) ") + stockRow + " and round(count - reserve, 4) < 0"},
            {"reserve differs from the placed lines", QStringLiteral("select abs(reserve - %1) ").arg(placed) + stockRow},
            {"more placed than made", QStringLiteral("select greatest(%1 - %2, 0)").arg(placed).arg(n)},
            {"placed quantity of the plan differs from the lines",
             QStringLiteral("select abs(shipped - %1) from mnf_app.app_spec_ship where id_app_doc = %2").arg(placed).arg(doc)},
            {"successes differ from the lines", QStringLiteral("select abs(%1 - %2)").arg(placed).arg(o.successes)},
        });
        QCOMPARE(o.successes, n - 2);

        const Outcome s = race("ship", {s0, s1});
        report("shipping (Form69)", s, {
            {"a line not shipped exactly once",
             QStringLiteral("select count(*) from stk_stocks.spec_out where id_stock_out in (%1, %2) and so_state <> 1")
                 .arg(s0).arg(s1)},
            {"stock differs from what was shipped",
             QStringLiteral("select abs(count - (%1 - %2)) + abs(reserve) ").arg(n - 2).arg(placed) + stockRow},
            {"successes differ from the lines",
             QStringLiteral("select abs(count(*) - %3) from stk_stocks.spec_out where id_stock_out in (%1, %2)")
                 .arg(s0).arg(s1).arg(s.successes)},
            {"a shipment request not shipped",
             QStringLiteral("select count(*) from stk_stocks.stock_out where id in (%1, %2) and state <> 1").arg(s0).arg(s1)},
        });
    }

    // Shipping and deleting the same lines at once: each line ends either
    // shipped or deleted, its units leave the reserve once.
    void shipOrDeleteLines()
    {
        const int doc = newId(QStringLiteral("insert into mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out) "
                                             "values (2, %1, current_date, current_date + 5) returning id").arg(kExecutor));
        const int stockBefore = n + 5;
        q(QStringLiteral("insert into mnf_app.app_spec(id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, accept, "
                         "accept_stock, state) values (%1, %2, %3, 303, %4, %4, 310, true, 2, 4); "
                         "insert into mnf_app.app_spec_ship(id_app_doc, id_ii, id_ral, cnt, shipped) values (%1, %2, %3, %4, %4); "
                         "delete from stk_stocks.stock where id_stock = %5 and id_ii = %2 and id_ral = %3; "
                         "insert into stk_stocks.stock(id_stock, id_ii, id_ral, count, reserve, price) values (%5, %2, %3, %6, %4, 250)")
              .arg(doc).arg(kShipProduct).arg(kWhite).arg(n).arg(kGoods).arg(stockBefore));
        const int shipment = newId(QStringLiteral("insert into stk_stocks.stock_out(id_person, id_jur_pers, date_out) "
                                                  "values (%1, 2, current_date + 1) returning id").arg(kExecutor));
        q(QStringLiteral("insert into stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, id_app_spec, id_app_doc, "
                         "id_stock, id_ral) select %1, %2, 1, 310, 0, %3, %4, %5 from generate_series(1, %6)")
              .arg(kShipProduct).arg(shipment).arg(doc).arg(kGoods).arg(kWhite).arg(n));
        const Outcome o = race("shipdelete", {shipment});
        const int shipped = o.counters.value("shipped"), deleted = o.counters.value("deleted");
        const QString stockRow = QStringLiteral("from stk_stocks.stock where id_stock = %1 and id_ii = %2 and id_ral = %3")
                                     .arg(kGoods).arg(kShipProduct).arg(kWhite);
        report("shipping against deleting (Form69)", o, {
            {"a line neither shipped nor deleted",
             QStringLiteral("select count(*) from stk_stocks.spec_out where id_stock_out = %1 and so_state <> 1").arg(shipment)},
            {"lines shipped or deleted other than once",
             QStringLiteral("select abs(%1 + %2 - %3) + abs((select count(*) from stk_stocks.spec_out where id_stock_out = %4) - %1)")
                 .arg(shipped).arg(deleted).arg(n).arg(shipment)},
            {"stock differs from the lines shipped",
             QStringLiteral("select abs(count - %1) + abs(reserve) ").arg(stockBefore - shipped) + stockRow},
            {"placed quantity differs from the lines left",
             QStringLiteral("select abs(shipped - %1) from mnf_app.app_spec_ship where id_app_doc = %2").arg(shipped).arg(doc)},
        });
    }

    // "Запись" of one piece at a time on one line in production, the same
    // worker, shift and day on both workstations; the material reserved
    // for the line covers half of the attempts.
    void shiftRecords()
    {
        makeProduct(9744, 9714, "гонка-11");
        const int doc = requestOf(9744, 9714, 1, 4 * n, 2, true);
        const int line = q(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1").arg(doc)).toInt();
        q(QStringLiteral("insert into mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, orderby, cnt, done) "
                         "values (%1, 9744, 9744, 1, %2, 0); "
                         "insert into stk_stocks.spec_out (id_stock_out, id_gds, id_ral, cnt_gds, price, id_stock, "
                         "d_datetime, accept, id_app_doc, id_app_spec, so_state) values (0, 9714, 0, %3, 10, %4, now(), "
                         "true, %5, %1, 0)").arg(line).arg(4 * n).arg(2 * n).arg(kRawA).arg(doc));
        setStock(kRawA, 9714, 2 * n + 7, 2 * n);    // n pieces' worth reserved
        const Outcome o = race("shift", {line});
        const QString day = QStringLiteral("d%1").arg(QDate::currentDate().day());
        report("shift records (Form11)", o, {
            {"stock below 0 or below the reserve",
             "select count(*) from stk_stocks.stock where id_ii = 9714 and (reserve < 0 or round(count - reserve, 4) < 0)"},
            {"material taken differs from the records",
             QStringLiteral("select abs(reserve - 2 * (%1 - (select count(*) from accounts_dep.smena where id_doc_item = %2))) "
                            "from stk_stocks.stock where id_ii = 9714").arg(n).arg(line)},
            {"line's count differs from the records",
             QStringLiteral("select abs(done - (select coalesce(sum(kol_vo), 0) from accounts_dep.smena where id_doc_item = %1)) "
                            "from mnf_app.app_spec where id = %1").arg(line)},
            {"operation's count differs from the records",
             QStringLiteral("select abs(done - (select coalesce(sum(kol_vo), 0) from accounts_dep.smena where id_doc_item = %1)) "
                            "from mnf_proc_tech.tp_operation where app_spec_id = %1").arg(line)},
            {"successes differ from the records",
             QStringLiteral("select abs(count(*) - %2) from accounts_dep.smena where id_doc_item = %1").arg(line).arg(o.successes)},
            {"time sheet day differs from the hours",
             QStringLiteral("select abs(coalesce((select sum(%4) from accounts_dep.h_tabel where w_id = %1 and smena = 1 and "
                            "month = %2 and year = %3 and i_type = 0), 0) - (select coalesce(round(sum(time)), 0) from "
                            "accounts_dep.smena where w_id = %1 and smena = 1 and data = current_date))")
                 .arg(kWorker).arg(QDate::currentDate().month()).arg(QDate::currentDate().year()).arg(day)},
            {"more than one time sheet row",
             QStringLiteral("select greatest(count(*) - 1, 0) from accounts_dep.h_tabel where w_id = %1 and smena = 1 and "
                            "month = %2 and year = %3 and i_type = 0")
                 .arg(kWorker).arg(QDate::currentDate().month()).arg(QDate::currentDate().year())},
        });
        QCOMPARE(o.successes, n);
    }

    // "Запись" on one workstation while the journal's "Удалить" removes the
    // line's newest record on the other: the counters and the time sheet
    // follow the records that remain.
    void shiftRecordsAgainstDeletion()
    {
        makeProduct(9748, 9718, "гонка-45");
        const int doc = requestOf(9748, 9718, 1, 4 * n, 2, true);
        const int line = q(QStringLiteral("select id from mnf_app.app_spec where id_app_doc = %1").arg(doc)).toInt();
        q(QStringLiteral("insert into mnf_proc_tech.tp_operation (app_spec_id, tp_id, operation_id, orderby, cnt, done) "
                         "values (%1, 9748, 9748, 1, %2, 0); "
                         "insert into stk_stocks.spec_out (id_stock_out, id_gds, id_ral, cnt_gds, price, id_stock, "
                         "d_datetime, accept, id_app_doc, id_app_spec, so_state) values (0, 9718, 0, %3, 10, %4, now(), "
                         "true, %5, %1, 0)").arg(line).arg(4 * n).arg(2 * n).arg(kRawA).arg(doc));
        setStock(kRawA, 9718, 2 * n + 7, 2 * n);
        const Outcome o = race("shiftmix", {line, QDateTime::currentMSecsSinceEpoch() + 300});
        const int saved = o.counters.value("saved"), deleted = o.counters.value("deleted");
        const QString day = QStringLiteral("d%1").arg(QDate::currentDate().day());
        const QString remaining = QStringLiteral("(select coalesce(sum(kol_vo), 0) from accounts_dep.smena where id_doc_item = %1)")
                                      .arg(line);
        report("shift records against deletion (Form11, Form45)", o, {
            {"records differ from those saved and deleted",
             QStringLiteral("select abs(count(*) - %1) from accounts_dep.smena where id_doc_item = %2")
                 .arg(saved - deleted).arg(line)},
            {"line's count differs from the records",
             QStringLiteral("select abs(done - %1) from mnf_app.app_spec where id = %2").arg(remaining).arg(line)},
            {"operation's count differs from the records",
             QStringLiteral("select abs(done - %1) from mnf_proc_tech.tp_operation where app_spec_id = %2").arg(remaining).arg(line)},
            {"material taken differs from the records saved",
             QStringLiteral("select abs(reserve - %1) + abs(count - %2) from stk_stocks.stock where id_ii = 9718")
                 .arg(2 * n - 2 * saved).arg(2 * n + 7 - 2 * saved)},
            {"time sheet day differs from the hours",
             QStringLiteral("select abs(coalesce((select sum(%4) from accounts_dep.h_tabel where w_id = %1 and smena = 1 and "
                            "month = %2 and year = %3 and i_type = 0), 0) - (select coalesce(round(sum(time)), 0) from "
                            "accounts_dep.smena where w_id = %1 and smena = 1 and data = current_date))")
                 .arg(kWorker).arg(QDate::currentDate().month()).arg(QDate::currentDate().year()).arg(day)},
        });
    }

    // Last: after every contest, stock, reserves, request lines and
    // shipments agree (the database's ledger check finds nothing).
    void theBooksHold()
    {
        const QString found = q(QStringLiteral("select coalesce(string_agg(kind || ': ' || description, E'\\n' "
                                               "order by kind, row_id), '') from public.stock_ledger_check()"));
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }
};

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--workstation") == 0)
            return workstationMain(argc, argv);
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestTwoWorkstations t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_two_workstations.moc"
