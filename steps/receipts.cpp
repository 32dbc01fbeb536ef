/*
 * Carries out the writing steps for receipt orders: headers, ordinary lines, their acceptance into
 * stock at an averaged price, and the receipt of finished production lines. Steps that depend on
 * current values lock before reading them: the order before its line, and lines before stock rows
 * through lockItemAndRow and addStock. Acceptance and finished-goods receipt both compute the new
 * unit costs before adding the quantity to stock. They then write the result into every stock row
 * of the item and into its cost price. Finished lines move from accept_stock 0 to 1 in
 * toggleFinishedLine and to 2 in receiveFinishedGoods.
 */
#include "steps/receipts.h"

#include "steps/stock.h"

namespace steps {

namespace {

// Yields exactly one row whatever the order holds, so the flag is true only when some line of
// order :o is accepted; it is run after the order row is locked.
const QString kHasAccepted = QStringLiteral(
    "select exists (select 1 from stk_stocks.spec_in where id_stock_in = :o and accept = true) as accepted");

// The order first, then its line: the order of locks that deleting an
// order (header, then its lines) uses as well.
data::Rows lockLine(data::StepDb db, int lineId)
{
    // Locks the header of the line's order; for a line already gone the subquery is empty, nothing
    // is locked and the second select returns no row.
    db.lock(QStringLiteral("select id from stk_stocks.stock_in where id = "
                           "(select id_stock_in from stk_stocks.spec_in where id = :id)"),
            {{QStringLiteral("id"), lineId}});
    // Returns the locked line with its purchase line as 0 when there is none, and with the order's
    // warehouse, which acceptReceiptLine uses for the stock row; empty when the line is gone.
    return db.lock(QStringLiteral(
                       "select si.id, si.id_gds, si.accept, si.cnt_gds, coalesce(si.id_purchase_spec, 0) as id_purchase_spec, "
                       "(select so.id_department from stk_stocks.stock_in so where so.id = si.id_stock_in) as id_department "
                       "from stk_stocks.spec_in si where si.id = :id"),
                   {{QStringLiteral("id"), lineId}});
}

// A finished line can be marked and received while it is made (state above
// 2), has something made and is not received yet.
const char *const receivable = "state > 2 and done > 0 and accept_stock <> 2";

} // namespace

// One parameter set serves both statements; a new order's id comes from the insert's returning
// clause, while an existing one keeps order.id.
int saveReceiptOrder(data::StepDb db, const ReceiptOrder &order)
{
    const data::Params values{{QStringLiteral("date_in"), order.date},
                              {QStringLiteral("doc"), order.documentNo},
                              {QStringLiteral("jp"), order.contractor},
                              {QStringLiteral("dep"), order.warehouse},
                              {QStringLiteral("id"), order.id}};
    if (order.id == 0)
        return db.rows(QStringLiteral("insert into stk_stocks.stock_in (date_in, id_accomp_doc, id_jur_pers, id_department) "
                                      "values (:date_in, :doc, :jp, :dep) returning id"),
                       values).integer("id");
    db.run(QStringLiteral("update stk_stocks.stock_in set id_jur_pers = :jp, id_accomp_doc = :doc, date_in = :date_in, "
                          "id_department = :dep where id = :id"),
           values);
    return order.id;
}

void deleteReceiptOrder(data::StepDb db, int orderId)
{
    const data::Params id{{QStringLiteral("o"), orderId}};
    // acceptReceiptLine also locks this header first, through lockLine, so a concurrent accept has
    // either committed before the check below or waits until this delete ends.
    if (db.lock(QStringLiteral("select id from stk_stocks.stock_in where id = :o"), id).empty())
        return;
    // Lines may have been accepted on another workstation since the list
    // was read: the order's lock decides.
    if (db.rows(kHasAccepted, id).flag("accepted"))
        data::refuse(QStringLiteral("У ордера есть принятые строки спецификации!\nУдаление невозможно."));
    // Only the header row is deleted here; a refusal above leaves the order untouched.
    db.run(QStringLiteral("delete from stk_stocks.stock_in where id = :o"), id);
}

void addReceiptLine(data::StepDb db, const ReceiptLine &line)
{
    // The line is written without a lock and with accept left to the table's default; quantity and
    // price go through db.dec and are cast to numeric in SQL.
    db.run(QStringLiteral("insert into stk_stocks.spec_in (id_gds, id_stock_in, id_msm, cnt_gds, price) "
                          "values (:item, :order, :unit, cast(:qty as numeric), cast(:price as numeric))"),
           {{QStringLiteral("item"), line.item}, {QStringLiteral("order"), line.orderId},
            {QStringLiteral("unit"), line.unit}, {QStringLiteral("qty"), db.dec(line.quantity)},
            {QStringLiteral("price"), db.dec(line.price)}});
}

bool acceptReceiptLine(data::StepDb db, int lineId)
{
    // lockLine locks the order and then the line; a line deleted or accepted on another
    // workstation meanwhile yields false with nothing written.
    const data::Rows line = lockLine(db, lineId);
    if (line.empty() || line.flag("accept"))
        return false;
    const QVariant item = line.value("id_gds");
    const data::Params id{{QStringLiteral("id"), lineId}};

    // Every stock row of the item takes part in the average and gets its
    // result: all of them stay locked until the action ends. The quantity
    // goes into the warehouse's uncoloured row, created when missing.
    const StockPlace place{line.value("id_department"), item, 0};
    lockItemAndRow(db, place);
    // Read before addStock: afterwards the stock would already hold the line's quantity, and the
    // line would be counted twice. The left join keeps one row when the item has no stock, so only
    // the line counts. E.g. stock of 10 at 5 and 30 at 7 in two warehouses, plus a line of 20 at
    // 8, gives (50 + 210 + 160) / 60 = 7.0000.
    const data::Rows average = db.rows(QStringLiteral(
        "select coalesce(sum(s.count), 0) + si.cnt_gds = 0 as zero, "
        "round((coalesce(sum(coalesce(s.price, 0) * s.count), 0) + coalesce(si.price, 0) * si.cnt_gds) "
        "      / nullif(coalesce(sum(s.count), 0) + si.cnt_gds, 0), 4) as price "
        "from stk_stocks.spec_in si left join stk_stocks.stock s on s.id_ii = si.id_gds "
        "where si.id = :id group by si.id, si.cnt_gds, si.price"), id);
    // nullif keeps the division from failing and gives a null price; the zero flag turns that case
    // into a refusal before anything is written.
    if (average.flag("zero"))
        data::refuse(QStringLiteral("Невозможно рассчитать среднюю цену: количество в строке и на складе в сумме равно нулю. Строка не принята."));
    // Kept as text so the rounded figure is bound as text and cast to numeric in the updates
    // below.
    const QString price = average.text("price");

    addStock(db, place, line.text("cnt_gds"));
    db.run(QStringLiteral("update stk_stocks.spec_in set accept = true where id = :id"), id);
    // 0 means the line has no purchase line, because of the coalesce in lockLine.
    const int purchaseLine = line.integer("id_purchase_spec");
    if (purchaseLine != 0) {
        const data::Params ps{{QStringLiteral("ps"), purchaseLine}};
        db.run(QStringLiteral("update stk_purchase.purchase_spec set accept = true where id = :ps"), ps);
        // The purchase request is done ("Готово").
        db.run(QStringLiteral("update stk_purchase.purchase_doc set state = 2 "
                              "where id = (select id_purchase_doc from stk_purchase.purchase_spec where id = :ps)"),
               ps);
    }
    const data::Params priced{{QStringLiteral("price"), price}, {QStringLiteral("g"), item}};
    // Every stock row of the item in every warehouse gets the one average, including the row
    // addStock just increased.
    db.run(QStringLiteral("update stk_stocks.stock set price = cast(:price as numeric) where id_ii = :g"), priced);
    db.run(QStringLiteral("update cmn_inventory_items.inventory_items set cost_price = cast(:price as numeric) where id = :g"),
           priced);
    return true;
}

void deleteReceiptLine(data::StepDb db, int lineId)
{
    // Same lock order as acceptance, so a delete and an accept of one line run one after the
    // other, and the accept flag read here is current.
    const data::Rows line = lockLine(db, lineId);
    if (line.empty())
        return;
    if (line.flag("accept"))
        data::refuse(QStringLiteral("Невозможно удалить принятую строку спецификации!"));
    const int purchaseLine = line.integer("id_purchase_spec");
    // The purchase line can be received again.
    if (purchaseLine != 0)
        db.run(QStringLiteral("update stk_purchase.purchase_spec set state = 1 where id = :ps"),
               {{QStringLiteral("ps"), purchaseLine}});
    db.run(QStringLiteral("delete from stk_stocks.spec_in where id = :id"), {{QStringLiteral("id"), lineId}});
}

QString roundedSql(const QString &x)
{
    // numeric's round() takes halves away from zero; an exact half goes to
    // the even neighbour here.
    const QString scaled = QStringLiteral("((%1) * 10000)").arg(x);
    // %1 is the value scaled by 10000 and %2 the original expression. When the scaled fraction is
    // exactly one half, the value is truncated and an odd result is stepped one unit away from
    // zero. E.g. 1.23445 scales to 12344.5 and gives 1.2344; 1.23455 scales to 12345.5 and gives
    // 1.2346; -1.23455 gives -1.2346. The text of x appears several times in the result.
    return QStringLiteral("(case when abs(%1 - trunc(%1)) = 0.5 "
                          "then (trunc(%1) + case when mod(trunc(%1), 2) = 0 then 0 else sign(%1) end) / 10000 "
                          "else round((%2), 4) end)")
        .arg(scaled, x);
}

QString labourProposalSql()
{
    const QString rates = QStringLiteral("from accounts_dep.smena s where s.i_id = a.id_ii and s.id_doc = a.id_app_doc");
    // The highest rate times the line's count is proposed first. nullif turns a zero product into
    // null so that the summed rates take over; with no shift records both are null and the
    // proposal is 0. E.g. rates 4 and 6 with a count of 10 propose 60.
    return QStringLiteral("coalesce(nullif(%1, 0), %2, 0)")
        .arg(roundedSql(QStringLiteral("(select max(s.cena) %1) * a.cnt").arg(rates)),
             roundedSql(QStringLiteral("(select sum(s.cena) %1) * a.cnt").arg(rates)));
}

int toggleFinishedLine(data::StepDb db, int lineId)
{
    const data::Params id{{QStringLiteral("id"), lineId}};
    // The receivable condition is part of the locked select, so a line received, deleted or no
    // longer matching it gives no row and -1.
    const data::Rows line = db.lock(
        QStringLiteral("select id, accept_stock from mnf_app.app_spec where id = :id and ") + QLatin1String(receivable), id);
    if (line.empty())
        return -1;
    // 0 marks the line; any other value that passes the condition unmarks it in the branch below.
    if (line.integer("accept_stock") == 0) {
        // The proposal is computed inside the same update over the alias a, from the line's
        // product, request and count.
        db.run(QStringLiteral("update mnf_app.app_spec a set accept_stock = 1, job_price = ") + labourProposalSql()
                   + QStringLiteral(" where a.id = :id"),
               id);
        return 1;
    }
    db.run(QStringLiteral("update mnf_app.app_spec set accept_stock = 0, job_price = 0 where id = :id"), id);
    return 0;
}

namespace {

// One marked line into the order.
void receiveLine(data::StepDb db, const data::Rows &lines, int row, int orderId, const QVariant &warehouse)
{
    const QVariant id = lines.value("id", row);
    const QVariant product = lines.value("id_ii", row);
    const QVariant colour = lines.value("id_ral", row);

    // Every receipt of the product waits at the product for the one before
    // it, so a missing warehouse row is created once; rows another
    // workstation created meanwhile are locked too.
    const StockPlace place{warehouse, product, colour};
    lockItemAndRow(db, place);

    // Averaged unit costs over what the product of this colour has in stock.
    auto avg = [&](const QString &unitColumn, const QString &lineTotal) {
        // Every input is rounded first: the stock unit cost, the stock counts (count_r) and the
        // line's total; then the quotient is rounded. Rows with count 0 or below are left out of
        // both sums. E.g. rows of 4 at 10 and 6 at 15 with a line total of 100 for 5 pieces give
        // (40 + 90 + 100) / (10 + 5) = 15.3333.
        return roundedSql(QStringLiteral("(coalesce((select sum(%1 * %3) from stk where count > 0), 0) + %2) "
                                         "/ (coalesce((select %3 from cnt), 0) + d)")
                              .arg(roundedSql(unitColumn), roundedSql(lineTotal), QStringLiteral("count_r")));
    };
    // Read before addStock for the same reason as in acceptReceiptLine, since afterwards the
    // line's pieces would be in the stock counts as well as in D. The l CTE holds the line's
    // rounded quantity made and its totals; p, the rounded sum of the labour and material totals,
    // becomes the order line's price.
    const data::Rows costs = db.rows(
        QStringLiteral("with stk as (select coalesce(price, 0) as price, coalesce(job_price, 0) as job_price, "
                       "coalesce(gds_price, 0) as gds_price, count, ")
            + roundedSql(QStringLiteral("count")) + QStringLiteral(
                " as count_r from stk_stocks.stock where id_ii = :g and coalesce(id_ral, 0) = :ral), "
                "cnt as (select sum(count_r) as count_r from stk where count > 0), "
                "l as (select ") + roundedSql(QStringLiteral("done")) + QStringLiteral(" as d, "
                "(job_price + gds_price)::t_money as one_price, job_price, gds_price "
                "from mnf_app.app_spec where id = :id) "
                "select ") + avg(QStringLiteral("price"), QStringLiteral("l.one_price"))
            + QStringLiteral(" as np, ") + avg(QStringLiteral("job_price"), QStringLiteral("l.job_price"))
            + QStringLiteral(" as nj, ") + avg(QStringLiteral("gds_price"), QStringLiteral("l.gds_price"))
            + QStringLiteral(" as ng, ") + roundedSql(QStringLiteral("l.one_price"))
            + QStringLiteral(" as p from l"),
        {{QStringLiteral("g"), product}, {QStringLiteral("ral"), colour}, {QStringLiteral("id"), id}});
    const QString np = costs.text("np");

    // The order line is written already accepted, from the request line's own product, quantity
    // made and id; it never goes through acceptReceiptLine.
    db.run(QStringLiteral("insert into stk_stocks.spec_in (id_gds, id_stock_in, id_msm, cnt_gds, price, id_app_spec, accept) "
                          "select id_ii, cast(:o as numeric), 4, done, cast(:p as numeric), id, true "
                          "from mnf_app.app_spec where id = :id"),
           {{QStringLiteral("o"), orderId}, {QStringLiteral("p"), costs.text("p")}, {QStringLiteral("id"), id}});
    // The warehouse's row of the product and colour grows.
    addStock(db, place, lines.text("done", row));
    // The same unit costs in every warehouse, and the product's cost price.
    db.run(QStringLiteral("update stk_stocks.stock set price = cast(:np as numeric), job_price = cast(:nj as numeric), "
                          "gds_price = cast(:ng as numeric) where id_ii = :g and coalesce(id_ral, 0) = :ral"),
           {{QStringLiteral("np"), np}, {QStringLiteral("nj"), costs.text("nj")}, {QStringLiteral("ng"), costs.text("ng")},
            {QStringLiteral("g"), product}, {QStringLiteral("ral"), colour}});
    db.run(QStringLiteral("update cmn_inventory_items.inventory_items set cost_price = cast(:np as numeric) where id = :g"),
           {{QStringLiteral("np"), np}, {QStringLiteral("g"), product}});
    // accept_stock 2 takes the line out of receivable, so a later save or toggle no longer sees
    // it.
    db.run(QStringLiteral("update mnf_app.app_spec set accept_stock = 2, id_stock_in = :o where id = :id"),
           {{QStringLiteral("o"), orderId}, {QStringLiteral("id"), id}});
    // Shift records marked ok are left alone by deleteRecord, which returns false for them.
    db.run(QStringLiteral("update accounts_dep.smena set ok = 'ok' where id_doc_item = :id"), {{QStringLiteral("id"), id}});
}

} // namespace

int receiveFinishedGoods(data::StepDb db, int orderId)
{
    const data::Params o{{QStringLiteral("o"), orderId}};
    // The order is locked first, then the marked lines, then each line's stock rows inside
    // receiveLine.
    const data::Rows order = db.lock(QStringLiteral("select id, id_department from stk_stocks.stock_in where id = :o"), o);
    if (order.empty())
        data::refuse(QStringLiteral("Приходный ордер удалён на другом рабочем месте."));
    // An order that already has lines is refused, so finished goods are received only into an
    // empty order.
    if (db.rows(QStringLiteral("select count(*) as n from stk_stocks.spec_in where id_stock_in = :o"), o).integer("n") != 0)
        data::refuse(QStringLiteral("В ордер уже приняты строки на другом рабочем месте. Приход не записан."));
    // Marked lines of every request are taken, not only those of one request, and are locked in id
    // order. Lines another workstation received meanwhile no longer match and drop out.
    const data::Rows lines = db.lock(QStringLiteral("select id, id_ii, coalesce(id_ral, 0) as id_ral, done from mnf_app.app_spec "
                                                    "where accept_stock = 1 and ")
                                     + QLatin1String(receivable) + QStringLiteral(" order by id"));
    if (lines.empty())
        data::refuse(QStringLiteral("Не отмечено ни одной строки для прихода. Отметьте строки кнопкой \"Принять\"."));
    const QVariant warehouse = order.value("id_department");
    for (int row = 0; row < lines.count(); ++row)
        receiveLine(db, lines, row, orderId, warehouse);
    // The count of locked lines, each of which went through receiveLine.
    return lines.count();
}

} // namespace steps
