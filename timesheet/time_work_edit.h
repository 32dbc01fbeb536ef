#pragma once
// One time-rate entry (Form77): worker, nomenclature class, kind of work,
// hours and the night flag; the price per hour follows from the kind's norm
// price, the day-off and the night rules. Saving keeps the worker's
// time-sheet row of that kind in step.

#include "data/dataset.h"
#include "platform/form.h"
#include "ui_time_work_edit.h"

#include <QDate>

// The day the entries belong to, as the day list shows it.
struct TimeWorkDay {
    QDate date;
    bool holiday = false;
    int shift = 1;
};

// An entry as it is stored.
struct TimeWorkEntry {
    int id = 0;
    int workerId = 0;
    QString worker;
    int nomId = 0;
    QString nomenclature;
    int kind = 7777;
    int hours = 0;
    bool night = false;
};

class TForm77 : public platform::TForm {
    Q_OBJECT
public:
    explicit TForm77(QWidget *parent = nullptr);

    // Tag 0: a new entry of the day (auxiliary work chosen, nothing else).
    int addEntry(const TimeWorkDay &day);
    // Tag 1: the entry copied in; its night flag cannot change.
    int editEntry(const TimeWorkDay &day, const TimeWorkEntry &entry);

    // The price per hour of a kind's norm price on that day.
    static double hourPrice(double normPrice, bool holiday, bool night);

    void Button1Click();

    Ui::TForm77 ui;
    data::Dataset type_work;
    int NomId = 0;
    int WorkerId = 0;

private:
    int showEntry();
    void showPrice();
    QString priceText() const;

    TimeWorkDay m_day;
    TimeWorkEntry m_saved;      // the entry as it was before a change
};

extern TForm77 *Form77;
