/*
 * Sets up the application (resources, wait window, Russian locale, icon, Qt's Russian translation)
 * and manages visual styles. availableStyles is the one list the style functions consult.
 * listedName maps any letter case of a name to its listed spelling, so currentStyle reports listed
 * names and applyStyle accepts names whatever their case. WaitCursor sets the override cursor for
 * its lifetime and restores it when destroyed.
 */
#include "platform/app.h"
#include "platform/messages.h"
#include "platform/wait_window.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

static void initAppResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence this file-scope helper.
    Q_INIT_RESOURCE(resources);
}

namespace platform {

bool setupApplication(QApplication &app)
{
    initAppResources();
    installWaitWindow();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    app.setWindowIcon(QIcon(QStringLiteral(":/Icon_1")));
    // Parented to app so it lives as long as the application; deleted below when loading fails.
    auto *translator = new QTranslator(&app);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QStringLiteral("qtbase_ru"), dir)) {
        app.installTranslator(translator);
        return true;
    }
    delete translator;
    return false;
}

QStringList availableStyles()
{
    QStringList keys = QStyleFactory::keys();
    bool hasWindows = false;
    for (const QString &k : std::as_const(keys))
        hasWindows = hasWindows || k.compare(QStringLiteral("Windows"), Qt::CaseInsensitive) == 0;
    // The list holds "Windows" in every case, placed first when the factory's keys lack it.
    if (!hasWindows)
        keys.prepend(QStringLiteral("Windows"));
    return keys;
}

static QString listedName(const QString &name)
{
    const QStringList styles = availableStyles();
    for (const QString &s : styles)
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return {};
}

QString currentStyle()
{
    QStyle *style = QApplication::style();
    if (!style)
        return {};
    const QString listed = listedName(style->name());
    // A style whose name is not listed is reported as the style itself names it.
    return listed.isEmpty() ? style->name() : listed;
}

bool applyStyle(const QString &name)
{
    const QString listed = listedName(name.trimmed());
    // Only a listed name reaches the factory; an empty match or a failed create keeps the current
    // style.
    QStyle *style = listed.isEmpty() ? nullptr : QStyleFactory::create(listed);
    if (!style) {
        MessageBox(QStringLiteral("Стиль \"%1\" не найден").arg(name), QStringLiteral("Ошибка"),
                   mb::Ok | mb::IconError);
        return false;
    }
    QApplication::setStyle(style);
    return true;
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
// Override cursors stack, so each nested WaitCursor undoes only its own level.
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

} // namespace platform
