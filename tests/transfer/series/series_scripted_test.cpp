// Series against a scripted server: where they stop, what they say, what
// they ask, and that the busy flag never stays set, on a worker, on this
// thread, and when no worker can be had.
#include "tests/support/test_remote.h"
#include "transfer/transfer_series.h"
#include "tests/transfer/series/series_fixture.h"
#include "tests/support/ftp_servers.h"

using namespace testsupport;

namespace {

const char *kPassiveReply = "227 Entering Passive Mode (127,0,0,1,{port})";

Script &PassiveStore(Script &script, const std::string &name, int pauseBeforeDoneMs = 0)
{
    script.Expect("PASV").ReplyPassive(kPassiveReply)
        .Expect("STOR " + name).AcceptData().Reply("150 go ahead").ReceiveData();
    if (pauseBeforeDoneMs)
        script.Pause(pauseBeforeDoneMs);
    return script.Reply("226 stored");
}

Script &PassiveRetrieve(Script &script, const std::string &name, const std::string &data)
{
    return script.Expect("PASV").ReplyPassive(kPassiveReply)
        .Expect("RETR " + name).AcceptData().Reply("150 here it comes")
        .SendData(data).CloseData().Reply("226 done");
}

Script TypeI() { return Script().Expect("TYPE I").Reply("200 Type I"); }

enum class RunOn { Worker, GuiThread, WorkerRefused };

std::string Name(RunOn r)
{
    return r == RunOn::Worker ? "Worker" : r == RunOn::GuiThread ? "GuiThread" : "WorkerRefused";
}

int CountContaining(const std::vector<std::string> &lines, const std::string &part)
{
    int n = 0;
    for (const std::string &l : lines)
        n += l.find(part) != std::string::npos;
    return n;
}

} // namespace

class SeriesRunTest : public SeriesTest, public ::testing::WithParamInterface<RunOn> {
protected:
    void Arrange()
    {
        useWorkerThreads = GetParam() == RunOn::GuiThread ? 0 : 1;
        if (GetParam() == RunOn::WorkerRefused)
            FailNextWorkerStartForTesting();
    }
};

// The second of three files refused: the first stays sent, nothing more is
// tried, one remote refresh, no completion sound, the flag cleared.
TEST_P(SeriesRunTest, SecondRefusalEndsTheSendSeries)
{
    Arrange();
    for (const char *n : {"a", "b", "c"})
        WriteFileBytes(LocalDir() / n, std::string("data of ") + n);
    Script script = TypeI();
    PassiveStore(script, "a")
        .Expect("PASV").ReplyPassive(kPassiveReply)
        .Expect("STOR b").Reply("553 Could not create file.");
    ScriptedFtpServer server(script);
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    SelectAll(localFiles_, {"a", "b", "c"});

    StartSend(testRemote, window_);
    FinishSeries();

    ASSERT_TRUE(server.ScriptFollowed(5000));
    EXPECT_EQ(server.DataReceived(), "data of a");
    EXPECT_TRUE(Logged("sending a as a (1 of 3)"));
    EXPECT_TRUE(Logged("sending b as b (2 of 3)"));
    EXPECT_EQ(CountContaining(Log(), "(3 of 3)"), 0);
    EXPECT_EQ(refreshes_, 1);
    EXPECT_FALSE(HeardCompleteSound());
}

TEST_P(SeriesRunTest, ThreeFilesReceivedThenTheCompletionSound)
{
    Arrange();
    Script script = TypeI();
    PassiveRetrieve(script, "r1", "one");
    PassiveRetrieve(script, "r2", "two");
    PassiveRetrieve(script, "r3", "three");
    ScriptedFtpServer server(script);
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    SelectAll(remoteFiles_, {"r1", "r2", "r3"});

    StartReceive(testRemote, window_);
    FinishSeries();

    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_EQ(ReadFileBytes(LocalDir() / "r1"), "one");
    EXPECT_EQ(ReadFileBytes(LocalDir() / "r3"), "three");
    EXPECT_TRUE(Logged("receiving r2 as r2 (2 of 3)"));
    EXPECT_TRUE(HeardCompleteSound());
    EXPECT_EQ(refreshes_, 0);
    // The local list was filled from the directory afterwards.
    EXPECT_EQ(GetItemCount(localFiles_), 3);
}

// With promptForNames off and Ctrl held, each file asks; a cancelled prompt
// skips that file and the series goes on.
TEST_P(SeriesRunTest, CtrlHeldAsksForEveryNameAndACancelSkipsOneFile)
{
    Arrange();
    ctrlShiftHeld = 1;
    for (const char *n : {"a", "b", "c"})
        WriteFileBytes(LocalDir() / n, n);
    Script script = TypeI();
    PassiveStore(script, "renamed a");
    PassiveStore(script, "c");
    ScriptedFtpServer server(script);
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    SelectAll(localFiles_, {"a", "b", "c"});
    AnswerPrompt("renamed a");
    AnswerPrompt(std::nullopt);
    AnswerPrompt("c");

    StartSend(testRemote, window_);
    FinishSeries();

    EXPECT_EQ(prompts_, (std::vector<std::string>{"Enter remote file name for a:", "Enter remote file name for b:",
                                                  "Enter remote file name for c:"}));
    EXPECT_EQ(offered_, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(topics_, (std::vector<int>{640, 640, 640}));
    EXPECT_TRUE(Logged("cancelled"));
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_TRUE(Logged("sending c as c (3 of 3)"));
    // A skipped file is no failure: every file was handled.
    EXPECT_TRUE(HeardCompleteSound());
}

INSTANTIATE_TEST_SUITE_P(Runs, SeriesRunTest, ::testing::Values(RunOn::Worker, RunOn::GuiThread, RunOn::WorkerRefused),
                         [](const ::testing::TestParamInfo<RunOn> &info) { return Name(info.param); });

// Nothing selected: the names are asked for; the received one joins the local
// list without a refill, and a cancelled prompt ends with nothing sent.
TEST_F(SeriesTest, NothingSelectedAsksForTheName)
{
    Script script = TypeI();
    PassiveRetrieve(script, "wanted.bin", "asked for");
    ScriptedFtpServer server(script);
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    AnswerPrompt("wanted.bin");
    StartReceive(testRemote, window_);
    FinishSeries();
    EXPECT_EQ(prompts_, std::vector<std::string>{"Enter remote file name:"});
    EXPECT_EQ(topics_, std::vector<int>{640});
    EXPECT_EQ(ReadFileBytes(LocalDir() / "wanted.bin"), "asked for");
    ASSERT_EQ(GetItemCount(localFiles_), 1);
    EXPECT_EQ(GetItemText(localFiles_, 0), "wanted.bin");
    EXPECT_TRUE(HeardCompleteSound());

    AnswerPrompt(std::nullopt);
    StartSend(testRemote, window_);
    FinishSeries();
    EXPECT_EQ(prompts_.back(), "Enter local file name:");
    EXPECT_EQ(topics_.back(), 630);
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_EQ(refreshes_, 0);
}

TEST_F(SeriesTest, ReceivePromptOffersTheSafeLocalName)
{
    programSettings.promptForNames = true;
    ScriptedFtpServer server(TypeI());
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    SelectAll(remoteFiles_, {"../../escape"});
    AnswerPrompt(std::nullopt);
    StartReceive(testRemote, window_);
    FinishSeries();
    ASSERT_EQ(offered_.size(), 1u);
    EXPECT_EQ(offered_[0].find('/'), std::string::npos) << offered_[0];
    EXPECT_EQ(prompts_[0], "Enter local file name for ../../escape:");
    EXPECT_EQ(topics_[0], 630);
    EXPECT_TRUE(Logged("cancelled"));
}

// Cancel (stopRequested) during the first file: it completes, the rest wait.
TEST_F(SeriesTest, CancelStopsAfterTheCurrentFile)
{
    for (const char *n : {"a", "b", "c"})
        WriteFileBytes(LocalDir() / n, n);
    Script script = TypeI();
    PassiveStore(script, "a", 400);
    ScriptedFtpServer server(script);
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    SelectAll(localFiles_, {"a", "b", "c"});
    StartSend(testRemote, window_);
    ASSERT_TRUE(PumpUntil([&] { return server.Transcript().size() >= 3; }));
    testSession.stopRequested = 1; // what the Cancel command sets
    FinishSeries();
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_EQ(server.DataReceived(), "a");
    EXPECT_EQ(refreshes_, 1);
    EXPECT_FALSE(HeardCompleteSound());
}

// The window stays usable while a worker series runs: the GUI thread serves
// events, and a second start is ignored while the first is busy.
TEST_F(SeriesTest, WorkerLeavesTheGuiThreadFreeAndIgnoresASecondStart)
{
    for (const char *n : {"a", "b"})
        WriteFileBytes(LocalDir() / n, n);
    Script script = TypeI();
    PassiveStore(script, "a", 500);
    PassiveStore(script, "b");
    ScriptedFtpServer server(script);
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    SelectAll(localFiles_, {"a", "b"});
    StartSend(testRemote, window_);
    EXPECT_TRUE(IsTransferWorkerRunning());
    EXPECT_EQ(IsTransferBusy(testSession), 1);
    StartSend(testRemote, window_); // ignored
    StartReceive(testRemote, window_);
    // A local-side action meanwhile, on the GUI thread.
    AddItem(localFiles_, "new local entry");
    EXPECT_EQ(FindItemExact(localFiles_, "new local entry") >= 0, true);
    FinishSeries();
    EXPECT_TRUE(server.ScriptFollowed());
    EXPECT_TRUE(HeardCompleteSound());
}

// The abort path: the worker is abandoned mid-transfer, the flag is free at
// once, the sockets closed by the window end its wait, and it ends quietly.
TEST_F(SeriesTest, AbortedWorkerNeverLeavesTheFlagSet)
{
    for (const char *n : {"a", "b"})
        WriteFileBytes(LocalDir() / n, n);
    Script script = TypeI();
    PassiveStore(script, "a", 8000);
    ScriptedFtpServer server(script);
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    SelectAll(localFiles_, {"a", "b"});
    StartSend(testRemote, window_);
    ASSERT_TRUE(PumpUntil([&] { return server.DataReceived() == "a"; }));
    EXPECT_TRUE(AbortTransferWorker(testSession));
    EXPECT_EQ(IsTransferBusy(testSession), 0);
    testSession.controlSocket = CancelAndReleaseSocket(testSession, testSession.controlSocket);
    // Another series may take the flag while the old worker ends; it keeps it.
    SetTransferBusy(testSession, 1);
    ASSERT_TRUE(WaitForTransferWorker(5000));
    EXPECT_EQ(IsTransferBusy(testSession), 1);
    SetTransferBusy(testSession, 0);
    EXPECT_EQ(refreshes_, 0);
    EXPECT_FALSE(HeardCompleteSound());
    EXPECT_FALSE(AbortTransferWorker(testSession));
}

// A worker aborted while a step holds it (here the automatic type choice, the
// first thing each file does) is still alive when the next series is asked
// for; that series waits for it, so two workers never share the session.
TEST_F(SeriesTest, NewSeriesAfterAnAbortWaitsForTheOldWorker)
{
    programSettings.autoMode = true;
    for (const char *n : {"a", "b"})
        WriteFileBytes(LocalDir() / n, n);
    std::atomic<int> inside{0}, calls{0};
    std::atomic<bool> overlapped{false};
    SetTransferTypeChangedHook([&] {
        if (inside++ > 0)
            overlapped = true;
        if (calls++ == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        --inside;
    });
    ScriptedFtpServer first({});
    ASSERT_NE(Attach(first.Port()), kNoSocket);
    SelectAll(localFiles_, {"a"});
    StartSend(testRemote, window_);
    ASSERT_TRUE(PumpUntil([&] { return inside > 0; }));
    ASSERT_TRUE(AbortTransferWorker(testSession));
    EXPECT_EQ(IsTransferBusy(testSession), 0);
    // What the abort path does to the connection, short of freeing the
    // descriptor's number for the next connection while the old worker holds it.
    const int old = testSession.controlSocket;
    SocketShutdownReceive(old);

    // A new connection has had no TYPE yet; the abandoned worker sends none.
    Script script;
    script.Expect("TYPE I").Reply("200 Type I");
    ScriptedFtpServer second(PassiveStore(script, "b"));
    ASSERT_NE(Attach(second.Port()), kNoSocket);
    ResetTransferType(testSession);
    SelectAll(localFiles_, {"b"});
    StartSend(testRemote, window_);
    FinishSeries();

    EXPECT_FALSE(overlapped) << "the new series ran while the old worker was alive";
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(second.ScriptFollowed(5000));
    EXPECT_EQ(second.DataReceived(), "b");
    ReleaseSocket(old);
}

// A name that holds a line break never reaches the server as a command; the
// series ends there.
TEST_F(SeriesTest, LineBreakInANameEndsTheSeriesUnsent)
{
    useWorkerThreads = 0;
    WriteFileBytes(LocalDir() / "bad\r\nDELE x", "x");
    WriteFileBytes(LocalDir() / "z", "z");
    ScriptedFtpServer server(TypeI().Expect("PASV").ReplyPassive(kPassiveReply));
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    SelectAll(localFiles_, {"bad\r\nDELE x", "z"});
    StartSend(testRemote, window_);
    EXPECT_EQ(IsTransferBusy(testSession), 0);
    for (const std::string &line : server.Transcript())
        EXPECT_EQ(line.find("DELE"), std::string::npos) << line;
    EXPECT_EQ(CountContaining(Log(), "sending z"), 0);
    EXPECT_FALSE(HeardCompleteSound());
}

// Every file that went is logged with its direction, host and names.
TEST_F(SeriesTest, EachFileIsAppendedToTheTransferLog)
{
    TempDir config;
    const auto logFile = config.path() / "transfers.log";
    WriteFileBytes(config.path() / "TESSIV.INI", "[_config_]\ndolog=1\nlogfile=" + logFile.string() + "\n");
    programSettings.iniPath = (config.path() / "TESSIV.INI").string();
    programSettings.logTransfers = true;
    useWorkerThreads = 0;
    WriteFileBytes(LocalDir() / "up", "u");
    Script script = TypeI();
    PassiveStore(script, "up");
    PassiveRetrieve(script, "down", "d");
    ScriptedFtpServer server(script);
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    SelectAll(localFiles_, {"up"});
    StartSend(testRemote, window_);
    SelectAll(remoteFiles_, {"down"});
    StartReceive(testRemote, window_);
    const std::string log = ReadFileBytes(logFile);
    EXPECT_NE(log.find("series.test"), std::string::npos) << log;
    EXPECT_NE(log.find("up"), std::string::npos) << log;
    EXPECT_NE(log.find("down"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    programSettings.iniPath.clear();
}

// A series costs each file its PASV and its RETR or STOR: TYPE goes out only
// when the automatic choice changes the type, and a send is listed again once,
// after its last file, never between files.
TEST_F(SeriesTest, EachFileSendsOnlyItsDataCommandsAndTypeOnlyOnAChange)
{
    programSettings.autoMode = true; // ".TXT" alone is text here
    const std::vector<std::string> names = {"a.txt", "b.bin", "c.bin", "d.txt", "e.txt"};
    Script receive;
    PassiveRetrieve(receive, "a.txt", "a"); // the session starts in ASCII
    receive.Expect("TYPE I").Reply("200 Type I");
    PassiveRetrieve(receive, "b.bin", "b");
    PassiveRetrieve(receive, "c.bin", "c");
    receive.Expect("TYPE A").Reply("200 Type A");
    PassiveRetrieve(receive, "d.txt", "d");
    PassiveRetrieve(receive, "e.txt", "e");
    ScriptedFtpServer receiver(receive);
    ASSERT_NE(Attach(receiver.Port()), kNoSocket);
    SelectAll(remoteFiles_, names);
    StartReceive(testRemote, window_);
    FinishSeries();
    EXPECT_TRUE(receiver.ScriptFollowed());
    EXPECT_EQ(ReadFileBytes(LocalDir() / "e.txt"), "e");
    testSession.controlSocket = ReleaseSocket(testSession.controlSocket);

    // Sent back over a new connection, which starts in ASCII again.
    ResetTransferType(testSession);
    Script send;
    PassiveStore(send, "a.txt").Expect("TYPE I").Reply("200 Type I");
    PassiveStore(send, "b.bin");
    PassiveStore(send, "c.bin").Expect("TYPE A").Reply("200 Type A");
    PassiveStore(send, "d.txt");
    PassiveStore(send, "e.txt");
    ScriptedFtpServer sender(send);
    ASSERT_NE(Attach(sender.Port()), kNoSocket);
    // The new server's directory, as its list would show it, holds none of them.
    ClearItems(remoteFiles_);
    SelectAll(localFiles_, names);
    // Each refresh notes how many commands the server had taken by then.
    std::vector<size_t> commandsBeforeRefresh;
    SetRemoteRefreshHook([&] { commandsBeforeRefresh.push_back(sender.Transcript().size()); });
    StartSend(testRemote, window_);
    FinishSeries();
    EXPECT_TRUE(sender.ScriptFollowed());
    EXPECT_EQ(sender.DataReceived(), "abcde");
    EXPECT_EQ(commandsBeforeRefresh, std::vector<size_t>{12});
    EXPECT_TRUE(HeardCompleteSound());
}
