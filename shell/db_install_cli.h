#pragma once
// The command line of the installer:
//   melvix-erp --db-install "<connection string of a superuser>" [--admin <login>] [--demo | --starter]
//              [--dump-dir <folder>]
// Runs without a window (the site's server may have no display).

#include <QString>
#include <optional>

namespace shell {

// When the arguments ask for --db-install, runs it and gives the exit code
// (0 success, 1 failure, 2 a wrong command line); otherwise nothing.
std::optional<int> runDbInstallCommand(int argc, char **argv);

// The command's usage, in Russian (also part of melvix-erp --help).
QString dbInstallUsage();

} // namespace shell
