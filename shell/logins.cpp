/*
 * Two windows manage this database's logins: TForm81 lists them from kLoginsSql, and TForm83 edits
 * one in a mode chosen by Tag (1 add, 0 password, 2 jobs, 3 limit). Each mode shows only its own
 * rows through showParts. Every non-add mode reads the login from the row Form81's list is on, so
 * the list must be open and non-empty first. checkMore validates the typed values, and writeMore
 * sends bound calls to the public.login_* functions, with the password sent only as a hash.
 */
#include "shell/logins.h"

#include "data/bound.h"
#include "data/data_module.h"
#include "data/password_hash.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/inputs.h"
#include "platform/messages.h"

#include <QCheckBox>
#include <QRegularExpression>

TForm81 *Form81 = nullptr;
TForm83 *Form83 = nullptr;

namespace {

// This database's logins: members of its own working role (the built-in
// account among them), with their user row's person and the jobs they hold;
// the database's own roles are not logins. The connection limit as the
// server keeps it (-1: none, a login made before limits were given).
const char kLoginsSql[] =
    "select r.rolname::text as s_login, coalesce(p.s_caption, '') as s_person,"
    " case when r.rolcanlogin then 'разрешён' else 'отключён' end as s_state,"
    " case when pg_has_role(r.oid, public.own_role('admin'), 'MEMBER') then 'да' else '' end as s_admin,"
    " coalesce((select string_agg(j.caption, ', ' order by j.position) from public.jobs j"
    "   where j.kind = any(public.login_jobs(r.rolname))), '') as s_jobs,"
    " case when r.rolconnlimit < 0 then 'без предела' else r.rolconnlimit::text end as s_limit,"
    " r.rolconnlimit as connlimit,"
    " coalesce(u.id, 0)::integer as id"
    " from pg_roles r left join adm_user.users u on u.s_name = r.rolname"
    " left join cmn_contractor.person p on p.id = u.id_person"
    " where not r.rolsuper and pg_has_role(r.oid, public.own_role('user'), 'MEMBER')"
    " and r.rolname not in (select role from public.own_roles)"
    " order by r.rolname";

// Reads s_login from the list's current row; the edit modes and Button3Click act on whichever row
// Form81 is showing.
QString currentLogin()
{
    return Form81->logins.FieldByName(QStringLiteral("s_login")).AsString();
}

} // namespace

TForm81::TForm81(QWidget *parent) : DirectoryList(parent), logins(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    logins.SetSQL(QString::fromUtf8(kLoginsSql));
    ui.DBGridEh1->addColumn(QStringLiteral("s_login"), QStringLiteral("Логин"), 120);
    ui.DBGridEh1->addColumn(QStringLiteral("s_person"), QStringLiteral("Сотрудник"), 200);
    ui.DBGridEh1->addColumn(QStringLiteral("s_state"), QStringLiteral("Вход"), 90);
    ui.DBGridEh1->addColumn(QStringLiteral("s_admin"), QStringLiteral("Администратор"), 110);
    ui.DBGridEh1->addColumn(QStringLiteral("s_jobs"), QStringLiteral("Работы"), 200);
    ui.DBGridEh1->addColumn(QStringLiteral("s_limit"), QStringLiteral("Подключений"), 100);
    setupDirectory({ui.DBGridEh1, ui.Edit1, ui.Button1, ui.Button2, nullptr, ui.Button4}, &logins);
    setSearchFilter(QStringLiteral("s_login like '{t}%'"));
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    // Jobs and limit modes read the current row, so they open only when the list is active and has
    // one.
    platform::onClick(ui.Button5, this, [this] {
        if (logins.Active() && !logins.IsEmpty())
            Form83->setJobs();
    });
    platform::onClick(ui.Button6, this, [this] {
        if (logins.Active() && !logins.IsEmpty())
            Form83->setLimit();
    });
    FormCreate();
}

// Adding needs no current row, so unlike editRecord it has no guard.
void TForm81::addRecord()
{
    Form83->addLogin();
}

void TForm81::editRecord()
{
    if (logins.Active() && !logins.IsEmpty())
        Form83->setPassword();
}

// Disables the current login through public.login_disable after a question whose default button is
// No. `keep` lives until return, which spans the call and reopenList.
void TForm81::Button3Click()
{
    if (!logins.Active() || logins.IsEmpty())
        return;
    const QString login = currentLogin();
    platform::KeepPosition keep(logins);
    if (platform::MessageBox(QStringLiteral("Отключить логин %1? Войти с ним будет нельзя.").arg(login),
                             QStringLiteral("Внимание"),
                             platform::mb::YesNo | platform::mb::IconQuestion | platform::mb::DefaultButton2)
        != platform::idYes)
        return;
    // The login goes as a bound parameter rather than being spliced into the SQL text.
    data::execute(DataModule6->ADO_DB, QStringLiteral("select public.login_disable(:login)"),
                  {{QStringLiteral("login"), login}});
    reopenList();
}

TForm83::TForm83(QWidget *parent) : DirectoryEdit(parent), persons(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    // Only employees (b_employee) can be chosen as a login's person, listed by caption.
    addLookup(ui.p_person, &persons,
              QStringLiteral("select id, s_caption from cmn_contractor.person where b_employee order by s_caption"));
    platform::installDigitsOnly(ui.Edit4);
    setupEdit({ui.Button1, ui.Button2});
    FormCreate();
}

// The password rows are there to add a login or give it a password, the
// jobs to add a login or change its jobs, the limit to add a login or
// change its limit.
void TForm83::showParts(bool password, bool jobs, bool limit)
{
    // Label3/Edit2 and Label4/Edit3 are the password and its repetition; Edit3 is never required
    // because checkMore compares it with Edit2.
    for (QWidget *w : std::initializer_list<QWidget *>{ui.Label3, ui.Edit2, ui.Label4, ui.Edit3})
        w->setVisible(password);
    ui.jobsBox->setVisible(jobs);
    ui.Label5->setVisible(limit);
    ui.Edit4->setVisible(limit);
    // Edit1 is always required, Edit2 only with the password rows, Edit4 only with the limit;
    // setJobs' showParts(false, true, false) therefore requires Edit1 alone.
    QList<QWidget *> required{ui.Edit1};
    if (password)
        required << ui.Edit2;
    if (limit)
        required << ui.Edit4;
    setRequired(required);
}

// One box per job of public.jobs, ticked for the jobs the login holds.
void TForm83::fillJobs(const QString &login)
{
    // Boxes from the previous opening are deleted first, or each opening would add another set.
    // Each box's objectName carries its job kind, which tickedJobs reads back.
    qDeleteAll(ui.jobsBox->findChildren<QCheckBox *>());
    const auto jobs = data::open(DataModule6->ADO_DB,
                                 QStringLiteral("select j.kind, j.caption, j.kind = any(public.login_jobs(:login)) as held"
                                                " from public.jobs j order by j.position"),
                                 {{QStringLiteral("login"), login}});
    const int kind = jobs->FieldIndex(QStringLiteral("kind")), caption = jobs->FieldIndex(QStringLiteral("caption")),
              held = jobs->FieldIndex(QStringLiteral("held"));
    for (int row = 0; row < jobs->RecordCount(); ++row) {
        auto *box = new QCheckBox(jobs->FieldAt(row, caption).AsString(), ui.jobsBox);
        box->setObjectName(jobs->FieldAt(row, kind).AsString());
        box->setChecked(jobs->FieldAt(row, held).AsBoolean());
        ui.jobsLayout->addWidget(box);
    }
}

// Returns the kinds of the ticked boxes, taken from their objectName; an empty list when none is
// ticked.
QStringList TForm83::tickedJobs() const
{
    QStringList kinds;
    for (const QCheckBox *box : ui.jobsBox->findChildren<QCheckBox *>())
        if (box->isChecked())
            kinds << box->objectName();
    return kinds;
}

data::Dataset *TForm83::listDataset() const
{
    return &Form81->logins;
}

int TForm83::addLogin()
{
    // checkMore and writeMore tell the modes apart by Tag, with the add mode tested through
    // isAddMode().
    setTag(1);
    setWindowTitle(QStringLiteral("Новый логин (83)"));
    ui.Edit1->clear();
    ui.Edit1->setReadOnly(false);
    ui.p_person->setEnabled(true);
    ui.Edit2->clear();
    ui.Edit3->clear();
    // A new login starts with the limit from public.login_default_limit(), which the user may
    // change.
    ui.Edit4->setText(data::open(DataModule6->ADO_DB, QStringLiteral("select n from public.login_default_limit() n"), {})
                          ->FieldByName(QStringLiteral("n"))
                          .AsString());
    showParts(true, true, true);
    // An empty login lists every job; which boxes start ticked follows from public.login_jobs for
    // that login.
    fillJobs(QString());
    openLookupTables(false);
    // The lookup tables are open only while this dialog is shown and are closed once ShowModal
    // returns.
    ui.p_person->setCurrentIndex(-1);
    const int result = ShowModal();
    closeLookupTables();
    return result;
}

int TForm83::setPassword()
{
    setTag(0);
    setWindowTitle(QStringLiteral("Пароль логина (83)"));
    ui.Edit1->setText(currentLogin());
    ui.Edit1->setReadOnly(true);
    // Outside add mode the person is not edited, so the box is cleared and disabled.
    ui.p_person->clear();
    ui.p_person->setEnabled(false);
    ui.Edit2->clear();
    ui.Edit3->clear();
    showParts(true, false, false);
    ui.Edit2->setFocus();
    return ShowModal();
}

int TForm83::setJobs()
{
    setTag(2);
    setWindowTitle(QStringLiteral("Работы логина (83)"));
    ui.Edit1->setText(currentLogin());
    ui.Edit1->setReadOnly(true);
    ui.p_person->clear();
    ui.p_person->setEnabled(false);
    showParts(false, true, false);
    fillJobs(currentLogin());
    return ShowModal();
}

int TForm83::setLimit()
{
    setTag(3);
    setWindowTitle(QStringLiteral("Подключения логина (83)"));
    ui.Edit1->setText(currentLogin());
    ui.Edit1->setReadOnly(true);
    ui.p_person->clear();
    ui.p_person->setEnabled(false);
    // connlimit -1 (no limit) shows an empty box. Empty text converts to 0, which checkMore
    // rejects, so saving needs an explicit number of 1 or more.
    const int limit = Form81->logins.FieldByName(QStringLiteral("connlimit")).AsInteger();
    ui.Edit4->setText(limit < 0 ? QString() : QString::number(limit));
    showParts(false, false, true);
    ui.Edit4->setFocus();
    return ShowModal();
}

bool TForm83::checkMore()
{
    // The database checks the same; said here before anything is sent.
    static const QRegularExpression plainLogin(QStringLiteral("^[a-z_][a-z0-9_]{0,29}$"));
    // The pattern allows a lowercase letter or "_" first, then up to 29 of [a-z0-9_], so 1 to 30
    // characters. For example, "stock_1" passes, while "1stock" and "Stock" fail.
    if (isAddMode() && !plainLogin.match(trimmedText(ui.Edit1)).hasMatch()) {
        platform::MessageBox(QStringLiteral("Логин: латинские строчные буквы, цифры и \"_\", не длиннее 30 знаков, "
                                            "начинается с буквы."),
                             QStringLiteral("Ошибка"), 16);
        return false;
    }
    // The limit's range is the server's (it knows its connections).
    if ((isAddMode() || Tag() == 3) && ui.Edit4->text().trimmed().toInt() < 1) {
        platform::MessageBox(QStringLiteral("Подключений: целое число, не меньше 1."), QStringLiteral("Ошибка"), 16);
        return false;
    }
    // Jobs and limit modes carry no password, so the checks end here; add and password modes go on
    // to the password checks.
    if (Tag() == 2 || Tag() == 3)
        return true;
    // Both passwords are compared untrimmed, matching hashedPassword, which also uses the
    // untrimmed text.
    if (ui.Edit2->text() != ui.Edit3->text()) {
        platform::MessageBox(QStringLiteral("Пароли не совпадают."), QStringLiteral("Ошибка"), 16);
        return false;
    }
    // Checked here: the database gets the hash only.
    if (const QString problem = data::passwordProblem(ui.Edit2->text()); !problem.isEmpty()) {
        platform::MessageBox(problem, QStringLiteral("Ошибка"), 16);
        return false;
    }
    return true;
}

// The password as typed (blanks included: a typed value is never
// changed), hashed here: the statement carries the hash only, so a refused
// or logged statement shows no password.
QString TForm83::hashedPassword()
{
    // The login is trimmed and the password is not, so a trailing blank stays part of the hashed
    // password.
    return data::passwordHash(DataModule6->ADO_DB, trimmedText(ui.Edit1), ui.Edit2->text());
}

// Everything is written by writeMore, with its values bound.
QString TForm83::insertStatement()
{
    return {};
}

QString TForm83::updateStatement()
{
    return {};
}

// One save, one action: a new login with its person (none: 0), limit and
// the jobs ticked (without one it holds none); a password; the jobs (none
// ticked: no job); or the limit.
void TForm83::writeMore()
{
    // The lambdas capture `login` and the connection by reference, and each runs only within this
    // call.
    data::Connection &db = DataModule6->ADO_DB;
    const QString login = trimmedText(ui.Edit1);
    const auto setLimit = [&] {
        data::execute(db, QStringLiteral("select public.login_set_limit(:login, :limit)"),
                      {{QStringLiteral("login"), login}, {QStringLiteral("limit"), ui.Edit4->text().trimmed().toInt()}});
    };
    const auto setJobs = [&](const QStringList &jobs) {
        data::execute(db, QStringLiteral("select public.login_set_jobs(:login, string_to_array(:jobs, ','))"),
                      {{QStringLiteral("login"), login}, {QStringLiteral("jobs"), jobs.join(u',')}});
    };
    if (isAddMode()) {
        // login_add runs first, creating the login that the following limit and jobs calls name. A
        // person left unchosen is sent as 0.
        data::execute(db, QStringLiteral("select public.login_add(:login, :password, :person)"),
                      {{QStringLiteral("login"), login}, {QStringLiteral("password"), hashedPassword()},
                       {QStringLiteral("person"), keyText(ui.p_person).toInt()}});
        setLimit();
        // With no job ticked, login_set_jobs is skipped and the new login holds none.
        if (!tickedJobs().isEmpty())
            setJobs(tickedJobs());
    } else if (Tag() == 0) {
        data::execute(db, QStringLiteral("select public.login_password(:login, :password)"),
                      {{QStringLiteral("login"), login}, {QStringLiteral("password"), hashedPassword()}});
    } else if (Tag() == 2) {
        // Ticked kinds are joined with commas and split back by string_to_array. An empty list
        // sends an empty string, giving an empty array, so the login's jobs are cleared.
        setJobs(tickedJobs());
    } else if (Tag() == 3) {
        setLimit();
    }
}
