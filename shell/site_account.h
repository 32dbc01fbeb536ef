#pragma once
// The built-in account (administrators only): the window "Встроенная
// учётная запись" (Form85) says how the account the password box's code
// logs in with stands in this database (whether the site lets it work
// here, whether it can connect, its connection limit, role settings and
// sessions) and offers "Восстановить" (its password back to the program's,
// its settings removed, its login back unless the code is switched off),
// "Выключить вход по коду" / "Включить вход по коду" and "Выход". The
// database does the work (public.login_repair, builtin_login_set) and
// refuses anybody who is not an administrator.

#include "platform/form.h"
#include "ui_site_account.h"

class TForm85 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm85(QWidget *parent = nullptr);

    Ui::TForm85 ui;
    bool BuiltinLogin = true;   // the site's choice, as last read

    // "Восстановить": asks, repairs the account (one action), says what it did.
    void Button1Click();
    // "Выключить вход по коду" / "Включить вход по коду": asks, switches
    // (one action), says what it did.
    void Button2Click();
    // Reads the account's state into the window.
    void readState();

protected:
    void FormShow() override;
};

extern TForm85 *Form85;

namespace shell {
// "Администрирование" → "Встроенная учётная запись": the window, made on
// first use.
void openSiteAccount();
}
