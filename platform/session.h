#pragma once
// The session: who is logged in and what that login may do.
//
// The login window fills it ("Вход"); every screen may read it. The shift
// journal `Form45` shows the same values under its historical member names
// (Form45->UserLogin is session().UserLogin), so screens written against
// either read one and the same thing.

#include <QString>

namespace platform {

struct Session {
    QString UserLogin;
    QString UserPassword;
    int UserId = 0;        // adm_user.users.id, 0 when the login has no row
    int PersonId = 0;      // its person, 0 when none
    int ShiftNo = 1;       // the journal's shift: 1..3, 4 = overtime view

    // Rights of the login, decided by the shell from its configuration when
    // the user logs in.
    bool privileged = false;   // the privileged journal logins
    bool mayAccept = false;    // may accept shift records
    // A member of the database's own administrator role (public.own_roles),
    // as the database answered at login: the "Администрирование" menu.
    bool administrator = false;
    bool journalExtraCommands = false;   // the journal offers its further commands
};

// The one session of the program.
Session &session();

// The login that only reads the journal and the reports.
bool isEconomLogin(const QString &login);

} // namespace platform
