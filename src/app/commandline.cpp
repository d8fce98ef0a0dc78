#include "app/commandline.hpp"

#include <string_view>

#include "app/version.hpp"

namespace {
constexpr const char* usage = R"(Usage: danglewick [--help | --version]

An orange rope hangs from the mouse pointer in a 512 x 512 window and swings
under gravity.

  move the pointer   the rope follows
  left click         hang a new 4-segment branch from the rope's tail
  right click        take the oldest branch away
  close the window   quit

Options:
  --help      show this help and exit
  --version   show the version and exit
)";
} // namespace

std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err) {
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else {
            const char* what = arg.starts_with('-') ? "unknown option" : "unexpected argument";
            std::fprintf(err, "danglewick: %s '%s'; try 'danglewick --help'\n", what, argv[i]);
            return usageerror;
        }
    }
    if (help) {
        std::fputs(usage, out);
    } else if (version) {
        std::fprintf(out, "danglewick %s\n", programversion);
    } else {
        return std::nullopt;
    }
    return std::fflush(out) == 0 ? 0 : 1;
}
