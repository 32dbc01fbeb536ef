#pragma once
// Production requests: writing steps (data/step.h) for the request header,
// its lines and their deletion. Each runs inside the caller's user action.

#include "data/step.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace steps {

// The header of a production request as its window gives it.
struct ProductionRequest {
    int id = 0;                 // 0: a new request
    QVariant contractor;        // the customer
    QVariant executor;          // the person responsible
    QDate made;                 // d_mnf
    QDate shipped;              // d_out
};
void saveProductionRequest(data::StepDb db, const ProductionRequest &request);

// A new line: product, colour (0: none), its material, quantity and price
// (decimal texts) and the product's cost price without VAT.
struct ProductionRequestLine {
    int requestId = 0;
    QVariant product;
    QVariant colour;
    QVariant material;
    QString quantity;
    QString price;
    QString costPrice;
};

// Whether the product in the colour is in the request already (read
// without locks, for a question before the write).
bool requestHasPosition(data::StepDb db, int requestId, const QVariant &product, const QVariant &colour);

// Writes the line and its shipping-plan row. The request is locked first and
// the product in the colour checked again, so two workstations cannot both
// add it: "Такая позиция есть в спецификации!".
void addProductionRequestLine(data::StepDb db, const ProductionRequestLine &line);

// Whether a line of the request has left state 0 (without locks).
bool requestInWork(data::StepDb db, int requestId);

// Deletes a request with its lines, checked again with its lines locked (a
// line may have been reserved on another workstation meanwhile): a line
// beyond state 0 refuses with "У ордера есть принятые строки
// спецификации!\nУдаление невозможно.".
void deleteProductionRequest(data::StepDb db, int requestId);

// Whether a line of the request's group (product and colour) has left
// state 0 (without locks).
bool requestGroupInWork(data::StepDb db, int requestId, const QVariant &product, const QVariant &colour);

// Deletes the group's lines, checked again with them locked: a line beyond
// state 0 refuses with "Невозможно удалить принятую в работу строку
// спецификации!".
void deleteProductionRequestGroup(data::StepDb db, int requestId, const QVariant &product, const QVariant &colour);

} // namespace steps
