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

// Tests only: called right after COMMIT has been sent, before its answer is
// read, with the connection's socket: a test cuts the connection there to
// lose the answer of a commit the server has made.
using CommitSentHook = std::function<void(int socket)>;
void setCommitSentHook(CommitSentHook hook);

// After a user action failed (it is rolled back by then): every list that
// the action closed and opened again is read once more, and one it could not
// open again is opened at its former record number, so the screen shows what
// the database holds and stays usable. A list that cannot be read stays as
// it is. When the outermost action has succeeded the lists are forgotten.
void reopenListsAfterFailedAction();
void forgetReopenedLists();

} // namespace data
