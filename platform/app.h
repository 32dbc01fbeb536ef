#pragma once
// Application set-up and the style manager.

#include <QStringList>

class QApplication;

namespace platform {

// Qt's own dialogs in Russian (qtbase_ru from Qt's translations folder),
// Russian as the default locale (date pickers, calendars), the application
// icon. Call once after the QApplication is created. Returns false when the
// Russian translation could not be loaded (the program still runs).
bool setupApplication(QApplication &app);

// Names of the visual styles the program offers, "Windows" among them.
QStringList availableStyles();
// The name (as listed by availableStyles) of the style in use.
QString currentStyle();
// Applies a style by name (letter case ignored). An unknown name is
// reported in a message box and the current style stays; returns false then.
bool applyStyle(const QString &name);

// The hourglass for the length of a scope (long list reloads).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace platform
