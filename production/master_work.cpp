#include "production/master_work.h"

#include "steps/stock.h"
#include "steps/time_sheet.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace production {

namespace {

using data::isShort;
using data::refuse;
using data::roundHalfEven;
using data::StepDb;

using data::Rows;
using P = std::pair<QString, QVariant>;

// A date to bind: a request without one gives NULL, as the column holds it.
QVariant day(const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); }

data::Note error(const QString &text) { return {text, QStringLiteral("Ошибка"), 16}; }
data::Note done(const QString &text) { return {text, QStringLiteral("Сообщение"), 64}; }

// A line as the master's list shows it, read again after the line was locked.
struct MasterLine {
    int id = 0;
    int idIi = 0;
    int idGds = 0;
    int idTypeGds = 0;
    int idRal = 0;
    int idAppDoc = 0;
    int idJurPerson = 0;
    int idPerson = 0;
    QString gdsNeedText;
    QString ralNeedText;
    QString massaGdsText;
    double gdsNeed = 0;
    double ralNeed = 0;         // 0 for a line without colour
    QDate dMnf;
    QDate dOut;
};

MasterLine readMasterLine(StepDb db, int lineId)
{
    const Rows r = db.rows(QStringLiteral("select * from mnf_app.v_app_spec55 where id = :line"),
                           {P{QStringLiteral("line"), lineId}});
    MasterLine l;
    if (r.empty())
        return l;
    l.id = lineId;
    l.idIi = r.integer("id_ii");
    l.idGds = r.integer("id_gds");
    l.idTypeGds = r.integer("id_type_gds");
    l.idRal = r.integer("id_ral");
    l.idAppDoc = r.integer("id_app_doc");
    l.idJurPerson = r.integer("id_jur_person");
    l.idPerson = r.integer("id_person");
    l.gdsNeedText = r.text("gds_need");
    l.massaGdsText = r.text("massa_gds");
    l.gdsNeed = r.number("gds_need");
    // A line without colour needs no paint, whatever its product's norm.
    l.ralNeedText = l.idRal != 0 ? r.text("ral_need") : QStringLiteral("0");
    l.ralNeed = l.idRal != 0 ? r.number("ral_need") : 0;
    l.dMnf = QDate::fromString(r.text("d_mnf").left(10), Qt::ISODate);
    l.dOut = QDate::fromString(r.text("d_out").left(10), Qt::ISODate);
    return l;
}

// A stock row of an item production reserves on: its warehouse and what is
// free there when it was locked.
struct StockRow {
    int warehouse = 0;
    double free = 0;
};

// The stock rows of an item that production reserves on, locked for the
// rest of the action (see steps::colourlessRows): material and paint have no
// colour, so only the rows of colour 0 are reserved on and counted as free.
QList<StockRow> lockStock(StepDb db, int itemId)
{
    QList<StockRow> rows;
    for (const steps::StockRow &row : steps::colourlessRows(db, itemId, true))
        rows.append({row.warehouse, row.free()});
    return rows;
}

double freeOf(const QList<StockRow> &rows)
{
    double sum = 0;
    for (const StockRow &s : rows)
        sum += s.free;
    return sum;
}

// Reserves need on the item's stock rows: all of it on the row with the
// most free stock when that row covers it, else each row up to its free
// balance, largest first. The free stock falls by exactly the need either
// way. Returns what each warehouse took, a warehouse once.
QList<IssuedPart> spreadReserve(StepDb db, int itemId, QList<StockRow> rows, double need, const QString &needText,
                                const QString &shortMessage)
{
    QList<IssuedPart> parts;
    if (rows.isEmpty() || need <= 0)
        return parts;
    std::stable_sort(rows.begin(), rows.end(), [](const StockRow &a, const StockRow &b) { return a.free > b.free; });
    auto add = [&](const StockRow &row, const QString &qty, double amount) {
        if (!steps::reserve(db, {row.warehouse, itemId, 0}, qty))
            refuse(shortMessage);
        for (IssuedPart &p : parts)
            if (p.warehouse == row.warehouse) {
                p.quantity += amount;
                return;
            }
        parts.append({row.warehouse, amount});
    };
    if (!isShort(need, rows.first().free)) {
        add(rows.first(), db.dec(needText), need);
        return parts;
    }
    double remaining = need;
    for (const StockRow &s : rows) {
        if (s.free <= 0 || remaining <= 0)
            break;
        const bool last = !isShort(remaining, s.free);
        const double take = last ? remaining : s.free;
        add(s, db.dec(take), take);
        remaining = last ? 0 : remaining - take;
    }
    // What rounding left over (at most half of the fourth decimal).
    if (remaining > 0)
        add(rows.first(), db.dec(remaining), remaining);
    return parts;
}

void specOutInsert(StepDb db, int item, const QString &qty, const QString &price, const MasterLine &l, int warehouse)
{
    db.run(QStringLiteral("INSERT INTO stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, d_datetime, accept, "
                          "id_app_doc, id_app_spec, id_stock) VALUES(:item, 0, cast(:q as numeric), "
                          "cast(:price as numeric), now()::t_datetime, false, :doc, :line, :stock)"),
           {P{QStringLiteral("item"), item}, P{QStringLiteral("q"), db.dec(qty)},
            P{QStringLiteral("price"), db.dec(price.isEmpty() ? QStringLiteral("0") : price)},
            P{QStringLiteral("doc"), l.idAppDoc}, P{QStringLiteral("line"), l.id}, P{QStringLiteral("stock"), warehouse}});
}

// One issue row for each warehouse that took a part: the whole need's text
// when one warehouse took it all, else each part's quantity.
void insertIssueRows(StepDb db, int item, const QString &needText, const QString &price, const MasterLine &l,
                     const QList<IssuedPart> &parts)
{
    for (const IssuedPart &p : parts)
        specOutInsert(db, item, parts.size() == 1 ? needText : db.dec(p.quantity), price, l, p.warehouse);
}

void reserveCovered(StepDb db, const MasterLine &l, const QList<StockRow> &material, const QList<StockRow> &paint)
{
    if (l.gdsNeed == 0)
        refuse(QStringLiteral("Потребность ТМЦ не может быть 0"));
    if (l.ralNeed == 0 && l.idRal != 0)
        refuse(QStringLiteral("Потребность краски не может быть 0"));
    const Rows procTech = db.rows(QStringLiteral("SELECT pt.*, s.price, ii.marka, ii.id_type FROM mnf_proc_tech.proc_tech pt "
                                                 "left join stk_stocks.stock s on  s.id_ii = pt.id_gds left join "
                                                 "cmn_inventory_items.inventory_items ii on  ii.id=pt.id_gds where "
                                                 "pt.id_inventory_items = :product order by pt.id, s.id"),
                                  {P{QStringLiteral("product"), l.idIi}});
    if (procTech.empty())
        refuse(QStringLiteral("Техпроцесс не найден!"));

    const QList<IssuedPart> materialParts = spreadReserve(db, l.idGds, material, l.gdsNeed, l.gdsNeedText,
                                                          QStringLiteral("Недостаточно ТМЦ!"));
    insertIssueRows(db, procTech.integer("id_gds"), l.massaGdsText, procTech.text("price"), l, materialParts);
    if (l.idRal > 0) {
        const QList<IssuedPart> paintParts = spreadReserve(db, l.idRal, paint, l.ralNeed, l.ralNeedText,
                                                           QStringLiteral("Недостаточно краски!"));
        const Rows price = db.rows(QStringLiteral("SELECT s.price FROM stk_stocks.stock s  where s.id_ii = :item "
                                                  "order by s.id"),
                                   {P{QStringLiteral("item"), l.idRal}});
        insertIssueRows(db, l.idRal, l.ralNeedText, price.text("price"), l, paintParts);
    }
    db.run(QStringLiteral("UPDATE mnf_app.app_spec SET accept=true, state=1 WHERE id = :line"),
           {P{QStringLiteral("line"), l.id}});
}

// The line's own purchase request, created when it has none yet.
int linePurchaseRequest(StepDb db, const MasterLine &l)
{
    const Rows existing = db.rows(QStringLiteral("select pd.id from stk_purchase.purchase_doc pd where "
                                                 "pd.id_app_spec = :line order by pd.id"),
                                  {P{QStringLiteral("line"), l.id}});
    if (!existing.empty())
        return existing.integer("id");
    return db.rows(QStringLiteral("INSERT INTO stk_purchase.purchase_doc(id_person, d_in, id_app_doc, id_app_spec)"
                                  "VALUES(:person, :day, :doc, :line) returning id"),
                   {P{QStringLiteral("person"), l.idPerson}, P{QStringLiteral("day"), day(l.dMnf)},
                    P{QStringLiteral("doc"), l.idAppDoc}, P{QStringLiteral("line"), l.id}})
        .integer("id");
}

void addPurchase(StepDb db, const MasterLine &l, int itemId, double shortfall)
{
    const int request = linePurchaseRequest(db, l);
    db.run(QStringLiteral("INSERT INTO stk_purchase.purchase_spec(id_gds, cnt, id_purchase_doc, cnt_need, "
                          "id_app_spec)VALUES(:item, cast(:q as numeric), :request, cast(:q as numeric), :line)"),
           {P{QStringLiteral("item"), itemId}, P{QStringLiteral("q"), db.dec(shortfall)},
            P{QStringLiteral("request"), request}, P{QStringLiteral("line"), l.id}});
}

void blanksRequest(StepDb db, const MasterLine &l, double shortfall, QList<data::Note> &notes)
{
    if (!db.rows(QStringLiteral("select * from mnf_app.app_doc ad where ad.id_app_spec = :line"),
                 {P{QStringLiteral("line"), l.id}})
             .empty()) {
        notes.append(error(QStringLiteral("Заявка на производство заготовок уже создана")));
        return;
    }
    const data::Params blank = {P{QStringLiteral("blank"), l.idGds}};
    const Rows blankProcess = db.rows(QStringLiteral("select pt.*, ii.massa from mnf_proc_tech.proc_tech pt, "
                                                     "cmn_inventory_items.inventory_items ii where pt.id_inventory_items = "
                                                     ":blank and ii.id = pt.id_inventory_items order by pt.id"), blank);
    if (blankProcess.empty()) {
        notes.append(error(QStringLiteral("Нет ТП для производства заготовок")));
        return;
    }
    const Rows blankCost = db.rows(QStringLiteral("select ii.cost_price from cmn_inventory_items.inventory_items ii "
                                                  "where ii.id = :blank"), blank);
    const int child = db.rows(QStringLiteral("INSERT INTO mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out, "
                                             "id_app_doc, id_app_spec)VALUES(:customer, :person, :d_mnf, :d_out, :doc, "
                                             ":line) returning id"),
                              {P{QStringLiteral("customer"), l.idJurPerson}, P{QStringLiteral("person"), l.idPerson},
                               P{QStringLiteral("d_mnf"), day(l.dMnf)}, P{QStringLiteral("d_out"), day(l.dOut)},
                               P{QStringLiteral("doc"), l.idAppDoc}, P{QStringLiteral("line"), l.id}})
                          .integer("id");
    db.run(QStringLiteral("INSERT INTO mnf_app.app_spec(id_ii, cnt, id_app_doc, id_ral, id_gds, price, "
                          "cost_price)VALUES(:blank, cast(:q as numeric), :doc, 0, :gds, 0, cast(:cost as numeric))"),
           {P{QStringLiteral("blank"), l.idGds}, P{QStringLiteral("q"), db.dec(shortfall)},
            P{QStringLiteral("doc"), child}, P{QStringLiteral("gds"), blankProcess.integer("id_gds")},
            P{QStringLiteral("cost"), db.dec(blankCost.text("cost_price"))}});
    notes.append(done(QStringLiteral("Создана заявка на производство заготовок")));
}

QList<data::Note> requestShortfall(StepDb db, const MasterLine &l, double freeMaterial, double freePaint)
{
    QList<data::Note> notes;
    const double materialShort = roundHalfEven(l.gdsNeed - freeMaterial, 4);
    const double paintShort = roundHalfEven(l.ralNeed - freePaint, 4);
    if (materialShort > 0) {
        if (l.idTypeGds != 0) {
            blanksRequest(db, l, materialShort, notes);
        } else if (purchaseRequested(db, l.id, l.idGds)) {
            notes.append(error(QStringLiteral("Заявка на закупку МТР уже создана")));
        } else {
            addPurchase(db, l, l.idGds, materialShort);
            notes.append(done(QStringLiteral("Создана заявка на закупку МТР")));
        }
    }
    if (paintShort > 0 && l.idRal > 0) {
        if (purchaseRequested(db, l.id, l.idRal)) {
            notes.append(error(QStringLiteral("Заявка на закупку краски уже создана")));
        } else {
            addPurchase(db, l, l.idRal, paintShort);
            notes.append(done(QStringLiteral("Создана заявка на закупку краски")));
        }
    }
    return notes;
}

} // namespace

WholeLineOutcome reserveWholeLine(StepDb db, int lineId)
{
    // The line first, then the stock rows of its material and colour: the
    // order every reservation takes, so workstations queue, never deadlock.
    const Rows current = db.lock(QStringLiteral("select accept from mnf_app.app_spec where id = :line"),
                                 {P{QStringLiteral("line"), lineId}});
    if (current.empty())
        refuse(QStringLiteral("Строка заявки не найдена: её удалили на другом рабочем месте."));
    if (current.flag("accept"))
        refuse(QStringLiteral("Позиция уже в работе!"));
    const MasterLine l = readMasterLine(db, lineId);
    const QList<StockRow> material = lockStock(db, l.idGds);
    const QList<StockRow> paint = l.idRal != 0 ? lockStock(db, l.idRal) : QList<StockRow>{};
    const double freeMaterial = freeOf(material);
    const double freePaint = freeOf(paint);
    if (!isShort(l.gdsNeed, freeMaterial) && !isShort(l.ralNeed, freePaint)) {
        reserveCovered(db, l, material, paint);
        return {true, {}};
    }
    return {false, requestShortfall(db, l, freeMaterial, freePaint)};
}

bool mayClearWork(int acceptStock) { return acceptStock != 2; }

namespace {

// Clears one line's work (see clearLineWork), the line locked and known to
// be clearable.
void clearOneLine(StepDb db, int lineId)
{
    // Who worked on the line, in which shift and on which day: their time
    // sheet is set again once the records are gone.
    const data::Params line = {P{QStringLiteral("line"), lineId}};
    const Rows records = db.lock(QStringLiteral("SELECT s.w_id, s.smena, s.data FROM accounts_dep.smena s where "
                                                "s.id_doc_item = :line order by s.id"), line);
    std::set<std::tuple<int, int, QDate>> days;
    for (int i = 0; i < records.count(); ++i)
        days.insert({records.integer("w_id", i), records.integer("smena", i),
                     QDate::fromString(records.text("data", i).left(10), Qt::ISODate)});

    // What the line's route took goes back where it came from: its material
    // with the pieces done at the first operation (product mass), its paint
    // with the pieces done at painting (paint norm), each to the warehouses
    // of the line's issue in count and reserve. The route's counts are the
    // measure, not the records: a record of output beyond the order holds
    // the surplus line's pieces too, whose material is the surplus line's.
    const Rows taken = db.rows(QStringLiteral(
        "select so.id_gds as item, coalesce((select sum(t.done) from mnf_proc_tech.tp_operation t where "
        "t.app_spec_id = a.id and t.orderby = 1), 0) * ii.massa as qty from mnf_app.app_spec a "
        "join cmn_inventory_items.inventory_items ii on ii.id = a.id_ii "
        "join (select distinct id_gds, id_app_spec from stk_stocks.spec_out where coalesce(id_stock_out, 0) = 0) so "
        "on so.id_app_spec = a.id and so.id_gds is distinct from a.id_ral where a.id = :line "
        "union all "
        "select a.id_ral, coalesce((select sum(t.done) from mnf_proc_tech.tp_operation t join "
        "mnf_operation.operation o on o.id = t.operation_id join mnf_operation.operation_type ot on ot.id = o.id_type "
        "where t.app_spec_id = a.id and upper(trim(ot.s_caption)) = 'ПОКРАСКА'), 0) * ii.ral_cons from "
        "mnf_app.app_spec a join cmn_inventory_items.inventory_items ii on ii.id = a.id_ii "
        "where a.id = :line and coalesce(a.id_ral, 0) > 0"), line);
    for (int i = 0; i < taken.count(); ++i) {
        const double qty = taken.number("qty", i);
        if (roundHalfEven(qty, 4) <= 0)
            continue;
        const int item = taken.integer("item", i);
        // Each warehouse gets back its part of the issue, in the order the
        // records took them; an issue row without a warehouse took nothing
        // from any stock row. Material and paint lie in the rows of colour 0.
        for (const IssuedPart &p : portionsOf(issuedParts(db, item, lineId), 0, qty)) {
            if (p.warehouse == 0)
                continue;
            steps::giveBackReserved(db, {p.warehouse, item, 0}, db.dec(p.quantity));
        }
    }

    // A line still before production keeps its state; a made one goes back
    // to production.
    db.run(QStringLiteral("UPDATE mnf_app.app_spec SET done=0, state=case when state >= 2 then 2 else state "
                          "end WHERE id = :line"), line);
    db.run(QStringLiteral("UPDATE mnf_proc_tech.tp_operation SET done=0 WHERE app_spec_id = :line"), line);
    db.run(QStringLiteral("delete from accounts_dep.smena where id_doc_item = :line"), line);
    for (const auto &[worker, shift, date] : days)
        if (date.isValid())
            steps::keepShiftSheetDay(db, worker, shift, date);
}

} // namespace

int clearSurplusWork(StepDb db, int lineId)
{
    const Rows surplus = db.lock(QStringLiteral(
        "select s.id from mnf_app.app_spec a join mnf_app.app_spec s on s.id_app_doc = a.id_app_doc and s.id_ii = "
        "a.id_ii and coalesce(s.id_ral, 0) = coalesce(a.id_ral, 0) and s.is_surplus = 1 and s.id > a.id and "
        "s.accept_stock <> 2 where a.id = :line order by s.id for update of s"),
                                 {P{QStringLiteral("line"), lineId}});
    for (int i = 0; i < surplus.count(); ++i)
        clearOneLine(db, surplus.integer("id", i));
    return surplus.count();
}

bool clearLineWork(StepDb db, int lineId)
{
    const Rows line = db.lock(QStringLiteral("select accept_stock, is_surplus from mnf_app.app_spec where id = :line"),
                              {P{QStringLiteral("line"), lineId}});
    if (line.empty() || !mayClearWork(line.integer("accept_stock")))
        return false;
    // The surplus lines first: every step locks lines before stock rows.
    if (line.integer("is_surplus") == 0)
        clearSurplusWork(db, lineId);
    clearOneLine(db, lineId);
    return true;
}

} // namespace production
