#pragma once
// The session: who is logged in and what that login may do.
//
// The login window fills it ("Вход"); every screen may read it. The shift
// journal `Form45` shows the same values under its historical member names
// (Form45->UserLogin is session().UserLogin), so screens written against
// either read one and the same thing.

#include <QString>
#include <QStringList>

namespace platform {

struct Session {
    QString UserLogin;
    QString UserPassword;
    int UserId = 0;        // adm_user.users.id, 0 when the login has no row
    int PersonId = 0;      // its person, 0 when none
    int ShiftNo = 1;       // the journal's shift: 1..3, 4 = overtime view

    // The jobs the login holds (kinds of public.jobs: office, planner,
    // storekeeper, shiftmaster, accountant, admin), as the database answered
    // at login, and "worker" for a login that writes as every login did
    // before the jobs (it holds none of the factory's).
    QStringList jobs;
    bool holds(const QString &job) const { return jobs.contains(job); }
    // Without a job of the factory's the earlier rules decide its rights
    // (melvix-erp.ini, the login named econom).
    bool everyJob() const { return holds(QStringLiteral("worker")); }

    // Rights of the login, decided by the shell from its jobs, or from its
    // configuration, when the user logs in.
    bool privileged = false;   // the privileged journal logins
    bool mayAccept = false;    // may accept shift records
    bool restrictedJournal = false;   // the journal shows time sheets and reports only
    // Holds the administrator's job (the database's own administrator
    // role): the "Администрирование" menu and "Очистить базу".
    bool administrator = false;
    bool journalExtraCommands = false;   // the journal offers its further commands
};

// The one session of the program.
Session &session();

// The login that only reads the journal and the reports.
bool isEconomLogin(const QString &login);

} // namespace platform
