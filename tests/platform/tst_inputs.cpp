// Lookup lists, DBText, the date picker and the number-box key filters.
#include "platform/action.h"
#include "platform/form.h"
#include "platform/lookup.h"
#include "platform/testing.h"
#include "data/dataset.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using data::Dataset;
using data::FieldType;
using data::ResultSet;
using platform::DBLookupComboboxEh;

namespace {
std::shared_ptr<ResultSet> colours(bool withThird = true)
{
    auto rs = std::make_shared<ResultSet>();
    ResultSet::Column id;
    id.name = QStringLiteral("id");
    id.type = FieldType::Integer;
    ResultSet::Column code;
    code.name = QStringLiteral("s_code");
    rs->columns = {id, code};
    rs->appendRow({0, QStringLiteral("без цвета")});
    rs->appendRow({5, QStringLiteral("RAL 1015")});
    if (withThird)
        rs->appendRow({9, QStringLiteral("RAL 9003")});
    return rs;
}
} // namespace

namespace {

QString shortDate(const QDate &d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// A window with a date box between two text boxes, shown and active, so
// that keys go where a person's keys go: to the focused widget of the
// active window.
struct DateWindow {
    QWidget window;
    QLineEdit *before = new QLineEdit(&window);
    platform::DatePicker *date;
    QLineEdit *after = new QLineEdit(&window);

    explicit DateWindow(const QDate &shown) : date(new platform::DatePicker(shown, &window))
    {
        date->setAccessibleName(QStringLiteral("Дата"));
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(date);
        layout->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    QLineEdit *edit() const { return date->findChild<QLineEdit *>(); }

    // A click at the middle of the character at index `at` of the shown text.
    void clickAt(int at) const
    {
        const QString text = edit()->text();
        const QFontMetrics fm = edit()->fontMetrics();
        const int x = edit()->textMargins().left() + 2 + fm.horizontalAdvance(text.left(at))
                      + fm.horizontalAdvance(text.at(at)) / 2;
        QTest::mouseClick(edit(), Qt::LeftButton, Qt::NoModifier, QPoint(x, edit()->height() / 2));
    }

    // "click day|month|year": the click that gives the box the focus;
    // "second click ...": a click into the box that has it already; "tab",
    // "backtab"; "select all": Ctrl+A after Tab.
    void arrive(const QString &how) const
    {
        const int at = how.endsWith(QLatin1String("day")) ? 1 : how.endsWith(QLatin1String("month")) ? 4 : 8;
        if (how.startsWith(QLatin1String("click"))) {
            before->setFocus();
            clickAt(at);
        } else if (how.startsWith(QLatin1String("second click"))) {
            before->setFocus();
            clickAt(0);
            clickAt(at);
        } else if (how == QLatin1String("backtab")) {
            after->setFocus();
            QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        } else {
            before->setFocus();
            QTest::keyClick(before, Qt::Key_Tab);
            if (how == QLatin1String("select all"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        }
    }

    // Keys one by one to whatever has the focus: "\t" Tab, "\x1b" Esc,
    // "\b" Backspace, "\r" Enter, "↑" / "↓" the arrows, "C" a click into
    // the date box (at its year); any other character types itself.
    void press(const QString &keys) const
    {
        static const QMap<QChar, Qt::Key> special{{u'\t', Qt::Key_Tab}, {u'\x1b', Qt::Key_Escape},
                                                  {u'\b', Qt::Key_Backspace}, {u'\r', Qt::Key_Return},
                                                  {u'↑', Qt::Key_Up}, {u'↓', Qt::Key_Down}};
        for (QChar c : keys) {
            if (c == u'C')
                clickAt(8);
            else if (special.contains(c))
                QTest::keyClick(QApplication::focusWidget(), special.value(c));
            else
                QTest::keyClicks(QApplication::focusWidget(), QString(c));
        }
    }
};

} // namespace

class TestInputs : public QObject {
    Q_OBJECT
private slots:
    void lookupKeyValueRoundTrip()
    {
        Dataset ral(nullptr);
        ral.OpenWith(colours());
        DBLookupComboboxEh box;
        box.setKeyField(QStringLiteral("id"));
        box.setListField(QStringLiteral("s_code"));
        box.setListSource(&ral);
        QCOMPARE(box.count(), 3);
        // nothing chosen at first: invalid key, empty text
        QVERIFY(!box.KeyValue().isValid());
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(box.Text(), QString());

        QSignalSpy spy(&box, &DBLookupComboboxEh::keyValueChanged);
        box.setKeyValue(9);
        QCOMPARE(box.Text(), QStringLiteral("RAL 9003"));
        QCOMPARE(box.KeyValue().toInt(), 9);
        QCOMPARE(spy.size(), 1);
        // the same key as another number type is the same choice
        box.setKeyValue(QVariant(qlonglong(9)));
        QCOMPARE(spy.size(), 1);
        // key 0 is a real choice (the "no colour" row), not "no choice"
        box.setKeyValue(0);
        QCOMPARE(box.Text(), QStringLiteral("без цвета"));
        QVERIFY(box.KeyValue().isValid());
        // the user picks an item
        box.setCurrentIndex(1);
        QCOMPARE(box.KeyValue().toInt(), 5);
        QCOMPARE(spy.size(), 3);
        // invalid clears the choice
        box.setKeyValue(QVariant());
        QVERIFY(!box.KeyValue().isValid());
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(box.KeyValue().toInt(), 0);      // what screens write for "no choice"
    }

    void lookupKeepsKeyWhenListReopens()
    {
        Dataset ral(nullptr);
        ral.OpenWith(colours());
        DBLookupComboboxEh box;
        box.setListField(QStringLiteral("s_code"));
        box.setListSource(&ral);
        box.setKeyValue(9);
        ral.Close();
        QCOMPARE(box.count(), 0);
        QCOMPARE(box.KeyValue().toInt(), 9);       // kept while the list is closed
        ral.OpenWith(colours(false));               // the row is gone
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(box.KeyValue().toInt(), 9);
        ral.Close();
        ral.OpenWith(colours());                    // and back again
        QCOMPARE(box.Text(), QStringLiteral("RAL 9003"));
        // a filter on the list dataset narrows the items
        ral.SetFilter(QStringLiteral("s_code like 'RAL%'"));
        ral.SetFiltered(true);
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.Text(), QStringLiteral("RAL 9003"));
    }

    void lookupWheelOnlyWithFocus()
    {
        Dataset ral(nullptr);
        ral.OpenWith(colours());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *other = new QLineEdit(&window);
        auto *box = new DBLookupComboboxEh(&window);
        box->setListField(QStringLiteral("s_code"));
        box->setListSource(&ral);
        layout->addWidget(other);
        layout->addWidget(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        box->setKeyValue(5);
        auto wheel = [&](int delta) {
            const QPointF pos = QPointF(box->rect().center());
            QWheelEvent e(pos, box->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &e);
        };
        other->setFocus();
        wheel(-120);
        QCOMPARE(box->KeyValue().toInt(), 5);     // no focus: nothing happens
        QVERIFY(!box->hasFocus());
        box->setFocus();
        QVERIFY(box->hasFocus());
        wheel(-120);
        QCOMPARE(box->KeyValue().toInt(), 9);     // down: the next item
        wheel(120);
        QCOMPARE(box->KeyValue().toInt(), 5);
    }

    void dbTextFollowsCursor()
    {
        Dataset ds(nullptr);
        ds.OpenWith(colours());
        platform::DBText text;
        text.setDataSource(&ds, QStringLiteral("s_code"));
        QCOMPARE(text.text(), QStringLiteral("без цвета"));
        ds.Next();
        QCOMPARE(text.text(), QStringLiteral("RAL 1015"));
        ds.Close();
        QCOMPARE(text.text(), QString());
        ds.OpenWith(colours());
        QCOMPARE(text.text(), QStringLiteral("без цвета"));
    }

    void datePicker()
    {
        platform::DatePicker picker(QDate(2024, 1, 5));
        QCOMPARE(picker.text(), QStringLiteral("05.01.2024"));
        QVERIFY(picker.calendarPopup());
        QCOMPARE(picker.date(), QDate(2024, 1, 5));
        QDateEdit designed;
        designed.setDate(QDate(2023, 12, 31));
        platform::setupDatePicker(&designed);
        QCOMPARE(designed.text(), QStringLiteral("31.12.2023"));
        QCOMPARE(designed.locale().language(), QLocale::Russian);
    }

    void numberKeys_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");     // "\b" = Backspace
        QTest::addColumn<QString>("result");
        const int digits = int(platform::NumberKeys::Digits);
        const int decimal = int(platform::NumberKeys::Decimal);
        const int comma = int(platform::NumberKeys::DecimalComma);
        QTest::newRow("digits: letters and signs dropped") << digits << "1a2-3 4" << "1234";
        QTest::newRow("digits: backspace") << digits << "12\b3" << "13";
        QTest::newRow("decimal: comma and point kept") << decimal << "12,5.3" << "12,5.3";
        QTest::newRow("decimal: letters dropped") << decimal << "x1y.5e" << "1.5";
        QTest::newRow("decimal: cyrillic dropped") << decimal << QStringLiteral("1б,ю5") << "1,5";
        QTest::newRow("comma: point becomes comma") << comma << "12.5" << "12,5";
        QTest::newRow("comma: comma stays") << comma << "0,75" << "0,75";
        QTest::newRow("comma: backspace after point") << comma << "3.\b4" << "34";
    }
    void numberKeys()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        platform::Seams::Scope seams;
        QLineEdit edit;
        platform::installNumberFilter(&edit, platform::NumberKeys(kind));
        platform::typeInto(&edit, typed);
        QCOMPARE(edit.text(), result);
        // the same through QTest's own key clicks (they know ASCII only)
        for (QChar c : typed)
            if (c.unicode() > 127)
                return;
        edit.clear();
        for (QChar c : typed) {
            if (c == u'\b')
                QTest::keyClick(&edit, Qt::Key_Backspace);
            else
                QTest::keyClicks(&edit, QString(c));
        }
        QCOMPARE(edit.text(), result);
    }

    // What a person types or pastes into a box is taken as meant or refused
    // with a message -- never changed into another value. Dates: reaching
    // the box by a click (wherever it lands), by Tab or by Shift+Tab, then
    // typing the whole date; far dates; pasted text. Whole-number boxes: a
    // decimal separator stops the number instead of vanishing.
    void typing_data()
    {
        QTest::addColumn<QString>("box");        // "date", "digits", "decimal"
        QTest::addColumn<QString>("arrival");    // "click left", "click right", "tab", "backtab", "paste"
        QTest::addColumn<QString>("typed");      // typed, or pasted with "paste"
        QTest::addColumn<QString>("result");     // the box's text afterwards
        QTest::addColumn<bool>("refused");       // a message said why
        QTest::newRow("date: click on the year, whole date") << "date" << "click right" << "25.12.2026" << "25.12.2026" << false;
        QTest::newRow("date: click on the day, whole date") << "date" << "click left" << "25.12.2026" << "25.12.2026" << false;
        QTest::newRow("date: Tab, whole date") << "date" << "tab" << "25.12.2026" << "25.12.2026" << false;
        QTest::newRow("date: Shift+Tab, whole date") << "date" << "backtab" << "25.12.2026" << "25.12.2026" << false;
        QTest::newRow("date: one-digit day and month") << "date" << "click right" << "3.4.2025" << "03.04.2025" << false;
        QTest::newRow("date: pasted") << "date" << "paste" << "25.12.2026" << "25.12.2026" << false;
        QTest::newRow("date: pasted, not a date") << "date" << "paste" << "завтра" << "05.01.2024" << true;
        QTest::newRow("date: pasted, far year") << "date" << "paste" << "31.12.9999" << "05.01.2024" << true;
        QTest::newRow("date: 32nd day") << "date" << "click left" << "32.01.2024" << "32.01.2024" << true;
        QTest::newRow("date: comma as separator") << "date" << "tab" << "25,12,2026" << "25.12.2026" << false;
        QTest::newRow("date: year 2202") << "date" << "tab" << "25.11.2202" << "25.11.2202" << true;
        QTest::newRow("whole number: comma") << "digits" << "click right" << "1,5" << "1" << true;
        QTest::newRow("whole number: point") << "digits" << "click right" << "7.5" << "7" << true;
        QTest::newRow("whole number: plain") << "digits" << "click right" << "12" << "12" << false;
        QTest::newRow("whole number: pasted fraction") << "digits" << "paste" << "1,5" << "" << true;
        QTest::newRow("whole number: pasted digits") << "digits" << "paste" << "15" << "15" << false;
        QTest::newRow("decimal: comma kept") << "decimal" << "click right" << "1,5" << "1,5" << false;
        QTest::newRow("decimal: pasted letters") << "decimal" << "paste" << "1,5 ч" << "" << true;
    }
    void typing()
    {
        QFETCH(QString, box);
        QFETCH(QString, arrival);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QFETCH(bool, refused);
        platform::Seams::Scope seams;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        auto *date = new platform::DatePicker(QDate(2024, 1, 5), &window);
        auto *number = new QLineEdit(&window);
        number->setAccessibleName(QStringLiteral("Время"));
        auto *after = new QLineEdit(&window);
        for (QWidget *w : {static_cast<QWidget *>(before), static_cast<QWidget *>(date),
                           static_cast<QWidget *>(number), static_cast<QWidget *>(after)})
            layout->addWidget(w);
        if (box != QStringLiteral("date"))
            platform::installNumberFilter(number, box == QStringLiteral("digits") ? platform::NumberKeys::Digits
                                                                                   : platform::NumberKeys::Decimal);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QWidget *target = box == QStringLiteral("date") ? static_cast<QWidget *>(date) : number;
        QLineEdit *edit = box == QStringLiteral("date") ? date->findChild<QLineEdit *>() : number;
        QVERIFY(edit);
        if (arrival == QStringLiteral("tab")) {
            before->setFocus();
            QTest::keyClick(before, Qt::Key_Tab);
        } else if (arrival == QStringLiteral("backtab")) {
            after->setFocus();
            if (box == QStringLiteral("date"))
                QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);     // past the number box
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        } else {
            before->setFocus();
            const QPoint at(arrival == QStringLiteral("click left") ? 4 : edit->width() - 6, edit->height() / 2);
            QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, at);
        }
        QVERIFY2(target->hasFocus(), qPrintable(arrival));
        if (arrival == QStringLiteral("paste")) {
            QGuiApplication::clipboard()->setText(typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        } else {
            for (QChar c : typed)
                QTest::keyClicks(QApplication::focusWidget(), QString(c));
        }
        QCOMPARE(edit->text(), result);
        QCOMPARE(!platform::Seams::messages().isEmpty(), refused);
        if (refused && box == QStringLiteral("digits") && arrival != QStringLiteral("paste"))
            QVERIFY2(platform::Seams::lastMessage().text.contains(QStringLiteral("«Время» вводится целое число")),
                     qPrintable(platform::Seams::lastMessage().text));
    }

    // Tab and Shift+Tab leave a date box for the next and the previous
    // control instead of moving between its parts; a far date cannot be
    // typed and a stored one is shown as it is.
    void datePickerKeysAndRange()
    {
        platform::Seams::Scope seams;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *before = new QLineEdit(&window);
        auto *date = new platform::DatePicker(QDate(2024, 1, 5), &window);
        auto *after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(date);
        layout->addWidget(after);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        date->setFocus(Qt::TabFocusReason);
        QTest::keyClick(date, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(before->hasFocus());
        date->setFocus(Qt::TabFocusReason);
        QTest::keyClick(date, Qt::Key_Tab);
        QVERIFY(after->hasFocus());

        // A production date of 31.12.9999 is refused once it is typed; Esc
        // puts the date back.
        date->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(date, QStringLiteral("31.12.9999"));
        QVERIFY(date->isRefused());
        QCOMPARE(date->QDateEdit::date(), QDate(2024, 1, 5));
        QVERIFY(!platform::Seams::messages().isEmpty());
        QTest::keyClick(date, Qt::Key_Escape);
        QCOMPARE(date->date(), QDate(2024, 1, 5));

        // Stored dates outside the range are shown unchanged.
        for (const QDate &stored : {QDate(1999, 3, 1), QDate(2202, 11, 25)}) {
            date->setDate(stored);
            QCOMPARE(date->date(), stored);
        }
    }

    // A typed date is taken as typed, whatever the box showed before and
    // however the box was reached; one that does not exist or lies outside
    // the range is refused with a message and stays in the box as typed
    // until corrected or given up with Esc.
    void dateTyping_data()
    {
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("box");       // the box's text afterwards
        QTest::addColumn<QDate>("date");        // what reading the box gives; none: reading is refused
        QTest::addColumn<QString>("message");   // part of the message shown; empty: none
        const QDate nov30(2026, 11, 30), feb28(2026, 2, 28);
        const QString noSuchDay = QStringLiteral("Поле «Дата»: даты %1 не существует");
        const QString outside = QStringLiteral("вне рабочего диапазона");
        QTest::newRow("30.11 shown, 31.12 typed") << nov30 << "click year" << "31.12.2026" << "31.12.2026" << QDate(2026, 12, 31) << "";
        QTest::newRow("15.06 shown, 31.07 typed") << QDate(2026, 6, 15) << "click day" << "31.07.2026" << "31.07.2026" << QDate(2026, 7, 31) << "";
        QTest::newRow("28.02.2026 shown, 29.02.2028 typed") << feb28 << "tab" << "29.02.2028" << "29.02.2028" << QDate(2028, 2, 29) << "";
        QTest::newRow("report's from: 01.11 shown, 31.10 typed") << QDate(2026, 11, 1) << "second click month" << "31.10.2026" << "31.10.2026" << QDate(2026, 10, 31) << "";
        QTest::newRow("28.02 shown, 30.01 typed") << feb28 << "select all" << "30.01.2026" << "30.01.2026" << QDate(2026, 1, 30) << "";
        for (const char *arrival : {"click day", "click month", "second click day", "second click year", "backtab"})
            QTest::addRow("31.12 typed after %s", arrival) << nov30 << arrival << "31.12.2026" << "31.12.2026" << QDate(2026, 12, 31) << "";
        QTest::newRow("one-digit day and month") << nov30 << "tab" << "3.4.2025" << "03.04.2025" << QDate(2025, 4, 3) << "";
        QTest::newRow("comma, slash and dash") << nov30 << "tab" << "25,12/2026" << "25.12.2026" << QDate(2026, 12, 25) << "";
        QTest::newRow("year before the range") << QDate(2026, 1, 1) << "click year" << "01.01.1999" << "01.01.1999" << QDate() << outside;
        QTest::newRow("31 February") << feb28 << "click day" << "31.02.2026" << "31.02.2026" << QDate() << noSuchDay.arg("31.02.2026");
        QTest::newRow("29 February of a common year") << feb28 << "tab" << "29.02.2027" << "29.02.2027" << QDate() << noSuchDay.arg("29.02.2027");
        const QDate last = platform::DatePicker::workingTo();
        QTest::newRow("last day of the range") << nov30 << "tab" << shortDate(last) << shortDate(last) << last << "";
        QTest::newRow("day after the range") << nov30 << "tab" << shortDate(last.addDays(1)) << shortDate(last.addDays(1)) << QDate() << outside;
        QTest::newRow("incomplete, left by Tab") << nov30 << "tab" << "25.12.26\t" << "25.12.26" << QDate() << "«25.12.26» набрана не полностью";
        QTest::newRow("incomplete, Enter") << nov30 << "tab" << "25.12\r" << "25.12." << QDate() << "набрана не полностью";
        QTest::newRow("refused, Esc puts the date back") << feb28 << "tab" << "31.02.2026\x1b" << "28.02.2026" << feb28 << noSuchDay.arg("31.02.2026");
        QTest::newRow("refused, corrected") << feb28 << "tab" << "29.02.2027\b8" << "29.02.2028" << QDate(2028, 2, 29) << noSuchDay.arg("29.02.2027");
        QTest::newRow("refused, typed afresh") << feb28 << "tab" << "31.02.202628.02.2027" << "28.02.2027" << QDate(2027, 2, 28) << noSuchDay.arg("31.02.2026");
        QTest::newRow("refused, back by a click, typed afresh") << feb28 << "tab" << "31.02.2026\tC01.03.2026" << "01.03.2026" << QDate(2026, 3, 1) << noSuchDay.arg("31.02.2026");
        QTest::newRow("half typed, Esc") << nov30 << "click year" << "31.12\x1b" << "30.11.2026" << nov30 << "";
        QTest::newRow("erased and left") << nov30 << "tab" << "\b\b\t" << "30.11.2026" << nov30 << "";
        QTest::newRow("arrow on a half-typed date") << nov30 << "tab" << "31.12↑" << "31.12." << QDate() << "набрана не полностью";
        QTest::newRow("arrow after a taken date") << nov30 << "tab" << "31.12.2026↓" << "30.12.2026" << QDate(2026, 12, 30) << "";
    }
    void dateTyping()
    {
        QFETCH(QDate, shown);
        QFETCH(QString, arrival);
        QFETCH(QString, keys);
        QFETCH(QDate, date);
        QFETCH(QString, message);
        platform::Seams::Scope seams;
        DateWindow w(shown);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.arrive(arrival);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.date));
        w.press(keys);
        QTEST(w.edit()->text(), "box");
        const QStringList shownMessages = [] {
            QStringList out;
            for (const auto &m : platform::Seams::messages())
                out << m.text;
            return out;
        }();
        if (message.isEmpty())
            QVERIFY2(shownMessages.isEmpty(), qPrintable(shownMessages.join('\n')));
        else
            QVERIFY2(!shownMessages.isEmpty() && shownMessages.first().contains(message), qPrintable(shownMessages.join('\n')));
        QCOMPARE(w.date->isRefused() || w.date->holdsTypedText(), !date.isValid());
        if (date.isValid()) {
            QCOMPARE(w.date->date(), date);
            return;
        }
        // Nothing reads a date the box has not taken: an action that reads
        // it is refused with the reason, and the box keeps the typed text.
        platform::Seams::clearMessages();
        QVERIFY(!platform::runAction([&] { w.date->date(); }));
        QVERIFY(platform::Seams::lastMessage().text.contains(QStringLiteral("Исправьте дату или нажмите Esc")));
        QCOMPARE(w.date->QDateEdit::date(), shown);
        QTEST(w.edit()->text(), "box");
    }

    // The calendar replaces a typed text, even with the date shown before;
    // a window closed over a typed text opens again with its date.
    void datePickerCalendarAndClosing()
    {
        platform::Seams::Scope seams;
        DateWindow w(QDate(2026, 2, 28));
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.arrive(QStringLiteral("tab"));
        w.press(QStringLiteral("31.02.2026"));
        QVERIFY(w.date->isRefused());
        QCalendarWidget *calendar = w.date->calendarWidget();
        emit calendar->clicked(QDate(2026, 3, 2));
        QCOMPARE(w.date->date(), QDate(2026, 3, 2));
        QCOMPARE(w.edit()->text(), QStringLiteral("02.03.2026"));
        w.press(QStringLiteral("31.1"));
        emit calendar->clicked(QDate(2026, 3, 2));
        QVERIFY(!w.date->holdsTypedText());
        QCOMPARE(w.edit()->text(), QStringLiteral("02.03.2026"));
        w.press(QStringLiteral("31.1"));
        w.window.hide();
        QVERIFY(!w.date->holdsTypedText());
        QCOMPARE(w.date->date(), QDate(2026, 3, 2));
    }

    // A click that leaves a half-typed date judges it, with a message;
    // a click on the window's "Отмена" does not stop to say so.
    void datePickerLeftByAClick()
    {
        platform::Seams::Scope seams;
        platform::TForm form;
        auto *date = new platform::DatePicker(QDate(2026, 11, 30), &form);
        auto *save = new QPushButton(QStringLiteral("Записать"), &form);
        auto *cancel = new QPushButton(QStringLiteral("Отмена"), &form);
        auto *layout = new QVBoxLayout(&form);
        for (QWidget *w : {static_cast<QWidget *>(date), static_cast<QWidget *>(save), static_cast<QWidget *>(cancel)})
            layout->addWidget(w);
        form.setCancelButton(cancel);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::setActiveWindow(&form);
        date->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("31.1"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(platform::Seams::messages().isEmpty());
        QVERIFY(date->holdsTypedText());
        date->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(platform::Seams::lastMessage().text.contains(QStringLiteral("«31.1» набрана не полностью")));
        QVERIFY(date->isRefused());
    }

    void numberKeysLeaveOtherKeysAlone()
    {
        QLineEdit edit;
        platform::installDecimalCommaFilter(&edit);
        platform::typeInto(&edit, QStringLiteral("125"));
        QTest::keyClick(&edit, Qt::Key_Left);
        QTest::keyClick(&edit, Qt::Key_Period);
        QCOMPARE(edit.text(), QStringLiteral("12,5"));
        QTest::keyClick(&edit, Qt::Key_Home);
        QTest::keyClick(&edit, Qt::Key_Delete);
        QCOMPARE(edit.text(), QStringLiteral("2,5"));
        // text put in by the program stays editable, pasted letters do not get in
        edit.setText(QStringLiteral("-5"));
        edit.end(false);
        QTest::keyClicks(&edit, QStringLiteral("0"));
        QCOMPARE(edit.text(), QStringLiteral("-50"));
        edit.setText(QStringLiteral("1"));
        edit.end(false);
        edit.insert(QStringLiteral("2x"));
        QCOMPARE(edit.text(), QStringLiteral("1"));
        edit.insert(QStringLiteral("2,5"));
        QCOMPARE(edit.text(), QStringLiteral("12,5"));
    }
};

QTEST_MAIN(TestInputs)
#include "tst_inputs.moc"
