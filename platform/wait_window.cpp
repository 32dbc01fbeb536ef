/*
 * Shows a modal wait window while the data layer's WaitControl reports an unfinished wait.
 * installWaitWindow registers a hook with the data layer; when no QApplication is running, the
 * hook polls the control every kTickMs instead of showing anything. The dialog polls the same
 * control on a timer, refreshing the connecting text and the elapsed seconds, and accepts itself
 * once the wait is finished, which ends exec in showWaitWindow. g_current names the dialog while
 * exec runs.
 */
#include "platform/wait_window.h"

#include "data/connection.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace platform {

namespace {

const QString kTitle = QStringLiteral("Ожидание базы данных…");
// Both the dialog's refresh timer and the windowless polling loop use this period.
constexpr int kTickMs = 15;

// A QPointer, so a destroyed dialog reads back as null.
QPointer<QDialog> g_current;

// Closes only when the wait is over: Esc and the close box ask to cancel.
class WaitDialog final : public QDialog {
public:
    explicit WaitDialog(data::WaitControl &wait, QWidget *parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
          m_wait(wait)
    {
        setWindowTitle(kTitle);
        setWindowModality(Qt::ApplicationModal);
        m_what = new QLabel(kTitle, this);
        m_elapsed = new QLabel(this);
        m_elapsed->setAccessibleName(QStringLiteral("Прошло"));
        m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
        // Keeps Enter from pressing the cancel button.
        m_cancel->setAutoDefault(false);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(m_cancel);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_what);
        layout->addWidget(m_elapsed);
        layout->addLayout(buttons);
        setMinimumWidth(340);
        connect(m_cancel, &QPushButton::clicked, this, [this] { askCancel(); });
        m_tick.setInterval(kTickMs);
        connect(&m_tick, &QTimer::timeout, this, [this] { update(); });
        m_tick.start();
        showState();
    }

    // Since QDialog::reject is never called, exec can only end through accept in update.
    void reject() override { askCancel(); }

private:
    void askCancel()
    {
        m_wait.cancel();
        // The button stays disabled, so a second cancel request is never sent; the window remains
        // open until the wait finishes.
        m_cancel->setEnabled(false);
        m_cancel->setText(QStringLiteral("Отменяется…"));
    }

    void update()
    {
        if (m_wait.finished()) {
            m_tick.stop();
            accept();
            return;
        }
        showState();
    }

    void showState()
    {
        m_what->setText(m_wait.connecting() ? QStringLiteral("Подключение к серверу базы данных…") : kTitle);
        // Example: 1500 ms shows as 1,5, with the Russian locale's decimal comma.
        const double seconds = double(m_wait.elapsedMs()) / 1000.0;
        m_elapsed->setText(QStringLiteral("Прошло: %1 с")
                               .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(seconds, 'f', 1)));
    }

    data::WaitControl &m_wait;
    QLabel *m_what;
    QLabel *m_elapsed;
    QPushButton *m_cancel;
    QTimer m_tick;
};

void showWaitWindow(data::WaitControl &wait)
{
    // An open modal form is preferred as the parent, so the wait window stacks over it; the parent
    // may still be null.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    WaitDialog dialog(wait, parent);
    g_current = &dialog;
    // A wait that ended while the window was being built needs no window.
    if (!wait.finished()) dialog.exec();
    g_current = nullptr;
}

} // namespace

void installWaitWindow()
{
    data::setWaitHook([](data::WaitControl &wait) {
        // Without a running application (a tool, a test without windows)
        // the statement just waits.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            while (!wait.finished()) QThread::msleep(kTickMs);
            return;
        }
        showWaitWindow(wait);
    });
}

QDialog *currentWaitWindow() { return g_current.data(); }

} // namespace platform
