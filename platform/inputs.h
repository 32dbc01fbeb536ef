#pragma once
// Input helpers: the date picker and the number-box key filters.

#include <QDateEdit>

#include <QList>
#include <QPair>
#include <QString>

class QLineEdit;

namespace data { class Dataset; }

namespace platform {

// Date picker: DD.MM.YYYY whatever the locale, calendar popup, Russian
// month and day names.
//
// Typing a whole date works however the box was reached: a click into the
// box (when it did not have the focus), Tab and Shift+Tab all start at the
// day, as if the date were typed afresh; a further click selects the part
// under the mouse (day, month or year) to type it again. Tab and Shift+Tab
// always leave the box ("." or the arrow keys move between its parts).
// A typed date stays within the working range (workingFrom() ..
// workingTo()); a key the box cannot take (a year of 9999, a 32nd day) is
// refused with a message, never dropped without a word. A date the program
// sets (a stored one) is shown as it is, even outside that range.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);
    explicit DatePicker(const QDate &date, QWidget *parent = nullptr);

    static QDate workingFrom();     // 01.01.2000
    static QDate workingTo();       // 31.12 of the year ten years ahead

    void setDate(const QDate &date);

protected:
    void focusInEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUp();
    void startAtDay();
    void pasteDate(const QString &text);
    void refuse(const QString &what);

    bool m_clickGaveFocus = false;
    bool m_movedOn = false;     // the last digit filled a part and moved to the next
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
