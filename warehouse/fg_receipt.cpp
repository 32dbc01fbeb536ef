/*
 * Builds the SQL for taking finished production lines into a finished-goods receipt order and runs
 * it on a step's connection. toggleFinishedLine marks or unmarks one receivable request line. On
 * marking it stores a labour price proposal, and on unmarking it stores 0. receiveFinishedGoods
 * then takes every marked line into a locked, still empty order, calling receiveLine once per
 * line. Each received line adds a spec_in row, grows the warehouse's stock row, rewrites the
 * averaged unit costs of the product and colour and the product's cost price, and moves the line
 * to accept_stock 2. Money arithmetic goes through roundedSql.
 */
#include "warehouse/fg_receipt.h"

#include "data/bound.h"
#include "data/dataset.h"
#include "warehouse/stock_row.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace warehouse {

namespace {

using data::Params;

// Statements of one step on its connection.
struct Step {
    // The step's database; run and read use only its conn.
    data::StepDb db;
    void run(const QString &sql, Params params) const { data::execute(db.conn, sql, params); }
    // Opens a query (locked: select ... for update in the action's transaction).
    std::unique_ptr<data::Dataset> read(const QString &sql, Params params, bool locked) const
    {
        return data::open(db.conn, sql, params, locked);
    }
};

// A line can be marked and received while it is made (state above 2), has
// something made and is not received yet.
const char *const receivable = "state > 2 and done > 0 and accept_stock <> 2";

} // namespace

// Wraps an SQL numeric expression so it rounds to four decimals, with exact halves going to the
// even neighbour. For example, 1.00005 scales to 10000.5; trunc 10000 is even, giving 1.0000.
// Likewise, 1.00015 scales to 10001.5; trunc 10001 is odd, so sign adds 1 and gives 1.0002. x is
// pasted in as text several times, so it must be a complete expression and is evaluated more than
// once.
QString roundedSql(const QString &x)
{
    // numeric's round() takes halves away from zero; an exact half goes to
    // the even neighbour here.
    const QString scaled = QStringLiteral("((%1) * 10000)").arg(x);
    // -0.00015 scales to -1.5; trunc -1 is odd and sign is -1, so the result is -0.0002, matching
    // the positive case.
    return QStringLiteral("(case when abs(%1 - trunc(%1)) = 0.5 "
                          "then (trunc(%1) + case when mod(trunc(%1), 2) = 0 then 0 else sign(%1) end) / 10000 "
                          "else round((%2), 4) end)")
        .arg(scaled, x);
}

// SQL for the labour price proposed when a line is marked. It takes the highest shift rate for the
// line's product and request times a.cnt, rounded. When that is 0 or null, it takes the sum of the
// rates times a.cnt. With no shift rows at all, it gives 0. It refers to the line by the alias a,
// so the statement using it must name mnf_app.app_spec a.
QString labourProposalSql()
{
    // Shift rows matching the line's product (id_ii) and its request document (id_app_doc); both
    // subselects share this filter.
    const QString rates = QStringLiteral("from accounts_dep.smena s where s.i_id = a.id_ii and s.id_doc = a.id_app_doc");
    return QStringLiteral("coalesce(nullif(%1, 0), %2, 0)")
        .arg(roundedSql(QStringLiteral("(select max(s.cena) %1) * a.cnt").arg(rates)),
             roundedSql(QStringLiteral("(select sum(s.cena) %1) * a.cnt").arg(rates)));
}

// Returns -1 when no line with this id matches receivable, 1 after marking and 0 after unmarking.
// The line is read with a lock, so two workstations toggling the same line act one after the
// other, and the second sees the first's mark.
int toggleFinishedLine(data::StepDb db, int lineId)
{
    const Step step{db};
    const auto line = step.read(QStringLiteral("select id, accept_stock from mnf_app.app_spec where id = :id and ")
                               + QLatin1String(receivable),
                           {{QStringLiteral("id"), lineId}}, true);
    if (line->IsEmpty())
        return -1;
    // 0 means unmarked; any other receivable value (1 after a mark) counts as marked and is
    // cleared below.
    if (line->FieldByName(QStringLiteral("accept_stock")).AsInteger() == 0) {
        // The proposal is computed on the server from the shift rates as they are now and stored
        // with the line.
        step.run(QStringLiteral("update mnf_app.app_spec a set accept_stock = 1, job_price = ") + labourProposalSql()
                + QStringLiteral(" where a.id = :id"),
            {{QStringLiteral("id"), lineId}});
        return 1;
    }
    // Unmarking also zeroes job_price, so a line marked again gets a fresh proposal.
    step.run(QStringLiteral("update mnf_app.app_spec set accept_stock = 0, job_price = 0 where id = :id"),
        {{QStringLiteral("id"), lineId}});
    return 0;
}

namespace {

// One marked line into the order (locks: the product's stock rows, then the
// product, as an acceptance of a receipt-order line takes them).
void receiveLine(const Step &step, const data::Dataset &line, int orderId, const QVariant &warehouse)
{
    const QVariant id = line.FieldByName(QStringLiteral("id")).Value();
    const QVariant product = line.FieldByName(QStringLiteral("id_ii")).Value();
    // The lines query already returns coalesce(id_ral, 0), so a line without a colour compares as
    // 0, like the stock rows below.
    const QVariant colour = line.FieldByName(QStringLiteral("id_ral")).Value();

    const QString stockRows = QStringLiteral("select id from stk_stocks.stock where id_ii = :g order by id");
    // Ordering by id takes the row locks in the same order in every transaction; the rows read are
    // discarded, only the locks matter.
    step.read(stockRows, {{QStringLiteral("g"), product}}, true);
    // Every receipt of the product waits here for the one before it, so a
    // missing warehouse row is created once; rows another workstation
    // created meanwhile are locked too.
    step.read(QStringLiteral("select id from cmn_inventory_items.inventory_items where id = :g"),
         {{QStringLiteral("g"), product}}, true);
    step.read(stockRows, {{QStringLiteral("g"), product}}, true);

    // Averaged unit costs over what the product of this colour has in stock.
    auto avg = [&](const QString &unitColumn, const QString &lineTotal) {
        // New unit cost = (sum of rounded unit cost times rounded count over rows with count above
        // 0, plus the line's rounded total) / (those counts plus the line's d). Example: 10 in
        // stock at 5.0 and a line with d 5 totalling 30 give (50 + 30) / 15 = 5.3333. With no
        // positive stock, the coalesces give 0 and the result is the line total divided by d.
        return roundedSql(QStringLiteral("(coalesce((select sum(%1 * %3) from stk where count > 0), 0) + %2) "
                                         "/ (coalesce((select %3 from cnt), 0) + d)")
                              .arg(roundedSql(unitColumn), roundedSql(lineTotal), QStringLiteral("count_r")));
    };
    // Read without a lock, after the locks above. stk is the product's stock in this colour in
    // every warehouse. In l, job_price plus gds_price is used as the line total: it becomes
    // spec_in.price, which the order screen divides by the quantity.
    const auto costs = step.read(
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
        {{QStringLiteral("g"), product}, {QStringLiteral("ral"), colour}, {QStringLiteral("id"), id}}, false);
    // The results are kept as text and cast back to numeric in the statements below, so the values
    // written are the ones the server computed.
    const QString np = costs->FieldByName(QStringLiteral("np")).AsString();
    const QString nj = costs->FieldByName(QStringLiteral("nj")).AsString();
    const QString ng = costs->FieldByName(QStringLiteral("ng")).AsString();
    const QString total = costs->FieldByName(QStringLiteral("p")).AsString();

    // The order line takes quantity done and the rounded line total as price, and is written as
    // already accepted; the values are copied from app_spec on the server.
    step.run(QStringLiteral("insert into stk_stocks.spec_in (id_gds, id_stock_in, id_msm, cnt_gds, price, id_app_spec, accept) "
                       "select id_ii, :o, 4, done, cast(:p as numeric), id, true from mnf_app.app_spec where id = :id"),
        {{QStringLiteral("o"), orderId}, {QStringLiteral("p"), total}, {QStringLiteral("id"), id}});

    // The warehouse's row of the product and colour grows, or is created.
    step.run(QStringLiteral("update stk_stocks.stock set count = count + (select done from mnf_app.app_spec where id = :id) "
                       "where id = :row"),
        {{QStringLiteral("id"), id}, {QStringLiteral("row"), lockStockRow(step.db.conn, warehouse, product, colour)}});
    // The same unit costs in every warehouse, and the product's cost price.
    step.run(QStringLiteral("update stk_stocks.stock set price = cast(:np as numeric), job_price = cast(:nj as numeric), "
                       "gds_price = cast(:ng as numeric) where id_ii = :g and coalesce(id_ral, 0) = :ral"),
        {{QStringLiteral("np"), np}, {QStringLiteral("nj"), nj}, {QStringLiteral("ng"), ng},
         {QStringLiteral("g"), product}, {QStringLiteral("ral"), colour}});
    // The cost price takes the same averaged full unit cost np.
    step.run(QStringLiteral("update cmn_inventory_items.inventory_items set cost_price = cast(:np as numeric) where id = :g"),
        {{QStringLiteral("np"), np}, {QStringLiteral("g"), product}});
    // accept_stock 2 takes the line out of receivable, so it is neither listed nor received again;
    // id_stock_in ties it to this order.
    step.run(QStringLiteral("update mnf_app.app_spec set accept_stock = 2, id_stock_in = :o where id = :id"),
        {{QStringLiteral("o"), orderId}, {QStringLiteral("id"), id}});
    step.run(QStringLiteral("update accounts_dep.smena set ok = 'ok' where id_doc_item = :id"), {{QStringLiteral("id"), id}});
}

} // namespace

// Returns the number of lines received. The order row is locked first. Because of that, two
// workstations saving the same order run the spec_in count check one after the other, and the
// second finds the first's lines.
int receiveFinishedGoods(data::StepDb db, int orderId)
{
    const Step step{db};
    const auto order = step.read(QStringLiteral("select id, id_department from stk_stocks.stock_in where id = :o"),
                            {{QStringLiteral("o"), orderId}}, true);
    if (order->IsEmpty())
        data::refuse(QStringLiteral("Приходный ордер удалён на другом рабочем месте."));
    // Not locked: the order lock above already puts callers of this function for the same order
    // one after the other.
    const auto existing = step.read(QStringLiteral("select count(*) as n from stk_stocks.spec_in where id_stock_in = :o"),
                               {{QStringLiteral("o"), orderId}}, false);
    if (existing->FieldByName(QStringLiteral("n")).AsInteger() != 0)
        data::refuse(QStringLiteral("В ордер уже приняты строки на другом рабочем месте. Приход не записан."));
    // Every marked receivable line is taken, whatever its request, and locked in id order; a line
    // unmarked or received elsewhere before the lock no longer matches.
    const auto lines = step.read(QStringLiteral("select id, id_ii, coalesce(id_ral, 0) as id_ral from mnf_app.app_spec "
                                           "where accept_stock = 1 and ")
                                + QLatin1String(receivable) + QStringLiteral(" order by id"),
                            {}, true);
    if (lines->IsEmpty())
        data::refuse(QStringLiteral("Не отмечено ни одной строки для прихода. Отметьте строки кнопкой \"Принять\"."));
    // The order's warehouse receives every line.
    const QVariant warehouse = order->FieldByName(QStringLiteral("id_department")).Value();
    int received = 0;
    // Lines are received one after another. Each receiveLine updates stock counts and prices
    // before the next one reads them, so two lines of the same product and colour average on top
    // of each other.
    for (lines->First(); !lines->Eof(); lines->Next()) {
        receiveLine(step, *lines, orderId, warehouse);
        ++received;
    }
    return received;
}

} // namespace warehouse
