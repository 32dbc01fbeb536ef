#include "shift/record_save.h"

#include "data/bound.h"
#include "data/connection.h"
#include "data/resultset.h"
#include "data/sqltext.h"
#include "production/master_work.h"
#include "timesheet/time_rate_sheet.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <memory>

namespace shift {

namespace {

using data::refuse;
using data::roundHalfEven;
using data::StepDb;

// Rows of one statement, read by column name.
struct Rows : data::Rows {
    Rows(StepDb db, const QString &sql) : data::Rows(db.conn, sql) {}
};

QString num(int v) { return QString::number(v); }

const QString kLineChanged = QStringLiteral(
    "Строка заявки изменилась на другом рабочем месте. Выберите продукцию и строку заново.");

// Takes an amount of an item from a warehouse's stock row: on hand and
// reserved fall together. Material and paint have no colour, so the row is
// the warehouse's row of the item with colour 0 (the key of the stock
// table); a row of the item in another colour is not touched. The row is
// locked first; what is not there (on hand or reserved for production) is
// refused, so two masters cannot both take the last reserved material.
void takeFromStock(StepDb db, int itemId, int warehouseId, double amount, const QString &shortMessage)
{
    if (roundHalfEven(amount, 4) <= 0)
        return;
    const Rows row(db, QStringLiteral("select id, count, reserve from stk_stocks.stock where id_ii=%1 and id_stock=%2 "
                                      "and coalesce(id_ral, 0) = 0 for update").arg(itemId).arg(warehouseId));
    if (warehouseId == 0 || row.empty() || data::isShort(amount, row.number("count"))
        || data::isShort(amount, row.number("reserve")))
        refuse(shortMessage);
    db.conn.execute(QStringLiteral("UPDATE stk_stocks.stock SET reserve=reserve-%1, count=count-%1 WHERE id=%2")
                        .arg(db.dec(amount)).arg(row.integer("id")));
}

// Gives back to a warehouse's stock row (colour 0, as taken) what a shift
// record took: on hand and reserved rise together, so the issue is open
// again for the pieces to be recorded anew.
void giveBackToStock(StepDb db, int itemId, int warehouseId, double amount)
{
    if (warehouseId == 0 || roundHalfEven(amount, 4) <= 0)
        return;
    db.conn.execute(QStringLiteral("UPDATE stk_stocks.stock SET reserve=reserve+%1, count=count+%1 WHERE id in "
                                   "(select id from stk_stocks.stock where id_ii=%2 and id_stock=%3 and "
                                   "coalesce(id_ral, 0) = 0 order by id limit 1)")
                        .arg(db.dec(amount)).arg(itemId).arg(warehouseId));
}

// Takes amount of an item issued for a line from the warehouses of the
// issue, each its part, after `already` was taken by earlier records.
void takeIssued(StepDb db, int itemId, int lineId, double already, double amount, const QString &shortMessage)
{
    if (roundHalfEven(amount, 4) <= 0)
        return;
    const QList<production::IssuedPart> portions =
        production::portionsOf(production::issuedParts(db, itemId, lineId), already, amount);
    if (portions.isEmpty())
        refuse(shortMessage);
    for (const production::IssuedPart &p : portions)
        takeFromStock(db, itemId, p.warehouse, p.quantity, shortMessage);
}

// What the line's route has taken so far of its product's material (the
// pieces done at the first operation times the product mass) or of its paint
// (the pieces done at painting times the paint norm). The route's counts are
// the measure, not the shift records: a record of output beyond the order is
// booked on the chosen line, while the pieces beyond are counted (and their
// material taken) on the surplus line.
double takenBefore(StepDb db, int lineId, bool paint)
{
    const QString sql = paint
        ? QStringLiteral("select coalesce(sum(t.done), 0) * ii.ral_cons as taken from mnf_app.app_spec a "
                         "join cmn_inventory_items.inventory_items ii on ii.id = a.id_ii "
                         "left join (mnf_proc_tech.tp_operation t join mnf_operation.operation o on o.id = "
                         "t.operation_id join mnf_operation.operation_type ot on ot.id = o.id_type and "
                         "upper(trim(ot.s_caption)) = 'ПОКРАСКА') on t.app_spec_id = a.id "
                         "where a.id = %1 group by ii.ral_cons")
        : QStringLiteral("select coalesce(sum(t.done), 0) * ii.massa as taken from mnf_app.app_spec a "
                         "join cmn_inventory_items.inventory_items ii on ii.id = a.id_ii "
                         "left join mnf_proc_tech.tp_operation t on t.app_spec_id = a.id and t.orderby = 1 "
                         "where a.id = %1 group by ii.massa");
    return Rows(db, sql.arg(lineId)).number("taken");
}

// Gives back amount of an item that the line's records took, from the parts
// taken last: after it the line's route has taken `taken` - amount, and the
// parts are used up again in their order (see takeIssued).
void giveBackIssued(StepDb db, int itemId, int lineId, double taken, double amount)
{
    if (roundHalfEven(amount, 4) <= 0)
        return;
    const QList<production::IssuedPart> portions =
        production::portionsOf(production::issuedParts(db, itemId, lineId), taken - amount, amount);
    for (const production::IssuedPart &p : portions)
        giveBackToStock(db, itemId, p.warehouse, p.quantity);
}

// Material of the operation's process for qty pieces: the material item,
// the product mass and the paint norm times the quantity.
Rows materialOf(StepDb db, int operationId, const QString &qty)
{
    return Rows(db, QStringLiteral(
        "select ii.id as id_gds, (select ii1.massa*%1 from cmn_inventory_items.inventory_items ii1 where ii1.id = "
        "pt.id_inventory_items)::t_money as massa, (select ral_cons*%1 from cmn_inventory_items.inventory_items ii1 "
        "where ii1.id = pt.id_inventory_items)::t_money as ral_cons from mnf_operation.operation o, "
        "mnf_proc_tech.proc_tech pt, cmn_inventory_items.inventory_items ii  where o.id_proc_tech = pt.id and o.id = "
        "%2 and ii.id = pt.id_gds ").arg(qty).arg(operationId));
}

void addDone(StepDb db, int lineId, int tpId, int operationId, double qty)
{
    const QString q = db.dec(qty);
    db.conn.execute(QStringLiteral("UPDATE mnf_app.app_spec SET done=done+%1 WHERE id=%2").arg(q).arg(lineId));
    db.conn.execute(QStringLiteral("UPDATE mnf_proc_tech.tp_operation SET done=done+%1 WHERE app_spec_id=%2 and "
                                   "tp_id=%3 and operation_id=%4").arg(q).arg(lineId).arg(tpId).arg(operationId));
}

} // namespace

QString priceText(double price)
{
    return QString::number(roundHalfEven(price, 4), 'g', 15).replace(u',', u'.');
}

SavedRecord saveNewRecord(StepDb db, const NewRecord &r)
{
    // The line first, then its operation, then stock rows: every workstation
    // locks in this order (as the issue to production does).
    const Rows line(db, QStringLiteral("select cnt - done as cnt_done, state from mnf_app.app_spec where id=%1 "
                                       "for update").arg(r.requestLineId));
    if (line.empty() || line.integer("state") != 2
        || roundHalfEven(line.number("cnt_done") - r.needQty, 4) != 0)
        refuse(kLineChanged);
    const Rows operation(db, QStringLiteral("select cnt - done as open from mnf_proc_tech.tp_operation where "
                                            "app_spec_id=%1 and tp_id=%2 and operation_id=%3 for update")
                                 .arg(r.requestLineId).arg(r.tpId).arg(r.operationId));
    if (operation.empty() || roundHalfEven(operation.number("open"), 4) <= 0)
        refuse(kLineChanged);

    SavedRecord saved;
    // What the line's route took before this record: the pieces recorded
    // now take the parts of the issue after it.
    const double materialBefore = takenBefore(db, r.requestLineId, false);
    const double paintBefore = takenBefore(db, r.requestLineId, true);
    // The surplus line and its material issue, checked under lock in the
    // chosen warehouses.
    if (r.surplus()) {
        const production::IssueOutcome issued = production::issueToProduction(db, *r.surplusIssue);
        saved.surplusLineId = issued.lineId;
        saved.surplusQty = issued.quantity;
    }

    // Counters of the line and of the operation.
    if (r.surplus()) {
        // The surplus line goes straight into production without the
        // storekeeper's confirmation, which is where a line gets its route:
        // it takes the chosen line's route here, the operations before this
        // one counting as done for its pieces, so that it can be finished,
        // received and shipped like any other line.
        const QString s = db.dec(saved.surplusQty);
        db.conn.execute(QStringLiteral(
            "INSERT INTO mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, done, cnt, orderby) "
            "select %1, t.tp_id, t.operation_id, case when t.orderby < cur.orderby then %2 else 0 end, %2, t.orderby "
            "from mnf_proc_tech.tp_operation t, mnf_proc_tech.tp_operation cur where t.app_spec_id = %3 and "
            "cur.app_spec_id = %3 and cur.tp_id = %4 and cur.operation_id = %5 and not exists (select 1 from "
            "mnf_proc_tech.tp_operation x where x.app_spec_id = %1)")
                            .arg(saved.surplusLineId).arg(s).arg(r.requestLineId).arg(r.tpId).arg(r.operationId));
        addDone(db, saved.surplusLineId, r.tpId, r.operationId, saved.surplusQty);
        addDone(db, r.requestLineId, r.tpId, r.operationId, r.needQty);
    } else {
        addDone(db, r.requestLineId, r.tpId, r.operationId, r.qty);
    }

    // A line done with this operation: finished when no route operation is
    // left, else its count starts again for the next operation.
    const Rows left(db, QStringLiteral("SELECT sum(as1.cnt-as1.done) as cnt_done FROM mnf_app.app_spec as1  where "
                                       "id = %1").arg(r.requestLineId));
    if (left.number("cnt_done") <= 0) {
        const Rows unfinished(db, QStringLiteral("select count(*) as n from mnf_proc_tech.tp_operation to2 where "
                                                 "to2.app_spec_id =%1 and to2.cnt> to2.done").arg(r.requestLineId));
        const QString set = unfinished.integer("n") == 0 ? QStringLiteral("state=3") : QStringLiteral("done=0");
        db.conn.execute(QStringLiteral("UPDATE mnf_app.app_spec SET %1 WHERE id=%2").arg(set).arg(r.requestLineId));
        if (r.surplus())
            db.conn.execute(QStringLiteral("UPDATE mnf_app.app_spec SET %1 WHERE id=%2").arg(set).arg(saved.surplusLineId));
    }

    // Material of the operation's process: product mass and paint norm times
    // the quantity. The pieces of the order take what the line's issue
    // reserved, the surplus pieces what the surplus issue reserved.
    const QString qty = db.dec(r.qty);
    const Rows material = materialOf(db, r.operationId, qty);
    saved.materialItemId = material.integer("id_gds");
    double surplusMaterial = 0;
    double surplusPaint = 0;
    if (r.surplus()) {
        const Rows extra = materialOf(db, r.operationId, db.dec(saved.surplusQty));
        surplusMaterial = extra.number("massa");
        surplusPaint = extra.number("ral_cons");
    }
    const QString noMaterial = QStringLiteral("Недостаточно ТМЦ!");
    const QString noPaint = QStringLiteral("Недостаточно краски!");
    if (r.orderby == 1)
        takeIssued(db, saved.materialItemId, r.requestLineId, materialBefore, material.number("massa") - surplusMaterial,
                   noMaterial);
    if (r.operationType.trimmed().toUpper() == QStringLiteral("ПОКРАСКА") && r.paintItemId > 0)
        takeIssued(db, r.paintItemId, r.requestLineId, paintBefore, material.number("ral_cons") - surplusPaint, noPaint);
    if (r.surplus()) {
        // The surplus line starts with its route done up to this operation
        // (see above): its first operation, and painting when that came
        // before, will never be recorded for it, so what they take is taken
        // now, whatever the operation. Otherwise its issue would stay
        // reserved for good, taken by nothing.
        takeIssued(db, saved.materialItemId, saved.surplusLineId, 0, surplusMaterial, noMaterial);
        if (r.paintItemId > 0 && takenBefore(db, saved.surplusLineId, true) > 0)
            takeIssued(db, r.paintItemId, saved.surplusLineId, 0, surplusPaint, noPaint);
    }

    const Rows inserted(db, QStringLiteral(
        "insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod,ok, "
        "prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) values(%1, %2, %3, %4,%5, %6, %7, %8, "
        "%9, %10, now(), 'no', 0, %11, %12, 0, %13, 0) returning id")
        .arg(num(r.workerId), num(r.productId), num(r.operationId), priceText(r.price), qty, num(r.defects),
             data::sqlDate(r.date), num(r.shiftNo), num(r.colourCode))
        .arg(num(r.hours), num(r.requestDocId), num(r.requestLineId), num(saved.materialItemId)));
    saved.recordId = inserted.integer("id");
    timesheet::keepShiftSheetDay(db.conn, r.workerId, r.shiftNo, r.date);
    return saved;
}

void changeRecord(StepDb db, int recordId, int workerId, int hours)
{
    const Rows before(db, QStringLiteral("select w_id, smena, data from accounts_dep.smena where id=%1 for update")
                              .arg(recordId));
    if (before.empty())
        refuse(QStringLiteral("Запись удалена на другом рабочем месте."));
    db.conn.execute(QStringLiteral("update accounts_dep.SMENA set w_id=%1, time=%2, vvod=now() where id=%3")
                        .arg(workerId).arg(hours).arg(recordId));
    const int shiftNo = before.integer("smena");
    const QDate day = QDate::fromString(before.text("data"), Qt::ISODate);
    timesheet::keepShiftSheetDay(db.conn, workerId, shiftNo, day);
    if (before.integer("w_id") != workerId)
        timesheet::keepShiftSheetDay(db.conn, before.integer("w_id"), shiftNo, day);
}

bool deleteRecord(StepDb db, int recordId)
{
    const Rows rec(db, QStringLiteral("select w_id, smena, data, o_id, id_doc_item, ok, id_gds_use from "
                                      "accounts_dep.smena where id=%1 for update").arg(recordId));
    if (rec.empty() || rec.text("ok") == QLatin1String("ok"))
        return false;
    // The crew's shares are part of the record's output.
    const Rows all(db, QStringLiteral("select id, w_id, kol_vo from accounts_dep.smena where id=%1 or "
                                      "id_smena_main=%1 for update").arg(recordId));
    double total = 0;
    QList<int> workers;
    for (int i = 0; i < all.count(); ++i) {
        total += all.number("kol_vo", i);
        if (!workers.contains(all.integer("w_id", i)))
            workers << all.integer("w_id", i);
    }
    const int lineId = rec.integer("id_doc_item");
    const Rows line(db, QStringLiteral("select a.state, coalesce(a.id_ral, 0) as id_ral, ii.massa, ii.ral_cons from "
                                       "mnf_app.app_spec a join cmn_inventory_items.inventory_items ii on ii.id = "
                                       "a.id_ii where a.id=%1 for update of a").arg(lineId));
    const Rows operation(db, QStringLiteral(
        "select t.done, t.orderby, upper(trim(ot.s_caption)) = 'ПОКРАСКА' as painting from "
        "mnf_proc_tech.tp_operation t join mnf_operation.operation o on o.id = t.operation_id join "
        "mnf_operation.operation_type ot on ot.id = o.id_type where t.app_spec_id=%1 and t.operation_id=%2 "
        "order by t.orderby limit 1 for update of t").arg(lineId).arg(rec.integer("o_id")));
    // The pieces the record counted on its own line: output beyond the
    // order was counted on a surplus line of its own. Those pieces lose
    // their record: the surplus line made for them loses its work as well
    // (see production::clearSurplusWork), before any stock row is touched,
    // as every step locks lines before stock rows.
    const double onLine = operation.empty() ? total : std::min(total, operation.number("done"));
    if (roundHalfEven(total - onLine, 4) > 0)
        production::clearSurplusWork(db, lineId);
    // What the record's save took goes back: the material at the route's
    // first operation, the paint at painting, each to the warehouses of the
    // line's issue, so that the pieces can be recorded again.
    if (!operation.empty() && !line.empty()) {
        if (operation.integer("orderby") == 1)
            giveBackIssued(db, rec.integer("id_gds_use"), lineId, takenBefore(db, lineId, false),
                           onLine * line.number("massa"));
        if (operation.flag("painting") && line.integer("id_ral") > 0)
            giveBackIssued(db, line.integer("id_ral"), lineId, takenBefore(db, lineId, true),
                           onLine * line.number("ral_cons"));
    }
    db.conn.execute(QStringLiteral("UPDATE mnf_proc_tech.tp_operation SET done=done-%1 WHERE app_spec_id=%2 and "
                                   "operation_id=%3").arg(db.dec(onLine)).arg(lineId).arg(rec.integer("o_id")));
    // The line's done counts the pieces through the operation now being
    // recorded: after the deletion that is the first unfinished operation of
    // the route again (a finished line goes back to production). Without a
    // route the line's count just falls.
    const Rows next(db, QStringLiteral("select done from mnf_proc_tech.tp_operation where app_spec_id=%1 and cnt > done "
                                       "order by orderby limit 1").arg(lineId));
    if (!next.empty())
        db.conn.execute(QStringLiteral("UPDATE mnf_app.app_spec SET done=%1, state=case when state=3 then 2 else state "
                                       "end WHERE id=%2").arg(db.dec(next.text("done"))).arg(lineId));
    else if (!line.empty())
        db.conn.execute(QStringLiteral("UPDATE mnf_app.app_spec SET done=greatest(done-%1, 0) WHERE id=%2")
                            .arg(db.dec(total)).arg(lineId));
    db.conn.execute(QStringLiteral("delete from accounts_dep.smena_gds_use where id_smena in (select id from "
                                   "accounts_dep.smena where id=%1 or id_smena_main=%1)").arg(recordId));
    db.conn.execute(QStringLiteral("delete from accounts_dep.person_temp where id_smena=%1").arg(recordId));
    db.conn.execute(QStringLiteral("delete from accounts_dep.smena where id_smena_main=%1").arg(recordId));
    db.conn.execute(QStringLiteral("delete from accounts_dep.smena where id=%1").arg(recordId));
    const QDate day = QDate::fromString(rec.text("data"), Qt::ISODate);
    for (int w : workers)
        timesheet::keepShiftSheetDay(db.conn, w, rec.integer("smena"), day);
    return true;
}

bool hasMaterialUse(StepDb db, int recordId)
{
    const Rows used(db, QStringLiteral("select count(id) as id_cnt from accounts_dep.smena_gds_use sgu where "
                                       "sgu.id_smena = %1").arg(recordId));
    return used.integer("id_cnt") > 0;
}

bool acceptRecord(StepDb db, int recordId)
{
    const Rows rec(db, QStringLiteral("select ok from accounts_dep.smena where id=%1 for update").arg(recordId));
    if (rec.empty() || rec.text("ok") == QLatin1String("ok"))
        return true;
    if (!hasMaterialUse(db, recordId))
        return false;
    db.conn.query(QStringLiteral("select accounts_dep.smena__accept_row_hwo(%1)").arg(recordId));
    return true;
}

} // namespace shift
