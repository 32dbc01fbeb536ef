/*
 * Shows and changes how the built-in login stands in the current database. FormShow and each
 * command that succeeds call readState. It reads one row of public.builtin_account_state() into
 * the labels and caches builtin_login in BuiltinLogin, which Button2Click uses to decide whether
 * to switch code login on or off. Each command asks with "No" as the default, runs its server
 * function in its own action, rereads the state in a second action and then shows the text the
 * function returned. openSiteAccount makes Form85 once and shows it modally on each call.
 */
#include "shell/site_account.h"

#include "data/bound.h"
#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"

#include <QAbstractButton>
#include "shell/builtin_account.h"

TForm85 *Form85 = nullptr;

TForm85::TForm85(QWidget *parent) : TForm(parent)
{
    ui.setupUi(this);
    setCancelButton(ui.Button3);
    closeOn(ui.Button3);
    // Enter closes: both other commands change the site and ask first anyway.
    setDefaultButton(ui.Button3);
    // Each asks first, writes in an action of its own, and says what was
    // done once that has committed (the window stays open meanwhile).
    connect(ui.Button1, &QAbstractButton::clicked, this, [this] { Button1Click(); });
    connect(ui.Button2, &QAbstractButton::clicked, this, [this] { Button2Click(); });
    FormCreate();
}

void TForm85::FormShow()
{
    // The read runs in an action whose result is not checked, so the window opens even when the
    // read fails.
    platform::runAction([this] { readState(); });
}

void TForm85::readState()
{
    const auto st = data::open(DataModule6->ADO_DB,
                               QStringLiteral("select builtin_login, can_connect, connection_limit, settings, sessions"
                                              " from public.builtin_account_state()"),
                               {});
    BuiltinLogin = st->FieldByName(QStringLiteral("builtin_login")).AsBoolean();
    // The null test below decides first, so this number is shown only when a limit exists.
    // Examples: null shows "учётной записи нет", -1 shows "без предела", 5 shows "5".
    const int limit = st->FieldByName(QStringLiteral("connection_limit")).AsInteger();
    const QString settings = st->FieldByName(QStringLiteral("settings")).AsString();
    ui.LabelLogin->setText(QString::fromLatin1(shell::kBuiltInLogin));
    ui.LabelCode->setText(BuiltinLogin ? QStringLiteral("разрешён") : QStringLiteral("выключен"));
    ui.LabelConnect->setText(st->FieldByName(QStringLiteral("can_connect")).AsBoolean()
                                 ? QStringLiteral("да")
                                 : QStringLiteral("нет"));
    ui.LabelLimit->setText(st->FieldByName(QStringLiteral("connection_limit")).IsNull()
                               ? QStringLiteral("учётной записи нет")
                               : limit < 0 ? QStringLiteral("без предела") : QString::number(limit));
    // An empty settings string is shown as "нет" rather than as a blank label.
    ui.LabelSettings->setText(settings.isEmpty() ? QStringLiteral("нет") : settings);
    ui.LabelSessions->setText(st->FieldByName(QStringLiteral("sessions")).AsString());
    // The button names the opposite of the state just read, which is exactly the switch
    // Button2Click will request.
    ui.Button2->setText(BuiltinLogin ? QStringLiteral("Выключить вход по коду") : QStringLiteral("Включить вход по коду"));
}

void TForm85::Button1Click()
{
    // DefaultButton2 makes "No" the default, so pressing Enter in the question repairs nothing.
    if (platform::MessageBox(QStringLiteral("Восстановить встроенную учётную запись sys? Её пароль станет паролем "
                                            "программы, её настройки будут сняты, вход по коду снова заработает "
                                            "(если он не выключен)."),
                             QStringLiteral("Внимание"),
                             platform::mb::YesNo | platform::mb::IconQuestion | platform::mb::DefaultButton2)
        != platform::idYes)
        return;
    QString done;
    // When the repair fails, runAction returns false and neither the reread nor the message
    // happens.
    if (!platform::runAction([&] {
            done = data::open(DataModule6->ADO_DB, QStringLiteral("select public.login_repair() as done"), {})
                       ->FieldByName(QStringLiteral("done"))
                       .AsString();
        }))
        return;
    // The state is reread in a separate action after the repair has committed. Its result is not
    // checked, so the server's message appears even if the reread fails.
    platform::runAction([this] { readState(); });
    platform::MessageBox(done, QStringLiteral("Сообщение"), platform::mb::IconInformation);
}

void TForm85::Button2Click()
{
    // The switch is based on BuiltinLogin as last read, and the field starts true until readState
    // runs. Example: a read value of false makes on true, which asks to turn code login on.
    const bool on = !BuiltinLogin;
    const QString question =
        on ? QStringLiteral("Включить вход по коду программы в эту базу? Войти по коду сможет каждый, у кого есть "
                            "программа.")
           : QStringLiteral("Выключить вход по коду программы в эту базу? Встроенная учётная запись sys больше не "
                            "сможет к ней подключаться, её сеансы завершатся; сотрудники входят под своими логинами.");
    if (platform::MessageBox(question, QStringLiteral("Внимание"),
                             platform::mb::YesNo | platform::mb::IconQuestion | platform::mb::DefaultButton2)
        != platform::idYes)
        return;
    QString done;
    if (!platform::runAction([&] {
            // The requested state goes to public.builtin_login_set as the bound parameter :on.
            done = data::open(DataModule6->ADO_DB, QStringLiteral("select public.builtin_login_set(:on) as done"),
                              {{QStringLiteral("on"), on}})
                       ->FieldByName(QStringLiteral("done"))
                       .AsString();
        }))
        return;
    platform::runAction([this] { readState(); });
    platform::MessageBox(done, QStringLiteral("Сообщение"), platform::mb::IconInformation);
}

namespace shell {

void openSiteAccount()
{
    // Created once and reused; ShowModal blocks until the window is closed, and each showing
    // rereads the state through FormShow.
    if (!Form85)
        Form85 = new TForm85();
    Form85->ShowModal();
}

} // namespace shell
