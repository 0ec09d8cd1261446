// Whole listings: the dispatch by host type, the ".." every listing starts
// with, reading files in blocks, real server output, and listing-dump.
#include "rules/listing_rules.h"
#include "tests/support/listing_expect.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace testsupport;

namespace {

// The fixed default date, December 2026, keeps the results independent of the clock, since a
// listing line that shows a time instead of a year has its year worked out from today.
ListingContext ContextFor(uint32_t type, ListingDate today = {2026, 12}, bool links = true)
{
    ListingContext ctx;
    ctx.hostType = type;
    ctx.today = today;
    ctx.linksAsDirectories = links;
    return ctx;
}

std::string Fixture(const std::string &name) { return (SourceDir() / "tests/listing/fixtures" / name).string(); }

// A failed read is only an EXPECT, because gtest's ASSERT macros can't be used in a function that
// returns a value. The test is marked failed, and the entries gathered so far are still described
// and compared.
std::string ParseFixture(const std::string &name, const ListingContext &ctx)
{
    std::vector<ListingEntry> entries;
    EXPECT_TRUE(ParseListingFile(Fixture(name), ctx, entries)) << name;
    return DescribeEntries(entries);
}

// Runs a program without a shell and collects what it writes.
ProgramRun RunCapturing(const std::vector<std::string> &argv)
{
    return RunProgramCapture(argv, std::filesystem::current_path());
}

std::string ListingDump() { return (BinaryDir() / "listing-dump").string(); }

} // namespace

TEST(ListingDispatch, EveryHostTypeHasARule)
{
    // The upper bound is included. 5999 and 6038 must stay outside the range, so a new host type
    // 6038 would break this test and the "unknown host type" case for listing-dump below.
    for (uint32_t type = kFirstHostType; type <= kLastHostType; ++type)
        EXPECT_NE(ListingRuleFor(type), nullptr) << type;
    EXPECT_EQ(ListingRuleFor(5999), nullptr);
    EXPECT_EQ(ListingRuleFor(6038), nullptr);
    EXPECT_EQ(ListingRuleFor(0), nullptr);
}

TEST(ListingDispatch, DotDotComesFirstExceptForRsx)
{
    // One text goes through two rules. For 6010 the second line is just a file name of size 0; for
    // 6019 the first line yields nothing and 001002.DIR;1 becomes the directory [001,002], with no
    // ".." before it.
    const std::string text = "drwxr-xr-x 2 a b 512 Jan 5 12:00 pub\n001002.DIR;1\n";
    EXPECT_EQ(DescribeEntries(ParseListingText(text, ContextFor(6010))), "D|..\nD|pub\nF|001002.DIR;1|0|");
    EXPECT_EQ(DescribeEntries(ParseListingText(text, ContextFor(6019))), "D|[001,002]");
    EXPECT_EQ(DescribeEntries(ParseListingText("", ContextFor(6010))), "D|..");
    EXPECT_EQ(DescribeEntries(ParseListingText(text, ContextFor(6099))), "D|..") << "unknown type: no rule";
}

TEST(ListingDispatch, LineEndingsAndNulBytes)
{
    const auto ctx = ContextFor(6010);
    // A CR is dropped only in front of LF, so "b\rc" stays one name. The last line counts even
    // without a line end.
    EXPECT_EQ(DescribeEntries(ParseListingText("a\r\nb\rc\ne", ctx)), "D|..\nF|a|0|\nF|b\rc|0|\nF|e|0|");
    // The length 8 is needed: built from the literal alone, the string would stop at the NUL and
    // "cd\nef" would never reach the parser.
    EXPECT_EQ(DescribeEntries(ParseListingText(std::string("ab\0cd\nef", 8), ctx)), "D|..\nF|ab|0|\nF|ef|0|")
        << "a NUL byte ends the line's text";
}

TEST(ListingDispatch, ReadingInBlocksGivesTheSameEntries)
{
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "-rw-r--r--   1 ftp      ftp   " + std::to_string(i * 977) + " Jan  5 12:00 file" + std::to_string(i);
        // Every seventh line is long, holds a two-byte UTF-8 character and ends in a bare LF; the
        // others end in CRLF. The first line, for i = 0, is 207 bytes long.
        text += i % 7 == 0 ? std::string(150 + i, 'n') + "\xC3\xA9" + "tail\n" : "\r\n";
    }
    const auto ctx = ContextFor(6010);
    const std::string whole = DescribeEntries(ParseListingText(text, ctx));
    // Blocks of 1 part each CR from its LF and split the UTF-8 character. Blocks of 180 and 181
    // are shorter than the long lines, 257 is longer than any line, and 4096 takes the whole text
    // in one read.
    for (size_t block : {1u, 180u, 181u, 257u, 4096u}) {
        std::istringstream in(text);
        std::vector<ListingEntry> entries;
        ParseListingStream(in, ctx, entries, block);
        EXPECT_EQ(DescribeEntries(entries), whole) << "block size " << block;
    }
}

TEST(ListingDispatch, UnreadableFileLeavesOnlyDotDot)
{
    std::vector<ListingEntry> entries;
    EXPECT_FALSE(ParseListingFile("/nonexistent/listing.txt", ContextFor(6010), entries));
    EXPECT_EQ(DescribeEntries(entries), "D|..");
}

// Captured from vsftpd 3.0 ("LIST -rtaFl") and pyftpdlib 1.5 ("LIST") on
// 16 December 2026, serving the same directory.
TEST(ListingFixtures, Vsftpd)
{
    EXPECT_EQ(ParseFixture("vsftpd_list_rtaFl.txt", ContextFor(6010)),
              "D|..\n"
              "F|old.txt|0|940105 00:00          0\n"
              // Known ambiguity: a listed year gives its last two digits, a listed time 126 for 2026.
              "F|december.txt|0|251220 00:00          0\n"
              "D|pub\n"
              "F|read me.txt|6|1261216 06:29          6\n"
              "F|report.doc|1234|1261216 06:29       1234\n"
              "F|big.iso|5000000000|1261216 06:29 5000000000\n"
              "D|readme-link\n"
              "D|My Folder\n"
              "D|bin");
    // With links not taken as directories only readme-link and bin change, from D to F with their
    // sizes 11 and 3.
    EXPECT_EQ(ParseFixture("vsftpd_list_rtaFl.txt", ContextFor(6010, {2026, 12}, false)),
              "D|..\n"
              "F|old.txt|0|940105 00:00          0\n"
              "F|december.txt|0|251220 00:00          0\n"
              "D|pub\n"
              "F|read me.txt|6|1261216 06:29          6\n"
              "F|report.doc|1234|1261216 06:29       1234\n"
              "F|big.iso|5000000000|1261216 06:29 5000000000\n"
              "F|readme-link|11|1261216 06:29         11\n"
              "D|My Folder\n"
              "F|bin|3|1261216 06:29          3");
}

TEST(ListingFixtures, Pyftpdlib)
{
    // These are the same entries as in the second vsftpd result, in this server's order.
    EXPECT_EQ(ParseFixture("pyftpdlib_list.txt", ContextFor(6010, {2026, 12}, false)),
              "D|..\n"
              "D|My Folder\n"
              "F|big.iso|5000000000|1261216 06:29 5000000000\n"
              "F|bin|3|1261216 06:29          3\n"
              "F|december.txt|0|251220 00:00          0\n"
              "F|old.txt|0|940105 00:00          0\n"
              "D|pub\n"
              "F|read me.txt|6|1261216 06:29          6\n"
              "F|readme-link|11|1261216 06:29         11\n"
              "F|report.doc|1234|1261216 06:29       1234");
}

TEST(ListingDump, PrintsEveryEntryInOrder)
{
    // The options match ContextFor(6010, {2026, 12}, false). The output is compared byte for byte,
    // so a change to the listing fixture needs a new .dump file too.
    const ProgramRun run = RunCapturing({ListingDump(), "6010", Fixture("vsftpd_list_rtaFl.txt"), "--now", "2026-12",
                                  "--links", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ReadFileBytes(Fixture("vsftpd_list_rtaFl.dump")));
}

TEST(ListingDump, ContextOptionsReachTheRules)
{
    TempDir dir;
    const auto listing = dir.path() / "vms.txt";
    WriteFileBytes(listing, "USER1:[ANON]PUB.DIR;1      1/3   5-JAN-1996\n"
                            "LOGIN.COM;3    2/3   5-JAN-1996\n");
    // The first name starts with the directory given as --cwd and comes out as plain PUB, while
    // LOGIN.COM;3 keeps its version number.
    ProgramRun run = RunCapturing({ListingDump(), "6012", listing.string(), "--cwd", "USER1:[ANON]"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "D\t..\nD\tPUB\nF\tLOGIN.COM;3\t0\t2/3   5-JAN-1996\n");

    WriteFileBytes(listing, "ANON.SOURCE.CNTL  PO  FB\nanon.data  PS\n");
    // The user name is matched without regard to case: both "ANON." and "anon." are cut off. PO
    // makes a directory, PS a file.
    run = RunCapturing({ListingDump(), "6024", listing.string(), "--user", "anon"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "D\t..\nD\tSOURCE.CNTL\nF\tdata\t0\t PS\n");
}

TEST(ListingDump, BadArgumentsFailWithAReason)
{
    const std::string fixture = Fixture("vsftpd_list_rtaFl.txt");
    // Status 2 stands for bad arguments, 1 for a listing that can't be opened. The text in says
    // need only occur somewhere in the error output.
    struct Bad {
        std::vector<std::string> args;
        int status;
        const char *says;
    };
    for (const Bad &bad : std::vector<Bad>{
             {{}, 2, "usage:"},
             {{"6010"}, 2, "usage:"},
             {{"6038", fixture}, 2, "unknown host type"},
             {{"unix", fixture}, 2, "unknown host type"},
             {{"6010", fixture, "--now", "2026-13"}, 2, "--now takes YYYY-MM"},
             {{"6010", fixture, "--now", "26-03"}, 2, "--now takes YYYY-MM"},
             {{"6010", fixture, "--links", "yes"}, 2, "--links takes 0 or 1"},
             {{"6010", fixture, "--cwd"}, 2, "needs a value"},
             {{"6010", fixture, "--color", "1"}, 2, "unknown option"},
             {{"6010", "/nonexistent/listing.txt"}, 1, "couldn't open /nonexistent/listing.txt for read."},
         }) {
        std::vector<std::string> argv{ListingDump()};
        argv.insert(argv.end(), bad.args.begin(), bad.args.end());
        const ProgramRun run = RunCapturing(argv);
        EXPECT_EQ(run.status, bad.status) << bad.says;
        EXPECT_NE(run.err.find(bad.says), std::string::npos) << run.err;
        // Nothing may reach standard output on failure, not even the ".." that the parser leaves
        // for an unreadable file.
        EXPECT_EQ(run.out, "");
    }
}
