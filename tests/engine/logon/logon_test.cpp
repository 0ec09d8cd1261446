// Logon paths against the scripted server: USER / PASS / ACCT as the replies
// ask, the prompts, the greeting, and the refusals.
#include "tests/support/test_session.h"
#include "logon_fixture.h"

namespace {

using namespace testsupport;

// The tests script a server's half of an FTP conversation, run LogonTo against its port and check
// what is left in the session, the profile, the log and the window title. Answers to prompts are
// queued before the logon starts, because LogonTo returns only when the logon is over. Session,
// profile and log are shared by all of this, so a test that logs on several times has to reset
// what the round before left behind.
TEST_F(LogonTest, UserAnsweredWith230IsLoggedOnWithoutPassAndSendsTheInitialCommandAsTyped)
{
    ScriptedFtpServer server(Script()
                                 .Greet("220 ready")
                                 .Expect("USER bob").Reply("230 come in")
                                 .Expect("SITE UMASK 100%s%n%%").Reply("200 done"));
    // Commands go out through a printf-like format, as in SendCommand with "USER %s". The percent
    // signs here would be rewritten, or would fetch arguments that do not exist, if the typed text
    // were used as the format itself.
    currentProfile.initCommand = "SITE UMASK 100%s%n%%";

    const int socket = LogonTo(server.Port());
    ASSERT_NE(socket, kNoSocket);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_EQ(testSession.connected, 1);
    EXPECT_EQ(testSession.commandDepth, 0);
    EXPECT_EQ(Title(), "Tessivane=> 127.0.0.1");
    EXPECT_TRUE(LoggedContaining("] from 127.0.0.1 port "));
    // The profile is on automatic detection and "220 ready" names no system, so the server stays
    // unidentified although the logon succeeded.
    EXPECT_FALSE(testSession.features.serverIdentified);
}

TEST_F(LogonTest, PreliminaryGreetingThenCompletionAndEveryGreetingLineOfferedToDetection)
{
    // The first line with a token decides, even when a later one holds another.
    ScriptedFtpServer server(Script()
                                 .Greet("120-wait a moment\r\n120 JNOS here soon")
                                 .Pause(50)
                                 .Greet("220-RSX gateway\r\n220 ready")
                                 .Expect("USER bob").Reply("230 ok"));

    // The 120 reply is only preliminary: USER may not go out until the 220 after the pause has
    // been read to its last line.
    ASSERT_NE(LogonTo(server.Port()), kNoSocket);
    // JNOS stands in the second line of the 120 reply and RSX in the later 220 reply, so this
    // result shows that preliminary lines are offered too and that a later token does not replace
    // the first.
    EXPECT_EQ(currentProfile.hostType, kHostKa9qNos);
    EXPECT_TRUE(Logged("Host type (1): KA9Q/NOS"));
}

TEST_F(LogonTest, PasswordAskedWhenEmptyAndNeverLogged)
{
    ScriptedFtpServer server(Script()
                                 .Greet("220 ready")
                                 .Expect("USER bob").Reply("331 password please")
                                 .Expect("PASS Zq9-secret").Reply("230 logged in"));
    int shown = 0;
    AnswerPrompt("Need a password:", kPasswordTopic, "", &shown); // OK on an empty field asks again
    AnswerPrompt("Need a password:", kPasswordTopic, "Zq9-secret", &shown);

    ASSERT_NE(LogonTo(server.Port()), kNoSocket);
    // Two prompts but a single PASS in the script: the empty answer was not sent to the server.
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_EQ(currentProfile.password, "Zq9-secret"); // kept for later logons of the run
    EXPECT_EQ(helpTopic, 0);
    // The typed password must not stay behind in the shared prompt answer once the logon has taken
    // it.
    EXPECT_EQ(promptAnswer, "");
    EXPECT_TRUE(Logged("PASS xxxxxx"));
    // Searching for the first three characters also finds a password that was only partly masked
    // or cut short.
    EXPECT_EQ(EverythingLogged().find("Zq9"), std::string::npos);
}

TEST_F(LogonTest, PasswordPromptCancelledSendsNoPassAndFails)
{
    // The script has no step after the 331, so a PASS sent in spite of the cancel would not fit
    // it.
    ScriptedFtpServer server(Script().Greet("220 ready").Expect("USER bob").Reply("331 password please"));
    AnswerPrompt("Need a password:", kPasswordTopic, nullptr);

    EXPECT_EQ(LogonTo(server.Port()), kNoSocket);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_TRUE(Logged("logon failure, so quitting"));
    EXPECT_EQ(testSession.connected, 0);
    EXPECT_EQ(testSession.commandDepth, 0);
    EXPECT_EQ(Title(), "Tessivane");
}

TEST_F(LogonTest, AccountAskedAfter332AndItsReplyDecides)
{
    struct Case {
        const char *accountReply;
        const char *typed; // null: the prompt is cancelled
        bool succeeds;
    };
    // The succeeding case comes first. The log is not cleared between rounds, so a failure text
    // from an earlier round would break its check that none was logged.
    for (const Case &c : {Case{"230 account taken", "dept7", true}, Case{"530 no such account", "dept7", false},
                          Case{nullptr, nullptr, false}}) {
        SCOPED_TRACE(c.typed ? c.typed : "cancelled");
        Script script = Script()
                            .Greet("220 ready")
                            .Expect("USER bob").Reply("331 password please")
                            .Expect("PASS pw1").Reply("332 need account");
        // A cancelled prompt sends nothing, so the script then ends with the 332 and has neither
        // an ACCT step nor a reply to it.
        if (c.typed)
            script.Expect(std::string("ACCT ") + c.typed);
        if (c.accountReply)
            script.Reply(c.accountReply);
        ScriptedFtpServer server(script);
        currentProfile.password = "pw1";
        // Emptied in each round so that the account has to come from the prompt, whatever the
        // round before left in the profile.
        currentProfile.account.clear();
        AnswerPrompt("Need an account:", kAccountTopic, c.typed);

        const int socket = LogonTo(server.Port());
        EXPECT_EQ(socket != kNoSocket, c.succeeds);
        EXPECT_TRUE(server.ScriptFollowed());
        EXPECT_EQ(Logged("logon failure, so quitting"), !c.succeeds);
        // Without this the round after a success would be turned away as already connected.
        DropSession();
    }
}

TEST_F(LogonTest, AccountHintIn230IsAnsweredButCannotUndoTheLogon)
{
    // The word ACCOUNT in the 230 text is enough to bring up the prompt. Since 230 has already
    // completed the logon, the 502 to ACCT is ignored, unlike the reply to ACCT after a 332, which
    // decides the outcome.
    ScriptedFtpServer server(Script()
                                 .Greet("220 ready")
                                 .Expect("USER bob").Reply("331 password please")
                                 .Expect("PASS pw1").Reply("230 User logged in, ACCOUNT optional")
                                 .Expect("ACCT acct9").Reply("502 ACCT not implemented"));
    currentProfile.password = "pw1";
    AnswerPrompt("Need an account:", kAccountTopic, "acct9");

    ASSERT_NE(LogonTo(server.Port()), kNoSocket);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_EQ(testSession.connected, 1);
}

TEST_F(LogonTest, RefusalsEndWithTheirTextsAndAClosedSocket)
{
    struct Case {
        const char *name;
        Script script;
        const char *message;
    };
    // A 421 greeting and a closed connection give the same text, while a 5xx greeting is quoted
    // with its code. In the case without a code the first line is passed over as plain text and
    // the 550 line after it is the one reported.
    const Case cases[] = {
        {"greeting 421", Script().Greet("421 too many users"), "Connection failed"},
        {"greeting 5xx", Script().Greet("500 go away"), "unk open msg \"500 go away\" 500"},
        {"greeting without code", Script().Greet("hello there\r\n550 not now"), "unk open msg \"550 not now\" 550"},
        {"closed before greeting", Script().Close(), "Connection failed"},
        {"USER refused", Script().Greet("220 ready").Expect("USER bob").Reply("530 not you"),
         "logon failure, so quitting"},
        {"PASS refused",
         Script().Greet("220 ready").Expect("USER bob").Reply("331 password please").Expect("PASS pw1").Reply(
             "530 Login incorrect"),
         "logon failure, so quitting"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases expect the same text, so one left from the case before would satisfy the
        // check.
        ClearLog();
        ScriptedFtpServer server(c.script);
        currentProfile.password = "pw1";
        EXPECT_EQ(LogonTo(server.Port()), kNoSocket);
        EXPECT_TRUE(Logged(c.message)) << ::testing::PrintToString(Log());
        EXPECT_EQ(testSession.connected, 0);
        EXPECT_EQ(testSession.commandDepth, 0);
        EXPECT_TRUE(server.ScriptFollowed());
    }
}

TEST_F(LogonTest, NoServerListening)
{
    uint16_t port;
    {
        // The server is started only to obtain a port number. It is gone at the end of the block,
        // so nothing listens there when the logon tries it.
        ScriptedFtpServer gone({});
        port = gone.Port();
    }
    EXPECT_EQ(LogonTo(port), kNoSocket);
    EXPECT_TRUE(LoggedContaining("can't Link-UP to 127.0.0.1 - "));
    EXPECT_TRUE(Logged("Connection to 127.0.0.1 failed"));
    EXPECT_EQ(testSession.commandDepth, 0);
}

TEST_F(LogonTest, SecondLogonWhileConnectedChangesNothing)
{
    ScriptedFtpServer server(LoggedOnAsBob());
    const int socket = LogonTo(server.Port());
    ASSERT_NE(socket, kNoSocket);
    ClearLog();

    // Logon is called directly because LogonTo would store the returned kNoSocket in the session
    // and lose the socket that is still open.
    EXPECT_EQ(Logon(testSession, currentProfile), kNoSocket);
    EXPECT_EQ(Log(), (Lines{"Already Link-UPed!"}));
    EXPECT_EQ(testSession.controlSocket, socket);
    EXPECT_EQ(testSession.connected, 1);
    EXPECT_EQ(testSession.commandDepth, 0);
}

TEST_F(LogonTest, RsxProfileCountsAsIdentifiedAtOnce)
{
    ScriptedFtpServer server(LoggedOnAsBob());
    // SetUp chose automatic detection. A fixed type sets the features during the logon itself,
    // without a call to IdentifyConnectedServer.
    currentProfile.hostType = kHostPdp11Rsx11m;
    ASSERT_NE(LogonTo(server.Port()), kNoSocket);
    EXPECT_TRUE(testSession.features.serverIdentified);
    EXPECT_TRUE(testSession.features.deleteEnabled);
    EXPECT_FALSE(testSession.features.mkdEnabled);
}

TEST_F(LogonTest, GreetingsOfAnyBytesEndCleanly)
{
    // The fixed seed gives the same twelve greetings on each run, so a failure can be repeated.
    std::mt19937 random(20261216);
    for (int round = 0; round < 12; ++round) {
        // The length runs from 1 to 5000 bytes, since the remainder is 0 to 4999. Rounds 0, 3, 6
        // and 9 get the multi-line opening in front as well.
        std::string bytes(1 + random() % 5000, '\0');
        for (char &b : bytes)
            b = static_cast<char>(random());
        if (round % 3 == 0)
            bytes = "220-" + bytes; // a multi-line reply that never ends with its code
        ScriptedFtpServer server(Script().Raw(bytes).Close());
        const int socket = LogonTo(server.Port());
        if (socket != kNoSocket)
            DropSession(); // random bytes that happened to read as a logon
        EXPECT_EQ(testSession.connected, 0);
        EXPECT_EQ(testSession.commandDepth, 0);
        EXPECT_TRUE(server.WaitScriptDone(10000));
    }
}

} // namespace
