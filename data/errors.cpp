#include "data/errors.h"

namespace data {

QString friendlySentence(const QString &state)
{
    if (state == QStringView(kStateCommitUnknown))
        return QStringLiteral("Связь с базой данных потеряна во время сохранения: неизвестно, записаны ли данные. "
                              "Проверьте их после восстановления связи.");
    if (state == QStringView(kStateEarlierSaveWritten))
        return QStringLiteral("Действие, прерванное потерей связи, было записано полностью. "
                              "Повторять его не нужно: проверьте данные.");
    if (state.startsWith(u"08"))
        return QStringLiteral("Связь с базой данных потеряна. Действие не выполнено; повторите его — "
                              "соединение будет восстановлено.");
    if (state == QStringView(kStateWaitCancelled))
        return QStringLiteral("Ожидание отменено: действие не выполнено, данные не изменены. Повторите его позже.");
    if (state == u"55P03" || state == u"57014")
        return QStringLiteral("Данные заняты другим рабочим местом. Повторите действие позже.");
    if (state == u"22001") return QStringLiteral("Значение слишком длинное для поля.");
    if (state == u"22003") return QStringLiteral("Число слишком велико для поля.");
    if (state == u"23503")
        return QStringLiteral("Запись используется в других данных: удаление или изменение невозможно.");
    if (state == u"42501") return QStringLiteral("Недостаточно прав для этого действия.");
    if (state == u"23514") return QStringLiteral("Недопустимое значение: нарушено ограничение базы данных.");
    return {};
}

QString friendlySentence(const DbError &e) { return friendlySentence(e.sqlState()); }

QString userMessage(const DbError &e)
{
    const QString sentence = friendlySentence(e);
    // Failures without a sentence are shown as the server or driver wrote them.
    if (sentence.isEmpty()) return e.message();
    QString detail = e.message();
    if (!e.sqlState().isEmpty()) detail += QStringLiteral("\nSQLSTATE: ") + e.sqlState();
    return sentence + QStringLiteral("\n\n") + detail;
}

} // namespace data
