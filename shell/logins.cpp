#include "shell/logins.h"

#include "data/bound.h"
#include "data/data_module.h"
#include "data/sqltext.h"
#include "platform/action.h"
#include "platform/dataset_scope.h"
#include "platform/messages.h"

#include <QCheckBox>
#include <QRegularExpression>

TForm81 *Form81 = nullptr;
TForm83 *Form83 = nullptr;

namespace {

// This database's logins: members of its own working role (the built-in
// account among them), with their user row's person and the jobs they hold;
// the database's own roles are not logins.
const char kLoginsSql[] =
    "select r.rolname::text as s_login, coalesce(p.s_caption, '') as s_person,"
    " case when r.rolcanlogin then 'разрешён' else 'отключён' end as s_state,"
    " case when pg_has_role(r.oid, public.own_role('admin'), 'MEMBER') then 'да' else '' end as s_admin,"
    " coalesce((select string_agg(j.caption, ', ' order by j.position) from public.jobs j"
    "   where j.kind = any(public.login_jobs(r.rolname))), '') as s_jobs,"
    " coalesce(u.id, 0)::integer as id"
    " from pg_roles r left join adm_user.users u on u.s_name = r.rolname"
    " left join cmn_contractor.person p on p.id = u.id_person"
    " where not r.rolsuper and pg_has_role(r.oid, public.own_role('user'), 'MEMBER')"
    " and r.rolname not in (select role from public.own_roles)"
    " order by r.rolname";

QString currentLogin()
{
    return Form81->logins.FieldByName(QStringLiteral("s_login")).AsString();
}

} // namespace

TForm81::TForm81(QWidget *parent) : DirectoryList(parent), logins(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    logins.SetSQL(QString::fromUtf8(kLoginsSql));
    ui.DBGridEh1->addColumn(QStringLiteral("s_login"), QStringLiteral("Логин"), 160);
    ui.DBGridEh1->addColumn(QStringLiteral("s_person"), QStringLiteral("Сотрудник"), 240);
    ui.DBGridEh1->addColumn(QStringLiteral("s_state"), QStringLiteral("Вход"), 100);
    ui.DBGridEh1->addColumn(QStringLiteral("s_admin"), QStringLiteral("Администратор"), 110);
    ui.DBGridEh1->addColumn(QStringLiteral("s_jobs"), QStringLiteral("Работы"), 220);
    setupDirectory({ui.DBGridEh1, ui.Edit1, ui.Button1, ui.Button2, nullptr, ui.Button4}, &logins);
    setSearchFilter(QStringLiteral("s_login like '{t}%'"));
    platform::onClick(ui.Button3, this, [this] { Button3Click(); });
    platform::onClick(ui.Button5, this, [this] {
        if (logins.Active() && !logins.IsEmpty())
            Form83->setJobs();
    });
    FormCreate();
}

void TForm81::addRecord()
{
    Form83->addLogin();
}

void TForm81::editRecord()
{
    if (logins.Active() && !logins.IsEmpty())
        Form83->setPassword();
}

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
    DataModule6->cmd_all.SetCommandText(QStringLiteral("select public.login_disable(") + data::quoted(login)
                                        + QStringLiteral(")"));
    DataModule6->cmd_all.Execute();
    reopenList();
}

TForm83::TForm83(QWidget *parent) : DirectoryEdit(parent), persons(&DataModule6->ADO_DB)
{
    ui.setupUi(this);
    addLookup(ui.p_person, &persons,
              QStringLiteral("select id, s_caption from cmn_contractor.person where b_employee order by s_caption"));
    setupEdit({ui.Button1, ui.Button2});
    FormCreate();
}

// The password rows are there to add a login or give it a password, the
// jobs to add a login or change its jobs.
void TForm83::showParts(bool password, bool jobs)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ui.Label3, ui.Edit2, ui.Label4, ui.Edit3})
        w->setVisible(password);
    ui.jobsBox->setVisible(jobs);
    setRequired(password ? QList<QWidget *>{ui.Edit1, ui.Edit2} : QList<QWidget *>{ui.Edit1});
}

// One box per job of public.jobs, ticked for the jobs the login holds.
void TForm83::fillJobs(const QString &login)
{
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
    setTag(1);
    setWindowTitle(QStringLiteral("Новый логин (83)"));
    ui.Edit1->clear();
    ui.Edit1->setReadOnly(false);
    ui.p_person->setEnabled(true);
    ui.Edit2->clear();
    ui.Edit3->clear();
    showParts(true, true);
    fillJobs(QString());
    openLookupTables(false);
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
    ui.p_person->clear();
    ui.p_person->setEnabled(false);
    ui.Edit2->clear();
    ui.Edit3->clear();
    showParts(true, false);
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
    showParts(false, true);
    fillJobs(currentLogin());
    return ShowModal();
}

bool TForm83::checkMore()
{
    // The database checks the same; said here before anything is sent.
    static const QRegularExpression plainLogin(QStringLiteral("^[a-z_][a-z0-9_]{0,29}$"));
    if (isAddMode() && !plainLogin.match(trimmedText(ui.Edit1)).hasMatch()) {
        platform::MessageBox(QStringLiteral("Логин: латинские строчные буквы, цифры и \"_\", не длиннее 30 знаков, "
                                            "начинается с буквы."),
                             QStringLiteral("Ошибка"), 16);
        return false;
    }
    if (Tag() == 2)
        return true;
    if (ui.Edit2->text() != ui.Edit3->text()) {
        platform::MessageBox(QStringLiteral("Пароли не совпадают."), QStringLiteral("Ошибка"), 16);
        return false;
    }
    if (ui.Edit2->text().size() < 4) {
        platform::MessageBox(QStringLiteral("Пароль должен быть не короче 4 знаков."), QStringLiteral("Ошибка"), 16);
        return false;
    }
    return true;
}

// The password goes as typed (blanks included): a typed value is never changed.
QString TForm83::insertStatement()
{
    return QStringLiteral("select public.login_add(") + data::quoted(trimmedText(ui.Edit1)) + QStringLiteral(", ")
           + data::quoted(ui.Edit2->text()) + QStringLiteral(", ") + keyText(ui.p_person) + QStringLiteral(")");
}

QString TForm83::updateStatement()
{
    if (Tag() == 2)
        return {};   // the jobs alone (writeMore)
    return QStringLiteral("select public.login_password(") + data::quoted(ui.Edit1->text()) + QStringLiteral(", ")
           + data::quoted(ui.Edit2->text()) + QStringLiteral(")");
}

// The jobs ticked: given to a new login when any is ticked (without one it
// holds none), and always in the jobs mode (none ticked: no job).
void TForm83::writeMore()
{
    const QStringList jobs = tickedJobs();
    if (Tag() == 0 || (isAddMode() && jobs.isEmpty()))
        return;
    data::execute(DataModule6->ADO_DB, QStringLiteral("select public.login_set_jobs(:login, string_to_array(:jobs, ','))"),
                  {{QStringLiteral("login"), trimmedText(ui.Edit1)}, {QStringLiteral("jobs"), jobs.join(u',')}});
}
