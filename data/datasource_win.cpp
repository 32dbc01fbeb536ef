/*
 * Looks up a Windows ODBC data source in the registry places of kPlaces, in array order, and stops
 * at the first place that has it. Its values are merged into the caller's hash under lower-case
 * names, and values already in the hash are kept. registryDataSourcePlaces gives the same places
 * by label for error messages. On other systems both functions are stubs: the lookup returns false
 * and the list is empty.
 */
#include "data/datasource_win.h"

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace data {

#ifdef Q_OS_WIN

namespace {

// key and view together pick the registry branch QSettings opens. label is only the text shown in
// messages, so the 32-bit view can name the path under which an administrator finds that branch,
// though its key is the same as the 64-bit entry's.
struct RegistryPlace {
    const char *key;
    QSettings::Format view;
    const char *label;
};

const RegistryPlace kPlaces[] = {
    {"HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI", QSettings::NativeFormat,
     "HKEY_CURRENT_USER\\Software\\ODBC\\ODBC.INI"},
    {"HKEY_LOCAL_MACHINE\\Software\\ODBC\\ODBC.INI", QSettings::Registry64Format,
     "HKEY_LOCAL_MACHINE\\Software\\ODBC\\ODBC.INI"},
    {"HKEY_LOCAL_MACHINE\\Software\\ODBC\\ODBC.INI", QSettings::Registry32Format,
     "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\ODBC\\ODBC.INI"},
};

bool readPlace(const RegistryPlace &place, const QString &name, QHash<QString, QString> *values)
{
    QSettings reg(QString::fromLatin1(place.key), place.view);
    QString found;
    // A data source name is matched to its group without letter case, and the first match wins.
    // The group's own spelling is then kept for beginGroup, so the values are read from the key as
    // it is actually spelled.
    for (const QString &group : reg.childGroups()) {
        if (group.compare(name, Qt::CaseInsensitive) == 0) {
            found = group;
            break;
        }
    }
    if (found.isEmpty())
        return false;
    reg.beginGroup(found);
    for (const QString &key : reg.childKeys()) {
        const QString lower = key.toLower();
        if (!values->contains(lower))
            values->insert(lower, reg.value(key).toString().trimmed());
    }
    return true;
}

} // namespace

bool readRegistryDataSource(const QString &name, QHash<QString, QString> *values)
{
    // A blank name never matches, so no place is opened for it. The trimmed name is what readPlace
    // compares.
    if (name.trimmed().isEmpty())
        return false;
    for (const RegistryPlace &place : kPlaces)
        if (readPlace(place, name.trimmed(), values))
            return true;
    return false;
}

QStringList registryDataSourcePlaces()
{
    QStringList out;
    for (const RegistryPlace &place : kPlaces)
        out << QString::fromLatin1(place.label);
    return out;
}

#else

bool readRegistryDataSource(const QString &, QHash<QString, QString> *) { return false; }
QStringList registryDataSourcePlaces() { return {}; }

#endif

} // namespace data
