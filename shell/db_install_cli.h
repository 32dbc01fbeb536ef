#pragma once
// The command line of the installer:
//   melvix-erp --db-install "<connection string of a superuser>" [--admin <login>] [--demo] [--dump-dir <folder>]
// Runs without a window (the site's server may have no display).

#include <optional>

namespace shell {

// When the arguments ask for --db-install, runs it and gives the exit code
// (0 success, 1 failure, 2 a wrong command line); otherwise nothing.
std::optional<int> runDbInstallCommand(int argc, char **argv);

} // namespace shell
