#pragma once
// Logins with rights of their own. The three privileged journal logins and
// the further login that may accept shift records are configuration: the
// [rights] group of melvix-erp.ini in the user's config folder (the folder of
// the style file), keys "privileged" (comma-separated) and "acceptor".

#include <QString>
#include <QStringList>

namespace shell {

QStringList privilegedLogins();
QString acceptorLogin();
bool isPrivilegedLogin(const QString &login);
// "sys", the privileged logins and the acceptor may accept shift records.
bool mayAccept(const QString &login);

} // namespace shell
