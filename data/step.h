#pragma once
// What every writing step works with: one handle (the connection), one way
// to refuse, and the rounding that
// decides whether stock suffices.
//
// A writing step is a function below the screens (steps/, shift/record_save,
// production/material ...) that runs inside the
// caller's user action, reads the rows that decide it locked, and writes.
// When a check fails it throws a Refusal: the user action rolls back as a
// whole (releasing every lock) and only then shows the message
// (platform::runAction). What a step has to tell after it succeeded comes
// back in its return value, and the screen shows it once its action ended.

#include "data/bound.h"

#include <QList>
#include <QString>
#include <exception>
#include <string>

namespace data {

class Connection;

// The connection a step writes through, and the three ways a step talks to
// it. Each takes one statement with :name parameters; the values are bound
// by the server (never written into the text), so a quote, a backslash or a
// comma in a value is just part of the value, an invalid QVariant is NULL,
// and a decimal goes as a text with a point (dec) or as a double. A
// parameter whose type the statement does not decide (a select list, "is
// null") needs a cast: cast(:qty as numeric).
struct StepDb {
    Connection &conn;

    // The rows of a statement (a select, or a write with returning).
    Rows rows(const QString &sql, Params params = {}) const;
    // Runs a statement for its effect; the number of rows it changed (a
    // conditional update checks it).
    qint64 run(const QString &sql, Params params = {}) const;
    // The rows of a select that decides a write, locked for the rest of the
    // current action ("for update" added unless the text says how it locks).
    // Needs an open action.
    Rows lock(const QString &sql, Params params = {}) const;

    // A decimal as text with a point (normalizeDecimal): "12,5" → "12.5".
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
