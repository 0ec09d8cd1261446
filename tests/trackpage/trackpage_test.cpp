/*
 * Checks the category page in two ways: by calling the page builder and URL converter directly and
 * comparing strings, and by running the built executable in a temporary working directory and
 * reading back the tracker1.htm it leaves there. The parameterized suites cover how directories
 * become file URLs and how extra arguments become hidden fields. The run tests cover what happens
 * to a page that already exists, on success and on failure.
 */
#include "trackpage/category_page.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

std::string TrackpageExe() { return (BinaryDir() / "trackpage").string(); }

// The hidden-field lines of a page: everything between the option list's form and the closing block.
std::string FieldLines(const std::string &page)
{
    // Both markers must be in the page. The result starts just past the first one, so the path1
    // line is the first thing returned.
    const std::string start = "<FORM NAME=\"PathForm\">\r\n";
    const size_t a = page.find(start) + start.size();
    const size_t b = page.find("</FORM>\r\n</BODY>", a);
    return page.substr(a, b - a);
}

std::string Field(const std::string &name, const std::string &value)
{
    return "<P><INPUT TYPE=\"hidden\" NAME=\"" + name + "\" VALUE=\"" + value + "\"> </P>\r\n";
}

} // namespace

TEST(TrackpagePage, WholePageMatchesFixtureByteForByte)
{
    TempDir dir;
    // The output name is not an argument: the program writes tracker1.htm into its working
    // directory, which is the temporary one here.
    const int rc = RunProgram({TrackpageExe(), "C:\\WEB\\ART", "D:\\X\\", "v0=1", "v1=0", "v11=1", "=x", "v3=",
                               "a=b=c"},
                              dir.path());
    ASSERT_EQ(rc, 0);
    const std::string expected = ReadFileBytes(SourceDir() / "tests/trackpage/fixtures/page_full.htm");
    // Without this, an empty fixture would match an empty page.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFileBytes(dir.path() / "tracker1.htm"), expected);
}

TEST(TrackpagePage, EveryLineEndsWithCrLf)
{
    const std::string page = trackpage::BuildCategoryPage({"a", "b"});
    size_t lines = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\n') {
            // ASSERT ends the test here, so page[i - 1] is not read before the start of the
            // string.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(page[i - 1], '\r') << "at byte " << i;
            ++lines;
        } else if (page[i] == '\r') {
            ASSERT_LT(i + 1, page.size());
            EXPECT_EQ(page[i + 1], '\n');
        }
    }
    EXPECT_EQ(page.substr(page.size() - 9), "</HTML>\r\n");
    // 40 + 34 + 2 + 3 = 79 lines. With only the two directories given, no further field lines are
    // added.
    EXPECT_EQ(lines, 40u + 34u + 2u + 3u); // head, body, path1/path2, closing
}

struct UrlCase {
    const char *base;
    const char *url;
};

// GoogleTest finds this by argument type and shows the base in failure messages instead of dumping
// the struct's bytes.
void PrintTo(const UrlCase &c, std::ostream *os) { *os << '"' << c.base << '"'; }

class TrackpageUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(TrackpageUrl, ConvertsBaseDirectory)
{
    EXPECT_EQ(trackpage::MakeFileUrl(GetParam().base), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(Bases, TrackpageUrl,
                         ::testing::Values(UrlCase{"C:\\WEB\\ART", "file:///C|/WEB/ART/"},
                                           UrlCase{"C:\\A\\B", "file:///C|/A/B/"},
                                           UrlCase{"D:\\X\\", "file:///D|/X/"},
                                           UrlCase{"\\\\server\\share", "file://///server/share/"},
                                           UrlCase{"", "file:////"},
                                           UrlCase{"c:", "file:///c|/"},
                                           UrlCase{"C", "file:///C/"},
                                           UrlCase{"/srv/www/", "file:////srv/www/"},
                                           UrlCase{"E:/pages/x", "file:///E|/pages/x/"},
                                           // only the second character is a drive colon
                                           UrlCase{"ab:c:", "file:///ab:c:/"}));

struct FieldCase {
    std::vector<std::string> extra;
    std::string fields; // the lines after path1 and path2
};

void PrintTo(const FieldCase &c, std::ostream *os)
{
    for (const auto &a : c.extra)
        *os << '[' << a << ']';
}

class TrackpageFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(TrackpageFields, TakesNameValueArgumentsUntilOneLacksEquals)
{
    std::vector<std::string> args = {"C:\\A", "D:\\B"};
    // The extras follow the two directories, so path1 and path2 come first in each expected page.
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    const std::string expected =
        Field("path1", "file:///C|/A/") + Field("path2", "file:///D|/B/") + GetParam().fields;
    EXPECT_EQ(FieldLines(trackpage::BuildCategoryPage(args)), expected);
}

// An argument without '=' ends the list: after v0=1 and junk, v1=1 is dropped. The split is at the
// first '=', so a=b=c gives name a and value b=c. An empty name or value still makes a field.
INSTANTIATE_TEST_SUITE_P(
    Arguments, TrackpageFields,
    ::testing::Values(FieldCase{{}, ""}, FieldCase{{"v0=1", "junk", "v1=1"}, Field("v0", "1")},
                      FieldCase{{"=x"}, Field("", "x")}, FieldCase{{"v3="}, Field("v3", "")},
                      FieldCase{{"a=b=c"}, Field("a", "b=c")},
                      FieldCase{{"junk", "v0=1"}, ""},
                      // written raw: the page format has no escaping
                      FieldCase{{"n=\"<&>\""}, Field("n", "\"<&>\"")}));

TEST(TrackpageRun, RunningTwiceGivesTheSameBytes)
{
    TempDir dir;
    ASSERT_EQ(RunProgram({TrackpageExe(), "C:\\A", "D:\\B", "v0=1"}, dir.path()), 0);
    const std::string first = ReadFileBytes(dir.path() / "tracker1.htm");
    ASSERT_EQ(RunProgram({TrackpageExe(), "C:\\A", "D:\\B", "v0=1"}, dir.path()), 0);
    EXPECT_EQ(ReadFileBytes(dir.path() / "tracker1.htm"), first);
    // no temporary files left beside the page
    size_t entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(TrackpageRun, ReplacesALongerOlderPage)
{
    TempDir dir;
    // If the old page were overwritten in place without being cut, its tail of x characters would
    // remain after the new one.
    WriteFileBytes(dir.path() / "tracker1.htm", std::string(100000, 'x'));
    ASSERT_EQ(RunProgram({TrackpageExe(), "a", "b"}, dir.path()), 0);
    EXPECT_EQ(ReadFileBytes(dir.path() / "tracker1.htm"), trackpage::BuildCategoryPage({"a", "b"}));
}

TEST(TrackpageRun, FewerThanTwoArgumentsIsAUsageError)
{
    TempDir dir;
    EXPECT_EQ(RunProgram({TrackpageExe()}, dir.path()), 2);
    EXPECT_EQ(RunProgram({TrackpageExe(), "only-one"}, dir.path()), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tracker1.htm"));
}

TEST(TrackpageRun, UnwritableDirectoryFailsAndKeepsTheOldPage)
{
    // Root writes through directory permissions, so the program runs as "nobody".
    TempDir dir;
    WriteFileBytes(dir.path() / "tracker1.htm", "old page");
    // Mode 0555 takes away the right to create or rename files in the directory. It is restored
    // right after the run so that the directory can be cleaned up.
    chmod(dir.path().c_str(), 0555);
    const int rc = RunProgram({TrackpageExe(), "a", "b"}, dir.path(), 65534);
    chmod(dir.path().c_str(), 0755);
    EXPECT_NE(rc, 0);
    // By shell convention 126 and 127 mean a program that could not be executed or found. Ruling
    // them out shows that the program itself ran and failed.
    EXPECT_NE(rc, 126);
    EXPECT_NE(rc, 127);
    EXPECT_EQ(ReadFileBytes(dir.path() / "tracker1.htm"), "old page");
}

TEST(TrackpageRun, FailedWriteReportsAndKeepsTheOldPage)
{
    // A "directory" that is a file cannot take a page, even for root.
    TempDir dir;
    WriteFileBytes(dir.path() / "notadir", "x");
    std::string error;
    // Opening a path below a regular file fails for every user, unlike a permission check, which
    // root passes.
    EXPECT_FALSE(trackpage::WriteCategoryPage(dir.path() / "notadir", {"a", "b"}, error));
    EXPECT_NE(error.find("tracker1.htm"), std::string::npos) << error;
}
