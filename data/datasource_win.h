#pragma once
// ODBC data sources as Windows keeps them: one registry key per data source
// under Software\ODBC\ODBC.INI, the user's (HKEY_CURRENT_USER) before the
// machine's (HKEY_LOCAL_MACHINE). A machine data source made with the 32-bit
// ODBC administrator (as the older 32-bit client's was) sits in the 32-bit
// view of the machine's registry, so that view is read after the 64-bit one.

#include <QHash>
#include <QString>
#include <QStringList>

namespace data {

// Reads the values of data source `name` (names compared without letter
// case, as Windows does) from the first registry place that has it, into
// `values` with lower-case value names (servername, port, database, sslmode,
// ...), keeping values already there. False when no place has it, and
// always on systems other than Windows.
bool readRegistryDataSource(const QString &name, QHash<QString, QString> *values);

// The places read, in order, for messages.
QStringList registryDataSourcePlaces();

} // namespace data
