// UNIX, NetWare, Windows NT and SI NT listing lines, the field helpers they
// stand on, and the line buffer every listing goes through.
#include "rules/listing_rules.h"
#include "tests/support/listing_expect.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Listed in March 2026: a file dated in December is from 2025.
ListingContext March2026(bool links = true)
{
    ListingContext ctx;
    ctx.today = {2026, 3};
    ctx.linksAsDirectories = links;
    return ctx;
}

// One listing line and the entry it must give, flattened to text: "D|name" for a directory,
// "F|name|size|info" for a file, an empty string when the line adds nothing.
struct LineCase {
    const char *what;
    uint32_t type;
    std::string line;
    const char *expected;
    bool links = true;
};

void CheckTable(const std::vector<LineCase> &cases)
{
    for (const LineCase &c : cases)
        EXPECT_EQ(RuleResult(c.type, c.line, March2026(c.links)), c.expected) << c.what << "\n  line: '" << c.line << "'";
}

} // namespace

// The full form has nine fields, and the name runs from the ninth to the end of the line, so "read
// me.txt" stays whole. The info writes the year less 1900, then month and day: 5 January 2026 is
// 126, 01, 05, hence 1260105.
TEST(UnixRules, FullAndShortForm)
{
    CheckTable({
        {"directory", 6010, "drwxr-xr-x   2 ftp      ftp          512 Jan  5 12:00 pub", "D|pub"},
        {"upper-case d", 6010, "DRWXR-XR-X   2 FTP      FTP          512 JAN  5 12:00 PUB", "D|PUB"},
        {"file with a blank in its name", 6010, "-rw-r--r--   1 ftp      ftp         1234 Jan  5 12:00 read me.txt",
         "F|read me.txt|1234|1260105 12:00       1234"},
        {"year instead of a time: last two digits, 00:00", 6010,
         "-rw-r--r--   1 ftp      ftp         1234 Jan  5  1994 old.txt", "F|old.txt|1234|940105 00:00       1234"},
        {"ls -F marks a directory with a slash", 6010, "drwxr-xr-x   2 ftp      ftp          512 Jan  5 12:00 pub/",
         "D|pub"},
        {"eight fields: short form, info is the text before the name", 6010,
         "-rw-r--r--  1 owner  1234 Jan 05 12:00 name", "F|name|0|-rw-r--r--  1 owner  1234 Jan 05 12:00 "},
        {"a bare name (NLST) is a file", 6010, "README", "F|README|0|"},
        {"a directory marker makes a directory in any layout", 6010, "12-31-95  12:10AM  <DIR>  tmp", "D|tmp"},
        {"every UNIX-family type reads the same", 6033, "drwxr-xr-x   2 ftp      ftp          512 Jan  5 12:00 pub",
         "D|pub"},
        {"WFTPD", 6034, "-rw-r--r--   1 ftp      ftp         1234 Jan  5 12:00 a.txt",
         "F|a.txt|1234|1260105 12:00       1234"},
        {"automatic detect reads UNIX", 6000, "drwxr-xr-x   2 ftp      ftp          512 Jan  5 12:00 pub", "D|pub"},
    });
}

// ParseListingText puts ".." at the head of its result by itself, so one taken from a listing
// would appear twice. The "../" row shows that the ls -F slash must not hide a dot name.
TEST(UnixRules, SkippedLines)
{
    CheckTable({
        {"total", 6010, "total 42", ""},
        {"TOTAL in capitals", 6010, "TOTAL 42", ""},
        {"dot directory", 6010, "drwxr-xr-x   4 ftp      ftp         4096 Jan  5 12:00 .", ""},
        {"dot-dot directory", 6010, "drwxr-xr-x   4 ftp      ftp         4096 Jan  5 12:00 ..", ""},
        {"ls -F dot-dot", 6010, "drwxr-xr-x   4 ftp      ftp         4096 Jan  5 12:00 ../", ""},
        {"a bare '.' from NLST adds no file either", 6010, ".", ""},
        {"empty line", 6010, "", ""},
        {"only blanks", 6010, "        ", ""},
        {"only tabs and blanks", 6010, "\t \t  \t", ""},
    });
}

TEST(UnixRules, SymbolicLinksBothWays)
{
    const std::string link = "lrwxrwxrwx   1 root     root           7 Jan  5 12:00 bin -> usr/bin";
    CheckTable({
        {"link shown as directory", 6010, link, "D|bin", true},
        {"link shown as file, its size is the link's", 6010, link, "F|bin|7|1260105 12:00          7", false},
        {"link to a directory with a slash", 6010, "lrwxrwxrwx   1 root root 7 Jan  5 12:00 lib -> usr/lib/", "D|lib",
         true},
    });
}

// A line with a time carries no year: a month later than today's belongs to last year, any other
// to this year. Days aren't compared, so 20 March reads as 2026 throughout March.
TEST(UnixRules, YearRolledBackForMonthsAheadOfToday)
{
    const std::string december = "-rw-r--r--   1 ftp      ftp           99 Dec 20 10:00 old.txt";
    const std::string march = "-rw-r--r--   1 ftp      ftp           99 Mar 20 10:00 new.txt";
    EXPECT_EQ(RuleResult(6010, december, March2026()), "F|old.txt|99|1251220 10:00         99");
    EXPECT_EQ(RuleResult(6010, march, March2026()), "F|new.txt|99|1260320 10:00         99");
    ListingContext december2026;
    december2026.today = {2026, 12};
    EXPECT_EQ(RuleResult(6010, december, december2026), "F|old.txt|99|1261220 10:00         99");
    // One year back from 2000 is 1999, less 1900 is 99: the date has six digits here instead of
    // seven, so the time has no fixed column in the info.
    ListingContext january2000;
    january2000.today = {2000, 1};
    EXPECT_EQ(RuleResult(6010, december, january2000), "F|old.txt|99|991220 10:00         99");
}

// Widths in the info are minimums, so a long day or size makes the text longer instead of being
// cut. An unknown month counts as 0, which isn't later than March, so the year stays 126. From
// "1:05", treated as a year, the last two digits give 05.
TEST(UnixRules, OddDatesAndNumbersGiveAnEntryNeverAFault)
{
    CheckTable({
        {"month name in capitals", 6010, "-rw-r--r--   1 a b 1 JAN  5 12:00 x", "F|x|1|1260105 12:00          1"},
        {"month name in small letters", 6010, "-rw-r--r--   1 a b 1 jan  5 12:00 x", "F|x|1|1260105 12:00          1"},
        {"month name in mixed case", 6010, "-rw-r--r--   1 a b 1 dEc  5 12:00 x", "F|x|1|1251205 12:00          1"},
        {"unknown month: 00, never rolled back", 6010, "-rw-r--r--   1 a b 1 Foo  5 12:00 x",
         "F|x|1|1260005 12:00          1"},
        {"Feb 30 is written as it stands", 6010, "-rw-r--r--   1 a b 1 Feb 30 12:00 x", "F|x|1|1260230 12:00          1"},
        {"size above 4 GiB keeps every digit", 6010, "-rw-r--r--   1 a b 5000000000 Jan  5 12:00 big.iso",
         "F|big.iso|5000000000|1260105 12:00 5000000000"},
        {"size beyond 64 bits reads as the largest value", 6010,
         "-rw-r--r--   1 a b 99999999999999999999999 Jan  5 12:00 huge",
         "F|huge|18446744073709551615|1260105 12:00 18446744073709551615"},
        {"huge day is written in full", 6010, "-rw-r--r--   1 a b 1 Jan 123456789012 12:00 x",
         "F|x|1|12601123456789012 12:00          1"},
        {"non-numeric size", 6010, "-rw-r--r--   1 a b abc Jan  5 12:00 x", "F|x|0|1260105 12:00          0"},
        {"time with one-digit hour is read as a year (00:00)", 6010, "-rw-r--r--   1 a b 1 Jan  5 1:05 x",
         "F|x|1|050105 00:00          1"},
    });
}

// The cut needs something before the arrow. In "-> x" the name field starts with it and stays
// whole; in "a -> b" only "a" is left, though the mode marks a plain file.
TEST(UnixRules, ArrowsWithoutALink)
{
    // Known ambiguity: an arrow with nothing before it is taken as a name.
    CheckTable({
        {"a line of only an arrow", 6010, "->", "F|->|0|"},
        {"an arrow between blanks", 6010, "  ->  ", "F|->|0|  "},
        {"a link line with an empty own name", 6010, "lrwxrwxrwx   1 a b 7 Jan  5 12:00 -> x", "D|-> x", true},
        {"a file whose name has an arrow is cut there", 6010, "-rw-r--r--   1 a b 7 Jan  5 12:00 a -> b",
         "F|a|7|1260105 12:00          7"},
    });
}

// A full line has eleven fields, since the time and its am or pm are separate ones. 3:11 pm is 3 +
// 12 = 15:11. With too few fields there is still an entry, with 0 for the size and each part of
// the date and time.
TEST(NetWareRules, FieldsAndTwelveHourClock)
{
    CheckTable({
        {"pm adds twelve hours", 6035, "- [RWCEAFMS] 1 SUPERVISOR   1234 Jan 05 1996 3:11 pm report.txt",
         // Known ambiguity: the year is written as the listing gives it, not less 1900.
         "F|report.txt|1234|19960105 15:11       1234"},
        {"PM in capitals, two-digit hour", 6035, "- [RWCEAFMS] 1 SUPERVISOR   1234 Jan 05 1996 10:30 PM a.txt",
         "F|a.txt|1234|19960105 22:30       1234"},
        {"am leaves the hour", 6035, "- [RWCEAFMS] 1 SUPERVISOR   1234 Jan 05 1996 9:05 am a.txt",
         "F|a.txt|1234|19960105 09:05       1234"},
        {"directory", 6035, "d [RWCEAFMS] 1 SUPERVISOR    512 Jan 05 1996 3:11 pm public", "D|public"},
        {"name with blanks runs to the end", 6035, "- [RWCEAFMS] 1 SUPERVISOR   1 Jan 05 1996 3:11 pm my file.txt",
         "F|my file.txt|1|19960105 15:11          1"},
        {"fewer fields: the last word is the name", 6035, "- [RWCEAFMS] short", "F|short|0|000000 00:00          0"},
        {"total", 6035, "total 12", ""},
    });
}

// Date, time and name stand at columns 0, 10 and 39, counted from 0. The date is reordered,
// 01-05-96 to 960105, and PM adds twelve to 03:47 but not to 12:30.
TEST(WindowsNtRules, DosLayout)
{
    // In the short line the "12" fills columns 19 and 20, so the info finds only the 2. With a
    // four-digit year, columns 6 and 7 hold "19", hence 190105.
    CheckTable({
        {"file, afternoon", 6016, "01-05-96  03:47PM                 1234 report.doc",
         "F|report.doc|1234|960105 15:47       1234"},
        {"directory", 6016, "12-31-95  12:10AM       <DIR>          tmp", "D|tmp"},
        {"name with blanks from column 39", 6016,
         Cols({{0, "01-05-96  11:00AM"}, {36, "12"}, {39, "my report.doc"}}),
         "F|my report.doc|12|960105 11:00         12"},
        {"12 PM stays 12", 6016, Cols({{0, "01-05-96  12:30PM"}, {37, "5"}, {39, "noon.txt"}}),
         "F|noon.txt|5|960105 12:30          5"},
        {"a time without AM/PM is copied as it stands", 6016,
         Cols({{0, "01-05-96"}, {10, "15:47"}, {34, "1234"}, {39, "late.txt"}}),
         "F|late.txt|1234|960105 15:47       1234"},
        // Known ambiguity: a short line gets 0 as its size, and the info reads
        // whatever stands at column 20.
        {"short line: the last word is the name", 6016, "01-05-96  03:47PM  12 a.txt", "F|a.txt|0|960105 15:47          2"},
        // Known ambiguity: a four-digit year gives its first two digits, and the
        // time, no longer at its column, is copied as it stands.
        {"four-digit year", 6016, Cols({{0, "01-05-1996  03:47PM"}, {34, "1234"}, {39, "x.doc"}}),
         "F|x.doc|1234|190105 03:47PM       1234"},
    });
}

TEST(WindowsNtRules, UnixLayout)
{
    // The size ends at column 44, the month starts at 46 and the name at 59 in all three lines.
    // July is later than March, so the file with a time is dated 2025, written 1250710.
    const std::string file = Cols({{0, "-rwxrwxrwx"}, {13, "1 owner    group"}, {38, "1803128 Jul 10 10:18 ls-lR.Z"}});
    const std::string old = Cols({{0, "-rwxrwxrwx"}, {13, "1 owner    group"}, {38, "1803128 Jul 10  1995 old.zip"}});
    const std::string dir = Cols({{0, "drwxrwxrwx"}, {13, "1 owner    group"}, {44, "0 Jul 10 10:18 pub"}});
    CheckTable({
        {"file with a time: this year, rolled back", 6016, file, "F|ls-lR.Z|1803128|1250710 10:18    1803128"},
        {"file with a year", 6016, old, "F|old.zip|1803128|950710 00:00    1803128"},
        {"directory", 6016, dir, "D|pub"},
        {"short line: the last word", 6016, "-rwxrwxrwx 1 a b 12 x", "F|x|0|000000 00:00          0"},
    });
}

// The last word is the name and all before it, closing blank included, is the info; the size isn't
// read and is 0. For a link the word before the arrow counts, not the target. The text before the
// name must have four characters or more: "ab " has three.
TEST(SiNtRules, LastWordAndLinks)
{
    const std::string link = "lrwxrwxrwx   1 owner  group     7 Jan  5 12:00 bin -> usr/bin";
    CheckTable({
        {"directory", 6007, "drwxr-xr-x   1 owner  group     0 Jan  5 12:00 pub/", "D|pub"},
        {"file: info is the line before the name, no size", 6007,
         "-rw-r--r--   1 owner  group  1234 Jan  5 12:00 a.txt", "F|a.txt|0|-rw-r--r--   1 owner  group  1234 Jan  5 12:00 "},
        {"link as directory", 6007, link, "D|bin", true},
        {"link as file", 6007, link, "F|bin|0|lrwxrwxrwx   1 owner  group     7 Jan  5 12:00 ", false},
        {"marker", 6007, "12-31-95  12:10AM  <DIR>  tmp", "D|tmp"},
        {"three characters before the name: skipped", 6007, "ab x", ""},
        {"four characters before the name", 6007, "abc x", "F|x|0|abc "},
        {"a single word", 6007, "README", ""},
    });
}

// Fields count from 1, and the result is the rest of the line from that field on, inner blanks
// kept. That is how a name with blanks can be the last field. A blank at the end of the line opens
// no new field.
TEST(FieldHelpers, FieldAtCountsBlankSeparatedRuns)
{
    EXPECT_EQ(FieldAt("a b  c", 3).value_or("<none>"), "c");
    EXPECT_EQ(FieldAt("a b  c d", 2).value_or("<none>"), "b  c d");
    EXPECT_EQ(FieldAt(" a", 1).value_or("<none>"), " a") << "field 1 starts at the first character, even a blank";
    EXPECT_EQ(FieldAt(" a", 2).value_or("<none>"), "a");
    EXPECT_EQ(FieldAt("a\tb c", 2).value_or("<none>"), "c") << "tabs do not separate";
    EXPECT_FALSE(FieldAt("a b", 3));
    EXPECT_FALSE(FieldAt("a b ", 3));
    EXPECT_FALSE(FieldAt("a", 0));
}

TEST(FieldHelpers, LastWordNumberAtMarkersMonths)
{
    EXPECT_EQ(LastWord("a b\tc"), "b\tc") << "the last blank wins over a later tab";
    EXPECT_EQ(LastWord("a\tb"), "b");
    EXPECT_EQ(LastWord("abc  \t\r\n"), "abc");
    EXPECT_EQ(LastWord(""), "");

    // Reading stops at the first character that isn't a digit. No number at all also gives 0, so
    // the result can't tell "0" from "x", and 2^64 stays at 2^64 - 1 instead of wrapping to 0.
    EXPECT_EQ(NumberAt("  42x"), 42u);
    EXPECT_EQ(NumberAt("x"), 0u);
    EXPECT_EQ(NumberAt("\t5"), 0u) << "only blanks are skipped";
    EXPECT_EQ(NumberAt("-5"), 0u);
    EXPECT_EQ(NumberAt("18446744073709551615"), 18446744073709551615u);
    EXPECT_EQ(NumberAt("18446744073709551616"), 18446744073709551615u);

    // Bare letters need a blank on both sides; after "<" neither a blank nor the closing bracket
    // is needed, as "<DIRECTORY>" shows, but there the letters must all be of one case.
    for (const char *yes : {"a DIR b", "a dir b", "a Dir b", "<DIR>", "<DIRECTORY>", "x<dir>y"})
        EXPECT_TRUE(HasDirectoryMarker(yes)) << yes;
    for (const char *no : {"DIR", "a DIR", "<Dir>", " DiR ", "DIRECTORY"})
        EXPECT_FALSE(HasDirectoryMarker(no)) << no;

    EXPECT_EQ(MonthNumber("jan"), 1u);
    EXPECT_EQ(MonthNumber("DEC 20"), 12u);
    EXPECT_EQ(MonthNumber("Sept"), 9u);
    EXPECT_EQ(MonthNumber("Ja"), 0u);
    EXPECT_EQ(MonthNumber("Foo"), 0u);
}

TEST(FieldHelpers, NormalisedInfoAndBlankRemoval)
{
    // The year comes in less 1900. Date 6, time 5, size 10 and two blanks make the 23 characters
    // checked below; a year from 100 up makes it 24.
    EXPECT_EQ(NormalisedInfo(126, 1, 5, 12, 0, 1234), "1260105 12:00       1234");
    EXPECT_EQ(NormalisedInfo(94, 12, 31, 23, 59, 0), "941231 23:59          0");
    EXPECT_EQ(NormalisedInfo(0, 0, 0, 0, 0, 0).size(), 23u);

    EXPECT_EQ(RemoveBlanks("  MY   FILE  \t\r\n", 6004), "MYFILE");
    EXPECT_EQ(RemoveBlanks("  MY   FILE  \t\r\n", 6029), "MY FILE") << "Spartacus keeps one blank";
    EXPECT_EQ(RemoveBlanks("   ", 6004), "");

    EXPECT_EQ(SqueezedText("  1234   5-24-95   10:12   "), " 1234 52495 10:12 ");
    EXPECT_EQ(SqueezedText("a\t\tb"), "a b");
    // Known ambiguity: dashes go before runs are closed up, so "a - b" keeps one blank.
    EXPECT_EQ(SqueezedText("a - b"), "a b");
}

TEST(LineBuffer, LongLinesAreSeveralLines)
{
    // A line has at most 179 bytes, feed included: after 178 letters the feed still fits, after
    // 179 it is left over.
    EXPECT_EQ(NextListingLineLength(std::string(300, 'a'), true), 179u);
    EXPECT_EQ(NextListingLineLength(std::string(179, 'a') + "\nb", true), 179u) << "the feed waits for the next read";
    EXPECT_EQ(NextListingLineLength(std::string(178, 'a') + "\nb", true), 179u);
    // The flag says that no more text will come; only then is "abc" without a feed a line.
    EXPECT_EQ(NextListingLineLength("abc", true), 3u);
    EXPECT_EQ(NextListingLineLength("abc", false), 0u) << "more may come";
    EXPECT_EQ(NextListingLineLength("abc\n", false), 4u);

    ListingContext ctx;
    ctx.hostType = 6010;
    const auto entries = ParseListingText(std::string(300, 'a') + "\r\n", ctx);
    EXPECT_EQ(DescribeEntries(entries), "D|..\nF|" + std::string(179, 'a') + "|0|\nF|" + std::string(121, 'a') + "|0|");
}

// When the limit falls inside a character, the cut moves back to its start. After 177 letters the
// euro sign takes bytes 178 to 180, so the line ends at 177; after 176 it takes 177 to 179 and
// fits.
TEST(LineBuffer, CutNeverSplitsAUtf8Character)
{
    const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC";
    EXPECT_EQ(NextListingLineLength(std::string(178, 'a') + e_acute + "z", true), 178u);
    EXPECT_EQ(NextListingLineLength(std::string(177, 'a') + euro + "z", true), 177u);
    EXPECT_EQ(NextListingLineLength(std::string(176, 'a') + euro + "z", true), 179u) << "ends with the character";
    EXPECT_EQ(NextListingLineLength(std::string(179, 'a') + e_acute, true), 179u);
    // Bytes of 0x80 only continue a character, so no start is found. Moving back to 0 would mean
    // that more may come, and the text would never get used up.
    EXPECT_EQ(NextListingLineLength(std::string(200, '\x80'), true), 179u) << "not UTF-8: cut where it falls";
}
