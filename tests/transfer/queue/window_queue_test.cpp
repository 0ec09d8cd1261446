// The window's queue against pyftpdlib holding each reply back, as over a
// link: files and trees both ways at four connections while the window's
// own session lists directories, a transfer joining the running queue, the
// question over files that are there asked once for the rest of the queue,
// Cancel and Retry from the progress window, and the window's texts.
#include "transfer/window_queue.h"

#include "config/settings.h"
#include "dialogs/dialog_helpers.h"
#include "engine/control.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
#include "platform/ui/controls_extra.h"
#include "platform/ui/test_seams.h"
#include "remote/ftp_remote.h"
#include "resources/control_ids.h"
#include "resources/overwrite_dialog.h"
#include "resources/queue_dialog.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_remote.h"
#include "transfer/transfer_progress.h"
#include "transfer/transfer_series.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

// Builds a window with the four lists that transfers take their selection from, and a session
// logged on to a server over root_. StartReceive and StartSend work on what is selected and in the
// current directory, so SetUp moves into local_, and the tests serve the event loop themselves
// through PumpUntilEnded.
class WindowQueueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_window_queue";
        static char *argv[] = {name, nullptr};
        StartWindowLayer(argc, argv);
    }

    void SetUp() override
    {
        InstallBlockingHook();
        ClearDialogActions();
        programSettings.parallelTransfers = 4;
        programSettings.soundsOn = true;
        programSettings.resumeTransfers = false;
        programSettings.keepRemoteTimes = false;
        programSettings.keepSentTimes = false;
        programSettings.logTransfers = false;
        programSettings.promptForNames = false;
        programSettings.autoMode = false;
        programSettings.transferMode = 'I';
        programSettings.sendUnique = programSettings.receiveUnique = false;
        programSettings.iniPath = (local_.path() / "TESSIV.INI").string();
        ctrlShiftHeld = 0;
        // Both hooks capture this and would outlive the fixture, so TearDown replaces them with
        // empty ones.
        SetEventSoundObserver([this](EventSound kind) { sounds_.push_back(kind); });
        SetRemoteRefreshHook([this] { ++refreshes_; });
        previousDir_ = fs::current_path();
        // Received files land in the current directory, which belongs to the whole process;
        // TearDown puts the old one back.
        fs::current_path(local_.path());

        window_ = CreateTopWindow("queue", {40, 40, 600, 400});
        mainWindow = window_;
        using namespace ctlstyle;
        CreateControl(window_, ControlClass::ListBox, kIdLocalDirList, "", kSorted | kMultiSelect, {0, 0, 140, 150});
        localFiles_ = CreateControl(window_, ControlClass::ListBox, kIdLocalFileList, "", kSorted | kMultiSelect,
                                    {150, 0, 140, 150});
        remoteDirs_ = CreateControl(window_, ControlClass::ListBox, kIdRemoteDirList, "", kMultiSelect, {300, 0, 140, 150});
        remoteFiles_ = CreateControl(window_, ControlClass::ListBox, kIdRemoteFileList, "", kSorted | kMultiSelect,
                                     {450, 0, 140, 150});
    }

    void TearDown() override
    {
        // The queue goes first: it has to be finished before the session and the window it works
        // beside are taken down.
        EndWindowQueue(20000);
        if (remote_)
            remote_->Close(SessionClose::Disconnect);
        remote_.reset();
        // The window's listings are temporary files of their own.
        FlushListingCache(record_);
        SetEventSoundObserver({});
        SetRemoteRefreshHook({});
        ClearDialogActions();
        DestroyWindow(window_);
        mainWindow = nullptr;
        // local_ is deleted after TearDown, when the fixture's members are destroyed, so the
        // process must have left it by then.
        fs::current_path(previousDir_);
    }

    // The window's own session, logged on to server and showing dir.
    void LogOn(uint16_t port, const std::string &dir = "/")
    {
        profile_ = LoopbackProfile(port, "tester", "s3cret");
        // The record keeps a pointer to profile_, which is why the profile is a member and not a
        // local of this function.
        record_.profile = &profile_;
        remote_ = std::make_unique<FtpRemote>(record_);
        ASSERT_TRUE(remote_->LogOn(profile_));
        ASSERT_EQ(remote_->ChangeDirectory(dir), ReplyCompletion);
        remote_->PrintDirectory();
        // The lists on screen have to be filled here, because Select finds names only in what is
        // shown.
        remote_->ShowDirectory(true);
    }

    static void Select(WindowHandle list, const std::vector<std::string> &names)
    {
        for (int i = 0; i < GetItemCount(list); ++i)
            SetItemSelected(list, i, false);
        for (const std::string &n : names) {
            const int at = FindItemExact(list, n);
            ASSERT_GE(at, 0) << n << " is not listed";
            SetItemSelected(list, at, true);
        }
    }

    // Serves the GUI thread until the queue has reported its end.
    bool PumpUntilEnded(int timeoutMs = 60000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The queue's end is handled on this thread, so sleeping without serving events could hold
        // it up. Returning false after timeoutMs keeps a stuck queue from hanging the test.
        while (WindowQueueRunning()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    size_t Heard(EventSound kind) const { return static_cast<size_t>(std::count(sounds_.begin(), sounds_.end(), kind)); }

    TempDir local_, root_;
    SessionProfile profile_;
    Session record_;
    std::unique_ptr<FtpRemote> remote_;
    WindowHandle window_ = nullptr, localFiles_ = nullptr, remoteDirs_ = nullptr, remoteFiles_ = nullptr;
    std::vector<EventSound> sounds_;
    int refreshes_ = 0;
    fs::path previousDir_;
};

TEST_F(WindowQueueTest, FilesAndTreesBothWaysWhileTheWindowListsAndLaterTransfersJoin)
{
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        // Odd files carry a semicolon, as in "file 1;x.bin", a character that must pass through
        // lists and paths unchanged. Sizes run from 20000 to 89023 bytes.
        names.push_back("file " + std::to_string(i) + (i % 2 ? ";x.bin" : ".bin"));
        WriteFileBytes(root_.path() / names.back(), RandomBytes(20000 + i * 3001, static_cast<unsigned>(i)));
    }
    fs::create_directories(root_.path() / "tree" / "deeper");
    // Even files lie in tree itself, since joining an empty path adds no level, and odd ones in
    // tree/deeper. t0 has 7000 * 0 bytes, so an empty file is part of the tree.
    for (int i = 0; i < 8; ++i)
        WriteFileBytes(root_.path() / "tree" / (i % 2 ? "deeper" : "") / ("t" + std::to_string(i)),
                       RandomBytes(7000 * i, 100 + static_cast<unsigned>(i)));
    fs::create_directories(root_.path() / "elsewhere");
    WriteFileBytes(root_.path() / "elsewhere" / "listed.txt", "x");
    // 20 ms before each reply: the queue takes seconds, a listing a fraction of one.
    PyFtpServer server(root_.path(), "tester", "s3cret", {"--reply-delay", "20"});
    ASSERT_NE(server.Port(), 0);
    LogOn(server.Port());

    const std::vector<std::string> first(names.begin(), names.begin() + 12), second(names.begin() + 12, names.end());
    Select(remoteFiles_, first);
    StartReceive(*remote_, window_);
    ASSERT_TRUE(WindowQueueRunning());
    EXPECT_EQ(IsTransferBusy(record_), 0) << "the window is not held by the queue";
    TransferQueue *queue = WindowQueueForTesting();
    ASSERT_NE(QueueDialogForTesting(), nullptr);

    // The window's own session lists another directory meanwhile.
    ASSERT_EQ(remote_->ChangeDirectory("/elsewhere"), ReplyCompletion);
    std::vector<RemoteEntry> listed;
    ASSERT_EQ(remote_->List(listed), ReplyCompletion);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "listed.txt");
    EXPECT_TRUE(WindowQueueRunning()) << "the listing should have come while the queue ran";
    // Back to the root before the second selection: the names are looked up in the list, and the
    // files to fetch lie there.
    ASSERT_EQ(remote_->ChangeDirectory("/"), ReplyCompletion);
    remote_->PrintDirectory();
    remote_->ShowDirectory(false);

    // A transfer started now joins the running queue, and so does a tree.
    Select(remoteFiles_, second);
    StartReceive(*remote_, window_);
    Select(remoteDirs_, {"tree"});
    ASSERT_TRUE(QueueSelectedTrees(*remote_, TransferDirection::Receive));
    EXPECT_EQ(WindowQueueForTesting(), queue);
    // 24 single files and the tree's 8 make 32; the tree's directories are not counted. The check
    // comes before pumping, on the queue as it stands after all three starts.
    EXPECT_EQ(queue->Progress().files, names.size() + 8);
    ASSERT_TRUE(PumpUntilEnded());
    for (const std::string &n : names)
        EXPECT_TRUE(ReadFileBytes(local_.path() / n) == ReadFileBytes(root_.path() / n)) << n;
    for (int i = 0; i < 8; ++i) {
        const fs::path rel = fs::path("tree") / (i % 2 ? "deeper" : "") / ("t" + std::to_string(i));
        EXPECT_TRUE(ReadFileBytes(local_.path() / rel) == ReadFileBytes(root_.path() / rel)) << rel;
    }
    EXPECT_EQ(Heard(EventSound::Complete), 1u) << "one sound, at the queue's end";
    EXPECT_EQ(QueueDialogForTesting(), nullptr) << "a queue that moved everything closes its window";
    EXPECT_EQ(remote_->State().remoteDir, "/") << "the tree's walk went back";
    EXPECT_GE(GetItemCount(localFiles_), static_cast<int>(names.size())) << "the local side shows what came";

    // Back up: the files and the tree into a directory of their own on the server.
    ASSERT_EQ(remote_->MakeDirectory("/back"), ReplyCompletion);
    ASSERT_EQ(remote_->ChangeDirectory("/back"), ReplyCompletion);
    // Both sides are listed anew, so that the sends start in /back and the received files and tree
    // can be selected.
    remote_->PrintDirectory();
    remote_->ShowDirectory(true);
    ShowLocalDirectory(window_);
    Select(localFiles_, names);
    StartSend(*remote_, window_);
    Select(GetControl(window_, kIdLocalDirList), {"tree"});
    ASSERT_TRUE(QueueSelectedTrees(*remote_, TransferDirection::Send));
    ASSERT_TRUE(PumpUntilEnded());
    // The count is 32 again and not 64, so it did not add to that of the receiving queue. The
    // queue can still be asked after its end.
    EXPECT_EQ(WindowQueueForTesting()->Progress().files, names.size() + 8) << "a new queue after the last one ended";
    EXPECT_TRUE(WindowQueueForTesting()->FailedEntries().empty());
    for (const std::string &n : names)
        EXPECT_TRUE(ReadFileBytes(root_.path() / "back" / n) == ReadFileBytes(root_.path() / n)) << n;
    for (int i = 0; i < 8; ++i) {
        const fs::path rel = fs::path("tree") / (i % 2 ? "deeper" : "") / ("t" + std::to_string(i));
        EXPECT_TRUE(ReadFileBytes(root_.path() / "back" / rel) == ReadFileBytes(root_.path() / rel)) << rel;
    }
    // sounds_ is not cleared in between, so this is one sound for each of the two queues.
    EXPECT_EQ(Heard(EventSound::Complete), 2u);
    // The receiving queue has not refreshed the remote side, or the count would be 2.
    EXPECT_EQ(refreshes_, 1) << "the remote side refreshed once, after the sends";
}

TEST_F(WindowQueueTest, TheQuestionOverFilesThereAlreadyComesOnceForTheRestOfTheQueue)
{
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back("f" + std::to_string(i));
        WriteFileBytes(root_.path() / names.back(), RandomBytes(5000 + static_cast<size_t>(i), static_cast<unsigned>(i)));
        // f0, f2 and f4 exist on both sides; f1, f3 and f5 raise no question.
        if (i % 2 == 0)
            WriteFileBytes(local_.path() / names.back(), "old");
    }
    PyFtpServer server(root_.path(), "tester", "s3cret");
    ASSERT_NE(server.Port(), 0);
    LogOn(server.Port());

    std::vector<std::string> asked, tickLabels;
    auto answer = [&](bool overwrite) {
        // The action runs later, when the dialog opens, so overwrite is captured by value: the
        // parameter is gone by then. asked and tickLabels live as long as the test and can be
        // captured by reference.
        QueueDialogAction([&, overwrite](WindowHandle dialog) {
            asked.push_back(GetControlText(GetControl(dialog, overwritedlg::kText)));
            tickLabels.push_back(GetControlText(GetControl(dialog, overwritedlg::kForTheRest)));
            // The tick is set first, because the button below gives the answer.
            CheckButton(GetControl(dialog, overwritedlg::kForTheRest), true);
            ClickButton(GetControl(dialog, overwrite ? overwritedlg::kOverwrite : overwritedlg::kSkip));
        });
    };
    answer(true);
    // Among these four, f0 and f2 are there already. The question comes for f0, and its answer
    // must cover f2 now and f4 in the transfer that follows.
    Select(remoteFiles_, {names[0], names[1], names[2], names[3]});
    StartReceive(*remote_, window_);
    // A later transfer of the same queue is not asked either.
    Select(remoteFiles_, {names[4], names[5]});
    StartReceive(*remote_, window_);
    ASSERT_TRUE(PumpUntilEnded());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].starts_with("f0 is here already.")) << asked[0];
    EXPECT_EQ(tickLabels[0], "for the rest of the queue");
    for (const std::string &n : names)
        EXPECT_TRUE(ReadFileBytes(local_.path() / n) == ReadFileBytes(root_.path() / n)) << n;

    // A new queue asks anew: Skip for the rest leaves every file there as it is.
    for (const std::string &n : names)
        WriteFileBytes(local_.path() / n, "kept");
    asked.clear();
    answer(false);
    Select(remoteFiles_, names);
    // All six files are there now and all are skipped, so no queue is left running and nothing
    // needs pumping before the checks.
    StartReceive(*remote_, window_);
    EXPECT_FALSE(WindowQueueRunning()) << "nothing left to queue";
    EXPECT_EQ(asked.size(), 1u);
    for (const std::string &n : names)
        EXPECT_EQ(ReadFileBytes(local_.path() / n), "kept") << n;
}

TEST_F(WindowQueueTest, CancelInTheQueueWindowThenRetryFinishesWhatCanBeDone)
{
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back("big" + std::to_string(i));
        WriteFileBytes(root_.path() / names.back(), RandomBytes(16 << 20, static_cast<unsigned>(i)));
        WriteFileBytes(local_.path() / names.back(), "the old one");
    }
    WriteFileBytes(root_.path() / "gone", "soon");
    // Replies held back, so that the cancel finds files in flight however busy the machine is.
    PyFtpServer server(root_.path(), "tester", "s3cret", {"--reply-delay", "50"});
    ASSERT_NE(server.Port(), 0);
    LogOn(server.Port());
    // Listed, then taken away: the server refuses it.
    fs::remove(root_.path() / "gone");
    std::vector<std::string> all = names;
    // In the list since the logon but no longer on the server, so this entry is refused however
    // often it is tried.
    all.push_back("gone");
    // Overwrite for the rest, so that the old files are meant to be replaced.
    QueueDialogAction([](WindowHandle dialog) {
        CheckButton(GetControl(dialog, overwritedlg::kForTheRest), true);
        ClickButton(GetControl(dialog, overwritedlg::kOverwrite));
    });
    Select(remoteFiles_, all);
    StartReceive(*remote_, window_);
    // The handle is kept to check that the cancel, the retry and the final failure all show in the
    // same window.
    WindowHandle dialog = QueueDialogForTesting();
    ASSERT_NE(dialog, nullptr);
    // Cancelled once files are on their way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        ProcessPendingEvents();
        const QueueProgress p = WindowQueueForTesting()->Progress();
        // A connection with a file name has an entry in hand, which is the moment to cancel. After
        // 30 seconds the test cancels anyway.
        if (std::any_of(p.connections.begin(), p.connections.end(), [](const auto &c) { return !c.file.empty(); }))
            break;
    }
    ClickButton(GetControl(dialog, kIdCancelButton));
    ASSERT_TRUE(PumpUntilEnded(20000));
    ASSERT_EQ(QueueDialogForTesting(), dialog) << "a queue that did not finish keeps its window";
    // One button has two tasks: Cancel while the queue runs, Close once it has ended. The last
    // click of this test relies on that.
    EXPECT_EQ(GetControlText(GetControl(dialog, kIdCancelButton)), "Close");
    size_t replaced = 0;
    for (const std::string &n : names) {
        const std::string now = ReadFileBytes(local_.path() / n);
        EXPECT_TRUE(now == "the old one" || now == ReadFileBytes(root_.path() / n)) << n << ": never a part";
        replaced += now == "the old one" ? 0 : 1;
    }
    EXPECT_LT(replaced, names.size()) << "the cancel came too late to show anything";
    // The window's session is its own: it lists at once.
    std::vector<RemoteEntry> listed;
    EXPECT_EQ(remote_->List(listed), ReplyCompletion);
    EXPECT_EQ(Heard(EventSound::Complete), 0u);

    ClickButton(GetControl(dialog, queuedlg::kRetry));
    ASSERT_TRUE(PumpUntilEnded());
    for (const std::string &n : names)
        EXPECT_TRUE(ReadFileBytes(local_.path() / n) == ReadFileBytes(root_.path() / n)) << n;
    WindowHandle failed = GetControl(dialog, queuedlg::kFailed);
    // The big files succeed on the second attempt, and gone alone stays in the list, with its full
    // path and the server's 550 reply.
    ASSERT_EQ(GetItemCount(failed), 1);
    EXPECT_TRUE(GetItemText(failed, 0).starts_with("/gone: 550")) << GetItemText(failed, 0);
    EXPECT_EQ(GetControlText(GetControl(dialog, queuedlg::kFailedLabel)), "Failed: 1");
    EXPECT_FALSE(fs::exists(local_.path() / "gone"));
    ClickButton(GetControl(dialog, kIdCancelButton));
    EXPECT_EQ(QueueDialogForTesting(), nullptr);
}

TEST(QueueTexts, OverallAndConnectionLines)
{
    QueueProgress p;
    p.files = 200;
    p.filesDone = 12;
    p.bytes = 4 << 20;
    p.bytesDone = 1 << 20;
    p.seconds = 2;
    // 1 MiB in 2 seconds is 512 KB/s; the 3 MiB left take 6 more seconds at that rate, hence 0:06.
    EXPECT_EQ(QueueOverallText(p, true), "12 of 200 files\n1.0 MB of 4.0 MB, 512.0 KB/s, 0:06 left");
    p.filesFailed = 2;
    // Once finished is set, rate and time left give way to the time taken.
    p.finished = true;
    EXPECT_EQ(QueueOverallText(p, true), "12 of 200 files, 2 failed\n1.0 MB of 4.0 MB in 0:02");

    // Each row holds the connected flag, the file, the bytes moved and the size, then the rate.
    // With size and rate 0 the text stops after the bytes moved; 2048 of 4096 bytes at 1024 a
    // second give "2.0 KB of 4.0 KB, 1.0 KB/s".
    struct Case {
        QueueConnectionShown c;
        uint64_t rate;
        const char *text;
    } cases[] = {
        {{false, "", 0, 0}, 0, "1: not connected"},
        {{true, "", 0, 0}, 0, "1: waiting"},
        {{true, "/d/a b.bin", 2048, 0}, 0, "1: /d/a b.bin  2.0 KB"},
        {{true, "/d/a b.bin", 2048, 4096}, 1024, "1: /d/a b.bin  2.0 KB of 4.0 KB, 1.0 KB/s"},
    };
    // Index 0 is shown as 1, since the lines count connections from one.
    for (const Case &k : cases)
        EXPECT_EQ(QueueConnectionText(0, k.c, k.rate, true), k.text);
}

} // namespace
