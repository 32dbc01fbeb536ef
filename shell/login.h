#pragma once
// The login window "Авторизация": style choice, login name and password,
// the build-version handshake on activation, and the reconnection under the
// user's own account.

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

    // Connection message and caption pieces for the current start-up arguments.
    static QString connectionFailureText(const QStringList &args);
    // Composes the connection string for an account from the start-up
    // arguments and sets the main window's caption.
    static QString composeConnection(const QStringList &args, const QString &login, const QString &password);

    void Button1Click();
    void runMainWindow();          // after a successful login, outside its action
    void Button2Click();
    void ComboBox1Change();
    void Timer1Timer();

protected:
    void FormCreate() override;
    void FormActivate() override;

private:
    // Connects with the composed string; on failure shows the message and
    // ends the program. True when connected.
    bool connectAs(const QString &login, const QString &password);
    // The database's schema is the one this build knows; otherwise the
    // message names the database and says what to do, and the program ends.
    bool checkSchema();
    bool m_loggedIn = false;        // set by Button1Click when the account may work
};

extern TForm23 *Form23;
