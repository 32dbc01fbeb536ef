#include "platform/inputs.h"

#include "data/dataset.h"
#include "platform/messages.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>
#include <QValidator>

#include <algorithm>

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

QDate DatePicker::workingTo() { return QDate(QDate::currentDate().year() + 10, 12, 31); }

void DatePicker::setUp()
{
    setupDatePicker(this);
    const QDate shown = date();
    setDateRange(std::min(workingFrom(), shown), std::max(workingTo(), shown));
    lineEdit()->installEventFilter(this);
}

void DatePicker::setDate(const QDate &date)
{
    // A stored date outside the working range is shown as it is, not moved
    // to the range's end.
    if (date.isValid() && (date < minimumDate() || date > maximumDate()))
        setDateRange(std::min(workingFrom(), date), std::max(workingTo(), date));
    QDateEdit::setDate(date);
}

void DatePicker::startAtDay()
{
    setCurrentSection(QDateTimeEdit::DaySection);
    setSelectedSection(QDateTimeEdit::DaySection);
}

void DatePicker::focusInEvent(QFocusEvent *event)
{
    QDateEdit::focusInEvent(event);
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

bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease) {
        if (m_clickGaveFocus) {
            m_clickGaveFocus = false;
            startAtDay();
        } else if (!lineEdit()->hasSelectedText()) {
            // A click into the focused box selects the part under the mouse.
            setSelectedSection(currentSection());
        }
    }
    return QDateEdit::eventFilter(watched, event);
}

void DatePicker::refuse(const QString &what)
{
    MessageBox(what + QStringLiteral(": вводятся даты с %1 по %2 в виде ДД.ММ.ГГГГ (например, 25.12.%3).")
                          .arg(workingFrom().toString(QStringLiteral("dd.MM.yyyy")),
                               workingTo().toString(QStringLiteral("dd.MM.yyyy")))
                          .arg(QDate::currentDate().year()),
               QStringLiteral("Ошибка"), 16);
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
        refuse(QStringLiteral("Вставленный текст «%1» не является датой рабочего диапазона").arg(text));
        return;
    }
    QDateEdit::setDate(pasted);
    startAtDay();
}

bool DatePicker::event(QEvent *event)
{
    // Tab and Shift+Tab go to the next or previous control, never to
    // another part of the date (a typed "." still moves to the next part).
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

void DatePicker::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        pasteDate(QGuiApplication::clipboard()->text().trimmed());
        return;
    }
    const QString typed = event->text();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool separator = plain && typed.size() == 1 && QStringLiteral(".,/- ").contains(typed.at(0));
    const bool digit = plain && typed.size() == 1 && typed.at(0).unicode() >= u'0' && typed.at(0).unicode() <= u'9';
    if (separator) {
        // A part that is full moves on by itself ("25" goes on to the
        // month), so the "." typed after it only confirms that move; any
        // of ". , / -" separates the parts.
        const bool confirmsMove = m_movedOn;
        m_movedOn = false;
        if (confirmsMove)
            return;
        QKeyEvent dot(QEvent::KeyPress, Qt::Key_Period, event->modifiers(), QStringLiteral("."));
        QDateEdit::keyPressEvent(&dot);
        return;
    }
    m_movedOn = false;
    const QString before = text();
    const QDateTimeEdit::Section sectionBefore = currentSection();
    QDateEdit::keyPressEvent(event);
    if (!digit)
        return;
    if (text() == before) {
        // The box did not take the digit: the date would not exist or
        // would fall outside the working range.
        refuse(QStringLiteral("Такой даты нет или она вне рабочего диапазона (цифра «%1» не принята)").arg(typed));
        return;
    }
    m_movedOn = currentSection() != sectionBefore;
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
