#pragma once
// The application's message box and error display.
//
// Flag values and answers are those the screens were written with:
//   buttons: 0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No
//   icons:   16 error, 32 question, 48 warning, 64 information
//   default: the first button; 256 the second
//   e.g. 16 error + OK, 36 question + Yes/No, 52 warning + Yes/No.
// Answers: OK 1, Cancel 2, Yes 6, No 7. Buttons are captioned in Russian.
//
// While the test seams are active (platform/testing.h) no dialog is shown:
// the message is recorded and the queued answer is returned.

#include <QString>

namespace data { class DbError; }

namespace platform {

namespace mb {
constexpr int Ok = 0;
constexpr int OkCancel = 1;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int IconError = 16;
constexpr int IconQuestion = 32;
constexpr int IconWarning = 48;
constexpr int IconInformation = 64;
// The second button is the default one (Enter answers it), e.g. "Нет".
constexpr int DefaultButton2 = 256;
} // namespace mb

constexpr int idOk = 1;
constexpr int idCancel = 2;
constexpr int idYes = 6;
constexpr int idNo = 7;

// Shows a modal message box over the active window and returns the answer.
// Closing the box without a choice answers Cancel where there is one, else
// No for Yes/No boxes, else OK.
int MessageBox(const QString &text, const QString &title, int flags);
// The same with a technical detail the person may unfold (empty: none).
int MessageBox(const QString &text, const QString &title, int flags, const QString &detail);

// The application's error display: the text as it stands (a driver's own
// message included), title "Ошибка", error icon, OK. Returns so that the
// program goes on.
void ShowError(const QString &message);
// The same with a technical detail under the box's "Подробности".
void ShowError(const QString &message, const QString &detail);
// A database failure: the Russian sentence for it (connection lost, data
// locked elsewhere, value too long ...), the server's text with its
// SQLSTATE as the detail; without a sentence, the server's text.
void ShowError(const data::DbError &error);

// The answer a box gives when it is closed without a choice (see above).
int defaultAnswer(int flags);

} // namespace platform
