#pragma once
// The logins of the database (administrators only): the list "Логины" (Form81)
// with "Добавить", "Отключить", "Пароль", "Работы", "Подключения", "Выход",
// and the edit screen (Form83) that adds a login (for a person, or for
// nobody yet) with its jobs and connection limit, sets a login's password,
// changes its jobs ("Работы") or its connection limit ("Подключения"). The
// database does the work (public.login_add, login_disable, login_password,
// login_set_jobs, login_set_limit) and refuses anybody who is not an
// administrator. A password leaves the program only as its hash
// (data/password_hash.h).

#include "data/dataset.h"
#include "reference/directory.h"
#include "ui_logins.h"
#include "ui_login_edit.h"

class TForm81 : public reference::DirectoryList {
    Q_OBJECT
public:
    explicit TForm81(QWidget *parent = nullptr);

    Ui::TForm81 ui;
    data::Dataset logins;       // login, person, whether it may log in, administrator, jobs, limit

    // "Отключить": asks, then disables the current login.
    void Button3Click();

protected:
    void addRecord() override;
    void editRecord() override;
};

class TForm83 : public reference::DirectoryEdit {
    Q_OBJECT
public:
    explicit TForm83(QWidget *parent = nullptr);

    Ui::TForm83 ui;
    data::Dataset persons;      // employees for "Сотрудник"

    // Add mode (Tag 1): a new login, its person and password.
    int addLogin();
    // Password mode (Tag 0): a new password for the list's current login.
    int setPassword();
    // Jobs mode (Tag 2): the jobs of the list's current login.
    int setJobs();
    // Limit mode (Tag 3): the connection limit of the list's current login.
    int setLimit();

protected:
    bool checkMore() override;
    QString insertStatement() override;
    QString updateStatement() override;
    void writeMore() override;
    data::Dataset *listDataset() const override;

private:
    void showParts(bool password, bool jobs, bool limit);
    QString hashedPassword();
    void fillJobs(const QString &login);
    QStringList tickedJobs() const;
};

extern TForm81 *Form81;
extern TForm83 *Form83;
