#include "platform/inputs.h"

#include "data/dataset.h"
#include "data/step.h"
#include "platform/form.h"
#include "platform/messages.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QSignalBlocker>
#include <QValidator>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// Index of a half of a surrogate pair without its other half, or -1.
qsizetype loneSurrogate(const QString &t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 == t.size() || !t.at(i + 1).isLowSurrogate())
                return i;
            ++i;
        } else if (c.isLowSurrogate()) {
            return i;
        }
    }
    return -1;
}

} // namespace

void ColumnLimits::add(QLineEdit *box, const QString &field)
{
    m_boxes << qMakePair(box, field);
    // The box's length counts UTF-16 units: an emoji typed or pasted where
    // one unit is left keeps only its first half, which no column can store.
    QObject::connect(box, &QLineEdit::textChanged, box, [box](const QString &text) {
        const qsizetype at = loneSurrogate(text);
        if (at < 0)
            return;
        const int cursor = box->cursorPosition();
        box->setText(QString(text).remove(at, 1));
        box->setCursorPosition(cursor > at ? cursor - 1 : cursor);
    });
}

void ColumnLimits::apply(const data::Dataset &source) const
{
    const data::ResultSet *rows = source.rows();
    if (!source.Active() || !rows)
        return;
    for (const auto &[box, field] : m_boxes) {
        const int col = rows->columnIndex(field);
        if (col < 0)
            continue;
        const data::ResultSet::Column &c = rows->columns[size_t(col)];
        if (c.type == data::FieldType::Text && c.size > 0 && c.size < box->maxLength())
            box->setMaxLength(int(c.size));
    }
}


static QLocale russian()
{
    return QLocale(QLocale::Russian, QLocale::Russia);
}

void setupDatePicker(QDateEdit *edit)
{
    if (!edit)
        return;
    edit->setLocale(russian());
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    if (QCalendarWidget *cal = edit->calendarWidget()) {
        cal->setLocale(russian());
        cal->setFirstDayOfWeek(Qt::Monday);
    }
}

// --- a typed date ------------------------------------------------------------

QStringList TypedDate::parts() const
{
    return m_text.split(u'.');
}

bool TypedDate::isComplete() const
{
    const QStringList p = parts();
    return p.size() == 3 && p[2].size() == 4;
}

QDate TypedDate::date() const
{
    if (!isComplete())
        return {};
    const QStringList p = parts();
    return QDate(p[2].toInt(), p[1].toInt(), p[0].toInt());
}

void TypedDate::startFrom(const QString &text)
{
    m_text = text;
    m_movedOn = false;
}

bool TypedDate::addDigit(QChar digit)
{
    if (isComplete())
        return false;
    // A full day or month (left so by Backspace) goes on to the next part.
    if (parts().size() < 3 && parts().last().size() == 2)
        m_text += u'.';
    m_text += digit;
    m_movedOn = parts().size() < 3 && parts().last().size() == 2;
    if (m_movedOn)
        m_text += u'.';
    return true;
}

void TypedDate::addSeparator()
{
    if (std::exchange(m_movedOn, false))
        return;
    const QStringList p = parts();
    if (p.size() < 3 && !p.last().isEmpty())
        m_text += u'.';
}

void TypedDate::backspace()
{
    m_text.chop(1);
    m_movedOn = false;
}

// --- the date box ------------------------------------------------------------

namespace {

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// Leaving the box for another control judges what was typed; a popup (the
// calendar), a menu or another window taking the focus for a while does not.
bool leavesTheBox(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
        && reason != Qt::MenuBarFocusReason;
}

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

// F4 and Alt+Up/Down open the calendar, which may correct a typed text.
bool opensCalendar(const QKeyEvent *event)
{
    return event->key() == Qt::Key_F4
        || ((event->modifiers() & Qt::AltModifier) && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down));
}

} // namespace

DatePicker::DatePicker(QWidget *parent)
    : QDateEdit(QDate::currentDate(), parent)
{
    setUp();
}

DatePicker::DatePicker(const QDate &date, QWidget *parent)
    : QDateEdit(date, parent)
{
    setUp();
}

QDate DatePicker::workingFrom() { return QDate(2000, 1, 1); }

QDate DatePicker::workingTo() { return QDate::currentDate().addYears(10); }

void DatePicker::setUp()
{
    setupDatePicker(this);
    const QDate shown = QDateEdit::date();
    setDateRange(std::min(workingFrom(), shown), std::max(workingTo(), shown));
    lineEdit()->installEventFilter(this);
    // A date set another way (the calendar, a caller holding the box as a
    // QDateEdit) replaces whatever was typed; so does a calendar pick of the
    // date the box held already.
    connect(this, &QDateTimeEdit::dateChanged, this, [this] { endTyping(); });
    const auto picked = [this] {
        if (m_typing)
            putBack();
    };
    connect(calendarWidget(), &QCalendarWidget::clicked, this, picked);
    connect(calendarWidget(), &QCalendarWidget::activated, this, picked);
}

QDate DatePicker::date() const
{
    if (m_typing)
        data::refuse(refusalText());
    return QDateEdit::date();
}

void DatePicker::setDate(const QDate &date)
{
    endTyping();
    // A stored date outside the working range is shown as it is, not moved
    // to the range's end.
    if (date.isValid() && (date < minimumDate() || date > maximumDate()))
        setDateRange(std::min(workingFrom(), date), std::max(workingTo(), date));
    QDateEdit::setDate(date);
    showTakenDate();
}

void DatePicker::startAtDay()
{
    setCurrentSection(QDateTimeEdit::DaySection);
    setSelectedSection(QDateTimeEdit::DaySection);
}

void DatePicker::focusInEvent(QFocusEvent *event)
{
    QDateEdit::focusInEvent(event);
    if (m_typing) {
        // The spin box has put the date back into the text: the typed text
        // stays until it is taken or given up. Coming back to a refused text
        // means typing it afresh.
        showTyped();
        if (m_refused && leavesTheBox(event->reason())) {
            m_afresh = true;
            lineEdit()->selectAll();
        }
        return;
    }
    switch (event->reason()) {
    case Qt::MouseFocusReason:
        // The click itself places the cursor; the day is selected once the
        // button is released (eventFilter).
        m_clickGaveFocus = true;
        break;
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        startAtDay();
        break;
    default:
        break;
    }
}

// The focus goes to the window's "Отмена"/"Выход": the typed text goes
// with the window, a message about it would only stand in the way.
bool DatePicker::leavingForCancel() const
{
    const auto *form = qobject_cast<const TForm *>(window());
    return form && form->cancelButton() && QApplication::focusWidget() == form->cancelButton();
}

void DatePicker::focusOutEvent(QFocusEvent *event)
{
    if (m_typing && !m_refused && leavesTheBox(event->reason()) && !leavingForCancel())
        judge();
    if (!m_typing) {
        QDateEdit::focusOutEvent(event);
        return;
    }
    // The spin box's own leaving would put the previous date back (or a date
    // of its own fixing) in place of the typed text; the text box only
    // learns that it lost the focus, with nothing to fix the text by.
    const QValidator *validator = lineEdit()->validator();
    lineEdit()->setValidator(nullptr);
    QCoreApplication::sendEvent(lineEdit(), event);
    lineEdit()->setValidator(validator);
    QWidget::focusOutEvent(event);
}

void DatePicker::hideEvent(QHideEvent *event)
{
    // A window closed over a typed text opens again with its date.
    if (m_typing)
        putBack();
    QDateEdit::hideEvent(event);
}

bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease) {
        if (m_typing) {
            if (m_refused) {
                m_afresh = true;
                lineEdit()->selectAll();
            }
        } else if (m_clickGaveFocus) {
            m_clickGaveFocus = false;
            startAtDay();
        } else if (!lineEdit()->hasSelectedText()) {
            // A click into the focused box selects the part under the mouse
            // for the arrow keys.
            setSelectedSection(currentSection());
        }
    }
    return QDateEdit::eventFilter(watched, event);
}

void DatePicker::tell(const QString &text)
{
    MessageBox(text, QStringLiteral("Ошибка"), 16);
}

QString DatePicker::refusalText() const
{
    const QDate typed = m_typed.date();
    QString why;
    if (m_typed.isEmpty())
        why = QStringLiteral("дата не набрана");
    else if (!m_typed.isComplete())
        why = QStringLiteral("дата «%1» набрана не полностью").arg(m_typed.text());
    else if (!typed.isValid())
        why = QStringLiteral("даты %1 не существует").arg(m_typed.text());
    else
        why = QStringLiteral("дата %1 вне рабочего диапазона").arg(m_typed.text());
    const QString name = accessibleName();
    if (name.isEmpty())
        why[0] = why.at(0).toUpper();
    else
        why = QStringLiteral("Поле «%1»: ").arg(name) + why;
    return why + QStringLiteral(". Вводятся даты с %1 по %2 в виде ДД.ММ.ГГГГ. "
                                "Исправьте дату или нажмите Esc, чтобы вернуть прежнюю (%3).")
                     .arg(dateText(workingFrom()), dateText(workingTo()), dateText(QDateEdit::date()));
}

// Takes the typed date or refuses it with a message; true when taken (or
// when nothing was typed, which leaves the date as it was).
bool DatePicker::judge()
{
    const QDate typed = m_typed.date();
    if (typed.isValid() && typed >= workingFrom() && typed <= workingTo()) {
        setDate(typed);
        return true;
    }
    if (m_typed.isEmpty()) {
        putBack();
        return true;
    }
    mark(true);
    tell(refusalText());
    return false;
}

void DatePicker::endTyping()
{
    m_typing = false;
    m_typed.clear();
    m_afresh = false;
    mark(false);
}

void DatePicker::putBack()
{
    endTyping();
    showTakenDate();
}

void DatePicker::showText(const QString &text)
{
    // Quietly and without the spin box's validator: either would make a date
    // of its own out of the text (31.02 becomes 28.02).
    const QSignalBlocker quiet(lineEdit());
    const QValidator *validator = lineEdit()->validator();
    lineEdit()->setValidator(nullptr);
    lineEdit()->setText(text);
    lineEdit()->setCursorPosition(int(text.size()));
    lineEdit()->setValidator(validator);
}

void DatePicker::showTyped()
{
    showText(m_typed.text());
}

void DatePicker::showTakenDate()
{
    showText(textFromDateTime(dateTime()));
}

void DatePicker::mark(bool refused)
{
    if (m_refused == refused)
        return;
    m_refused = refused;
    if (!refused) {
        lineEdit()->setPalette(QPalette());
        lineEdit()->setToolTip(QString());
        return;
    }
    QPalette p = lineEdit()->palette();
    p.setColor(QPalette::Base, QColor(255, 238, 238));
    p.setColor(QPalette::Text, QColor(176, 0, 0));
    lineEdit()->setPalette(p);
    lineEdit()->setToolTip(refusalText());
}

void DatePicker::pasteDate(const QString &text)
{
    // A pasted date replaces the whole date, or nothing.
    QDate pasted;
    for (const char *format : {"dd.MM.yyyy", "d.M.yyyy"}) {
        pasted = QDate::fromString(text, QString::fromLatin1(format));
        if (pasted.isValid())
            break;
    }
    if (!pasted.isValid() || pasted < workingFrom() || pasted > workingTo()) {
        tell(QStringLiteral("Вставленный текст «%1» не является датой рабочего диапазона: вводятся даты с %2 по %3 "
                            "в виде ДД.ММ.ГГГГ.")
                 .arg(text, dateText(workingFrom()), dateText(workingTo())));
        return;
    }
    setDate(pasted);
    startAtDay();
}

bool DatePicker::event(QEvent *event)
{
    // Tab and Shift+Tab go to the next or previous control, never to
    // another part of the date.
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (!(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (ke->key() == Qt::Key_Backtab || (ke->key() == Qt::Key_Tab && (ke->modifiers() & Qt::ShiftModifier)))
                return QWidget::focusNextPrevChild(false);
            if (ke->key() == Qt::Key_Tab)
                return QWidget::focusNextPrevChild(true);
        }
    }
    return QDateEdit::event(event);
}

void DatePicker::typeDigit(QChar digit)
{
    if (!m_typing || m_afresh || m_typed.isComplete())
        m_typed.clear();
    m_typing = true;
    m_afresh = false;
    mark(false);
    m_typed.addDigit(digit);
    showTyped();
    if (m_typed.isComplete())
        judge();
}

void DatePicker::typeBackspace()
{
    // Backspace takes back the last character typed; a date the box holds
    // is erased to be typed again (put back if the box is left empty).
    if (!m_typing || m_afresh)
        m_typed.clear();
    else
        m_typed.backspace();
    m_typing = true;
    m_afresh = false;
    mark(false);
    showTyped();
}

// Digits, separators and Backspace build the typed date; true when the key
// was one of them.
bool DatePicker::typeKey(QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (event->key() == Qt::Key_Backspace) {
        typeBackspace();
        return true;
    }
    const QString typed = event->text();
    if (typed.size() != 1)
        return false;
    const QChar c = typed.at(0);
    if (c.unicode() >= u'0' && c.unicode() <= u'9') {
        typeDigit(c);
        return true;
    }
    if (!QStringLiteral(".,/- ").contains(c))
        return false;
    // Any of ". , / -" and a blank separates the parts.
    if (m_typing && !m_afresh) {
        m_typed.addSeparator();
        mark(false);
        showTyped();
    }
    return true;
}

// Any other key while a typed text is shown: Esc gives it up; Enter, the
// arrows and the rest judge it first and act only on a taken date. A
// refused text stays as it is until it is corrected or given up.
void DatePicker::keyWhileTyping(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        putBack();
        return;
    }
    if (opensCalendar(event)) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (m_refused && !enter)
        return;
    if (judge())
        QDateEdit::keyPressEvent(event);
}

void DatePicker::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        pasteDate(QGuiApplication::clipboard()->text().trimmed());
        return;
    }
    if (typeKey(event))
        return;
    if (isModifierKey(event->key()) || event->matches(QKeySequence::Copy)) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // What is typed next is a new date.
        m_afresh = m_typing;
        lineEdit()->selectAll();
        return;
    }
    if (m_typing) {
        keyWhileTyping(event);
        return;
    }
    // The text changes only by whole dates: no cutting, deleting or undoing
    // of a part of it.
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Delete)
        || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return;
    QDateEdit::keyPressEvent(event);
}

void DatePicker::stepBy(int steps)
{
    // The arrows, PageUp/PageDown and the wheel step a taken date only.
    if (m_typing && (m_refused || !judge()))
        return;
    QDateEdit::stepBy(steps);
}

namespace {

// The text of the refusal when a whole-number box meets a decimal separator.
QString wholeNumberMessage(const QWidget *box)
{
    const QString name = box ? box->accessibleName() : QString();
    const QString where = name.isEmpty() ? QStringLiteral("В этом поле") : QStringLiteral("В поле «%1»").arg(name);
    return where + QStringLiteral(" вводится целое число: дробная часть (после запятой или точки) не принимается.");
}

class NumberKeyFilter : public QObject {
public:
    NumberKeyFilter(NumberKeys kind, QObject *parent) : QObject(parent), m_kind(kind) {}

    // The box's text changed (by the program, or by Backspace): typing
    // starts afresh.
    void startAfresh() { m_stopped = false; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut || event->type() == QEvent::FocusIn)
            m_stopped = false;
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->matches(QKeySequence::Paste))
            return refusePaste(qobject_cast<QWidget *>(watched));
        const QString text = ke->text();
        if (text.size() != 1) {
            // Backspace, arrows, Delete ...: the person edits again.
            if (!isModifierKey(ke->key()))
                m_stopped = false;
            return false;
        }
        const QChar c = text.at(0);
        if (c == u'\b' || ke->key() == Qt::Key_Backspace) {
            m_stopped = false;
            return false;
        }
        // Control characters and shortcuts (Ctrl+C, Ctrl+V ...) pass.
        if (c.category() == QChar::Other_Control
            || (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        if (c.isDigit() && c.unicode() < 128)
            return m_stopped;       // no digits running on after a refused separator
        if (c == u',' || c == u'.') {
            if (m_kind == NumberKeys::Digits)
                return refuseSeparator(qobject_cast<QWidget *>(watched));
            if (m_kind == NumberKeys::DecimalComma && c == u'.') {
                if (auto *edit = qobject_cast<QLineEdit *>(watched))
                    edit->insert(QStringLiteral(","));
                return true;
            }
            return false;
        }
        return true;    // any other character is dropped
    }

private:
    static bool isModifierKey(int key)
    {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
            || key == Qt::Key_AltGr;
    }

    // Pasted text that holds characters the box does not take is refused as
    // a whole, with a message, instead of being taken in part.
    bool refusePaste(QWidget *box)
    {
        const QString pasted = QGuiApplication::clipboard()->text();
        for (QChar c : pasted) {
            const bool digit = c.unicode() >= u'0' && c.unicode() <= u'9';
            const bool sep = c == u',' || c == u'.';
            if (digit || (sep && m_kind != NumberKeys::Digits))
                continue;
            if (sep)
                return refuseSeparator(box);
            MessageBox(QStringLiteral("Вставленный текст «%1» не является числом.").arg(pasted.trimmed()),
                       QStringLiteral("Ошибка"), 16);
            return true;
        }
        return false;
    }

    // A whole-number box never turns "1,5" into "15": the separator is
    // refused with a message, and the digits typed straight after it are not
    // taken either, until the person edits the box again.
    bool refuseSeparator(QWidget *box)
    {
        m_stopped = true;
        MessageBox(wholeNumberMessage(box), QStringLiteral("Ошибка"), 16);
        return true;
    }

    NumberKeys m_kind;
    bool m_stopped = false;
};

// Holds pasted text to the allowed characters without refusing edits of a
// text that the program itself put into the box.
class NumberValidator : public QValidator {
public:
    NumberValidator(NumberKeys kind, QLineEdit *edit) : QValidator(edit), m_kind(kind), m_last(edit->text())
    {
        // The text before an edit: the box's own text is already changed
        // when the validator is asked.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &t) { m_last = t; });
    }

    State validate(QString &input, int &) const override
    {
        return foreign(input) > foreign(m_last) ? Invalid : Acceptable;
    }

private:
    int foreign(const QString &text) const
    {
        int n = 0;
        for (QChar c : text) {
            const bool digit = c.unicode() >= u'0' && c.unicode() <= u'9';
            const bool sep = c == u',' || c == u'.';
            if (!digit && !(sep && m_kind != NumberKeys::Digits))
                ++n;
        }
        return n;
    }

    NumberKeys m_kind;
    QString m_last;
};

} // namespace

void installNumberFilter(QLineEdit *edit, NumberKeys kind)
{
    if (!edit)
        return;
    auto *filter = new NumberKeyFilter(kind, edit);
    edit->installEventFilter(filter);
    QObject::connect(edit, &QLineEdit::textChanged, filter, [filter] { filter->startAfresh(); });
    edit->setValidator(new NumberValidator(kind, edit));
}

} // namespace platform
