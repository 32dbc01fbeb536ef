#pragma once
// What every writing step works with: one handle (the connection), one way
// to refuse, and the rounding that
// decides whether stock suffices.
//
// A writing step is a function below the screens (shift/record_save,
// production/material, warehouse/receipt_accept ...) that runs inside the
// caller's user action, reads the rows that decide it locked, and writes.
// When a check fails it throws a Refusal: the user action rolls back as a
// whole (releasing every lock) and only then shows the message
// (platform::runAction). What a step has to tell after it succeeded comes
// back in its return value, and the screen shows it once its action ended.

#include <QList>
#include <QString>
#include <exception>
#include <string>

namespace data {

class Connection;

// The connection a step writes through.
struct StepDb {
    Connection &conn;

    // A decimal for statement text, always with a point (normalizeDecimal).
    QString dec(const QString &number) const;
    QString dec(double number) const;
};

// A message for the user: text, title and platform::MessageBox flags.
struct Note {
    QString text;
    QString title;
    int flags = 0;
};

// The one refusal of a writing step (see above). Flags as for
// platform::MessageBox: 16 error, 48 warning, 64 information.
class Refusal : public std::exception {
public:
    Refusal(QString text, QString title, int flags);
    const char *what() const noexcept override { return m_utf8.c_str(); }
    const QString &text() const { return m_text; }
    const QString &title() const { return m_title; }
    int flags() const { return m_flags; }
    Note note() const { return {m_text, m_title, m_flags}; }

private:
    QString m_text;
    QString m_title;
    int m_flags;
    std::string m_utf8;
};

[[noreturn]] void refuse(const QString &text, const QString &title = QStringLiteral("Ошибка"), int flags = 16);

// Nearest multiple of 10^-places, ties to the even neighbour, computed on
// double-precision values.
double roundHalfEven(double value, int places);
// Whether need exceeds what is there: (need - there) rounded to 4 places > 0.
bool isShort(double need, double there);

} // namespace data
