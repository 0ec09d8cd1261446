// The machine listing rule: lines as real servers send them, and the hostile ones.
#include "rules/listing_rules.h"
#include "tests/support/listing_expect.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using testsupport::DescribeEntries;

namespace {

// DescribeEntries, then the facts only MLSD gives: "!" after an exact size,
// "|m=" seconds, "|u=" unique, "|p=" perm, each only when present.
std::string DescribeWithFacts(const std::vector<ListingEntry> &entries)
{
    std::string text;
    for (const ListingEntry &e : entries) {
        // The line break goes between entries, not after them, so a line that yields no entry
        // gives an empty string.
        if (!text.empty())
            text += '\n';
        // A directory is written without any size, so these tests do not tell what becomes of its
        // size or sizd fact.
        if (e.kind == ListingEntryKind::Directory) {
            text += "D|" + e.name;
        } else {
            text += "F|" + e.name + "|" + std::to_string(e.size);
            // The mark tells a real size of zero from an unknown one: size=0 reads "0!", a missing
            // or ignored size plain "0".
            if (e.sizeExact)
                text += "!";
        }
        // This asks whether a time is present, not whether it is nonzero, so the epoch itself
        // would still be written as m=0.
        if (e.modified)
            text += "|m=" + std::to_string(*e.modified);
        if (!e.unique.empty())
            text += "|u=" + e.unique;
        if (!e.perm.empty())
            text += "|p=" + e.perm;
    }
    return text;
}

// Parses one line with a fresh context and describes what came out. An empty result means that the
// line was dropped or skipped.
std::string MlsdResult(std::string_view line, bool linksAsDirectories = true)
{
    ListingContext ctx;
    ctx.linksAsDirectories = linksAsDirectories;
    std::vector<ListingEntry> out;
    ParseMlsdLine(line, ctx, out);
    return DescribeWithFacts(out);
}

struct MlsdCase {
    const char *what;
    std::string line;
    std::string expected;
};

// 2026-03-05 12:00:00 UTC
constexpr const char *kMarch5 = "1772712000";

TEST(MlsdRule, RealLines)
{
    // The facts end at the first blank and the rest is the name: one blank is taken as separator,
    // so a second one belongs to the name, as do later semicolons. A fact that cannot be read is
    // ignored without losing the entry, while a missing name or a NUL in it loses the entry. The
    // NUL case passes its length, 14, because a string made from the bare literal would stop at
    // the NUL.
    const std::vector<MlsdCase> cases = {
        {"pyftpdlib file", "type=file;size=1024;modify=20260305120000;unix.mode=0644;unix.uid=1000;unix.gid=1000;unique=803g1a2b; read me.txt",
         std::string("F|read me.txt|1024!|m=") + kMarch5 + "|u=803g1a2b"},
        {"pyftpdlib directory", "type=dir;size=4096;modify=20260305120000;unix.mode=0755;unique=803g1a2c; pub",
         std::string("D|pub|m=") + kMarch5 + "|u=803g1a2c"},
        {"facts in another order, upper-case unknown facts", "modify=20260305120000;perm=adfr;size=1234;type=file;unique=FD00U4A2;UNIX.group=100;UNIX.mode=0644;UNIX.owner=1000; report.pdf",
         std::string("F|report.pdf|1234!|m=") + kMarch5 + "|u=FD00U4A2|p=adfr"},
        {"directory with sizd", "type=dir;sizd=4096;modify=20260305120000;perm=flcdmpe; src",
         std::string("D|src|m=") + kMarch5 + "|p=flcdmpe"},
        {"fraction of a second", "type=file;modify=20260305120000.123;size=12; a.txt", std::string("F|a.txt|12!|m=") + kMarch5},
        {"CR of the line end goes", "type=file;size=5; b.txt\r", "F|b.txt|5!"},
        {"cdir dropped", "type=cdir;sizd=4096;modify=20260305120000;perm=flcdmpe; .", ""},
        {"cdir with a full path dropped", "type=cdir;perm=el; /home/user/pub", ""},
        {"pdir dropped", "type=pdir;sizd=4096;modify=20260305120000;perm=flcdmpe; ..", ""},
        {"blanks in the name, leading and trailing ones kept", "type=file;size=1;  two  blanks  ", "F| two  blanks  |1!"},
        {"semicolons and equals signs in the name", "type=file;size=2; a;b=c; d", "F|a;b=c; d|2!"},
        {"UTF-8 name", "type=file;size=3; gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac.txt", "F|gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\xe6\x9c\xac.txt|3!"},
        {"Latin-1 name: bytes as sent", "type=file;size=4; caf\xe9 \xff", "F|caf\xe9 \xff|4!"},
        {"slash and backslash kept, as the other rules keep them", "type=file;size=1; ../x/y\\z", "F|../x/y\\z|1!"},
        {"tab inside the name", "type=file;size=1; a\tb", "F|a\tb|1!"},
        {"upper-case fact names and type", "TYPE=DIR;MODIFY=20260305120000; Upper", std::string("D|Upper|m=") + kMarch5},
        {"mixed-case type and size", "Type=File;Size=77; mixed", "F|mixed|77!"},
        {"no facts at all: a file of unknown size", " bare name", "F|bare name|0"},
        {"missing type: a file", "size=10;modify=20260305120000; untyped", std::string("F|untyped|10!|m=") + kMarch5},
        {"missing size: not exact", "type=file;modify=20260305120000; nosize", std::string("F|nosize|0|m=") + kMarch5},
        {"size 0 is exact", "type=file;size=0; empty", "F|empty|0!"},
        {"size of the largest file", "type=file;size=18446744073709551615; huge", "F|huge|18446744073709551615!"},
        {"size past 64 bits ignored", "type=file;size=18446744073709551616; over", "F|over|0"},
        {"negative size ignored", "type=file;size=-1; neg", "F|neg|0"},
        {"size with garbage ignored", "type=file;size=12ab; garbage", "F|garbage|0"},
        {"empty size ignored", "type=file;size=; empty size", "F|empty size|0"},
        {"bad modify ignored: month 13", "type=file;modify=20261305120000; m13", "F|m13|0"},
        {"bad modify ignored: 30 February", "type=file;modify=20260230120000; feb30", "F|feb30|0"},
        {"29 February of a leap year", "type=file;modify=20240229235959; leap", "F|leap|0|m=1709251199"},
        {"leap second", "type=file;modify=20161231235960; leapsec", "F|leapsec|0|m=1483228800"},
        {"bad modify ignored: short", "type=file;modify=2026030512; short", "F|short|0"},
        {"bad modify ignored: empty fraction", "type=file;modify=20260305120000.; dot", "F|dot|0"},
        {"a fact with no '=' ignored", "type=file;weird;size=9; w", "F|w|9!"},
        {"no trailing ';' after the facts", "type=file;size=9 w2", "F|w2|9!"},
        {"device type shown as a file", "type=OS.unix=chr-13/29;modify=20260305120000; tty", std::string("F|tty|0|m=") + kMarch5},
        {"link: a directory while links are shown as directories", "type=OS.unix=slink:/usr/bin; bin", "D|bin"},
        {"link in upper case", "type=OS.UNIX=SYMLINK; lib", "D|lib"},
        {"a '.' entry typed as dir skipped", "type=dir; .", ""},
        {"a '..' entry typed as file skipped", "type=file; ..", ""},
        {"no blank before the name: skipped", "type=file;size=5;name.txt", ""},
        {"blank but nothing after it: skipped", "type=file;size=5; ", ""},
        {"empty line", "", ""},
        {"NUL in the name: skipped", std::string("type=file; a\0b", 14), ""},
    };
    for (const MlsdCase &c : cases)
        EXPECT_EQ(MlsdResult(c.line), c.expected) << c.what << "\n  line: '" << c.line << "'";
}

TEST(MlsdRule, LinksAsFilesWhenTheSettingIsOff)
{
    // With the setting off a link becomes a file and its size fact counts. A real directory is not
    // affected.
    EXPECT_EQ(MlsdResult("type=OS.unix=slink:/usr/bin;size=7; bin", false), "F|bin|7!");
    EXPECT_EQ(MlsdResult("type=dir; real", false), "D|real");
}

// The info column reads like the UNIX rule's: years since 1900, in UTC.
TEST(MlsdRule, InfoOfAFile)
{
    ListingContext ctx;
    std::vector<ListingEntry> out;
    // The year 2026 is written as 126, so 5 March 2026 reads 1260305. The second line has no
    // modify fact and must come out with no info at all.
    ParseMlsdLine("type=file;size=1234;modify=20260305134500; x", ctx, out);
    ParseMlsdLine("type=file;size=1; no time", ctx, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(DescribeEntries(out), "F|x|1234|1260305 13:45       1234\nF|no time|1");
}

TEST(MlsdRule, HugeFactsAreReadOrIgnored)
{
    const std::string tenKb(10240, 'q');
    EXPECT_EQ(MlsdResult("x.big=" + tenKb + ";type=file;size=3; after a big fact"), "F|after a big fact|3!");
    EXPECT_EQ(MlsdResult("unique=" + tenKb + "; u"), "F|u|0|u=" + tenKb);
    // A number this long has to be ignored as a whole, not wrapped to some 64-bit value.
    EXPECT_EQ(MlsdResult("size=" + std::string(10240, '9') + "; many nines"), "F|many nines|0");
    EXPECT_EQ(MlsdResult("type=file;" + tenKb), ""); // a 10 KB fact and no blank
    // Each of the 10240 semicolons closes an empty fact. They are passed over, and the name after
    // the blank is still found.
    EXPECT_EQ(MlsdResult(std::string(10240, ';') + " semis"), "F|semis|0");
}

TEST(MlsdFactTime, Table)
{
    // The result is optional because each number can be a real time: -1 is the second before 1970.
    // A fraction may have one to nine digits and is dropped, not rounded, so .999999999 stays in
    // the same second, and a tenth digit refuses the whole value. Second 61 is refused, though the
    // leap second 60 is taken in the rule's table above. 2147483648 is one past what 32 signed
    // bits hold.
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
        {"19700101000000", 0},
        {"19691231235959", -1},
        {"20380119031408", 2147483648},
        {"99991231235959", 253402300799},
        {"16000301000000", -11670912000},
        {"20000101000000.999999999", 946684800},
        {"20000101000000.1234567890", std::nullopt},
        {"20000101000000 ", std::nullopt},
        {"2000010100000", std::nullopt},
        {"200001010000001", std::nullopt},
        {"20000001000000", std::nullopt},
        {"20000100000000", std::nullopt},
        {"20000101240000", std::nullopt},
        {"20000101006000", std::nullopt},
        {"20000101000061", std::nullopt},
        {"21000229000000", std::nullopt}, // 2100 is no leap year
        {"20000229000000", 951782400},    // 2000 is
        {"2000010100000x", std::nullopt},
        {"+2000101000000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ParseFactTime(text), expected) << "'" << text << "'";
}

// Six lines of which three become entries: cdir and pdir are dropped, and the fifth has no blank
// before a name. The last line has no line end, so a reader must not wait for one before it takes
// the line.
std::string SampleListing()
{
    return "type=cdir;perm=el; /pub\r\n"
           "type=pdir;perm=el; ..\r\n"
           "type=dir;modify=20260305120000; docs\r\n"
           "type=file;size=10;modify=20260305120000; a b;c.txt\r\n"
           "type=file;size=5;no-blank-so-skipped\r\n"
           "type=file;size=20; last line without LF";
}

TEST(MlsdListing, WholeTextStartsWithTheWayUp)
{
    // The ".." at the head is added by the parser and does not come from the pdir line, which is
    // dropped. It must therefore appear once, not twice.
    ListingContext ctx;
    EXPECT_EQ(DescribeWithFacts(ParseMlsdText(SampleListing(), ctx)),
              std::string("D|..\nD|docs|m=") + kMarch5 + "\nF|a b;c.txt|10!|m=" + kMarch5 +
                  "\nF|last line without LF|20!");
}

// Reading in blocks of any size, as from the listing file, gives what the
// whole text gives, a line over the bound included.
TEST(MlsdListing, StreamInBlocksMatchesText)
{
    ListingContext ctx;
    // The name alone is already one byte over the bound, so its line is too long whatever the
    // facts before it take up.
    const std::string over(kMlsdLineMax + 1, 'z');
    // The facts "type=file;size=1; " take 18 bytes, so 18 less in the name makes a line of exactly
    // kMlsdLineMax. The line break added after the sample closes its unfinished last line, which
    // would otherwise run into the next one.
    const std::string text = SampleListing() + "\n" + "type=file; " + over + "\n" + "type=file;size=1; " +
                             std::string(kMlsdLineMax - 18, 'k') + "\n" + "type=file;size=2; after\n";
    const std::vector<ListingEntry> whole = ParseMlsdText(text, ctx);
    const std::string expected = DescribeWithFacts(whole);
    // These three checks make sure the expected text is itself right before the streams are
    // compared with it. The overlong line must vanish whole, with no piece of it read as an entry,
    // and the line after it must still be read.
    ASSERT_NE(expected.find("F|after|2!"), std::string::npos);
    ASSERT_EQ(expected.find("zzz"), std::string::npos);
    ASSERT_NE(expected.find("kkk"), std::string::npos); // exactly at the bound: read
    // A block of one byte splits each CR LF pair and each fact. The larger sizes put block edges
    // at other places in the long lines, and 65536 and 65537 lie on either side of a power of two.
    for (size_t block : {1u, 2u, 7u, 180u, 4096u, 65536u, 65537u, 1u << 20}) {
        // Each size needs a new stream, since the one before has been read to its end.
        std::istringstream in(text);
        std::vector<ListingEntry> streamed;
        ParseMlsdStream(in, ctx, streamed, block);
        EXPECT_EQ(DescribeWithFacts(streamed), expected) << "block " << block;
    }
}

TEST(MlsdListing, MissingFileGivesOnlyTheWayUp)
{
    ListingContext ctx;
    std::vector<ListingEntry> out;
    // The failure is told by the return value alone. The list still gets its way up, so a caller
    // that shows it anyway can offer the parent directory.
    EXPECT_FALSE(ParseMlsdFile("/nonexistent/dir/listing.txt", ctx, out));
    EXPECT_EQ(DescribeEntries(out), "D|..");
}

} // namespace
