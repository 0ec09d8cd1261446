// Logons through the four kinds of firewall: the exact commands each sends,
// their refusals, and a FIREWALL section with missing or garbage keys.
#include "logon_fixture.h"

namespace {

using namespace testsupport;

class FirewallTest : public LogonTest {
protected:
    void SetUp() override
    {
        LogonTest::SetUp();
        currentProfile.host = "ftp.example.org";
        currentProfile.password = "pw1";
        currentProfile.useFirewall = true;
        currentProfile.port = 2121; // replaced by the firewall's port
    }

    // A firewall on the scripted server's port, with a stored password.
    void Firewall(const ScriptedFtpServer &server, FirewallKind kind, const char *password = "fwpw")
    {
        WriteFirewall({{"HOST", "127.0.0.1"},
                       {"UID", "fwuser"},
                       {"PORT", std::to_string(server.Port())},
                       {"FIRETYPE", std::to_string(static_cast<unsigned>(kind))}});
        if (password)
            WriteFirewall({{"PWD", EncodePassword("fwuser", password)}});
    }

    int Run()
    {
        sessionState.controlSocket = Logon(currentProfile);
        return sessionState.controlSocket;
    }
};

struct KindCase {
    const char *name;
    FirewallKind kind;
    std::vector<std::string> replies; // one for each command, in order
    Lines commands;                   // what the firewall must receive
    const char *failure;              // null when the logon succeeds
};

TEST_F(FirewallTest, EachKindSendsItsCommandsAndFailsWithItsText)
{
    const char *linkFailure = "Link-UP to final destination failed, so quitting";
    const char *firewallFailure = "Firewall logon failure, so quitting";
    const char *logonFailure = "logon failure, so quitting";
    const Lines siteLogon{"USER fwuser", "PASS fwpw", "SITE ftp.example.org", "USER bob", "PASS pw1"};
    const KindCase cases[] = {
        {"site", FirewallKind::SiteHostname, {"331 fw pw", "230 fw in", "200 ok", "331 pw", "230 in"}, siteLogon, nullptr},
        // Any reply to SITE but a 5xx one lets the logon go on.
        {"site 4xx", FirewallKind::SiteHostname, {"331 fw pw", "230 fw in", "421 later", "331 pw", "230 in"}, siteLogon,
         nullptr},
        {"site 5xx", FirewallKind::SiteHostname, {"331 fw pw", "230 fw in", "550 unknown host"},
         {"USER fwuser", "PASS fwpw", "SITE ftp.example.org"}, linkFailure},
        {"site fw user refused", FirewallKind::SiteHostname, {"530 who?"}, {"USER fwuser"}, firewallFailure},
        {"site fw pass refused", FirewallKind::SiteHostname, {"331 fw pw", "530 wrong"}, {"USER fwuser", "PASS fwpw"},
         firewallFailure},
        {"user after logon", FirewallKind::UserAfterLogon, {"230 fw in", "331 pw", "230 in"},
         {"USER fwuser", "USER bob@ftp.example.org", "PASS pw1"}, nullptr},
        // A 230 to user@host is no way to the final host.
        {"user after logon 230", FirewallKind::UserAfterLogon, {"230 fw in", "230 in"},
         {"USER fwuser", "USER bob@ftp.example.org"}, linkFailure},
        {"user after logon, pass refused", FirewallKind::UserAfterLogon, {"230 fw in", "331 pw", "530 no"},
         {"USER fwuser", "USER bob@ftp.example.org", "PASS pw1"}, logonFailure},
        {"user no logon 230", FirewallKind::UserNoLogon, {"230 in"}, {"USER bob@ftp.example.org"}, nullptr},
        {"user no logon 331", FirewallKind::UserNoLogon, {"331 pw", "230 in"}, {"USER bob@ftp.example.org", "PASS pw1"},
         nullptr},
        {"user no logon refused", FirewallKind::UserNoLogon, {"530 no"}, {"USER bob@ftp.example.org"}, linkFailure},
        {"open", FirewallKind::ProxyOpen, {"220 connected", "331 pw", "230 in"},
         {"OPEN ftp.example.org", "USER bob", "PASS pw1"}, nullptr},
        {"open 331", FirewallKind::ProxyOpen, {"331 go on", "331 pw", "230 in"},
         {"OPEN ftp.example.org", "USER bob", "PASS pw1"}, nullptr},
        {"open refused", FirewallKind::ProxyOpen, {"550 no route"}, {"OPEN ftp.example.org"}, linkFailure},
        {"unknown kind", static_cast<FirewallKind>(9), {"331 pw", "230 in"}, {"USER bob", "PASS pw1"}, nullptr},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        Script script = Greeting("220 firewall ready");
        for (const std::string &reply : c.replies)
            Answer(script, reply);
        ScriptedFtpServer server(script);
        Firewall(server, c.kind);

        const int socket = Run();
        EXPECT_EQ(socket != kNoSocket, c.failure == nullptr);
        EXPECT_EQ(sessionState.connected, c.failure == nullptr ? 1 : 0);
        EXPECT_EQ(currentProfile.port, server.Port());
        EXPECT_EQ(TranscriptOf(server), c.commands);
        if (c.failure)
            EXPECT_TRUE(Logged(c.failure));
        else
            EXPECT_EQ(Title(), "Tessivane=> ftp.example.org");
        EXPECT_EQ(EverythingLogged().find("fwpw"), std::string::npos);
        DropSession();
    }
}

TEST_F(FirewallTest, MissingFirewallPasswordIsAskedOnceAndKeptForTheRun)
{
    Script first = Greeting();
    Answer(first, "331 fw pw");
    Answer(first, "230 fw in");
    Answer(first, "331 pw");
    Answer(first, "230 in");
    ScriptedFtpServer server(first);
    Firewall(server, FirewallKind::UserAfterLogon, nullptr);
    AnswerPrompt("Need a password for the firewall:", kFirewallPasswordTopic, "typed-fw");

    ASSERT_NE(Run(), kNoSocket);
    EXPECT_EQ(TranscriptOf(server), (Lines{"USER fwuser", "PASS typed-fw", "USER bob@ftp.example.org", "PASS pw1"}));
    EXPECT_EQ(EverythingLogged().find("typed-fw"), std::string::npos);
    DropSession();

    // The section has no PWD, so the next logon of the run uses what was typed.
    ScriptedFtpServer again(first);
    Firewall(again, FirewallKind::UserAfterLogon, nullptr);
    ASSERT_NE(Run(), kNoSocket);
    EXPECT_EQ(TranscriptOf(again), (Lines{"USER fwuser", "PASS typed-fw", "USER bob@ftp.example.org", "PASS pw1"}));
}

TEST_F(FirewallTest, CancelledFirewallPasswordStillSendsPassAndFailsOnRefusal)
{
    Script script = Greeting();
    Answer(script, "331 fw pw");
    Answer(script, "530 wrong");
    ScriptedFtpServer server(script);
    Firewall(server, FirewallKind::SiteHostname, nullptr);
    AnswerPrompt("Need a password for the firewall:", kFirewallPasswordTopic, nullptr);

    EXPECT_EQ(Run(), kNoSocket);
    EXPECT_EQ(TranscriptOf(server), (Lines{"USER fwuser", "PASS"}));
    EXPECT_TRUE(Logged("Firewall logon failure, so quitting"));
}

TEST_F(FirewallTest, SectionWithMissingOrGarbageKeys)
{
    // No section at all: no firewall host to reach.
    EXPECT_EQ(Run(), kNoSocket);
    EXPECT_TRUE(Logged("Connection to  failed"));
    EXPECT_EQ(currentProfile.port, 21u);

    // A port that is not a number reads as 0, one past 65535 would wrap.
    for (const char *port : {"abc", "70000"}) {
        SCOPED_TRACE(port);
        ClearLog();
        WriteFirewall({{"HOST", "127.0.0.1"}, {"PORT", port}});
        EXPECT_EQ(Run(), kNoSocket);
        EXPECT_TRUE(Logged("Connection to 127.0.0.1 failed"));
        EXPECT_EQ(sessionState.commandDepth, 0);
    }

    // A kind that is not a number reads as 0: SITE; a PWD that is not
    // hexadecimal decodes to something and is sent, not shown.
    Script script = Greeting();
    Answer(script, "331 fw pw");
    Answer(script, "530 wrong");
    ScriptedFtpServer server(script);
    WriteFirewall({{"HOST", "127.0.0.1"},
                   {"UID", "fwuser"},
                   {"PORT", std::to_string(server.Port())},
                   {"FIRETYPE", "junk"},
                   {"PWD", "zz\x01\xff"}});
    EXPECT_EQ(Run(), kNoSocket);
    const Lines sent = TranscriptOf(server);
    ASSERT_GE(sent.size(), 1u);
    EXPECT_EQ(sent[0], "USER fwuser");
    if (sent.size() > 1) { // unless the decoded bytes hold a line end, which is never sent
        EXPECT_EQ(sent[1].rfind("PASS", 0), 0u);
    }
    EXPECT_TRUE(Logged("Firewall logon failure, so quitting"));
}

} // namespace
