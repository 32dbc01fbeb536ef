#pragma once
// The main window: the background picture, the main menu that opens every
// working screen, the 30-second handshake timer and "Очистить базу".

#include "platform/form.h"
#include "platform/session.h"
#include "ui_main_window.h"

#include <functional>

class QAction;
class QMenu;
class QTimer;

class TForm1 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 ui;
    int BuildDate = 0;
    int BuildTime = 0;
    QTimer *Timer1 = nullptr;       // 30 s handshake

    // Menus and entries, named as other screens refer to them.
    QMenu *N2 = nullptr;            // "Справочники"
    QAction *N19 = nullptr, *N1 = nullptr, *N8 = nullptr, *N21 = nullptr, *N24 = nullptr,
            *N9 = nullptr, *N3 = nullptr, *N6 = nullptr, *N4 = nullptr, *N20 = nullptr;
    QMenu *N29 = nullptr;           // "Снабжение"
    QAction *N30 = nullptr, *N31 = nullptr;
    QMenu *N13 = nullptr;           // "Склады"
    QAction *N15 = nullptr, *N14 = nullptr, *N33 = nullptr;
    QMenu *N18 = nullptr;           // "Производство"
    QAction *N25 = nullptr, *N26 = nullptr, *N27 = nullptr;
    QMenu *N16 = nullptr;           // "Маркетинг"
    QAction *N17 = nullptr, *N32 = nullptr, *N34 = nullptr;
    QMenu *N11 = nullptr;           // "Табель по времени" (hidden)
    QMenu *N7 = nullptr;            // "Отчеты" (hidden)
    QAction *N10 = nullptr;
    QMenu *N12 = nullptr;           // "База"
    QAction *N28 = nullptr;
    QMenu *NAdmin = nullptr;        // "Администрирование" (administrators only)
    QAction *NLogins = nullptr, *NCleared = nullptr;
    QAction *N5 = nullptr;          // "Выход"

    // Enables the menus the logged-in session may use (platform::session()):
    // by its jobs, or for a login holding none by the earlier rules.
    void applyRights();

    // "Очистить базу": true when the database was emptied (the copy's
    // schema in ClearedCopy); the program then tells where the copy is and ends.
    bool N28Click();
    QString ClearedCopy;
    void Timer1Timer();

    // With a data source naming several servers the caption also says
    // which of them the program works on (it changes after a failover).
    void showServerInCaption();

    // Screens of later subsystems register what their menu entry opens.
    static void setEntryHandler(const QString &entryName, std::function<void()> handler);

protected:
    void FormCreate() override;

private:
    QAction *addEntry(QMenu *menu, const char *name, const QString &caption);
    void buildMenu();
    void applyEarlierRules(const platform::Session &session);
    void applyJobs(const platform::Session &session);
};

extern TForm1 *Form1;
