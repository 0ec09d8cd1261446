// The rule families of PC, small-system, mainframe and minicomputer servers,
// one table each, then all of them as one stream and at boundary lengths.
#include "tests/rules/rule_tables.h"

#include <gtest/gtest.h>

using namespace ruletables;
using testsupport::DescribeEntries;
using testsupport::LineOf;
using testsupport::RuleResult;

namespace {

const Family &FamilyNamed(std::string_view name)
{
    for (const Family &f : AllFamilies()) {
        if (f.name == name)
            return f;
    }
    ADD_FAILURE() << "no family " << name;
    return AllFamilies().front();
}

// Each type of the family reads the table from top to bottom with one state,
// as a listing would be read.
void CheckFamily(std::string_view name)
{
    const Family &family = FamilyNamed(name);
    for (uint32_t type : family.types) {
        ListingContext ctx = TableContext();
        ctx.hostType = type;
        ListingState state;
        for (const RuleCase &c : family.cases) {
            std::vector<ListingEntry> out;
            ParseListingLine(c.line, ctx, state, out);
            if (Applies(family, c, type)) {
                EXPECT_EQ(DescribeEntries(out), c.expected) << family.name << " " << type << ": " << c.what
                                                             << "\n  line: '" << c.line << "'";
            }
        }
    }
}

ListingContext WithType(uint32_t type, ListingContext ctx = TableContext())
{
    ctx.hostType = type;
    return ctx;
}

bool BuildsNormalisedInfo(uint32_t type)
{
    for (uint32_t t : {6000u, 6009u, 6010u, 6020u, 6033u, 6034u, 6035u, 6016u}) {
        if (t == type)
            return true;
    }
    return false;
}

} // namespace

TEST(DirectoryMarkerRules, Table) { CheckFamily("directory marker"); }
TEST(SlashSuffixRules, Table) { CheckFamily("slash suffix"); }
TEST(PcTcpRules, Table) { CheckFamily("PC TCP/IP"); }
TEST(TwoColumnRules, Table) { CheckFamily("two-column"); }
TEST(Fixed83Rules, Table) { CheckFamily("fixed 8.3"); }
TEST(Os9Rules, Table) { CheckFamily("OS-9"); }
TEST(Column54Rules, Table) { CheckFamily("column 54"); }
TEST(VmsRules, Table) { CheckFamily("VMS/RSX"); }
TEST(VmRules, Table) { CheckFamily("VM"); }
TEST(MvsRules, Table) { CheckFamily("MVS"); }
TEST(MvsKnetRules, Table) { CheckFamily("MVS/KNET"); }
TEST(SpartacusRules, Table) { CheckFamily("Spartacus"); }
TEST(As400Rules, Table) { CheckFamily("AS/400"); }
TEST(R1000Rules, Table) { CheckFamily("R1000"); }
TEST(CyberRules, Table) { CheckFamily("Cyber"); }
TEST(Cp6Rules, Table) { CheckFamily("CP-6"); }
TEST(GcosRules, Table) { CheckFamily("GCOS"); }
TEST(TandemRules, Table) { CheckFamily("Tandem"); }
TEST(VosRules, Table) { CheckFamily("VOS"); }

TEST(VmsRules, CurrentDirectoryIsComparedExactly)
{
    ListingContext ctx = WithType(6012);
    ctx.currentRemoteDir = "user1:[anon]";
    EXPECT_EQ(RuleResult(6012, "USER1:[ANON]PUB.DIR;1", ctx), "D|USER1:[ANON]PUB");
    ctx.currentRemoteDir = "";
    EXPECT_EQ(RuleResult(6012, "USER1:[ANON]PUB.DIR;1", ctx), "D|USER1:[ANON]PUB");
    ctx.currentRemoteDir = "USER1:[ANON]PUB";
    EXPECT_EQ(RuleResult(6012, "USER1:[ANON]PUB.DIR;1", ctx), "") << "nothing left of the name";
}

TEST(VmRules, CurrentDirectoryPrefix)
{
    ListingContext ctx = WithType(6004);
    ctx.currentRemoteDir = "ANON";
    EXPECT_EQ(RuleResult(6004, "ANONFILE EXEC     A1 V 80", ctx), "F|FILE.EXEC|0|1 V 80");
    // A name filling all 18 columns: its first blank, not column 19, starts the info.
    EXPECT_EQ(RuleResult(6004, "ANONFILE1 EXECUTES A1 V 80", ctx), "F|FILE1.EXECUTES|0|A1 V 80");
    EXPECT_EQ(RuleResult(6004, "ANONFILE1 EXECUTES", ctx), "F|FILE1.EXECUTES|0|");
    // Known ambiguity: with no current directory every line takes this branch,
    // and a line that began with a blank keeps its leading ".".
    ctx.currentRemoteDir = "";
    EXPECT_EQ(RuleResult(6004, Cols({{1, "ABC"}, {9, "DEF"}, {18, "A1"}}), ctx), "F|.ABC     DEF|0|1");
}

TEST(MvsKnetRules, EmptyUserId)
{
    ListingContext ctx = WithType(6024);
    ctx.userId = "";
    EXPECT_EQ(RuleResult(6024, "ANON.DATA  PS", ctx), "F|ANON.DATA|0| PS");
}

TEST(VosRules, LinksAsFilesAndSectionsPerListing)
{
    ListingContext ctx = WithType(6031);
    ctx.linksAsDirectories = false;
    const std::string links = "Links: 1\nw  96-01-05 12:00:00  mylink  ->  target\n";
    EXPECT_EQ(DescribeEntries(ParseListingText(links, ctx)), "D|..\nF|mylink|0|w  96-01-05 12:00:00  ");

    // Before the first header nothing counts, and every listing starts there,
    // even when the one before ended inside a section.
    const std::string noHeader = "w        4  96-01-05 12:00:00  report.txt\n";
    EXPECT_EQ(DescribeEntries(ParseListingText(noHeader, ctx)), "D|..");
    EXPECT_EQ(DescribeEntries(ParseListingText(links + noHeader, ctx)),
              "D|..\nF|mylink|0|w  96-01-05 12:00:00  \nF|report.txt|0|w        4  96-01-05 12:00:00")
        << "in the links section the info is trimmed";

    ListingState state;
    state.vosSection = VosSection::Files;
    ResetListingState(state);
    std::vector<ListingEntry> out;
    ParseListingLine(noHeader, ctx, state, out);
    EXPECT_TRUE(out.empty());
}

// Every line of every table as one listing, read under every host type: a rule
// must give the same for a line wherever it stands in a listing.
TEST(AllFamilies, OneStreamUnderEveryType)
{
    std::string stream;
    for (const Family &f : AllFamilies()) {
        for (const RuleCase &c : f.cases)
            stream += c.line + "\r\n";
    }
    for (uint32_t type = kFirstHostType; type <= kLastHostType; ++type) {
        const ListingContext ctx = WithType(type);
        ListingState state;
        std::vector<ListingEntry> all;
        if (type != kHostPdp11Rsx11m)
            all.push_back(ParentDirectoryEntry());
        for (const Family &f : AllFamilies()) {
            for (const RuleCase &c : f.cases) {
                std::vector<ListingEntry> out;
                ParseListingLine(c.line, ctx, state, out);
                if (Applies(f, c, type)) {
                    EXPECT_EQ(DescribeEntries(out), c.expected) << type << " " << f.name << ": " << c.what;
                }
                all.insert(all.end(), out.begin(), out.end());
            }
        }
        EXPECT_EQ(DescribeEntries(ParseListingText(stream, ctx)), DescribeEntries(all)) << type;
    }
}

// Lines at the lengths the rules name, of every shape a rule looks for, under
// every type: whatever comes out is a sound entry.
TEST(AllFamilies, BoundaryLengthsGiveSoundEntries)
{
    const std::vector<std::string> shapes = {"x", " ", "d", "-", "0", ";", "/", "A.DIR;1 ", "x  ", " d ", "*MEM "};
    for (uint32_t type = kFirstHostType; type <= kLastHostType; ++type) {
        for (size_t length : {1u, 2u, 9u, 10u, 13u, 14u, 18u, 19u, 20u, 21u, 40u, 41u, 42u, 44u, 45u, 54u, 55u, 179u}) {
            for (const std::string &shape : shapes) {
                std::string line;
                while (line.size() < length)
                    line += shape;
                line.resize(length);
                line.back() = 'z';
                std::vector<ListingEntry> out;
                ListingState state;
                state.vosSection = VosSection::Links;
                ParseListingLine(line, WithType(type), state, out);
                for (const ListingEntry &e : out) {
                    EXPECT_FALSE(e.name.empty()) << type << " '" << line << "'";
                    EXPECT_NE(e.name, ".");
                    EXPECT_NE(e.name, "..");
                    EXPECT_NE(e.name.back(), ' ') << type << " '" << line << "'";
                    EXPECT_LE(e.name.size(), length + 3) << type; // RSX adds "[,]"
                    if (e.info && !BuildsNormalisedInfo(type)) {
                        EXPECT_LE(e.info->size(), length) << type;
                    }
                }
            }
        }
    }
}
