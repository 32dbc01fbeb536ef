#include "data/errors.h"

namespace data {

QString friendlySentence(const QString &state)
{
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
    if (state == u"57P03" || state == u"57P01" || state == u"57P02")
        return QStringLiteral("Сервер базы данных останавливается или запускается: действие не выполнено, "
                              "данные не изменены. Повторите его позже.");
    if (state.startsWith(u"08"))
        return QStringLiteral("Связь с базой данных потеряна. Действие не выполнено; повторите его — "
                              "соединение будет восстановлено.");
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
    if (state == u"22001") return QStringLiteral("Значение слишком длинное для поля.");
    if (state == u"22003") return QStringLiteral("Число слишком велико для поля.");
    if (state == u"23503")
        return QStringLiteral("Запись используется в других данных: удаление или изменение невозможно.");
    if (state == u"42501") return QStringLiteral("Недостаточно прав для этого действия.");
    if (state == u"23514") return QStringLiteral("Недопустимое значение: нарушено ограничение базы данных.");
    return {};
}

QString friendlySentence(const DbError &e)
{
    // One SQLSTATE for the session's statement timeout and for a cancel
    // from elsewhere: the server's words tell them apart.
    if (e.sqlState() == u"57014" && e.message().contains(u"statement timeout"))
        return QStringLiteral("Сервер не выполнил действие за отведённое время: оно не выполнено, данные не "
                              "изменены. Повторите его позже или обратитесь к администратору.");
    return friendlySentence(e.sqlState());
}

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
    return sentence + QStringLiteral("\n\n") + technicalDetail(e);
}

} // namespace data
