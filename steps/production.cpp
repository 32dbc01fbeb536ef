#include "steps/production.h"

#include "data/dataset.h"
#include "steps/stock.h"
#include "steps/time_sheet.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace steps {

namespace {

using data::isShort;
using data::refuse;
using data::roundHalfEven;
using data::StepDb;

data::Note information(const QString &text) { return {text, QStringLiteral("Сообщение"), 64}; }
data::Note error(const QString &text) { return {text, QStringLiteral("Ошибка"), 16}; }

using data::Rows;
using P = std::pair<QString, QVariant>;

// A date to bind: a request without one gives NULL, as the column holds it.
QVariant day(const QDate &d) { return d.isValid() ? QVariant(d) : QVariant(); }

// The free stock of an item in one warehouse: its row of colour 0 (the
// stock table's key is warehouse, item and colour; material and paint have
// no colour, and a row of the item in a colour is not theirs). Locked, every
// stock row of the item is (see steps::colourlessRows).
double freeIn(StepDb db, int itemId, int warehouse, bool locked)
{
    double sum = 0;
    for (const steps::StockRow &row : steps::colourlessRows(db, itemId, locked))
        if (row.warehouse == warehouse)
            sum += row.free();
    return sum;
}

// Adds to the reserve of a warehouse's row of an item of colour 0 (the row
// freeIn counts), checked free under its lock.
void reserveIn(StepDb db, int itemId, int warehouse, const QString &qty, const QString &shortMessage)
{
    if (!steps::reserve(db, {warehouse, itemId, 0}, qty))
        refuse(shortMessage);
}

Rows procTech(StepDb db, int productId)
{
    return db.rows(QStringLiteral("SELECT pt.*, s.price, ii.marka, ii.id_type FROM mnf_proc_tech.proc_tech pt "
                                  "left join stk_stocks.stock s on  s.id_ii = pt.id_gds left join "
                                  "cmn_inventory_items.inventory_items ii on  ii.id=pt.id_gds where "
                                  "pt.id_inventory_items = :product"),
                   {P{QStringLiteral("product"), productId}});
}

QString priceOf(StepDb db, int itemId)
{
    return db.rows(QStringLiteral("SELECT s.price FROM stk_stocks.stock s  where s.id_ii = :item"),
                   {P{QStringLiteral("item"), itemId}})
        .text("price");
}

void specOutInsert(StepDb db, int item, const QString &qty, const QString &price, bool accept,
                   int requestId, int lineId, int stockId)
{
    db.run(QStringLiteral("INSERT INTO stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, d_datetime, "
                          "accept, id_app_doc, id_app_spec,id_stock) VALUES(:item, 0, cast(:q as numeric), "
                          "cast(:price as numeric), now()::t_datetime, :accept, :doc, :line, :stock)"),
           {P{QStringLiteral("item"), item}, P{QStringLiteral("q"), db.dec(qty)},
            P{QStringLiteral("price"), db.dec(price.isEmpty() ? QStringLiteral("0") : price)},
            P{QStringLiteral("accept"), accept}, P{QStringLiteral("doc"), requestId},
            P{QStringLiteral("line"), lineId}, P{QStringLiteral("stock"), stockId}});
}

// The material cost of a line from its issue rows: the material row's value
// plus the paint row's value (0 without paint).
double issuedValue(StepDb db, int lineId, int materialId, int colourId)
{
    // A reservation spread over several warehouses has one row for each.
    const Rows material = db.rows(QStringLiteral("SELECT sum(so.price*so.cnt_gds::t_money) as all_price_gds "
                                                 "FROM stk_stocks.spec_out so where so.id_gds = :item and "
                                                 "so.id_app_spec = :line"),
                                  {P{QStringLiteral("item"), materialId}, P{QStringLiteral("line"), lineId}});
    double cost = material.number("all_price_gds");
    if (colourId > 0) {
        const Rows paint = db.rows(QStringLiteral("SELECT sum((so.price*so.cnt_gds)::t_money) as price "
                                                  "FROM stk_stocks.spec_out so where so.id_gds = :item and "
                                                  "id_app_spec = :line"),
                                   {P{QStringLiteral("item"), colourId}, P{QStringLiteral("line"), lineId}});
        cost += paint.number("price");
    }
    return cost;
}

} // namespace

bool parseDecimal(const QString &text, double *value)
{
    QString t = text.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (ok && value)
        *value = v;
    return ok && !t.isEmpty();
}

LineFigures LineFigures::fromDataset(const data::Dataset &ds)
{
    LineFigures f;
    if (!ds.Active() || ds.IsEmpty())
        return f;
    auto has = [&](const char *name) { return ds.FieldIndex(QString::fromLatin1(name)) >= 0; };
    auto field = [&](const char *name) { return ds.FieldByName(QString::fromLatin1(name)); };
    f.id = field("id").AsInteger();
    f.idIi = field("id_ii").AsInteger();
    f.idAppDoc = field("id_app_doc").AsInteger();
    f.idRal = field("id_ral").AsInteger();
    f.idGds = field("id_gds").AsInteger();
    f.idTypeGds = field("id_type_gds").AsInteger();
    f.idJurPerson = field("id_jur_person").AsInteger();
    f.idPerson = field("id_person").AsInteger();
    f.state = has("state") ? field("state").AsInteger() : 0;
    f.accept = field("accept").AsInteger() != 0;
    f.cnt = field("cnt").AsFloat();
    f.cntDone = field("cnt_done").AsFloat();
    f.cntDoneText = field("cnt_done").AsString();
    f.gdsNeed = field("gds_need").AsFloat();
    f.ralNeed = field("ral_need").AsFloat();
    f.stkGds = field("stk_gds").AsFloat();
    f.stkRal = field("stk_ral").AsFloat();
    f.massa1gds = field("massa_1gds").AsFloat();
    f.ralCons = field("ral_cons").AsFloat();
    f.priceText = field("price").AsString();
    f.costPriceText = field("cost_price").AsString();
    f.dMnf = field("d_mnf").AsDate();
    f.dOut = field("d_out").AsDate();
    return f;
}

// The free stock figures are summed per stock row: two warehouses holding
// the same free quantity both count.
QString oneLineSql()
{
    return QStringLiteral(
        "SELECT distinct as1.id, case when ad1.id isnull then '' else 'В работе' end as id_ad, case when ps.id isnull "
        "then '' else 'В закупке' end as id_ps, as1.cnt-as1.done as cnt_done, as1.cnt, as1.done, as1.id_ii, "
        "as1.price, ii.marka ii_s_caption, m.s_identification as msm_s_caption, as1.id_app_doc, ii.ral_cons, "
        "as1.job_price, as1.gds_price, as1.cost_price, (ii.ral_cons*as1.cnt)::t_money as ral_need, ii2.marka as "
        "ral_s_caption, (ii.massa*as1.cnt)::t_money as gds_need, ii1.marka as gds_s_caption, ii1.id as id_gds, "
        "ii1.id_type as id_type_gds, case when ad.id_app_doc=0 then NULL else ad.id_app_doc end  as ad_id_app_doc, "
        "ad.d_mnf, ad.d_out, ad.id_jur_person, ad.id_person,ad.id_app_spec, (select "
        "COALESCE(sum(s.count-s.reserve),0) as stk_gds from stk_stocks.stock s where s.id_ii in (select pt.id_gds "
        "from mnf_proc_tech.proc_tech pt where pt.id_inventory_items = ii.id)), (select "
        "coalesce(sum(s.count-s.reserve),0) as stk_ral from stk_stocks.stock s where s.id_ii = as1.id_ral), case when as1.accept then 'Да' else 'Нет' end as yesno,as1.accept, "
        "(ii.massa)::t_money as massa_1gds, as1.id_ral, as1.state FROM cmn_inventory_items.inventory_items ii, "
        "cmn_msm.msm m, cmn_inventory_items.inventory_items ii1, mnf_proc_tech.proc_tech pt left join "
        "mnf_app.app_spec as1 on as1.id_ii = :ii_id2 left join mnf_app.app_doc ad on ad.id = as1.id_app_doc left "
        "join cmn_inventory_items.inventory_items ii2 on ii2.id = as1.id_ral left join mnf_app.app_doc ad1 on "
        "ad1.id_app_spec = as1.id left join stk_purchase.purchase_spec ps on ps.id_app_spec = as1.id where m.id = "
        "ii.id_msm and pt.id_inventory_items = ii.id and ii.id = :ii_id1 and ii1.id=pt.id_gds and "
        "as1.id=:id_app_spec order by as1.accept, as1.id_app_doc, as1.id");
}

LineFigures readLine(StepDb db, int lineId)
{
    const Rows product = db.rows(QStringLiteral("select id_ii from mnf_app.app_spec where id = :line"),
                                 {P{QStringLiteral("line"), lineId}});
    if (product.empty())
        return {};
    data::Dataset line(&db.conn);
    line.SetSQL(oneLineSql());
    line.SetParam(QStringLiteral("ii_id1"), product.integer("id_ii"));
    line.SetParam(QStringLiteral("ii_id2"), product.integer("id_ii"));
    line.SetParam(QStringLiteral("id_app_spec"), lineId);
    line.Open();
    return LineFigures::fromDataset(line);
}

// ----------------------------------------------------------------- issue ---

double checkIssueInput(const IssueRequest &r)
{
    const bool noQuantity = !r.surplus && r.quantityText.trimmed().isEmpty();
    if (noQuantity || r.materialStock == 0)
        refuse(QStringLiteral("Все поля должны быть заполнены!"));
    double q = r.surplusQuantity;
    if (!r.surplus && !parseDecimal(r.quantityText, &q))
        refuse(QStringLiteral("Количество указано неверно!"));
    if (!(q > 0))
        refuse(QStringLiteral("Количество указано неверно!"));
    if (r.line.idRal >= 1 && r.paintStock == 0)
        refuse(QStringLiteral("Все поля должны быть заполнены!"));
    return q;
}

namespace {

// The material and paint of q pieces against the free stock of the chosen
// warehouses (the warehouses the reservation goes to).
void checkStock(StepDb db, const IssueRequest &r, int materialId, double q, bool locked)
{
    const LineFigures &line = r.line;
    const double freeMaterial = freeIn(db, materialId, r.materialStock, locked);
    const double freePaint = line.idRal != 0 ? freeIn(db, line.idRal, r.paintStock, locked) : line.stkRal;
    if (isShort(line.massa1gds * q, freeMaterial))
        refuse(QStringLiteral("Недостаточно ТМЦ!"));
    if (freePaint < line.ralCons * q)
        refuse(QStringLiteral("Недостаточно краски!"));
}

int materialOf(StepDb db, const LineFigures &line)
{
    const Rows process = procTech(db, line.idIi);
    return process.empty() ? line.idGds : process.integer("id_gds");
}

} // namespace

void checkChosenStock(StepDb db, const IssueRequest &r)
{
    checkStock(db, r, materialOf(db, r.line), checkIssueInput(r), false);
}

IssueOutcome issueToProduction(StepDb db, const IssueRequest &r)
{
    const LineFigures &line = r.line;
    const double q = checkIssueInput(r);
    IssueOutcome out;
    out.quantity = q;

    // The line first, then its stock rows: every workstation locks in this
    // order, so they queue instead of deadlocking.
    const Rows current = db.lock(QStringLiteral("select cnt - done as cnt_done, accept from mnf_app.app_spec "
                                                "where id = :line"),
                                 {P{QStringLiteral("line"), line.id}});
    if (current.empty())
        refuse(QStringLiteral("Строка заявки не найдена: её удалили на другом рабочем месте."));
    const Rows process = procTech(db, line.idIi);
    const int materialId = process.empty() ? line.idGds : process.integer("id_gds");
    const double cntDone = current.number("cnt_done");
    const double ng = line.massa1gds * q;
    const double nr = line.ralCons * q;

    if (!r.surplus) {
        if (current.flag("accept"))
            refuse(QStringLiteral("Позиция уже в работе!"));
        if (q > cntDone)
            refuse(QStringLiteral("Указано избыточное кол-во изделий!"));
    }
    checkStock(db, r, materialId, q, true);
    if (process.empty())
        refuse(QStringLiteral("Техпроцесс не найден!"));

    const QString qText = r.surplus ? db.dec(q) : db.dec(r.quantityText.trimmed());
    int target = line.id;
    if (r.surplus || q != cntDone) {
        // The pieces reserved become a line of their own: the surplus's
        // beyond the order (marked so), or the part of the line taken now.
        const QString newLine = r.surplus
            ? QStringLiteral("select mnf_app.ins_app_spec(:ii, cast(:q as numeric), :doc, :ral, :gds, "
                             "cast(:price as numeric), cast(:cost as numeric), 1)")
            : QStringLiteral("select mnf_app.ins_app_spec(:ii, cast(:q as numeric), :doc, :ral, :gds, "
                             "cast(:price as numeric), cast(:cost as numeric))");
        const Rows created = db.rows(newLine, {P{QStringLiteral("ii"), line.idIi}, P{QStringLiteral("q"), qText},
                                               P{QStringLiteral("doc"), line.idAppDoc}, P{QStringLiteral("ral"), line.idRal},
                                               P{QStringLiteral("gds"), line.idGds},
                                               P{QStringLiteral("price"), db.dec(line.priceText)},
                                               P{QStringLiteral("cost"), db.dec(line.costPriceText)}});
        target = created.integer("ins_app_spec");
        if (!r.surplus)
            db.run(QStringLiteral("UPDATE mnf_app.app_spec SET cnt=cnt-cast(:q as numeric) WHERE id=:line"),
                   {P{QStringLiteral("q"), qText}, P{QStringLiteral("line"), line.id}});
    }
    out.lineId = target;

    specOutInsert(db, materialId, db.dec(ng), process.text("price"), r.surplus, line.idAppDoc, target,
                  r.materialStock);
    db.run(QStringLiteral("UPDATE mnf_app.app_spec SET accept=true, state=:state WHERE id=:line"),
           {P{QStringLiteral("state"), r.surplus ? 2 : 1}, P{QStringLiteral("line"), target}});
    // The material of the issue row is the one whose free stock was checked.
    reserveIn(db, materialId, r.materialStock, db.dec(ng), QStringLiteral("Недостаточно ТМЦ!"));
    if (line.idRal > 0) {
        specOutInsert(db, line.idRal, db.dec(nr), priceOf(db, line.idRal), r.surplus, line.idAppDoc, target,
                      r.paintStock);
        reserveIn(db, line.idRal, r.paintStock, db.dec(nr), QStringLiteral("Недостаточно краски!"));
    }
    if (r.surplus) {
        db.run(QStringLiteral("UPDATE stk_stocks.spec_out SET accept=true WHERE id_app_spec=:line"),
               {P{QStringLiteral("line"), target}});
        const double cost = issuedValue(db, target, materialId, line.idRal);
        db.run(QStringLiteral("UPDATE mnf_app.app_spec SET state=2, gds_price=cast(:cost as numeric) WHERE id=:line"),
               {P{QStringLiteral("cost"), db.dec(cost)}, P{QStringLiteral("line"), target}});
    }
    return out;
}

// ----------------------------------------------------------- issued parts ---

QList<IssuedPart> issuedParts(StepDb db, int itemId, int lineId)
{
    QList<IssuedPart> parts;
    if (itemId == 0)
        return parts;
    const Rows rows = db.rows(QStringLiteral("select coalesce(so.id_stock, 0) as id_stock, so.cnt_gds from "
                                             "stk_stocks.spec_out so where so.id_gds = :item and so.id_app_spec = :line "
                                             "order by so.id"),
                              {P{QStringLiteral("item"), itemId}, P{QStringLiteral("line"), lineId}});
    for (int i = 0; i < rows.count(); ++i)
        parts.append({rows.integer("id_stock", i), rows.number("cnt_gds", i)});
    return parts;
}

QList<IssuedPart> portionsOf(const QList<IssuedPart> &parts, double already, double amount)
{
    QList<IssuedPart> out;
    if (parts.isEmpty() || roundHalfEven(amount, 4) <= 0)
        return out;
    double skip = already;
    double left = amount;
    for (qsizetype i = 0; i < parts.size() && roundHalfEven(left, 4) > 0; ++i) {
        const bool last = i == parts.size() - 1;
        double room = parts[i].quantity;
        const double skipped = std::min(std::max(skip, 0.0), room);
        skip -= skipped;
        room -= skipped;
        const double take = last ? left : std::min(room, left);
        if (roundHalfEven(take, 4) > 0) {
            out.append({parts[i].warehouse, take});
            left -= take;
        }
    }
    return out;
}

// ---------------------------------------------------------------- supply ---

namespace {

// The open automatic purchase request holding the item, or a new one.
int automaticPurchaseRequest(StepDb db, const LineFigures &line, int itemId)
{
    const Rows open = db.rows(QStringLiteral("select pd.* from stk_purchase.purchase_doc pd, stk_purchase.purchase_spec ps "
                                             "where ps.id_gds = :item and ps.id_purchase_doc =pd.id and pd.state=0 and "
                                             "is_ai=1"),
                              {P{QStringLiteral("item"), itemId}});
    if (!open.empty())
        return open.integer("id");
    const Rows created = db.rows(QStringLiteral("select stk_purchase.ins_purch_doc(:person, cast(:day as date))"),
                                 {P{QStringLiteral("person"), line.idPerson}, P{QStringLiteral("day"), day(line.dMnf)}});
    return created.integer("ins_purch_doc");
}

// A purchase line of the item for a request line's shortfall, in the
// purchase request given.
void addPurchaseLine(StepDb db, int requestId, int itemId, double shortfall, int lineId)
{
    db.run(QStringLiteral("INSERT INTO stk_purchase.purchase_spec(id_gds, cnt, id_purchase_doc, cnt_need, "
                          "id_app_spec)VALUES(:item, cast(:q as numeric), :request, cast(:q as numeric), :line)"),
           {P{QStringLiteral("item"), itemId}, P{QStringLiteral("q"), db.dec(shortfall)},
            P{QStringLiteral("request"), requestId}, P{QStringLiteral("line"), lineId}});
}

// A request to make the blanks a line lacks: a production request of its
// own, marked with the line, with one line of the blank.
struct BlankOrder {
    int lineId = 0;
    int blankId = 0;
    int customer = 0;
    int person = 0;
    int requestId = 0;
    QDate dMnf;
    QDate dOut;
    double shortfall = 0;
    QString price;          // the blank line's price
    int masterId = 0;       // -1: raised by the reservation screen
};

enum class Blanks { Created, Exists, NoProcess };

Blanks requestBlanks(StepDb db, const BlankOrder &o)
{
    if (!db.rows(QStringLiteral("select id from mnf_app.app_doc ad where ad.id_app_spec = :line"),
                 {P{QStringLiteral("line"), o.lineId}})
             .empty())
        return Blanks::Exists;
    const data::Params blank = {P{QStringLiteral("blank"), o.blankId}};
    const Rows blankProcess = db.rows(QStringLiteral("select pt.*, ii.massa from mnf_proc_tech.proc_tech pt, "
                                                     "cmn_inventory_items.inventory_items ii where pt.id_inventory_items = "
                                                     ":blank and ii.id = pt.id_inventory_items order by pt.id"), blank);
    if (blankProcess.empty())
        return Blanks::NoProcess;
    const Rows blankCost = db.rows(QStringLiteral("select ii.cost_price from cmn_inventory_items.inventory_items ii "
                                                  "where ii.id = :blank"), blank);
    const int child = db.rows(QStringLiteral("INSERT INTO mnf_app.app_doc(id_jur_person, id_person, d_mnf, d_out, "
                                             "id_app_doc, id_app_spec)VALUES(:customer, :person, :d_mnf, :d_out, :doc, "
                                             ":line) returning id"),
                              {P{QStringLiteral("customer"), o.customer}, P{QStringLiteral("person"), o.person},
                               P{QStringLiteral("d_mnf"), day(o.dMnf)}, P{QStringLiteral("d_out"), day(o.dOut)},
                               P{QStringLiteral("doc"), o.requestId}, P{QStringLiteral("line"), o.lineId}})
                          .integer("id");
    db.run(QStringLiteral("INSERT INTO mnf_app.app_spec(id_ii, cnt, id_app_doc, id_ral, id_gds, price, "
                          "cost_price, master_id)VALUES(:blank, cast(:q as numeric), :doc, 0, :gds, "
                          "cast(:price as numeric), cast(:cost as numeric), :master)"),
           {P{QStringLiteral("blank"), o.blankId}, P{QStringLiteral("q"), db.dec(o.shortfall)},
            P{QStringLiteral("doc"), child}, P{QStringLiteral("gds"), blankProcess.integer("id_gds")},
            P{QStringLiteral("price"), db.dec(o.price.isEmpty() ? QStringLiteral("0") : o.price)},
            P{QStringLiteral("cost"), db.dec(blankCost.text("cost_price"))}, P{QStringLiteral("master"), o.masterId}});
    return Blanks::Created;
}

SupplyOutcome blanksRequest(StepDb db, const LineFigures &line, double shortfall)
{
    SupplyOutcome out;
    switch (requestBlanks(db, {line.id, line.idGds, line.idJurPerson, line.idPerson, line.idAppDoc, line.dMnf,
                               line.dOut, shortfall, line.priceText, -1})) {
    case Blanks::Exists:
        refuse(QStringLiteral("Заявка на производство заготовок уже создана"));
    case Blanks::NoProcess:
        out.notes.append(error(QStringLiteral("Нет ТП для производства заготовок")));
        return out;
    case Blanks::Created:
        break;
    }
    db.run(QStringLiteral("UPDATE mnf_app.app_spec SET state=1 WHERE id = :line"), {P{QStringLiteral("line"), line.id}});
    out.stateChanged = true;
    out.notes.append(information(QStringLiteral("Создана заявка на производство заготовок")));
    return out;
}

} // namespace

bool purchaseRequested(StepDb db, int lineId, int itemId)
{
    return !db.rows(QStringLiteral("select ps.id from stk_purchase.purchase_spec ps where ps.id_gds = :item and "
                                   "(ps.id_app_spec = :line or ps.id_purchase_doc in (select pd.id from "
                                   "stk_purchase.purchase_doc pd where pd.id_app_spec = :line))"),
                    {P{QStringLiteral("item"), itemId}, P{QStringLiteral("line"), lineId}})
                .empty();
}

SupplyOutcome createSupply(StepDb db, const LineFigures &line, bool paint)
{
    SupplyOutcome out;
    // The line is locked first: two workstations raising supply for the same
    // line queue here, and the second finds the first one's request.
    const Rows locked = db.lock(QStringLiteral("select accept from mnf_app.app_spec where id = :line"),
                                {P{QStringLiteral("line"), line.id}});
    if (locked.empty())
        return out;
    // Reserved on another workstation since the list was read: its material
    // is covered, nothing is to be bought for it.
    if (locked.flag("accept"))
        refuse(QStringLiteral("Позиция уже в работе!"));
    const double materialShort = roundHalfEven(line.gdsNeed - line.stkGds, 4);
    const double paintShort = roundHalfEven(line.ralNeed - line.stkRal, 4);

    if (!paint && materialShort > 0) {
        if (line.idTypeGds != 0)
            return blanksRequest(db, line, materialShort);
        if (purchaseRequested(db, line.id, line.idGds))
            refuse(QStringLiteral("Заявка на закупку МТР уже создана"));
        addPurchaseLine(db, automaticPurchaseRequest(db, line, line.idGds), line.idGds, materialShort, line.id);
        db.run(QStringLiteral("UPDATE mnf_app.app_spec SET state=1 WHERE id = :line"), {P{QStringLiteral("line"), line.id}});
        out.stateChanged = true;
        out.notes.append(information(QStringLiteral("Создана заявка на закупку МТР")));
        return out;
    }
    if (paint && paintShort > 0) {
        if (purchaseRequested(db, line.id, line.idRal))
            refuse(QStringLiteral("Заявка на закупку краски уже создана"));
        addPurchaseLine(db, automaticPurchaseRequest(db, line, line.idRal), line.idRal, paintShort, line.id);
        out.goOn = 0;
        out.notes.append(information(QStringLiteral("Создана заявка на закупку краски")));
        return out;
    }
    return out;
}

// ------------------------------------------------------------ confirmation ---

bool confirmIssue(StepDb db, int specOutId)
{
    const data::Params row_ = {P{QStringLiteral("row"), specOutId}};
    const Rows row = db.rows(QStringLiteral("select so.id_app_spec, coalesce(so.id_stock, 0) as id_stock, so.accept, "
                                            "so.id_gds, ii.id_nom from stk_stocks.spec_out so join "
                                            "cmn_inventory_items.inventory_items ii on ii.id = so.id_gds where so.id = :row"),
                             row_);
    if (row.empty() || row.integer("id_nom") == 7 || row.flag("accept"))
        return false;
    if (row.integer("id_stock") == 0)
        refuse(QStringLiteral("Необходимо указать склад отгрузки ТМЦ!"));
    const int lineId = row.integer("id_app_spec");
    // The line is locked before its state is read: of two storekeepers
    // confirming the same line, the second finds it in production already.
    const data::Params lineParam = {P{QStringLiteral("line"), lineId}};
    const Rows line = db.lock(QStringLiteral("select id_ral, state from mnf_app.app_spec where id = :line"), lineParam);
    // Read again under the line's lock: the other storekeeper may have
    // confirmed the line between the first look and the lock.
    if (db.rows(QStringLiteral("select accept from stk_stocks.spec_out where id = :row"), row_).flag("accept"))
        return false;
    // A reservation spread over several warehouses has a row for each; every
    // one of them needs its warehouse.
    const Rows paintRow = db.rows(QStringLiteral("SELECT coalesce(so.id_stock, 0) as id_stock, so.id_gds FROM "
                                                 "stk_stocks.spec_out so, mnf_app.app_spec as2 where so.id_gds = "
                                                 "as2.id_ral and so.id_app_spec = :line order by "
                                                 "coalesce(so.id_stock, 0), so.id"), lineParam);
    if (line.integer("id_ral") > 0 && !paintRow.empty() && paintRow.integer("id_stock") == 0)
        refuse(QStringLiteral("Необходимо указать склад отгрузки для краски!"));
    if (!db.rows(QStringLiteral("select so.id from stk_stocks.spec_out so where so.id_app_spec = :line and "
                                "coalesce(so.id_stock, 0) = 0"), lineParam).empty())
        refuse(QStringLiteral("Необходимо указать склад отгрузки ТМЦ!"));
    const Rows operations = db.rows(QStringLiteral(
        "SELECT as1.id , as1.cnt, pt.id as id_tp, o.id as id_operation, o.orderby from mnf_proc_tech.proc_tech pt, "
        "mnf_app.app_spec as1, cmn_inventory_items.inventory_items ii, mnf_operation.operation o, "
        "mnf_operation.operation_type ot where id_ii = ii.id and as1.state=1 and pt.id_inventory_items = ii.id and "
        "o.id_proc_tech = pt.id and o.id_type =ot.id and as1.id = :line"), lineParam);
    if (operations.empty())
        refuse(QStringLiteral("Нет операций!"));
    for (int i = 0; i < operations.count(); ++i)
        db.run(QStringLiteral("INSERT INTO mnf_proc_tech.tp_operation(app_spec_id, tp_id, operation_id, done, "
                              "cnt, orderby)VALUES(:line, :tp, :op, 0, cast(:cnt as numeric), :orderby)"),
               {P{QStringLiteral("line"), lineId}, P{QStringLiteral("tp"), operations.value("id_tp", i)},
                P{QStringLiteral("op"), operations.value("id_operation", i)},
                P{QStringLiteral("cnt"), db.dec(operations.text("cnt", i))},
                P{QStringLiteral("orderby"), operations.value("orderby", i)}});
    // The cost is the material rows' value plus the paint rows', whichever
    // of the rows the storekeeper confirmed from.
    const int colour = paintRow.empty() ? 0 : paintRow.integer("id_gds");
    const int confirmedItem = row.integer("id_gds");
    const int materialId = confirmedItem != colour
        ? confirmedItem
        : db.rows(QStringLiteral("select id_gds from stk_stocks.spec_out where id_app_spec = :line and "
                                 "id_gds <> :colour order by id"),
                  {P{QStringLiteral("line"), lineId}, P{QStringLiteral("colour"), colour}})
              .integer("id_gds");
    const double cost = issuedValue(db, lineId, materialId, colour);
    db.run(QStringLiteral("UPDATE stk_stocks.spec_out SET accept=true WHERE id_app_spec = :line"), lineParam);
    db.run(QStringLiteral("UPDATE mnf_app.app_spec SET state=2, gds_price=cast(:cost as numeric) WHERE id = :line"),
           {P{QStringLiteral("cost"), db.dec(cost)}, P{QStringLiteral("line"), lineId}});
    return true;
}



// ------------------------------------------------------ the master's steps ---

namespace {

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
struct FreeRow {
    int warehouse = 0;
    double free = 0;
};

// The stock rows of an item that production reserves on, locked for the
// rest of the action (see steps::colourlessRows): material and paint have no
// colour, so only the rows of colour 0 are reserved on and counted as free.
QList<FreeRow> lockStock(StepDb db, int itemId)
{
    QList<FreeRow> rows;
    for (const steps::StockRow &row : steps::colourlessRows(db, itemId, true))
        rows.append({row.warehouse, row.free()});
    return rows;
}

double freeOf(const QList<FreeRow> &rows)
{
    double sum = 0;
    for (const FreeRow &s : rows)
        sum += s.free;
    return sum;
}

// Reserves need on the item's stock rows: all of it on the row with the
// most free stock when that row covers it, else each row up to its free
// balance, largest first. The free stock falls by exactly the need either
// way. Returns what each warehouse took, a warehouse once.
QList<IssuedPart> spreadReserve(StepDb db, int itemId, QList<FreeRow> rows, double need, const QString &needText,
                                const QString &shortMessage)
{
    QList<IssuedPart> parts;
    if (rows.isEmpty() || need <= 0)
        return parts;
    std::stable_sort(rows.begin(), rows.end(), [](const FreeRow &a, const FreeRow &b) { return a.free > b.free; });
    auto add = [&](const FreeRow &row, const QString &qty, double amount) {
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
    for (const FreeRow &s : rows) {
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

// One issue row for each warehouse that took a part: the whole need's text
// when one warehouse took it all, else each part's quantity.
void insertIssueRows(StepDb db, int item, const QString &needText, const QString &price, const MasterLine &l,
                     const QList<IssuedPart> &parts)
{
    for (const IssuedPart &p : parts)
        specOutInsert(db, item, parts.size() == 1 ? needText : db.dec(p.quantity), price, false, l.idAppDoc, l.id,
                      p.warehouse);
}

void reserveCovered(StepDb db, const MasterLine &l, const QList<FreeRow> &material, const QList<FreeRow> &paint)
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

void blanksRequest(StepDb db, const MasterLine &l, double shortfall, QList<data::Note> &notes)
{
    switch (requestBlanks(db, {l.id, l.idGds, l.idJurPerson, l.idPerson, l.idAppDoc, l.dMnf, l.dOut, shortfall,
                               QStringLiteral("0"), 0})) {
    case Blanks::Exists:
        notes.append(error(QStringLiteral("Заявка на производство заготовок уже создана")));
        return;
    case Blanks::NoProcess:
        notes.append(error(QStringLiteral("Нет ТП для производства заготовок")));
        return;
    case Blanks::Created:
        notes.append(information(QStringLiteral("Создана заявка на производство заготовок")));
        return;
    }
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
            addPurchaseLine(db, linePurchaseRequest(db, l), l.idGds, materialShort, l.id);
            notes.append(information(QStringLiteral("Создана заявка на закупку МТР")));
        }
    }
    if (paintShort > 0 && l.idRal > 0) {
        if (purchaseRequested(db, l.id, l.idRal)) {
            notes.append(error(QStringLiteral("Заявка на закупку краски уже создана")));
        } else {
            addPurchaseLine(db, linePurchaseRequest(db, l), l.idRal, paintShort, l.id);
            notes.append(information(QStringLiteral("Создана заявка на закупку краски")));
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
    const QList<FreeRow> material = lockStock(db, l.idGds);
    const QList<FreeRow> paint = l.idRal != 0 ? lockStock(db, l.idRal) : QList<FreeRow>{};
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

} // namespace steps
