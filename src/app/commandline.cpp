/*
 * Scans all arguments before printing anything, so an unknown one anywhere yields only the error
 * line, then flushes the answer so that a failed write reaches the exit status.
 */
#include "app/commandline.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "app/version.hpp"

namespace {
constexpr const char* usage = R"(Usage: danglewick [-h | --help | -V | --version]

An orange rope hangs from the mouse pointer in a 512 x 512 window and swings
under gravity.

  move the pointer   the rope follows
  left click         hang a new 4-segment branch from the rope's tail
  right click        take the oldest branch away
  arrow keys         move the rope's top by 8 pixels (the pointer takes over
                     again when it moves)
  Space, Enter       hang a branch, as a left click
  Backspace, Delete  take the oldest branch away, as a right click
  close the window   quit (or Ctrl+Q, Ctrl+W)

Options:
  -h, --help      show this help and exit
  -V, --version   show the version and exit
)";
} // namespace

std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err) {
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version" || arg == "-V") {
            version = true;
        } else {
            // A lone `-` counts as an unknown option, an empty argument as an unexpected one.
            const char* what = arg.starts_with('-') ? "unknown option" : "unexpected argument";
            std::fprintf(err, "danglewick: %s '%s'; try 'danglewick --help'\n", what, argv[i]);
            return usageerror;
        }
    }
    // Cleared so that a non-zero value below comes from the writing, not from something earlier.
    errno = 0;
    // Help wins whatever the order: `--version --help` prints only the help.
    if (help) {
        std::fputs(usage, out);
    } else if (version) {
        std::fprintf(out, "danglewick %s\n", programversion);
    } else {
        return std::nullopt;
    }
    // Buffered text may fail only at the flush; ferror also catches a write that failed before it.
    if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
    // Kept before fprintf can change errno.
    const int error = errno;
    std::fprintf(err, "danglewick: cannot write the %s: %s\n", help ? "help" : "version",
                 error ? std::strerror(error) : "write error");
    return 1;
}
