// The command line: the answers to --help and --version, and what is refused.
#include "app/commandline.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/version.hpp"

namespace {

// Returns everything in the stream from its start, wherever the last write left the position. The
// rewind is also needed because C requires a repositioning between writing to and reading from the
// same stream.
std::string contents(std::FILE* f) {
    std::string text;
    std::rewind(f);
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
}

TEST(CommandLine, AnswersHelpAndVersionAndRefusesAnythingElse) {
    struct Case {
        std::vector<const char*> args;
        int status;                             // -1: the program runs
        const char* out;                        // what stdout starts with
        const char* err;                        // the whole of stderr
        std::vector<const char*> mentions = {}; // what stdout says somewhere
    };
    const std::vector<const char*> help = {"left click", "right click", "arrow keys", "Space",
                                           "Backspace",  "--help",      "--version"};
    // Must outlive the cases, which keep pointers into it through c_str().
    const std::string version = std::string("danglewick ") + programversion + "\n";
    const Case cases[] = {
        {{}, -1, "", ""},
        {{"--help"}, 0, "Usage: danglewick [-h | --help | -V | --version]\n", "", help},
        {{"-h"}, 0, "Usage: ", "", help},
        {{"--version"}, 0, version.c_str(), ""},
        {{"-V"}, 0, version.c_str(), ""},
        {{"-V", "--help"}, 0, "Usage: ", "", help},
        {{"-v"}, 2, "", "danglewick: unknown option '-v'; try 'danglewick --help'\n"},
        {{"-hV"}, 2, "", "danglewick: unknown option '-hV'; try 'danglewick --help'\n"},
        {{"--help", "--fullscreen"},
         2,
         "",
         "danglewick: unknown option '--fullscreen'; try 'danglewick --help'\n"},
        {{"rope.txt"},
         2,
         "",
         "danglewick: unexpected argument 'rope.txt'; try 'danglewick --help'\n"},
        {{""}, 2, "", "danglewick: unexpected argument ''; try 'danglewick --help'\n"},
    };
    for (const Case& c : cases) {
        // No null pointer follows the last argument, so the count passed with the array is its
        // only bound.
        std::vector<const char*> argv = {"danglewick"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Copied to strings so that a failure prints the arguments without pointer values.
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(argv.begin(), argv.end())));
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        const auto status = HandleCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
        EXPECT_EQ(status.value_or(-1), c.status);
        const std::string said = contents(out);
        // Compares only a prefix: an empty c.out matches any output, which is why non-zero
        // statuses get a stricter check below. If the output is shorter than c.out, substr returns
        // what there is and the comparison fails.
        EXPECT_EQ(said.substr(0, std::string(c.out).size()), c.out);
        for (const char* words : c.mentions)
            EXPECT_NE(said.find(words), std::string::npos) << words;
        // Covers both -1, where the program goes on to run, and 2, a refusal.
        if (c.status != 0) {
            EXPECT_EQ(said, "") << "only an answer goes to stdout";
        }
        EXPECT_EQ(contents(err), c.err);
        std::fclose(out);
        std::fclose(err);
    }
}

TEST(CommandLine, AnAnswerThatCannotBeWrittenSaysWhy) {
    // A stream that takes no writing, on any system: an empty file opened for reading.
    const std::filesystem::path readonly =
        std::filesystem::temp_directory_path() / "danglewick_commandline_test_readonly";
    // Mode "w" creates the file or empties an old one, so that the "r" opens below find it.
    if (std::FILE* f = std::fopen(readonly.string().c_str(), "w")) std::fclose(f);
    for (const char* arg : {"--help", "-V"}) {
        std::FILE* out = std::fopen(readonly.string().c_str(), "r");
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        const char* argv[] = {"danglewick", arg};
        // Status 1 sets a failed write apart from 2, a refused argument.
        EXPECT_EQ(HandleCommandLine(2, argv, out, err).value_or(-1), 1) << arg;
        const std::string said = contents(err);
        const std::string what = arg == std::string("--help") ? "help" : "version";
        // rfind from position 0 can match only at the start; the reason after the colon is left
        // unchecked.
        EXPECT_EQ(said.rfind("danglewick: cannot write the " + what + ": ", 0), 0u) << said;
        // The first newline must be the last character. With empty text both sides would equal
        // npos, so it is the check above that rules this out.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
        std::fclose(out);
        std::fclose(err);
    }
    // With an error code, a failed removal does not throw and so cannot fail the test.
    std::error_code ignored;
    std::filesystem::remove(readonly, ignored);
}

} // namespace
