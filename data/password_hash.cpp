#include "data/password_hash.h"

#include "data/connection.h"
#include "data/errors.h"

#include <libpq-fe.h>

namespace data {

QString passwordHash(const Connection &db, const QString &login, const QString &password)
{
    auto *conn = static_cast<PGconn *>(db.dbc());
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        throw DbError(QStringLiteral("Нет подключения к базе данных: пароль не зашифрован"),
                      QString::fromUtf16(kStateConnectionLost));
    // The algorithm is named, so libpq asks the server nothing.
    char *hash = PQencryptPasswordConn(conn, password.toUtf8().constData(), login.toUtf8().constData(),
                                       "scram-sha-256");
    if (!hash)
        throw DbError(QStringLiteral("Пароль не зашифрован: ") + QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    const QString text = QString::fromLatin1(hash);
    PQfreemem(hash);
    return text;
}

QString passwordProblem(const QString &password)
{
    // Characters as the server counts them, not UTF-16 units.
    if (password.toUcs4().size() < 4)
        return QStringLiteral("Пароль должен быть не короче 4 знаков.");
    return {};
}

} // namespace data
