#pragma once
// The login window "Авторизация": style choice, login name and password,
// the build-version handshake on activation, and the reconnection under the
// user's own account.

#include "data/errors.h"
#include "platform/form.h"
#include "ui_login.h"

class QTimer;

class TForm23 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm23(QWidget *parent = nullptr);

    Ui::TForm23 ui;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QTimer *Timer1 = nullptr;       // 5500 ms; ends the program once started

    // The first line of every connection message for the current start-up
    // arguments; the reason follows on the lines below it.
    static QString connectionFailureText(const QStringList &args);
    // Composes the connection string for an account from the start-up
    // arguments and sets the main window's caption.
    static QString composeConnection(const QStringList &args, const QString &login, const QString &password);

    // The connection at program start: the built-in account, then the
    // database's schema. False when the program ends (the message shown).
    // A built-in account the database refuses (its password changed, its
    // login closed, no right to this database, its connections used up)
    // leaves the login window open without it: the typed login then
    // connects directly.
    bool startConnection();
    // The built-in account connects: "Вход" looks the login up over its
    // connection before connecting the login.
    bool builtInAccountWorks() const { return m_builtIn; }

    void Button1Click();
    void runMainWindow();          // after a successful login, outside its action
    void Button2Click();
    void ComboBox1Change();
    void Timer1Timer();

protected:
    void FormCreate() override;
    void FormActivate() override;

private:
    struct Failure {
        data::ConnectFailure kind = data::ConnectFailure::Other;
        QString reason;             // the Russian sentence under the first line
        QString detail;             // the server's or driver's own text
    };
    // Connects with the composed string; false with the failure filled in
    // (nothing shown). The connection is closed either way first.
    bool tryConnect(const QString &login, const QString &password, Failure *failure);
    // The first line, the reason below it, the technical text as the detail.
    void showConnectFailure(const QString &reason, const QString &detail);
    // A refused login: another try for a refused account, else the program ends.
    void refuseLogin(const Failure &failure, bool masterCode);
    // UserId and PersonId of the session's login, read over the current connection.
    void lookUpUser();
    // The database's schema is the one this build knows; otherwise the
    // message names the database and says what to do, and the program ends.
    bool checkSchema();
    bool m_loggedIn = false;        // set by Button1Click when the account may work
    bool m_builtIn = false;         // the built-in account connects (see startConnection)
};

extern TForm23 *Form23;
