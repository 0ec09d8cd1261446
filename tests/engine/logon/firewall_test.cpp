// Logons through the four kinds of firewall: the exact commands each sends,
// their refusals, and a FIREWALL section with missing or garbage keys.
#include "tests/support/test_session.h"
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
        testSession.controlSocket = Logon(testSession, currentProfile);
        return testSession.controlSocket;
    }
};

using Exchanges = std::vector<std::pair<std::string, std::string>>; // a command the firewall must receive, its reply

struct KindCase {
    const char *name;
    FirewallKind kind;
    Exchanges exchanges;
    const char *failure; // null when the logon succeeds
};

TEST_F(FirewallTest, EachKindSendsItsCommandsAndFailsWithItsText)
{
    const char *linkFailure = "Link-UP to final destination failed, so quitting";
    const char *firewallFailure = "Firewall logon failure, so quitting";
    const char *logonFailure = "logon failure, so quitting";
    const Exchanges firewallLogon{{"USER fwuser", "331 fw pw"}, {"PASS fwpw", "230 fw in"}};
    const auto site = [&](const char *siteReply, Exchanges then) {
        Exchanges all = firewallLogon;
        all.emplace_back("SITE ftp.example.org", siteReply);
        all.insert(all.end(), then.begin(), then.end());
        return all;
    };
    const Exchanges finalLogon{{"USER bob", "331 pw"}, {"PASS pw1", "230 in"}};
    const KindCase cases[] = {
        {"site", FirewallKind::SiteHostname, site("200 ok", finalLogon), nullptr},
        // Any reply to SITE but a 5xx one lets the logon go on.
        {"site 4xx", FirewallKind::SiteHostname, site("421 later", finalLogon), nullptr},
        {"site 5xx", FirewallKind::SiteHostname, site("550 unknown host", {}), linkFailure},
        {"site fw user refused", FirewallKind::SiteHostname, {{"USER fwuser", "530 who?"}}, firewallFailure},
        {"site fw pass refused", FirewallKind::SiteHostname, {{"USER fwuser", "331 fw pw"}, {"PASS fwpw", "530 wrong"}},
         firewallFailure},
        {"user after logon", FirewallKind::UserAfterLogon,
         {{"USER fwuser", "230 fw in"}, {"USER bob@ftp.example.org", "331 pw"}, {"PASS pw1", "230 in"}}, nullptr},
        // A 230 to user@host is no way to the final host.
        {"user after logon 230", FirewallKind::UserAfterLogon,
         {{"USER fwuser", "230 fw in"}, {"USER bob@ftp.example.org", "230 in"}}, linkFailure},
        {"user after logon, pass refused", FirewallKind::UserAfterLogon,
         {{"USER fwuser", "230 fw in"}, {"USER bob@ftp.example.org", "331 pw"}, {"PASS pw1", "530 no"}}, logonFailure},
        {"user no logon 230", FirewallKind::UserNoLogon, {{"USER bob@ftp.example.org", "230 in"}}, nullptr},
        {"user no logon 331", FirewallKind::UserNoLogon,
         {{"USER bob@ftp.example.org", "331 pw"}, {"PASS pw1", "230 in"}}, nullptr},
        {"user no logon refused", FirewallKind::UserNoLogon, {{"USER bob@ftp.example.org", "530 no"}}, linkFailure},
        {"open", FirewallKind::ProxyOpen,
         {{"OPEN ftp.example.org", "220 connected"}, {"USER bob", "331 pw"}, {"PASS pw1", "230 in"}}, nullptr},
        {"open 331", FirewallKind::ProxyOpen,
         {{"OPEN ftp.example.org", "331 go on"}, {"USER bob", "331 pw"}, {"PASS pw1", "230 in"}}, nullptr},
        {"open refused", FirewallKind::ProxyOpen, {{"OPEN ftp.example.org", "550 no route"}}, linkFailure},
        {"unknown kind", static_cast<FirewallKind>(9), finalLogon, nullptr},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        Script script = Script().Greet("220 firewall ready");
        for (const auto &[command, reply] : c.exchanges)
            script.Expect(command).Reply(reply);
        ScriptedFtpServer server(script);
        Firewall(server, c.kind);

        const int socket = Run();
        EXPECT_EQ(socket != kNoSocket, c.failure == nullptr);
        EXPECT_EQ(testSession.connected, c.failure == nullptr ? 1 : 0);
        EXPECT_EQ(currentProfile.port, server.Port());
        EXPECT_TRUE(server.ScriptFollowed());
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
    const Script first = Script()
                             .Greet("220 ready")
                             .Expect("USER fwuser").Reply("331 fw pw")
                             .Expect("PASS typed-fw").Reply("230 fw in")
                             .Expect("USER bob@ftp.example.org").Reply("331 pw")
                             .Expect("PASS pw1").Reply("230 in");
    ScriptedFtpServer server(first);
    Firewall(server, FirewallKind::UserAfterLogon, nullptr);
    AnswerPrompt("Need a password for the firewall:", kFirewallPasswordTopic, "typed-fw");

    ASSERT_NE(Run(), kNoSocket);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_EQ(EverythingLogged().find("typed-fw"), std::string::npos);
    DropSession();

    // The section has no PWD, so the next logon of the run uses what was typed.
    ScriptedFtpServer again(first);
    Firewall(again, FirewallKind::UserAfterLogon, nullptr);
    ASSERT_NE(Run(), kNoSocket);
    EXPECT_TRUE(again.ScriptFollowed());
}

TEST_F(FirewallTest, CancelledFirewallPasswordStillSendsPassAndFailsOnRefusal)
{
    ScriptedFtpServer server(Script()
                                 .Greet("220 ready")
                                 .Expect("USER fwuser").Reply("331 fw pw")
                                 .Expect("PASS").Reply("530 wrong"));
    Firewall(server, FirewallKind::SiteHostname, nullptr);
    AnswerPrompt("Need a password for the firewall:", kFirewallPasswordTopic, nullptr);

    EXPECT_EQ(Run(), kNoSocket);
    EXPECT_TRUE(server.ScriptFollowed());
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
        EXPECT_EQ(testSession.commandDepth, 0);
    }

    // A kind that is not a number reads as 0: SITE; a PWD that is not
    // hexadecimal decodes to something and is sent, not shown.
    // The decoded bytes are no line end, so a PASS goes out; what follows it is not known here.
    ScriptedFtpServer server(Script()
                                 .Greet("220 ready")
                                 .Expect("USER fwuser").Reply("331 fw pw")
                                 .ExpectPrefix("PASS").Reply("530 wrong"));
    WriteFirewall({{"HOST", "127.0.0.1"},
                   {"UID", "fwuser"},
                   {"PORT", std::to_string(server.Port())},
                   {"FIRETYPE", "junk"},
                   {"PWD", "zz\x01\xff"}});
    EXPECT_EQ(Run(), kNoSocket);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_TRUE(Logged("Firewall logon failure, so quitting"));
}

} // namespace
