/*
 * Keeps all test-seam state in one function-local SeamState. Queued answers and modal callbacks
 * are used front first, while messages, failures and modals opened during an open transaction pile
 * up until reset. recordMessage and prepareModal are the hooks that the message and modal paths
 * call. Each logs the window and takes the next queued answer or callback. When none fits, it
 * records a failure and answers or closes with a fallback instead of blocking. The finders search
 * a widget's descendants and prefer what the user can see, and the acting helpers send real key
 * events so that key filters run.
 */
#include "platform/testing.h"
#include "platform/access.h"
#include "platform/action.h"
#include "data/action_transaction.h"
#include "data/connection.h"
#include "platform/form.h"
#include "platform/messages.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <utility>

namespace platform {

namespace {
// answers and modals are first-in, first-out queues. whileMessage is a single one-shot callback
// that each call to whileNextMessage replaces.
struct SeamState {
    bool active = false;
    std::deque<int> answers;
    std::function<void(const QString &)> whileMessage;
    QList<ShownMessage> messages;
    std::deque<std::function<void(QDialog *)>> modals;
    QStringList failures;
    QStringList modalsAfterWrite;
};
SeamState &state()
{
    static SeamState s;
    return s;
}

// Checks a queued answer against the buttons the box would have. Example: 6 (Yes) fits flags 36,
// but not 33, which is OK/Cancel.
bool answerFits(int answer, int flags)
{
    switch (flags & 0x0F) {
    case mb::OkCancel: return answer == idOk || answer == idCancel;
    case mb::YesNoCancel: return answer == idYes || answer == idNo || answer == idCancel;
    case mb::YesNo: return answer == idYes || answer == idNo;
    default: return answer == idOk;
    }
}
} // namespace

void Seams::enable() { state().active = true; }
void Seams::disable() { state().active = false; }
bool Seams::active() { return state().active; }

void Seams::reset()
{
    auto &s = state();
    s.answers.clear();
    s.whileMessage = nullptr;
    s.messages.clear();
    s.modals.clear();
    s.failures.clear();
    s.modalsAfterWrite.clear();
    // Also resets the data layer's statement fault with an empty value, so a fault set by one test
    // does not reach the next.
    data::setStatementFault({});
}

void Seams::answerNext(int answer) { state().answers.push_back(answer); }
void Seams::whileNextMessage(std::function<void(const QString &)> callback)
{
    state().whileMessage = std::move(callback);
}
int Seams::pendingAnswers() { return int(state().answers.size()); }
QList<ShownMessage> Seams::messages() { return state().messages; }
ShownMessage Seams::lastMessage()
{
    return state().messages.isEmpty() ? ShownMessage{} : state().messages.last();
}
void Seams::clearMessages() { state().messages.clear(); }
void Seams::onNextModal(std::function<void(QDialog *)> callback) { state().modals.push_back(std::move(callback)); }
int Seams::pendingModals() { return int(state().modals.size()); }
QStringList Seams::failures() { return state().failures; }
QStringList Seams::modalsAfterWrite() { return state().modalsAfterWrite; }

// A window that waits for a person while the action's transaction is open
// keeps its row locks from every other workstation meanwhile.
static void noteIfActionHasWritten(const QString &title)
{
    // A window is listed only when the action's connection exists and has an open transaction.
    const data::Connection *c = actionConnection();
    if (!c || !c->inTransaction())
        return;
    state().modalsAfterWrite.append(title);
    qWarning("modal window \"%s\" opened after its action wrote (the transaction holds its locks meanwhile)",
             qPrintable(title));
}

int Seams::recordMessage(const QString &text, const QString &title, int flags)
{
    auto &s = state();
    // The entry reads "title: text", so modalsAfterWrite names which message opened.
    noteIfActionHasWritten(title + QStringLiteral(": ") + text);
    // What happens elsewhere while a person reads the box.
    if (auto meanwhile = std::exchange(s.whileMessage, nullptr))
        meanwhile(text);
    int answer = idOk;
    // OK-only boxes answer idOk without touching the queue, so a queued answer waits for the next
    // real question.
    if ((flags & 0x0F) != mb::Ok) {
        if (s.answers.empty()) {
            s.failures.append(QStringLiteral("unanswered question: %1 [%2]").arg(text, title));
            // A missing answer becomes the close answer, e.g. No for a Yes/No box, and the failure
            // remains for the test to see.
            answer = defaultAnswer(flags);
        } else {
            answer = s.answers.front();
            s.answers.pop_front();
            if (!answerFits(answer, flags)) {
                s.failures.append(QStringLiteral("answer %1 does not fit the question: %2").arg(answer).arg(text));
                answer = defaultAnswer(flags);
            }
        }
    }
    // Every box is recorded, OK-only ones included, together with the answer it gave.
    s.messages.append({text, title, flags, answer});
    return answer;
}

void Seams::prepareModal(QDialog *dialog)
{
    auto &s = state();
    noteIfActionHasWritten(dialog->windowTitle());
    // The timer uses the dialog as its context, so it does not fire after the dialog is deleted. d
    // still guards against deletion inside the callback.
    QPointer<QDialog> d = dialog;
    if (s.modals.empty()) {
        s.failures.append(QStringLiteral("window opened with nothing to drive it: %1").arg(dialog->windowTitle()));
        // A zero-delay timer runs inside the dialog's modal loop once that loop starts, so reject
        // ends the loop and the test does not hang.
        QTimer::singleShot(0, dialog, [d] { if (d) d->reject(); });
        return;
    }
    // Taken from the queue now rather than inside the timer, so a window that the callback opens
    // takes the next callback.
    auto callback = std::move(s.modals.front());
    s.modals.pop_front();
    // Runs once the dialog's own modal loop processes events.
    QTimer::singleShot(0, dialog, [d, callback = std::move(callback)] {
        if (!d)
            return;
        callback(d);
        // d is checked again because the callback may have closed and deleted the dialog.
        if (d && d->isVisible()) {
            state().failures.append(QStringLiteral("window left open by the test: %1").arg(d->windowTitle()));
            d->reject();
        }
    });
}

// --- finders ---------------------------------------------------------------

static bool seenByUser(QWidget *w)
{
    // isVisibleTo covers the ancestors up to the window, and isHidden adds the widget's own
    // explicit hide.
    return w->isVisibleTo(w->window()) && !w->isHidden();
}

// Returns the first visible match in findChildren order, else the first hidden match; a null root
// gives nullptr.
template <class T, class Pred> static T *findPreferVisible(QWidget *root, Pred pred)
{
    if (!root)
        return nullptr;
    T *hidden = nullptr;
    const auto all = root->findChildren<T *>();
    for (T *w : all) {
        if (!pred(w))
            continue;
        if (seenByUser(w))
            return w;
        if (!hidden)
            hidden = w;
    }
    return hidden;
}

QAbstractButton *findButton(QWidget *root, const QString &caption)
{
    // The query and each button text both pass through plainCaption, so both sides are normalised
    // the same way.
    const QString want = plainCaption(caption);
    return findPreferVisible<QAbstractButton>(root, [&](QAbstractButton *b) {
        return plainCaption(b->text()) == want;
    });
}

static QString accessibleNameOf(QWidget *w)
{
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w))
        return iface->text(QAccessible::Name);
    return w->accessibleName();
}

QWidget *findByLabel(QWidget *root, const QString &labelText)
{
    const QString want = plainCaption(labelText);
    QLabel *label = findPreferVisible<QLabel>(root, [&](QLabel *l) {
        // Only labels with a buddy count, so the control named by the label is returned, never a
        // bare caption of the same text.
        return l->buddy() && plainCaption(l->text()) == want;
    });
    if (label)
        return label->buddy();
    return findByAccessibleName(root, want);
}

QWidget *findByAccessibleName(QWidget *root, const QString &name)
{
    return findPreferVisible<QWidget>(root, [&](QWidget *w) {
        // A label that names a box stands for the box, not for itself.
        if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy())
            return false;
        return plainCaption(accessibleNameOf(w)) == plainCaption(name);
    });
}

QWidget *findWindow(const QString &title)
{
    const auto tops = QApplication::topLevelWidgets();
    // Needs the exact title, without the caption normalisation that the other finders use.
    for (QWidget *w : tops)
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// --- acting ----------------------------------------------------------------

bool click(QAbstractButton *button)
{
    // Each refusal is also added to failures(), so the test reports it even if the return value is
    // ignored.
    if (!button) {
        state().failures.append(QStringLiteral("click: no such button"));
        return false;
    }
    if (!button->isEnabled() || !seenByUser(button)) {
        state().failures.append(QStringLiteral("click: button \"%1\" is hidden or disabled").arg(button->text()));
        return false;
    }
    button->click();
    return true;
}

// Both cases of a letter give the same key code, and the case travels in the event's text.
// Example: 'b' gives Key_A + 1, Key_B. Other characters, Cyrillic among them, give Key_unknown
// with their text.
static int keyForChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return Qt::Key_0 + (u - u'0');
    if (u >= u'a' && u <= u'z') return Qt::Key_A + (u - u'a');
    if (u >= u'A' && u <= u'Z') return Qt::Key_A + (u - u'A');
    switch (u) {
    case u',': return Qt::Key_Comma;
    case u'.': return Qt::Key_Period;
    case u' ': return Qt::Key_Space;
    case u'-': return Qt::Key_Minus;
    case u'+': return Qt::Key_Plus;
    case u'\b': return Qt::Key_Backspace;
    default: return Qt::Key_unknown;
    }
}

void pressKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (!widget)
        return;
    // sendEvent delivers each event at once, so the widget's filters finish with one key before
    // the next is sent.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

void typeInto(QLineEdit *edit, const QString &text, bool clearFirst)
{
    if (!edit)
        return;
    if (clearFirst) {
        // Select-all followed by Backspace empties the box the way a person would, so filters see
        // the deletion. clear() follows when text still remains.
        edit->selectAll();
        pressKey(edit, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        if (!edit->text().isEmpty())
            edit->clear();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\b') {
            pressKey(edit, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // A character outside the BMP arrives as one key event, as a
            // keyboard or an input method sends it.
            pressKey(edit, Qt::Key_unknown, Qt::NoModifier, text.mid(i, 2));
            ++i;
        } else {
            pressKey(edit, keyForChar(c), Qt::NoModifier, QString(c));
        }
    }
}

} // namespace platform
