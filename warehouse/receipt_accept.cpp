/*
 * Accepts a receipt-order line into stock, or deletes a line not yet accepted, each as a step on
 * the connection the caller passes in. Both lock the order header and then the line through
 * lockLine. Acceptance then locks the item's stock rows and computes the new average price from
 * the stock and the line. It adds the line's quantity to the warehouse's uncoloured row and marks
 * the line, and any linked purchase line, accepted. Finally it writes the price to every stock row
 * of the item and to the item itself.
 */
#include "warehouse/receipt_accept.h"

#include "data/bound.h"
#include "data/dataset.h"
#include "warehouse/stock_row.h"

#include <initializer_list>
#include <utility>

namespace warehouse {

namespace {

using data::Params;

// Statements of one step on its connection.
struct Step {
    data::StepDb db;
    void run(const QString &sql, Params params) const { data::execute(db.conn, sql, params); }
    // Opens a query (locked: select ... for update in the action's transaction).
    std::unique_ptr<data::Dataset> read(const QString &sql, Params params, bool locked) const
    {
        return data::open(db.conn, sql, params, locked);
    }
};

// The order first, then its line: the order of locks that deleting an
// order (header, then its lines) uses as well.
std::unique_ptr<data::Dataset> lockLine(const Step &step, int lineId)
{
    // The header row is only locked and its result dropped; id_department is read from the header,
    // so the line alone tells acceptance which warehouse receives it.
    step.read(QStringLiteral("select id from stk_stocks.stock_in where id = (select id_stock_in from stk_stocks.spec_in where id = :id)"),
         {{QStringLiteral("id"), lineId}}, true);
    return step.read(QStringLiteral(
                    "select si.id, si.id_gds, si.accept, coalesce(si.id_purchase_spec, 0) as id_purchase_spec, "
                    "(select so.id_department from stk_stocks.stock_in so where so.id = si.id_stock_in) as id_department "
                    "from stk_stocks.spec_in si where si.id = :id"),
                {{QStringLiteral("id"), lineId}}, true);
}

} // namespace

bool acceptReceiptLine(data::StepDb db, int lineId)
{
    const Step step{db};
    const auto line = lockLine(step, lineId);
    // An unknown line, or one already accepted (for example by another workstation first), gives
    // false with nothing written, and the caller then skips its refresh.
    if (line->IsEmpty() || line->FieldByName(QStringLiteral("accept")).AsInteger() != 0)
        return false;
    const QVariant item = line->FieldByName(QStringLiteral("id_gds")).Value();
    const QVariant warehouse = line->FieldByName(QStringLiteral("id_department")).Value();
    const QVariant id(lineId);

    // Every stock row of the item takes part in the average and gets its
    // result: all of them stay locked until the action ends. The quantity
    // goes into the warehouse's uncoloured row, created when missing.
    const QVariant target = lockItemAndRow(step.db.conn, warehouse, item, 0);
    // Read before the stock count changes, so the sum covers the rows as they are and adds the
    // line once: rows of 10 at 5.00 and 20 at 6.00, with a line of 30 at 7.00, give (50 + 120 +
    // 210) / 60 = 6.3333. With no stock rows, the left join still yields one row and the sums fall
    // back to 0.
    const auto average = step.read(QStringLiteral(
        "select coalesce(sum(s.count), 0) + si.cnt_gds = 0 as zero, "
        "round((coalesce(sum(coalesce(s.price, 0) * s.count), 0) + coalesce(si.price, 0) * si.cnt_gds) "
        "      / nullif(coalesce(sum(s.count), 0) + si.cnt_gds, 0), 4) as price "
        "from stk_stocks.spec_in si left join stk_stocks.stock s on s.id_ii = si.id_gds "
        "where si.id = :id group by si.id, si.cnt_gds, si.price"), {{QStringLiteral("id"), id}}, false);
    // nullif leaves the price null when the quantities add up to zero, so that case is caught by
    // the separate zero flag and the line is refused with the message.
    if (average->FieldByName(QStringLiteral("zero")).AsInteger() != 0)
        data::refuse(QStringLiteral("Невозможно рассчитать среднюю цену: количество в строке и на складе в сумме равно нулю. Строка не принята."));
    // The rounded price is kept as text and cast to numeric by the server in both updates below.
    const QString price = average->FieldByName(QStringLiteral("price")).AsString();

    step.run(QStringLiteral("update stk_stocks.stock set count = count + (select cnt_gds from stk_stocks.spec_in where id = :id) "
                       "where id = :row"),
        {{QStringLiteral("id"), id}, {QStringLiteral("row"), target}});
    // Marked in the same step, so a second attempt finds accept set and returns false.
    step.run(QStringLiteral("update stk_stocks.spec_in set accept = true where id = :id"), {{QStringLiteral("id"), id}});
    const int purchaseLine = line->FieldByName(QStringLiteral("id_purchase_spec")).AsInteger();
    // The coalesce in lockLine turns a line without a purchase line into 0.
    if (purchaseLine != 0) {
        step.run(QStringLiteral("update stk_purchase.purchase_spec set accept = true where id = :ps"),
            {{QStringLiteral("ps"), purchaseLine}});
        // The purchase request is done ("Готово").
        step.run(QStringLiteral("update stk_purchase.purchase_doc set state = 2 "
                           "where id = (select id_purchase_doc from stk_purchase.purchase_spec where id = :ps)"),
            {{QStringLiteral("ps"), purchaseLine}});
    }
    // Every stock row of the item, in every warehouse and colour, takes the same average.
    step.run(QStringLiteral("update stk_stocks.stock set price = cast(:price as numeric) where id_ii = :g"),
        {{QStringLiteral("price"), price}, {QStringLiteral("g"), item}});
    step.run(QStringLiteral("update cmn_inventory_items.inventory_items set cost_price = cast(:price as numeric) where id = :g"),
        {{QStringLiteral("price"), price}, {QStringLiteral("g"), item}});
    return true;
}

void deleteReceiptLine(data::StepDb db, int lineId)
{
    const Step step{db};
    const auto line = lockLine(step, lineId);
    // A line that is already gone is no error: nothing is done.
    if (line->IsEmpty())
        return;
    if (line->FieldByName(QStringLiteral("accept")).AsInteger() != 0)
        data::refuse(QStringLiteral("Невозможно удалить принятую строку спецификации!"));
    const int purchaseLine = line->FieldByName(QStringLiteral("id_purchase_spec")).AsInteger();
    // The purchase line can be received again.
    if (purchaseLine != 0)
        step.run(QStringLiteral("update stk_purchase.purchase_spec set state = 1 where id = :ps"),
            {{QStringLiteral("ps"), purchaseLine}});
    step.run(QStringLiteral("delete from stk_stocks.spec_in where id = :id"), {{QStringLiteral("id"), lineId}});
}

} // namespace warehouse
