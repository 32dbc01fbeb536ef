#pragma once
// Production's writing steps live in steps/production.h; the production and
// shift screens reach them under this namespace too.

#include "steps/production.h"

namespace production {

using steps::parseDecimal;
using steps::LineFigures;
using steps::oneLineSql;
using steps::readLine;
using steps::IssueRequest;
using steps::IssueOutcome;
using steps::checkIssueInput;
using steps::checkChosenStock;
using steps::issueToProduction;
using steps::IssuedPart;
using steps::issuedParts;
using steps::portionsOf;
using steps::purchaseRequested;
using steps::SupplyOutcome;
using steps::createSupply;
using steps::confirmIssue;

} // namespace production
