#include "shell/handshake.h"

#include "data/data_module.h"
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
// separator. Ordinary logins cannot write ver in any other way.
void stampDatabase(const BuildStamp &stamp)
{
    data::Dataset stampQuery(&DataModule6->ADO_DB);
    stampQuery.SetSQL(QStringLiteral("select public.ver_stamp(:d, :t)"));
    stampQuery.SetParam(QStringLiteral("d"), stamp.date);
    stampQuery.SetParam(QStringLiteral("t"), stamp.time);
    stampQuery.Open();
    stampQuery.Close();
}

// Statements get only a comma or a point (NormalizeDecimal); a separator
// other than those in ver is told once per run, not at every handshake.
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
