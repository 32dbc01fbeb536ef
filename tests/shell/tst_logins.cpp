// "Администрирование" as the administrator works it, against a private copy
// of the demo database: a login made before its employee exists, with a
// connection limit, the limit changed; "Сеансы" ends another login's
// sessions and never the administrator's own; "Встроенная учётная запись"
// repairs a broken built-in account and switches the password box's code
// off and on. Passwords reach the server only as hashes.

#include "shell_fixture.h"
#include "data/data_module.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "shell/logins.h"
#include "shell/main_window.h"
#include "shell/sessions.h"
#include "shell/site_account.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QtTest>

using platform::Seams;

class TestLogins : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDb> db;
    QList<QProcess *> sleepers;
    QString q(const QString &sql) { return db->psql(sql); }

    void connectAs(const QString &login, const QString &password)
    {
        DataModule6->ADO_DB.close();
        DataModule6->ADO_DB.setConnectionString(db->connectionString(login, password));
        DataModule6->ADO_DB.open();
    }
    // Whether a login connects to the copy (psql, as a user would).
    bool connects(const QString &login, const QString &password)
    {
        return db->connectsAs(login, password);
    }
    // A session of the login that stays connected until the test ends it.
    void sleeper(const QString &login, const QString &password)
    {
        auto *p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGUSER"), login);
        env.insert(QStringLiteral("PGPASSWORD"), password);
        p->setProcessEnvironment(env);
        p->start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-d"), db->name(),
                                          QStringLiteral("-c"), QStringLiteral("select pg_sleep(120)")});
        sleepers << p;
    }
    QString sessionsOf(const QString &login)
    {
        return q(QStringLiteral("select count(*) from pg_stat_activity where usename = '%1' and datname = '%2'")
                     .arg(login, db->name()));
    }
    bool waitSessions(const QString &login, const QString &count)
    {
        for (int i = 0; i < 100 && sessionsOf(login) != count; ++i)
            QTest::qWait(50);
        return sessionsOf(login) == count;
    }
    static QAction *entry(const char *name) { return Form1->findChild<QAction *>(QString::fromLatin1(name)); }
    static QString labelText(QDialog *d, const char *name)
    {
        return d->findChild<QLabel *>(QString::fromLatin1(name))->text();
    }

private slots:
    void initTestCase()
    {
        db = shelltest::startProgram("melvix-logins-test");
        MELVIX_REQUIRE_DB(*db);
        // As an installation leaves a database: only its working role connects.
        q(QStringLiteral("revoke all on database \"%1\" from public; grant connect, temporary on database \"%1\" to %2")
              .arg(db->name(), q(QStringLiteral("select public.own_role('user')"))));
    }
    void cleanupTestCase()
    {
        for (QProcess *p : sleepers) {
            p->kill();
            p->waitForFinished(5000);
        }
        if (db && db->available()) {
            q(QStringLiteral("alter role sys reset all"));
            q(QStringLiteral("alter role sys login password 'wadrelu'"));
        }
        shelltest::stopProgram(db);
    }
    void init()
    {
        Seams::reset();
        if (db && db->available())
            connectAs(QStringLiteral("admin"), QStringLiteral("admin1"));
    }

    // A login for nobody yet ("Сотрудник" left empty) with a limit of its
    // own; the limit changed through "Подключения"; a limit that is no
    // number, or more than the server has, refused and nothing changed.
    void loginWithoutEmployeeAndLimits()
    {
        const QString name = QStringLiteral("t_lim_%1").arg(QCoreApplication::applicationPid());
        const QString password = QStringLiteral(" пароль с пробелами ");
        const auto limit = [&] { return q(QStringLiteral("select rolconnlimit from pg_roles where rolname = '%1'").arg(name)); };
        QStringList said;
        Seams::onNextModal([&](QDialog *list) {
            Seams::onNextModal([&](QDialog *e) {
                auto *limitBox = platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Подключений не больше"));
                QCOMPARE(limitBox->text(), QStringLiteral("3"));   // the database's default
                platform::typeInto(platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Логин")), name);
                platform::typeInto(platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Пароль")), password);
                platform::typeInto(platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Пароль ещё раз")), password);
                limitBox->clear();
                platform::typeInto(limitBox, QStringLiteral("x5"));   // the box takes digits only
                QCOMPARE(limitBox->text(), QStringLiteral("5"));
                platform::click(platform::findButton(e, QStringLiteral("Записать")));
            });
            platform::click(platform::findButton(list, QStringLiteral("Добавить")));
            QVERIFY(Form81->logins.Locate(QStringLiteral("s_login"), name));
            QCOMPARE(Form81->logins.FieldByName(QStringLiteral("s_limit")).AsString(), QStringLiteral("5"));
            QCOMPARE(Form81->logins.FieldByName(QStringLiteral("s_person")).AsString(), QString());
            // a limit of 0, then one beyond the server's connections, then 2
            Seams::onNextModal([&](QDialog *e) {
                auto *limitBox = platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Подключений не больше"));
                QCOMPARE(limitBox->text(), QStringLiteral("5"));
                QVERIFY(!platform::findByLabelAs<QLineEdit>(e, QStringLiteral("Пароль"))->isVisible());
                for (const QString &typed : {QStringLiteral("0"), QStringLiteral("9999"), QStringLiteral("2")}) {
                    limitBox->clear();
                    platform::typeInto(limitBox, typed);
                    platform::click(platform::findButton(e, QStringLiteral("Записать")));
                    if (e->isVisible())
                        said << Seams::lastMessage().text;
                }
            });
            platform::click(platform::findButton(list, QStringLiteral("Подключения")));
            list->reject();
        });
        entry("NLogins")->trigger();
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
        QCOMPARE(said.size(), 2);
        QCOMPARE(said[0], QStringLiteral("Подключений: целое число, не меньше 1."));
        QVERIFY2(said[1].contains(QStringLiteral("Лимит подключений 9999 недопустим")), qPrintable(said[1]));
        QCOMPARE(limit(), QStringLiteral("2"));
        QCOMPARE(q(QStringLiteral("select id_person from adm_user.users where s_name = '%1'").arg(name)), QStringLiteral("0"));
        // the server got the hash, and the password works exactly as typed
        QCOMPARE(q(QStringLiteral("select rolpassword like 'SCRAM-SHA-256$%' from pg_authid where rolname = '%1'").arg(name)),
                 QStringLiteral("t"));
        QVERIFY(connects(name, password));
        q(QStringLiteral("delete from adm_user.users where s_name = '%1'; drop role %1").arg(name));
    }

    // "Сеансы": guest's two sessions are ended from the list; the
    // administrator's own session is never ended from it.
    void sessionsWindow()
    {
        // The running program holds one connection: what the default limit
        // of a login is sized from.
        QCOMPARE(sessionsOf(QStringLiteral("admin")), QStringLiteral("1"));
        sleeper(QStringLiteral("guest"), QStringLiteral("guest1"));
        sleeper(QStringLiteral("guest"), QStringLiteral("guest1"));
        QVERIFY(waitSessions(QStringLiteral("guest"), QStringLiteral("2")));
        int guestRows = -1;
        Seams::onNextModal([&](QDialog *list) {
            QCOMPARE(list->windowTitle(), QStringLiteral("Сеансы (84)"));
            guestRows = 0;
            for (int row = 0; row < Form84->sessions.RecordCount(); ++row)
                guestRows += Form84->sessions.FieldAt(row, Form84->sessions.FieldIndex(QStringLiteral("login"))).AsString()
                             == QLatin1String("guest");
            // the administrator's own session, alone of its login: not ended
            QVERIFY(Form84->sessions.Locate(QStringLiteral("login"), QStringLiteral("admin")));
            QCOMPARE(Form84->sessions.FieldByName(QStringLiteral("s_this")).AsString(), QStringLiteral("да"));
            platform::click(platform::findButton(list, QStringLiteral("Завершить")));
            QVERIFY(Form84->sessions.Locate(QStringLiteral("login"), QStringLiteral("guest")));
            Seams::answerNext(platform::idYes);
            platform::click(platform::findButton(list, QStringLiteral("Завершить")));
            QVERIFY(!Form84->sessions.Locate(QStringLiteral("login"), QStringLiteral("guest")));
            list->reject();
        });
        entry("NSessions")->trigger();
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
        QCOMPARE(guestRows, 2);
        const QList<platform::ShownMessage> messages = Seams::messages();
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages[0].text, QStringLiteral("У логина admin нет других сеансов: этот сеанс не завершается."));
        QCOMPARE(messages[1].text,
                 QStringLiteral("Завершить сеансы логина guest (2)? Несохранённая работа на этих рабочих местах пропадёт."));
        QCOMPARE(messages[2].text, QStringLiteral("Сеансы логина guest завершены: 2."));
        QCOMPARE(sessionsOf(QStringLiteral("guest")), QStringLiteral("0"));
        QVERIFY(DataModule6->ADO_DB.isOpen());
        QVERIFY(connects(QStringLiteral("guest"), QStringLiteral("guest1")));
    }

    // "Встроенная учётная запись": settings anyone with the program could
    // give sys are shown and removed by "Восстановить"; the code switched
    // off keeps sys out of this database, switched on lets it in again.
    void builtInAccountWindow()
    {
        q(QStringLiteral("alter role sys set search_path = nowhere"));
        q(QStringLiteral("alter role sys in database \"%1\" set default_transaction_read_only = on").arg(db->name()));
        QString settingsBefore, settingsAfter, codeOff, connectOff, codeOn;
        bool sysConnectsWhenOff = true;
        Seams::onNextModal([&](QDialog *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("Встроенная учётная запись (85)"));
            settingsBefore = labelText(w, "LabelSettings");
            Seams::answerNext(platform::idYes);
            platform::click(platform::findButton(w, QStringLiteral("Восстановить")));
            settingsAfter = labelText(w, "LabelSettings");
            Seams::answerNext(platform::idYes);
            platform::click(platform::findButton(w, QStringLiteral("Выключить вход по коду")));
            codeOff = labelText(w, "LabelCode");
            connectOff = labelText(w, "LabelConnect");
            sysConnectsWhenOff = connects(QStringLiteral("sys"), QStringLiteral("wadrelu"));
            Seams::answerNext(platform::idYes);
            platform::click(platform::findButton(w, QStringLiteral("Включить вход по коду")));
            codeOn = labelText(w, "LabelCode");
            w->reject();
        });
        entry("NSiteAccount")->trigger();
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
        QVERIFY2(settingsBefore.contains(QStringLiteral("search_path=nowhere"))
                     && settingsBefore.contains(QStringLiteral("default_transaction_read_only=on")),
                 qPrintable(settingsBefore));
        QCOMPARE(settingsAfter, QStringLiteral("нет"));
        QCOMPARE(codeOff + u'|' + connectOff, QStringLiteral("выключен|нет"));
        QVERIFY(!sysConnectsWhenOff);
        QCOMPARE(codeOn, QStringLiteral("разрешён"));
        QVERIFY(connects(QStringLiteral("sys"), QStringLiteral("wadrelu")));
        QVERIFY(Seams::messages().size() == 6);
        QVERIFY2(Seams::messages()[1].text.startsWith(QStringLiteral("Встроенная учётная запись sys восстановлена")),
                 qPrintable(Seams::messages()[1].text));
        QVERIFY(Seams::messages()[3].text.startsWith(QStringLiteral("Вход по коду программы в эту базу выключен")));
        QVERIFY(Seams::messages()[5].text.startsWith(QStringLiteral("Вход по коду программы в эту базу включён")));
        QVERIFY(Seams::modalsAfterWrite().isEmpty());
    }

    // Someone who is not an administrator gets the database's refusal.
    void notForOthers()
    {
        connectAs(QStringLiteral("guest"), QStringLiteral("guest1"));
        Seams::onNextModal([&](QDialog *w) {
            Seams::answerNext(platform::idYes);
            platform::click(platform::findButton(w, QStringLiteral("Восстановить")));
            w->reject();
        });
        entry("NSiteAccount")->trigger();
        QVERIFY(!Seams::messages().isEmpty());
        QVERIFY2(Seams::lastMessage().text.contains(QStringLiteral("Недостаточно прав")), qPrintable(Seams::lastMessage().text));
    }
};

QTEST_MAIN(TestLogins)
#include "tst_logins.moc"
