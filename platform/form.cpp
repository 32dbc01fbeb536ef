/*
 * Provides TForm, a fixed-size dialog base for the screens. ShowModal records the opener, pushes
 * the form on a process-wide stack of modal forms, runs the loop through execModal and afterwards
 * runs the opener's FormActivate. Every way of closing ends in done, which runs FormClose once as
 * an action. The first non-spontaneous show fixes the size, and each such show places the window
 * and runs FormShow and then FormActivate. Enter and Esc are routed to the default and cancel
 * buttons.
 */
#include "platform/form.h"
#include "platform/access.h"
#include "platform/action.h"
#include "platform/testing.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

static void initPlatformResources()
{
    // The resources live in a static library: make sure they are linked in.
    static const bool once = [] { Q_INIT_RESOURCE(resources); return true; }();
    Q_UNUSED(once);
}

namespace platform {

namespace {
// Entries are QPointers, so a destroyed form leaves a null entry instead of a dangling pointer.
// The static is built on first use.
QList<QPointer<TForm>> &modalStack()
{
    static QList<QPointer<TForm>> stack;
    return stack;
}
} // namespace

TForm::TForm(QWidget *parent)
    : QDialog(parent)
{
    initPlatformResources();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon(QStringLiteral(":/Icon_1")));
    setSizeGripEnabled(false);
}

TForm::~TForm()
{
    // Removing the entry here means the stack never keeps one for a destroyed form.
    modalStack().removeAll(this);
}

TForm *TForm::activeModalForm()
{
    auto &stack = modalStack();
    // The search walks down from the top and skips null entries: for a stack [A, null] it returns
    // A.
    for (int i = stack.size() - 1; i >= 0; --i)
        if (stack[i])
            return stack[i];
    return nullptr;
}

int TForm::ShowModal()
{
    // A second call on a form that is already shown returns mrCancel without running a loop.
    if (isVisible()) {
        qWarning("TForm::ShowModal: %s is already shown", qPrintable(windowTitle()));
        return mrCancel;
    }
    // The opener is read before this form is pushed, so the result is the previous top and never
    // this form.
    m_opener = activeModalForm();
    if (!m_opener) {
        // Opened from a screen shown without a modal loop of its own.
        if (auto *active = qobject_cast<TForm *>(QApplication::activeWindow()); active && active != this)
            m_opener = active;
    }
    modalStack().append(this);
    setResult(mrNone);
    const int r = execModal(this);
    modalStack().removeAll(this);
    // The opener is copied before m_opener is cleared. The lambda checks the copy again because
    // the opener may be destroyed before the action runs.
    QPointer<TForm> opener = m_opener;
    m_opener = nullptr;
    // The opener becomes the active window again: its activation runs, as
    // it did when the modal screen was closed by the user.
    if (opener && opener->isVisible())
        runAction([opener] { if (opener) opener->FormActivate(); });
    return r;
}

void TForm::setModalResult(int result)
{
    // mrNone leaves the form open.
    if (result != mrNone)
        done(result);
}

void TForm::closeOn(QPushButton *button)
{
    // Closing is no database action: the screen's FormClose runs as one.
    connect(button, &QPushButton::clicked, this, [this] { Close(); });
}

void TForm::Close()
{
    done(mrCancel);
}

void TForm::accept()
{
    done(mrOk);
}

void TForm::reject()
{
    done(mrCancel);
}

void TForm::done(int result)
{
    // m_closing stops FormClose from running twice when FormClose itself closes the form. A hidden
    // form skips FormClose and only finishes QDialog::done.
    if (isVisible() && !m_closing) {
        m_closing = true;
        runAction([this] { FormClose(); });
        m_closing = false;
    }
    QDialog::done(result);
}

void TForm::setCancelButton(QPushButton *button)
{
    m_cancel = button;
}

void TForm::setDefaultButton(QPushButton *button)
{
    // The previous default button is cleared first, so only one button stays default.
    if (m_default && m_default != button)
        m_default->setDefault(false);
    m_default = button;
    if (button)
        button->setDefault(true);
}

QMenuBar *TForm::menuBar()
{
    // The menu bar is made once. A form without a layout gets a vertical layout with no margins to
    // hold it.
    if (!m_menuBar) {
        m_menuBar = new QMenuBar(this);
        m_menuBar->setObjectName(QStringLiteral("MainMenu"));
        m_menuBar->setNativeMenuBar(false);
        QLayout *l = layout();
        if (!l) {
            l = new QVBoxLayout(this);
            l->setContentsMargins(0, 0, 0, 0);
        }
        l->setMenuBar(m_menuBar);
    }
    return m_menuBar;
}

void TForm::firstShowSetup()
{
    m_setupDone = true;
    applyAccessibleNames(this);
    if (QLayout *l = layout())
        l->activate();
    // Size 300×200 with a minimum hint of 320×180 gives a fixed size of 320×200.
    const QSize s = size().expandedTo(minimumSizeHint());
    setFixedSize(s);
}

void TForm::placeWindow()
{
    if (m_position == Position::AsDesigned)
        return;
    QRect area;
    QWidget *over = nullptr;
    if (m_position == Position::OpenerCenter) {
        // OpenerCenter centres the form over the opener, or else over the parent's window. A
        // hidden one is dropped and the screen is used instead.
        over = m_opener ? static_cast<QWidget *>(m_opener.data()) : nullptr;
        if (!over && parentWidget())
            over = parentWidget()->window();
        if (over && !over->isVisible())
            over = nullptr;
    }
    if (over) {
        area = over->frameGeometry();
    } else {
        QScreen *s = over ? over->screen() : nullptr;
        // The opener's screen comes first, then the primary screen. Without any screen the window
        // stays where it is.
        if (!s && m_opener)
            s = m_opener->screen();
        if (!s)
            s = QGuiApplication::primaryScreen();
        if (!s)
            return;
        area = s->availableGeometry();
    }
    const QSize frame = frameGeometry().size().expandedTo(size());
    QPoint topLeft = area.center() - QPoint(frame.width() / 2, frame.height() / 2);
    if (QScreen *s = QGuiApplication::screenAt(area.center()); s) {
        const QRect avail = s->availableGeometry();
        // On a screen from 0 to 1919 with a frame 800 wide, x is clamped to 0…1119. qMax pins a
        // window wider than the screen to its left edge.
        topLeft.setX(qBound(avail.left(), topLeft.x(), qMax(avail.left(), avail.right() - frame.width())));
        topLeft.setY(qBound(avail.top(), topLeft.y(), qMax(avail.top(), avail.bottom() - frame.height())));
    }
    move(topLeft);
}

void TForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows, which come from the window system, skip setup, placement and the FormShow
    // and FormActivate handlers.
    if (event->spontaneous())
        return;
    if (!m_setupDone)
        firstShowSetup();
    placeWindow();
    runAction([this] { FormShow(); });
    runAction([this] { FormActivate(); });
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is masked off so that keypad Enter counts as an unmodified Enter.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // A focused push button takes Enter itself; otherwise the
            // default button, also while a box has the focus.
            if (auto *pb = qobject_cast<QPushButton *>(focusWidget());
                pb && pb->isEnabled() && pb->isVisible()) {
                pb->click();
                return;
            }
            if (m_default && m_default->isEnabled() && m_default->isVisible()) {
                m_default->click();
                return;
            }
            // An ignored event passes on to the parent widget.
            event->ignore();
            return;
        }
        case Qt::Key_Escape:
            if (m_cancel && m_cancel->isEnabled() && m_cancel->isVisible()) {
                m_cancel->click();
                return;
            }
            // Without a cancel button Esc does nothing (no silent close).
            event->ignore();
            return;
        default:
            break;
        }
    }
    // All other keys, and any key pressed with a modifier, get QDialog's handling.
    QDialog::keyPressEvent(event);
}

void TForm::closeEvent(QCloseEvent *event)
{
    // The close box: the screen ends with mrCancel.
    QDialog::closeEvent(event);
}

int execModal(QDialog *dialog)
{
    if (!dialog)
        return mrNone;
    // The test seams prepare the dialog only while they are active, before the real exec runs.
    if (Seams::active())
        Seams::prepareModal(dialog);
    return dialog->exec();
}

} // namespace platform
