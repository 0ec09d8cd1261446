// Identification over the real control connection: SYST and HELP as the
// scripted server answers them, a HELP reply that never ends, and replies of
// any bytes.
#include "tests/support/test_session.h"
#include "engine/identify.h"
#include "logon_fixture.h"

namespace {

using namespace testsupport;

// Each test scripts a logon followed by replies to SYST and HELP, then calls
// IdentifyConnectedServer. That call returns the remote button states it read from the help text,
// stores the host type in the profile and marks the session as identified.
class IdentifyTest : public LogonTest {
protected:
    // A logon answered at once, then what the server says to SYST and HELP.
    Script LoggedOn() { return LoggedOnAsBob("220 server ready"); }
};

TEST_F(IdentifyTest, SystAndMultiLineHelpSetTypeAndCommands)
{
    // The command names are spread over the middle lines and the closing "214 MKD" line, so the
    // reply must be read to its end and each line searched.
    ScriptedFtpServer server(LoggedOn()
                                 .Expect("SYST").Reply("215 UNIX Type: L8")
                                 .Expect("HELP").Reply({"214-The following commands are recognized", " XMKD RMD RNFR",
                                                        " DELE", "214 MKD"}));
    const int socket = LogonTo(server.Port());
    ASSERT_NE(socket, kNoSocket);

    const auto buttons = IdentifyConnectedServer(testSession);
    ASSERT_TRUE(buttons.has_value());
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(*buttons, (RemoteButtonStates{true, true, true, true}));
    EXPECT_EQ(currentProfile.hostType, kHostUnix);
    EXPECT_TRUE(testSession.features.serverIdentified);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_TRUE(Logged("Host type (2): UNIX (standard)"));
    EXPECT_TRUE(Logged("HELP"));
    EXPECT_TRUE(Logged(" DELE"));
    // Once per connection.
    EXPECT_FALSE(IdentifyConnectedServer(testSession).has_value());
}

TEST_F(IdentifyTest, RefusedSystAndOneLineHelp)
{
    ScriptedFtpServer server(LoggedOn()
                                 .Expect("SYST").Reply("500 unknown command")
                                 .Expect("HELP").Reply("214 MKD RMD DELE RNFR"));
    const int socket = LogonTo(server.Port());
    ASSERT_NE(socket, kNoSocket);

    // The one-line help names all the commands, yet the result equals default button states. The
    // comparison also fails on an empty optional, so it proves that identification ran.
    EXPECT_EQ(IdentifyConnectedServer(testSession), (RemoteButtonStates{}));
    EXPECT_TRUE(server.ScriptFollowed());
    // With SYST refused the type still ends as UNIX; the log marks this path with (3), where an
    // answered SYST gives (2).
    EXPECT_EQ(currentProfile.hostType, kHostUnix);
    EXPECT_TRUE(Logged("Host type (I): Automatic detect"));
    EXPECT_TRUE(Logged("Host type (3): UNIX (standard)"));
}

TEST_F(IdentifyTest, HelpThatNeverEndsIsCutOffByTheTimeOut)
{
    std::string endless = "214-help follows\r\n";
    for (int i = 0; i < 4000; ++i)
        endless += " MKD and more MKD\r\n";
    // Never silent long enough for the silence timer.
    ScriptedFtpServer server(LoggedOn()
                                 .Expect("SYST").Reply("215 UNIX Type: L8")
                                 .Expect("HELP").RawInPieces(endless, 19, 2));
    // Both are set before the logon. The 100 shortens the ticks, so the time limit is reached well
    // inside the three seconds allowed below.
    currentProfile.timeout = 10; // two ticks
    SetReplyTimerPeriodForTesting(100);
    const int socket = LogonTo(server.Port());
    ASSERT_NE(socket, kNoSocket);

    const auto start = std::chrono::steady_clock::now();
    const auto buttons = IdentifyConnectedServer(testSession);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(3));
    ASSERT_TRUE(buttons.has_value());
    EXPECT_TRUE(buttons->makeDir); // what was read before the cut still counts
    // A time-out leaves the same mark on the session as the Cancel command.
    EXPECT_EQ(testSession.cancelled, 1);
    server.Stop();
}

TEST_F(IdentifyTest, HelpThatNeverEndsIsCutOffByCancel)
{
    std::string endless = "214-help follows\r\n";
    for (int i = 0; i < 4000; ++i)
        endless += " RMD\r\n";
    ScriptedFtpServer server(
        LoggedOn().Expect("SYST").Reply("215 UNIX Type: L8").Expect("HELP").RawInPieces(endless, 6, 2));
    currentProfile.timeout = 0; // no time limit at all: only Cancel ends it
    const int socket = LogonTo(server.Port());
    ASSERT_NE(socket, kNoSocket);

    int events = 0;
    SetThreadEventPump([&] {
        // The fortieth event sets the flag from within the wait, so the cancel arrives while the
        // help text is still coming in.
        if (++events == 40)
            testSession.cancelled = 1; // what the Cancel command does
        return false;
    });
    const auto start = std::chrono::steady_clock::now();
    const auto buttons = IdentifyConnectedServer(testSession);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_TRUE(buttons.has_value());
    EXPECT_TRUE(buttons->removeDir);
    // The text holds RMD and no MKD, so the buttons reflect what was read before the cut and are
    // not simply all switched on.
    EXPECT_FALSE(buttons->makeDir);
    server.Stop();
}

TEST_F(IdentifyTest, SystAndHelpRepliesOfAnyBytes)
{
    // A fixed seed gives the same bytes on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        auto noise = [&] {
            // Between 1 and 3000 bytes of any value, zero bytes and line ends included.
            std::string bytes(1 + random() % 3000, '\0');
            for (char &b : bytes)
                b = static_cast<char>(random());
            return bytes;
        };
        // Odd rounds open with a proper 215 code, even rounds with noise. Both finish with a "215
        // end" line, while the HELP text is ended by the server closing the connection.
        const std::string syst = (round % 2 ? "215 " : "") + noise() + "\r\n215 end";
        ScriptedFtpServer server(LoggedOn().Expect("SYST").Reply(syst).Expect("HELP").Raw("214-" + noise()).Close());
        // Identification writes the type it finds into the profile, so without this later rounds
        // would start from the previous answer and not from automatic detection.
        currentProfile.hostType = kHostAutoDetect;
        currentProfile.timeout = 10;
        SetReplyTimerPeriodForTesting(100);
        const int socket = LogonTo(server.Port());
        ASSERT_NE(socket, kNoSocket);
        IdentifyConnectedServer(testSession);
        EXPECT_TRUE(testSession.features.serverIdentified);
        // Noise may lead to any type, so only membership in the known set is checked.
        EXPECT_TRUE(IsKnownHostType(currentProfile.hostType));
        DropSession();
    }
}

} // namespace
