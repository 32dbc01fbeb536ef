#pragma once
// Shared set-up of the warehouse screen tests: the directory tests' database
// copy and helpers, plus the seams checked after every case.

#include "platform/lookup.h"
#include "reference/tst_items_fixture.h"

#include <QComboBox>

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

// Chooses an entry of a lookup box the way a user does.
inline bool pick(platform::DBLookupComboboxEh *box, const QString &caption)
{
    const int index = box->findText(caption);
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    emit box->activated(index);
    return true;
}

// The non-empty entries a box offers.
inline QStringList itemsOf(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        if (!box->itemText(i).isEmpty())
            out << box->itemText(i);
    return out;
}

} // namespace whtest
