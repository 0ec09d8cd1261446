/*
 * Checks how an FTP server's host type and usable commands are worked out from its greeting, its
 * SYST reply and its HELP reply. The single-text lookups are called directly. The whole
 * identification runs against a scripted server whose callbacks replay canned replies and record
 * what was sent. Results land in shared state: the host type in currentProfile, the command flags
 * in testSession.features and the log lines in capturedLog. That state must therefore be reset
 * before each scenario, including a second one inside the same test. Log lines carry the mark of
 * the step that settled the type, such as (1) for the greeting, (2) for SYST and (3) for HELP.
 */
#include "tests/support/test_session.h"
#include "engine/host_types.h"

#include "config/settings.h"
#include "tests/engine/hosttype/log_capture.h"
#include "engine/session.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// One search text and the type it must give. Blanks inside the text belong to the match, so
// trimming an entry changes what is tested.
struct Token {
    std::string token;
    HostType type;
};

// Greeting tokens in the order they must be tried.
const std::vector<Token> kBannerTokens = {
    {"Spartacus KNET", 6029}, {"NetWare v4", 6035},      {"SkyNet FTP", 6033}, {" WFTPD ", 6034},
    {"Novell LAN W", 6008},   {"(EXOS", 6009},           {"KNET/MVS", 6024},   {"RSX", 6019},
    {"N1BEE", 6005},          {"IBM OS/2 TCP/IP", 6003}, {" hobbes ", 6013},   {" OS-9 ", 6021},
    {"GCOS", 6023},           {"BULL", 6023},            {"Amiga ", 6025},     {"JNOS", 6005},
    {"Rational FTP", 6027},   {"CP-6 FTP", 6028},
};

// SYST tokens in the order they must be tried (lower case; the reply is lowered first).
const std::vector<Token> kSystTokens = {
    {"windows_nt", 6016}, {"netware v4", 6035},     {" pc ", 6022},     {"macos peter", 6015},
    {"os/2 operating", 6003}, {"ultrix", 6010},     {"unix", 6010},     {"mvs", 6018},
    {"qvt", 6013},        {"ncsa", 6006},           {"chameleon", 6001}, {"netmanage", 6001},
    {"windows [multinet", 6037}, {"vms", 6012},     {"os/400", 6017},   {" mts sys", 6003},
    {" vm is ", 6004},    {"vos", 6031},            {"tandem", 6030},
};

// Swaps ASCII letters only, leaving digits, blanks and punctuation, so "N1BEE" becomes "n1bee".
// Every banner token holds a letter, so its swapped form always differs from the original.
std::string SwapCase(std::string s)
{
    for (char &c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// The reply code as the reply reader takes it: the number in the first three characters.
int CodeOf(const std::string &line)
{
    // Skipped blanks use up part of the three characters: " 214" gives 21, not 214. A line like "
    // MKD" or "abc-x" gives 0, which the fake server returns for plain text lines of a HELP reply.
    size_t i = 0;
    while (i < 3 && i < line.size() && line[i] == ' ')
        ++i;
    int code = 0;
    for (; i < 3 && i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        code = code * 10 + (line[i] - '0');
    return code;
}

// A control connection that answers SYST with one line and HELP with a
// scripted series of lines, then fails (421) as a closed or cancelled one does.
struct ScriptedServer {
    // With no arguments the server leaves SYST unanswered, and the first HELP read already fails
    // with 421.
    explicit ScriptedServer(std::string syst = "", std::vector<std::string> helpLines = {})
        : systReply(std::move(syst)), help(std::move(helpLines))
    {
    }

    std::string systReply;        // empty: no reply at all
    std::vector<std::string> help; // the HELP reply, line by line
    // When set, sending HELP fails and nothing is recorded in sent.
    bool helpUnsendable = false;
    std::vector<std::string> sent;
    // Index of the next HELP line to hand out; it never passes help.size(), unlike linesRead,
    // which also counts reads that fail.
    size_t nextHelpLine = 0;
    size_t linesRead = 0;
    // Shared by the callbacks: sending a command or reading a line sets it, and replyLine hands it
    // back, so it always shows the latest reply.
    std::string lastLine;

    // The callbacks capture this, so the server object must stay alive and in place as long as the
    // port is used. The tests keep the server in a local variable and pass the port as a
    // temporary.
    ServerCommandPort Port()
    {
        ServerCommandPort port;
        port.sendCommand = [this](std::string_view command) {
            sent.emplace_back(command);
            // Any command other than SYST gets an empty reply, which CodeOf turns into 0 and the
            // next lines report as class 0.
            lastLine = command == "SYST" ? systReply : "";
            const int code = CodeOf(lastLine);
            // Gives only the reply's class: 215 becomes 2 and 500 becomes 5. Codes outside 100 to
            // 599, including the 0 of an empty reply, become 0.
            return code >= 100 && code <= 599 ? code / 100 : 0;
        };
        port.sendCommandLine = [this](std::string_view line) {
            // Returns before the line is recorded, so sent holds only what really went out.
            if (helpUnsendable)
                return -1;
            sent.emplace_back(line);
            // Counts the two bytes of the line end as well, so "HELP" reports 6.
            return static_cast<int>(line.size() + 2);
        };
        port.readReplyLine = [this]() {
            ++linesRead;
            // Once the script is used up, every further read fails. The last line is cleared first
            // so that replyLine cannot hand back old text along with the 421.
            if (nextHelpLine >= help.size()) {
                lastLine.clear();
                return 421;
            }
            lastLine = help[nextHelpLine++];
            return CodeOf(lastLine);
        };
        port.replyLine = [this]() { return lastLine; };
        return port;
    }
};

// The five command flags as one value, so a test compares them in a single check. The tests fill
// it by position, so reordering the members would change what every expected value means.
struct Flags {
    bool mkd, rmd, rename, dele, cdup;

    bool operator==(const Flags &) const = default;
};

// Takes a snapshot of the shared session. serverIdentified is not part of it, which is why tests
// check that flag on its own.
Flags FlagsNow()
{
    return {testSession.features.mkdEnabled, testSession.features.rmdEnabled, testSession.features.renameEnabled,
            testSession.features.deleteEnabled, testSession.features.useCdup};
}

// Lets GoogleTest print named flags when a comparison fails. It must stay in the same namespace as
// Flags so that argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &os, const Flags &f)
{
    return os << "mkd=" << f.mkd << " rmd=" << f.rmd << " rename=" << f.rename << " dele=" << f.dele
              << " cdup=" << f.cdup;
}

class HostDetection : public ::testing::Test {
protected:
    // Clears all three pieces of shared state. Tests also call it by hand between scenarios, since
    // otherwise the type found by the first would count as chosen in the second and earlier log
    // lines would remain.
    void SetUp() override
    {
        currentProfile = SessionProfile{};
        ResetServerFeatures(testSession);
        capturedLog.clear();
    }
};

// A complete multi-line reply that names MKD, RMD, RNFR and DELE, none of them starred. All four
// stand between the first and last lines, so a full scan turns on all the flags.
const std::vector<std::string> kFullHelp = {
    "214-The following commands are recognized (* =>'s unimplemented).",
    "   USER    PORT    STOR    MSAM*   RNTO    NLST    MKD     CDUP",
    "   PASS    PASV    APPE    MRSQ*   ABOR    SITE    XMKD    XCUP",
    "   ACCT*   TYPE    MLFL*   MRCP*   DELE    SYST    RMD     STOU",
    "   REIN*   RNFR    HELP    NOOP    XRMD",
    "214 Direct comments to ftp-bugs@host.",
};

} // namespace

// ---- names and the features record ----

TEST_F(HostDetection, NamesCoverEveryCodeAndOddCodesReadAsAutomatic)
{
    // Codes run from 6000 to 6037 inclusive, which makes 38 names; the set below would be smaller
    // if two codes shared a name.
    ASSERT_EQ(HostTypeNames.size(), 38u);
    std::set<std::string> distinct(HostTypeNames.begin(), HostTypeNames.end());
    EXPECT_EQ(distinct.size(), 38u);
    EXPECT_STREQ(HostTypeName(6000), "Automatic detect");
    EXPECT_STREQ(HostTypeName(6009), "Unisys 5000 (EXOS)");
    EXPECT_STREQ(HostTypeName(6010), "UNIX (standard)");
    EXPECT_STREQ(HostTypeName(6037), "TGV MultiNet");
    // Tries both neighbours of the range, 5999 and 6038, and the extremes of an unsigned 32-bit
    // value.
    for (HostType odd : {0u, 5999u, 6038u, 0xFFFFFFFFu})
        EXPECT_STREQ(HostTypeName(odd), "Automatic detect") << odd;
}

TEST_F(HostDetection, FeatureFlagsFollowStartLogonAndDisconnect)
{
    // The starting state has every command off except CDUP, which is assumed usable until a type
    // says otherwise.
    EXPECT_EQ(FlagsNow(), (Flags{false, false, false, false, true}));
    EXPECT_FALSE(testSession.features.serverIdentified);

    // Sets each command flag to the opposite of its starting value, so the clearing below has
    // something to undo in each one.
    testSession.features = {true, true, true, true, false, true};
    NoteLogonComplete(testSession, 6010);
    EXPECT_FALSE(testSession.features.serverIdentified);
    ClearServerCommands(testSession);
    EXPECT_EQ(FlagsNow(), (Flags{false, false, false, false, true}));

    // Unlike 6010, type 6019 needs no questions to the server: completing the logon already marks
    // it identified and turns on delete alone.
    NoteLogonComplete(testSession, 6019);
    EXPECT_TRUE(testSession.features.serverIdentified);
    EXPECT_EQ(FlagsNow(), (Flags{false, false, false, true, true}));
}

// ---- stage 1: the greeting ----

TEST_F(HostDetection, EveryBannerTokenGivesItsType)
{
    // The letters glued to each token show that a match needs no word boundary: "220-xRSXy ready"
    // still gives 6019.
    for (const Token &t : kBannerTokens) {
        EXPECT_EQ(HostTypeFromBanner("220-x" + t.token + "y ready"), t.type) << t.token;
        // Case matters: the same words in the other case name nothing.
        EXPECT_EQ(HostTypeFromBanner("220 " + SwapCase(t.token) + " ready"), kHostAutoDetect) << t.token;
    }
}

// The order of the table decides, not the position in the line.
TEST_F(HostDetection, EarlierBannerTokenWinsOverEveryLaterOne)
{
    for (size_t i = 0; i < kBannerTokens.size(); ++i) {
        for (size_t j = i + 1; j < kBannerTokens.size(); ++j) {
            // The lower-priority token is written first, so a search for the leftmost match would
            // fail. With RSX and Spartacus KNET the line is "220 |RSX|Spartacus KNET|" and must
            // give 6029. The bars keep neighbouring tokens from running together.
            const std::string line = "220 |" + kBannerTokens[j].token + "|" + kBannerTokens[i].token + "|";
            EXPECT_EQ(HostTypeFromBanner(line), kBannerTokens[i].type) << line;
        }
    }
}

TEST_F(HostDetection, BannerBlanksAreProperPartsOfTokens)
{
    // The blank after 220 serves as the leading blank of " hobbes "; in the next line a hyphen
    // stands there, so the token is not found.
    EXPECT_EQ(HostTypeFromBanner("220 hobbes FTP server ready"), 6013u);
    EXPECT_EQ(HostTypeFromBanner("220-hobbes FTP server ready"), kHostAutoDetect);
    EXPECT_EQ(HostTypeFromBanner("220 netware v4 ready"), kHostAutoDetect);
    EXPECT_EQ(HostTypeFromBanner("220 Amiga"), kHostAutoDetect); // "Amiga " needs its blank
    EXPECT_EQ(HostTypeFromBanner(""), kHostAutoDetect);
}

TEST_F(HostDetection, FirstGreetingLineWithATokenDecidesAndIsLoggedOnce)
{
    // A line without a token leaves the type automatic, so the next line is still examined. JNOS
    // then sets 6005, and RSX on the third line can no longer replace it.
    EXPECT_EQ(DetectHostFromBanner(testSession, "220-Welcome"), kHostAutoDetect);
    EXPECT_EQ(DetectHostFromBanner(testSession, "220-JNOS ready"), 6005u);
    EXPECT_EQ(DetectHostFromBanner(testSession, "220 RSX"), 6005u);
    EXPECT_EQ(currentProfile.hostType, 6005u);
    EXPECT_EQ(capturedLog, std::vector<std::string>{"Host type (1): KA9Q/NOS"});
}

TEST_F(HostDetection, BannerLeavesAChosenTypeAlone)
{
    // A type set before the greeting arrives counts as chosen: the token for 6033 neither replaces
    // 6018 nor logs anything.
    currentProfile.hostType = 6018;
    EXPECT_EQ(DetectHostFromBanner(testSession, "220 SkyNet FTP"), 6018u);
    EXPECT_EQ(currentProfile.hostType, 6018u);
    EXPECT_TRUE(capturedLog.empty());
}

// ---- stage 2: SYST ----

TEST_F(HostDetection, EverySystTokenGivesItsTypeInAnyCase)
{
    for (const Token &t : kSystTokens) {
        EXPECT_EQ(HostTypeFromSystReply("215 " + t.token + "."), t.type) << t.token;
        EXPECT_EQ(HostTypeFromSystReply("215 " + SwapCase(t.token) + "."), t.type) << t.token;
    }
    EXPECT_EQ(HostTypeFromSystReply("215 UNIX Type: L8"), 6010u);
    EXPECT_EQ(HostTypeFromSystReply("215 Windows_NT version 3.51"), 6016u);
    // 6011 has no entry of its own in the token table: "vms" alone gives 6012, and MultiNet in the
    // same reply turns that into 6011.
    EXPECT_EQ(HostTypeFromSystReply("215 VMS MultiNet V3.5"), 6011u);
    EXPECT_EQ(HostTypeFromSystReply("215 VMS"), 6012u);
    EXPECT_EQ(HostTypeFromSystReply("215 netware v4.10"), 6035u);
    EXPECT_EQ(HostTypeFromSystReply("215 MacOS Peter's Server"), 6015u);
    EXPECT_EQ(HostTypeFromSystReply("215 Something else"), kHostAutoDetect);
}

TEST_F(HostDetection, EarlierSystTokenWinsOverEveryLaterOne)
{
    for (size_t i = 0; i < kSystTokens.size(); ++i) {
        for (size_t j = i + 1; j < kSystTokens.size(); ++j) {
            // As with the greeting, the later token comes first in the text, so only table order
            // can give the expected type.
            const std::string line = "215 |" + kSystTokens[j].token + "|" + kSystTokens[i].token + "|";
            EXPECT_EQ(HostTypeFromSystReply(line), kSystTokens[i].type) << line;
        }
    }
}

TEST_F(HostDetection, SystOrderCases)
{
    // "windows [multinet" only when no "unix" came first.
    EXPECT_EQ(HostTypeFromSystReply("215 UNIX Windows [MultiNet]"), 6010u);
    EXPECT_EQ(HostTypeFromSystReply("215 Windows [MultiNet V4]"), 6037u);
    // "mvs" before "vms".
    EXPECT_EQ(HostTypeFromSystReply("215 VMS MVS"), 6018u);
    // "vos" is found only when nothing earlier is; "tandem" after it is the one
    // later token, so a reply naming both reads as VOS.
    EXPECT_EQ(HostTypeFromSystReply("215 VOS on unix"), 6010u);
    // "os/400" stands before "vos" in the table and wins although it comes second in the reply.
    EXPECT_EQ(HostTypeFromSystReply("215 VOS os/400"), 6017u);
    EXPECT_EQ(HostTypeFromSystReply("215 Stratus VOS Release 14"), 6031u);
    EXPECT_EQ(HostTypeFromSystReply("215 tandem vos"), 6031u);
}

// ---- stage 2: IdentifyServer against a scripted connection ----

TEST_F(HostDetection, RsxSystReplySettlesEverythingWithoutHelp)
{
    // The full HELP list is supplied on purpose: if HELP were sent, the extra entry in sent and
    // the additional flags would show it.
    ScriptedServer server{"215 RSX-11M", kFullHelp};
    const auto buttons = IdentifyServer(testSession, server.Port());
    // This short cut returns no button states at all, unlike the paths that go on to HELP, so
    // callers must test the optional before using it.
    EXPECT_FALSE(buttons.has_value());
    EXPECT_EQ(currentProfile.hostType, 6019u);
    EXPECT_EQ(FlagsNow(), (Flags{false, false, false, true, true}));
    EXPECT_TRUE(testSession.features.serverIdentified);
    EXPECT_EQ(server.sent, std::vector<std::string>{"SYST"});
    EXPECT_TRUE(capturedLog.empty());
}

TEST_F(HostDetection, RsxShortCutIsExactCase)
{
    // The lower-case reply misses the short cut and has no entry in the SYST table, so HELP is
    // sent and its first line falls back to 6010.
    ScriptedServer server{"215 rsx-11m", {"214 ok"}};
    IdentifyServer(testSession, server.Port());
    EXPECT_EQ(currentProfile.hostType, 6010u); // from HELP: nothing named it
    EXPECT_EQ(server.sent, (std::vector<std::string>{"SYST", "HELP"}));
}

TEST_F(HostDetection, SystTypeThenHelpCommandList)
{
    ScriptedServer server{"215 UNIX Type: L8", kFullHelp};
    const auto buttons = IdentifyServer(testSession, server.Port());
    EXPECT_EQ(currentProfile.hostType, 6010u);
    EXPECT_EQ(server.sent, (std::vector<std::string>{"SYST", "HELP"}));
    EXPECT_EQ(FlagsNow(), (Flags{true, true, true, true, true}));
    // Stops the test here if there is no value, since the next line dereferences the optional.
    ASSERT_TRUE(buttons.has_value());
    EXPECT_EQ(*buttons, (RemoteButtonStates{true, true, true, true}));
    EXPECT_TRUE(testSession.features.serverIdentified);
    EXPECT_EQ(capturedLog, std::vector<std::string>{"Host type (2): UNIX (standard)"});
    EXPECT_EQ(server.nextHelpLine, kFullHelp.size()); // read to the end of the reply, not beyond
}

TEST_F(HostDetection, RefusedSystLeavesHelpToDecide)
{
    // The 500 reaches identification as class 5, so the SYST text is not used. The type is logged
    // as still automatic, and then the HELP reply settles it as 6010.
    ScriptedServer server{"500 unknown command", {"214-The following commands are recognized", " MKD", "214 ok"}};
    IdentifyServer(testSession, server.Port());
    EXPECT_EQ(currentProfile.hostType, 6010u);
    EXPECT_EQ(capturedLog,
              (std::vector<std::string>{"Host type (I): Automatic detect", "Host type (3): UNIX (standard)"}));
    EXPECT_TRUE(testSession.features.mkdEnabled);
}

TEST_F(HostDetection, UnansweredSystAndUnknownSystAnswer)
{
    ScriptedServer silent{"", {"214 x"}};
    IdentifyServer(testSession, silent.Port());
    EXPECT_EQ(capturedLog,
              (std::vector<std::string>{"Host type (I): Automatic detect", "Host type (3): UNIX (standard)"}));

    SetUp();
    // A 215 reply that names no known system is still an answer, so the "(I)" line of the refused
    // and silent cases does not appear.
    ScriptedServer plain{"215 Nothing known", {"214-QVT/Net help", "214 end"}};
    IdentifyServer(testSession, plain.Port());
    EXPECT_EQ(currentProfile.hostType, 6013u);
    EXPECT_EQ(capturedLog, std::vector<std::string>{"Host type (3): WinQVT/Net"}); // no (2), no (I)
}

TEST_F(HostDetection, ChosenTypeSkipsSystAndIsLogged)
{
    // A chosen type makes the SYST question needless, but HELP is still sent because the command
    // flags come from it. The UNIX in the scripted SYST reply must have no effect.
    currentProfile.hostType = 6018;
    ScriptedServer server{"215 UNIX", kFullHelp};
    IdentifyServer(testSession, server.Port());
    EXPECT_EQ(currentProfile.hostType, 6018u);
    EXPECT_EQ(server.sent, std::vector<std::string>{"HELP"});
    EXPECT_EQ(capturedLog, std::vector<std::string>{"Host type (I): IBM MVS"});
    EXPECT_EQ(FlagsNow(), (Flags{true, true, true, true, true}));
}

TEST_F(HostDetection, HelpFirstLineTests)
{
    struct Case {
        std::string firstLine;
        HostType expected;
    } cases[] = {
        {"214-NCSA Telnet FTP server", 6006},
        {"214-CUTCP server", 6006},
        {"214-MACB supported", 6014},
        {"214-NCSA server, MACB too", 6006}, // "NCSA" is tried first
        {"214-PC FTP server help", 6013},
        {" 214-PC FTP server help", 6010}, // must begin the line
        {"214-pc ftp server help", 6010},  // case-sensitive
        {"214-WinQVT help", 6013},
        {"214-qvt help", 6010},
        {"214-The following commands are recognized", 6010},
        {"", 6010},
    };
    // Calls the lookup directly, with no session involved; anything unrecognised, even an empty
    // line, gives 6010 rather than automatic.
    for (const Case &c : cases)
        EXPECT_EQ(HostTypeFromHelpReply(c.firstLine), c.expected) << c.firstLine;
}

TEST_F(HostDetection, ChosenNcsaTurnsMacOnMacbOthersDoNot)
{
    // 6006 is the chosen type that HELP may still refine: MACB in the first line moves it to 6014,
    // logged with mark (4). The second half shows 6010 staying as it is under the same text.
    currentProfile.hostType = 6006;
    ScriptedServer server{"", {"214-MACB and friends", " MKD", "214 end"}};
    IdentifyServer(testSession, server.Port());
    EXPECT_EQ(currentProfile.hostType, 6014u);
    EXPECT_EQ(capturedLog, (std::vector<std::string>{"Host type (I): NCSA/CUTCP", "Host type (4): MAC NCSA"}));

    SetUp();
    currentProfile.hostType = 6010;
    ScriptedServer unix{"", {"214-MACB and friends", "214 end"}};
    IdentifyServer(testSession, unix.Port());
    EXPECT_EQ(currentProfile.hostType, 6010u);
}

TEST_F(HostDetection, HelpScanCases)
{
    // Lines are scanned from the first up to, but not including, the closing one. A one-line reply
    // is its own closing line, so "214 MKD RMD DELE RNFR" enables nothing, while "214-MKD RMD
    // here" enables both. If reading fails midway, the flags found so far stay.
    struct Case {
        const char *name;
        std::vector<std::string> help;
        Flags expected;
    } cases[] = {
        {"XMKD counts as MKD", {"214-Commands:", " XMKD XRMD", "214 ok"}, {true, true, false, false, true}},
        {"single line enables nothing", {"214 MKD RMD DELE RNFR"}, {false, false, false, false, true}},
        {"refusal enables nothing", {"502 HELP not implemented MKD"}, {false, false, false, false, true}},
        {"last line is not scanned", {"214-Commands:", " MKD", "214 DELE RNFR"}, {true, false, false, false, true}},
        {"first line is scanned", {"214-MKD RMD here", "214 ok"}, {true, true, false, false, true}},
        {"case-sensitive", {"214-x", " mkd rmd dele rnfr", "214 ok"}, {false, false, false, false, true}},
        {"other codes in between are text", {"214-x", "200 DELE", "214-RNFR", "214 end"},
         {false, false, true, true, true}},
        {"lost connection keeps what was found", {"214-x", " RMD", " DELE"}, {false, true, false, true, true}},
        {"garbage first line with a mark", {"abc-x", " MKD", "214 end", " RNFR"},
         {true, false, false, false, true}},
    };
    for (const Case &c : cases) {
        SetUp();
        // Choosing 6010 beforehand skips SYST, so only the HELP text can affect the flags.
        currentProfile.hostType = 6010;
        ScriptedServer server{"", c.help};
        IdentifyServer(testSession, server.Port());
        EXPECT_EQ(FlagsNow(), c.expected) << c.name;
        EXPECT_TRUE(testSession.features.serverIdentified) << c.name;
    }
}

TEST_F(HostDetection, VmGetsDeleteAndRenameWhateverHelpSays)
{
    // HELP names only MKD, yet delete and rename are on as well, because type 6004 adds them to
    // whatever the scan found.
    currentProfile.hostType = 6004;
    ScriptedServer server{"", {"214-Commands:", " MKD CWD", "214 end"}};
    const auto buttons = IdentifyServer(testSession, server.Port());
    EXPECT_EQ(FlagsNow(), (Flags{true, false, true, true, true}));
    EXPECT_EQ(*buttons, (RemoteButtonStates{true, false, true, true}));

    SetUp();
    // The token " vm is " matches inside "This VM is CMS" once lowered. With no HELP lines the
    // first read fails, and delete and rename are still turned on.
    ScriptedServer bySyst{"215 This VM is CMS", {}};
    IdentifyServer(testSession, bySyst.Port());
    EXPECT_EQ(currentProfile.hostType, 6004u);
    EXPECT_EQ(FlagsNow(), (Flags{false, false, true, true, true}));
}

TEST_F(HostDetection, PresetTypesSendNoHelp)
{
    // These types carry fixed flags, so neither SYST nor HELP is sent. The server offers a full
    // command list, so a type such as 6026 would show extra flags if HELP were read after all.
    struct Case {
        HostType type;
        Flags expected;
    } cases[] = {
        {6020, {true, true, true, true, true}},    {6005, {true, true, false, true, false}},
        {6026, {false, false, false, true, false}}, {6027, {false, false, false, true, true}},
        {6028, {false, false, false, true, true}},
    };
    for (const Case &c : cases) {
        SetUp();
        currentProfile.hostType = c.type;
        ScriptedServer server{"215 UNIX", kFullHelp};
        const auto buttons = IdentifyServer(testSession, server.Port());
        EXPECT_TRUE(server.sent.empty()) << c.type;
        EXPECT_EQ(FlagsNow(), c.expected) << c.type;
        ASSERT_TRUE(buttons.has_value());
        // The remove button must follow the delete flag of the same type.
        EXPECT_EQ(buttons->remove, c.expected.dele);
        EXPECT_TRUE(testSession.features.serverIdentified);
    }
}

TEST_F(HostDetection, IdentificationStartsFromClearFlags)
{
    // Leaves stale values that are all wrong for this server: four commands on and CDUP off. The
    // one-line HELP enables nothing, so the result shows that the flags were reset first.
    testSession.features = {true, true, true, true, false, false};
    currentProfile.hostType = 6010;
    ScriptedServer server{"", {"214 nothing"}};
    IdentifyServer(testSession, server.Port());
    EXPECT_EQ(FlagsNow(), (Flags{false, false, false, false, true}));
}

TEST_F(HostDetection, UnsendableHelpChangesNothingButStillFinishes)
{
    ScriptedServer server{"500 no", kFullHelp};
    server.helpUnsendable = true;
    const auto buttons = IdentifyServer(testSession, server.Port());
    EXPECT_EQ(currentProfile.hostType, kHostAutoDetect);
    EXPECT_EQ(FlagsNow(), (Flags{false, false, false, false, true}));
    EXPECT_EQ(*buttons, RemoteButtonStates{});
    EXPECT_TRUE(testSession.features.serverIdentified);
    // When HELP cannot be sent, no reply is awaited, and without a first line the type stays
    // automatic instead of falling back to 6010.
    EXPECT_EQ(server.linesRead, 0u);

    // The additions for type 6004 do not depend on HELP having been sent.
    SetUp();
    currentProfile.hostType = 6004;
    ScriptedServer vm{"", kFullHelp};
    vm.helpUnsendable = true;
    IdentifyServer(testSession, vm.Port());
    EXPECT_EQ(FlagsNow(), (Flags{false, false, true, true, true}));
}

TEST_F(HostDetection, EndlessHelpStopsWhenTheReadFails)
{
    // A HELP reply that never ends is cut by the reply time-out or a cancel,
    // which the reader reports as 421.
    currentProfile.hostType = 6010;
    ScriptedServer server;
    // No line closes the reply, so all 5000 are read and read number 5001 returns the 421 that
    // ends the loop. What was found before it is kept.
    server.help.assign(5000, "214-MKD RMD more and more");
    IdentifyServer(testSession, server.Port());
    EXPECT_EQ(server.linesRead, 5001u);
    EXPECT_TRUE(testSession.features.mkdEnabled);
    EXPECT_TRUE(testSession.features.serverIdentified);
}

// ---- bad input ----

TEST_F(HostDetection, ArbitraryBytesOfAnyLengthNeverBreakDetection)
{
    // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
    std::mt19937 random(20261216);
    // Lengths run from 0 to maxLength inclusive, so empty input turns up too.
    auto bytes = [&](size_t maxLength) {
        std::string s(random() % (maxLength + 1), '\0');
        for (char &c : s)
            c = static_cast<char>(random() % 256);
        // Now and then a real code in front, so the scan runs over these lines.
        if (s.size() > 4 && random() % 2)
            s.replace(0, 4, random() % 2 ? "214-" : "214 ");
        return s;
    };
    for (int round = 0; round < 400; ++round) {
        SetUp();
        // The first 20 rounds allow greetings of up to 70000 bytes, more than a 16-bit length can
        // hold; later rounds stay at 300 to keep the test quick.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(IsKnownHostType(DetectHostFromBanner(testSession, bytes(round < 20 ? 70000 : 300))));
        // Every third round drops whatever the greeting found, so the SYST path is sure to run
        // there.
        currentProfile.hostType = round % 3 == 0 ? kHostAutoDetect : currentProfile.hostType;
        ScriptedServer server{bytes(3000), {}};
        // Random bytes rarely start with a valid code, so every fourth round puts 215 in front to
        // get the text examined.
        if (round % 4 == 0)
            server.systReply.insert(0, "215 ");
        // The count is drawn once, before the loop, and gives 0 to 39 lines.
        for (size_t n = random() % 40; n > 0; --n)
            server.help.push_back(bytes(1200));
        IdentifyServer(testSession, server.Port());
        EXPECT_TRUE(IsKnownHostType(currentProfile.hostType));
        EXPECT_TRUE(testSession.features.serverIdentified);
        // The extra one allows for the single failing read at the end of the script; more would
        // mean reading went on after a failure.
        EXPECT_LE(server.linesRead, server.help.size() + 1);
    }
    // The explicit length of 9 is needed because a string built from the bare literal would end at
    // the NUL and lose RSX.
    EXPECT_EQ(HostTypeFromBanner(std::string("220 \0 RSX", 9)), 6019u); // a NUL hides nothing
}
