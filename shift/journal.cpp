#include "shift/journal.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/app.h"
#include "platform/dbgrid.h"
#include "platform/session.h"
#include "reports/report_screen.h"
#include "timesheet/earnings_grid.h"
#include "timesheet/hour_sheet.h"
#include "timesheet/time_work_list.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>

TForm45 *Form45 = nullptr;

namespace {

bool isWeekend(const QDate &d) { return d.dayOfWeek() >= 6; }

} // namespace

TForm45::TForm45(QWidget *parent)
    : TForm(parent)
{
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
    const int prize = grid->addColumn(QStringLiteral("prize"), QStringLiteral("Премия (%)"), 70);
    grid->setColumnVisible(prize, false);
    grid->addColumn(QStringLiteral("ok"), QStringLiteral("OK"), 40);
    grid->addColumn(QStringLiteral("vvod"), QStringLiteral("Заведен"), 85);
    grid->addColumn(QStringLiteral("id_doc"), QStringLiteral("№ ЗВП"), 60);
    grid->setDataset(&DataModule6->Smena1);
    setShiftQuery();
    markShiftButton(1);

    const QList<QRadioButton *> radios{ui.RadioButton1, ui.RadioButton2, ui.RadioButton3, ui.RadioButton4};
    for (int i = 0; i < radios.size(); ++i) {
        const int shift = i + 1;
        QRadioButton *rb = radios[i];
        platform::onClick(rb, this, [this, rb, shift] {
            if (rb->isChecked())
                RadioButtonClick(shift);
        });
    }
    platform::on(ui.DateT, &QDateEdit::dateChanged, this, [this] { DateTChange(); });
    platform::onClick(ui.Button1, this, [this] { Button1Click(); });
    platform::onClick(ui.Button8, this, [this] { Button8Click(); });
    platform::onTriggered(N10, this, [this] { N10Click(); });
    // "Ср.сд./хоз. работы" stays hidden in the standard layout.
    platform::onClick(ui.Button9, this, [this] { Form76->openForDate(ui.DateT->date()); });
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

data::Dataset *TForm45::shiftDataset(int shiftNo)
{
    switch (shiftNo) {
    case 2: return &DataModule6->Smena2;
    case 3: return &DataModule6->Smena3;
    case 4: return &DataModule6->Smena4;
    default: return &DataModule6->Smena1;
    }
}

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
    const QDate today = QDate::currentDate();
    setDateQuietly(today);
    if (isWeekend(today))
        ui.CBox1->setChecked(true);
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
    ui.DBGrid2->setDataset(shiftDataset(shift));
    markShiftButton(shift);
    ShiftNo = shift;
    if (shift <= 3)
        setShiftQuery();
}

void TForm45::DateTChange()
{
    platform::WaitCursor wait;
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

void TForm45::Button1Click()
{
    // The shift record window arrives with the shift-entry screens.
}

void TForm45::Button8Click()
{
    platform::WaitCursor wait;
    for (data::Dataset *ds : {&DataModule6->Smena1, &DataModule6->Smena2, &DataModule6->Smena3, &DataModule6->Smena4})
        ds->Close();
    for (data::Dataset *ds : {&DataModule6->Smena1, &DataModule6->Smena2, &DataModule6->Smena3, &DataModule6->Smena4})
        ds->Open();
}

void TForm45::N10Click()
{
    const TForm18::Period month = TForm18::previousMonth(QDate::currentDate());
    Form18->openForPeriod(month.from, month.to);
}

void TForm45::applyRights()
{
    const platform::Session &s = platform::session();
    ui.Button1->setEnabled(!s.privileged);
    ui.Button2->setEnabled(ui.Button1->isEnabled());
    ui.Button3->setEnabled(ui.Button1->isEnabled());
    ui.Button5->setEnabled(s.mayAccept);

    const bool econom = platform::isEconomLogin(s.UserLogin);
    if (econom) {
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
