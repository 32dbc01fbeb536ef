/*
 * Runs the daily shift journal. Four day lists (Smena1 to Smena4) hang on the data module, and
 * ShiftQuery points at the one picked by the session's ShiftNo, so every command first calls
 * setShiftQuery. The date box drives the lists' "data" parameter. Add, change, view and
 * material-use screens are opened modally, and each command that writes reopens the current list
 * through afterCommit, which keeps its sort and, when asked, its row. applyRights must run after
 * login to decide which commands are enabled or shown.
 */
#include "shift/journal.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/app.h"
#include "platform/dbgrid.h"
#include "platform/session.h"
#include "platform/messages.h"
#include "production/master_requests.h"
#include "reports/report_screen.h"
#include "shift/entry.h"
#include "shift/record_save.h"
#include "timesheet/earnings_grid.h"
#include "timesheet/hour_sheet.h"
#include "timesheet/time_work_list.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

TForm45 *Form45 = nullptr;

namespace {

// Qt numbers days from 1 (Monday) to 7 (Sunday), so 6 and 7 are Saturday and Sunday.
bool isWeekend(const QDate &d) { return d.dayOfWeek() >= 6; }

} // namespace

TForm45::TForm45(QWidget *parent)
    : TForm(parent)
{
    // The global is set before setupUi and the grid setup, so code reached from here can already
    // find the journal through Form45.
    Form45 = this;
    ui.setupUi(this);
    setPosition(Position::OpenerCenter);
    setCancelButton(ui.Button4);
    buildMenu();

    platform::DBGridEh *grid = ui.DBGrid2;
    grid->setTitlesBold(true);
    grid->setTitlesCentered(true);
    grid->addColumn(QStringLiteral("fio"), QStringLiteral("Фамилия И.О."), 160);
    grid->addColumn(QStringLiteral("marka"), QStringLiteral("Марка изделия"), 160);
    grid->addColumn(QStringLiteral("vid_oper"), QStringLiteral("Операция"), 130);
    grid->addColumn(QStringLiteral("nmn"), QStringLiteral("Вид"), 105);
    grid->addColumn(QStringLiteral("s_caption_color"), QStringLiteral("Цвет"), 90);
    grid->addColumn(QStringLiteral("time"), QStringLiteral("Часы"), 50, Qt::AlignRight | Qt::AlignVCenter);
    grid->addColumn(QStringLiteral("kol_vo"), QStringLiteral("Кол-во"), 70, Qt::AlignRight | Qt::AlignVCenter);
    grid->addColumn(QStringLiteral("brak"), QStringLiteral("Брак"), 50, Qt::AlignRight | Qt::AlignVCenter);
    grid->addColumn(QStringLiteral("summa"), QStringLiteral("Итого (р.)"), 80, Qt::AlignRight | Qt::AlignVCenter);
    // The hidden prize column still takes index 9. Later columns keep indices 10 to 12, which
    // titleSort relies on.
    const int prize = grid->addColumn(QStringLiteral("prize"), QStringLiteral("Премия (%)"), 70);
    grid->setColumnVisible(prize, false);
    grid->addColumn(QStringLiteral("ok"), QStringLiteral("OK"), 40);
    grid->addColumn(QStringLiteral("vvod"), QStringLiteral("Заведен"), 85);
    grid->addColumn(QStringLiteral("id_doc"), QStringLiteral("№ ЗВП"), 60);
    // The grid starts on the shift 1 list and shift 1 is marked, whatever ShiftNo the session
    // holds.
    grid->setDataset(&DataModule6->Smena1);
    setShiftQuery();
    markShiftButton(1);

    const QList<QRadioButton *> radios{ui.RadioButton1, ui.RadioButton2, ui.RadioButton3, ui.RadioButton4};
    for (int i = 0; i < radios.size(); ++i) {
        const int shift = i + 1;
        QRadioButton *rb = radios[i];
        // Switching radio buttons unchecks the old one. The isChecked test makes only the newly
        // checked button change the shift.
        platform::onClick(rb, this, [this, rb, shift] {
            if (rb->isChecked())
                RadioButtonClick(shift);
        });
    }
    platform::on(ui.DateT, &QDateEdit::dateChanged, this, [this] { DateTChange(); });
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button8, this, [this] { Button8Click(); });
    platform::onTriggered(N10, this, [this] { N10Click(); });
    // The further commands stay hidden unless the site turns them on
    // (applyRights); the grid's clicks do nothing then.
    platform::onClick(ui.Button9, this, [this] { Form76->openForDate(ui.DateT->date()); });
    platform::onClick(ui.Button7, this, [] { Form55->showFromJournal(); });
    platform::onClick(ui.Button2, this, [this] { Button2Click(); });
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    platform::onClick(ui.Button5, this, [this] { Button5Click(); });
    platform::onClick(ui.Button6, this, [this] { Button6Click(); });
    // The column index passed on is the grid's own, hidden columns included, which is what
    // titleSort expects.
    platform::on(ui.DBGrid2, &platform::DBGridEh::titleClick, this, [this](int column, const QString &) {
        if (ExtraCommands)
            DBGrid2TitleClick(column);
    });
    platform::on(ui.DBGrid2, &platform::DBGridEh::dblClick, this, [this] {
        if (ExtraCommands)
            DBGrid2DblClick();
    });
    closeOn(ui.Button4);
    // The day-off box follows the date; a tick by hand means nothing.
    FormCreate();
}

void TForm45::buildMenu()
{
    QMenuBar *bar = menuBar();
    N1 = bar->addMenu(QStringLiteral("Табель"));
    N1->setObjectName(QStringLiteral("N1"));
    N9 = N1->addAction(QStringLiteral("Табель сделка"));
    N13 = N1->addAction(QStringLiteral("Табель по сменам"));
    N14 = N1->addAction(QStringLiteral("Табель хоз. работ"));
    N15 = N1->addAction(QStringLiteral("Табель ср. сдельная"));
    N17 = N1->addAction(QStringLiteral("Общий табель"));
    N7 = bar->addMenu(QStringLiteral("Отчеты"));
    N7->setObjectName(QStringLiteral("N7"));
    N10 = N7->addAction(QStringLiteral("Сводные отчеты"));
    bar->addAction(QStringLiteral("Выход"));
    QAction *import = bar->addAction(QStringLiteral("Импорт"));
    import->setVisible(false);
    QAction *structure = bar->addAction(QStringLiteral("Структура БД"));
    structure->setVisible(false);

    platform::onTriggered(N13, this, [this] { Form19->showMonthOf(ui.DateT->date()); });
    // The earnings grid in the view each entry names.
    platform::onTriggered(N9, this, [] { Form78->showView(TForm78::View::Piece); });
    platform::onTriggered(N14, this, [] { Form78->showView(TForm78::View::Auxiliary); });
    platform::onTriggered(N15, this, [] { Form78->showView(TForm78::View::AveragePiece); });
    platform::onTriggered(N17, this, [] { Form78->showView(TForm78::View::All); });
}

// Any number other than 2, 3 or 4 gives Smena1; for example 0 or 5 both land on shift 1.
data::Dataset *TForm45::shiftDataset(int shiftNo)
{
    switch (shiftNo) {
    case 2: return &DataModule6->Smena2;
    case 3: return &DataModule6->Smena3;
    case 4: return &DataModule6->Smena4;
    default: return &DataModule6->Smena1;
    }
}

// Blocking the signal keeps DateTChange from closing and reopening every list. The caller then
// sets the parameters and opens lists itself.
void TForm45::setDateQuietly(const QDate &date)
{
    const QSignalBlocker block(ui.DateT);
    ui.DateT->setDate(date);
}

void TForm45::markShiftButton(int shift)
{
    const QList<QRadioButton *> radios{ui.RadioButton1, ui.RadioButton2, ui.RadioButton3, ui.RadioButton4};
    for (int i = 0; i < radios.size(); ++i) {
        // The chosen shift is green and bold, the others plain.
        radios[i]->setStyleSheet(i + 1 == shift
            ? QStringLiteral("QRadioButton { background-color: rgb(0, 128, 0); color: white; font-weight: bold; }")
            : QString());
    }
}

void TForm45::FormActivate()
{
    // The journal always comes back to today on activation, and a Saturday or Sunday ticks the
    // day-off box.
    const QDate today = QDate::currentDate();
    setDateQuietly(today);
    if (isWeekend(today))
        ui.CBox1->setChecked(true);
    // All four lists get today's date, but only shift 1 is opened here. The others are opened
    // later by a date change or "Обновить".
    platform::runAction([] {
        for (data::Dataset *ds : {&DataModule6->Smena1, &DataModule6->Smena2, &DataModule6->Smena3, &DataModule6->Smena4})
            ds->Close();
        for (data::Dataset *ds : {&DataModule6->Smena1, &DataModule6->Smena2, &DataModule6->Smena3, &DataModule6->Smena4})
            ds->SetParam(QStringLiteral("data"), QDate::currentDate());
        DataModule6->Smena1.Open();
    });
}

void TForm45::RadioButtonClick(int shift)
{
    // ShiftNo is stored in the session, so the number chosen here is seen by every screen reading
    // it.
    ui.DBGrid2->setDataset(shiftDataset(shift));
    markShiftButton(shift);
    ShiftNo = shift;
    // For the overtime view (4), ShiftQuery is not reassigned here; the next command's
    // setShiftQuery picks it up from ShiftNo.
    if (shift <= 3)
        setShiftQuery();
}

void TForm45::DateTChange()
{
    platform::WaitCursor wait;
    // All four lists are closed but only the three shift lists get the new date and are reopened;
    // the overtime list stays closed until "Обновить".
    for (data::Dataset *ds : {&DataModule6->Smena1, &DataModule6->Smena2, &DataModule6->Smena3, &DataModule6->Smena4})
        ds->Close();
    const QDate date = ui.DateT->date();
    for (data::Dataset *ds : {&DataModule6->Smena1, &DataModule6->Smena2, &DataModule6->Smena3}) {
        ds->SetParam(QStringLiteral("data"), date);
        ds->Open();
    }
    ui.CBox1->setChecked(isWeekend(date));
    // The focus stays in the date box: the user may step on or go on typing.
}

void TForm45::refreshShiftQuery(bool keepRow)
{
    setShiftQuery();
    // Sort and row number are read before Close, because reopening drops both.
    const QString sort = ShiftQuery->Sort();
    const int row = ShiftQuery->RecNo();
    ShiftQuery->Close();
    ShiftQuery->Open();
    ShiftQuery->SetSort(sort);
    // The row is restored only when asked, the old row was a real one (numbering starts at 1) and
    // the new result has rows.
    if (keepRow && row >= 1 && !ShiftQuery->IsEmpty())
        ShiftQuery->SetRecNo(row);
}

void TForm45::Button1Click()
{
    Form11->addRecord(ui.DateT->date());
    // A new record's place in the sorted list is unknown, so the refresh does not try to keep the
    // row.
    platform::afterCommit([this] { refreshShiftQuery(false); });
}

void TForm45::Button2Click()
{
    setShiftQuery();
    // Rows whose ok column reads "ok" once trimmed cannot be changed or deleted; an empty or
    // closed list also does nothing.
    if (!ShiftQuery->Active() || ShiftQuery->IsEmpty()
        || ShiftQuery->FieldByName(QStringLiteral("ok")).AsString().trimmed() == QLatin1String("ok"))
        return;
    Form11->changeRecord(*ShiftQuery);
    platform::afterCommit([this] { refreshShiftQuery(true); });
}

void TForm45::Button3Click()
{
    setShiftQuery();
    if (!ShiftQuery->Active() || ShiftQuery->IsEmpty()
        || ShiftQuery->FieldByName(QStringLiteral("ok")).AsString().trimmed() == QLatin1String("ok"))
        return;
    // The id is taken before the question box, which is modal, while the current row is still the
    // one the user chose.
    const int id = ShiftQuery->FieldByName(QStringLiteral("id")).AsInteger();
    if (platform::MessageBox(QStringLiteral("Будут удалены все работы по данной номенклатуре!!!"),
                             QStringLiteral("Удаление"), platform::mb::YesNo | platform::mb::IconQuestion) != platform::mrYes)
        return;
    // Counters, the record and the time-sheet days change together, from
    // the record as it is now (locked), not as the list last showed it.
    shift::deleteRecord(DataModule6->stepDb(), id);
    // The day is read again after the commit, outside the deletion's locks.
    platform::afterCommit([this] { refreshShiftQuery(true); });
}

void TForm45::Button5Click()
{
    setShiftQuery();
    if (!ShiftQuery->Active() || ShiftQuery->IsEmpty())
        return;
    // Accepts only the current row. When there is no material use, a message box says so and
    // nothing is written. When acceptRecord fails, the refusal is raised through platform::refuse.
    const int id = ShiftQuery->FieldByName(QStringLiteral("id")).AsInteger();
    // The refusal is said before anything is locked.
    if (!shift::hasMaterialUse(DataModule6->stepDb(), id)) {
        platform::MessageBox(QStringLiteral("Не заведен расход ТМЦ!"), QStringLiteral("Ошибка"),
                             platform::mb::IconError);
    } else if (!shift::acceptRecord(DataModule6->stepDb(), id)) {
        platform::refuse(QStringLiteral("Не заведен расход ТМЦ!"));
    }
    platform::afterCommit([this] { refreshShiftQuery(true); });
}

void TForm45::Button6Click()
{
    setShiftQuery();
    if (!ShiftQuery->Active())
        return;
    // Every row from the first. Rows without material use are found first
    // and said once, before anything is written; the others are accepted.
    const int col = ShiftQuery->FieldIndex(QStringLiteral("id"));
    QList<int> ready;
    bool missing = false;
    // Rows are read by position with FieldAt, so the list's current row never moves during the
    // scan.
    for (int row = 0; row < ShiftQuery->RecordCount(); ++row) {
        const int id = ShiftQuery->FieldAt(row, col).AsInteger();
        if (shift::hasMaterialUse(DataModule6->stepDb(), id))
            ready << id;
        else
            missing = true;
    }
    if (missing)
        platform::MessageBox(QStringLiteral("Не заведен расход ТМЦ!"), QStringLiteral("Ошибка"),
                             platform::mb::IconError);
    for (int id : std::as_const(ready))
        shift::acceptRecord(DataModule6->stepDb(), id);
    platform::afterCommit([this] { refreshShiftQuery(true); });
}

QString TForm45::titleSort(int column, const QString &current)
{
    QString field;
    switch (column) {
    // Name and product columns toggle on their own. A current sort containing "DESC", such as "fio
    // DESC, id ASC", makes column 0 return "fio, id ASC". Any other current sort makes it return
    // "fio DESC, id ASC".
    case 0: return current.contains(QLatin1String("DESC")) ? QStringLiteral("fio, id ASC")
                                                           : QStringLiteral("fio DESC, id ASC");
    case 1: return current.contains(QLatin1String("DESC")) ? QStringLiteral("marka, fio, id ASC")
                                                           : QStringLiteral("marka DESC, fio, id ASC");
    case 2: field = QStringLiteral("vid_oper"); break;
    case 3: field = QStringLiteral("nmn"); break;
    case 6: field = QStringLiteral("kol_vo"); break;
    case 8: field = QStringLiteral("summa"); break;
    case 10: field = QStringLiteral("ok"); break;
    case 11: field = QStringLiteral("vvod"); break;
    case 12: field = QStringLiteral("id_doc"); break;
    // Hours, colour, scrap and the hidden prize column (4, 5, 7, 9) and any unknown index return
    // an empty string, and the caller leaves the sort as it is.
    default: return {};
    }
    // Example: column 6 on a list sorted "marka, fio, id ASC" gives "kol_vo DESC, marka, fio, id
    // ASC". Clicking again on that sort gives "kol_vo, marka, fio, id ASC".
    return field + (current.contains(QLatin1String("DESC")) ? QString() : QStringLiteral(" DESC"))
        + QStringLiteral(", marka, fio, id ASC");
}

void TForm45::DBGrid2TitleClick(int column)
{
    setShiftQuery();
    const QString sort = titleSort(column, ShiftQuery->Sort());
    if (!sort.isEmpty() && ShiftQuery->Active())
        ShiftQuery->SetSort(sort);
}

void TForm45::DBGrid2DblClick()
{
    setShiftQuery();
    // For privileged logins a double click accepts the row (as "Принять") instead of opening it
    // for viewing.
    if (platform::session().privileged) {
        Button5Click();
        return;
    }
    if (!ShiftQuery->Active() || ShiftQuery->IsEmpty())
        return;
    // The row number is kept across the modal view and restored afterwards, so the grid stays on
    // the row that was opened.
    const int row = ShiftQuery->RecNo();
    Form11->viewRecord(*ShiftQuery);
    ShiftQuery->SetRecNo(row);
}

void TForm45::Button8Click()
{
    platform::WaitCursor wait;
    // Closing all four before opening any reopens every list, overtime included, with the
    // parameters it already holds.
    for (data::Dataset *ds : {&DataModule6->Smena1, &DataModule6->Smena2, &DataModule6->Smena3, &DataModule6->Smena4})
        ds->Close();
    for (data::Dataset *ds : {&DataModule6->Smena1, &DataModule6->Smena2, &DataModule6->Smena3, &DataModule6->Smena4})
        ds->Open();
}

void TForm45::N10Click()
{
    // The summary reports open on the period previousMonth gives for today, not for the date in
    // the journal's date box.
    const TForm18::Period month = TForm18::previousMonth(QDate::currentDate());
    Form18->openForPeriod(month.from, month.to);
}

void TForm45::applyRights()
{
    const platform::Session &s = platform::session();
    ui.Button1->setEnabled(!s.privileged);
    // Change and delete follow "Добавить", so all three are off for privileged logins.
    ui.Button2->setEnabled(ui.Button1->isEnabled());
    ui.Button3->setEnabled(ui.Button1->isEnabled());
    ui.Button5->setEnabled(s.mayAccept);
    ui.Button6->setEnabled(s.mayAccept);

    ExtraCommands = s.journalExtraCommands;
    for (QWidget *w : std::initializer_list<QWidget *>{ui.Button2, ui.Button3, ui.Button5, ui.Button6, ui.Button7,
                                                      ui.Button9})
        w->setVisible(ExtraCommands);

    // The restricted branch runs last and so overrides the enabling above, leaving the journal
    // read-only. The other branch re-enables only the browsing widgets and leaves buttons 1 to 3
    // as the privilege test set them.
    if (s.restrictedJournal) {
        for (QWidget *w : std::initializer_list<QWidget *>{ui.Button1, ui.Button2, ui.Button3, ui.Button8,
                                                          ui.RadioButton1, ui.RadioButton2, ui.RadioButton3,
                                                          ui.RadioButton4, ui.CBox1, ui.DateT, ui.DBGrid2})
            w->setEnabled(false);
    } else {
        for (QWidget *w : std::initializer_list<QWidget *>{ui.Button8, ui.RadioButton1, ui.RadioButton2,
                                                          ui.RadioButton3, ui.RadioButton4, ui.CBox1, ui.DateT,
                                                          ui.DBGrid2})
            w->setEnabled(true);
    }
}
