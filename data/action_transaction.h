#pragma once
// Finer control of a user action's transaction, for the few steps that need
// it, and the test seam that makes a statement fail.

#include <QString>
#include <functional>

namespace data {

class Connection;

// The current action of c keeps the transaction that an action nested in it
// (another screen's save, run while this action waits for that screen)
// would begin: the nested writes become a savepoint of this action's
// transaction and are committed or rolled back with the rest of it. Nothing
// begins or locks before the first write.
void keepNestedWrites(Connection &c);

// Tests only: a check run before every statement; a statement for which it
// returns true fails with a DbError as if the server had refused it (the
// action's part is undone as for any failure). An empty function: none.
using StatementFault = std::function<bool(const QString &sql)>;
void setStatementFault(StatementFault fault);

// After a user action failed (it is rolled back by then): every list that
// the action closed and then could not open again is opened once more, at
// its former record number, so the screen shows what it showed before and
// stays usable. A list that still cannot be opened stays closed.
void reopenListsAfterFailedAction();

} // namespace data
