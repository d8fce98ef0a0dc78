// The program's command line: `--help` and `--version` answer and end the run; there is nothing
// to configure, so any other argument is a usage error.
#pragma once

#include <cstdio>
#include <optional>

/// Exit status for a command line the program does not accept.
inline constexpr int usageerror = 2;

/// Reads argv[1..argc). Returns the exit status when the command line ends the run: 0 after
/// printing the usage (`-h`, `--help`) or the version line (`-V`, `--version`) to `out`, 1 after
/// one line on `err` when that cannot be written, `usageerror` after one line on `err` naming
/// the first argument it does not know. Returns nothing when there are
/// no arguments and the program should run.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err);
