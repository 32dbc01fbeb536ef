#pragma once
// Which database the program was given: at start, before the login window's
// handshake, the program reads the schema version the database records
// (public.schema_version) and works only on the version it was built for.
// An empty database, one of another system, an older or a newer schema each
// get a message that names the database and says what to do.

#include <QString>

namespace data { class Connection; }

namespace shell {

// The newest schema version this build knows: the highest NNNN_ prefix of
// data/schema/migrations, fixed at build time.
int knownSchemaVersion();

enum class SchemaState {
    Current,    // the version this program was built for
    Empty,      // no tables at all
    Foreign,    // tables, but not this system's
    Older,      // this system's, an older version (or before versions were recorded)
    Newer,      // a version this program does not know yet
};

struct SchemaFinding {
    SchemaState state = SchemaState::Current;
    int version = 0;            // the database's version (0 when none is recorded)
    QString database;           // the database's name on the server
};

// Reads the state over an open connection (any working login may read it).
SchemaFinding inspectSchema(data::Connection &connection);

// The message for a state other than Current; where names the connection
// ("Data Source: melvix_erp_dev" or "сервер: host, БД: name").
QString schemaMessage(const SchemaFinding &finding, const QString &where);

} // namespace shell
