// "--help" and "--version" answer on standard output and exit 0, with no
// display and no settings file; any other wrong command line keeps its
// syntax message.
#include "shell/program_info.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// One run of a program found in the binary directory. `expected` is searched for as a substring,
// so a row may stop before the part that varies: "ftpclient (Tessivane) 3." holds whatever follows
// the 3.
struct InfoCase {
    const char *program;
    std::vector<std::string> args;
    const char *expected; // a piece of standard output
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InfoCase; without it a failing row would be printed as raw bytes.
void PrintTo(const InfoCase &c, std::ostream *os)
{
    *os << c.program;
    for (const auto &a : c.args)
        *os << ' ' << a;
}

class InfoOptions : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoOptions, PrintToStandardOutputAndExitZero)
{
    const InfoCase &c = GetParam();
    // A fresh directory for each row, which is what lets the emptiness check at the end blame this
    // run alone.
    TempDir dir;
    std::vector<std::string> argv{(BinaryDir() / c.program).string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgramCapture(argv, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
    // Fatal, because back() on an empty string is undefined.
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    // Nothing was read or written beside it: no settings file, no page.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, InfoOptions,
    ::testing::Values(InfoCase{"ftpclient", {"--help"}, "Usage: ftpclient [-i INIFILE] [-p PROFILE]\n"},
                      InfoCase{"ftpclient", {"--version"}, "ftpclient (Tessivane) 3."},
                      InfoCase{"ftpclient", {"srv:/x", "--help"}, "--version   show the version"},
                      InfoCase{"trackpage", {"--help"}, "Usage: trackpage BASE1 BASE2"},
                      InfoCase{"trackpage", {"--version"}, "trackpage (Tessivane) 3."},
                      InfoCase{"trackpage", {"a", "b", "--version"}, "trackpage (Tessivane)"}));

TEST(InfoOptions, BothProgramsShowTheAboutBoxVersion)
{
    TempDir dir;
    const std::string client = RunProgramCapture({(BinaryDir() / "ftpclient").string(), "--version"}, dir.path()).out;
    const std::string page = RunProgramCapture({(BinaryDir() / "trackpage").string(), "--version"}, dir.path()).out;
    // Cutting the 10 characters of "trackpage " leaves the shared tail, which must equal the
    // client's after its own name. substr throws if the page program printed fewer than 10
    // characters.
    EXPECT_EQ(client, "ftpclient " + page.substr(std::string("trackpage ").size()));
    EXPECT_EQ(ProgramInfoAnswer({"--version"}).value_or(""), client);
}

TEST(InfoOptions, OtherCommandLinesAreNotAnswered)
{
    // Near misses: one dash, a longer word, and the option's text inside another argument must not
    // count as the option.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {}, {"srv:/pub/x"}, {"-help"}, {"--helpme"}, {"local:--help", "srv:/x"}, {"-i", "--versions"}})
        EXPECT_FALSE(ProgramInfoAnswer(args).has_value()) << args.size();
}

} // namespace
