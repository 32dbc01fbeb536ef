#pragma once
// The shipping steps live in steps/shipping.h; the shipment screens (and
// whoever still names them here) reach them under this namespace too.

#include "steps/shipping.h"

namespace shipments {

using steps::addLine;
using steps::deleteLine;
using steps::kReserveOnlyCustomer;
using steps::quantityLiteral;
using steps::ReadyProduct;
using steps::ShipResult;
using steps::shipLine;
using steps::toggleAccept;

} // namespace shipments
