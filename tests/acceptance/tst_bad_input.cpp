// Bad input everywhere: every text and number box of the edit screens gets
// awkward values typed (or pasted) as a user would, is saved, and is read
// back. Text must come back exactly as the box held it (the box cuts it at
// its column's length; NUL, which the server cannot store, is dropped);
// numbers are either stored with their value or refused with a message of
// the screen; no statement may break and no window may be left hanging.
//
// The boxes are found generically: every visible, writable line edit of an
// edit screen. A box that refuses a letter is a number box.

#include "../shift/shift_fixture.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "platform/lookup.h"
#include "platform/messages.h"
#include "platform/testing.h"
#include "production/request_line.h"
#include "production/request_spec.h"
#include "purchasing/purchase_line.h"
#include "purchasing/purchase_spec.h"
#include "reference/directory.h"
#include "reference/item_list.h"
#include "reference/operation_edit.h"
#include "shell/main_window.h"
#include "timesheet/time_work_edit.h"
#include "timesheet/time_work_list.h"
#include "warehouse/receipt_line.h"
#include "warehouse/receipt_list.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QtTest>

using platform::Seams;

namespace {

bool longRun()
{
    return qEnvironmentVariableIntValue("MELVIX_LONG_TESTS") == 1;
}

// One value of the corpus. Pasted values hold what no key produces
// (line breaks, NUL); everything else is typed key by key.
struct Value {
    const char *name;
    QString text;
    bool paste = false;
};

QList<Value> textCorpus()
{
    return {
        {"plain", QStringLiteral("Обычный текст 12")},
        {"quotes", QStringLiteral("O'Brien \"Д'Артаньян\" ''")},
        {"backslashes", QStringLiteral("C:\\temp\\new \\' \\\\x")},
        {"like wildcards", QStringLiteral("100% _под_ %_%")},
        {"statement", QStringLiteral("x'); delete from ver; --")},
        {"dollar quotes", QStringLiteral("$$ $body$ $1 $$")},
        {"line breaks", QStringLiteral("первая\nвторая\r\nтретья"), true},
        {"NUL", QStringLiteral("до") + QChar(0) + QStringLiteral("после"), true},
        {"non-BMP", QStringLiteral("Рыба 🐟 𝄞 𠜎 👩‍👩‍👧 конец")},
        {"10 000 characters", QString(10000, u'Ж')},
        {"10 000 non-BMP", QString::fromUtf8("😀").repeated(5000)},
        // The box's length falls inside a character outside the BMP.
        {"non-BMP across the length", QStringLiteral("Ж") + QString::fromUtf8("😀").repeated(5000)},
        {"digits", QStringLiteral("1,5 и 1.5")},
        {"empty", QString()},
    };
}

QList<Value> numberCorpus()
{
    QList<Value> values = {
        {"comma", QStringLiteral("1,5")},
        {"point", QStringLiteral("1.5")},
        {"empty", QString()},
        {"two commas", QStringLiteral("1,5,5")},
        {"separator only", QStringLiteral(",")},
        {"15 digits", QStringLiteral("123456789012345")},   // beyond a price column
        {"huge", QStringLiteral("9999999999999999999999999")},
        // Pasted in CI; typed key by key in the long run (every key then
        // runs the window's own handlers).
        {"10 000 digits", QString(10000, u'7'), !longRun()},
    };
    // Values whose faults the ones above already show, for the long run.
    if (longRun())
        values += QList<Value>{
            {"whole", QStringLiteral("12")},
            {"comma and point", QStringLiteral("1,5.5")},
            {"letters", QStringLiteral("abc")},
            {"quote", QStringLiteral("1'5")},
        };
    return values;
}

// The value of a number as the user meant it, if it is one: the first comma
// (else point) is the decimal separator, empty means 0.
std::optional<double> meant(const QString &text)
{
    if (text.trimmed().isEmpty())
        return 0.0;
    QString t = text.trimmed();
    const qsizetype comma = t.indexOf(u',');
    if (comma >= 0)
        t[comma] = u'.';
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

void enter(QLineEdit *box, const Value &v)
{
    if (!v.paste) {
        platform::typeInto(box, v.text);
        return;
    }
    box->selectAll();
    platform::pressKey(box, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    QGuiApplication::clipboard()->setText(v.text);
    platform::pressKey(box, Qt::Key_V, Qt::ControlModifier);
}

// What a box should give back: its own text without NUL, trimmed as the
// screens trim what they store.
QString expectedBack(const QString &held)
{
    QString t = held;
    t.remove(QChar(0));
    return t.trimmed();
}

QString labelOf(QWidget *box)
{
    const QString name = box->accessibleName();
    return name.isEmpty() ? box->objectName() : name;
}

// The boxes a user can type into: visible, enabled, writable, not a search box.
QList<QLineEdit *> typingBoxes(QWidget *screen)
{
    QList<QLineEdit *> out;
    for (QLineEdit *e : screen->findChildren<QLineEdit *>()) {
        if (!e->isVisible() || !e->isEnabled() || e->isReadOnly())
            continue;
        if (e->accessibleName() == QStringLiteral("Поиск"))
            continue;
        if (qobject_cast<QComboBox *>(e->parentWidget()))   // a lookup's own editor
            continue;
        out << e;
    }
    return out;
}

// A number box drops a letter.
bool isNumberBox(QLineEdit *box)
{
    const QString before = box->text();
    platform::typeInto(box, QStringLiteral("x"));
    const bool number = box->text().isEmpty();
    platform::typeInto(box, before);
    return number;
}

// A failure the database reported, as the action layer shows it.
bool isDatabaseError(const platform::ShownMessage &m)
{
    return m.text.contains(QStringLiteral("SQLSTATE")) || m.text.contains(QStringLiteral("ERROR"))
           || m.text.contains(QStringLiteral("ОШИБКА")) || m.text.contains(QStringLiteral("syntax"));
}

QStringList databaseErrors()
{
    QStringList out;
    for (const auto &m : Seams::messages())
        if (isDatabaseError(m))
            out << m.text.left(300);
    return out;
}

// Every lookup left without a choice gets its first entry.
void chooseLookups(QWidget *screen)
{
    for (QComboBox *c : screen->findChildren<QComboBox *>())
        if (c->isVisible() && c->isEnabled() && c->currentIndex() < 0 && c->count() > 0)
            c->setCurrentIndex(0);
}

// The ids of the list's rows.
QSet<QString> idsOf(data::Dataset *list)
{
    QSet<QString> ids;
    if (!list || !list->Active())
        return ids;
    const int keep = list->RecNo();
    for (int r = 1; r <= list->RecordCount(); ++r) {
        list->SetRecNo(r);
        ids << list->FieldByName(QStringLiteral("id")).AsString();
    }
    list->SetRecNo(keep);
    return ids;
}

// Puts the list's cursor on the one row whose id was not there before.
bool standOnAdded(data::Dataset *list, const QSet<QString> &before)
{
    if (!list || !list->Active())
        return false;
    for (int r = 1; r <= list->RecordCount(); ++r) {
        list->SetRecNo(r);
        if (!before.contains(list->FieldByName(QStringLiteral("id")).AsString()))
            return true;
    }
    return false;
}

// A reference directory as the main menu opens it.
struct Directory {
    const char *name;
    const char *entry;   // main-menu action
};

const QList<Directory> &directories()
{
    static const QList<Directory> d = {
        {"departments", "N19"},   {"personnel", "N1"},        {"positions", "N8"},
        {"roles", "N20"},         {"contractors", "N24"},     {"nomenclature kinds", "N9"},
        {"items", "N3"},          {"operation types", "N6"},
    };
    return d;
}

} // namespace

class TestBadInput : public QObject {
    Q_OBJECT
    shifttest::Program program;
    int boxesTried = 0;
    int valuesTried = 0;

    // What one save of an edit screen left behind.
    struct Outcome {
        QString screen;                        // the edit screen's title
        QMap<QLineEdit *, QString> held;       // box -> text it held when saved
        QMap<QLineEdit *, QString> back;       // box -> text shown on change
        bool saved = false;
        QStringList messages;
    };

    // Opens the directory from the menu, adds a record with `fill`, and, when
    // it was saved, opens the record again and reads its boxes.
    Outcome addAndReadBack(const Directory &dir, const std::function<void(QDialog *, Outcome &)> &fill)
    {
        Outcome out;
        Seams::reset();
        Seams::onNextModal([&](QDialog *listDialog) {
            auto *list = qobject_cast<reference::DirectoryList *>(listDialog);
            QVERIFY(list);
            Seams::onNextModal([&](QDialog *edit) {
                out.screen = edit->windowTitle();
                chooseLookups(edit);
                fill(edit, out);
                for (QLineEdit *b : out.held.keys())
                    out.held[b] = b->text();
                platform::click(platform::findButton(edit, QStringLiteral("Записать")));
                out.saved = !edit->isVisible();
                if (edit->isVisible())
                    edit->reject();
            });
            const QSet<QString> before = idsOf(list->listDataset());
            platform::click(list->addButton());
            if (out.saved) {
                QVERIFY2(standOnAdded(list->listDataset(), before), "the list shows the added record");
                Seams::onNextModal([&](QDialog *edit) {
                    for (QLineEdit *b : out.held.keys())
                        out.back[b] = b->text();
                    edit->reject();
                });
                platform::click(list->changeButton());
            }
            listDialog->reject();
        });
        Form1->findChild<QAction *>(QString::fromLatin1(dir.entry))->trigger();
        for (const auto &m : Seams::messages())
            out.messages << m.text;
        return out;
    }

    // A window with number boxes, opened the way its users open it.
    struct NumberWindow {
        const char *name;
        // Runs body inside the window; the window is closed afterwards.
        std::function<void(const std::function<void(QDialog *)> &)> open;
        QMap<QString, QString> defaults;   // box label -> a value the window takes
        QString saveCaption;
        QString writtenSql;                // how many rows the window has written
        QMap<QString, QString> storedSql;  // box label -> its value in the newest row
        std::function<void()> reset;       // puts the data back before each try
        int answer = 7;                    // to the window's question, if it asks (No)
    };

    QList<NumberWindow> numberWindows()
    {
        using namespace shifttest;
        auto closeAfter = [](const std::function<void(QDialog *)> &body) {
            return [body](QDialog *d) {
                body(d);
                if (d->isVisible())
                    d->reject();
            };
        };
        auto pickFrom = [](QDialog *w, const QString &field, const QVariant &id, data::Dataset *list) {
            Seams::onNextModal([=](QDialog *picker) {
                QVERIFY(list->Locate(field, id));
                press(picker, QStringLiteral("Выбрать"));
            });
            press(w, QStringLiteral("..."));
        };
        return {
            {"shift record",
             [](const std::function<void(QDialog *)> &body) {
                 inJournal([&](QDialog *journal) {
                     addRecord(journal, [&](QDialog *form11) {
                         chooseLineAndWorker(form11);
                         body(form11);
                     });
                 });
             },
             {{"Кол-во", "2"}, {"Брак", "0"}, {"Время", "8"}},
             "Запись",
             "select count(*) from accounts_dep.smena where i_id = 9401",
             {{"Кол-во", "select kol_vo from accounts_dep.smena where i_id = 9401 order by xmin::text::bigint desc, id desc limit 1"},
              {"Брак", "select brak from accounts_dep.smena where i_id = 9401 order by xmin::text::bigint desc, id desc limit 1"},
              {"Время", "select time from accounts_dep.smena where i_id = 9401 order by xmin::text::bigint desc, id desc limit 1"}},
             [this] { program.resetFixture(); }},
            {"receipt order",
             [=, this](const std::function<void(QDialog *)> &body) {
                 Seams::onNextModal(closeAfter([=](QDialog *form37) {
                     Seams::onNextModal(closeAfter([=](QDialog *form39) {
                         pickFrom(form39, QStringLiteral("id"), 4, &DataModule6->jur_person);
                         chooseLookups(form39);
                         body(form39);
                     }));
                     press(form37, QStringLiteral("Добавить"));
                 }));
                 Form37->openFromStock();
             },
             {{"Сопроводит. док-т", "15"}},
             "Записать",
             "select count(*) from stk_stocks.stock_in",
             {{"Сопроводит. док-т", "select id_accomp_doc from stk_stocks.stock_in order by xmin::text::bigint desc, id desc limit 1"}},
             {}},
            {"receipt order line",
             [=, this](const std::function<void(QDialog *)> &body) {
                 Seams::onNextModal(closeAfter([=](QDialog *form40) {
                     pickFrom(form40, QStringLiteral("id"), 104, &DataModule6->inventory_items);
                     body(form40);
                 }));
                 Form40->addLine(program.q(QStringLiteral("select max(id) from stk_stocks.stock_in")).toInt());
             },
             {{"Количество", "2"}, {"Цена", "3"}},
             "Записать",
             "select count(*) from stk_stocks.spec_in",
             {{"Количество", "select cnt_gds from stk_stocks.spec_in order by xmin::text::bigint desc, id desc limit 1"},
              {"Цена", "select price from stk_stocks.spec_in order by xmin::text::bigint desc, id desc limit 1"}},
             {}},
            {"time-rate entry",
             [=](const std::function<void(QDialog *)> &body) {
                 Seams::onNextModal(closeAfter([=](QDialog *form76) {
                     Seams::onNextModal(closeAfter([=](QDialog *form77) {
                         Seams::onNextModal([](QDialog *list) {
                             QVERIFY(DataModule6->workers.Locate(QStringLiteral("id"), kWorker));
                             press(list, QStringLiteral("Выбрать"));
                         });
                         platform::click(Form77->ui.ButtonWorker);
                         Seams::onNextModal([](QDialog *list) {
                             QVERIFY(DataModule6->nomenclature.RecordCount() > 0);
                             press(list, QStringLiteral("Выбрать"));
                         });
                         platform::click(Form77->ui.ButtonNom);
                         if (Form77->ui.cb_type_work->currentIndex() < 0)
                             Form77->ui.cb_type_work->setCurrentIndex(0);
                         body(form77);
                     }));
                     press(form76, QStringLiteral("Добавить"));
                 }));
                 Form76->openForDate(QDate(2030, 6, 3));
             },
             {{"Часы", "8"}},
             "Записать",
             "select count(*) from accounts_dep.fatigue",
             {{"Часы", "select cnt from accounts_dep.fatigue order by xmin::text::bigint desc, id desc limit 1"}},
             {}},
            {"production request line",
             [=](const std::function<void(QDialog *)> &body) {
                 Seams::onNextModal(closeAfter([=](QDialog *form42) {
                     Seams::onNextModal(closeAfter([=](QDialog *form44) {
                         Seams::onNextModal([](QDialog *list) {
                             QVERIFY(DataModule6->inventory_items.Locate(QStringLiteral("id"), 401));
                             press(list, QStringLiteral("Выбрать"));
                         });
                         platform::click(Form44->ui.Button5);
                         auto *colour = Form44->ui.LCB_ral;
                         colour->setCurrentIndex(colour->findText(QStringLiteral("RAL 9016 белый")));
                         body(form44);
                     }));
                     press(form42, QStringLiteral("Добавить"));
                 }));
                 Form42->showRequest(4, false);
             },
             {{"Количество", "2"}, {"Цена", "100"}},
             "Записать",
             "select count(*) from mnf_app.app_spec where id_app_doc = 4",
             {{"Количество", "select cnt from mnf_app.app_spec where id_app_doc = 4 and id_ii = 401 order by xmin::text::bigint desc, id desc limit 1"},
              {"Цена", "select price from mnf_app.app_spec where id_app_doc = 4 and id_ii = 401 order by xmin::text::bigint desc, id desc limit 1"}},
             [this] {
                 program.q(QStringLiteral("delete from mnf_app.app_spec_ship where id_app_doc = 4 and id_ii = 401; "
                                          "delete from mnf_app.app_spec where id_app_doc = 4 and id_ii = 401"));
             },
             6},   // a price below cost is taken
            {"purchase request line",
             [=, this](const std::function<void(QDialog *)> &body) {
                 const int request = program.q(QStringLiteral("select min(id) from stk_purchase.purchase_doc where state = 0")).toInt();
                 Seams::onNextModal(closeAfter([=](QDialog *form62) {
                     Seams::onNextModal(closeAfter([=](QDialog *form63) {
                         Seams::onNextModal([](QDialog *list) {
                             QVERIFY(DataModule6->inventory_items.Locate(QStringLiteral("id"), 104));
                             press(list, QStringLiteral("Выбрать"));
                         });
                         platform::click(Form63->ui.Button5);
                         body(form63);
                     }));
                     press(form62, QStringLiteral("Добавить"));
                 }));
                 Form62->showRequest(request, false);
             },
             {{"Количество", "2"}, {"Цена", "3"}},
             "Записать",
             "select count(*) from stk_purchase.purchase_spec",
             {{"Количество", "select cnt from stk_purchase.purchase_spec order by xmin::text::bigint desc, id desc limit 1"},
              {"Цена", "select gds_price from stk_purchase.purchase_spec order by xmin::text::bigint desc, id desc limit 1"}},
             [this] { program.q(QStringLiteral("delete from stk_purchase.purchase_spec where id_gds = 104")); }},
            {"process operation",
             [=, this](const std::function<void(QDialog *)> &body) {
                 const int process = program.q(QStringLiteral("select min(id) from mnf_proc_tech.proc_tech where id > 0")).toInt();
                 Seams::onNextModal(closeAfter([=](QDialog *form4) {
                     QVERIFY(DataModule6->proc_tech.Locate(QStringLiteral("id"), process));
                     Seams::onNextModal(closeAfter([=](QDialog *form33) {
                         Seams::onNextModal(closeAfter([=](QDialog *form10) {
                             Seams::onNextModal([](QDialog *types) {
                                 auto *list = qobject_cast<reference::DirectoryList *>(types);
                                 QVERIFY(list);
                                 QVERIFY(platform::click(list->changeButton()));   // picks, whatever its caption
                             });
                             platform::click(Form10->ui.Button4);
                             chooseLookups(form10);
                             body(form10);
                         }));
                         press(form33, QStringLiteral("Добавить"));
                     }));
                     press(form4, QStringLiteral("Изменить"));
                 }));
                 Form1->findChild<QAction *>(QStringLiteral("N4"))->trigger();
             },
             {{"№ по порядку", "7"}, {"Цена", "2"}},
             "Записать",
             "select count(*) from mnf_operation.operation",
             {{"№ по порядку", "select orderby from mnf_operation.operation order by xmin::text::bigint desc, id desc limit 1"},
              {"Цена", "select price from mnf_operation.operation order by xmin::text::bigint desc, id desc limit 1"}},
             {}},
        };
    }

    // What "1,5" gave on a window's box, to compare with "1.5".
    QMap<QString, QString> separatorOutcome;

private slots:
    void initTestCase()
    {
        const bool started = program.start("melvix-bad-input-test", true);
        MELVIX_REQUIRE_DB(*program.db);
        QVERIFY(started);
    }

    void cleanupTestCase()
    {
        qInfo("bad input: %d boxes, %d values tried", boxesTried, valuesTried);
        program.stop();
    }

    // Every text box of every directory edit screen, one corpus value in
    // all of them at once; read back through the screen's change mode.
    void directoryText_data()
    {
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("value");
        const QList<Value> corpus = textCorpus();
        for (int d = 0; d < directories().size(); ++d)
            for (int v = 0; v < corpus.size(); ++v)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(directories()[d].name),
                                                                      QString::fromLatin1(corpus[v].name))))
                    << d << v;
    }
    void directoryText()
    {
        QFETCH(int, dir);
        QFETCH(int, value);
        const Value v = textCorpus()[value];
        const Outcome o = addAndReadBack(directories()[dir], [&](QDialog *edit, Outcome &out) {
            for (QLineEdit *b : typingBoxes(edit)) {
                if (isNumberBox(b)) {
                    platform::typeInto(b, QStringLiteral("1"));
                    continue;
                }
                enter(b, v);
                out.held[b] = QString();
                ++boxesTried;
                qInfo("%s / %s <- %s (%lld of %lld characters held)", qPrintable(edit->windowTitle()),
                      qPrintable(labelOf(b)), v.name, qlonglong(b->text().size()), qlonglong(v.text.size()));
            }
        });
        ++valuesTried;
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
        QVERIFY2(databaseErrors().isEmpty(), qPrintable(databaseErrors().join('\n')));
        QVERIFY2(!o.held.isEmpty(), "the edit screen has text boxes");
        if (!o.saved) {
            // An empty required box keeps the record from being saved, and so
            // may boxes filled to their length that together do not fit (the
            // screen says so; the database is not asked).
            bool filled = false;
            for (auto it = o.held.cbegin(); it != o.held.cend(); ++it)
                filled = filled || it.value().size() >= it.key()->maxLength() - 1;
            QVERIFY2(v.text.trimmed().isEmpty() || filled, qPrintable(o.messages.join('\n')));
            if (v.text.trimmed().isEmpty())
                QCOMPARE(Seams::lastMessage().text, QStringLiteral("Все поля должны быть заполнены!"));
            QCOMPARE(Seams::lastMessage().title, QStringLiteral("Ошибка"));
            qInfo("%s: refused \"%s\"", qPrintable(o.screen), qPrintable(Seams::lastMessage().text));
            return;
        }
        for (auto it = o.held.cbegin(); it != o.held.cend(); ++it) {
            QLineEdit *b = it.key();
            const QString held = it.value();
            // The box kept a beginning of what was entered (cut at its length).
            QString entered = v.text;
            if (!v.paste)
                entered.remove(QChar(0));
            QVERIFY2(entered.startsWith(held), qPrintable(labelOf(b)));
            // Cut at the box's length, or one short of it where the length
            // would split a character outside the BMP.
            const bool cutWhole = held.size() == b->maxLength()
                                  || (held.size() == b->maxLength() - 1 && entered.at(held.size()).isHighSurrogate());
            QVERIFY2(held.size() == entered.size() || cutWhole, qPrintable(labelOf(b)));
            QCOMPARE(o.back.value(b), expectedBack(held));
        }
    }

    // Every number box of every directory edit screen, one corpus value in
    // all of them at once (text boxes hold a plain name): the record is
    // saved with the numbers' values, or refused by the screen and not saved.
    void directoryNumbers_data()
    {
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("value");
        const QList<Value> corpus = numberCorpus();
        for (int d = 0; d < directories().size(); ++d)
            for (int v = 0; v < corpus.size(); ++v)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(directories()[d].name),
                                                                      QString::fromLatin1(corpus[v].name))))
                    << d << v;
    }
    void directoryNumbers()
    {
        QFETCH(int, dir);
        QFETCH(int, value);
        const Value v = numberCorpus()[value];
        const Outcome o = addAndReadBack(directories()[dir], [&](QDialog *edit, Outcome &out) {
            for (QLineEdit *b : typingBoxes(edit)) {
                if (!isNumberBox(b)) {
                    platform::typeInto(b, QStringLiteral("Число ") + QString::fromLatin1(v.name));
                    continue;
                }
                enter(b, v);
                out.held[b] = QString();
                ++boxesTried;
                qInfo("%s / %s <- %s: \"%s\" held as \"%s\"", qPrintable(edit->windowTitle()),
                      qPrintable(labelOf(b)), v.name, qPrintable(v.text), qPrintable(b->text()));
            }
        });
        if (o.held.isEmpty())
            return;   // a screen without number boxes
        ++valuesTried;
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
        QVERIFY2(databaseErrors().isEmpty(), qPrintable(databaseErrors().join('\n')));
        // Every decimal column of these screens holds at least 11 digits
        // before the point; a larger number may be refused.
        bool allNumbers = true;
        bool allFit = true;
        for (const QString &held : o.held) {
            allNumbers = allNumbers && meant(held).has_value();
            allFit = allFit && meant(held).has_value() && std::abs(*meant(held)) < 1e11;
        }
        if (!o.saved) {
            QVERIFY2(!allFit, qPrintable(QStringLiteral("refused a number: ") + o.messages.join('\n')));
            QVERIFY2(!o.messages.isEmpty(), "a refusal says why");
            QCOMPARE(Seams::lastMessage().title, QStringLiteral("Ошибка"));
            return;
        }
        QVERIFY2(allNumbers, "only numbers are stored");
        for (auto it = o.held.cbegin(); it != o.held.cend(); ++it) {
            const auto stored = meant(o.back.value(it.key()));
            QVERIFY2(stored.has_value(), qPrintable(o.back.value(it.key())));
            QCOMPARE(*stored, *meant(it.value()));
        }
    }

    // A document header's text: the process's name, saved with "Сохранить"
    // and read back from the table and from the screen opened again.
    void processHeaderText_data()
    {
        QTest::addColumn<int>("value");
        const QList<Value> corpus = textCorpus();
        for (int v = 0; v < corpus.size(); ++v)
            QTest::newRow(corpus[v].name) << v;
    }
    void processHeaderText()
    {
        QFETCH(int, value);
        const Value v = textCorpus()[value];
        const int process = program.q(QStringLiteral("select min(id) from mnf_proc_tech.proc_tech where id > 0")).toInt();
        auto inProcess = [&](const std::function<void(QDialog *)> &body) {
            Seams::onNextModal([&](QDialog *form4) {
                QVERIFY(DataModule6->proc_tech.Locate(QStringLiteral("id"), process));
                Seams::onNextModal([&](QDialog *form33) {
                    body(form33);
                    if (form33->isVisible())
                        form33->reject();
                });
                shifttest::press(form4, QStringLiteral("Изменить"));
                form4->reject();
            });
            Form1->findChild<QAction *>(QStringLiteral("N4"))->trigger();
        };
        Seams::reset();
        const QString before = program.q(QStringLiteral("select s_caption from mnf_proc_tech.proc_tech where id = %1").arg(process));
        QString held;
        inProcess([&](QDialog *form33) {
            QLineEdit *name = shifttest::box(form33, QStringLiteral("Наименование ТП"));
            QVERIFY(name);
            enter(name, v);
            held = name->text();
            Seams::answerNext(platform::idYes);
            shifttest::press(form33, QStringLiteral("Сохранить"));
        });
        ++boxesTried;
        ++valuesTried;
        qInfo("process / Наименование ТП <- %s (%lld of %lld characters held)", v.name, qlonglong(held.size()),
              qlonglong(v.text.size()));
        QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
        QVERIFY2(databaseErrors().isEmpty(), qPrintable(databaseErrors().join('\n')));
        const QString stored = program.q(QStringLiteral("select s_caption from mnf_proc_tech.proc_tech where id = %1").arg(process));
        if (expectedBack(held).isEmpty()) {
            // An empty name is refused and nothing changes.
            QCOMPARE(Seams::lastMessage().title, QStringLiteral("Ошибка"));
            QCOMPARE(stored, before);
            return;
        }
        QCOMPARE(stored, expectedBack(held));
        QString shown;
        inProcess([&](QDialog *form33) { shown = shifttest::box(form33, QStringLiteral("Наименование ТП"))->text(); });
        QCOMPARE(shown, expectedBack(held));
    }

    // The directories tried above reach every directory edit screen the
    // program has, but the process's operation line, a window of the process
    // document tried with the windows below, and the administrator's login
    // screen: a new edit screen needs its directory listed.
    void everyDirectoryEditTried()
    {
        QSet<QString> reached;
        for (const Directory &dir : directories()) {
            Seams::reset();
            Seams::onNextModal([&](QDialog *listDialog) {
                auto *list = qobject_cast<reference::DirectoryList *>(listDialog);
                QVERIFY(list);
                Seams::onNextModal([&](QDialog *edit) {
                    reached << QString::fromLatin1(edit->metaObject()->className());
                    edit->reject();
                });
                platform::click(list->addButton());
                listDialog->reject();
            });
            Form1->findChild<QAction *>(QString::fromLatin1(dir.entry))->trigger();
        }
        QStringList missing;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<reference::DirectoryEdit *>(w)) {
                const QString name = QString::fromLatin1(w->metaObject()->className());
                // The login screen takes plain login names only and keeps no
                // text to read back: tst_login's loginBadInput tries it.
                if (!reached.contains(name) && name != QStringLiteral("TForm10") && name != QStringLiteral("TForm83"))
                    missing << name;
            }
        qInfo("directory edit screens tried: %s", qPrintable(QStringList(reached.begin(), reached.end()).join(", ")));
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
    }

    // Every number box of the windows that take quantities, prices and
    // hours, one box at a time (the others hold values the window takes):
    // a number is stored with its value or refused with the window's own
    // message; "1,5" and "1.5" fare alike.
    void windowNumbers_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("value");
        const QList<Value> corpus = numberCorpus();
        const QList<NumberWindow> windows = numberWindows();
        for (int w = 0; w < windows.size(); ++w)
            for (int v = 0; v < corpus.size(); ++v)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(windows[w].name),
                                                                      QString::fromLatin1(corpus[v].name))))
                    << w << v;
    }
    void windowNumbers()
    {
        QFETCH(int, window);
        QFETCH(int, value);
        const NumberWindow w = numberWindows()[window];
        const Value v = numberCorpus()[value];
        QStringList labels;
        if (w.reset)
            w.reset();
        w.open([&](QDialog *d) {
            for (QLineEdit *b : typingBoxes(d))
                if (isNumberBox(b))
                    labels << labelOf(b);
        });
        QVERIFY2(!labels.isEmpty(), w.name);
        bool written = false;
        for (const QString &label : labels) {
            if (w.reset && written)
                w.reset();
            Seams::reset();
            const int before = program.q(w.writtenSql).toInt();
            QString held;
            w.open([&](QDialog *d) {
                for (auto it = w.defaults.cbegin(); it != w.defaults.cend(); ++it)
                    if (QLineEdit *b = shifttest::box(d, it.key()))
                        platform::typeInto(b, it.value());
                QLineEdit *b = shifttest::box(d, label);
                QVERIFY2(b, qPrintable(label));
                enter(b, v);
                held = b->text();
                // A question of the window (surplus, a price below cost) gets its answer.
                Seams::answerNext(w.answer);
                shifttest::press(d, w.saveCaption);
            });
            ++boxesTried;
            written = program.q(w.writtenSql).toInt() > before;
            const QString stored = written && w.storedSql.contains(label) ? program.q(w.storedSql[label]) : QString();
            qInfo("%s / %s <- %s: \"%s\" held as \"%s\": %s", w.name, qPrintable(label), v.name,
                  qPrintable(v.text.left(40)), qPrintable(held.left(40)),
                  written ? qPrintable(QStringLiteral("stored ") + stored.left(40))
                          : qPrintable(QStringLiteral("refused: ") + Seams::lastMessage().text));
            QVERIFY2(Seams::failures().isEmpty(), qPrintable(Seams::failures().join('\n')));
            QVERIFY2(databaseErrors().isEmpty(), qPrintable(databaseErrors().join('\n')));
            if (written) {
                QVERIFY2(meant(held).has_value(), qPrintable(QStringLiteral("stored no number: ") + held));
                if (w.storedSql.contains(label)) {
                    QVERIFY2(meant(stored).has_value(), qPrintable(stored));
                    QVERIFY2(qAbs(*meant(stored) - *meant(held)) <= 1e-9 * qMax(1.0, qAbs(*meant(held))),
                             qPrintable(stored + QStringLiteral(" != ") + held));
                }
            } else {
                // Refused with the window's message, or declined by the No
                // given to its question.
                QVERIFY2(!Seams::messages().isEmpty(), "a refusal says why");
                const platform::ShownMessage last = Seams::lastMessage();
                QVERIFY2(last.title == QStringLiteral("Ошибка") || last.answer == platform::idNo, qPrintable(last.text));
            }
            const QString outcome = written ? QStringLiteral("stored ") + stored
                                            : QStringLiteral("refused ") + Seams::lastMessage().text;
            const QString key = QString::fromLatin1(w.name) + u'/' + label;
            if (QLatin1String(v.name) == QLatin1String("comma"))
                separatorOutcome[key] = outcome;
            else if (QLatin1String(v.name) == QLatin1String("point") && separatorOutcome.contains(key))
                QCOMPARE(outcome, separatorOutcome[key]);
        }
        ++valuesTried;
    }
};

QTEST_MAIN(TestBadInput)
#include "tst_bad_input.moc"
