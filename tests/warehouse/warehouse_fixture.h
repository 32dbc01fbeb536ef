#pragma once
// Shared set-up of the warehouse screen tests: the directory tests' database
// copy and helpers, plus the seams checked after every case.

#include "reference/tst_items_fixture.h"

namespace whtest {

using platform::Seams;

inline void startCase()
{
    Seams::enable();
    Seams::reset();
}

// Ends a case: no message or window may have waited for a person while its
// action held locks.
inline void endCase()
{
    const QStringList waiting = Seams::modalsAfterWrite();
    Seams::reset();
    Seams::disable();
    QVERIFY2(waiting.isEmpty(), qPrintable(waiting.join('\n')));
}

} // namespace whtest
