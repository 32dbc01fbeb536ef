#pragma once
// Shipment lines and shipping: writing steps (data/step.h), each one step
// inside the current user action (one transaction) through the handle it is
// given; a refusal throws data::Refusal. Every check that decides a write
// reads its rows locked (select ... for update): the production request's
// shipping-plan row for what is made and not yet placed, the warehouse's
// stock row for the free quantity, the shipment line for its state. Locks
// are taken in one order everywhere: shipment request and line,
// shipping-plan row, production request lines, production request, stock
// row.

#include "data/step.h"

#include <QDate>
#include <QString>

namespace steps {

// A product of a production request that is made and received into the
// finished-goods warehouse (one row of the ready list, Form70).
struct ReadyProduct {
    int requestId = 0;        // production request (mnf_app.app_doc.id)
    int itemId = 0;           // product
    int colourId = 0;         // its colour, 0 for none
    QString price;            // unit price of the production request line, as stored
    double madeNotPlaced = 0; // made minus already on shipment lines, as listed
};

// The quantity typed in a box, as a statement literal with a point; empty
// when it is not a number above 0 ("5", "5,5", "5.5", " 2 " are numbers).
QString quantityLiteral(const QString &typed);

// Adds a line of `quantity` (a literal from quantityLiteral) of product p to
// shipment request `shipmentId`, reserved in warehouse `warehouseId`: the
// line, the production request lines 3 → 4, the placed quantity of the
// shipping plan and the stock row's reserve, all or nothing. Refuses the
// action with
//   "Количество не может быть больше потребности" when more is asked than is
//       made and not yet placed (read again under lock),
//   "Недостаточно ресурсов!" when the warehouse's free quantity (read under
//       lock) is smaller.
// A request shipped meanwhile is open ("Отгрузка") again with the new line.
void addLine(data::StepDb db, int shipmentId, const ReadyProduct &p, int warehouseId, const QString &quantity);

// Deletes a line still to ship: the placed quantity and the warehouse's
// reserve go back down. A line shipped meanwhile is refused with
// "Невозможно удалить принятую в работу строку спецификации!"; a line gone
// leaves nothing to do. The request stays open, also when every line left
// is shipped, so that the right line can be added. When shipping another line
// had moved the production request's lines of the product and colour to
// "Отгружено", they go back to "Отгрузка" (and the production request to
// open): the pieces no longer on a shipment line are offered again.
void deleteLine(data::StepDb db, int lineId);

enum class ShipResult {
    Nothing,          // the line is gone or shipped already: nothing changed
    LineShipped,      // the line is shipped, other lines of its request are not
    RequestShipped,   // it was the request's last open line: "Отгружено"
};

// Ships a line: the stock row's quantity and reserve fall by the line's
// quantity (for customer 7777 only the reserve); when everything the
// production request orders of that product and colour is on shipment lines,
// its lines go 4 → 5 and the production request becomes "Отгружено" once all
// its lines are shipped; the shipment request becomes "Отгружено" with its
// last line. A line already shipped (here or on another workstation) is left
// as it is. Goods not on hand and reserved in the line's warehouse (its stock
// row of the product and colour gone, or holding or reserving less than the
// line; customer 7777 needs only the reserve) refuse the action with
// "Недостаточно ресурсов!".
ShipResult shipLine(data::StepDb db, int lineId);

// The warehouse's check mark of a line still to ship, toggled (the line
// locked like shipping locks it). A shipped line keeps its mark.
void toggleAccept(data::StepDb db, int lineId);

// The customer whose shipments release reserve only.
constexpr int kReserveOnlyCustomer = 7777;

// A shipment request's header: a new one (requestId 0) or the one named
// changed. Returns the request's id.
struct ShipmentHeader {
    int requestId = 0;
    int executorId = 0;       // id_person
    int contractorId = 0;     // id_jur_pers
    QDate date;
};
int saveShipmentRequest(data::StepDb db, const ShipmentHeader &h);

} // namespace steps
