#pragma once
// Purchase requests: writing steps (data/step.h) for the request, its lines,
// their prices and quantities, and taking bought lines into a receipt order.

#include "data/step.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace steps {

// The header of a purchase request as its window gives it.
struct PurchaseRequest {
    int id = 0;                 // 0: a new request
    QVariant contractor;        // the supplier
    QVariant executor;          // the person who buys
    QDate date;
};
void savePurchaseRequest(data::StepDb db, const PurchaseRequest &request);

// Why a request may not be deleted (empty: it may): a line of it taken into
// a receipt order (or the request done) is stock that came in on it. Read
// without locks, for the question before a deletion.
QString purchaseDeletionRefusal(data::StepDb db, int requestId);

// Deletes a request with its lines (the database takes them with it),
// checked again under the request's lock. Refuses what
// purchaseDeletionRefusal names; a request gone meanwhile leaves nothing to
// do.
void deletePurchaseRequest(data::StepDb db, int requestId);

// A new line: item, quantity and price (decimal texts). The request is
// locked first, so that a line for the same item added on another
// workstation meanwhile is seen: the item already in the request refuses
// with "Такая позиция есть в спецификации!".
void addPurchaseLine(data::StepDb db, int requestId, const QVariant &item, const QString &quantity, const QString &price);

// Moves a line between drafting (0) and bought (1): only if it is still in
// state `from`, priced, and its request still drafted with a supplier.
// Returns whether it moved.
bool togglePurchaseLine(data::StepDb db, int lineId, int from);

// Deletes a line still in drafting; false when it is no longer (taken on
// another workstation meanwhile) or gone.
bool deletePurchaseLine(data::StepDb db, int lineId);

// Hands a drafted request over to purchasing (state 1), if no line of it is
// in drafting any more. Returns whether it was handed over.
bool handOverPurchaseRequest(data::StepDb db, int requestId);

// The quantity of a line (a decimal text), read locked: less than the
// line's need refuses with "Количество не может быть меньше потребности".
void setPurchaseQuantity(data::StepDb db, int lineId, const QString &quantity);
// The price of a line (a decimal text).
void setPurchasePrice(data::StepDb db, int lineId, const QString &price);
// The supplier a purchase request is placed with (a contractor's id).
void setPurchaseSupplier(data::StepDb db, int requestId, int contractorId);

// Takes bought lines (state 1) into receipt order orderId, each read
// locked: a receipt line never exists without its purchase line having left
// purchasing (state 2). A line another workstation took meanwhile is passed
// over. Returns the number of lines taken.
int takePurchaseLines(data::StepDb db, int orderId, const QList<int> &lineIds);

} // namespace steps
