#include "shipments/shipping.h"

#include "data/bound.h"

#include <QLocale>
#include <QRegularExpression>
#include <initializer_list>
#include <memory>
#include <utility>

namespace shipments {

namespace {

using data::Params;

void run(data::Connection &db, const QString &sql, Params params) { data::execute(db, sql, params); }

// Opens a query; locked: select ... for update in the action's transaction.
std::unique_ptr<data::Dataset> read(data::Connection &db, const QString &sql, Params params, bool locked)
{
    return data::open(db, sql, params, locked);
}

const QString kII = QStringLiteral("ii");
const QString kRal = QStringLiteral("ral");
const QString kDoc = QStringLiteral("doc");
const QString kQty = QStringLiteral("q");
const QString kId = QStringLiteral("id");
const QString kStock = QStringLiteral("w");

// The warehouse's stock row of a product and colour (the first, should there
// be several): where its reserve is taken and given back.
const QString kStockRow = QStringLiteral(
    "(select s.id from stk_stocks.stock s where s.id_stock = :w and s.id_ii = :ii and s.id_ral = :ral order by s.id limit 1)");

// A shipment line with its request, both locked.
std::unique_ptr<data::Dataset> lockLine(data::Connection &db, int lineId)
{
    return read(db, QStringLiteral(
                    "select so.id, so.id_gds, so.id_ral, so.id_app_doc, so.id_stock, so.cnt_gds::text as cnt_gds, "
                    "so.so_state, so.id_stock_out, so2.id_jur_pers "
                    "from stk_stocks.spec_out so join stk_stocks.stock_out so2 on so2.id = so.id_stock_out "
                    "where so.id = :id and so.id_stock_out <> 0"),
                {{kId, lineId}}, true);
}

struct LineKeys {
    qint64 item, colour, request, warehouse;
    QString quantity;
};

LineKeys keysOf(const data::Dataset &line)
{
    return {line.FieldByName(QStringLiteral("id_gds")).AsLargeInt(),
            line.FieldByName(QStringLiteral("id_ral")).AsLargeInt(),
            line.FieldByName(QStringLiteral("id_app_doc")).AsLargeInt(),
            line.FieldByName(QStringLiteral("id_stock")).AsLargeInt(),
            line.FieldByName(QStringLiteral("cnt_gds")).AsString()};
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

void addLine(data::StepDb step, int shipmentId, const ReadyProduct &p, int warehouseId, const QString &quantity)
{
    data::Connection &db = step.conn;
    read(db, QStringLiteral("select id from stk_stocks.stock_out where id = :id"), {{kId, shipmentId}}, true);

    // Made and received, minus what is on shipment lines already. Shipped
    // lines count as made, as their quantity counts as placed: a surplus
    // finished after its order was shipped can still be placed.
    const auto plan = read(db, QStringLiteral(
        "select round(coalesce((select sum(a.done) from mnf_app.app_spec a "
        "                       where a.id_app_doc = ash.id_app_doc and a.id_ii = ash.id_ii and a.id_ral = ash.id_ral "
        "                         and a.state between 3 and 5 and a.accept_stock = 2), 0) - ash.shipped, 4) "
        "       >= cast(:q as numeric) as enough "
        "from mnf_app.app_spec_ship ash where ash.id_app_doc = :doc and ash.id_ii = :ii and ash.id_ral = :ral"),
        {{kDoc, p.requestId}, {kII, p.itemId}, {kRal, p.colourId}, {kQty, quantity}}, true);
    if (plan->IsEmpty() || plan->FieldByName(QStringLiteral("enough")).AsInteger() == 0)
        data::refuse(QStringLiteral("Количество не может быть больше потребности"));

    const auto stock = read(db, QStringLiteral(
        "select s.id, round(s.count - s.reserve, 4) >= cast(:q as numeric) as enough from stk_stocks.stock s "
        "where s.id = ") + kStockRow,
        {{kStock, warehouseId}, {kII, p.itemId}, {kRal, p.colourId}, {kQty, quantity}}, true);
    if (stock->IsEmpty() || stock->FieldByName(QStringLiteral("enough")).AsInteger() == 0)
        data::refuse(QStringLiteral("Недостаточно ресурсов!"));

    run(db, QStringLiteral("INSERT INTO stk_stocks.spec_out(id_gds, id_stock_out, cnt_gds, price, id_app_spec, id_app_doc, id_stock, id_ral)"
                       "VALUES(:ii, :so, cast(:q as numeric), cast(:price as numeric), 0, :doc, :w, :ral)"),
        {{kII, p.itemId}, {QStringLiteral("so"), shipmentId}, {kQty, quantity},
         {QStringLiteral("price"), p.price.isEmpty() ? QStringLiteral("0") : p.price},
         {kDoc, p.requestId}, {kStock, warehouseId}, {kRal, p.colourId}});
    // A request shown open on this workstation may have been shipped
    // meanwhile: with a line to ship it is open again.
    run(db, QStringLiteral("UPDATE stk_stocks.stock_out SET state=0 WHERE id=:so AND state<>0"),
        {{QStringLiteral("so"), shipmentId}});
    run(db, QStringLiteral("UPDATE mnf_app.app_spec SET state=4 WHERE id_ii=:ii AND id_ral=:ral AND id_app_doc=:doc AND state=3"),
        {{kII, p.itemId}, {kRal, p.colourId}, {kDoc, p.requestId}});
    run(db, QStringLiteral("UPDATE mnf_app.app_spec_ship SET shipped=shipped+cast(:q as numeric) "
                       "WHERE id_ii=:ii AND id_ral=:ral AND id_app_doc=:doc"),
        {{kQty, quantity}, {kII, p.itemId}, {kRal, p.colourId}, {kDoc, p.requestId}});
    run(db, QStringLiteral("UPDATE stk_stocks.stock SET reserve=reserve+cast(:q as numeric) where id=:id"),
        {{kQty, quantity}, {kId, stock->FieldByName(kId).AsLargeInt()}});
}

void deleteLine(data::StepDb step, int lineId)
{
    data::Connection &db = step.conn;
    const auto line = lockLine(db, lineId);
    if (line->IsEmpty())
        return;
    if (line->FieldByName(QStringLiteral("so_state")).AsInteger() != 0)
        data::refuse(QStringLiteral("Невозможно удалить принятую в работу строку спецификации!"));
    const LineKeys k = keysOf(*line);
    run(db, QStringLiteral("delete from  stk_stocks.spec_out where id=:id"), {{kId, lineId}});
    run(db, QStringLiteral("UPDATE mnf_app.app_spec_ship SET shipped=shipped-cast(:q as numeric) "
                       "WHERE id_ii=:ii AND id_ral=:ral AND id_app_doc=:doc"),
        {{kQty, k.quantity}, {kII, k.item}, {kRal, k.colour}, {kDoc, k.request}});
    // Shipping another line moved the production request's lines to
    // "Отгружено" when everything ordered was on shipment lines. With this
    // line gone part of it is on none: those lines are back in "Отгрузка"
    // (and the production request with them), so that the ready list offers
    // the pieces again. What the other lines shipped stays as it is.
    run(db, QStringLiteral("UPDATE mnf_app.app_spec SET state=4 WHERE id_ii=:ii AND id_ral=:ral AND id_app_doc=:doc "
                           "AND state=5 AND EXISTS (SELECT 1 FROM mnf_app.app_spec_ship ash WHERE ash.id_ii=:ii "
                           "AND ash.id_ral=:ral AND ash.id_app_doc=:doc AND round(ash.cnt - ash.shipped, 4) > 0)"),
        {{kII, k.item}, {kRal, k.colour}, {kDoc, k.request}});
    run(db, QStringLiteral("UPDATE mnf_app.app_doc SET state=0 WHERE id=:doc AND state=1 AND EXISTS (SELECT 1 FROM "
                           "mnf_app.app_spec a WHERE a.id_app_doc=:doc AND a.state<5)"),
        {{kDoc, k.request}});
    // The shipment request stays open even when every line left is shipped:
    // a wrong line deleted is replaced by adding the right one.
    // The reserve goes back to the row it was taken from.
    run(db, QStringLiteral("UPDATE stk_stocks.stock SET reserve=reserve-cast(:q as numeric) where id=") + kStockRow,
        {{kQty, k.quantity}, {kStock, k.warehouse}, {kII, k.item}, {kRal, k.colour}});
}

void toggleAccept(data::StepDb step, int lineId)
{
    data::Connection &db = step.conn;
    const auto line = lockLine(db, lineId);
    if (line->IsEmpty() || line->FieldByName(QStringLiteral("so_state")).AsInteger() != 0)
        return;
    run(db, QStringLiteral("UPDATE stk_stocks.spec_out SET accept=(not accept) where id=:id"), {{kId, lineId}});
}

ShipResult shipLine(data::StepDb step, int lineId)
{
    data::Connection &db = step.conn;
    const auto line = lockLine(db, lineId);
    if (line->IsEmpty() || line->FieldByName(QStringLiteral("so_state")).AsInteger() != 0)
        return ShipResult::Nothing;
    const LineKeys k = keysOf(*line);
    const qint64 shipmentId = line->FieldByName(QStringLiteral("id_stock_out")).AsLargeInt();

    // Everything the production request orders of this product and colour
    // is on shipment lines: its lines are shipped.
    const auto plan = read(db, QStringLiteral(
        "select round(cnt - shipped, 4) <= 0 as all_placed from mnf_app.app_spec_ship "
        "where id_ii = :ii and id_ral = :ral and id_app_doc = :doc"),
        {{kII, k.item}, {kRal, k.colour}, {kDoc, k.request}}, true);
    if (!plan->IsEmpty() && plan->FieldByName(QStringLiteral("all_placed")).AsInteger() != 0) {
        run(db, QStringLiteral("UPDATE mnf_app.app_spec SET state=5 WHERE id_ii=:ii AND id_ral=:ral AND id_app_doc=:doc AND state=4"),
            {{kII, k.item}, {kRal, k.colour}, {kDoc, k.request}});
        // With the request locked, lines another workstation shipped are
        // seen as soon as it has committed.
        read(db, QStringLiteral("select id from mnf_app.app_doc where id = :doc"), {{kDoc, k.request}}, true);
        const auto lowest = read(db, QStringLiteral(
            "select min(state) as min_state from mnf_app.app_spec ad where id_app_doc = :doc"), {{kDoc, k.request}}, false);
        if (lowest->FieldByName(QStringLiteral("min_state")).AsInteger() == 5)
            run(db, QStringLiteral("UPDATE mnf_app.app_doc SET state=1 WHERE id=:doc"), {{kDoc, k.request}});
    }

    // The goods must be on hand where they were reserved (a stock row gone or
    // fallen below the line's quantity would be shipped on paper only).
    const bool reserveOnly = line->FieldByName(QStringLiteral("id_jur_pers")).AsLargeInt() == kReserveOnlyCustomer;
    const auto stock = read(db, QStringLiteral(
        "select s.id, (:reserve_only or round(s.count, 4) >= cast(:q as numeric)) as enough from stk_stocks.stock s where s.id = ") + kStockRow,
        {{kStock, k.warehouse}, {kII, k.item}, {kRal, k.colour}, {kQty, k.quantity}, {QStringLiteral("reserve_only"), reserveOnly}}, true);
    if (stock->IsEmpty() || stock->FieldByName(QStringLiteral("enough")).AsInteger() == 0)
        data::refuse(QStringLiteral("Недостаточно ресурсов!"));

    run(db, QStringLiteral("UPDATE stk_stocks.spec_out SET so_state=1 where id=:id"), {{kId, lineId}});
    if (reserveOnly)
        run(db, QStringLiteral("UPDATE stk_stocks.stock SET reserve=reserve-cast(:q as numeric) where id=:id"),
            {{kQty, k.quantity}, {kId, stock->FieldByName(kId).AsLargeInt()}});
    else
        run(db, QStringLiteral("UPDATE stk_stocks.stock SET count=count-cast(:q as numeric), reserve=reserve-cast(:q as numeric) "
                               "where id=:id"),
            {{kQty, k.quantity}, {kId, stock->FieldByName(kId).AsLargeInt()}});

    const auto open = read(db, QStringLiteral(
        "select min(so_state) as min_state from stk_stocks.spec_out ad where id_stock_out = :so"),
        {{QStringLiteral("so"), shipmentId}}, false);
    if (open->FieldByName(QStringLiteral("min_state")).AsInteger() == 1) {
        run(db, QStringLiteral("UPDATE stk_stocks.stock_out SET state=1 WHERE id=:so"), {{QStringLiteral("so"), shipmentId}});
        return ShipResult::RequestShipped;
    }
    return ShipResult::LineShipped;
}

} // namespace shipments
