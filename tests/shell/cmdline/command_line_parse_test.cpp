#include "shell/command_line_parse.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *line;
    bool valid;
    bool sending;
    bool ascii;
    const char *host;
    const char *path;
    const char *local;
    const char *base;
};

void PrintTo(const Case &c, std::ostream *os) { *os << '"' << c.line << '"'; }

class CommandLineForms : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineForms, SplitIntoHostPathAndLocalName)
{
    const Case &c = GetParam();
    const CommandLineRequest r = ParseCommandLineRequest(c.line);
    ASSERT_EQ(r.valid, c.valid) << r.error;
    if (!c.valid)
        return;
    EXPECT_EQ(r.sending, c.sending);
    EXPECT_EQ(r.ascii, c.ascii);
    EXPECT_EQ(r.hostPart, c.host);
    EXPECT_EQ(r.remotePath, c.path);
    EXPECT_EQ(r.localName, c.local);
    EXPECT_EQ(r.remoteBase, c.base);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineForms,
    ::testing::Values(
        Case{"server1:/pub/readme.txt", true, false, false, "server1", "/pub/readme.txt", "", "readme.txt"},
        Case{"ftp://server1/pub/readme.txt", true, false, false, "server1", "pub/readme.txt", "", "readme.txt"},
        Case{"file://server1/pub/a", true, false, false, "server1", "pub/a", "", "a"},
        Case{"//server1/pub/a", true, false, false, "server1", "pub/a", "", "a"},
        Case{"//server1:/pub/a", true, false, false, "server1", "/pub/a", "", "a"},
        Case{"local:c:\\tmp\\a.zip server1:/incoming/a.zip", true, true, false, "server1", "/incoming/a.zip",
             "c:/tmp/a.zip", "a.zip"},
        Case{"local:/tmp/a.zip    server1:/in/a.zip", true, true, false, "server1", "/in/a.zip", "/tmp/a.zip",
             "a.zip"},
        Case{"server1:/pub local:c:/x", true, false, false, "server1", "/pub", "c:/x", "pub"},
        Case{"work:/data/file -ascii", true, false, true, "work", "/data/file", "", "file"},
        Case{"-ascii work:/data/file", true, false, true, "work", "/data/file", "", "file"},
        Case{"work:/data/file -asci", true, false, false, "work", "/data/file -asci", "", "file -asci"},
        Case{"host:file", true, false, false, "host", "file", "", "file"},
        Case{"host:", true, false, false, "host", "", "", ""},
        Case{"no-colon-here", false, false, false, "", "", "", ""},
        Case{"ftp://hostonly", false, false, false, "", "", "", ""},
        Case{"", false, false, false, "", "", "", ""}));

} // namespace

TEST(CommandLineErrors, SendWithoutLocalNameNamesTheProblem)
{
    const CommandLineRequest r = ParseCommandLineRequest("local: server1:/in/a");
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.error, std::string("Can't send file with no name\n") + kCommandLineSyntax);
    EXPECT_EQ(ParseCommandLineRequest("nothing").error, kCommandLineSyntax);
}
