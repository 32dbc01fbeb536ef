// Benchmark (not a test): a factory's workstations working at once on the
// factory-sized database (scripts/demo-large). Each workstation is a process
// of its own (this program started with --workstation) with its own
// connection, logged in as the program logs in, and runs the program's own
// writing steps and list reads, one user action at a time, in a factory's
// mix:
//
//   shift save     40 %  "Запись" of a new shift record (shift::saveNewRecord)
//                        on a line in production, its first open operation,
//                        one piece; the journal's day list read again in the
//                        same action, as the entry window does
//   journal read   20 %  the journal's day list of the workstation's shift
//   reservation    10 %  the master's one-step reservation of a new line
//                        (production::reserveWholeLine)
//   receipt        10 %  a receipt-order line taken into stock
//                        (warehouse::acceptReceiptLine); the raw-material
//                        stock list read again in the same action
//   shipment       10 %  a line of one ready piece added to the
//                        workstation's shipment request (shipments::addLine);
//                        the next time that line shipped (shipLine)
//   list read      10 %  in turn the raw-material stock list and the
//                        production requests (the data module's lists)
//
// with a think time after each action (uniform between half and one and a
// half times the one given; none for 0). What a person does before pressing
// the button (choosing the line, the worker) is read untimed; an action is
// timed from the press until it has committed, as the person waits for it.
// Before the run the bench adds what the actions use up (new requests to
// reserve, receipt orders, a shipment request per workstation, stock for
// them); after it, it checks the stock against the movement journal. The
// shift records of a run are entered for a working day of the past year
// chosen for the run, whose journal holds a full day already (today's would
// grow with every run).
//
//   bench_factory_load <data source> <workstations> <think ms> <seconds>
//
// The data source names the database (scripts/demo-large registers
// melvix_erp_large). Workstations log in as MELVIX_BENCH_LOGINS
// ("login:password,..."; default the demo's master and guest in turn: they
// hold no job, so they write every table as logins did before the jobs and
// each can run the whole mix; a login holding a job is refused the actions
// of other jobs), the preparation and the check use the program's built-in
// account.
// MELVIX_BENCH_READS_AFTER=1 reads the lists of the save and the receipt
// after the commit instead of inside the action.

#include "data/action_transaction.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/errors.h"
#include "data/resultset.h"
#include "production/master_work.h"
#include "shift/record_save.h"
#include "shipments/shipping.h"
#include "warehouse/receipt_accept.h"

#include "bench_psql.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const char kBuiltInLogin[] = "sys";
const char kBuiltInPassword[] = "wadrelu";
constexpr int kGoodsWarehouse = 4;   // "Склад ГП"

enum Kind {
    ShiftSave, JournalRead, Reservation, Receipt, ShipmentLine, Shipping, StockList, RequestList, KindCount
};
const char *const kKindNames[KindCount] = {"shift save",    "journal read", "reservation",
                                           "receipt",       "shipment line", "shipping",
                                           "list: stock",   "list: requests"};

enum Outcome { Ok, Refused, LockTimeout, Deadlock, Failed };

struct Sample {
    int kind = 0;
    double ms = 0;
    int outcome = Ok;
    QString note;   // the refusal or the failure
};

QJsonArray jsonOf(const QList<int> &v)
{
    QJsonArray a;
    for (int x : v)
        a.append(x);
    return a;
}
QList<int> intsOf(const QJsonValue &v)
{
    QList<int> out;
    for (const QJsonValue &x : v.toArray())
        out << x.toInt();
    return out;
}

// A product ready to be placed on a shipment: request, item, colour, price.
struct Ready {
    int doc = 0, item = 0, colour = 0;
    QString price;
};

// What the workstations share: the run's parameters and the rows the
// preparation made or found. Lists split between the workstations are
// dealt out by position (row i to workstation i mod N).
struct Plan {
    QString dataSource;
    int workstations = 1;
    int thinkMs = 0;
    bool readsAfter = false;
    QDate day;                   // the day the shift records are entered for
    QList<QPair<QString, QString>> logins;
    QList<int> reserveLines;     // new lines, not reserved (dealt out)
    QList<int> receiptOrders;    // one order per workstation
    QList<int> receiptLines;     // lines of those orders, in order of the orders
    QList<int> receiptLineOrder; // the order of each line
    QList<int> shipments;        // one shipment request per workstation
    QList<int> shiftLines;       // lines in production with an open operation
    QList<Ready> ready;
    QList<int> workers;

    QByteArray toJson() const
    {
        QJsonObject o{{"dataSource", dataSource},        {"workstations", workstations},
                      {"thinkMs", thinkMs},              {"readsAfter", readsAfter},
                      {"day", day.toString(Qt::ISODate)},
                      {"reserveLines", jsonOf(reserveLines)}, {"receiptOrders", jsonOf(receiptOrders)},
                      {"receiptLines", jsonOf(receiptLines)}, {"receiptLineOrder", jsonOf(receiptLineOrder)},
                      {"shipments", jsonOf(shipments)},       {"shiftLines", jsonOf(shiftLines)},
                      {"workers", jsonOf(workers)}};
        QJsonArray l, r;
        for (const auto &p : logins)
            l.append(QJsonArray{p.first, p.second});
        for (const Ready &x : ready)
            r.append(QJsonArray{x.doc, x.item, x.colour, x.price});
        o["logins"] = l;
        o["ready"] = r;
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }
    static Plan fromJson(const QByteArray &json)
    {
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        Plan p;
        p.dataSource = o["dataSource"].toString();
        p.workstations = o["workstations"].toInt();
        p.thinkMs = o["thinkMs"].toInt();
        p.readsAfter = o["readsAfter"].toBool();
        p.day = QDate::fromString(o["day"].toString(), Qt::ISODate);
        p.reserveLines = intsOf(o["reserveLines"]);
        p.receiptOrders = intsOf(o["receiptOrders"]);
        p.receiptLines = intsOf(o["receiptLines"]);
        p.receiptLineOrder = intsOf(o["receiptLineOrder"]);
        p.shipments = intsOf(o["shipments"]);
        p.shiftLines = intsOf(o["shiftLines"]);
        p.workers = intsOf(o["workers"]);
        for (const QJsonValue &v : o["logins"].toArray())
            p.logins.append({v.toArray()[0].toString(), v.toArray()[1].toString()});
        for (const QJsonValue &v : o["ready"].toArray()) {
            const QJsonArray a = v.toArray();
            p.ready.append({a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toString()});
        }
        return p;
    }
};

// One statement's rows, read by column name (outside any action).
struct Rows {
    std::shared_ptr<data::ResultSet> rs;
    Rows(data::Connection &c, const QString &sql) : rs(c.query(sql)) {}
    int count() const { return rs ? rs->rowCount() : 0; }
    QString text(int row, const char *column) const
    {
        const int col = rs->columnIndex(QString::fromLatin1(column));
        return col < 0 || row >= count() ? QString() : rs->text(row, col).toString();
    }
    int integer(int row, const char *column) const { return text(row, column).toInt(); }
    double number(int row, const char *column) const { return text(row, column).toDouble(); }
};

QList<int> idsOf(const Rows &r, const char *column = "id")
{
    QList<int> out;
    for (int i = 0; i < r.count(); ++i)
        out << r.integer(i, column);
    return out;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

// ============================================================ a workstation

class Workstation {
public:
    Workstation(const Plan &plan, int index) : m_plan(plan), m_index(index), m_rng(1000 + index)
    {
        for (int i = index; i < plan.reserveLines.size(); i += plan.workstations)
            m_reserve << plan.reserveLines[i];
        for (int i = 0; i < plan.receiptLines.size(); ++i)
            if (plan.receiptLineOrder[i] == plan.receiptOrders.value(index))
                m_receipts << plan.receiptLines[i];
        m_shipment = plan.shipments.value(index);
        m_shiftLines = plan.shiftLines;
        m_ready = plan.ready;
        m_shift = 1 + index % 3;
    }

    // As the login window does: the login looked up over the built-in
    // account, then the login's own session.
    void login()
    {
        TDataModule6 *dm = DataModule6;
        const auto [login, password] = m_plan.logins.value(m_index % m_plan.logins.size());
        data::Connection &db = dm->ADO_DB;
        db.setTimeouts(data::SessionTimeouts::defaults());
        db.setConnectionString(data::dataSourceConnectionString(m_plan.dataSource, QString::fromLatin1(kBuiltInLogin),
                                                                QString::fromLatin1(kBuiltInPassword)));
        db.open();
        dm->user.Close();
        dm->user.SetParam(QStringLiteral("s_name"), login);
        dm->user.Open();
        dm->user.Close();
        db.close();
        db.setConnectionString(data::dataSourceConnectionString(m_plan.dataSource, login, password));
        db.open();
        Rows(db, QStringLiteral("select pg_has_role(current_user, public.own_role('admin'), 'MEMBER') as administrator"));
        for (data::Dataset *ds : {&dm->Smena1, &dm->Smena2, &dm->Smena3}) {
            ds->SetParam(QStringLiteral("ok"), QStringLiteral("ta"));
            ds->SetParam(QStringLiteral("data"), m_plan.day);
        }
        // The journal of the workstation's shift is open, and so is the
        // stock list the receipts are reached from.
        journal()->Open();
        dm->stock.Open();
    }

    void run(qint64 endMs)
    {
        // 40 shift save, 20 journal, 10 reservation, 10 receipt, 10 shipment, 10 list
        static const int weights[] = {40, 20, 10, 10, 10, 10};
        std::discrete_distribution<int> pick(std::begin(weights), std::end(weights));
        std::uniform_real_distribution<double> think(0.5, 1.5);
        while (QDateTime::currentMSecsSinceEpoch() < endMs) {
            bool done = false;
            const int picked = pick(m_rng);
            switch (picked) {
            case 0: done = shiftSave(); break;
            case 1: done = read(JournalRead, *journal()); break;
            case 2: done = reservation(); break;
            case 3: done = receipt(); break;
            case 4: done = shipment(); break;
            default: done = listRead(); break;
            }
            if (!done) {
                ++m_skipped[picked];
                continue;
            }
            if (m_plan.thinkMs > 0) {
                const qint64 wait = qint64(m_plan.thinkMs * think(m_rng));
                const qint64 left = endMs - QDateTime::currentMSecsSinceEpoch();
                if (left > 0)
                    QThread::msleep(std::min(wait, left));
            }
        }
    }

    const QList<Sample> &samples() const { return m_samples; }
    // Picks of an action (0 shift save ... 5 list read) that found nothing
    // left to do, so that another was chosen.
    const int *skipped() const { return m_skipped; }

private:
    data::Connection &db() { return DataModule6->ADO_DB; }
    data::Dataset *journal()
    {
        switch (m_shift) {
        case 2: return &DataModule6->Smena2;
        case 3: return &DataModule6->Smena3;
        default: return &DataModule6->Smena1;
        }
    }

    // One user action as the program runs it (platform::runAction): the
    // handler inside the action's transaction, committed at its end; a
    // refusal or a failure rolls it all back, and the lists it had read
    // again are read once more. handler returns a refusal it reported
    // without rolling back (empty: done); reread is read inside the action,
    // or after the commit with MELVIX_BENCH_READS_AFTER=1.
    void act(Kind kind, const std::function<QString()> &handler, const std::function<void()> &reread = {})
    {
        Sample s;
        s.kind = kind;
        QElapsedTimer t;
        t.start();
        try {
            {
                data::ActionScope scope(db());
                s.note = handler();
                if (reread && !m_plan.readsAfter)
                    reread();
                scope.commit();
            }
            data::forgetReopenedLists();
            if (reread && m_plan.readsAfter)
                reread();
            s.outcome = s.note.isEmpty() ? Ok : Refused;
        } catch (const data::Refusal &r) {
            data::reopenListsAfterFailedAction();
            s.outcome = Refused;
            s.note = r.text();
        } catch (const data::DbError &e) {
            data::reopenListsAfterFailedAction();
            s.outcome = e.sqlState() == u"55P03" ? LockTimeout : e.sqlState() == u"40P01" ? Deadlock : Failed;
            s.note = e.sqlState() + u' ' + e.message().simplified().left(160);
        } catch (const std::exception &e) {
            s.outcome = Failed;
            s.note = QString::fromUtf8(e.what()).simplified().left(160);
        }
        s.ms = bench::ms(t);
        m_samples.append(s);
    }

    bool read(Kind kind, data::Dataset &list)
    {
        act(kind, [&] {
            list.Close();
            list.Open();
            return QString();
        });
        return true;
    }

    bool listRead()
    {
        if (m_listTurn++ % 2 == 0)
            return read(StockList, DataModule6->stock);
        return read(RequestList, DataModule6->app_doc);
    }

    // The entry window: a line of the workstation's choice is chosen (its
    // open quantity and its first open operation read), a worker, one piece.
    bool shiftSave()
    {
        for (int tries = 0; tries < 5 && !m_shiftLines.isEmpty(); ++tries) {
            const int at = int(m_rng() % m_shiftLines.size());
            const int lineId = m_shiftLines[at];
            const Rows line(db(), QStringLiteral("select cnt - done as cnt_done, id_app_doc, id_ii, "
                                                 "coalesce(id_ral, 0) as id_ral, state from mnf_app.app_spec "
                                                 "where id = %1").arg(lineId));
            const Rows op(db(), QStringLiteral(
                "select to2.tp_id, to2.operation_id, to2.orderby, ot.s_caption as vid_oper, o.price from "
                "mnf_proc_tech.tp_operation to2 left join mnf_operation.operation o on o.id = to2.operation_id "
                "left join mnf_operation.operation_type ot on ot.id = o.id_type where to2.app_spec_id = %1 and "
                "to2.cnt > to2.done order by to2.orderby").arg(lineId));
            if (line.count() == 0 || line.integer(0, "state") != 2 || op.count() == 0
                || line.number(0, "cnt_done") < 1) {
                m_shiftLines.removeAt(at);
                continue;
            }
            shift::NewRecord r;
            r.workerId = m_plan.workers.value(int(m_rng() % std::max<qsizetype>(1, m_plan.workers.size())));
            r.productId = line.integer(0, "id_ii");
            r.requestDocId = line.integer(0, "id_app_doc");
            r.requestLineId = lineId;
            r.paintItemId = line.integer(0, "id_ral");
            r.operationId = op.integer(0, "operation_id");
            r.tpId = op.integer(0, "tp_id");
            r.orderby = op.integer(0, "orderby");
            r.operationType = op.text(0, "vid_oper");
            r.qty = 1;
            r.needQty = line.number(0, "cnt_done");
            r.hours = 1;
            r.date = m_plan.day;
            r.shiftNo = m_shift;
            r.price = op.number(0, "price");
            act(ShiftSave, [&] {
                shift::saveNewRecord(DataModule6->stepDb(), r);
                return QString();
            }, [&] { journal()->Refresh(); });
            return true;
        }
        return false;
    }

    bool reservation()
    {
        if (m_reserve.isEmpty())
            return false;
        const int lineId = m_reserve.takeFirst();
        act(Reservation, [&] {
            const production::WholeLineOutcome out = production::reserveWholeLine(DataModule6->stepDb(), lineId);
            QStringList notes;
            for (const data::Note &n : out.notes)
                notes << n.text;
            return out.reserved ? QString() : (notes.isEmpty() ? QStringLiteral("not reserved") : notes.join(u"; "));
        });
        return true;
    }

    bool receipt()
    {
        if (m_receipts.isEmpty())
            return false;
        const int lineId = m_receipts.takeFirst();
        act(Receipt, [&] {
            return warehouse::acceptReceiptLine(DataModule6->stepDb(), lineId)
                ? QString() : QStringLiteral("(nothing: accepted already)");
        }, [] {
            if (DataModule6->stock.Active())
                DataModule6->stock.Refresh();
        });
        return true;
    }

    // A line added is shipped at the workstation's next shipment action:
    // the request's list shows it, and the storekeeper ships it.
    bool shipment()
    {
        if (!m_toShip.isEmpty()) {
            const int lineId = m_toShip.takeFirst();
            act(Shipping, [&] {
                return shipments::shipLine(DataModule6->stepDb(), lineId) == shipments::ShipResult::Nothing
                    ? QStringLiteral("(nothing: shipped already)") : QString();
            });
            return true;
        }
        if (m_ready.isEmpty() || m_shipment == 0)
            return false;
        const int at = int(m_rng() % m_ready.size());
        const Ready r = m_ready[at];
        shipments::ReadyProduct p;
        p.requestId = r.doc;
        p.itemId = r.item;
        p.colourId = r.colour;
        p.price = r.price;
        act(ShipmentLine, [&] {
            shipments::addLine(DataModule6->stepDb(), m_shipment, p, kGoodsWarehouse, QStringLiteral("1"));
            return QString();
        });
        if (m_samples.last().outcome == Refused) {
            m_ready.removeAt(at);   // all of it placed
        } else if (m_samples.last().outcome == Ok) {
            // the newest line of the request (read from the key's end)
            const Rows added(db(), QStringLiteral("select max(id) as id from stk_stocks.spec_out where id_stock_out = %1")
                                       .arg(m_shipment));
            if (added.integer(0, "id") != 0)
                m_toShip << added.integer(0, "id");
        }
        return true;
    }

    const Plan &m_plan;
    int m_index;
    std::mt19937 m_rng;
    int m_shift = 1;
    int m_shipment = 0;
    int m_listTurn = 0;
    int m_skipped[6] = {};
    QList<int> m_reserve, m_receipts, m_shiftLines, m_toShip;
    QList<Ready> m_ready;
    QList<Sample> m_samples;
};

// bench_factory_load --workstation <i> <plan file> <samples file>: logs in,
// says "ready", waits for "go <end ms>" on its input, works until then and
// writes its samples.
int workstationMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int index = atoi(argv[2]);
    QFile planFile(QString::fromLocal8Bit(argv[3]));
    if (!planFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "workstation %d: no plan\n", index);
        return 2;
    }
    const Plan plan = Plan::fromJson(planFile.readAll());
    TDataModule6::create(&app);
    Workstation ws(plan, index);
    try {
        ws.login();
    } catch (const data::DbError &e) {
        std::fprintf(stderr, "workstation %d: login failed: %s\n", index, qPrintable(e.message()));
        std::cout << "failed" << std::endl;
        return 2;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    if (!std::getline(std::cin, line) || line.rfind("go ", 0) != 0)
        return 0;
    ws.run(std::stoll(line.substr(3)));

    QFile out(QString::fromLocal8Bit(argv[4]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return 2;
    QTextStream s(&out);
    for (int k = 0; k < 6; ++k)
        s << "skipped\t" << k << '\t' << ws.skipped()[k] << "\n";
    for (const Sample &x : ws.samples())
        s << x.kind << '\t' << QString::number(x.ms, 'f', 3) << '\t' << x.outcome << '\t'
          << QString(x.note).replace(u'\t', u' ') << '\n';
    DataModule6->ADO_DB.close();
    return 0;
}

// ============================================================ preparation

struct Product {
    int id = 0, material = 0;
    double massa = 0, ralCons = 0;
};

// Adds what the run's actions use up and finds the rows they work on.
// Sizes: what the workstations could do at most (MELVIX_BENCH_POOL_TPS
// actions a second, 100 by default, or one per think time each), with a
// margin.
Plan prepare(data::Connection &db, const QString &dataSource, int workstations, int thinkMs, int seconds)
{
    Plan plan;
    plan.dataSource = dataSource;
    plan.workstations = workstations;
    plan.thinkMs = thinkMs;
    plan.readsAfter = qEnvironmentVariableIntValue("MELVIX_BENCH_READS_AFTER") == 1;
    const QString logins = qEnvironmentVariable("MELVIX_BENCH_LOGINS",
                                                QStringLiteral("master:master1,guest:guest1"));
    for (const QString &l : logins.split(u',', Qt::SkipEmptyParts))
        plan.logins.append({l.section(u':', 0, 0), l.section(u':', 1)});

    const double poolTps = qEnvironmentVariableIsSet("MELVIX_BENCH_POOL_TPS")
        ? qEnvironmentVariableIntValue("MELVIX_BENCH_POOL_TPS") : 100;
    const double rate = thinkMs > 0 ? std::min(poolTps, workstations * 1000.0 / thinkMs) : poolTps;
    const auto poolOf = [&](double share) { return int(std::ceil(share * rate * seconds * 1.3)) + workstations; };
    std::mt19937 rng(uint32_t(QDateTime::currentMSecsSinceEpoch()));
    plan.day = QDate::currentDate().addDays(-7 - int(rng() % 358));
    while (plan.day.dayOfWeek() > 5)
        plan.day = plan.day.addDays(-1);

    const Rows productRows(db, QStringLiteral(
        "select ii.id, pt.id_gds, ii.massa, ii.ral_cons from cmn_inventory_items.inventory_items ii "
        "join mnf_proc_tech.proc_tech pt on pt.id_inventory_items = ii.id where ii.id_type = 2 and pt.id_gds <> 0 "
        "and ii.massa > 0 order by ii.id"));
    QList<Product> products;
    for (int i = 0; i < productRows.count(); ++i)
        products.append({productRows.integer(i, "id"), productRows.integer(i, "id_gds"), productRows.number(i, "massa"),
                         productRows.number(i, "ral_cons")});
    const QList<int> paints = idsOf(Rows(db, QStringLiteral(
        "select distinct s.id_ii as id from stk_stocks.stock s join cmn_inventory_items.inventory_items ii on "
        "ii.id = s.id_ii where ii.id_type = 3 order by 1")));
    const QList<int> raws = idsOf(Rows(db, QStringLiteral(
        "select distinct s.id_ii as id from stk_stocks.stock s join cmn_inventory_items.inventory_items ii on "
        "ii.id = s.id_ii where ii.id_type = 0 and s.id_stock in (6, 7) order by 1")));
    if (products.isEmpty() || paints.isEmpty() || raws.isEmpty())
        throw data::DbError(QStringLiteral("the database has no products, paints or raw material with stock "
                                           "(fill it with scripts/demo-large)"));

    data::ActionScope scope(db);
    // The office's new requests, three lines each, half of them coloured.
    const int lines = poolOf(0.10);
    const QList<int> docs = idsOf(Rows(db, QStringLiteral(
        "insert into mnf_app.app_doc (d_date, id_jur_person, id_person, d_mnf, d_out, state, id_app_doc, id_app_spec, "
        "m_id) select now(), 1 + g % 5, 1, current_date + 10, current_date + 20, 0, 0, 0, 0 "
        "from generate_series(1, %1) g returning id").arg((lines + 2) / 3)));
    QStringList values, ship;
    QHash<int, double> need;    // item -> what the new lines need of it
    for (int i = 0; i < lines; ++i) {
        const Product &p = products[int(rng() % products.size())];
        const int colour = i % 2 == 0 ? paints[int(rng() % paints.size())] : 0;
        const int cnt = 10 + int(rng() % 40);
        values << QStringLiteral("(%1, %2, %3, %4, %5, 0, %6, 0, 0, false, 0, 0)")
                      .arg(docs[i / 3]).arg(p.id).arg(colour).arg(p.material).arg(cnt).arg(100 + rng() % 900);
        ship << QStringLiteral("(%1, %2, %3, %4)").arg(docs[i / 3]).arg(p.id).arg(colour).arg(cnt);
        need[p.material] += p.massa * cnt;
        if (colour != 0)
            need[colour] += p.ralCons * cnt;
    }
    plan.reserveLines = idsOf(Rows(db, QStringLiteral(
        "insert into mnf_app.app_spec (id_app_doc, id_ii, id_ral, id_gds, cnt, done, price, cost_price, state, accept, "
        "accept_stock, master_id) values %1 returning id").arg(values.join(u','))));
    db.execute(QStringLiteral("insert into mnf_app.app_spec_ship (id_app_doc, id_ii, id_ral, cnt) values %1")
                   .arg(ship.join(u',')));
    // ... and the stock they need, delivered to the item's first row.
    QStringList topUp;
    for (auto it = need.begin(); it != need.end(); ++it)
        topUp << QStringLiteral("(%1, %2)").arg(it.key()).arg(QString::number(std::ceil(it.value()) + 1, 'f', 0));
    db.execute(QStringLiteral("update stk_stocks.stock s set count = s.count + v.q from (values %1) v(item, q) "
                              "where s.id = (select min(id) from stk_stocks.stock where id_ii = v.item)")
                   .arg(topUp.join(u',')));

    // A receipt order of raw material and a shipment request per workstation.
    const int perOrder = (poolOf(0.10) + workstations - 1) / workstations;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int w = 0; w < workstations; ++w) {
        const int order = Rows(db, QStringLiteral(
            "insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) values "
            "(current_date, 'Нагрузка %1-%2', %3, %4) returning id").arg(stamp).arg(w + 1).arg(1 + w % 5).arg(6 + w % 2))
            .integer(0, "id");
        plan.receiptOrders << order;
        QStringList receiptValues;
        for (int i = 0; i < perOrder; ++i)
            receiptValues << QStringLiteral("(%1, %2, 1, %3, %4)")
                                 .arg(raws[int(rng() % raws.size())]).arg(order).arg(10 + rng() % 41).arg(50 + rng() % 100);
        const QList<int> ids = idsOf(Rows(db, QStringLiteral(
            "insert into stk_stocks.spec_in (id_gds, id_stock_in, id_msm, cnt_gds, price) values %1 returning id")
            .arg(receiptValues.join(u','))));
        plan.receiptLines += ids;
        for (int i = 0; i < ids.size(); ++i)
            plan.receiptLineOrder << order;
        plan.shipments << Rows(db, QStringLiteral(
            "insert into stk_stocks.stock_out (id_person, id_jur_pers, id_accomp_doc, date_out) values "
            "(1, %1, '0', current_date) returning id").arg(1 + w % 5)).integer(0, "id");
    }
    scope.commit();

    plan.shiftLines = idsOf(Rows(db, QStringLiteral(
        "select a.id from mnf_app.app_spec a where a.state = 2 and a.cnt > a.done and exists (select 1 from "
        "mnf_proc_tech.tp_operation t where t.app_spec_id = a.id and t.cnt > t.done) order by a.id")));
    const Rows ready(db, QStringLiteral(
        "select a.id_app_doc, a.id_ii, coalesce(a.id_ral, 0) as id_ral, a.price from mnf_app.app_spec a "
        "join mnf_app.app_spec_ship ash on ash.id_app_doc = a.id_app_doc and ash.id_ii = a.id_ii and "
        "ash.id_ral = coalesce(a.id_ral, 0) where a.state in (3, 4) and a.accept_stock = 2 and a.done - ash.shipped >= 1 "
        "and exists (select 1 from stk_stocks.stock s where s.id_stock = %1 and s.id_ii = a.id_ii and "
        "s.id_ral = coalesce(a.id_ral, 0) and s.count - s.reserve >= 1) order by a.id").arg(kGoodsWarehouse));
    for (int i = 0; i < ready.count(); ++i)
        plan.ready.append({ready.integer(i, "id_app_doc"), ready.integer(i, "id_ii"), ready.integer(i, "id_ral"),
                           ready.text(i, "price")});
    plan.workers = idsOf(Rows(db, QStringLiteral("select id from cmn_contractor.person where b_employee order by id")));
    return plan;
}

// ============================================================ the check

// Stock per warehouse and item (all colours), the movement journal's last id.
struct StockState {
    QHash<QString, double> count;
    qint64 lastMove = 0;
};

StockState stockState(data::Connection &db)
{
    StockState s;
    const Rows rows(db, QStringLiteral("select id_stock::text || '/' || id_ii::text as k, sum(count) as c from "
                                       "stk_stocks.stock group by 1"));
    for (int i = 0; i < rows.count(); ++i)
        s.count[rows.text(i, "k")] = rows.number(i, "c");
    s.lastMove = Rows(db, QStringLiteral("select coalesce(max(id), 0) as m from stk_stocks.stk_move")).text(0, "m").toLongLong();
    return s;
}

int negativeRows(data::Connection &db)
{
    return Rows(db, QStringLiteral("select count(*) as n from stk_stocks.stock where count < 0 or reserve < 0")).integer(0, "n");
}

// The invariants after the run; returns the number of violations.
int checkInvariants(data::Connection &db, const StockState &before, int negativeBefore)
{
    int violations = 0;
    const int negative = negativeRows(db);
    std::printf("  stock rows with a negative quantity or reserve: %d (before the run %d)\n", negative, negativeBefore);
    violations += std::max(0, negative - negativeBefore);
    const int duplicates = Rows(db, QStringLiteral(
        "select count(*) as n from (select 1 from stk_stocks.stock group by id_stock, id_ii, coalesce(id_ral, 0) "
        "having count(*) > 1) d")).integer(0, "n");
    std::printf("  duplicate stock rows (warehouse, item, colour): %d\n", duplicates);
    violations += duplicates;

    // What the run wrote into the journal must be what it changed in stock,
    // per warehouse and item.
    const StockState after = stockState(db);
    const Rows moves(db, QStringLiteral("select id_stock::text || '/' || id_ii::text as k, sum(cnt) as c, count(*) as n "
                                        "from stk_stocks.stk_move where id > %1 group by 1").arg(before.lastMove));
    QHash<QString, QPair<double, int>> journal;
    int movements = 0;
    for (int i = 0; i < moves.count(); ++i) {
        journal[moves.text(i, "k")] = {moves.number(i, "c"), moves.integer(i, "n")};
        movements += moves.integer(i, "n");
    }
    QSet<QString> keys;
    for (auto it = before.count.begin(); it != before.count.end(); ++it) keys.insert(it.key());
    for (auto it = after.count.begin(); it != after.count.end(); ++it) keys.insert(it.key());
    for (auto it = journal.begin(); it != journal.end(); ++it) keys.insert(it.key());
    int differ = 0, changed = 0;
    for (const QString &k : keys) {
        const double change = after.count.value(k) - before.count.value(k);
        const auto [written, n] = journal.value(k);
        if (std::fabs(change) > 1e-9)
            ++changed;
        // the journal keeps 4 decimals
        if (std::fabs(change - written) > 0.00005 * std::max(1, n) + 1e-9) {
            if (differ < 5)
                std::printf("    %s: stock changed by %.6f, the journal says %.6f (%d movements)\n", qPrintable(k),
                            change, written, n);
            ++differ;
        }
    }
    std::printf("  the journal against the stock: %d of %d changed warehouse/item pairs differ (%d movements written)\n",
                differ, changed, movements);
    violations += differ;
    return violations;
}

// ============================================================ the report

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

void report(const QList<Sample> &samples, double seconds)
{
    std::printf("\n%-15s %8s %7s %7s %8s %8s %8s %8s %5s %7s %8s %8s %6s\n", "action", "attempts", "ok", "tps",
                "p50 ms", "p95 ms", "p99 ms", "max ms", ">1 s", "refused", "lock t/o", "deadlock", "failed");
    QMap<QString, int> notes[KindCount];
    const auto row = [&](const char *name, const std::function<bool(const Sample &)> &take) {
        std::vector<double> ms;
        int ok = 0, refused = 0, lock = 0, dead = 0, failed = 0, slow = 0;
        for (const Sample &s : samples) {
            if (!take(s))
                continue;
            ms.push_back(s.ms);
            slow += s.ms > 1000;
            switch (s.outcome) {
            case Ok: ++ok; break;
            case Refused: ++refused; break;
            case LockTimeout: ++lock; break;
            case Deadlock: ++dead; break;
            default: ++failed; break;
            }
        }
        if (ms.empty())
            return;
        std::printf("%-15s %8zu %7d %7.2f %8.1f %8.1f %8.1f %8.1f %5d %7d %8d %8d %6d\n", name, ms.size(), ok,
                    ok / seconds, percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 0.99),
                    *std::max_element(ms.begin(), ms.end()), slow, refused, lock, dead, failed);
    };
    for (int k = 0; k < KindCount; ++k)
        row(kKindNames[k], [k](const Sample &s) { return s.kind == k; });
    row("all", [](const Sample &) { return true; });
    for (const Sample &s : samples)
        if (s.outcome != Ok)
            ++notes[s.kind][s.note];
    bool header = false;
    for (int k = 0; k < KindCount; ++k)
        for (auto it = notes[k].begin(); it != notes[k].end(); ++it) {
            if (!header) {
                std::printf("\nrefusals and failures:\n");
                header = true;
            }
            std::printf("  %-14s %5d × %s\n", kKindNames[k], it.value(), qPrintable(it.key()));
        }
    std::printf("\n(tps: actions done a second; the times are of every attempt, from the press until the commit;\n"
                " refused: the step said no, rolled back; lock t/o: 55P03 after the session's lock timeout;\n"
                " deadlock: 40P01)\n");
}

int usage()
{
    std::fprintf(stderr, "usage: bench_factory_load <data source> <workstations> <think ms> <seconds>\n"
                         "  e.g. bench_factory_load melvix_erp_large 20 0 30 (see docs/running.md)\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && std::string(argv[1]) == "--workstation")
        return workstationMain(argc, argv);
    if (argc < 5)
        return usage();
    QCoreApplication app(argc, argv);
    const QString dataSource = QString::fromLocal8Bit(argv[1]);
    const int workstations = atoi(argv[2]);
    const int thinkMs = atoi(argv[3]);
    const int seconds = atoi(argv[4]);
    if (workstations < 1 || thinkMs < 0 || seconds < 1 || seconds > 3600)
        return usage();

    data::Connection db;
    db.setTimeouts(data::SessionTimeouts::defaults());
    db.setConnectionString(data::dataSourceConnectionString(dataSource, QString::fromLatin1(kBuiltInLogin),
                                                            QString::fromLatin1(kBuiltInPassword)));
    Plan plan;
    StockState before;
    int negativeBefore = 0;
    try {
        db.open();
        const Rows server(db, QStringLiteral(
            "select current_setting('max_connections')::int - current_setting('superuser_reserved_connections')::int "
            "- (select count(*) from pg_stat_activity where backend_type = 'client backend') as free, "
            "current_setting('max_connections') as max, current_setting('jit') as jit, "
            "current_setting('shared_buffers') as buffers, "
            "(select count(*) from mnf_proc_tech.tp_operation) as routes, "
            "(select count(*) from stk_stocks.spec_out) as spec_out, "
            "(select count(*) from accounts_dep.smena) as records"));
        std::printf("bench_factory_load: %s, %d workstations, think %d ms, %d s%s\n", argv[1], workstations, thinkMs,
                    seconds, qEnvironmentVariableIntValue("MELVIX_BENCH_READS_AFTER") == 1
                        ? ", lists read after the commit" : "");
        std::printf("server: max_connections %s, jit %s (this session), shared_buffers %s; %s route rows, %s issue and "
                    "shipment lines, %s shift records\n", qPrintable(server.text(0, "max")), qPrintable(server.text(0, "jit")),
                    qPrintable(server.text(0, "buffers")), qPrintable(server.text(0, "routes")),
                    qPrintable(server.text(0, "spec_out")), qPrintable(server.text(0, "records")));
        // Each workstation holds one connection (its login closes the first).
        if (workstations > server.integer(0, "free")) {
            std::fprintf(stderr, "the server takes %d more connections, %d workstations need %d: raise max_connections "
                                 "(postgresql.conf of the cluster) or run fewer\n",
                         server.integer(0, "free"), workstations, workstations);
            return 2;
        }
        if (server.integer(0, "routes") < 100000)
            std::printf("note: this is not the factory-sized database with its routes (scripts/demo-large)\n");
        QElapsedTimer t;
        t.start();
        plan = prepare(db, dataSource, workstations, thinkMs, seconds);
        std::printf("prepared in %.1f s: %lld new lines to reserve, %lld receipt lines, %d shipment requests; "
                    "%lld lines in production, %lld ready products, %lld workers; shift records for %s "
                    "(%s records there)\n",
                    bench::ms(t) / 1000, qlonglong(plan.reserveLines.size()), qlonglong(plan.receiptLines.size()),
                    workstations, qlonglong(plan.shiftLines.size()), qlonglong(plan.ready.size()),
                    qlonglong(plan.workers.size()), qPrintable(plan.day.toString(Qt::ISODate)),
                    qPrintable(Rows(db, QStringLiteral("select count(*) as n from accounts_dep.smena where data = '%1'")
                                            .arg(plan.day.toString(Qt::ISODate))).text(0, "n")));
        negativeBefore = negativeRows(db);
        before = stockState(db);
    } catch (const data::DbError &e) {
        std::fprintf(stderr, "preparing failed: %s\n", qPrintable(data::userMessage(e)));
        return 2;
    }

    QTemporaryDir dir;
    const QString planPath = dir.filePath(QStringLiteral("plan.json"));
    {
        QFile f(planPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(plan.toJson()) < 0)
            return 2;
    }
    std::vector<std::unique_ptr<QProcess>> children;
    const auto stopAll = [&] {
        for (auto &c : children)
            c->closeWriteChannel();     // end of input: a waiting workstation ends
        for (auto &c : children)
            if (!c->waitForFinished(15000))
                c->kill();
    };
    std::fflush(stdout);
    for (int i = 0; i < workstations; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--workstation"), QString::number(i), planPath,
                  dir.filePath(QStringLiteral("samples-%1.txt").arg(i))});
        children.push_back(std::move(p));
    }
    QElapsedTimer loginTime;
    loginTime.start();
    double loginSeconds = 0;
    for (int i = 0; i < workstations; ++i) {
        QProcess &p = *children[i];
        while (!p.canReadLine() && p.state() != QProcess::NotRunning && loginTime.elapsed() < 180000)
            p.waitForReadyRead(500);
        if (p.readLine().trimmed() != "ready") {
            std::fprintf(stderr, "workstation %d did not log in\n", i);
            stopAll();
            return 2;
        }
    }
    loginSeconds = loginTime.elapsed() / 1000.0;
    const QString loadBefore = loadAverage();
    const qint64 end = QDateTime::currentMSecsSinceEpoch() + qint64(seconds) * 1000;
    for (auto &c : children) {
        c->write(QByteArray("go ") + QByteArray::number(end) + '\n');
        c->waitForBytesWritten(5000);
    }
    // An action started before the end finishes; none waits longer than
    // the session's lock timeout for a row, so a minute more is plenty.
    for (auto &c : children) {
        const qint64 left = end + 60000 - QDateTime::currentMSecsSinceEpoch();
        if (!c->waitForFinished(int(std::max<qint64>(left, 1000))))
            c->kill(), c->waitForFinished(5000);
    }
    const double ran = double(QDateTime::currentMSecsSinceEpoch() - end) / 1000 + seconds;
    const QString loadAfter = loadAverage();

    QList<Sample> samples;
    int skipped[6] = {}, missing = 0;
    for (int i = 0; i < workstations; ++i) {
        QFile f(dir.filePath(QStringLiteral("samples-%1.txt").arg(i)));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ++missing;
            continue;
        }
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QStringList cells = in.readLine().split(u'\t');
            if (cells.value(0) == QLatin1String("skipped")) {
                skipped[std::clamp(cells.value(1).toInt(), 0, 5)] += cells.value(2).toInt();
                continue;
            }
            if (cells.size() < 3)
                continue;
            samples.append({cells[0].toInt(), cells[1].toDouble(), cells[2].toInt(), cells.mid(3).join(u' ')});
        }
    }
    std::printf("load average (1, 5, 15 min) when the run started: %s, when it ended: %s; %d workstations logged in "
                "in %.1f s; the run took %.1f s\n", qPrintable(loadBefore), qPrintable(loadAfter), workstations,
                loginSeconds, ran);
    report(samples, seconds);
    static const char *const picks[6] = {"shift save", "journal read", "reservation", "receipt", "shipment", "list read"};
    for (int k = 0; k < 6; ++k)
        if (skipped[k] > 0)
            std::printf("(%d picks of %s found nothing left to do and chose again)\n", skipped[k], picks[k]);
    if (missing > 0)
        std::printf("%d workstations ended without their samples\n", missing);

    std::printf("\ninvariants:\n");
    int violations = 0;
    try {
        violations = checkInvariants(db, before, negativeBefore);
    } catch (const data::DbError &e) {
        std::fprintf(stderr, "the check failed: %s\n", qPrintable(data::userMessage(e)));
        return 1;
    }
    std::printf("%s\n", violations == 0 ? "invariants hold" : "INVARIANTS BROKEN");
    return violations == 0 && missing == 0 ? 0 : 1;
}
