#pragma once
// The daily shift journal "Производство (45)": the shift records of one date
// per shift (or the overtime view). It also shows the session values of the
// login under their historical names (platform/session.h holds them).

#include "platform/form.h"
#include "platform/session.h"
#include "ui_journal.h"

namespace data { class Dataset; }
class QAction;
class QMenu;

class TForm45 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm45(QWidget *parent = nullptr);

    Ui::TForm45 ui;

    // Session values, set by the login; they are the session's own
    // (platform::session()), so any screen may read them from either.
    QString &UserLogin = platform::session().UserLogin;
    QString &UserPassword = platform::session().UserPassword;
    int &UserId = platform::session().UserId;
    int &PersonId = platform::session().PersonId;
    int &ShiftNo = platform::session().ShiftNo;   // 1..3, 4 = overtime view
    data::Dataset *ShiftQuery = nullptr;

    // The day list of a shift number (Smena1 for anything unknown).
    static data::Dataset *shiftDataset(int shiftNo);
    void setShiftQuery() { ShiftQuery = shiftDataset(ShiftNo); }

    // Enables the commands by the session's login and rights (called by
    // the login).
    void applyRights();

    void RadioButtonClick(int shift);
    void DateTChange();
    void Button1Click();        // "Добавить"
    void Button8Click();        // "Обновить"
    void N10Click();

    // Commands shown only where melvix-erp.ini turns them on
    // (the session's journalExtraCommands, set at login from [journal]
    // extra_commands=1 of melvix-erp.ini).
    bool ExtraCommands = false;
    void Button2Click();        // "Изменить"
    void Button3Click();        // "Удалить"
    void Button5Click();        // "Принять"
    void Button6Click();        // "Принять ВСЕ"
    void DBGrid2TitleClick(int column);
    void DBGrid2DblClick();
    // The sort a title click sets on a list sorted by `current` (empty when
    // the column does not sort).
    static QString titleSort(int column, const QString &current);

    // Main menu of the window.
    QMenu *N1 = nullptr;                 // "Табель"
    QAction *N9 = nullptr, *N13 = nullptr, *N14 = nullptr, *N15 = nullptr, *N17 = nullptr;
    QMenu *N7 = nullptr;                 // "Отчеты"
    QAction *N10 = nullptr;

protected:
    void FormActivate() override;

private:
    void setDateQuietly(const QDate &date);
    void markShiftButton(int shift);
    void buildMenu();
    // Reopens ShiftQuery keeping its sort (and, when asked, its row number).
    void refreshShiftQuery(bool keepRow);
};

extern TForm45 *Form45;
