/*
 * Lists the database's login sessions and ends all sessions of the selected row's login except the
 * caller's own. The constructor binds the sessions dataset to public.login_sessions(), wires
 * "Обновить" to reopenList and "Завершить" to Button2Click. openSessions makes Form84 once and
 * reuses it for the rest of the run. Button2Click counts the matching sessions in the rows already
 * loaded, asks for confirmation, and then calls public.login_end and reopens the list inside one
 * platform action. It shows the server's reply only when that action succeeds.
 */
#include "shell/sessions.h"

#include "data/bound.h"
#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"

#include <QAbstractButton>

TForm84 *Form84 = nullptr;

TForm84::TForm84(QWidget *parent) : DirectoryList(parent), sessions(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    // The raw this_session flag is selected next to its display form s_this because Button2Click
    // reads it as a boolean to leave out the caller's own session.
    sessions.SetSQL(QStringLiteral("select pid, login, address, to_char(since, 'DD.MM.YYYY HH24:MI:SS') as s_since,"
                                   " state, case when this_session then 'да' else '' end as s_this,"
                                   " this_session from public.login_sessions()"));
    ui.DBGridEh1->addColumn(QStringLiteral("login"), QStringLiteral("Логин"), 140);
    ui.DBGridEh1->addColumn(QStringLiteral("address"), QStringLiteral("Адрес"), 150);
    ui.DBGridEh1->addColumn(QStringLiteral("s_since"), QStringLiteral("Подключён с"), 150);
    ui.DBGridEh1->addColumn(QStringLiteral("state"), QStringLiteral("Состояние"), 170);
    ui.DBGridEh1->addColumn(QStringLiteral("s_this"), QStringLiteral("Этот сеанс"), 90);
    setupDirectory({ui.DBGridEh1, nullptr, nullptr, nullptr, nullptr, ui.Button4}, &sessions);
    setDefaultButton(ui.Button5);
    platform::onClick(ui.Button5, this, [this] { reopenList(); });
    // Asks first, ends the sessions in an action of its own and says what
    // it did once that has committed.
    connect(ui.Button2, &QAbstractButton::clicked, this, [this] { Button2Click(); });
    FormCreate();
}

// A double click on a row ends nothing.
void TForm84::editRecord() {}

void TForm84::Button2Click()
{
    // Returns quietly with the list closed or empty, so the login below always comes from a real
    // current row.
    if (!sessions.Active() || sessions.IsEmpty())
        return;
    const QString login = sessions.FieldByName(QStringLiteral("login")).AsString();
    // The sessions the command would end, as the list shows them now.
    const int loginColumn = sessions.FieldIndex(QStringLiteral("login"));
    const int thisColumn = sessions.FieldIndex(QStringLiteral("this_session"));
    // Example: with rows alice (this session), alice (other) and bob (other), and alice current,
    // others is 1. The count uses the rows loaded at the last refresh, so it can differ from what
    // the server actually ends.
    int others = 0;
    for (int row = 0; row < sessions.RecordCount(); ++row)
        if (sessions.FieldAt(row, loginColumn).AsString() == login && !sessions.FieldAt(row, thisColumn).AsBoolean())
            ++others;
    // Only the caller's own session matches here, so the command stops before reaching the server.
    if (others == 0) {
        platform::MessageBox(QStringLiteral("У логина %1 нет других сеансов: этот сеанс не завершается.").arg(login),
                             QStringLiteral("Сообщение"), platform::mb::IconInformation);
        return;
    }
    if (platform::MessageBox(QStringLiteral("Завершить сеансы логина %1 (%2)? Несохранённая работа на этих рабочих "
                                            "местах пропадёт.")
                                 .arg(login)
                                 .arg(others),
                             QStringLiteral("Внимание"),
                             platform::mb::YesNo | platform::mb::IconQuestion | platform::mb::DefaultButton2)
        != platform::idYes)
        return;
    QString ended;
    // The server call and the list reload run in one action. When runAction reports failure, no
    // success message follows.
    if (!platform::runAction([&] {
            ended = data::open(DataModule6->ADO_DB, QStringLiteral("select public.login_end(:login) as ended"),
                               {{QStringLiteral("login"), login}})
                        ->FieldByName(QStringLiteral("ended"))
                        .AsString();
            reopenList();
        }))
        return;
    // ended is the text public.login_end returned, shown unchanged.
    platform::MessageBox(QStringLiteral("Сеансы логина %1 завершены: %2.").arg(login, ended), QStringLiteral("Сообщение"),
                         platform::mb::IconInformation);
}

namespace shell {

void openSessions()
{
    // Made on first use and kept, so later calls reshow the same window with its state.
    if (!Form84)
        Form84 = new TForm84();
    Form84->openFromMenu();
}

} // namespace shell
