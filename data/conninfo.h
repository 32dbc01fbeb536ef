#pragma once
// A libpq connection string or URI given as it is ("host=... dbname=...
// user=...", or postgresql://...): the administrator's command-line tools
// take one. Marked so that data::Connection passes it to libpq unchanged
// (the session settings of the program still apply).

#include <QString>

namespace data {

QString libpqConnectionString(const QString &conninfo);
// The libpq string inside a marked connection string; empty for the other forms.
QString libpqConninfo(const QString &connectionString);

} // namespace data
