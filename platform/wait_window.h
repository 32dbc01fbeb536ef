#pragma once
// The wait window: what a person sees while the database keeps them
// waiting.
//
// A statement (or a connection attempt) that has not answered within
// data::waitDelayMs() opens a small modal window over the program:
// "Ожидание базы данных…" (or "Данные заняты другим рабочим местом" while
// the statement waits for another workstation's lock), the time waited so
// far, and "Отмена". The other windows keep painting but take no input.
// "Отмена" (or Esc, or closing the window) cancels the statement on the
// server; the action then fails, is rolled back whole and says so, and the
// screen keeps what was typed.

class QDialog;

namespace platform {

// Registers the wait window as the data layer's wait hook.
void installWaitWindow();
// The wait window while one is shown (tests find it here or by its title).
QDialog *currentWaitWindow();

} // namespace platform
