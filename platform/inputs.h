#pragma once
// Input helpers: the date picker and the number-box key filters.

#include <QDateEdit>

class QLineEdit;

namespace platform {

// Date picker: DD.MM.YYYY whatever the locale, calendar popup, Russian
// month and day names.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);
    explicit DatePicker(const QDate &date, QWidget *parent = nullptr);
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

} // namespace platform
