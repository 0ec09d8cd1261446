// Logon paths against the scripted server: USER / PASS / ACCT as the replies
// ask, the prompts, the greeting, and the refusals.
#include "logon_fixture.h"

namespace {

using namespace testsupport;

TEST_F(LogonTest, UserAnsweredWith230IsLoggedOnWithoutPassAndSendsTheInitialCommandAsTyped)
{
    Script script = Greeting();
    Answer(script, "230 come in");
    Answer(script, "200 done");
    ScriptedFtpServer server(script);
    // The percent signs would be changed if the command went through a format on its way out; the
    // transcript must show them as typed. A 230 to USER means that no PASS follows.
    currentProfile.initCommand = "SITE UMASK 100%s%n%%";

    const int socket = LogonTo(server.Port());
    ASSERT_NE(socket, kNoSocket);
    EXPECT_EQ(TranscriptOf(server), (Lines{"USER bob", "SITE UMASK 100%s%n%%"}));
    EXPECT_EQ(sessionState.connected, 1);
    // commandDepth must be back at 0 however a logon ends.
    EXPECT_EQ(sessionState.commandDepth, 0);
    EXPECT_EQ(Title(), "Tessivane=> 127.0.0.1");
    EXPECT_TRUE(LoggedContaining("] from 127.0.0.1 port "));
    EXPECT_FALSE(serverFeatures.serverIdentified);
}

// The pause sends the 120 reply on its own, so the logon has to wait past it for the 220. The
// token is on the second line of the 120 reply, which beats the RSX in the later one.
TEST_F(LogonTest, PreliminaryGreetingThenCompletionAndEveryGreetingLineOfferedToDetection)
{
    // The first line with a token decides, even when a later one holds another.
    Script script = {Send("120-wait a moment\r\n120 JNOS here soon\r\n"), Pause(50),
                     Send("220-RSX gateway\r\n220 ready\r\n")};
    Answer(script, "230 ok");
    ScriptedFtpServer server(script);

    ASSERT_NE(LogonTo(server.Port()), kNoSocket);
    EXPECT_EQ(currentProfile.hostType, kHostKa9qNos);
    EXPECT_TRUE(Logged("Host type (1): KA9Q/NOS"));
}

TEST_F(LogonTest, PasswordAskedWhenEmptyAndNeverLogged)
{
    Script script = Greeting();
    Answer(script, "331 password please");
    Answer(script, "230 logged in");
    ScriptedFtpServer server(script);
    int shown = 0;
    // Answers are used in the order they are queued, so two prompts are expected.
    AnswerPrompt("Need a password:", kPasswordTopic, "", &shown); // OK on an empty field asks again
    AnswerPrompt("Need a password:", kPasswordTopic, "Zq9-secret", &shown);

    ASSERT_NE(LogonTo(server.Port()), kNoSocket);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(TranscriptOf(server), (Lines{"USER bob", "PASS Zq9-secret"}));
    EXPECT_EQ(currentProfile.password, "Zq9-secret"); // kept for later logons of the run
    EXPECT_EQ(helpTopic, 0);
    // The typed text must not stay behind in the prompt's variable.
    EXPECT_EQ(promptAnswer, "");
    EXPECT_TRUE(Logged("PASS xxxxxx"));
    // Searching for the first three characters also finds a password that was logged in part.
    EXPECT_EQ(EverythingLogged().find("Zq9"), std::string::npos);
}

TEST_F(LogonTest, PasswordPromptCancelledSendsNoPassAndFails)
{
    Script script = Greeting();
    Answer(script, "331 password please");
    ScriptedFtpServer server(script);
    // A null answer cancels the prompt. The logon ends there, without even an empty PASS, so the
    // script needs no reply after the 331.
    AnswerPrompt("Need a password:", kPasswordTopic, nullptr);

    EXPECT_EQ(LogonTo(server.Port()), kNoSocket);
    EXPECT_EQ(TranscriptOf(server), (Lines{"USER bob"}));
    EXPECT_TRUE(Logged("logon failure, so quitting"));
    EXPECT_EQ(sessionState.connected, 0);
    EXPECT_EQ(sessionState.commandDepth, 0);
    EXPECT_EQ(Title(), "Tessivane");
}

TEST_F(LogonTest, AccountAskedAfter332AndItsReplyDecides)
{
    struct Case {
        const char *accountReply;
        const char *typed; // null: the prompt is cancelled
        bool succeeds;
    };
    for (const Case &c : {Case{"230 account taken", "dept7", true}, Case{"530 no such account", "dept7", false},
                          Case{nullptr, nullptr, false}}) {
        SCOPED_TRACE(c.typed ? c.typed : "cancelled");
        Script script = Greeting();
        Answer(script, "331 password please");
        Answer(script, "332 need account");
        // With a cancelled prompt no ACCT comes, so the script must not wait for one.
        if (c.accountReply)
            Answer(script, c.accountReply);
        ScriptedFtpServer server(script);
        currentProfile.password = "pw1";
        // The profile is shared by the rounds; an account left from the one before could be sent
        // without a prompt.
        currentProfile.account.clear();
        AnswerPrompt("Need an account:", kAccountTopic, c.typed);

        const int socket = LogonTo(server.Port());
        EXPECT_EQ(socket != kNoSocket, c.succeeds);
        Lines expected{"USER bob", "PASS pw1"};
        if (c.typed)
            expected.push_back(std::string("ACCT ") + c.typed);
        EXPECT_EQ(TranscriptOf(server), expected);
        EXPECT_EQ(Logged("logon failure, so quitting"), !c.succeeds);
        // A logon is refused while another session is connected, so the next round needs this.
        DropSession();
    }
}

// The word ACCOUNT in a 230 reply brings up the prompt as a 332 does, but the user is already
// logged on, so the 502 to ACCT doesn't count. After a 332 a refusal ends the logon.
TEST_F(LogonTest, AccountHintIn230IsAnsweredButCannotUndoTheLogon)
{
    Script script = Greeting();
    Answer(script, "331 password please");
    Answer(script, "230 User logged in, ACCOUNT optional");
    Answer(script, "502 ACCT not implemented");
    ScriptedFtpServer server(script);
    currentProfile.password = "pw1";
    AnswerPrompt("Need an account:", kAccountTopic, "acct9");

    ASSERT_NE(LogonTo(server.Port()), kNoSocket);
    EXPECT_EQ(TranscriptOf(server), (Lines{"USER bob", "PASS pw1", "ACCT acct9"}));
    EXPECT_EQ(sessionState.connected, 1);
}

TEST_F(LogonTest, RefusalsEndWithTheirTextsAndAClosedSocket)
{
    struct Case {
        const char *name;
        Script script;
        const char *message;
    };
    Script refusedUser = Greeting();
    Answer(refusedUser, "530 not you");
    Script refusedPass = Greeting();
    Answer(refusedPass, "331 password please");
    Answer(refusedPass, "530 Login incorrect");
    // A greeting line without a code is passed over until one with a code comes, so "hello there"
    // isn't reported but the 550 is. A 421 and an early close end with the same text, without the
    // reply.
    const Case cases[] = {
        {"greeting 421", Greeting("421 too many users"), "Connection failed"},
        {"greeting 5xx", Greeting("500 go away"), "unk open msg \"500 go away\" 500"},
        {"greeting without code", Greeting("hello there\r\n550 not now"), "unk open msg \"550 not now\" 550"},
        {"closed before greeting", {Close()}, "Connection failed"},
        {"USER refused", refusedUser, "logon failure, so quitting"},
        {"PASS refused", refusedPass, "logon failure, so quitting"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        ScriptedFtpServer server(c.script);
        currentProfile.password = "pw1";
        EXPECT_EQ(LogonTo(server.Port()), kNoSocket);
        EXPECT_TRUE(Logged(c.message)) << ::testing::PrintToString(Log());
        EXPECT_EQ(sessionState.connected, 0);
        EXPECT_EQ(sessionState.commandDepth, 0);
        // Waits for the server's side to finish as well, before the next script starts.
        EXPECT_TRUE(server.WaitScriptDone(10000));
    }
}

TEST_F(LogonTest, NoServerListening)
{
    uint16_t port;
    {
        // The server lives just long enough to be given a free port; once it is gone, nothing
        // listens there.
        ScriptedFtpServer gone({});
        port = gone.Port();
    }
    EXPECT_EQ(LogonTo(port), kNoSocket);
    EXPECT_TRUE(LoggedContaining("can't Link-UP to 127.0.0.1 - "));
    EXPECT_TRUE(Logged("Connection to 127.0.0.1 failed"));
    EXPECT_EQ(sessionState.commandDepth, 0);
}

TEST_F(LogonTest, SecondLogonWhileConnectedChangesNothing)
{
    Script script = Greeting();
    Answer(script, "230 ok");
    ScriptedFtpServer server(script);
    const int socket = LogonTo(server.Port());
    ASSERT_NE(socket, kNoSocket);
    ClearLog();

    // Logon is called directly and its result only compared: storing kNoSocket would lose the
    // handle of the live session.
    EXPECT_EQ(Logon(currentProfile), kNoSocket);
    EXPECT_EQ(Log(), (Lines{"Already Link-UPed!"}));
    EXPECT_EQ(sessionState.controlSocket, socket);
    EXPECT_EQ(sessionState.connected, 1);
    EXPECT_EQ(sessionState.commandDepth, 0);
}

TEST_F(LogonTest, RsxProfileCountsAsIdentifiedAtOnce)
{
    Script script = Greeting();
    Answer(script, "230 ok");
    ScriptedFtpServer server(script);
    // The type is set before the logon, so nothing has to be detected; the features, such as no
    // MKD, follow from it.
    currentProfile.hostType = kHostPdp11Rsx11m;
    ASSERT_NE(LogonTo(server.Port()), kNoSocket);
    EXPECT_TRUE(serverFeatures.serverIdentified);
    EXPECT_TRUE(serverFeatures.deleteEnabled);
    EXPECT_FALSE(serverFeatures.mkdEnabled);
}

TEST_F(LogonTest, GreetingsOfAnyBytesEndCleanly)
{
    // A fixed seed gives the same bytes on each run, so a failing round can be repeated.
    std::mt19937 random(20261216);
    for (int round = 0; round < 12; ++round) {
        // Between 1 and 5000 bytes, so an empty greeting doesn't occur.
        std::string bytes(1 + random() % 5000, '\0');
        for (char &b : bytes)
            b = static_cast<char>(random());
        if (round % 3 == 0)
            bytes = "220-" + bytes; // a multi-line reply that never ends with its code
        // The close ends the wait for a greeting that would otherwise stay unfinished.
        ScriptedFtpServer server({Send(bytes), Close()});
        const int socket = LogonTo(server.Port());
        if (socket != kNoSocket)
            DropSession(); // random bytes that happened to read as a logon
        EXPECT_EQ(sessionState.connected, 0);
        EXPECT_EQ(sessionState.commandDepth, 0);
        EXPECT_TRUE(server.WaitScriptDone(10000));
    }
}

} // namespace
