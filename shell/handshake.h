#pragma once
// The build-version handshake: the database remembers the newest client
// build that connected (table ver) and refuses older builds. The same
// exchange fetches the decimal separator statements use.

namespace shell {

enum class HandshakeResult { Continue, Refused };

// Runs one handshake over DataModule6: stores the program's stamp in Form1
// (when it exists), copies ver.delim into SqlDecimalSeparator, has the
// database stamp a newer build into ver (function ver_stamp), and refuses
// when the database has seen a newer build: the login window's 5.5-second
// timer is started, the message is shown and the program ends. Without a
// connection (the login window before a login connects) it only stores the
// stamp.
HandshakeResult runHandshake();

} // namespace shell
