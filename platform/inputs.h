#pragma once
// Input helpers: the date picker and the number-box key filters.

#include <QDateEdit>

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QLineEdit;

namespace data { class Dataset; }

namespace platform {

// What has been typed into a date box since it last held a date: parts
// separated by "." as the person types them ("3.4.2025", "31.12.20"). A day
// or a month of two digits moves on to the next part by itself, and a "."
// typed straight after that only confirms the move.
class TypedDate {
public:
    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    // Day, month and a year of four digits.
    bool isComplete() const;
    // The date the text names; invalid while incomplete or when no such day exists.
    QDate date() const;

    void startFrom(const QString &text);
    void clear() { startFrom(QString()); }
    // False when the date is complete already and takes no more digits.
    bool addDigit(QChar digit);
    void addSeparator();
    void backspace();

private:
    QStringList parts() const;

    QString m_text;
    bool m_movedOn = false;
};

// Date picker: DD.MM.YYYY whatever the locale, calendar popup, Russian
// month and day names.
//
// A typed date is collected as a whole and judged when it is complete (the
// fourth digit of the year) or when the box is left (Tab, a click
// elsewhere, Enter, an arrow key): a date that exists within the working
// range (workingFrom() .. workingTo()) is taken exactly as typed; any other
// is refused with a message, and the box goes on showing what was typed,
// marked, until it is corrected or Esc puts the previous date back. Digits
// always start the date at the day, wherever the box was clicked; after a
// refusal, or after select-all, they start it afresh; Backspace takes back
// the last character typed, or erases the date shown. Esc with nothing
// typed leaves the box to the window (which closes). The arrow keys step
// the part under the cursor and the calendar picks a date as usual.
//
// While a typed text is not taken, date() refuses (data::Refusal, shown
// by the action that reads it): nothing reads a half-typed date, nor the
// previous one in its place. A date the program sets (a stored one) is
// shown as it is, even outside the range, and ends any typing.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);
    explicit DatePicker(const QDate &date, QWidget *parent = nullptr);

    static QDate workingFrom();     // 01.01.2000
    static QDate workingTo();       // today ten years ahead

    // The date the box holds; refuses while a typed text is not taken.
    QDate date() const;
    void setDate(const QDate &date);

    // A typed text is shown that the box has not taken (yet).
    bool holdsTypedText() const { return m_typing; }
    // ... and it was refused: the box shows it marked.
    bool isRefused() const { return m_refused; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void stepBy(int steps) override;

private:
    void setUp();
    void startAtDay();
    void pasteDate(const QString &text);
    void tell(const QString &text);

    bool typeKey(QKeyEvent *event);
    void typeDigit(QChar digit);
    void typeBackspace();
    void keyWhileTyping(QKeyEvent *event);
    bool judge();
    bool leavingForCancel() const;
    QString refusalText() const;
    void endTyping();
    void putBack();
    void showText(const QString &text);
    void showTyped();
    void showTakenDate();
    void mark(bool refused);

    TypedDate m_typed;
    bool m_typing = false;      // m_typed is shown instead of the date
    bool m_refused = false;
    bool m_afresh = false;      // the next digit starts a new date
    bool m_clickGaveFocus = false;
};

// Gives an existing QDateEdit (e.g. one placed in Designer) the picker's
// format, popup and locale.
void setupDatePicker(QDateEdit *edit);

// Key filters for number boxes, installed on a line edit. Keys that type a
// character outside the allowed set are dropped; Backspace and keys that
// type nothing (arrows, Delete, Enter, Tab, Esc, shortcuts) pass. Pasted
// text is held to the same characters.
enum class NumberKeys {
    Digits,             // 0-9
    Decimal,            // 0-9 "," "."
    DecimalComma,       // 0-9 "," "." -- a typed "." becomes ","
};
void installNumberFilter(QLineEdit *edit, NumberKeys kind);
inline void installDigitsOnly(QLineEdit *edit) { installNumberFilter(edit, NumberKeys::Digits); }
inline void installDecimalFilter(QLineEdit *edit) { installNumberFilter(edit, NumberKeys::Decimal); }
inline void installDecimalCommaFilter(QLineEdit *edit) { installNumberFilter(edit, NumberKeys::DecimalComma); }

// Text boxes whose text is stored in a column take no more characters than
// the column holds, so the database never has to refuse a value as too
// long. The length is the column's described size in a dataset that reads
// it (known once the dataset is open); a column of unknown size, or one the
// dataset lacks, leaves the box as it is. A character outside the BMP that
// the length would cut in half is not taken at all.
class ColumnLimits {
public:
    void add(QLineEdit *box, const QString &field);
    bool isEmpty() const { return m_boxes.isEmpty(); }
    // Sets each box's maximum length from the dataset's columns.
    void apply(const data::Dataset &source) const;

private:
    QList<QPair<QLineEdit *, QString>> m_boxes;
};

} // namespace platform
