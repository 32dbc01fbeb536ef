/*
 * Carries out the purchase-request steps through the caller's transaction handle. Steps that
 * decide on a row's state either lock that row first and check it again, or put the condition into
 * the update's where clause and report whether a row changed. refusalOf serves both the unlocked
 * question before a deletion and the locked deletion, so both give the same message.
 */
#include "steps/purchases.h"

namespace steps {

namespace {

// request is the state row already read, locked or not; an empty result means the request is gone,
// which gives no refusal. A request counts as received when its state is 2 or higher, or when any
// of its lines is in state 2 or has a receipt row pointing at it.
QString refusalOf(data::StepDb db, const data::Rows &request, int requestId)
{
    if (request.empty())
        return {};
    const data::Rows received = db.rows(QStringLiteral(
        "select count(*) as n from stk_purchase.purchase_spec ps where ps.id_purchase_doc = :id and (ps.state = 2 or "
        "exists (select 1 from stk_stocks.spec_in si where si.id_purchase_spec = ps.id))"),
        {{QStringLiteral("id"), requestId}});
    if (request.integer("state") >= 2 || received.integer("n") > 0)
        return QStringLiteral("Строки заявки приняты в приходный ордер. Удаление невозможно.");
    return {};
}

// Read through db.rows it takes no lock; read through db.lock it holds the request row until the
// action commits.
const QString kRequestState = QStringLiteral("select state from stk_purchase.purchase_doc where id = :id");

} // namespace

void savePurchaseRequest(data::StepDb db, const PurchaseRequest &request)
{
    const data::Params values{{QStringLiteral("jp"), request.contractor}, {QStringLiteral("p"), request.executor},
                              {QStringLiteral("d"), request.date}, {QStringLiteral("id"), request.id}};
    // An id of 0 inserts a new header; any other id rewrites the supplier, buyer and date of that
    // request.
    if (request.id == 0)
        db.run(QStringLiteral("insert into stk_purchase.purchase_doc (id_jur_person, id_person, d_in) values (:jp, :p, :d)"),
               values);
    else
        db.run(QStringLiteral("update stk_purchase.purchase_doc set id_jur_person = :jp, id_person = :p, d_in = :d "
                              "where id = :id"),
               values);
}

QString purchaseDeletionRefusal(data::StepDb db, int requestId)
{
    return refusalOf(db, db.rows(kRequestState, {{QStringLiteral("id"), requestId}}), requestId);
}

void deletePurchaseRequest(data::StepDb db, int requestId)
{
    const QString refusal = refusalOf(db, db.lock(kRequestState, {{QStringLiteral("id"), requestId}}), requestId);
    if (!refusal.isEmpty())
        data::refuse(refusal);
    db.run(QStringLiteral("delete from stk_purchase.purchase_doc where id = :id"), {{QStringLiteral("id"), requestId}});
}

void addPurchaseLine(data::StepDb db, int requestId, const QVariant &item, const QString &quantity, const QString &price)
{
    // Locks the request row so that a second workstation adding to the same request waits, and its
    // duplicate check then sees this line committed.
    db.lock(QStringLiteral("select id from stk_purchase.purchase_doc where id = :doc"), {{QStringLiteral("doc"), requestId}});
    const data::Params line{{QStringLiteral("g"), item}, {QStringLiteral("doc"), requestId},
                            {QStringLiteral("cnt"), db.dec(quantity)}, {QStringLiteral("price"), db.dec(price)}};
    // The check looks only at the item, not at quantity or price, so a request holds at most one
    // line per item.
    if (!db.rows(QStringLiteral("select 1 as found from stk_purchase.purchase_spec where id_gds = :g and id_purchase_doc = :doc"),
                 line).empty())
        data::refuse(QStringLiteral("Такая позиция есть в спецификации!"));
    // cnt_need starts equal to the ordered quantity, so setPurchaseQuantity later refuses anything
    // below it.
    db.run(QStringLiteral("insert into stk_purchase.purchase_spec (id_gds, cnt, id_purchase_doc, gds_price, cnt_need) "
                          "values (:g, cast(:cnt as numeric), :doc, cast(:price as numeric), cast(:cnt as numeric))"),
           line);
}

bool togglePurchaseLine(data::StepDb db, int lineId, int from)
{
    // The target is the other state: from 0 goes to 1, any other from goes to 0. Every condition
    // sits in the where clause, so a line or request changed elsewhere meanwhile updates no row
    // and false comes back.
    return db.run(QStringLiteral("update stk_purchase.purchase_spec set state = :to where id = :id and state = :from "
                                 "and gds_price <> 0 and exists (select 1 from stk_purchase.purchase_doc pd "
                                 "where pd.id = id_purchase_doc and pd.state = 0 and coalesce(pd.id_jur_person, 0) <> 0)"),
                  {{QStringLiteral("to"), from == 0 ? 1 : 0}, {QStringLiteral("id"), lineId}, {QStringLiteral("from"), from}})
        > 0;
}

bool deletePurchaseLine(data::StepDb db, int lineId)
{
    return db.run(QStringLiteral("delete from stk_purchase.purchase_spec where id = :id and state = 0"),
                  {{QStringLiteral("id"), lineId}})
        > 0;
}

bool handOverPurchaseRequest(data::StepDb db, int requestId)
{
    // The state and line conditions are checked in the same statement that writes, so a line put
    // back into drafting meanwhile leaves the request drafted.
    return db.run(QStringLiteral("update stk_purchase.purchase_doc set state = 1 where id = :id and state = 0 and not exists "
                                 "(select 1 from stk_purchase.purchase_spec ps where ps.id_purchase_doc = :id and ps.state = 0)"),
                  {{QStringLiteral("id"), requestId}})
        > 0;
}

void setPurchaseQuantity(data::StepDb db, int lineId, const QString &quantity)
{
    const data::Params values{{QStringLiteral("id"), lineId}, {QStringLiteral("v"), db.dec(quantity)}};
    // The comparison is made on the locked row in numeric terms: with a need of 10, typing 8
    // refuses and typing 10 passes.
    const data::Rows line = db.lock(
        QStringLiteral("select cnt_need > cast(:v as numeric) as short from stk_purchase.purchase_spec where id = :id"), values);
    if (line.flag("short"))
        data::refuse(QStringLiteral("Количество не может быть меньше потребности"));
    db.run(QStringLiteral("update stk_purchase.purchase_spec set cnt = cast(:v as numeric) where id = :id"), values);
}

void setPurchasePrice(data::StepDb db, int lineId, const QString &price)
{
    db.run(QStringLiteral("update stk_purchase.purchase_spec set gds_price = cast(:v as numeric) where id = :id"),
           {{QStringLiteral("id"), lineId}, {QStringLiteral("v"), db.dec(price)}});
}

void setPurchaseSupplier(data::StepDb db, int requestId, int contractorId)
{
    db.run(QStringLiteral("update stk_purchase.purchase_doc set id_jur_person = :supplier where id = :id"),
           {{QStringLiteral("id"), requestId}, {QStringLiteral("supplier"), contractorId}});
}

int takePurchaseLines(data::StepDb db, int orderId, const QList<int> &lineIds)
{
    int taken = 0;
    for (int lineId : lineIds) {
        const data::Params line{{QStringLiteral("id"), lineId}, {QStringLiteral("o"), orderId}};
        // Only lines still bought are taken; a second workstation waits on this lock, then finds
        // state 2 and skips the line.
        if (db.lock(QStringLiteral("select state from stk_purchase.purchase_spec where id = :id"), line).integer("state") != 1)
            continue;
        // Item, quantity, price and the inventory item's id_msm are copied into the receipt order,
        // and the receipt row keeps the purchase line's id.
        db.run(QStringLiteral("insert into stk_stocks.spec_in (id_gds, id_stock_in, id_msm, cnt_gds, price, id_purchase_spec) "
                              "select ps.id_gds, cast(:o as numeric), ii.id_msm, ps.cnt, ps.gds_price, ps.id "
                              "from stk_purchase.purchase_spec ps "
                              "left join cmn_inventory_items.inventory_items ii on ii.id = ps.id_gds where ps.id = :id"),
               line);
        // Setting state 2 in the same transaction as the insert means a receipt line and its
        // purchase line's state change are committed together.
        db.run(QStringLiteral("update stk_purchase.purchase_spec set state = 2 where id = :id"), line);
        ++taken;
    }
    return taken;
}

} // namespace steps
