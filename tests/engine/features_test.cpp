// The extension replies and arguments: FEAT, EPSV, EPRT, SIZE, MDTM, MFMT,
// real servers' texts first, then the hostile ones.
#include "engine/features.h"
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Folds a parse result into one string, so that a table row can check flags and facts with a
// single comparison. PBSZ and PROT are added after the text from DescribeExtensions, then come the
// facts in the order they were kept, with a star on the selected ones. The brackets are there even
// without facts: a lone REST STREAM gives "REST []", and MLST with "type*;size;" gives "MLST
// [type*,size]".
std::string Flags(const ServerExtensions &x)
{
    std::string facts;
    for (const MlstFact &f : x.mlstFacts)
        facts += (facts.empty() ? "" : ",") + f.name + (f.selected ? "*" : "");
    return DescribeExtensions(x) + (x.pbsz ? " PBSZ" : "") + (x.prot ? " PROT" : "") + " [" + facts + "]";
}

// The expected text is in the form Flags returns, so its names follow the order of
// DescribeExtensions and not that of the reply.
struct FeatCase {
    const char *what;
    std::string reply;
    std::string expected;
};

TEST(FeatReply, Table)
{
    // Features without a flag, such as TVFS and PASV, may stand in a reply but don't show in the
    // expected text. The rows also fix that names match in either case but only whole, that lines
    // may end in CR LF or LF alone, and that REST counts only with STREAM. AUTH counts for TLS or
    // TLS-C anywhere among its parameters, not for SSL alone.
    const std::vector<FeatCase> cases = {
        {"pyftpdlib",
         "211-Features supported:\r\n EPRT\r\n EPSV\r\n MDTM\r\n MFMT\r\n MLST type*;perm*;size*;modify*;unique*;unix.mode;unix.uid;unix.gid;\r\n"
         " REST STREAM\r\n SIZE\r\n TVFS\r\n UTF8\r\n211 End FEAT.\r\n",
         "MLST UTF8 EPSV EPRT SIZE MDTM REST MFMT [type*,perm*,size*,modify*,unique*,unix.mode,unix.uid,unix.gid]"},
        {"vsftpd with TLS",
         "211-Features:\r\n AUTH TLS\r\n EPRT\r\n EPSV\r\n MDTM\r\n PASV\r\n PBSZ\r\n PROT\r\n REST STREAM\r\n SIZE\r\n TVFS\r\n UTF8\r\n211 End\r\n",
         "UTF8 EPSV EPRT SIZE MDTM REST TLS PBSZ PROT []"},
        {"lower case names and parameters", "211-Extensions supported:\n mlst Type*;Size*;\n rest stream\n auth tls;ssl\n utf8\n211 END\n",
         "MLST UTF8 REST TLS [type*,size*]"},
        {"AUTH with TLS-C among others", "211-Features:\n AUTH SSL TLS-C\n211 End\n", "TLS []"},
        {"AUTH SSL only", "211-Features:\n AUTH SSL\n211 End\n", "no extensions []"},
        {"REST without STREAM", "211-Features:\n REST\n211 End\n", "no extensions []"},
        {"lines without the leading blank are not features", "211-Features:\n211-SIZE\nMDTM\n UTF8\n211 End\n", "UTF8 []"},
        {"names only match whole", "211-Features:\n SIZES\n MDTMX\n EPSV2\n211 End\n", "no extensions []"},
        {"tab between name and parameters", "211-Features:\n MLST\ttype*;size;\n211 End\n", "MLST [type*,size]"},
        {"FEAT not known", "500 FEAT not understood.\r\n", "no extensions []"},
        {"502", "502 Command not implemented.\r\n", "no extensions []"},
        {"single-line 211: nothing listed", "211 No features\r\n", "no extensions []"},
        {"no code at all", " UTF8\n EPSV\n", "no extensions []"},
        {"empty reply", "", "no extensions []"},
        {"a blank feature line", "211-Features:\n \n   \n SIZE\n211 End\n", "SIZE []"},
    };
    for (const FeatCase &c : cases)
        EXPECT_EQ(Flags(ParseFeatReply(c.reply)), c.expected) << c.what;
}

TEST(FeatReply, LinesAndTextReadAlike)
{
    // CLNT has no flag in the Flags text, so only Has can show that its name was kept. Has ignores
    // case, and HOST, which isn't offered, must not be found.
    const std::vector<std::string> lines = {"211-Features:", " MLST type*;size*;modify*;", " UTF8", " CLNT", "211 End"};
    const ServerExtensions x = ParseFeatReply(lines);
    EXPECT_EQ(Flags(x), Flags(ParseFeatReply(std::string_view("211-Features:\r\n MLST type*;size*;modify*;\r\n UTF8\r\n CLNT\r\n211 End\r\n"))));
    EXPECT_TRUE(x.Has("clnt"));
    EXPECT_TRUE(x.Has("Utf8"));
    EXPECT_FALSE(x.Has("HOST"));
}

TEST(FeatReply, HostileRepliesAreBounded)
{
    // Thousands of distinct names: the flags still read, the names stay capped.
    std::vector<std::string> lines = {"211-Features:"};
    for (int i = 0; i < 5000; ++i)
        lines.push_back(" X" + std::to_string(i));
    // EPSV comes after 5000 other names, so its flag must be set even when the list of names is
    // already full.
    lines.push_back(" EPSV");
    // The overlong fact goes first: if it were kept or cut short, it would be at the front instead
    // of f0. The 500 short ones behind it are enough to reach kMaxMlstFacts exactly.
    std::string mlst = " MLST " + std::string(200, 'f') + "*;";
    for (int i = 0; i < 500; ++i) {
        mlst += 'f';
        mlst += std::to_string(i);
        mlst += ';';
    }
    lines.push_back(mlst);
    lines.push_back("211 End");
    ServerExtensions x = ParseFeatReply(lines);
    EXPECT_TRUE(x.epsv);
    EXPECT_TRUE(x.mlst);
    EXPECT_LE(x.names.size(), kMaxFeatureNames);
    EXPECT_EQ(x.mlstFacts.size(), kMaxMlstFacts);
    EXPECT_EQ(x.mlstFacts.front().name, "f0"); // the 200-character fact is left out

    // Lines of 10 KB: a name that long is no feature, a parameter that long is read.
    const std::string tenKb(10240, 'A');
    // STREAM stands behind 10240 other characters and must still be found, while the long AUTH
    // parameter names no TLS and sets nothing.
    x = ParseFeatReply(std::vector<std::string>{"211-Features:", " " + tenKb, " REST " + tenKb + " STREAM",
                                                " AUTH " + tenKb, "211 End"});
    EXPECT_EQ(Flags(x), "REST []");
    EXPECT_FALSE(x.Has(tenKb));
}

TEST(EpsvReply, Table)
{
    // The port must lie between 1 and 65535; 65536 would become 0 if it were simply narrowed to 16
    // bits. One character has to serve as all four delimiters, but not a digit, a blank or DEL:
    // with 1 as the delimiter, "(11164461)" would read as port 6446. Earlier parentheses are
    // passed over, as in the last row with its 10240 of them. The DEL literal is split because a
    // hex escape would otherwise swallow the digits 6446.
    const std::vector<std::pair<std::string, std::optional<uint16_t>>> cases = {
        {"229 Entering Extended Passive Mode (|||6446|)", 6446},
        {"229 Entering Extended Passive Mode (|||6446|)\r\n", 6446},
        {"229 Entering Extended Passive Mode (!!!1!)", 1},
        {"229 Extended (Passive) Mode (|||65535|).", 65535},
        {"229 (###2121#)", 2121},
        {"229 Entering Extended Passive Mode (|||65536|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|||0|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|||00000|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|||999999|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|||99999999999999999999|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|||6446!)", std::nullopt},
        {"229 Entering Extended Passive Mode (|!|6446|)", std::nullopt},
        {"229 Entering Extended Passive Mode (||6446|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|1|::1|6446|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|||6446|", std::nullopt},
        {"229 Entering Extended Passive Mode |||6446|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|||-6446|)", std::nullopt},
        {"229 Entering Extended Passive Mode (||| 6446|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|||+6446|)", std::nullopt},
        {"229 Entering Extended Passive Mode (|||64x6|)", std::nullopt},
        {"229 Entering Extended Passive Mode (11164461)", std::nullopt},
        {"229 Entering Extended Passive Mode (   6446 )", std::nullopt},
        {"229 Entering Extended Passive Mode (\x7f\x7f\x7f" "6446\x7f)", std::nullopt},
        {"227 Entering Passive Mode (127,0,0,1,25,46)", std::nullopt},
        {"522 Network protocol not supported, use (1)", std::nullopt},
        {"2290 (|||6446|)", std::nullopt},
        {"229", std::nullopt},
        {"", std::nullopt},
        {"229 " + std::string(10240, '(') + "|||21|)", 21},
    };
    // Only the first 80 characters are shown, which keeps a failure of the 10 KB row readable.
    for (const auto &[reply, expected] : cases)
        EXPECT_EQ(ParseEpsvReply(reply), expected) << "'" << reply.substr(0, 80) << "'";
}

TEST(EprtArgument, Table)
{
    // A dotted address gives protocol 1, one with colons protocol 2. The zone after % is dropped,
    // as it means something only on the local machine. Port 0, an address with nothing before its
    // zone, and an address containing the delimiter itself all give an empty string.
    EXPECT_EQ(FormatEprtArgument("132.235.1.2", 6275), "|1|132.235.1.2|6275|");
    EXPECT_EQ(FormatEprtArgument("::1", 6275), "|2|::1|6275|");
    EXPECT_EQ(FormatEprtArgument("1080::8:800:200c:417a", 5282), "|2|1080::8:800:200c:417a|5282|");
    EXPECT_EQ(FormatEprtArgument("fe80::1%eth0", 65535), "|2|fe80::1|65535|");
    EXPECT_EQ(FormatEprtArgument("127.0.0.1", 0), "");
    EXPECT_EQ(FormatEprtArgument("", 21), "");
    EXPECT_EQ(FormatEprtArgument("%eth0", 21), "");
    EXPECT_EQ(FormatEprtArgument("1.2.3.4|5", 21), "");
}

TEST(SizeReply, Table)
{
    // The largest value that fits 64 bits is accepted, and one more is refused instead of wrapping
    // to 0. After the code and one blank only digits may follow up to the line end. The row "550
    // 12345" shows that a good number doesn't make up for the wrong code.
    const std::vector<std::pair<std::string, std::optional<uint64_t>>> cases = {
        {"213 12345", 12345},
        {"213 12345\r\n", 12345},
        {"213 0", 0},
        {"213 18446744073709551615", UINT64_MAX},
        {"213 18446744073709551616", std::nullopt},
        {"213 99999999999999999999999", std::nullopt},
        {"213 -1", std::nullopt},
        {"213 +1", std::nullopt},
        {"213 12 345", std::nullopt},
        {"213 12345 bytes", std::nullopt},
        {"213 0x10", std::nullopt},
        {"213 ", std::nullopt},
        {"213", std::nullopt},
        {"213-12345", std::nullopt},
        {"550 Could not get file size.", std::nullopt},
        {"550 12345", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[reply, expected] : cases)
        EXPECT_EQ(ParseSizeReply(reply), expected) << "'" << reply << "'";
}

TEST(MdtmReply, Table)
{
    // Times are read as UTC: 5 March 2026 is day 20517 after the epoch, and 20517 * 86400 + 43200
    // gives 1772712000. A fraction of a second is dropped. The epoch itself gives 0, which is a
    // valid time and differs from no value. Dates are checked against the calendar, so 29 February
    // passes in 2024 but not in 2023.
    const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
        {"213 20260305120000", 1772712000},
        {"213 20260305120000\r\n", 1772712000},
        {"213 20260305120000.123", 1772712000},
        {"213 19700101000000", 0},
        {"213 20240229235959", 1709251199},
        {"213 20230229000000", std::nullopt},
        {"213 20261305120000", std::nullopt},
        {"213 20260305250000", std::nullopt},
        {"213 20260305126000", std::nullopt},
        {"213 191260305120000", std::nullopt}, // the old "19" + years since 1900 bug
        {"213 2026030512", std::nullopt},
        {"213 20260305120000 UTC", std::nullopt},
        {"213 abcdefghijklmn", std::nullopt},
        {"550 No such file.", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[reply, expected] : cases)
        EXPECT_EQ(ParseMdtmReply(reply), expected) << "'" << reply << "'";
}

// Writing a time and reading it back gives the same second, across the range.
TEST(FactTime, WrittenTimesReadBack)
{
    // The year has four digits, so the range runs from the first second of year 0 to the last of
    // 9999; one second beyond either end gives an empty string. Times before 1970 are negative and
    // must still come out right, as -1 does.
    EXPECT_EQ(FormatFactTime(1772712000), "20260305120000");
    EXPECT_EQ(FormatFactTime(0), "19700101000000");
    EXPECT_EQ(FormatFactTime(-1), "19691231235959");
    EXPECT_EQ(FormatFactTime(951782400), "20000229000000");
    EXPECT_EQ(FormatFactTime(253402300799), "99991231235959");
    EXPECT_EQ(FormatFactTime(253402300800), "");
    EXPECT_EQ(FormatFactTime(-62167219200), "00000101000000");
    EXPECT_EQ(FormatFactTime(-62167219201), "");
    EXPECT_EQ(FormatFactTime(INT64_MIN), "");
    // The step is 8380716 seconds, 84 short of 97 days, so the time of day shifts along with the
    // date and some 37,650 different moments are tried. ASSERT ends the loop at the first
    // mismatch, and keeps an empty result from being dereferenced.
    for (int64_t t = -62167219200; t <= 253402300799; t += 86399 * 97 + 13) {
        const auto back = ParseMdtmReply("213 " + FormatFactTime(t));
        ASSERT_TRUE(back.has_value()) << t;
        ASSERT_EQ(*back, t);
    }
}

TEST(MlstReply, OneEntry)
{
    // The name begins after the blank that ends the facts and runs to the line end, so the blank
    // inside "a b.txt" belongs to it.
    const auto file = ParseMlstReply({"250-Listing /pub/a b.txt\r\n",
                                      " type=file;size=1024;modify=20260305120000;unique=9; /pub/a b.txt\r\n",
                                      "250 End\r\n"});
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->kind, ListingEntryKind::File);
    EXPECT_EQ(file->name, "/pub/a b.txt");
    EXPECT_EQ(file->size, 1024u);
    EXPECT_TRUE(file->sizeExact);
    EXPECT_EQ(file->modified, 1772712000);

    // A link is reported as a file, even though its type fact holds an equals sign and a target
    // path.
    const auto link = ParseMlstReply({"250-Listing", " type=OS.unix=slink:/x;size=3; /pub/l", "250 End"});
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->kind, ListingEntryKind::File);

    // The first blank marks the entry line and the second ends an empty list of facts. The name is
    // still read, and sizeExact stays false because no size was given.
    const auto noFacts = ParseMlstReply({"250-Listing", "  /pub/bare", "250 End"});
    ASSERT_TRUE(noFacts.has_value());
    EXPECT_EQ(noFacts->name, "/pub/bare");
    EXPECT_FALSE(noFacts->sizeExact);

    // No entry comes from an error reply, a listing without an entry line, facts with no blank
    // before a name, a cdir entry, or no lines at all.
    EXPECT_FALSE(ParseMlstReply({"550 No such file."}));
    EXPECT_FALSE(ParseMlstReply({"250-Listing", "250 End"}));
    EXPECT_FALSE(ParseMlstReply({"250-Listing", " type=file;size=3;nospace", "250 End"}));
    EXPECT_FALSE(ParseMlstReply({"250-Listing", " type=cdir; /pub", "250 End"}));
    EXPECT_FALSE(ParseMlstReply({}));
}

TEST(MfmtArgument, TimeThenPath)
{
    // The path goes in unchanged after the first blank, with its own blanks and semicolon. A time
    // that FormatFactTime can't write empties the whole argument, so no path is sent without a
    // time.
    EXPECT_EQ(FormatMfmtArgument(1772712000, "dir/file name;1.txt"), "20260305120000 dir/file name;1.txt");
    EXPECT_EQ(FormatMfmtArgument(253402300800, "x"), "");
}

TEST(Utf8Names, WellFormedOrNot)
{
    // Overlong forms are refused because they hide a plain character: C0 AF and E0 80 AF would
    // both decode to 2F, the slash. ED A0 80 would be D800, and F4 90 80 80 would be 110000, one
    // past the last code point, so the second byte matters as well as the lead. In "caf\xe9" the
    // last byte announces a three-byte sequence that never comes. The NUL row passes its length,
    // since the literal alone would end at the NUL.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain.txt", true},
        {"gr\xc3\xbc\xc3\x9f", true},
        {"\xe6\x97\xa5\xe6\x9c\xac", true},
        {"\xf0\x9f\x98\x80", true},           // U+1F600
        {"\xf4\x8f\xbf\xbf", true},           // U+10FFFF
        {"caf\xe9", false},                   // Latin-1
        {"\xc3", false},                      // cut
        {"\xe6\x97", false},                  // cut
        {"\xc0\xaf", false},                  // overlong "/"
        {"\xe0\x80\xaf", false},              // overlong "/"
        {"\xed\xa0\x80", false},              // surrogate
        {"\xf4\x90\x80\x80", false},          // past U+10FFFF
        {"\x80", false},                      // lone continuation
        {"ok\xff", false},
        {std::string("a\0b", 3), true},       // NUL is a character; the caller refuses it
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(IsWellFormedUtf8(text), expected) << "'" << text << "'";
}

} // namespace
