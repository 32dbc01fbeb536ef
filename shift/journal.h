#pragma once
// The daily shift journal "Производство (45)": the shift records of one date
// per shift (or the overtime view). It also carries the session values of
// the login, which other screens read.

#include "platform/form.h"
#include "ui_journal.h"

namespace data { class Dataset; }
class QAction;
class QMenu;

class TForm45 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm45(QWidget *parent = nullptr);

    Ui::TForm45 ui;

    // Session values, set by the login.
    QString UserLogin;
    QString UserPassword;
    int UserId = 0;
    int PersonId = 0;
    int ShiftNo = 1;                     // 1..3, 4 = overtime view
    data::Dataset *ShiftQuery = nullptr;

    // The day list of a shift number (Smena1 for anything unknown).
    static data::Dataset *shiftDataset(int shiftNo);
    void setShiftQuery() { ShiftQuery = shiftDataset(ShiftNo); }

    // Enables the commands by login name (called by the login).
    void applyRights(const QString &login);

    void RadioButtonClick(int shift);
    void DateTChange();
    void Button1Click();
    void Button8Click();
    void N10Click();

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
};

extern TForm45 *Form45;
