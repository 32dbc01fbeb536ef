#pragma once
// Logins with rights of their own. The three privileged journal logins and
// the further login that may accept shift records are configuration: the
// [rights] group of melvix-erp.ini in the user's config folder (the folder of
// the style file), keys "privileged" (comma-separated) and "acceptor".

#include "data/connection.h"
#include "platform/session.h"

#include <QString>
#include <QStringList>

namespace shell {

QStringList privilegedLogins();
QString acceptorLogin();
bool isPrivilegedLogin(const QString &login);
// "sys", the privileged logins and the acceptor may accept shift records.
bool mayAccept(const QString &login);

// Lock and statement timeouts of the sessions: the [database] group of
// melvix-erp.ini, keys "lock_timeout_ms" and "statement_timeout_ms"
// (milliseconds, 0 for none); MELVIX_LOCK_TIMEOUT_MS and
// MELVIX_STATEMENT_TIMEOUT_MS still win over the file.
data::SessionTimeouts sessionTimeouts();

// Whether the shift journal offers its further commands ("Изменить",
// "Удалить", "Принять", "Принять ВСЕ", "Заявки", "Ср.сд./хоз. работы", sort
// by a column title, the double click): the [journal] group of
// melvix-erp.ini, key "extra_commands" (1, true or yes). Off by default.
bool journalExtraCommands();

// The session's rights from the jobs the database gave its login: a login
// holding jobs may do what they do; a login holding none ("worker") keeps
// the earlier rules (the privileged logins and the acceptor of
// melvix-erp.ini, the login named econom).
void decideRights(platform::Session &s);

} // namespace shell
