// The status dialog during real transfers, run on a worker thread as a
// transfer series runs, while the GUI thread keeps the dialog alive: what its
// headline names, where a resume's bar starts, and how a cancel is reported.
#include "tests/support/test_remote.h"
#include "config/settings.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "listing/local_listing.h"
#include "platform/ui/test_seams.h"
#include "dialogs/dialog_helpers.h"
#include "engine/session_extensions.h"
#include "listing/remote_listing.h"
#include "log/message_log.h"
#include "tests/config/settings_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/test_paths.h"
#include "tests/support/vsftpd_server.h"
#include "transfer/progress_text.h"
#include "transfer/transfer_progress.h"
#include "transfer/transfer_series.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utime.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

// The plain test and the fixture both call this, so a run that includes the disabled test passes
// the same arguments twice.
void StartLayer()
{
    // Static storage keeps the argument vector alive after the call returns, whatever the window
    // layer still holds of it; the list ends in a null pointer as main's does.
    static int argc = 1;
    static char name[] = "test_progress";
    static char *argv[] = {name, nullptr};
    StartWindowLayer(argc, argv);
}

// Fills the file with the letter x, one MiB at a time, so even the 200 MiB file needs only a 1 MiB
// buffer. If the file can't be opened, the loop doesn't run.
void WriteZeroFile(const fs::path &p, size_t size)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(p.c_str(), "wb"), std::fclose);
    std::vector<char> chunk(1 << 20, 'x');
    for (size_t left = size; f && left > 0;) {
        // The last piece may be shorter than a chunk; taking the minimum brings left to exactly 0
        // instead of wrapping below it.
        const size_t n = std::min(left, chunk.size());
        std::fwrite(chunk.data(), 1, n, f.get());
        left -= n;
    }
}

bool Same(Color a, Color b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }
// The colour a bar pixel must have to count as filled in the resume test.
constexpr Color kLightGray{192, 192, 192};

// Counts overlapping matches too, since each search restarts one character after the last hit:
// "aa" is found twice in "aaa".
int Count(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Depends on how fast the machine moves 200 MiB, so it is not part of the
// suite; run it by hand (--gtest_also_run_disabled_tests) for the picture.
TEST(RealTransfer, DISABLED_DialogShowsBarRateAndTimesDuringA200MiBReceive)
{
    StartLayer();
    TempDir anon, user, local;
    VsftpdServer vsftpd;
    // Start hands back a description of what went wrong, empty on success, so a failed start shows
    // its reason in the assertion.
    const std::string problem = vsftpd.Start(anon.path(), user.path());
    ASSERT_EQ(problem, "");
    constexpr size_t kSize = size_t{200} << 20;
    WriteZeroFile(user.path() / "big.iso", kSize);

    programSettings.showTransferDialog = true;
    // With bits chosen, the rate line ends in "bps", with or without a K or M before it; the check
    // for "bps" and a line break further down relies on this.
    programSettings.rateInBytes = false;
    programSettings.receiveBlockSize = 4096;
    currentProfile.passive = true;
    currentProfile.timeout = 65;
    currentProfile.host = "127.0.0.1";
    mainWindow = nullptr;
    savedStatusRect = {};
    lastEntrySize = 0;
    InstallBlockingHook();
    InstallTransferReport();
    testSession.controlSocket = ConnectToHost(testSession, "127.0.0.1", static_cast<unsigned>(vsftpd.port()), "tcp");
    ASSERT_NE(testSession.controlSocket, kNoSocket);
    // The greeting has to be read before USER is sent. Replies arrive in order, so a greeting left
    // unread would be taken for the answer to USER.
    ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
    ASSERT_EQ(SendCommand(testSession, "USER %s", VsftpdServer::kUser), ReplyIntermediate);
    ASSERT_EQ(SendCommand(testSession, "PASS %s", VsftpdServer::kPassword), ReplyCompletion);
    testSession.connected = 1;
    ResetTransferType(testSession);

    // The loop below polls done while the worker runs, hence the atomic. The worker stores result
    // first, so a true done means that result is set.
    std::atomic<bool> done{false};
    std::atomic<int> result{0};
    const std::string target = (local.path() / "big.iso").string();
    std::thread worker([&] {
        InstallBlockingHook();
        result = ReceiveFile(testSession, "RETR big.iso", target, 'I');
        done = true;
    });

    // The GUI thread keeps the dialog going, and holds the worker up once (its
    // next progress report waits for the GUI thread) so that the picture is
    // taken more than a second in, with elapsed time and time left.
    fs::create_directories("/tmp/shots");
    std::string shown;
    bool stalled = false, shot = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        ProcessPendingEvents();
        // Once a picture is saved, the loop only pumps events. If saving fails, shot stays false
        // and the next round tries again.
        if (statusDialog && !shot) {
            const std::string text = GetControlText(GetControl(statusDialog, kIdProgressText));
            // The first text seen only triggers the pause and is then dropped, as it may be too
            // early to name a time left. A later round reads the text afresh and waits for " left"
            // to appear in it.
            if (!text.empty() && !stalled) {
                stalled = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            } else if (text.find(" left") != std::string::npos) {
                shown = text;
                shot = SaveScreenshot(statusDialog, "/tmp/shots/progress.png");
                EXPECT_EQ(GetControlText(GetControl(statusDialog, kIdStatusText)), "Receiving big.iso from 127.0.0.1");
                EXPECT_EQ(testSession.transfer.expectedSize, static_cast<int64_t>(kSize));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The target file and the dialog pointer are looked at only after the join, when the worker
    // can no longer change them.
    worker.join();
    EXPECT_EQ(result, ReplyCompletion);
    EXPECT_EQ(fs::file_size(target), kSize);
    EXPECT_EQ(statusDialog, nullptr) << "the receive closes its dialog";
    EXPECT_TRUE(shot) << "no progress text with elapsed time and time left was seen; last: " << shown;
    // "done of total (n%)", "rate unit", "m:ss elapsed, m:ss left"
    EXPECT_EQ(Count(shown, "\n"), 2) << shown;
    EXPECT_NE(shown.find("bps\n"), std::string::npos) << shown;
    testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    testSession.connected = 0;
}

// ---- against pyftpdlib, as the window's series runs each file ----

constexpr const char *kUser = "tester";
constexpr const char *kPassword = "s3cret";

// Runs single-file transfers against a local pyftpdlib server through the global session. A test
// puts files in serverRoot_ or cwd_, calls LogOn, wraps the transfer report if it wants to watch
// the dialog, and then passes the transfer to OnWorker, which pumps GUI events until it ends.
class DialogOnRealServerTest : public SettingsFixture {
protected:
    // Runs once, ahead of the first SetUp, because the dialogs of all tests here need the window
    // layer.
    static void SetUpTestSuite() { StartLayer(); }

    void SetUp() override
    {
        SettingsFixture::SetUp();
        UseIni("[_config_]\n");
        // The tests count and search history lines, so lines from an earlier test must not be
        // among them.
        ClearMessageHistoryForTesting();
        ClearDialogActions();
        programSettings.showTransferDialog = true;
        programSettings.logTransfers = true;
        programSettings.transferMode = 'I';
        programSettings.receiveBlockSize = 4096;
        programSettings.sendBlockSize = 4096;
        currentProfile.passive = true;
        currentProfile.timeout = 30;
        currentProfile.host = "127.0.0.1";
        testSession.remoteDir = "/";
        mainWindow = nullptr;
        savedStatusRect = {};
        lastEntrySize = 0;
        testSession.transfer.expectedSize = 0;
        // The session is global: a cancel flag left by an earlier test would otherwise carry over
        // into this one.
        testSession.cancelled = 0;
        testSession.stopRequested = 0;
        InstallBlockingHook();
        InstallTransferReport();
        // Taken after the install, so that it holds the real dialog report. Wrappers forward to
        // this copy, and TearDown puts it back.
        installed_ = CurrentTransferReport();
        // Keeps just the latest text of each status line. Messages may come from the worker, so
        // the sink takes the lock before it writes.
        SetMessageLogSinks({[this](StatusLine line, const std::string &text, bool) {
                                std::lock_guard hold(statusLock_);
                                (line == StatusLine::Upper ? upper_ : lower_) = text;
                            },
                            {}});
        serverRoot_ = root_.path() / "server";
        std::filesystem::create_directories(serverRoot_);
    }

    void TearDown() override
    {
        // Wrapped reports refer to local variables of the test body, which are gone by now, so the
        // plain report goes back before the rest is taken down.
        SetTransferReport(installed_);
        // The sink captured this fixture, so it must be removed while the fixture still exists.
        SetMessageLogSinks({});
        ClearDialogActions();
        ForgetServerExtensions(testSession);
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        testSession.connected = 0;
        // The server goes after the client's socket is released and before the base class cleans
        // up.
        server_.reset();
        SettingsFixture::TearDown();
    }

    // Starts the server and logs the global session on. A failed ASSERT leaves only this function,
    // which is why tests wrap the call in ASSERT_NO_FATAL_FAILURE.
    void LogOn()
    {
        server_ = std::make_unique<PyFtpServer>(serverRoot_, kUser, kPassword);
        ASSERT_NE(server_->Port(), 0) << "pyftpdlib did not start";
        testSession.controlSocket = ConnectToHost(testSession, "127.0.0.1", server_->Port(), "tcp");
        ASSERT_NE(testSession.controlSocket, kNoSocket);
        ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
        ASSERT_EQ(SendCommand(testSession, "USER %s", kUser), ReplyIntermediate);
        ASSERT_EQ(SendCommand(testSession, "PASS %s", kPassword), ReplyCompletion);
        testSession.connected = 1;
        ResetTransferType(testSession);
        // Extensions are noted only once logged on; the resume test checks restStream from here
        // before it relies on REST.
        NoteServerExtensions(testSession);
    }

    // Runs one file's transfer on a worker while this (the GUI) thread serves
    // the dialog; the transfer's result.
    ReplyClass OnWorker(const std::function<ReplyClass()> &transfer)
    {
        // Only done is read while the worker runs. The plain result is written before done is set
        // and read after the join, so it needs no lock.
        std::atomic<bool> done{false};
        ReplyClass result = ReplyNone;
        std::thread worker([&] {
            InstallBlockingHook();
            result = transfer();
            done = true;
        });
        // The worker's reports wait for this thread, so it must keep handling events; the deadline
        // keeps a stuck transfer from holding the loop for ever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            ProcessPendingEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!done)
            testSession.cancelled = 1;
        worker.join();
        // Handles events the worker queued after the loop's last round, before the test looks at
        // the outcome.
        ProcessPendingEvents();
        EXPECT_TRUE(done) << "the transfer did not end";
        return result;
    }

    // The installed report, with what the dialog shows noted on the GUI
    // thread right after it opened.
    void NoteWhatOpens(std::function<void()> note)
    {
        // A copy, so every callback other than open stays the real one.
        TransferReport report = installed_;
        // The real open runs first so that the dialog exists when note looks at it. The note is
        // captured by value because the report outlives this call.
        report.open = [this, note](Session &session, TransferDirection direction) {
            installed_.open(session, direction);
            CallOnGuiThread(note);
        };
        SetTransferReport(report);
    }

    // Must run on the GUI thread. Without a dialog it returns a marker text, so a comparison fails
    // readably instead of reaching into a null window.
    static std::string Shown(int id)
    {
        return statusDialog ? GetControlText(GetControl(statusDialog, id)) : "<no dialog>";
    }

    // Returns only lines closed by a line break; an unfinished tail is left out, so "a\nb\nc"
    // gives a and b.
    std::vector<std::string> LogLines() const
    {
        const std::string text = ReadFileBytes(cwd_ / "TESSIV.LOG");
        std::vector<std::string> lines;
        for (size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
            lines.push_back(text.substr(from, end - from));
        return lines;
    }

    std::filesystem::path serverRoot_;
    std::unique_ptr<PyFtpServer> server_;
    TransferReport installed_;
    // Guards upper_ and lower_, which the message sink writes and the cancel test reads.
    std::mutex statusLock_;
    std::string upper_, lower_;
};

TEST_F(DialogOnRealServerTest, TheHeadlineNamesTheFileTheDirectionAndTheHost)
{
    WriteFileBytes(serverRoot_ / "readme.txt", std::string(70000, 'r'));
    WriteFileBytes(cwd_ / "big.bin", std::string(90000, 'b'));
    ASSERT_NO_FATAL_FAILURE(LogOn());
    std::vector<std::string> headlines;
    // Called once per transfer, so the headlines collect in the order the transfers ran.
    NoteWhatOpens([&] { headlines.push_back(Shown(kIdStatusText)); });

    EXPECT_EQ(OnWorker([] { return ReceiveOneFile(testRemote, "readme.txt", 1, 1, false, nullptr); }), ReplyCompletion);
    EXPECT_EQ(OnWorker([this] { return SendOneFile(testRemote, (cwd_ / "big.bin").string(), 1, 1, false, nullptr); }),
              ReplyCompletion);

    const std::vector<std::string> expected{"Receiving readme.txt from 127.0.0.1", "Sending big.bin to 127.0.0.1"};
    EXPECT_EQ(headlines, expected);
    // The server's preliminary replies that used to stand there ("150 ..." or
    // "125 ...", as its data connection was ready or not) are in the log.
    const auto history = MessageHistory();
    EXPECT_EQ(std::count_if(history.begin(), history.end(),
                            [](const std::string &l) { return l.starts_with("150 ") || l.starts_with("125 "); }),
              2);
    EXPECT_EQ(LogLines().size(), 2u) << "each transfer that went through is in the transfer log";
}

TEST_F(DialogOnRealServerTest, AResumedReceiveStartsItsBarAtTheOffset)
{
    // 400000 of 1000000 bytes is the 40% the bar is measured against.
    constexpr size_t kSize = 1000000, kHere = 400000;
    const std::string data = RandomBytes(kSize, 7);
    WriteFileBytes(serverRoot_ / "data.bin", data);
    // The server file and the note carry this same time and the same size, so the partial file
    // matches what the server offers.
    constexpr time_t kServerTime = 1262347200;
    utimbuf times{kServerTime, kServerTime};
    ASSERT_EQ(utime((serverRoot_ / "data.bin").c_str(), &times), 0);
    // What a receive that broke off left: the file's beginning and its note.
    WriteFileBytes(cwd_ / ".data.bin.part", data.substr(0, kHere));
    WriteFileBytes(cwd_ / ".data.bin.part.info",
                   "size=" + std::to_string(kSize) + " modify=" + std::to_string(kServerTime) + "\n");
    for (const char *name : {".data.bin.part", ".data.bin.part.info"})
        std::filesystem::permissions(cwd_ / name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_NO_FATAL_FAILURE(LogOn());
    ASSERT_TRUE(testSession.extensions.restStream);

    // Queued ahead of the transfer, because the question about the partial file comes up while
    // OnWorker is pumping events.
    QueueDialogAction([](WindowHandle box) { ClickButton(GetControl(box, kIdResume)); });
    std::string headline;
    // Both start at the value that fails, so the test can't pass if the note never runs.
    bool atOffset = false, pastOffset = true;
    NoteWhatOpens([&] {
        headline = Shown(kIdStatusText);
        WindowHandle bar = GetControl(statusDialog, kIdProgressBar);
        const int width = GetClientRect(bar).width;
        // Looks at a single pixel near the bar's top edge. At 2 pixels per percent, a control 250
        // wide is filled up to 80 at 40%, so the checks fall on 78 and 82.
        const auto filled = [&](int x) { return Same(PixelOf(bar, {x, 1}), kLightGray); };
        // 40%: filled up to the edge, not beyond it.
        atOffset = filled(BarFillWidth(width, 40) - 2);
        pastOffset = filled(BarFillWidth(width, 40) + 2);
    });
    EXPECT_EQ(OnWorker([] { return ReceiveOneFile(testRemote, "data.bin", 1, 1, false, nullptr); }), ReplyCompletion);

    const auto history = MessageHistory();
    // Matching contents alone would also result from fetching the whole file again; only the REST
    // line shows that the transfer resumed.
    EXPECT_TRUE(std::find(history.begin(), history.end(), "REST 400000") != history.end()) << "no resume happened";
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print a million random bytes.
    EXPECT_TRUE(ReadFileBytes(cwd_ / "data.bin") == data);
    EXPECT_EQ(headline, "Receiving data.bin from 127.0.0.1");
    EXPECT_TRUE(atOffset) << "the bar does not start at the offset's 40%";
    EXPECT_FALSE(pastOffset) << "the bar starts beyond the offset";
}

// The user's Cancel, in the middle of a receive and of a send: the log's
// summary and the status line say "cancelled", nothing says "failed", and
// the transfer log gets no line.
TEST_F(DialogOnRealServerTest, ACancelIsReportedAsCancelledAndLeavesNoTransferLogLine)
{
    // Large enough that the transfer should still be running when the click on Cancel arrives.
    constexpr size_t kSize = size_t{64} << 20;
    WriteZeroFile(serverRoot_ / "big.iso", kSize);
    WriteZeroFile(cwd_ / "up.iso", kSize);
    ASSERT_NO_FATAL_FAILURE(LogOn());

    // Both directions share one logon, so the send also runs on a session that has already been
    // through a cancel.
    for (const bool sending : {false, true}) {
        SCOPED_TRACE(sending ? "send" : "receive");
        // Otherwise the second pass would search the first one's lines as well.
        ClearMessageHistoryForTesting();
        TransferReport report = installed_;
        bool clicked = false;
        // Called on the worker. It passes the figures on first, then clicks Cancel once, after
        // some bytes have moved, so the cancel falls in mid-transfer.
        report.progress = [&](uint64_t bytes, uint32_t start, uint32_t now, uint64_t total) {
            installed_.progress(bytes, start, now, total);
            if (bytes > 0 && !clicked) {
                clicked = true;
                // The click belongs on the GUI thread, and the dialog may have closed by the time
                // it gets there.
                CallOnGuiThread([] {
                    if (statusDialog)
                        ClickButton(GetControl(statusDialog, kIdCancelButton));
                });
            }
        };
        SetTransferReport(report);
        const ReplyClass result = OnWorker([&] {
            return sending ? SendOneFile(testRemote, (cwd_ / "up.iso").string(), 1, 1, false, nullptr)
                           : ReceiveOneFile(testRemote, "big.iso", 1, 1, false, nullptr);
        });
        // The wrapper refers to clicked and report, which end with this pass, so the real report
        // is restored first.
        SetTransferReport(installed_);
        ASSERT_TRUE(clicked) << "the transfer ended before its first progress report";
        EXPECT_NE(result, ReplyCompletion);

        const auto history = MessageHistory();
        const std::string verb = sending ? "Transmitted " : "Received ";
        const auto summary = std::find_if(history.begin(), history.end(),
                                          [&](const std::string &l) { return l.starts_with(verb); });
        // Stops here if no summary was logged, since the next line dereferences the iterator.
        ASSERT_NE(summary, history.end());
        EXPECT_TRUE(summary->ends_with("transfer cancelled")) << *summary;
        for (const std::string &line : history)
            EXPECT_EQ(line.find("failed"), std::string::npos) << line;
        {
            std::lock_guard hold(statusLock_);
            EXPECT_EQ((upper_ + lower_).find("failed"), std::string::npos) << upper_ << " / " << lower_;
        }
        // Transfer logging is switched on, so a missing file means that neither cancelled transfer
        // wrote a line.
        EXPECT_FALSE(std::filesystem::exists(cwd_ / "TESSIV.LOG"));
        // A reply of the cancelled transfer left unread would be taken as the answer to NOOP, so
        // this also shows that the replies are back in step.
        EXPECT_EQ(SendCommand(testSession, "NOOP"), ReplyCompletion) << "the session goes on";
    }
}

} // namespace
