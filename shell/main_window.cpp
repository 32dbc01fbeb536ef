#include "shell/main_window.h"

#include "data/data_module.h"
#include "platform/action.h"
#include "platform/messages.h"
#include "platform/session.h"
#include "shell/handshake.h"
#include "shell/ledger_check.h"
#include "shell/login.h"
#include "shell/program.h"
#include "shell/sessions.h"
#include "shell/site_account.h"
#include "shift/journal.h"

#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

TForm1 *Form1 = nullptr;

namespace {
QHash<QString, std::function<void()>> &entryHandlers()
{
    static QHash<QString, std::function<void()>> handlers;
    return handlers;
}
} // namespace

TForm1::TForm1(QWidget *parent)
    : TForm(parent)
{
    Form1 = this;
    ui.setupUi(this);
    // The invisible zero-size button lets Esc close the window.
    setCancelButton(ui.Button1);
    closeOn(ui.Button1);
    buildMenu();

    // The data module (which connects with the built-in account) and the
    // login window come to life while the main window is created.
    if (!DataModule6)
        DataModule6 = new TDataModule6();
    platform::setActionConnection(&DataModule6->ADO_DB);
    DataModule6->ADO_DB.setConnectedObserver([this] { showServerInCaption(); });
    if (!Form23)
        new TForm23();

    Timer1 = new QTimer(this);
    Timer1->setInterval(30000);
    platform::onTimeout(Timer1, this, [this] { Timer1Timer(); });
    Timer1->start();
    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate() {}

void TForm1::showServerInCaption()
{
    static const QString mark = QStringLiteral(" — сервер ");
    const data::Connection &db = DataModule6->ADO_DB;
    QString title = windowTitle();
    if (const qsizetype at = title.indexOf(mark); at >= 0)
        title.truncate(at);
    bool several = false;
    try {
        several = data::connectionSettings(db.connectionString()).severalServers();
    } catch (const data::DbError &) {
    }
    if (several && !db.serverName().isEmpty())
        title += mark + db.serverName();
    setWindowTitle(title);
}

QAction *TForm1::addEntry(QMenu *menu, const char *name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    const QString key = QString::fromLatin1(name);
    platform::onTriggered(a, this, [key] {
        const auto it = entryHandlers().constFind(key);
        if (it != entryHandlers().constEnd() && *it)
            (*it)();
    });
    return a;
}

void TForm1::setEntryHandler(const QString &entryName, std::function<void()> handler)
{
    entryHandlers()[entryName] = std::move(handler);
}

void TForm1::buildMenu()
{
    QMenuBar *bar = menuBar();
    auto menu = [bar](const char *name, const QString &caption) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name));
        return m;
    };

    N2 = menu("N2", QStringLiteral("Справочники"));
    N19 = addEntry(N2, "N19", QStringLiteral("Подразделения"));
    N1 = addEntry(N2, "N1", QStringLiteral("Персонал"));
    N8 = addEntry(N2, "N8", QStringLiteral("Должности"));
    N21 = addEntry(N2, "N21", QStringLiteral("Роли"));
    N24 = addEntry(N2, "N24", QStringLiteral("Контрагенты"));
    N9 = addEntry(N2, "N9", QStringLiteral("Вид номенклатуры"));
    N3 = addEntry(N2, "N3", QStringLiteral("ТМЦ"));
    N6 = addEntry(N2, "N6", QStringLiteral("Операции"));
    N4 = addEntry(N2, "N4", QStringLiteral("Техпроцессы"));
    N20 = addEntry(N2, "N20", QStringLiteral("Администрарование"));

    N29 = menu("N29", QStringLiteral("Снабжение"));
    N30 = addEntry(N29, "N30", QStringLiteral("Потребность"));
    N31 = addEntry(N29, "N31", QStringLiteral("Закупка"));

    N13 = menu("N13", QStringLiteral("Склады"));
    N15 = addEntry(N13, "N15", QStringLiteral("Склад сырья и заготовок"));
    N14 = addEntry(N13, "N14", QStringLiteral("Склад ГП и заготовок"));
    N33 = addEntry(N13, "N33", QStringLiteral("Движение"));

    N18 = menu("N18", QStringLiteral("Производство"));
    N25 = addEntry(N18, "N25", QStringLiteral("Номенклатура"));
    N26 = addEntry(N18, "N26", QStringLiteral("Заявки"));
    N26->setEnabled(false);
    N27 = addEntry(N18, "N27", QStringLiteral("Табель"));
    setEntryHandler(QStringLiteral("N27"), [] { Form45->ShowModal(); });

    N16 = menu("N16", QStringLiteral("Маркетинг"));
    N17 = addEntry(N16, "N17", QStringLiteral("Заявки в производство"));
    N32 = addEntry(N16, "N32", QStringLiteral("Заявки на отгрузку"));
    N34 = addEntry(N16, "N34", QStringLiteral("Отгрузки"));

    N11 = menu("N11", QStringLiteral("Табель по времени"));
    N11->menuAction()->setVisible(false);
    N7 = menu("N7", QStringLiteral("Отчеты"));
    N7->menuAction()->setVisible(false);
    N10 = addEntry(N7, "N10", QStringLiteral("Сводные отчеты"));

    N12 = menu("N12", QStringLiteral("База"));
    N28 = N12->addAction(QStringLiteral("Очистить базу"));
    N28->setObjectName(QStringLiteral("N28"));
    // The emptying is one action; telling where its copy is, and ending the
    // program, come after it has committed.
    connect(N28, &QAction::triggered, this, [this] {
        bool cleared = false;
        if (platform::runAction([&] { cleared = N28Click(); }) && cleared) {
            platform::MessageBox(QStringLiteral("База очищена. Удалённые данные сохранены в копии %1; "
                                                "вернуть их: \"Администрирование\" → \"Очищенные данные\".")
                                     .arg(ClearedCopy),
                                 QStringLiteral("Сообщение"), platform::mb::IconInformation);
            shell::endProgram();
        }
    });

    NAdmin = menu("NAdmin", QStringLiteral("Администрирование"));
    NAdmin->menuAction()->setVisible(false);
    NLogins = addEntry(NAdmin, "NLogins", QStringLiteral("Логины"));
    NCleared = addEntry(NAdmin, "NCleared", QStringLiteral("Очищенные данные"));
    addEntry(NAdmin, "NSessions", QStringLiteral("Сеансы"));
    setEntryHandler(QStringLiteral("NSessions"), [] { shell::openSessions(); });
    addEntry(NAdmin, "NSiteAccount", QStringLiteral("Встроенная учётная запись"));
    setEntryHandler(QStringLiteral("NSiteAccount"), [] { shell::openSiteAccount(); });
    platform::onTriggered(addEntry(NAdmin, "NLedger", QStringLiteral("Проверка склада")), this,
                          [] { shell::ledgerCheck()->openFromMenu(); });

    N5 = bar->addAction(QStringLiteral("Выход"));
    N5->setObjectName(QStringLiteral("N5"));
    platform::onTriggered(N5, this, [this] { Close(); });
}

namespace {

// The job whose windows each entry of the main menu opens; an entry of
// several jobs has a row for each. "Заявки" (N26) stays off for everybody.
const QList<QPair<QString, QString>> &entryJobs()
{
    static const QList<QPair<QString, QString>> table{
        {"N19", "office"}, {"N1", "office"}, {"N8", "office"}, {"N21", "office"}, {"N24", "office"},
        {"N20", "office"}, {"N17", "office"}, {"N32", "office"}, {"N34", "office"},
        {"N9", "planner"}, {"N3", "planner"}, {"N6", "planner"}, {"N4", "planner"},
        {"N30", "planner"}, {"N31", "planner"}, {"N25", "planner"},
        {"N15", "storekeeper"}, {"N14", "storekeeper"}, {"N33", "storekeeper"},
        {"N27", "shiftmaster"}, {"N27", "accountant"}, {"N10", "accountant"}};
    return table;
}

} // namespace

void TForm1::applyRights()
{
    const platform::Session &session = platform::session();
    NAdmin->menuAction()->setVisible(session.administrator);
    NAdmin->menuAction()->setEnabled(session.administrator);
    // Emptying the database is the administrator's: the item says so
    // before anybody else is asked the question the database refuses.
    N28->setEnabled(session.administrator);
    if (session.everyJob())
        applyEarlierRules(session);
    else
        applyJobs(session);
}

// A login holding no job: every entry, but the reference lists and reports
// for the privileged journal logins and the login named econom.
void TForm1::applyEarlierRules(const platform::Session &session)
{
    for (const auto &e : entryJobs())
        findChild<QAction *>(e.first)->setEnabled(true);
    for (QMenu *m : {N2, N29, N13, N18, N16, N11, N7})
        m->menuAction()->setEnabled(true);
    N2->menuAction()->setEnabled(!session.privileged);
    N11->menuAction()->setEnabled(!session.privileged);
    N7->menuAction()->setEnabled(!session.privileged);
    if (session.restrictedJournal) {
        N2->menuAction()->setEnabled(false);
        N11->menuAction()->setEnabled(false);
    }
}

// A login holding jobs: the entries of its jobs; a menu with none of them
// is off as a whole.
void TForm1::applyJobs(const platform::Session &session)
{
    for (const auto &e : entryJobs())
        findChild<QAction *>(e.first)->setEnabled(false);
    for (const auto &e : entryJobs())
        if (session.holds(e.second))
            findChild<QAction *>(e.first)->setEnabled(true);
    for (QMenu *m : {N2, N29, N13, N18, N16, N11, N7}) {
        bool any = false;
        for (const QAction *a : m->actions())
            any = any || a->isEnabled();
        m->menuAction()->setEnabled(any);
    }
}

bool TForm1::N28Click()
{
    // "Нет" is the default button: a stray Enter must not empty the database.
    // Only administrators may empty it; the database refuses everybody else.
    if (platform::MessageBox(QStringLiteral("Очистить базу?"), QStringLiteral("Ошибка"),
                             20 | platform::mb::DefaultButton2) != platform::idYes)
        return false;
    // The database keeps a copy of everything it empties, in the same
    // transaction, so one wrong answer loses nothing for good.
    data::Dataset &control = DataModule6->Control;
    control.Close();
    control.SetSQL(QStringLiteral("select public.clear_database() as copy_schema"));
    control.Open();
    ClearedCopy = control.FieldByName(QStringLiteral("copy_schema")).AsString();
    control.Close();
    return true;
}

void TForm1::Timer1Timer()
{
    shell::runHandshake();
}
