#pragma once
// What decides the fate of a save whose COMMIT lost its answer.
//
// Every writing action writes a mark of its own (a random id) inside its
// transaction; after a lost COMMIT the program looks for the mark on the
// server it reaches next. Found: the action is done. Missing: the action is
// not done only where the server provably holds everything that was ever
// confirmed to the program: the very server the COMMIT went to (restarted
// or not), or a standby that had to confirm every commit before it was
// promoted. Anywhere else (an asynchronous standby, a server the program
// cannot place) a missing mark proves nothing, and the fate stays unknown.

#include <QByteArray>
#include <QString>

namespace data {

// Facts about the server a session is on, read when it connects.
struct ServerFacts {
    QString host, port;
    QString timeline;        // WAL timeline of a primary ("00000001"); empty when unknown
    QString clusterName;     // its cluster_name: the name a primary's synchronous_standby_names uses
    QString syncStandbys;    // its synchronous_standby_names
    QString syncCommit;      // synchronous_commit of the session
    int backendPid = 0;      // the session's own server process ...
    QString backendStart;    // ... and when it started (a pid alone may be reused)
    bool marks = false;      // the database keeps action marks and this login may write them

    // The same server, on the same history: what it confirmed it still has.
    bool sameServerAs(const ServerFacts &other) const;
};

// Whether the standby named `name` had to confirm every commit of a primary
// whose settings were synchronous_standby_names = `standbys` and
// synchronous_commit = `commit`: only a list whose every member must answer
// (one name; FIRST/ANY n of n names) with the name in it, and a commit
// level that waits for standbys.
bool standbyConfirmedEverything(const QString &standbys, const QString &commit, const QString &name);

// Whether a server `now` holds every commit that `before` confirmed: the same
// server, or a synchronous standby of it promoted since.
bool holdsEverythingConfirmed(const ServerFacts &before, const ServerFacts &now);

// A new random 128-bit mark in the text form of a uuid.
QByteArray newActionMark();

} // namespace data
