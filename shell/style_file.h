#pragma once
// The per-user style file "t_style.txt": its first line names the visual
// style. On Windows it lives in the roaming application-data folder, elsewhere
// in the XDG config folder (melvix-erp/). MELVIX_CONFIG_DIR overrides both.

#include <QString>

namespace shell {

QString styleFilePath();
// Reads the style name, repairing the file as the program always has: a
// missing or unreadable file is created holding "Windows"; an empty first
// line gets the line "Windows" appended. Returns the name to use.
QString readStyleName();
// Overwrites the file with the name as its only line.
void writeStyleName(const QString &name);

} // namespace shell
