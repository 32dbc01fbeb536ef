#include "shell/handshake.h"

#include "data/data_module.h"
#include "platform/messages.h"
#include "shell/build_stamp.h"
#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/program.h"

#include <QTimer>

namespace shell {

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
    DataModule6->SqlDecimalSeparator = empty ? QString() : ver.FieldByName(QStringLiteral("delim")).AsString();

    const StampOrder order = compareStamps(stamp, storedDate, storedTime);
    if (order == StampOrder::ProgramNewer) {
        // An empty table is appended to: the row gets this build's stamp.
        ver.Edit();
        ver.FieldByName(QStringLiteral("d")).SetValue(stamp.date);
        ver.FieldByName(QStringLiteral("t")).SetValue(stamp.time);
        ver.Post();
    } else if (order == StampOrder::DatabaseNewer) {
        ver.Close();
        if (Form23)
            Form23->Timer1->start();
        platform::MessageBox(QStringLiteral("Версия программы не соответсвует БД! Запустите программу через 5 мин."),
                             QStringLiteral("Ошибка"), 16);
        endProgram();
        return HandshakeResult::Refused;
    }
    ver.Close();
    return HandshakeResult::Continue;
}

} // namespace shell
