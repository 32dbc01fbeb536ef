#include "steps/shipping.h"

#include "steps/stock.h"

#include <QLocale>
#include <QRegularExpression>

namespace steps {

namespace {

using data::Rows;
using data::StepDb;

const QString kII = QStringLiteral("ii");
const QString kRal = QStringLiteral("ral");
const QString kDoc = QStringLiteral("doc");
const QString kQty = QStringLiteral("q");
const QString kId = QStringLiteral("id");
const QString kSo = QStringLiteral("so");

// A shipment line with its request, both locked.
Rows lockLine(StepDb db, int lineId)
{
    return db.lock(QStringLiteral(
                       "select so.id, so.id_gds, so.id_ral, so.id_app_doc, so.id_stock, so.cnt_gds::text as cnt_gds, "
                       "so.so_state, so.id_stock_out, so2.id_jur_pers "
                       "from stk_stocks.spec_out so join stk_stocks.stock_out so2 on so2.id = so.id_stock_out "
                       "where so.id = :id and so.id_stock_out <> 0"),
                   {{kId, lineId}});
}

struct LineKeys {
    QVariant item, colour, request, warehouse;
    QString quantity;
    // The stock row the line reserved on: its warehouse, product and colour.
    steps::StockPlace place() const { return {warehouse, item, colour}; }
};

LineKeys keysOf(const Rows &line)
{
    return {line.value("id_gds"), line.value("id_ral"), line.value("id_app_doc"), line.value("id_stock"),
            line.text("cnt_gds")};
}

} // namespace

QString quantityLiteral(const QString &typed)
{
    const QString plain = typed.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]*)?$|^\\.[0-9]+$"));
    if (!number.match(plain).hasMatch())
        return QString();
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !(value > 0))
        return QString();
    return plain;
}

void addLine(StepDb db, int shipmentId, const ReadyProduct &p, int warehouseId, const QString &quantity)
{
    db.lock(QStringLiteral("select id from stk_stocks.stock_out where id = :id"), {{kId, shipmentId}});

    // Made and received, minus what is on shipment lines already. Shipped
    // lines count as made, as their quantity counts as placed: a surplus
    // finished after its order was shipped can still be placed.
    const Rows plan = db.lock(QStringLiteral(
        "select round(coalesce((select sum(a.done) from mnf_app.app_spec a "
        "                       where a.id_app_doc = ash.id_app_doc and a.id_ii = ash.id_ii and a.id_ral = ash.id_ral "
        "                         and a.state between 3 and 5 and a.accept_stock = 2), 0) - ash.shipped, 4) "
        "       >= cast(:q as numeric) as enough "
        "from mnf_app.app_spec_ship ash where ash.id_app_doc = :doc and ash.id_ii = :ii and ash.id_ral = :ral"),
        {{kDoc, p.requestId}, {kII, p.itemId}, {kRal, p.colourId}, {kQty, quantity}});
    if (plan.empty() || !plan.flag("enough"))
        data::refuse(QStringLiteral("Количество не может быть больше потребности"));

    // The goods are reserved on the warehouse's row of the product and
    // colour, when what is free there covers the line.
    if (!steps::reserve(db, {warehouseId, p.itemId, p.colourId}, quantity))
        data::refuse(QStringLiteral("Недостаточно ресурсов!"));

    db.run(QStringLiteral("INSERT INTO stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, id_app_spec, id_app_doc, "
                          "id_stock, id_ral) VALUES(:ii, :so, cast(:q as numeric), cast(:price as numeric), 0, :doc, :w, :ral)"),
           {{kII, p.itemId}, {kSo, shipmentId}, {kQty, quantity},
            {QStringLiteral("price"), p.price.isEmpty() ? QStringLiteral("0") : p.price},
            {kDoc, p.requestId}, {QStringLiteral("w"), warehouseId}, {kRal, p.colourId}});
    // A request shown open on this workstation may have been shipped
    // meanwhile: with a line to ship it is open again.
    db.run(QStringLiteral("UPDATE stk_stocks.stock_out SET state=0 WHERE id=:so AND state<>0"), {{kSo, shipmentId}});
    db.run(QStringLiteral("UPDATE mnf_app.app_spec SET state=4 WHERE id_ii=:ii AND id_ral=:ral AND id_app_doc=:doc AND state=3"),
           {{kII, p.itemId}, {kRal, p.colourId}, {kDoc, p.requestId}});
    db.run(QStringLiteral("UPDATE mnf_app.app_spec_ship SET shipped=shipped+cast(:q as numeric) "
                          "WHERE id_ii=:ii AND id_ral=:ral AND id_app_doc=:doc"),
           {{kQty, quantity}, {kII, p.itemId}, {kRal, p.colourId}, {kDoc, p.requestId}});
}

void deleteLine(StepDb db, int lineId)
{
    const Rows line = lockLine(db, lineId);
    if (line.empty())
        return;
    if (line.integer("so_state") != 0)
        data::refuse(QStringLiteral("Невозможно удалить принятую в работу строку спецификации!"));
    const LineKeys k = keysOf(line);
    db.run(QStringLiteral("delete from  stk_stocks.spec_out where id=:id"), {{kId, lineId}});
    db.run(QStringLiteral("UPDATE mnf_app.app_spec_ship SET shipped=shipped-cast(:q as numeric) "
                          "WHERE id_ii=:ii AND id_ral=:ral AND id_app_doc=:doc"),
           {{kQty, k.quantity}, {kII, k.item}, {kRal, k.colour}, {kDoc, k.request}});
    // Shipping another line moved the production request's lines to
    // "Отгружено" when everything ordered was on shipment lines. With this
    // line gone part of it is on none: those lines are back in "Отгрузка"
    // (and the production request with them), so that the ready list offers
    // the pieces again. What the other lines shipped stays as it is.
    db.run(QStringLiteral("UPDATE mnf_app.app_spec SET state=4 WHERE id_ii=:ii AND id_ral=:ral AND id_app_doc=:doc "
                          "AND state=5 AND EXISTS (SELECT 1 FROM mnf_app.app_spec_ship ash WHERE ash.id_ii=:ii "
                          "AND ash.id_ral=:ral AND ash.id_app_doc=:doc AND round(ash.cnt - ash.shipped, 4) > 0)"),
           {{kII, k.item}, {kRal, k.colour}, {kDoc, k.request}});
    db.run(QStringLiteral("UPDATE mnf_app.app_doc SET state=0 WHERE id=:doc AND state=1 AND EXISTS (SELECT 1 FROM "
                          "mnf_app.app_spec a WHERE a.id_app_doc=:doc AND a.state<5)"),
           {{kDoc, k.request}});
    // The shipment request stays open even when every line left is shipped:
    // a wrong line deleted is replaced by adding the right one.
    // The reserve goes back to the row it was taken from. A row whose
    // reserve no longer covers the line is not driven below zero; the
    // ledger check names it.
    steps::release(db, k.place(), k.quantity);
}

void toggleAccept(StepDb db, int lineId)
{
    const Rows line = lockLine(db, lineId);
    if (line.empty() || line.integer("so_state") != 0)
        return;
    db.run(QStringLiteral("UPDATE stk_stocks.spec_out SET accept=(not accept) where id=:id"), {{kId, lineId}});
}

ShipResult shipLine(StepDb db, int lineId)
{
    const Rows line = lockLine(db, lineId);
    if (line.empty() || line.integer("so_state") != 0)
        return ShipResult::Nothing;
    const LineKeys k = keysOf(line);
    const QVariant shipmentId = line.value("id_stock_out");

    // Everything the production request orders of this product and colour
    // is on shipment lines: its lines are shipped.
    const Rows plan = db.lock(QStringLiteral(
        "select round(cnt - shipped, 4) <= 0 as all_placed from mnf_app.app_spec_ship "
        "where id_ii = :ii and id_ral = :ral and id_app_doc = :doc"),
        {{kII, k.item}, {kRal, k.colour}, {kDoc, k.request}});
    if (!plan.empty() && plan.flag("all_placed")) {
        db.run(QStringLiteral("UPDATE mnf_app.app_spec SET state=5 WHERE id_ii=:ii AND id_ral=:ral AND id_app_doc=:doc "
                              "AND state=4"),
               {{kII, k.item}, {kRal, k.colour}, {kDoc, k.request}});
        // With the request locked, lines another workstation shipped are
        // seen as soon as it has committed.
        db.lock(QStringLiteral("select id from mnf_app.app_doc where id = :doc"), {{kDoc, k.request}});
        const Rows lowest = db.rows(QStringLiteral(
            "select min(state) as min_state from mnf_app.app_spec ad where id_app_doc = :doc"), {{kDoc, k.request}});
        if (lowest.integer("min_state") == 5)
            db.run(QStringLiteral("UPDATE mnf_app.app_doc SET state=1 WHERE id=:doc"), {{kDoc, k.request}});
    }

    // The goods must be on hand where they were reserved (a stock row gone or
    // fallen below the line's quantity would be shipped on paper only). A
    // reserve-only customer's line gives its reserve back; any other takes
    // the reserved goods off the row.
    const bool reserveOnly = line.text("id_jur_pers").toLongLong() == kReserveOnlyCustomer;
    const bool done = reserveOnly ? steps::release(db, k.place(), k.quantity)
                                  : steps::takeReserved(db, k.place(), k.quantity);
    if (!done)
        data::refuse(QStringLiteral("Недостаточно ресурсов!"));

    db.run(QStringLiteral("UPDATE stk_stocks.spec_out SET so_state=1 where id=:id"), {{kId, lineId}});

    const Rows open = db.rows(QStringLiteral(
        "select min(so_state) as min_state from stk_stocks.spec_out ad where id_stock_out = :so"), {{kSo, shipmentId}});
    if (open.integer("min_state") == 1) {
        db.run(QStringLiteral("UPDATE stk_stocks.stock_out SET state=1 WHERE id=:so"), {{kSo, shipmentId}});
        return ShipResult::RequestShipped;
    }
    return ShipResult::LineShipped;
}

int saveShipmentRequest(StepDb db, const ShipmentHeader &h)
{
    const data::Params values = {{QStringLiteral("person"), h.executorId},
                                 {QStringLiteral("customer"), h.contractorId},
                                 {QStringLiteral("day"), h.date.isValid() ? QVariant(h.date) : QVariant()},
                                 {kId, h.requestId}};
    if (h.requestId == 0)
        return db.rows(QStringLiteral("INSERT INTO stk_stocks.stock_out(id_person, id_jur_pers, id_accomp_doc, date_out) "
                                      "VALUES(:person, :customer, '0', :day) returning id"), values)
            .integer("id");
    db.run(QStringLiteral("UPDATE stk_stocks.stock_out SET id_person=:person, id_jur_pers=:customer, "
                          "id_accomp_doc='0', date_out=:day where id=:id"), values);
    return h.requestId;
}

} // namespace steps
