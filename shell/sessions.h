#pragma once
// Who is connected to the database (administrators only): the list
// "Сеансы" (Form84) with the login, address, since when and what the
// session is doing, and "Завершить", which ends the current row's login's
// sessions (never the administrator's own session), "Обновить" and
// "Выход". The database does the work (public.login_sessions, login_end):
// it shows this database's sessions only and refuses anybody who is not an
// administrator.

#include "data/dataset.h"
#include "reference/directory.h"
#include "ui_sessions.h"

class TForm84 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm84(QWidget *parent = nullptr);

    Ui::TForm84 ui;
    data::Dataset sessions;     // login, address, since, state, this session

    // "Завершить": asks, ends the current row's login's sessions (one
    // action), says how many ended.
    void Button2Click();

protected:
    void editRecord() override;
};

extern TForm84 *Form84;

namespace shell {
// "Администрирование" → "Сеансы": the window, made on first use.
void openSessions();
}
