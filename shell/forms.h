#pragma once
// Creation of every window at start-up, once, in the fixed order; the menu
// entries are wired to the screens as they are created.

namespace shell {

// Creates the main window (which creates the data module and the login
// window), shows the login window, then creates the other screens.
// Returns false when the program has already ended (no connection).
bool createForms();

} // namespace shell
