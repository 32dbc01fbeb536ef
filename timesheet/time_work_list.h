#pragma once
// One day's time-rate entries (Form76) with the computation of the average
// piece rate for the month; the entries are edited in Form77.

#include "data/dataset.h"
#include "platform/form.h"
#include "timesheet/time_work_edit.h"
#include "ui_time_work_list.h"

class TForm76 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm76(QWidget *parent = nullptr);

    // The list of that day, shown modally (the journal's date).
    int openForDate(const QDate &date);

    void DTPcker1Change();
    void CBox1Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button1Click();

    Ui::TForm76 ui;
    data::Dataset fatigue;

protected:
    void FormActivate() override;

private:
    void reopenList();
    TimeWorkDay currentDay() const;

    int EntryShift = 1;
};

extern TForm76 *Form76;
