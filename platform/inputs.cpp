#include "platform/inputs.h"

#include "data/dataset.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QValidator>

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
    setupDatePicker(this);
}

DatePicker::DatePicker(const QDate &date, QWidget *parent)
    : QDateEdit(date, parent)
{
    setupDatePicker(this);
}

namespace {

class NumberKeyFilter : public QObject {
public:
    NumberKeyFilter(NumberKeys kind, QObject *parent) : QObject(parent), m_kind(kind) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *ke = static_cast<QKeyEvent *>(event);
        const QString text = ke->text();
        if (text.size() != 1)
            return false;
        const QChar c = text.at(0);
        if (c == u'\b' || ke->key() == Qt::Key_Backspace)
            return false;
        // Control characters and shortcuts (Ctrl+C, Ctrl+V ...) pass.
        if (c.category() == QChar::Other_Control
            || (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        if (c.isDigit() && c.unicode() < 128)
            return false;
        if (m_kind != NumberKeys::Digits && (c == u',' || c == u'.')) {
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
    NumberKeys m_kind;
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
    edit->installEventFilter(new NumberKeyFilter(kind, edit));
    edit->setValidator(new NumberValidator(kind, edit));
}

} // namespace platform
