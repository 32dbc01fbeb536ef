#include "steps/shift_record.h"

#include "steps/production.h"
#include "steps/stock.h"
#include "steps/time_sheet.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <memory>

namespace steps {


namespace {

using data::refuse;
using data::roundHalfEven;
using data::Rows;
using data::StepDb;
using P = std::pair<QString, QVariant>;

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
    if (warehouseId == 0 || !steps::takeReserved(db, {warehouseId, itemId, 0}, db.dec(amount)))
        refuse(shortMessage);
}

// Gives back to a warehouse's stock row (colour 0, as taken) what a shift
// record took: on hand and reserved rise together, so the issue is open
// again for the pieces to be recorded anew.
void giveBackToStock(StepDb db, int itemId, int warehouseId, double amount)
{
    if (warehouseId == 0 || roundHalfEven(amount, 4) <= 0)
        return;
    steps::giveBackReserved(db, {warehouseId, itemId, 0}, db.dec(amount));
}

// Takes amount of an item issued for a line from the warehouses of the
// issue, each its part, after `already` was taken by earlier records.
void takeIssued(StepDb db, int itemId, int lineId, double already, double amount, const QString &shortMessage)
{
    if (roundHalfEven(amount, 4) <= 0)
        return;
    const QList<IssuedPart> portions =
        portionsOf(issuedParts(db, itemId, lineId), already, amount);
    if (portions.isEmpty())
        refuse(shortMessage);
    for (const IssuedPart &p : portions)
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
                         "where a.id = :line group by ii.ral_cons")
        : QStringLiteral("select coalesce(sum(t.done), 0) * ii.massa as taken from mnf_app.app_spec a "
                         "join cmn_inventory_items.inventory_items ii on ii.id = a.id_ii "
                         "left join mnf_proc_tech.tp_operation t on t.app_spec_id = a.id and t.orderby = 1 "
                         "where a.id = :line group by ii.massa");
    return db.rows(sql, {P{QStringLiteral("line"), lineId}}).number("taken");
}

// Gives back amount of an item that the line's records took, from the parts
// taken last: after it the line's route has taken `taken` - amount, and the
// parts are used up again in their order (see takeIssued).
void giveBackIssued(StepDb db, int itemId, int lineId, double taken, double amount)
{
    if (roundHalfEven(amount, 4) <= 0)
        return;
    const QList<IssuedPart> portions =
        portionsOf(issuedParts(db, itemId, lineId), taken - amount, amount);
    for (const IssuedPart &p : portions)
        giveBackToStock(db, itemId, p.warehouse, p.quantity);
}

// Material of the operation's process for qty pieces: the material item,
// the product mass and the paint norm times the quantity.
Rows materialOf(StepDb db, int operationId, const QString &qty)
{
    return db.rows(QStringLiteral(
        "select ii.id as id_gds, (select ii1.massa*cast(:q as numeric) from cmn_inventory_items.inventory_items ii1 "
        "where ii1.id = pt.id_inventory_items)::t_money as massa, (select ral_cons*cast(:q as numeric) from "
        "cmn_inventory_items.inventory_items ii1 where ii1.id = pt.id_inventory_items)::t_money as ral_cons from "
        "mnf_operation.operation o, mnf_proc_tech.proc_tech pt, cmn_inventory_items.inventory_items ii where "
        "o.id_proc_tech = pt.id and o.id = :op and ii.id = pt.id_gds"),
                   {P{QStringLiteral("q"), qty}, P{QStringLiteral("op"), operationId}});
}

void addDone(StepDb db, int lineId, int tpId, int operationId, double qty)
{
    const QString q = db.dec(qty);
    db.run(QStringLiteral("UPDATE mnf_app.app_spec SET done=done+cast(:q as numeric) WHERE id=:line"),
           {P{QStringLiteral("q"), q}, P{QStringLiteral("line"), lineId}});
    db.run(QStringLiteral("UPDATE mnf_proc_tech.tp_operation SET done=done+cast(:q as numeric) WHERE app_spec_id=:line "
                          "and tp_id=:tp and operation_id=:op"),
           {P{QStringLiteral("q"), q}, P{QStringLiteral("line"), lineId}, P{QStringLiteral("tp"), tpId},
            P{QStringLiteral("op"), operationId}});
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
    const Rows line = db.lock(QStringLiteral("select cnt - done as cnt_done, state from mnf_app.app_spec where id=:line"),
                              {P{QStringLiteral("line"), r.requestLineId}});
    if (line.empty() || line.integer("state") != 2
        || roundHalfEven(line.number("cnt_done") - r.needQty, 4) != 0)
        refuse(kLineChanged);
    const Rows operation = db.lock(QStringLiteral("select cnt - done as open from mnf_proc_tech.tp_operation where "
                                                  "app_spec_id=:line and tp_id=:tp and operation_id=:op"),
                                   {P{QStringLiteral("line"), r.requestLineId}, P{QStringLiteral("tp"), r.tpId},
                                    P{QStringLiteral("op"), r.operationId}});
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
        const IssueOutcome issued = issueToProduction(db, *r.surplusIssue);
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
        db.run(QStringLiteral(
            "INSERT INTO mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, done, cnt, orderby) "
            "select cast(:surplus as integer), t.tp_id, t.operation_id, case when t.orderby < cur.orderby then "
            "cast(:s as numeric) else 0 end, cast(:s as numeric), t.orderby "
            "from mnf_proc_tech.tp_operation t, mnf_proc_tech.tp_operation cur where t.app_spec_id = :line and "
            "cur.app_spec_id = :line and cur.tp_id = :tp and cur.operation_id = :op and not exists (select 1 from "
            "mnf_proc_tech.tp_operation x where x.app_spec_id = cast(:surplus as integer))"),
               {P{QStringLiteral("surplus"), saved.surplusLineId}, P{QStringLiteral("s"), s},
                P{QStringLiteral("line"), r.requestLineId}, P{QStringLiteral("tp"), r.tpId},
                P{QStringLiteral("op"), r.operationId}});
        addDone(db, saved.surplusLineId, r.tpId, r.operationId, saved.surplusQty);
        addDone(db, r.requestLineId, r.tpId, r.operationId, r.needQty);
    } else {
        addDone(db, r.requestLineId, r.tpId, r.operationId, r.qty);
    }

    // A line done with this operation: finished when no route operation is
    // left, else its count starts again for the next operation.
    const Rows left = db.rows(QStringLiteral("SELECT sum(as1.cnt-as1.done) as cnt_done FROM mnf_app.app_spec as1 "
                                             "where id = :line"),
                              {P{QStringLiteral("line"), r.requestLineId}});
    if (left.number("cnt_done") <= 0) {
        const Rows unfinished = db.rows(QStringLiteral("select count(*) as n from mnf_proc_tech.tp_operation to2 where "
                                                       "to2.app_spec_id = :line and to2.cnt > to2.done"),
                                        {P{QStringLiteral("line"), r.requestLineId}});
        // Both texts are fixed here; only the line is a value.
        const QString set = unfinished.integer("n") == 0 ? QStringLiteral("state=3") : QStringLiteral("done=0");
        const QString update = QStringLiteral("UPDATE mnf_app.app_spec SET %1 WHERE id=:line").arg(set);
        db.run(update, {P{QStringLiteral("line"), r.requestLineId}});
        if (r.surplus())
            db.run(update, {P{QStringLiteral("line"), saved.surplusLineId}});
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

    const Rows inserted = db.rows(QStringLiteral(
        "insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod,ok, "
        "prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) values(:worker, :product, :op, :price, "
        ":qty, :defects, :day, :shift, :colour, :hours, now(), 'no', 0, :doc, :line, 0, :material, 0) returning id"),
        {P{QStringLiteral("worker"), r.workerId}, P{QStringLiteral("product"), r.productId},
         P{QStringLiteral("op"), r.operationId}, P{QStringLiteral("price"), priceText(r.price)},
         P{QStringLiteral("qty"), qty}, P{QStringLiteral("defects"), r.defects}, P{QStringLiteral("day"), r.date},
         P{QStringLiteral("shift"), r.shiftNo}, P{QStringLiteral("colour"), r.colourCode},
         P{QStringLiteral("hours"), r.hours}, P{QStringLiteral("doc"), r.requestDocId},
         P{QStringLiteral("line"), r.requestLineId}, P{QStringLiteral("material"), saved.materialItemId}});
    saved.recordId = inserted.integer("id");
    steps::keepShiftSheetDay(db, r.workerId, r.shiftNo, r.date);
    return saved;
}

void changeRecord(StepDb db, int recordId, int workerId, int hours)
{
    const Rows before = db.lock(QStringLiteral("select w_id, smena, data from accounts_dep.smena where id=:rec"),
                                {P{QStringLiteral("rec"), recordId}});
    if (before.empty())
        refuse(QStringLiteral("Запись удалена на другом рабочем месте."));
    db.run(QStringLiteral("update accounts_dep.SMENA set w_id=:worker, time=:hours, vvod=now() where id=:rec"),
           {P{QStringLiteral("worker"), workerId}, P{QStringLiteral("hours"), hours}, P{QStringLiteral("rec"), recordId}});
    const int shiftNo = before.integer("smena");
    const QDate day = QDate::fromString(before.text("data"), Qt::ISODate);
    steps::keepShiftSheetDay(db, workerId, shiftNo, day);
    if (before.integer("w_id") != workerId)
        steps::keepShiftSheetDay(db, before.integer("w_id"), shiftNo, day);
}

bool deleteRecord(StepDb db, int recordId)
{
    const Rows rec = db.lock(QStringLiteral("select w_id, smena, data, o_id, id_doc_item, ok, id_gds_use from "
                                            "accounts_dep.smena where id=:rec"),
                             {P{QStringLiteral("rec"), recordId}});
    if (rec.empty() || rec.text("ok") == QLatin1String("ok"))
        return false;
    // The crew's shares are part of the record's output.
    const Rows all = db.lock(QStringLiteral("select id, w_id, kol_vo from accounts_dep.smena where id=:rec or "
                                            "id_smena_main=:rec"),
                             {P{QStringLiteral("rec"), recordId}});
    double total = 0;
    QList<int> workers;
    for (int i = 0; i < all.count(); ++i) {
        total += all.number("kol_vo", i);
        if (!workers.contains(all.integer("w_id", i)))
            workers << all.integer("w_id", i);
    }
    const int lineId = rec.integer("id_doc_item");
    const Rows line = db.lock(QStringLiteral("select a.state, coalesce(a.id_ral, 0) as id_ral, ii.massa, ii.ral_cons "
                                             "from mnf_app.app_spec a join cmn_inventory_items.inventory_items ii on "
                                             "ii.id = a.id_ii where a.id=:line for update of a"),
                              {P{QStringLiteral("line"), lineId}});
    const Rows operation = db.lock(QStringLiteral(
        "select t.done, t.orderby, upper(trim(ot.s_caption)) = 'ПОКРАСКА' as painting from "
        "mnf_proc_tech.tp_operation t join mnf_operation.operation o on o.id = t.operation_id join "
        "mnf_operation.operation_type ot on ot.id = o.id_type where t.app_spec_id=:line and t.operation_id=:op "
        "order by t.orderby limit 1 for update of t"),
                                   {P{QStringLiteral("line"), lineId}, P{QStringLiteral("op"), rec.value("o_id")}});
    // The pieces the record counted on its own line: output beyond the
    // order was counted on a surplus line of its own. Those pieces lose
    // their record: the surplus line made for them loses its work as well
    // (see clearSurplusWork), before any stock row is touched,
    // as every step locks lines before stock rows.
    const double onLine = operation.empty() ? total : std::min(total, operation.number("done"));
    if (roundHalfEven(total - onLine, 4) > 0)
        clearSurplusWork(db, lineId);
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
    db.run(QStringLiteral("UPDATE mnf_proc_tech.tp_operation SET done=done-cast(:q as numeric) WHERE app_spec_id=:line "
                          "and operation_id=:op"),
           {P{QStringLiteral("q"), db.dec(onLine)}, P{QStringLiteral("line"), lineId},
            P{QStringLiteral("op"), rec.value("o_id")}});
    // The line's done counts the pieces through the operation now being
    // recorded: after the deletion that is the first unfinished operation of
    // the route again (a finished line goes back to production). Without a
    // route the line's count just falls.
    const Rows next = db.rows(QStringLiteral("select done from mnf_proc_tech.tp_operation where app_spec_id=:line and "
                                             "cnt > done order by orderby limit 1"),
                              {P{QStringLiteral("line"), lineId}});
    if (!next.empty())
        db.run(QStringLiteral("UPDATE mnf_app.app_spec SET done=cast(:done as numeric), state=case when state=3 then 2 "
                              "else state end WHERE id=:line"),
               {P{QStringLiteral("done"), db.dec(next.text("done"))}, P{QStringLiteral("line"), lineId}});
    else if (!line.empty())
        db.run(QStringLiteral("UPDATE mnf_app.app_spec SET done=greatest(done-cast(:q as numeric), 0) WHERE id=:line"),
               {P{QStringLiteral("q"), db.dec(total)}, P{QStringLiteral("line"), lineId}});
    const data::Params rec_ = {P{QStringLiteral("rec"), recordId}};
    db.run(QStringLiteral("delete from accounts_dep.smena_gds_use where id_smena in (select id from "
                          "accounts_dep.smena where id=:rec or id_smena_main=:rec)"), rec_);
    db.run(QStringLiteral("delete from accounts_dep.person_temp where id_smena=:rec"), rec_);
    db.run(QStringLiteral("delete from accounts_dep.smena where id_smena_main=:rec"), rec_);
    db.run(QStringLiteral("delete from accounts_dep.smena where id=:rec"), rec_);
    const QDate day = QDate::fromString(rec.text("data"), Qt::ISODate);
    for (int w : workers)
        steps::keepShiftSheetDay(db, w, rec.integer("smena"), day);
    return true;
}

bool hasMaterialUse(StepDb db, int recordId)
{
    const Rows used = db.rows(QStringLiteral("select count(id) as id_cnt from accounts_dep.smena_gds_use sgu where "
                                             "sgu.id_smena = :rec"),
                              {P{QStringLiteral("rec"), recordId}});
    return used.integer("id_cnt") > 0;
}

bool acceptRecord(StepDb db, int recordId)
{
    const Rows rec = db.lock(QStringLiteral("select ok from accounts_dep.smena where id=:rec"),
                             {P{QStringLiteral("rec"), recordId}});
    if (rec.empty() || rec.text("ok") == QLatin1String("ok"))
        return true;
    if (!hasMaterialUse(db, recordId))
        return false;
    db.rows(QStringLiteral("select accounts_dep.smena__accept_row_hwo(:rec)"), {P{QStringLiteral("rec"), recordId}});
    return true;
}



double materialUsed(data::StepDb db, int recordId, int itemId)
{
    return db.rows(QStringLiteral("select sum(f_qty_use) as sum_qty_use from accounts_dep.smena_gds_use sgu where "
                                  "sgu.id_smena = :rec and id_gds_use = :item"),
                   {{QStringLiteral("rec"), recordId}, {QStringLiteral("item"), itemId}})
        .number("sum_qty_use");
}

void addMaterialUse(data::StepDb db, int recordId, int itemId, double use, double norm)
{
    const QString tooMuch = QStringLiteral("Расход ТМЦ не может быть больше остатка по партии!");
    if (db.lock(QStringLiteral("select id from accounts_dep.smena where id = :rec"), {{QStringLiteral("rec"), recordId}})
            .empty())
        data::refuse(QStringLiteral("Запись удалена на другом рабочем месте."));
    if (data::roundHalfEven(materialUsed(db, recordId, itemId) + use - norm, 4) > 0)
        data::refuse(tooMuch);
    db.run(QStringLiteral("insert into accounts_dep.smena_gds_use(id_smena, id_gds_use, f_qty_use) "
                          "values(:rec, :item, cast(:use as numeric))"),
           {{QStringLiteral("rec"), recordId}, {QStringLiteral("item"), itemId}, {QStringLiteral("use"), db.dec(use)}});
}

int addCrewMember(StepDb db, int recordId, int personId)
{
    return db.rows(QStringLiteral("insert into accounts_dep.person_temp(id_smena, id_person) values(:rec, :person) "
                                  "returning id"),
                   {P{QStringLiteral("rec"), recordId}, P{QStringLiteral("person"), personId}})
        .integer("id");
}

void removeCrewRows(StepDb db, const QList<int> &crewRowIds)
{
    if (crewRowIds.isEmpty())
        return;
    QStringList ids;
    for (int id : crewRowIds)
        ids << QString::number(id);
    db.run(QStringLiteral("delete from accounts_dep.person_temp where id = any(cast(:ids as integer[]))"),
           {P{QStringLiteral("ids"), QStringLiteral("{%1}").arg(ids.join(u','))}});
}

void divideAmongCrew(StepDb db, int recordId)
{
    db.rows(QStringLiteral("select accounts_dep.divide_between_person(:rec)"), {P{QStringLiteral("rec"), recordId}});
}

} // namespace steps
