/*
 * Provides the one Session, created on first call, and an exact-match test for the econom login.
 */
#include "platform/session.h"

namespace platform {

Session &session()
{
    static Session current;
    return current;
}

bool isEconomLogin(const QString &login)
{
    return login == QLatin1String("econom");
}

} // namespace platform
