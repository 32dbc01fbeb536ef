#pragma once
// The per-user style file "t_style.txt": its first line names the visual
// style. On Windows it lives in the roaming application-data folder, elsewhere
// in the XDG config folder (melvix-erp/). MELVIX_CONFIG_DIR overrides both.
//
// Files of this folder are read only when they are regular files, and only
// their first few kilobytes: a pipe, a device or a huge file there must not
// hang or crash the start-up. Such a file is left alone; the program uses
// the default and says so once.

#include <QByteArray>
#include <QString>
#include <optional>

namespace shell {

QString styleFilePath();
// Reads the style name, repairing the file as the program always has: a
// missing or unreadable file is created holding "Windows"; an empty first
// line gets the line "Windows" appended. A file that is not a regular file,
// or whose first line does not end within the first kilobytes, gives
// "Windows" and is not touched. Returns the name to use.
QString readStyleName();
// Overwrites the file with the name as its only line (not when the path
// holds something other than a regular file).
void writeStyleName(const QString &name);

// Most bytes read from a file of the config folder.
constexpr qint64 kConfigReadLimit = 4096;
// Whether path may be opened: missing, or a regular file (links followed).
bool isRegularOrMissing(const QString &path);
// The first maxBytes of a regular file; nullopt for a missing, unreadable or
// non-regular one.
std::optional<QByteArray> readFileHead(const QString &path, qint64 maxBytes = kConfigReadLimit);
// Tells the user once per file and run that it is not used and why.
void reportUnusableConfigFile(const QString &path, const QString &fallback);

} // namespace shell
