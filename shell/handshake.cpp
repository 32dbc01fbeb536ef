#include "shell/handshake.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "shell/build_stamp.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/program.h"

#include <QTimer>

namespace shell {

namespace {

// The database writes the stamp itself: ver_stamp raises it only to a newer,
// plausible one, locked against a concurrent handshake, and never touches the
// separator. Only an administrator's session stamps; for anybody else a newer
// build runs without stamping. A stamp later than the server's clock is
// refused: this build then runs without stamping, and the administrator is
// told once per run (a step of its own, so the refusal undoes nothing else).
void stampDatabase(const BuildStamp &stamp)
{
    static bool reported = false;
    try {
        data::ActionScope step(DataModule6->ADO_DB);
        data::Dataset stampQuery(&DataModule6->ADO_DB);
        stampQuery.SetSQL(QStringLiteral("select public.ver_stamp(:d, :t)"));
        stampQuery.SetParam(QStringLiteral("d"), stamp.date);
        stampQuery.SetParam(QStringLiteral("t"), stamp.time);
        stampQuery.Open();
        stampQuery.Close();
        step.commit();
    } catch (const data::DbError &e) {
        if (e.sqlState() != QLatin1String("22023"))
            throw;
        if (!reported) {
            reported = true;
            platform::tellAfterAction(e.message() + QStringLiteral(
                                          "\n\nПрограмма работает, но базе не сообщает свою сборку. "
                                          "Проверьте часы сервера базы данных и компьютера, на котором собрана программа."),
                                      QStringLiteral("Внимание"), platform::mb::IconWarning);
        }
    }
}

// Statements write their numbers with a point whatever ver holds
// (NormalizeDecimal); a separator in ver other than a comma or a point is
// still told, once per run, not at every handshake.
void reportUnusableSeparator(const QString &delim)
{
    static bool reported = false;
    if (reported || delim.isEmpty() || delim == QLatin1String(".") || delim == QLatin1String(","))
        return;
    reported = true;
    platform::MessageBox(QStringLiteral("Разделитель дробной части в таблице ver недопустим (допустимы только точка и запятая). "
                                        "Числа записываются с точкой."),
                         QStringLiteral("Внимание"), platform::mb::IconWarning);
}

} // namespace

HandshakeResult runHandshake()
{
    const BuildStamp stamp = currentBuildStamp();
    if (Form1) {
        Form1->BuildDate = stamp.date;
        Form1->BuildTime = stamp.time;
    }
    // The login window waits without a connection when the database refuses
    // the built-in account: the main window's timer has nothing to ask then,
    // and the login's own session runs the handshake.
    if (!DataModule6->ADO_DB.isOpen())
        return HandshakeResult::Continue;

    data::Dataset &ver = DataModule6->ver;
    ver.Close();
    ver.Open();
    ver.First();
    const bool empty = ver.IsEmpty();
    const int storedDate = empty ? 0 : ver.FieldByName(QStringLiteral("d")).AsInteger();
    const int storedTime = empty ? 0 : ver.FieldByName(QStringLiteral("t")).AsInteger();
    const QString delim = empty ? QString() : ver.FieldByName(QStringLiteral("delim")).AsString();
    ver.Close();
    DataModule6->SqlDecimalSeparator = delim;
    reportUnusableSeparator(delim);

    const StampOrder order = compareStamps(stamp, storedDate, storedTime);
    if (order == StampOrder::ProgramNewer) {
        // An empty table gets its row appended with this build's stamp.
        stampDatabase(stamp);
    } else if (order == StampOrder::DatabaseNewer) {
        if (Form23)
            Form23->Timer1->start();
        platform::MessageBox(QStringLiteral("Версия программы не соответсвует БД! Запустите программу через 5 мин."),
                             QStringLiteral("Ошибка"), 16);
        endProgram();
        return HandshakeResult::Refused;
    }
    return HandshakeResult::Continue;
}

} // namespace shell
