/*
 * Maps the numeric flags of messages.h onto a QMessageBox: the low four bits pick the buttons, the
 * next four the icon, and 256 makes the second button the default. Each button is paired with its
 * answer code, and the answer returned is the one paired with the clicked button. defaultAnswer
 * supplies both the Escape button and the answer for a box closed any other way. While the test
 * seams are active, no box is built and Seams::recordMessage answers instead. Each ShowError
 * variant ends in MessageBox with an OK button and the error icon.
 */
#include "platform/messages.h"
#include "data/errors.h"
#include "platform/form.h"
#include "platform/testing.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

// Unknown button values fall to OK. Example: 36 & 0x0F = 4 is Yes/No, so closing that box answers
// No (7).
int defaultAnswer(int flags)
{
    switch (flags & 0x0F) {
    case mb::OkCancel:
    case mb::YesNoCancel:
        return idCancel;
    case mb::YesNo:
        return idNo;
    default:
        return idOk;
    }
}

int MessageBox(const QString &text, const QString &title, int flags)
{
    return MessageBox(text, title, flags, QString());
}

int MessageBox(const QString &text, const QString &title, int flags, const QString &detail)
{
    // The tests read a box's whole text, detail included.
    if (Seams::active())
        return Seams::recordMessage(detail.isEmpty() ? text : text + QStringLiteral("\n\n") + detail, title, flags);

    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    // Example: flags 52 give 52 & 0xF0 = 48, the warning icon. Values other than the four listed
    // show no icon.
    switch (flags & 0xF0) {
    case mb::IconError: box.setIcon(QMessageBox::Critical); break;
    case mb::IconQuestion: box.setIcon(QMessageBox::Question); break;
    case mb::IconWarning: box.setIcon(QMessageBox::Warning); break;
    case mb::IconInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct Choice { QString caption; QMessageBox::ButtonRole role; int answer; };
    QList<Choice> choices;
    // The order in choices matters: index 1 is the button that DefaultButton2 makes the default.
    switch (flags & 0x0F) {
    case mb::OkCancel:
        choices = {{QStringLiteral("OK"), QMessageBox::AcceptRole, idOk},
                   {QStringLiteral("Отмена"), QMessageBox::RejectRole, idCancel}};
        break;
    case mb::YesNoCancel:
        choices = {{QStringLiteral("Да"), QMessageBox::YesRole, idYes},
                   {QStringLiteral("Нет"), QMessageBox::NoRole, idNo},
                   {QStringLiteral("Отмена"), QMessageBox::RejectRole, idCancel}};
        break;
    case mb::YesNo:
        choices = {{QStringLiteral("Да"), QMessageBox::YesRole, idYes},
                   {QStringLiteral("Нет"), QMessageBox::NoRole, idNo}};
        break;
    default:
        choices = {{QStringLiteral("OK"), QMessageBox::AcceptRole, idOk}};
        break;
    }
    QList<QPair<QAbstractButton *, int>> buttons;
    for (const Choice &c : choices)
        buttons.append({box.addButton(c.caption, c.role), c.answer});
    // An OK-only box has no second button, so its first button stays the default. Example: 36 |
    // 256 = 292 makes No the answer to Enter.
    const qsizetype defaultIndex = (flags & mb::DefaultButton2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(static_cast<QPushButton *>(buttons.at(defaultIndex).first));
    // Closing without a choice gives the safe answer.
    const int fallback = defaultAnswer(flags);
    // Escape gives the same answer as closing the box, e.g. Cancel on OK/Cancel and OK on an
    // OK-only box.
    for (const auto &b : buttons)
        if (b.second == fallback)
            box.setEscapeButton(b.first);
    execModal(&box);
    // A box closed without a button click leaves clickedButton matching none of the buttons, so
    // the loop ends in the fallback.
    QAbstractButton *clicked = box.clickedButton();
    for (const auto &b : buttons)
        if (b.first == clicked)
            return b.second;
    return fallback;
}

void ShowError(const QString &message)
{
    MessageBox(message, QStringLiteral("Ошибка"), mb::Ok | mb::IconError);
}

void ShowError(const QString &message, const QString &detail)
{
    MessageBox(message, QStringLiteral("Ошибка"), mb::Ok | mb::IconError, detail);
}

void ShowError(const data::DbError &error)
{
    // An empty sentence means there is none for this error. The server's text is then shown alone;
    // otherwise the sentence is shown with the technical detail to unfold.
    const QString sentence = data::friendlySentence(error);
    if (sentence.isEmpty())
        ShowError(error.message());
    else
        ShowError(sentence, data::technicalDetail(error));
}

} // namespace platform
