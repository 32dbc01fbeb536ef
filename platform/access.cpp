/*
 * Gives a screen's controls accessible names. applyAccessibleNames makes two passes over the
 * widget tree. First, each label hands its cleaned text to a buddy that has no name yet. Then each
 * widget that is still unnamed is named by its kind: buttons without a caption by tool tip or
 * object name, marked search boxes "Поиск", and input boxes by object name. The inner parts of
 * combo boxes, spin boxes and item views are skipped, as are "qt_" objects. plainCaption does the
 * text cleanup for both passes.
 */
#include "platform/access.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace platform {

QString plainCaption(const QString &text)
{
    QString s;
    s.reserve(text.size());
    // "&&" stands for one literal ampersand and a lone "&" marks an accelerator, so "&Save &&
    // close" gives "Save & close"; a trailing "&" is dropped.
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                s += u'&';
                ++i;
            }
            continue;
        }
        s += text[i];
    }
    // Trimming first lets "Логин: " lose its colon; trimming again turns "Логин :" into "Логин".
    s = s.trimmed();
    while (s.endsWith(u':'))
        s.chop(1);
    return s.trimmed();
}

void markSearchBox(QLineEdit *edit)
{
    if (!edit)
        return;
    edit->setAccessibleName(QStringLiteral("Поиск"));
    edit->setProperty("melvixSearchBox", true);
}

static bool isBox(QWidget *w)
{
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
        || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QAbstractItemView *>(w)
        || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w);
}

void applyAccessibleNames(QWidget *root)
{
    if (!root)
        return;
    // Labels first: their buddies take the label text.
    const auto labels = root->findChildren<QLabel *>();
    // This pass runs before the general one, so a buddy takes its label's text rather than its
    // object name.
    for (QLabel *label : labels) {
        QWidget *buddy = label->buddy();
        if (!buddy || !buddy->accessibleName().isEmpty())
            continue;
        const QString name = plainCaption(label->text());
        if (!name.isEmpty())
            buddy->setAccessibleName(name);
    }
    const auto widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!w->accessibleName().isEmpty())
            continue;
        if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            // Named live by its caption through the accessible interface;
            // only buttons without a caption need a name.
            if (plainCaption(b->text()).isEmpty()) {
                const QString tip = plainCaption(b->toolTip());
                // When the object name is empty too, the button stays unnamed.
                b->setAccessibleName(!tip.isEmpty() ? tip : b->objectName());
            }
            continue;
        }
        if (w->property("melvixSearchBox").toBool()) {
            w->setAccessibleName(QStringLiteral("Поиск"));
            continue;
        }
        // Inner parts of composite controls (the line edit of a combo box or
        // spin box, viewports) are named through their owner.
        QWidget *p = w->parentWidget();
        if (p && (qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p)
                  || qobject_cast<QAbstractItemView *>(p)))
            continue;
        // Widgets that are not boxes (frames, plain labels, containers) get no name here.
        if (isBox(w) && !w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"))
            w->setAccessibleName(w->objectName());
    }
}

} // namespace platform
