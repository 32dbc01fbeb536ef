/*
 * Turns data-layer failures into Russian sentences for the user, and sorts failed connection
 * attempts into kinds for the login window. friendlySentence(QString) maps an SQLSTATE to a fixed
 * sentence, or to an empty string. The DbError overload first reads the server's words to split
 * two cases that share a code, then falls back to the code alone. userMessage puts that sentence
 * above technicalDetail. connectFailureKind checks the SQLSTATE before the message words,
 * connectFailureReason turns the kind into the text shown, and accountRefused marks the kinds
 * another login or password may cure.
 */
#include "data/errors.h"

namespace data {

// Exact matches on the SQLSTATE, except the class-08 prefix test. Any state not listed, including
// an empty one, gives an empty string, and userMessage then shows the server's or driver's text
// alone.
QString friendlySentence(const QString &state)
{
    // The data layer's commit-unknown state (08007) must be tested before the broad "08" prefix
    // below. Otherwise it would get the plain connection-lost sentence, which invites repeating a
    // save that may already be written.
    if (state == QStringView(kStateCommitUnknown))
        return QStringLiteral("Связь с базой данных потеряна во время сохранения, и узнать, записано ли действие, "
                              "сейчас нельзя: сервер, на котором оно выполнялось, недоступен или заменён другим, "
                              "не подтверждавшим каждое сохранение. Прежде чем повторять действие, проверьте "
                              "в списках, есть ли эти данные.");
    if (state == QStringView(kStateEarlierSaveWritten))
        return QStringLiteral("Действие, прерванное потерей связи, было записано полностью. "
                              "Повторять его не нужно: проверьте данные.");
    if (state == u"28000")
        return QStringLiteral("Вход с этим логином закрыт администратором: действие не выполнено, данные не изменены.");
    if (state == u"28P01")
        return QStringLiteral("Пароль этого логина изменён или неверен: войдите в программу заново. "
                              "Действие не выполнено, данные не изменены.");
    if (state == u"53300")
        return QStringLiteral("Сервер базы данных принял наибольшее допустимое число подключений: подключиться "
                              "сейчас нельзя. Повторите позже или обратитесь к администратору.");
    // Shutdown, crash-shutdown and startup states share one sentence, since for the user each
    // means "retry later".
    if (state == u"57P03" || state == u"57P01" || state == u"57P02")
        return QStringLiteral("Сервер базы данных останавливается или запускается: действие не выполнено, "
                              "данные не изменены. Повторите его позже.");
    // Catches the whole connection-exception class, including the layer's own kStateConnectionLost
    // (08006).
    if (state.startsWith(u"08"))
        return QStringLiteral("Связь с базой данных потеряна. Действие не выполнено; повторите его — "
                              "соединение будет восстановлено.");
    // The data layer's own state for a wait the person cancelled. It is not a server code, so it
    // cannot collide with the 57P0x tests above.
    if (state == QStringView(kStateWaitCancelled))
        return QStringLiteral("Ожидание отменено: действие не выполнено, данные не изменены. Повторите его позже.");
    if (state == u"55P03")
        return QStringLiteral("Данные заняты другим рабочим местом. Повторите действие позже.");
    if (state == u"57014")
        return QStringLiteral("Действие прервано на сервере: не выполнено, данные не изменены. Повторите его позже.");
    if (state == u"40P01")
        return QStringLiteral("Это действие и действие другого рабочего места ждали друг друга; сервер отменил "
                              "это действие: оно не выполнено, данные не изменены. Повторите его.");
    if (state == u"40001")
        return QStringLiteral("Данные изменены другим рабочим местом одновременно с этим действием: оно не "
                              "выполнено, данные не изменены. Повторите его.");
    if (state == u"25006")
        return QStringLiteral("База данных сейчас только для чтения (резервный сервер или обслуживание): "
                              "действие не выполнено, данные не изменены.");
    // The value and reference sentences say nothing about data being unchanged. technicalDetail is
    // appended under them by userMessage.
    if (state == u"22001") return QStringLiteral("Значение слишком длинное для поля.");
    if (state == u"22003") return QStringLiteral("Число слишком велико для поля.");
    if (state == u"23503")
        return QStringLiteral("Запись используется в других данных: удаление или изменение невозможно.");
    if (state == u"42501") return QStringLiteral("Недостаточно прав для этого действия.");
    if (state == u"23514") return QStringLiteral("Недопустимое значение: нарушено ограничение базы данных.");
    return {};
}

namespace {
// The database's own wording of a reference to a missing row, and the
// server's for a foreign key checked on the writing side.
bool namesMissingRow(const QString &message)
{
    // True when either wording appears. The first phrase is the database's own message text, the
    // second is the server's wording for a foreign key checked on the inserting or updating side.
    return message.contains(u"Ссылка на несуществующую запись") || message.contains(u"insert or update on table");
}
} // namespace

// Refines the plain SQLSTATE mapping with the server's message. For example, 57014 whose message
// contains "statement timeout" gets the timeout sentence, while any other 57014 falls through to
// the generic "interrupted on the server" sentence.
QString friendlySentence(const DbError &e)
{
    // One SQLSTATE for the session's statement timeout and for a cancel
    // from elsewhere: the server's words tell them apart.
    if (e.sqlState() == u"57014" && e.message().contains(u"statement timeout"))
        return QStringLiteral("Сервер не выполнил действие за отведённое время: оно не выполнено, данные не "
                              "изменены. Повторите его позже или обратитесь к администратору.");
    // One SQLSTATE for both sides of a reference: a row that names a
    // directory entry which is gone (a new shift record picking an operation
    // another workstation has just deleted) is not a delete in use.
    if (e.sqlState() == u"23503" && namesMissingRow(e.message()))
        return QStringLiteral("Выбранная запись справочника не существует (возможно, её удалили на другом рабочем "
                              "месте): запись не сохранена. Обновите список и выберите запись заново.");
    // Every other failure, including the two codes above when their words do not match, is judged
    // by the SQLSTATE alone.
    return friendlySentence(e.sqlState());
}

// The message, then the SQLSTATE on its own line when one is set. For example, message "X" with
// state "23503" gives "X\nSQLSTATE: 23503", while an empty state leaves the message as it is.
QString technicalDetail(const DbError &e)
{
    QString detail = e.message();
    if (!e.sqlState().isEmpty()) detail += QStringLiteral("\nSQLSTATE: ") + e.sqlState();
    return detail;
}

QString userMessage(const DbError &e)
{
    const QString sentence = friendlySentence(e);
    // Failures without a sentence are shown as the server or driver wrote them.
    if (sentence.isEmpty()) return e.message();
    // A blank line separates the plain sentence from the detail.
    return sentence + QStringLiteral("\n\n") + technicalDetail(e);
}

// Tests run in a fixed order, so the first match wins. Login and password problems are checked
// first, then the SQLSTATE-coded kinds, then the server's words. The unreachable list comes last,
// so a server that answered with its own refusal is never reported as unreachable.
ConnectFailure connectFailureKind(const DbError &e)
{
    const QString state = e.sqlState();
    const QString m = e.message();
    // An empty password or a role the server does not know counts as a wrong login. The person is
    // then offered another try rather than sent to an administrator.
    if (state == u"28P01" || m.contains(u"no password supplied")
        || (m.contains(u"role \"") && m.contains(u"does not exist")))
        return ConnectFailure::WrongLoginOrPassword;
    if (state == u"28000")
        return ConnectFailure::LoginClosed;
    // 53300 covers both limits. The words "for role" mark the login's own connection limit;
    // otherwise the whole server is full.
    if (state == u"53300")
        return m.contains(u"for role") ? ConnectFailure::LoginLimit : ConnectFailure::ServerFull;
    if (state == u"57P03")
        return ConnectFailure::ServerStarting;
    // The data layer's own: the person gave the connection attempt up.
    if (state.startsWith(u"08"))
        return ConnectFailure::Cancelled;
    if (m.contains(u"permission denied for database") || m.contains(u"CONNECT privilege"))
        return ConnectFailure::NoConnectRight;
    if (m.contains(u"database \"") && m.contains(u"does not exist"))
        return ConnectFailure::NoDatabase;
    if (m.contains(u"no pg_hba.conf entry") || m.contains(u"rejects connection"))
        return ConnectFailure::HostNotAllowed;
    // The server said nothing (no FATAL of its own): the address, the port,
    // the network or a stopped server.
    static const char16_t *const unreachable[] = {
        u"Is the server running", u"Connection refused", u"could not connect to server",
        u"could not translate host name", u"timeout expired", u"timed out", u"No route to host",
        u"Network is unreachable", u"Host is unreachable", u"Name or service not known",
        u"No such file or directory",
    };
    // The list is only consulted when the text has no FATAL, i.e. when the server itself did not
    // answer. Words are matched case-insensitively.
    if (!m.contains(u"FATAL"))
        for (const char16_t *words : unreachable)
            if (m.contains(QStringView(words), Qt::CaseInsensitive))
                return ConnectFailure::ServerUnreachable;
    // Anything unrecognised, including an empty message.
    return ConnectFailure::Other;
}

// True for the three kinds that concern the account typed. Server, network and database kinds are
// false.
bool accountRefused(ConnectFailure kind)
{
    return kind == ConnectFailure::WrongLoginOrPassword || kind == ConnectFailure::LoginClosed
        || kind == ConnectFailure::NoConnectRight;
}

// Fills the server, database or data-source name into the matching sentence. connectFailureKind
// never returns DataSourceMissing, so that case is reached only when the caller sets the kind
// itself.
QString connectFailureReason(ConnectFailure kind, const QString &server, const QString &database,
                             const QString &dataSource)
{
    switch (kind) {
    case ConnectFailure::WrongLoginOrPassword:
        return QStringLiteral("Неверный логин или пароль. Проверьте раскладку клавиатуры и Caps Lock и попробуйте ещё раз.");
    case ConnectFailure::LoginClosed:
        return QStringLiteral("Вход с этим логином закрыт администратором.");
    case ConnectFailure::NoConnectRight:
        return QStringLiteral("Этому логину не разрешено подключаться к базе данных «%1». Обратитесь к администратору.")
            .arg(database);
    case ConnectFailure::LoginLimit:
        return QStringLiteral("Этот логин уже занял все допустимые для него подключения к серверу. "
                              "Закройте программу на другом рабочем месте или обратитесь к администратору.");
    case ConnectFailure::ServerFull:
        return QStringLiteral("Сервер базы данных (%1) принял наибольшее допустимое число подключений: подключиться "
                              "сейчас нельзя. Повторите позже или обратитесь к администратору.")
            .arg(server);
    case ConnectFailure::ServerStarting:
        return QStringLiteral("Сервер базы данных (%1) запускается или останавливается. Повторите позже.").arg(server);
    case ConnectFailure::NoDatabase:
        return QStringLiteral("На сервере базы данных (%1) нет базы данных «%2». Проверьте источник данных или "
                              "сервер и базу, указанные при запуске программы.")
            .arg(server, database);
    case ConnectFailure::HostNotAllowed:
        return QStringLiteral("Сервер базы данных (%1) не принимает подключения этого логина с этого компьютера "
                              "(правила доступа сервера, pg_hba.conf). Обратитесь к администратору.")
            .arg(server);
    case ConnectFailure::ServerUnreachable:
        return QStringLiteral("Сервер базы данных недоступен по адресу %1: он не запущен, либо адрес, порт или сеть "
                              "указаны неверно.")
            .arg(server);
    case ConnectFailure::Cancelled:
        return QStringLiteral("Подключение к серверу базы данных (%1) отменено.").arg(server);
    case ConnectFailure::DataSourceMissing:
        return QStringLiteral("Источник данных «%1» не найден в настройках ODBC этого компьютера. Проверьте имя, "
                              "указанное при запуске программы.")
            .arg(dataSource);
    case ConnectFailure::Other:
        break;
    }
    // Other, and any value the switch does not list, end with the general refusal naming the
    // server.
    return QStringLiteral("Сервер базы данных (%1) отказал в подключении.").arg(server);
}

} // namespace data
