#include "steps/moves.h"

#include "steps/stock.h"

namespace steps {

void moveStock(data::StepDb db, qint64 sourceId, const QVariant &target, const QString &quantity)
{
    const StockPlace from = placeOf(db, sourceId);
    if (!from.item.isValid())
        data::refuse(QStringLiteral("Недостаточно ресурсов для передачи!"));
    // Another colour's row of the item is a different stock line and must
    // not grow: the target is the same item in the same colour.
    const StockPlace to{target, from.item, from.colour};
    lockInOrder(db, from, to);
    if (!takeFree(db, from, quantity))
        data::refuse(QStringLiteral("Недостаточно ресурсов для передачи!"));
    addStock(db, to, quantity, sourceId);
}

} // namespace steps
