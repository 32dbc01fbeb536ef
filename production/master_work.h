#pragma once
// The production master's steps on one request line ("Заявки в производство
// (55)"): reserving the line's whole material and paint need in one step,
// raising a blanks request or purchase requests for what the stock lacks,
// and clearing the line's recorded work.
//
// Each step runs inside the caller's user action (one transaction) on the
// connection it is given. The line is locked first, then the stock rows of
// its material and its colour, so two workstations acting on the same line
// or the same stock queue, and the second sees what the first left.
// A refusal decided under those locks goes through platform::refuse (the
// action is rolled back, then the message is shown); results and refusals
// that let the step go on are shown once the action has ended.

#include "production/material.h"

namespace production {

struct WholeLineOutcome {
    bool reserved = false;      // the whole need is reserved
    QList<data::Note> notes;    // the requests raised, or why none was
};

// Double-click on a line: reserves the whole need when the free stock covers
// it, otherwise raises requests for the shortfall. A need spread over
// several warehouses gets one issue row for each warehouse that took a part,
// so the storekeeper confirms it like any other.
WholeLineOutcome reserveWholeLine(data::StepDb db, int lineId);

// "Очистить работы": the line's shift records are deleted, its done counts
// go back to 0, the material and paint its route took from stock (by the
// pieces done at the first operation and at painting) are returned to the
// warehouses the line's issue took them from, and the time-sheet day of
// every worker, shift and date they touched is set from the records that
// remain. The surplus lines born of its records are cleared with it (see
// clearSurplusWork). Nothing happens to a line already received into the
// finished-goods warehouse (accept_stock 2). Returns true when the line was
// cleared.
bool clearLineWork(data::StepDb db, int lineId);

// Output beyond the order is booked on the chosen line's shift record, and
// its pieces on a surplus line of their own (same request, product and
// colour, made after the line). When that record goes, the surplus line's
// work has nothing behind it: each such line not yet received is cleared as
// above, its material and paint back in its issue's reserve. Returns the
// number of lines cleared.
int clearSurplusWork(data::StepDb db, int lineId);

// Whether clearLineWork would act on the line as the list shows it.
bool mayClearWork(int acceptStock);

} // namespace production
