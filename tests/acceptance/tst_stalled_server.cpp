// A server that stops answering in the middle of a save: the program's own
// server process is stopped (SIGSTOP) before "Записать". The wait window
// comes up, "Отмена" ends the wait, the window says the action was not
// written and keeps what was typed; nothing of it is written, also once the
// process runs again. The next "Записать" connects anew and writes the
// window's save once, to the row the window edits. For a directory edit,
// a directory add and a shift record.

#include "shift/shift_fixture.h"

#include "data/connection.h"
#include "platform/wait_window.h"
#include "reference/contractor_edit.h"
#include "reference/contractor_list.h"

#include <QTimer>
#include <csignal>

using namespace shifttest;

namespace {

const QDate kDay{2023, 3, 15};

// Presses "Отмена" in the wait window as soon as it shows; true once it did.
class CancelWhenWaiting {
public:
    CancelWhenWaiting()
    {
        m_poll.setInterval(20);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QDialog *w = platform::currentWaitWindow();
            if (!w || !w->isVisible() || m_pressed) return;
            m_pressed = true;
            press(w, QStringLiteral("Отмена"));
        });
        m_poll.start();
    }
    bool pressed() const { return m_pressed; }

private:
    QTimer m_poll;
    bool m_pressed = false;
};

} // namespace

class TestStalledServer : public QObject {
    Q_OBJECT
    Program program;

    // The server process behind the program's connection.
    static int backendPid()
    {
        return DataModule6->ADO_DB.query(QStringLiteral("select pg_backend_pid()"))->text(0, 0).toInt();
    }

    // "Записать" (caption) pressed with the program's server process stopped:
    // the wait window is cancelled, the refusal says nothing was written.
    void saveAgainstAStoppedServer(QWidget *window, const QString &caption, int backend)
    {
        Seams::clearMessages();
        QVERIFY(::kill(backend, SIGSTOP) == 0);
        {
            CancelWhenWaiting cancel;
            press(window, caption);
            QVERIFY(cancel.pressed());
        }
        QCOMPARE(Seams::messages().size(), 1);
        QVERIFY2(Seams::lastMessage().text.startsWith(
                     QStringLiteral("Ожидание отменено: действие не выполнено, данные не изменены.")),
                 qPrintable(Seams::lastMessage().text));
        QVERIFY(window->isVisible());
        Seams::clearMessages();
        // Running again, the process finds its connection closed and ends
        // without having written (the program ends it at its next connection).
        QVERIFY(::kill(backend, SIGCONT) == 0);
        QTest::qWait(300);
    }

private slots:
    void initTestCase()
    {
        if (!program.start("melvix-stalled-server", true))
            QSKIP("no test database");
        program.resetFixture();
        platform::installWaitWindow();
        platform::session().ShiftNo = 1;
    }
    void cleanupTestCase()
    {
        data::setWaitHook({});
        program.stop();
    }

    void directoryEditAndAdd_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("change of a contractor") << false;
        QTest::newRow("new contractor") << true;
    }
    void directoryEditAndAdd()
    {
#ifdef _WIN32
        QSKIP("stops the server's process with a POSIX signal");
#else
        QFETCH(bool, add);
        const int backend = backendPid();
        if (::kill(backend, 0) != 0) QSKIP("the server's processes cannot be signalled by this account");
        const QString all = QStringLiteral("select string_agg(id || ':' || coalesce(s_full_caption, '') || ':' || "
                                           "coalesce(s_inn, ''), ',' order by id) from cmn_contractor.jur_person");
        const QString edited = program.q(QStringLiteral("select max(id) from cmn_contractor.jur_person"));
        const QString before = program.q(all);
        const QString name = add ? QStringLiteral("ООО «Новый заказчик»") : QStringLiteral("ООО «Переименованный»");
        bool ran = false;
        Seams::onNextModal([&](QDialog *list) {
            QVERIFY(DataModule6->jur_person.Locate(QStringLiteral("id"), edited));
            Seams::onNextModal([&](QDialog *edit) {
                platform::typeInto(box(edit, QStringLiteral("Полное ниамен.")), name);
                platform::typeInto(box(edit, QStringLiteral("ИНН")), QStringLiteral("7701234567"));
                saveAgainstAStoppedServer(edit, QStringLiteral("Записать"), backend);
                QCOMPARE(program.q(all), before);
                QCOMPARE(box(edit, QStringLiteral("Полное ниамен."))->text(), name);
                // The list may have been read again meanwhile: its cursor is
                // no guide to the row this window edits.
                DataModule6->jur_person.First();
                press(edit, QStringLiteral("Записать"));
                QVERIFY2(Seams::messages().isEmpty(), qPrintable(Seams::lastMessage().text));
                QVERIFY(!edit->isVisible());
                ran = true;
            });
            press(list, add ? QStringLiteral("Добавить") : QStringLiteral("Изменить"));
            list->reject();
        });
        Form34->openFromMenu();
        QVERIFY(ran);
        const QString count = QStringLiteral("select count(*) from cmn_contractor.jur_person where s_full_caption = '%1'")
                                  .arg(name);
        QCOMPARE(program.q(count), QStringLiteral("1"));
        if (!add)
            QCOMPARE(program.q(QStringLiteral("select s_full_caption from cmn_contractor.jur_person where id = %1")
                                   .arg(edited)),
                     name);
        // No other row changed.
        const QString others = QStringLiteral("select string_agg(id || ':' || coalesce(s_full_caption, '') || ':' || "
                                              "coalesce(s_inn, ''), ',' order by id) from cmn_contractor.jur_person "
                                              "where s_full_caption <> '%1' %2")
                                   .arg(name, add ? QString() : QStringLiteral("and id <> ") + edited);
        QString expected = before;
        if (!add) {
            const QStringList rows = before.split(u',');
            QStringList kept;
            for (const QString &r : rows)
                if (!r.startsWith(edited + u':')) kept << r;
            expected = kept.join(u',');
        }
        QCOMPARE(program.q(others), expected);
        // The stopped process's session is gone.
        QTRY_COMPARE_WITH_TIMEOUT(program.q(QStringLiteral("select count(*) from pg_stat_activity where pid = %1")
                                                .arg(backend)),
                                  QStringLiteral("0"), 5000);
        noSeamFailures();
#endif
    }

    void shiftRecord()
    {
#ifdef _WIN32
        QSKIP("stops the server's process with a POSIX signal");
#else
        const int backend = backendPid();
        if (::kill(backend, 0) != 0) QSKIP("the server's processes cannot be signalled by this account");
        const int recordsBefore = program.records();
        const QString countersBefore = program.counters();
        inJournal([&](QDialog *journal) {
            addRecord(journal, [&](QDialog *form11) {
                chooseLineAndWorker(form11);
                platform::typeInto(box(form11, QStringLiteral("Кол-во")), QStringLiteral("3"));
                platform::typeInto(box(form11, QStringLiteral("Время")), QStringLiteral("2"));
                Form11->ui.DTimeP->setDate(kDay);
                saveAgainstAStoppedServer(form11, QStringLiteral("Запись"), backend);
                QCOMPARE(program.records(), recordsBefore);
                QCOMPARE(program.counters(), countersBefore);
                QCOMPARE(Form11->RecordId, 0);
                QCOMPARE(box(form11, QStringLiteral("Кол-во"))->text(), QStringLiteral("3"));
                press(form11, QStringLiteral("Запись"));
                QVERIFY2(Seams::messages().isEmpty(), qPrintable(Seams::lastMessage().text));
                QVERIFY(Form11->RecordId > 0);
                press(form11, QStringLiteral("Выход"));
            });
        });
        QCOMPARE(program.records(), recordsBefore + 1);
        noSeamFailures();
#endif
    }
};

QTEST_MAIN(TestStalledServer)
#include "tst_stalled_server.moc"
