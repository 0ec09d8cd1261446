// The control connection against the scripted server: what goes over the wire,
// what is logged, and how waits end.
#include "tests/support/test_session.h"
#include "engine_fixture.h"
#include "tests/support/ftp_servers.h"

#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <thread>

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot upset the timing checks; fractions
// of a millisecond are cut off.
long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class ControlTest : public EngineTest {};

TEST_F(ControlTest, ConnectReadsGreetingAndLogsEachStep)
{
    ScriptedFtpServer server(Script().Greet("220 scripted ready"));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    EXPECT_EQ(ReadReply(testSession), ReplyCompletion);
    const std::string port = std::to_string(server.Port());
    // Compares the whole log, so an extra line or a changed order fails too. The port is picked at
    // run time, which is why its text is built here.
    EXPECT_EQ(Log(), (std::vector<std::string>{"- -", "Link-UPing to 127.0.0.1 ...",
                                               "Link-UPed to 127.0.0.1 port " + port, "220 scripted ready"}));
    EXPECT_EQ(testSession.serverAddress.Text(), "127.0.0.1");
    EXPECT_EQ(testSession.serverAddress.port, server.Port());
    EXPECT_EQ(testSession.serverAddress.family, kAddressFamilyIpv4);
}

TEST_F(ControlTest, SeveralLinesInOnePacketAndALineSplitOverManyPackets)
{
    // The greeting puts three lines into one send, and the SYST reply arrives a byte at a time.
    // The reader must both split what comes together and join what comes apart.
    ScriptedFtpServer server(Script()
                                 .Greet({"220-first", "220-second", "220 last"})
                                 .Expect("SYST").ReplyInPieces("215 UNIX Type: L8", 1, 2));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    EXPECT_EQ(ReadReply(testSession), ReplyCompletion);
    // Lines with a dash after the code continue the reply; the one with a space ends it. Had the
    // reader stopped early, the rest of the greeting would be taken for the answer to SYST.
    EXPECT_EQ(ReplyText(), "220 last");
    EXPECT_EQ(SendCommand(testSession, "SYST"), ReplyCompletion);
    EXPECT_EQ(ReplyText(), "215 UNIX Type: L8");
    EXPECT_TRUE(server.ScriptFollowed());
}

TEST_F(ControlTest, LineOf1500BytesArrivesInTwoParts)
{
    // 1496 characters and the four of "220 " make 1500, more than one call of ReadReplyLine hands
    // back.
    const std::string body(1496, 'q');
    ScriptedFtpServer server(Script().ReplyInPieces("220 " + body, 100, 1));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    EXPECT_EQ(ReadReplyLine(testSession), 220);
    const std::string first = ReplyText();
    EXPECT_GE(first.size(), kLineReadBound);
    EXPECT_LE(first.size(), 1023u);
    // The second part starts with a "q" instead of three digits, so it yields code 0. The two
    // parts joined must give the line back with nothing lost or doubled.
    EXPECT_EQ(ReadReplyLine(testSession), 0);
    EXPECT_EQ(first + ReplyText(), "220 " + body);
}

TEST_F(ControlTest, DroppedConnectionReadsAs421WithoutReadError)
{
    ScriptedFtpServer server(Script().Greet("220 hi").Expect("NOOP").Close());
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
    // The server closes instead of answering. The session stores 421, whose first digit makes the
    // reply transient, and marks itself cancelled. An orderly close is not a receive error, so no
    // "rl-recv" line is logged.
    EXPECT_EQ(SendCommand(testSession, "NOOP"), ReplyTransient);
    EXPECT_EQ(testSession.lastReplyCode, 421);
    EXPECT_EQ(testSession.cancelled, 1);
    EXPECT_FALSE(LoggedContaining("rl-recv"));
}

TEST_F(ControlTest, CommandsGoOutLiterallyAndPasswordsAreMaskedInTheLog)
{
    ScriptedFtpServer server(Script()
                                 .Greet("220 hi")
                                 .Expect("USER bob%s").Reply("331 pw")
                                 .Expect("PASS Secret1").Reply("230 in")
                                 .Expect("pass Secret2").Reply("530 no")
                                 .Expect("SITE idle 60").Reply("200 ok"));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
    // The "%s" inside the argument must reach the server as typed. A second round of formatting
    // would take it for a placeholder with no argument behind it.
    EXPECT_EQ(SendCommand(testSession, "USER %s", "bob%s"), ReplyIntermediate);
    EXPECT_EQ(SendCommand(testSession, "PASS %s", "Secret1"), ReplyCompletion);
    // Lower case "pass" goes out as written but is masked like the upper case form, which is why
    // two "PASS xxxxxx" lines are expected below.
    EXPECT_EQ(SendCommand(testSession, "pass %s", "Secret2"), ReplyPermanent);
    // The two trailing spaces are trimmed before sending, as the exact bytes compared at the end
    // show.
    EXPECT_EQ(SendCommand(testSession, "SITE %s  ", "idle 60"), ReplyCompletion);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_TRUE(Logged("USER bob%s"));
    const auto log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("PASS xxxxxx")), 2);
    // The message history is kept apart from the log, so it is searched for the passwords as well.
    for (const std::string &line : MessageHistory())
        EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
    EXPECT_EQ(server.ReceivedBytes(), "USER bob%s\r\nPASS Secret1\r\npass Secret2\r\nSITE idle 60\r\n");
}

TEST_F(ControlTest, CommandWithALineBreakOrATelnetIacInsideIsNeverSent)
{
    // The script knows a single command. Had one of the refused ones gone out, the server would
    // see something other than "DELE a.txt" first and ScriptFollowed would fail.
    ScriptedFtpServer server(Script().Greet("220 hi").Expect("DELE a.txt").Reply("250 gone"));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
    EXPECT_EQ(SendCommand(testSession, "DELE %s", "a.txt\r\nRMD /"), ReplyNone);
    EXPECT_EQ(SendCommand(testSession, "DELE %s", "b\nc"), ReplyNone);
    // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
    // one.
    EXPECT_EQ(SendCommand(testSession, "RETR %s", "a\xFF\xF4" "b"), ReplyNone); // IAC IP: an interrupt
    EXPECT_EQ(SendCommand(testSession, "DELE %s", "\xFF"), ReplyNone);
    EXPECT_EQ(SendCommand(testSession, "STOR %s", std::string(300, 'n').c_str()), ReplyNone);
    EXPECT_EQ(SendCommand(testSession, "DELE %s", "a.txt\r\n"), ReplyCompletion); // a line end at the end is trimmed
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_TRUE(Logged("Command holds a line break, not sent"));
    EXPECT_TRUE(Logged("Command holds a Telnet IAC byte (255), not sent"));
    EXPECT_TRUE(Logged("Command too long, not sent"));
    // A refused command must leave the depth as it found it; a depth left raised would make
    // SendCommandLine hold back later commands as if one were still running.
    EXPECT_EQ(testSession.commandDepth, 0);
}

TEST_F(ControlTest, CommandWithoutConnectionIsNotSent)
{
    // A session straight from its constructor has no control socket. The command is still logged,
    // masked, before the refusal.
    Session none;
    EXPECT_EQ(SendCommand(none, "PASS %s", "hidden"), ReplyNone);
    EXPECT_EQ(Log(), (std::vector<std::string>{"PASS xxxxxx", "Not Link-UPed"}));
    // A named string is needed because SendCommandLine trims the caller's text in place, as the
    // next test checks.
    std::string text = "NOOP";
    EXPECT_EQ(SendCommandLine(none, text), -1);
}

TEST_F(ControlTest, SendCommandLineWaitsForACommandOfTheOtherThread)
{
    ScriptedFtpServer server(Script().Expect("NOOP").Reply("200 ok"));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    // Stands for a command in progress on another thread; SendCommandLine yields until the depth
    // is back at 0.
    testSession.commandDepth = 1;
    std::thread other([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        testSession.commandDepth = 0;
    });
    const auto start = Clock::now();
    std::string text = "NOOP  ";
    // The trailing spaces go and a line end is added: 4 characters of "NOOP" plus CR and LF make 6
    // bytes sent.
    EXPECT_EQ(SendCommandLine(testSession, text), 6);
    // The other thread lets go after 150 ms; the lower bound of 100 leaves room for the two
    // threads starting at different moments.
    EXPECT_GE(ElapsedMs(start), 100);
    other.join();
    EXPECT_EQ(text, "NOOP");
    EXPECT_TRUE(Logged("[x] cmd in progress, yielding"));
    EXPECT_TRUE(server.ScriptFollowed(5000));

    // A cancel while yielding gives up the command.
    testSession.commandDepth = 1;
    // No thread lowers the depth this time, so only the cancel can end the yielding.
    testSession.cancelled = 1;
    std::string again = "NOOP";
    EXPECT_EQ(SendCommandLine(testSession, again), -1);
    testSession.commandDepth = 0;
}

TEST_F(ControlTest, ReplyTimeOutEndsASilentWait)
{
    // Shortens a tick to 20 ms. The profile's time-out still counts five seconds to a tick, so 65
    // becomes 13 ticks and the wait lasts about 260 ms instead of over a minute.
    SetReplyTimerPeriodForTesting(20);
    currentProfile.timeout = 65; // 13 ticks
    ScriptedFtpServer server(Script().Greet("220 hi"));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
    const auto start = Clock::now();
    EXPECT_EQ(ReadReply(testSession), ReplyTransient);
    EXPECT_GE(ElapsedMs(start), 13 * 20);
    EXPECT_LT(ElapsedMs(start), 5000);
    EXPECT_EQ(testSession.lastReplyCode, 421);
    const auto log = Log();
    const auto timer = std::find(log.begin(), log.end(), "Timer cancelled blocking call");
    // Both positions are checked before they are read. The timer's own line must come directly
    // before the error of the receive it cancelled.
    ASSERT_NE(timer, log.end());
    ASSERT_NE(timer + 1, log.end());
    EXPECT_EQ(*(timer + 1), "rl-recv: Blocking call cancelled");
}

TEST_F(ControlTest, EveryPieceReceivedRestartsTheTimeOut)
{
    SetReplyTimerPeriodForTesting(60);
    currentProfile.timeout = 40; // 8 ticks: 480 ms of silence, and the whole reply within 960 ms
    // One byte every 100 ms: no gap comes near 480 ms, yet the whole reply takes longer than that.
    ScriptedFtpServer server(Script().ReplyInPieces("220 s", 1, 100));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    const auto start = Clock::now();
    EXPECT_EQ(ReadReply(testSession), ReplyCompletion);
    // Shows that the reply outlasted a single time-out, so it can only have been read to its end
    // because the pieces restarted the timer.
    EXPECT_GE(ElapsedMs(start), 500);
    EXPECT_EQ(ReplyText(), "220 s");
}

TEST_F(ControlTest, TimeOutBelowOneTickMeansNoLimit)
{
    SetReplyTimerPeriodForTesting(10);
    // 3 / 5 gives no whole tick, which switches the limit off. The server's 400 ms pause is some
    // 40 ticks at this period, so a limit of even a few ticks would have shown.
    currentProfile.timeout = 3;
    ScriptedFtpServer server(Script().Pause(400).Greet("220 late"));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    EXPECT_EQ(ReadReply(testSession), ReplyCompletion);
    EXPECT_FALSE(Logged("Timer cancelled blocking call"));
}

// Only silence restarts the reply timer, so a server that keeps talking is
// cut off by the reply's own bound: twice the time-out, 200 ms here.
TEST_F(ControlTest, AReplyThatKeepsTalkingEndsWithinTwiceTheTimeOut)
{
    SetReplyTimerPeriodForTesting(20);
    currentProfile.timeout = 25; // 5 ticks: 100 ms of silence
    // 300 lines of 10 bytes, sent 10 bytes every 10 ms, would take about 3 seconds, well past the
    // upper bound checked below. The dash after the code keeps the reply open throughout.
    std::string lines;
    for (int i = 0; i < 300; ++i)
        lines += "331-line\r\n";
    // The first talker finishes line after line but never the reply; the second never finishes its
    // line, some 900 bytes at one byte every 10 ms. The bound has to hold in both loops of the
    // reader.
    const Script talkers[] = {
        Script().Greet("220 hi").Expect("USER x").RawInPieces(lines, 10, 10),                     // many lines
        Script().Greet("220 hi").Expect("USER x").RawInPieces("331 " + std::string(900, 'a'), 1, 10), // one slow line
    };
    for (const auto &script : talkers) {
        // Without this the second pass could find the message logged by the first.
        ClearLog();
        ScriptedFtpServer server(script);
        const int s = ConnectTo(server.Port());
        ASSERT_NE(s, kNoSocket);
        ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
        const auto start = Clock::now();
        EXPECT_EQ(SendCommand(testSession, "USER x"), ReplyTransient);
        EXPECT_GE(ElapsedMs(start), 200);
        EXPECT_LT(ElapsedMs(start), 1500);
        EXPECT_EQ(testSession.lastReplyCode, 421);
        EXPECT_TRUE(Logged("The server's reply did not end in time: the connection is taken as lost"));
        // Closed here because the next pass connects the same session to a new server.
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}

TEST_F(ControlTest, RealFiveSecondTimeOut)
{
    // The period is not shortened here, so the default tick of five seconds is measured. The upper
    // bound of 9 seconds stays below two ticks.
    currentProfile.timeout = 5; // one tick of five seconds
    ScriptedFtpServer server({});
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    const auto start = Clock::now();
    EXPECT_EQ(ReadReply(testSession), ReplyTransient);
    EXPECT_GE(ElapsedMs(start), 4900);
    EXPECT_LT(ElapsedMs(start), 9000);
    EXPECT_TRUE(Logged("Timer cancelled blocking call"));
}

TEST_F(ControlTest, WindowTimerDrivesTheTimeOutThroughItsTicks)
{
    // The main window's timer: started and stopped through the driver, its
    // ticks delivered as events while the read waits.
    std::vector<std::pair<bool, unsigned>> calls;
    bool running = false;
    // Takes the place of the reply timer's own clock: it only records each start and stop, and
    // ticks come from the event pump below.
    SetReplyTimerDriver([&](bool run, unsigned periodMs) {
        calls.emplace_back(run, periodMs);
        running = run;
    });
    int ticks = 0;
    // Called while the read waits. True reports that an event was handled, false that none was
    // there; ticks are delivered only while the timer is meant to run.
    SetThreadEventPump([&] {
        if (!running)
            return false;
        // Had this tick counted too, each call would bring two and the time-out would come at the
        // 7th call, not the 13th.
        ReplyTimerTick(kReplyTimerId + 1); // another timer of the window: ignored
        ReplyTimerTick(kReplyTimerId);
        ++ticks;
        return true;
    });
    currentProfile.timeout = 65;
    ScriptedFtpServer server({});
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    EXPECT_EQ(ReadReply(testSession), ReplyTransient);
    // The driver holds references to calls and running, so it is removed before these locals go
    // out of scope.
    SetReplyTimerDriver({});
    EXPECT_EQ(ticks, 13);
    ASSERT_FALSE(calls.empty());
    // The first call on record is a stop: the timer is halted before it is started.
    EXPECT_EQ(calls.front(), std::make_pair(false, kReplyTimerPeriodMs));
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), std::make_pair(true, kReplyTimerPeriodMs)) != calls.end());
    EXPECT_TRUE(Logged("Timer cancelled blocking call"));
}

TEST_F(ControlTest, EachSessionsSilenceEndsOnlyItsOwnWait)
{
    // Two sessions wait on two threads, each with the profile it runs with:
    // the quiet one with a short time-out, the other with a long one and a
    // server that trickles its reply, restarting its own timer all the time.
    // The short one still ends on time, and its expiry cancels nothing of
    // the other, which reads its whole reply.
    SetReplyTimerPeriodForTesting(100);
    // Copies, so the two time-outs differ without touching currentProfile. They are declared
    // before the sessions that point to them and therefore outlive them.
    SessionProfile quietProfile = currentProfile;
    quietProfile.timeout = 10; // two ticks
    SessionProfile busyProfile = currentProfile;
    busyProfile.timeout = 65; // thirteen ticks
    // 64 characters and a line end are 66 bytes, sent 2 at a time every 40 ms: about 1.3 seconds
    // in all. That is far longer than the quiet session's 200 ms and within twice the busy one's
    // 1300 ms.
    const std::string trickled = "220 " + std::string(60, 'x');
    ScriptedFtpServer quiet({});
    ScriptedFtpServer busy(Script().RawInPieces(trickled + "\r\n", 2, 40));
    Session quietSession, busySession;
    quietSession.profile = &quietProfile;
    busySession.profile = &busyProfile;
    quietSession.controlSocket = ConnectToHost(quietSession, "127.0.0.1", quiet.Port(), "tcp");
    busySession.controlSocket = ConnectToHost(busySession, "127.0.0.1", busy.Port(), "tcp");
    ASSERT_NE(quietSession.controlSocket, kNoSocket);
    ASSERT_NE(busySession.controlSocket, kNoSocket);

    ReplyClass quietReply = ReplyNone, busyReply = ReplyNone;
    long quietMs = 0;
    std::thread busyReader([&] {
        // The hook is installed on the thread that is going to wait, so both readers do it for
        // themselves.
        InstallBlockingHook();
        busyReply = ReadReply(busySession);
    });
    std::thread quietReader([&] {
        InstallBlockingHook();
        const auto start = Clock::now();
        quietReply = ReadReply(quietSession);
        quietMs = ElapsedMs(start);
    });
    // The results are plain variables written by the threads; they may be read only after both
    // joins.
    quietReader.join();
    busyReader.join();
    EXPECT_EQ(quietReply, ReplyTransient);
    EXPECT_GE(quietMs, 150);
    // The bound lies below the 1.3 seconds of the trickle, so a wait that ended only once the
    // other session fell silent would fail here.
    EXPECT_LT(quietMs, 1200) << "the other session's restarts held this one's time-out off";
    EXPECT_EQ(busyReply, ReplyCompletion);
    EXPECT_EQ(std::string(busySession.ReplyText()), trickled);
    quietSession.controlSocket = ReleaseSocket(quietSession.controlSocket);
    busySession.controlSocket = ReleaseSocket(busySession.controlSocket);
}

TEST_F(ControlTest, WorkerWaitEndsWhenTheGuiThreadClosesItsSocket)
{
    ScriptedFtpServer server(Script().Greet("220 hi"));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
    int workerResult = -1;
    std::thread worker([&] {
        InstallBlockingHook();
        workerResult = ReadReply(testSession);
    });
    // Gives the worker time to enter its wait, so that the close meets a read already under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Not waiting itself, the GUI thread cancels nothing: closing is what ends the worker's wait.
    testSession.controlSocket = CancelAndReleaseSocket(testSession, testSession.controlSocket);
    worker.join();
    EXPECT_EQ(workerResult, ReplyTransient);
    EXPECT_EQ(testSession.controlSocket, kNoSocket);
    EXPECT_FALSE(LoggedContaining("Cancelled blocking call"));
}

TEST_F(ControlTest, CancelDuringAWaitEndsTheCall)
{
    ScriptedFtpServer server({});
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    // The Cancel command arrives as an event while the read waits.
    const auto start = Clock::now();
    // The pump runs on the reading thread, inside ReadReply. For the first 100 ms it reports no
    // event, so the cancel arrives in the middle of a wait and not before it.
    SetThreadEventPump([&] {
        if (ElapsedMs(start) < 100)
            return false;
        testSession.cancelled = 1;
        CancelBlockingCall();
        return true;
    });
    EXPECT_EQ(ReadReply(testSession), ReplyTransient);
    EXPECT_EQ(testSession.lastReplyCode, 421);
    EXPECT_TRUE(Logged("rl-recv: Blocking call cancelled"));
    EXPECT_LT(ElapsedMs(start), 5000);
}

TEST_F(ControlTest, CancelAndReleaseInsideAWaitClosesTheSocket)
{
    ScriptedFtpServer server({});
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    const auto start = Clock::now();
    SetThreadEventPump([&] {
        // The second condition keeps the pump from releasing again once the socket is gone, since
        // it may be called more than once.
        if (ElapsedMs(start) < 100 || testSession.controlSocket == kNoSocket)
            return false;
        testSession.controlSocket = CancelAndReleaseSocket(testSession, testSession.controlSocket);
        return true;
    });
    EXPECT_EQ(ReadReply(testSession), ReplyTransient);
    EXPECT_EQ(testSession.controlSocket, kNoSocket);
    // The log names the descriptor by number. It is taken from s because the session's own field
    // no longer holds it after the release.
    const std::string n = std::to_string(s);
    EXPECT_TRUE(Logged("[" + n + "] Cancelled blocking call"));
    EXPECT_TRUE(Logged("[" + n + "] Socket closed."));
    EXPECT_TRUE(Logged("rl-recv: Blocking call cancelled"));
}

TEST_F(ControlTest, HostNameIsLookedUp)
{
    ScriptedFtpServer server(Script().Greet("220 named"));
    // The name is resolved first, and the log shows the address found, not "localhost". The
    // protocol name is accepted in upper case here.
    testSession.controlSocket = ConnectToHost(testSession, "localhost", server.Port(), "TCP");
    ASSERT_NE(testSession.controlSocket, kNoSocket);
    EXPECT_TRUE(Logged("Link-UPing to 127.0.0.1 ..."));
    EXPECT_EQ(ReadReply(testSession), ReplyCompletion);
}

TEST_F(ControlTest, NestedBlockingCallIsRefusedWhileOneWaits)
{
    ScriptedFtpServer server(Script().Pause(300).Greet("220 late"));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    int nestedResult = 0, nestedError = 0;
    SetThreadEventPump([&] {
        // Tries once: the refusal sets a nonzero error, and later calls of the pump skip the
        // attempt.
        if (nestedError == 0) {
            char byte;
            nestedResult = static_cast<int>(SocketReceive(s, &byte, 1));
            nestedError = SocketLastError();
        }
        return false;
    });
    EXPECT_EQ(ReadReply(testSession), ReplyCompletion);
    EXPECT_EQ(nestedResult, -1);
    EXPECT_EQ(nestedError, kSockErrInProgress);
    // The refused receive must not have taken a byte, or the waiting reply would lack its first
    // character.
    EXPECT_EQ(ReplyText(), "220 late");
}

TEST_F(ControlTest, UrgentByteLeavesTheNormalStream)
{
    ScriptedFtpServer server(Script().Expect("ABOR"));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    // The option concerns what this socket receives, not what it sends, so the server's side keeps
    // its default and gets the urgent byte outside the normal stream.
    EXPECT_EQ(SocketSetOobInline(s, true), 0);
    // The last byte of an urgent send is the urgent byte; a receiver that does
    // not ask for it in line never sees it among the normal bytes.
    EXPECT_EQ(SocketSendUrgent(s, "ABOR\r\n!", 7), 7);
    // Waits up to 5 seconds for the server to have seen the command before its received bytes are
    // compared: 6 of the 7 sent.
    ASSERT_TRUE(server.ScriptFollowed(5000));
    EXPECT_EQ(server.ReceivedBytes(), "ABOR\r\n");
}

TEST_F(ControlTest, DrainControlDiscardsWhatIsWaiting)
{
    ScriptedFtpServer server(Script().Greet("226 late").Expect("NOOP").Reply("200 fresh"));
    const int s = ConnectTo(server.Port());
    ASSERT_NE(s, kNoSocket);
    // Lets the greeting reach the socket unread. Old input then waits in two places, in the socket
    // and in pendingInput, and the drain must empty both.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    testSession.pendingInput = "150 old\r\n";
    DrainControl(testSession);
    EXPECT_TRUE(testSession.pendingInput.empty());
    EXPECT_EQ(SendCommand(testSession, "NOOP"), ReplyCompletion);
    // The text decides here: a leftover "226 late" would count as a completion too and pass the
    // check above.
    EXPECT_EQ(ReplyText(), "200 fresh");
}

TEST_F(ControlTest, ReleaseSocketLogsAndStoresBack)
{
    EXPECT_EQ(ReleaseSocket(kNoSocket), kNoSocket);
    EXPECT_EQ(CancelAndReleaseSocket(testSession, kNoSocket), kNoSocket);
    EXPECT_TRUE(Log().empty());
    // A failed close returns the descriptor it was given, a successful one kNoSocket. Callers
    // store the result back, so the field keeps a socket that could not be closed. The number 987
    // stands for a descriptor that is not open.
    EXPECT_EQ(ReleaseSocket(987), 987);
    EXPECT_EQ(Log(), (std::vector<std::string>{"closesocket: descriptor is not a socket",
                                               "[987] Failed to close socket."}));
}

TEST_F(ControlTest, ConnectFailuresGiveTheirTexts)
{
    EXPECT_EQ(ConnectToHost(testSession, "127.0.0.1", 0, "tcp"), kNoSocket);
    EXPECT_TRUE(Logged("can't Link-UP to 127.0.0.1 - connection refused"));
    EXPECT_EQ(ConnectToHost(testSession, "", 21, "tcp"), kNoSocket);
    EXPECT_TRUE(Logged("can't get \"\" host entry"));
    EXPECT_EQ(ConnectToHost(testSession, "127.0.0.1", 21, "nosuchproto"), kNoSocket);
    EXPECT_TRUE(Logged("can't get \"nosuchproto\" protocol entry"));
    // Has the form of a dotted address, but 999 is more than the 255 a part can hold.
    EXPECT_EQ(ConnectToHost(testSession, "1.2.3.999", 21, "tcp"), kNoSocket);
    EXPECT_TRUE(Logged("can't get \"1.2.3.999\" host entry"));

    const std::string longHost(300, 'h');
    EXPECT_EQ(ConnectToHost(testSession, longHost, 21, "tcp"), kNoSocket);
    const std::string text = Log().back();
    // A host name of 300 characters overruns both limits: the logged text is cut at
    // kFormattedMessageMax and the history entry at its own maximum.
    EXPECT_EQ(text.size(), kFormattedMessageMax);
    EXPECT_EQ(text.rfind("can't get \"hhh", 0), 0u);
    EXPECT_EQ(MessageHistory().back().size(), kHistoryEntryMax);
}

TEST(DottedAddress, DigitDotDigitDecidesWithoutLookUp)
{
    // A digit on both sides of a dot is enough, so "1.2" counts although it has only two parts.
    // "1." and ".1" lack a digit on one side, and "9" has no dot.
    const std::pair<const char *, bool> cases[] = {
        {"10.0.0.1", true}, {"127.0.0.1", true}, {"1.2", true},  {"10x.host", false}, {"1.x", false},
        {"host.10", false}, {"", false},         {"1.", false},  {".1", false},        {"9", false}};
    for (const auto &[host, dotted] : cases)
        EXPECT_EQ(IsDottedAddress(host), dotted) << host;
}

TEST(SocketErrors, EveryTableTextAndTheFallback)
{
    // The last two codes have no text of their own and fall back to "error" and the number. 11001
    // and 11002 share one text.
    const std::pair<int, const char *> cases[] = {
        {10004, "Blocking call cancelled"},
        {10022, "app version not supported by DLL"},
        {10024, "no file descriptors available"},
        {10035, "socket marked as non-blocking and SO_LINGER set not 0"},
        {10036, "Blocking operation in progress"},
        {10038, "descriptor is not a socket"},
        {10041, "protocol wrong type for this socket"},
        {10043, "specified protocol not supported"},
        {10044, "socket type not for address family"},
        {10047, "address family not supported"},
        {10048, "address already in use"},
        {10049, "address not available"},
        {10050, "Network subsystem failed"},
        {10053, "connection aborted"},
        {10054, "connection reset"},
        {10055, "no buffer space available"},
        {10057, "not connected"},
        {10060, "connection timed out"},
        {10061, "connection refused"},
        {10064, "host down"},
        {10065, "host unreachable"},
        {10091, "No WinSock present"},
        {10092, "Winsock version not supported"},
        {10093, "WSA Startup not initialized"},
        {11001, "Host not found or server failure"},
        {11002, "Host not found or server failure"},
        {11003, "Non-recoverable: refused or not implemented"},
        {11004, "Valid name, no data record for type"},
        {10051, "error 10051"},
        {0, "error 0"},
    };
    for (const auto &[code, text] : cases)
        EXPECT_EQ(SocketErrorText(code), text) << code;
}

TEST_F(ControlTest, ReportSocketErrorWithAndWithoutAName)
{
    ReportSocketError("send", 10054);
    // A null name and an empty one both leave out the "name: " prefix.
    ReportSocketError(nullptr, 10061);
    ReportSocketError("", 11002);
    EXPECT_EQ(Log(), (std::vector<std::string>{"send: connection reset", "connection refused",
                                               "Host not found or server failure"}));
}

TEST(PlatformErrors, ErrnoAndLookUpFailuresMapToTheTable)
{
    EXPECT_EQ(SocketErrorFromErrno(ECONNREFUSED), 10061);
    EXPECT_EQ(SocketErrorFromErrno(ECONNRESET), 10054);
    EXPECT_EQ(SocketErrorFromErrno(EADDRINUSE), 10048);
    EXPECT_EQ(SocketErrorFromErrno(ETIMEDOUT), 10060);
    EXPECT_EQ(SocketErrorFromErrno(EHOSTUNREACH), 10065);
    EXPECT_EQ(SocketErrorFromLookup(EAI_NONAME, 0), 11001);
    EXPECT_EQ(SocketErrorFromLookup(EAI_AGAIN, 0), 11002);
    // EAI_SYSTEM says that the cause is in errno, so the second argument decides; the two look-up
    // codes above map by themselves.
    EXPECT_EQ(SocketErrorFromLookup(EAI_SYSTEM, ECONNREFUSED), 10061);
}

TEST(TransferBusy, SetAndReadUnderTheLock)
{
    SetTransferBusy(testSession, 1);
    std::thread reader([] { EXPECT_EQ(IsTransferBusy(testSession), 1); });
    // Joined before the flag is cleared, or the reader might already see 0.
    reader.join();
    SetTransferBusy(testSession, 0);
    EXPECT_EQ(IsTransferBusy(testSession), 0);
}

} // namespace
