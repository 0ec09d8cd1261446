// The "Transfer Status" dialog, the progress texts, Cancel, the transfer log and the sounds.
#include "tests/support/test_session.h"
#include "transfer/transfer_progress.h"

#include "config/settings_store.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "listing/local_listing.h"
#include "engine/session.h"
#include "platform/sockets.h"
#include "platform/ui/test_seams.h"
#include "dialogs/dialog_helpers.h"
#include "log/message_log.h"
#include "tests/config/settings_fixture.h"
#include "tests/support/ftp_servers.h"
#include "transfer/progress_text.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Runs once for ProgressTest and again for TransferLogTest, which inherits SetUpTestSuite, so the
// window layer has to accept repeated starts.
void StartLayer()
{
    static int argc = 1;
    static char name[] = "test_progress";
    static char *argv[] = {name, nullptr};
    StartWindowLayer(argc, argv);
}

// An unset and an empty variable both lead to the default folder. The folder is created here so
// that SaveScreenshot finds it, and a folder that cannot be made throws and fails the test.
std::string ShotPath(const std::string &name)
{
    const char *dir = std::getenv("TESSIV_SHOTS_DIR");
    fs::path base = dir && *dir ? dir : "/tmp/shots";
    fs::create_directories(base);
    return (base / name).string();
}

bool Same(Color a, Color b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }
// On the bar, light gray is the part that is filled and white the part still to come. With an
// unknown size neither is painted, which the tests use to tell "nothing yet" from "no bar".
constexpr Color kLightGray{192, 192, 192};
constexpr Color kWhite{255, 255, 255};

// Runs the dialog without a server: a test sets statusText, offset and expectedSize as the engine
// would, opens the dialog and feeds it reports with made-up ticks. SetUp resets the globals that
// the dialog and the cancel path read, and TearDown takes back every hook a test may have set.
class ProgressTest : public SettingsFixture {
protected:
    static void SetUpTestSuite() { StartLayer(); }

    void SetUp() override
    {
        SettingsFixture::SetUp();
        UseIni("[_config_]\n");
        mainWindow = nullptr;
        // The dialog opens where the last one was closed, so a position left by an earlier test
        // would decide where this one appears.
        savedStatusRect = {};
        testSession.transfer.statusText.clear();
        testSession.transfer.fileName = "big.bin";
        testSession.transfer.offset = 0;
        currentProfile.host = "ftp.example.org";
        testSession.transfer.direction = TransferDirection::None;
        testSession.transfer.expectedSize = 0;
        lastEntrySize = 0;
        testSession.cancelled = 0;
        testSession.stopRequested = 0;
        testSession.controlSocket = kNoSocket;
        testSession.dataSocket = kNoSocket;
        // A fresh clock for the 500 ms cadence: every test starts far from the last.
        tickBase_ += 1000000;
    }

    // The hooks refer to locals of the finished test and have to be dropped before anything calls
    // them again. The dialog goes first, while the rest of the state is still as the test left it.
    void TearDown() override
    {
        CloseTransferStatus();
        SetMainProgressTexts(nullptr, nullptr);
        SetTransferCancelHook({});
        SetTransferLogClockForTesting({});
        SetSoundOutputObserverForTesting({});
        progressTarget = nullptr;
        // The data socket is not closed here, because the test of the urgent abort lets it hold
        // the same handle as the control socket, and closing both would close one handle twice.
        if (testSession.controlSocket != kNoSocket)
            SocketClose(testSession.controlSocket);
        testSession.controlSocket = testSession.dataSocket = kNoSocket;
        SettingsFixture::TearDown();
    }

    WindowHandle Control(int id) { return statusDialog ? GetControl(statusDialog, id) : nullptr; }
    std::string Text(int id) { return Control(id) ? GetControlText(Control(id)) : "<none>"; }
    uint32_t Tick(uint32_t ms) const { return tickBase_ + ms; }

    // Static because GoogleTest makes a new fixture object for each test, while the dialog's time
    // of last change outlives them. The first test counts from 1000000 ms, the next from 2000000,
    // so no first report falls within 500 ms of an older one.
    static inline uint32_t tickBase_ = 0;
};

TEST_F(ProgressTest, DialogOpensWithItsControlsAndTheAnnouncedSize)
{
    testSession.transfer.statusText = "150 Opening BINARY mode data connection for big.bin (4000000 bytes).";
    OpenTransferStatus(testSession, TransferDirection::Receive);
    ASSERT_NE(statusDialog, nullptr);
    EXPECT_TRUE(IsVisible(statusDialog));
    const Point base = DialogBaseUnits();
    const Rect r = GetClientRect(statusDialog);
    // The template is 220 by 84 dialog units, a unit being a quarter of the base width and an
    // eighth of the base height. The added 2 and 4 round to the nearest pixel: with a base height
    // of 15, 84 * 15 is 1260, and 1264 / 8 gives 158 where plain division would give 157.
    EXPECT_EQ(r.width, (220 * base.x + 2) / 4);
    EXPECT_EQ(r.height, (84 * base.y + 4) / 8);
    // What goes where, not the server's reply.
    EXPECT_EQ(Text(kIdStatusText), "Receiving big.bin from ftp.example.org");
    EXPECT_EQ(Text(kIdProgressBar), "");
    EXPECT_EQ(Text(kIdProgressText), "");
    EXPECT_EQ(Text(kIdCancelButton), "Cancel");
    // Progress reports write to this control. Closing the dialog has to clear the pointer, as
    // checked below, or a late report would write to a control that no longer exists.
    EXPECT_EQ(progressTarget, Control(kIdProgressText));
    EXPECT_EQ(testSession.transfer.expectedSize, 4000000);

    CloseTransferStatus();
    EXPECT_EQ(statusDialog, nullptr);
    EXPECT_EQ(progressTarget, nullptr);
}

TEST_F(ProgressTest, ExpectedSizeFallsBackToTheChosenEntry)
{
    // The number right after the last "(" counts if it can be read. "(3 KB)" gives 3 * 1024 =
    // 3072, but in "(12k of 5 bytes)" the word "bytes" switches the factor off and leaves 12. A
    // number too large for a file size is dropped in favour of the chosen entry's 55.
    struct Case {
        const char *status;
        int64_t entrySize;
        int64_t expected;
    } cases[] = {
        {"150 Opening data connection", 777, 777},         // no "("
        {"150 Opening data ) connection (", 0, 0},          // "(" after the last ")"
        {"150 x (123456789012345678901234567890 bytes)", 55, 55}, // no file is that big
        {"150 x (12k of 5 bytes)", 99, 12},                  // "bytes" wins over "k"
        {"150 x (3 KB)", 99, 3072},
    };
    for (const Case &c : cases) {
        testSession.transfer.statusText = c.status;
        lastEntrySize = c.entrySize;
        // Without this the 777 found in the first case would still stand when the second one
        // expects 0, since a size that is already set can serve as the fallback.
        testSession.transfer.expectedSize = 0; // as every receive starts
        OpenTransferStatus(testSession, TransferDirection::Receive);
        EXPECT_EQ(testSession.transfer.expectedSize, c.expected) << c.status;
        EXPECT_EQ(Text(kIdStatusText), "Receiving big.bin from ftp.example.org");
        CloseTransferStatus();
    }
}

TEST_F(ProgressTest, BarFollowsTheProgressTextPastTheAnnouncedSize)
{
    testSession.transfer.statusText = "Sending BINARY file /tmp/x (2000000 bytes)";
    testSession.transfer.direction = TransferDirection::Send;
    OpenTransferStatus(testSession, TransferDirection::Send);
    ASSERT_NE(statusDialog, nullptr);
    WindowHandle bar = Control(kIdProgressBar);
    const Rect client = GetClientRect(bar);
    // The bar uses whole hundreds of its width so that each percent is the same number of pixels.
    // A control 250 wide gives 200, two pixels for a percent, and 25% then ends at pixel 50.
    const int w = client.width / 100 * 100;
    ASSERT_GE(w, 100) << "the bar is narrower than the dialog template makes it";

    UpdateTransferProgress(500000, Tick(0), Tick(10000), 2000000);
    // 500000 / 1024 is 488.3 and 500000 of 2000000 is 25%. In 10 seconds 50000 bytes a second went
    // through, so the 1500000 that remain need another 30 seconds.
    const std::string quarterText = "488.3 KB of 1.9 MB (25%)\n490.1 Kbps\n0:10 elapsed, 0:30 left";
    EXPECT_EQ(Text(kIdProgressText), quarterText);
    EXPECT_EQ(Text(kIdProgressBar), "") << "the bar's own text stays as it was";
    const int quarter = w / 100 * 25;
    EXPECT_TRUE(Same(PixelOf(bar, {quarter - 2, 1}), kLightGray));
    EXPECT_TRUE(Same(PixelOf(bar, {quarter + 2, 1}), kWhite));
    EXPECT_TRUE(Same(PixelOf(bar, {w - 2, 1}), kWhite));
    if (client.width - w >= 2) { // beyond the last whole hundred nothing is drawn
        EXPECT_FALSE(Same(PixelOf(bar, {client.width - 1, 1}), kWhite));
    }

    // Within 500 ms of the last change the text stays.
    UpdateTransferProgress(600000, Tick(0), Tick(10300), 2000000);
    // This report comes just 300 ms after the one on display. The next is 2000 ms after it and is
    // shown.
    EXPECT_EQ(Text(kIdProgressText), quarterText);

    // More than announced: the percentage passes 100 and the bar stays full.
    UpdateTransferProgress(2500000, Tick(0), Tick(12000), 2000000);
    EXPECT_TRUE(Text(kIdProgressText).starts_with("2.4 MB of 1.9 MB (125%)\n")) << Text(kIdProgressText);
    EXPECT_TRUE(Same(PixelOf(bar, {w - 2, 1}), kLightGray));

    // A reset empties the text; the bar goes back to nothing filled.
    UpdateTransferProgress(0, 0, 0, 0);
    EXPECT_EQ(Text(kIdProgressText), "");
    // White, not blank: the dialog still knows its total, so it draws an empty bar, unlike the
    // case of an unknown size.
    EXPECT_TRUE(Same(PixelOf(bar, {1, 1}), kWhite));

    SaveScreenshot(statusDialog, ShotPath("progress_full.png"));
}

// A resume's bar and "done" start at the offset; the rate and the time left
// count only what this run carried.
TEST_F(ProgressTest, AResumeCountsFromItsOffset)
{
    programSettings.rateInBytes = true;
    const struct {
        // The two directions learn the total in different ways. A send's status line names the
        // whole file, 1000000 bytes. The receive's reply names no size, so the total is the offset
        // of 400000 plus the 600000 the engine still expects. Either way the bar has to start at
        // 40%.
        TransferDirection direction;
        const char *status;
        int64_t engineExpects; // a receive's engine: the rest of the file
    } cases[] = {
        {TransferDirection::Send, "Sending BINARY file /tmp/big.bin (1000000 bytes)", 0},
        {TransferDirection::Receive, "150 Opening BINARY mode data connection for big.bin", 600000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        testSession.transfer.statusText = c.status;
        testSession.transfer.offset = 400000;
        testSession.transfer.expectedSize = c.engineExpects;
        OpenTransferStatus(testSession, c.direction);
        ASSERT_NE(statusDialog, nullptr);
        WindowHandle bar = Control(kIdProgressBar);
        const int w = BarWidth(GetClientRect(bar).width);
        // At least one pixel for each percent, so the edges at 40% and 50% are ten or more pixels
        // apart and the samples two pixels beside one cannot reach the other.
        ASSERT_GE(w, 100);
        const auto filledTo = [&](int percent) {
            const int edge = BarFillWidth(GetClientRect(bar).width, percent);
            return Same(PixelOf(bar, {edge - 2, 1}), kLightGray) && Same(PixelOf(bar, {edge + 2, 1}), kWhite);
        };
        EXPECT_TRUE(filledTo(40)) << "the bar starts at the offset";
        // The report of zeros means nothing carried yet, not nothing done, so the bar must fall
        // back to the offset and not to its left end.
        UpdateTransferProgress(0, 0, 0, 0); // the loop's reset, before its first block
        EXPECT_TRUE(filledTo(40));

        UpdateTransferProgress(100000, Tick(0), Tick(2000), 600000);
        // Done is 400000 + 100000 = 500000 of 1000000, or 50%. The rate counts this run alone:
        // 100000 bytes in 2 seconds are 50000 a second, or 48.8 KB/s, and the other 500000 bytes
        // need 10 seconds. Counting the offset as carried would show a rate five times too high.
        EXPECT_EQ(Text(kIdProgressText), "488.3 KB of 976.6 KB (50%)\n48.8 KB/s\n0:02 elapsed, 0:10 left");
        EXPECT_TRUE(filledTo(50));
        CloseTransferStatus();
        // The second case uses the same tick offsets, so the base moves on to keep its first
        // report clear of the 500 ms limit.
        tickBase_ += 100000;
    }
}

// The dialog's template leaves room for what it shows: the headline on one
// line, a long name cut in its middle, the widest figures on three lines.
TEST_F(ProgressTest, TheControlsFitTheDialog)
{
    testSession.transfer.fileName = "holiday-pictures-from-the-summer-of-2026-every-single-one-of-them-in-full.tar.gz";
    testSession.transfer.statusText = "150 Opening BINARY mode data connection";
    OpenTransferStatus(testSession, TransferDirection::Receive);
    ASSERT_NE(statusDialog, nullptr);
    WindowHandle headline = Control(kIdStatusText);
    const std::string shown = Text(kIdStatusText);
    EXPECT_TRUE(shown.starts_with("Receiving holiday-")) << shown;
    EXPECT_TRUE(shown.ends_with(".tar.gz from ftp.example.org")) << shown;
    // The ellipsis must stand inside the name: the checks above require the start of the name, its
    // extension and the host to survive the cut.
    EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
    EXPECT_LE(TextWidth(headline, shown), GetClientRect(headline).width);

    WindowHandle figures = Control(kIdProgressText);
    const Rect area = GetClientRect(figures);
    // Both units are tried because their rate texts differ in width. 1023ULL << 30 is the largest
    // whole number of gigabytes before the next unit begins, so it has four digits before the
    // point.
    for (const bool inBytes : {true, false}) {
        const ProgressFigures widest[] = {
            {1023ULL << 30, 1023ULL << 30, 1023ULL << 30, 359999000},
            {999999999999, 1ULL << 40, 1, 3599000},
            {1023ULL << 30, 0, 1023ULL << 30, 359999000},
        };
        for (const ProgressFigures &f : widest) {
            const std::string text = FormatProgressText(f, inBytes);
            size_t lines = 0;
            for (size_t from = 0; from <= text.size(); ++lines) {
                // Clamping to the size lets the last line, which has no line feed, pass through
                // the same code. For "a\nb\nc" the lines start at 0, 2 and 4, and the next start,
                // 6, is past the size of 5 and ends the loop after three lines.
                const size_t end = std::min(text.find('\n', from), text.size());
                const std::string line = text.substr(from, end - from);
                EXPECT_LE(TextWidth(figures, line), area.width) << line;
                from = end + 1;
            }
            EXPECT_EQ(lines, 3u) << text;
        }
    }
    EXPECT_GE(area.height, 3 * DialogBaseUnits().y + 3) << "three lines of figures";

    // Each control inside the dialog, none over another.
    const Rect client = GetClientRect(statusDialog);
    const int ids[] = {kIdStatusText, kIdProgressBar, kIdProgressText, kIdCancelButton};
    for (int a : ids) {
        const Rect r = GetControlRect(Control(a));
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= client.width && r.y + r.height <= client.height) << a;
        for (int b : ids) {
            const Rect o = GetControlRect(Control(b));
            // Looks at each pair once and skips comparing a control with itself. Controls that
            // merely touch do not overlap: one that ends at 50 beside one that starts at 50 fails
            // the strict comparison.
            if (a < b) {
                EXPECT_FALSE(r.x < o.x + o.width && o.x < r.x + r.width && r.y < o.y + o.height && o.y < r.y + r.height)
                    << a << " overlaps " << b;
            }
        }
    }
}

// The user's Cancel is no failure: the summary, and with it the status line
// and the log, says "cancelled"; a transfer that broke off by itself still failed.
TEST_F(ProgressTest, ACancelIsReportedAsCancelledNotFailed)
{
    ClearMessageHistoryForTesting();
    testSession.transfer.statusText = "150 Opening data connection (1000000 bytes)";
    OpenTransferStatus(testSession, TransferDirection::Receive);
    // The dialog is open but nobody has cancelled, so a transfer that broke off must be called
    // failed. This is the counterpart that keeps the cancelled cases below from passing with a
    // fixed text.
    ReportTransferSummary(testSession, "Received", 4096, 0, 1000, true);
    ASSERT_FALSE(MessageHistory().empty());
    EXPECT_TRUE(MessageHistory().back().ends_with("transfer failed")) << MessageHistory().back();

    OpenTransferStatus(testSession, TransferDirection::Receive);
    ASSERT_NE(statusDialog, nullptr);
    // No data connection is set here, so the click closes the dialog at once. The summary comes
    // afterwards and still has to know about the cancel.
    ClickButton(Control(kIdCancelButton));
    ReportTransferSummary(testSession, "Received", 4096, 0, 1000, true);
    EXPECT_TRUE(MessageHistory().back().ends_with("transfer cancelled")) << MessageHistory().back();

    // The window's own cancel command asks the series to stop.
    OpenTransferStatus(testSession, TransferDirection::Send);
    testSession.stopRequested = 1;
    ReportTransferSummary(testSession, "Transmitted", 4096, 0, 1000, true);
    EXPECT_TRUE(MessageHistory().back().ends_with("transfer cancelled")) << MessageHistory().back();
    // One that went through despite a late click still succeeded.
    ReportTransferSummary(testSession, "Transmitted", 4096, 0, 1000, false);
    // stopRequested is still 1 at this point, so a transfer that completed outranks a pending
    // request to stop.
    EXPECT_TRUE(MessageHistory().back().ends_with("transfer succeeded")) << MessageHistory().back();
}

TEST_F(ProgressTest, UnknownSizeShowsBytesAndRateButNoBar)
{
    testSession.transfer.statusText = "150 Opening data connection";
    OpenTransferStatus(testSession, TransferDirection::Receive);
    ASSERT_NE(statusDialog, nullptr);
    UpdateTransferProgress(5000, Tick(0), Tick(10000), 0);
    EXPECT_EQ(Text(kIdProgressText), "4.9 KB, total size unknown\n5000.0 bps\n0:10 elapsed, time left unknown");
    WindowHandle bar = Control(kIdProgressBar);
    // Neither filled nor empty: without a total the bar is not drawn at all, so a user does not
    // take it for a transfer standing at 0%.
    EXPECT_FALSE(Same(PixelOf(bar, {1, 1}), kLightGray));
    EXPECT_FALSE(Same(PixelOf(bar, {1, 1}), kWhite));
}

TEST_F(ProgressTest, WithTheDialogOffTheMainWindowShowsTheByteCount)
{
    // With the dialog off, opening chooses one of the two texts handed in by SetMainProgressTexts:
    // the remote one for a receive and the local one for a send, the side the data comes from.
    // Reports then write a bare byte count to it.
    programSettings.showTransferDialog = false;
    WindowHandle top = CreateTopWindow("main", {0, 0, 400, 300});
    WindowHandle local = CreateControl(top, ControlClass::Static, 0, "", 0, {0, 0, 100, 20});
    WindowHandle remote = CreateControl(top, ControlClass::Static, 0, "", 0, {200, 0, 100, 20});
    SetMainProgressTexts(local, remote);

    OpenTransferStatus(testSession, TransferDirection::Receive);
    EXPECT_EQ(statusDialog, nullptr);
    EXPECT_EQ(progressTarget, remote);
    UpdateTransferProgress(1234, Tick(0), Tick(1), 0);
    UpdateTransferProgress(1240, Tick(0), Tick(2), 0); // every report, no cadence
    EXPECT_EQ(GetControlText(remote), "1240");
    UpdateTransferProgress(0, 0, 0, 0);
    EXPECT_EQ(GetControlText(remote), "");

    OpenTransferStatus(testSession, TransferDirection::Send);
    EXPECT_EQ(progressTarget, local);
    UpdateTransferProgress(77, Tick(0), Tick(1), 0);
    EXPECT_EQ(GetControlText(local), "77");
    testSession.transfer.offset = 1000; // a resume counts from where it starts
    OpenTransferStatus(testSession, TransferDirection::Send);
    UpdateTransferProgress(77, Tick(0), Tick(1), 0);
    EXPECT_EQ(GetControlText(local), "1077");
    // The session is shared, so the offset goes back to 0 before the dialog code is opened again
    // below.
    testSession.transfer.offset = 0;

    // Without the main window's texts nothing is shown and nothing fails.
    SetMainProgressTexts(nullptr, nullptr);
    OpenTransferStatus(testSession, TransferDirection::Send);
    EXPECT_EQ(progressTarget, nullptr);
    UpdateTransferProgress(77, Tick(0), Tick(1), 0);
    // The window can go now because its two texts were taken back before; otherwise later reports
    // could reach controls that have been destroyed.
    DestroyWindow(top);
}

TEST_F(ProgressTest, CancelWhileSendingSendsAborAsUrgentData)
{
    using namespace testsupport;
    ScriptedFtpServer server(Script().Greet("220 ready"));
    testSession.controlSocket = ConnectToHost(testSession, "127.0.0.1", server.Port(), "tcp");
    ASSERT_NE(testSession.controlSocket, kNoSocket);
    ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
    // Cancel takes the abort path when a send is running and a data connection is open. The
    // socket's value just has to differ from kNoSocket, so the control connection's handle stands
    // in and no second connection is needed.
    testSession.dataSocket = testSession.controlSocket.load(); // any open data connection
    testSession.transfer.direction = TransferDirection::Send;
    int hookCalls = 0;
    SetTransferCancelHook([&] { ++hookCalls; });

    testSession.transfer.statusText = "Sending BINARY file /tmp/x (1000 bytes)";
    OpenTransferStatus(testSession, TransferDirection::Send);
    ASSERT_NE(statusDialog, nullptr);
    ClickButton(Control(kIdCancelButton));
    // The urgent byte is the last one sent: a server that does not read urgent
    // data in line sees the command without its line feed.
    std::string received;
    // The bytes reach the server's thread some time after the click, so the test polls for up to
    // 100 times 20 ms, two seconds, and goes on as soon as the command is there.
    for (int i = 0; i < 100 && received.find("ABOR") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        received = server.ReceivedBytes();
    }
    EXPECT_EQ(received, "ABOR\r");
    EXPECT_NE(statusDialog, nullptr) << "the dialog stays open while the abort is on its way";
    EXPECT_EQ(Text(kIdStatusText), "Sending big.bin to ftp.example.org: cancelled");
    // On this path the engine is left to end the transfer through the server's answer. The
    // cancelled flag stays clear and the main window is not told, in contrast to the next test.
    EXPECT_EQ(testSession.cancelled, 0);
    EXPECT_EQ(hookCalls, 0);
    // Forgets the borrowed handle, which belongs to the control connection and is closed once, in
    // TearDown.
    testSession.dataSocket = kNoSocket;
}

TEST_F(ProgressTest, CancelOtherwiseClosesAndTellsTheMainWindow)
{
    // SetUp left the data socket at kNoSocket and the direction at None, so there is nothing to
    // abort on the server, and the click has to close the dialog, set the flag and call the hook
    // by itself.
    int hookCalls = 0;
    SetTransferCancelHook([&] { ++hookCalls; });
    testSession.transfer.statusText = "150 Opening data connection (10 bytes)";
    OpenTransferStatus(testSession, TransferDirection::Receive);
    ASSERT_NE(statusDialog, nullptr);
    MoveWindow(statusDialog, {40, 50, GetWindowRect(statusDialog).width, GetWindowRect(statusDialog).height});
    // Read back instead of assuming 40 and 50, since a window system may adjust a requested
    // position. What counts is that the place the dialog really had is the one remembered.
    const Rect placed = GetWindowRect(statusDialog);
    ClickButton(Control(kIdCancelButton));
    EXPECT_EQ(statusDialog, nullptr);
    EXPECT_EQ(progressTarget, nullptr);
    EXPECT_EQ(testSession.cancelled, 1);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(savedStatusRect.x, placed.x);
    EXPECT_EQ(savedStatusRect.y, placed.y);

    // The next dialog opens where the last one was; closing it is no cancel.
    testSession.cancelled = 0;
    OpenTransferStatus(testSession, TransferDirection::Receive);
    ASSERT_NE(statusDialog, nullptr);
    EXPECT_EQ(GetWindowRect(statusDialog).x, placed.x);
    EXPECT_EQ(GetWindowRect(statusDialog).y, placed.y);
    // Closing from the program and the Cancel button both end the dialog, but this way must leave
    // the flag and the hook count untouched, or each normal end of a transfer would look like a
    // cancel.
    CloseTransferStatus();
    EXPECT_EQ(testSession.cancelled, 0);
    EXPECT_EQ(hookCalls, 1);
}

TEST_F(ProgressTest, AWorkerThreadDrivesTheDialogThroughTheGuiThread)
{
    testSession.transfer.statusText = "150 Opening data connection (3000000 bytes)";
    std::atomic<bool> done{false};
    std::string seen;
    // The calls come from the worker in the order of a real receive: open, progress, summary,
    // close. The text is read in between through CallOnGuiThread, as controls belong to the GUI
    // thread and the dialog is gone by the time the worker ends.
    std::thread worker([&] {
        OpenTransferStatus(testSession, TransferDirection::Receive);
        UpdateTransferProgress(1500000, Tick(0), Tick(3000), 3000000);
        CallOnGuiThread([&] { seen = Text(kIdProgressText); });
        ReportTransferSummary(testSession, "Received", 3000000, Tick(0), Tick(6000), false);
        CloseTransferStatus();
        done = true;
    });
    // Handles the worker's dialog calls for up to 1000 rounds of 5 ms. Joining straight away would
    // leave the worker waiting for a GUI thread that handles nothing.
    for (int i = 0; i < 1000 && !done; ++i) {
        ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    EXPECT_EQ(seen, "1.4 MB of 2.9 MB (50%)\n4.8 Mbps\n0:03 elapsed, 0:03 left");
    EXPECT_EQ(statusDialog, nullptr);
    EXPECT_EQ(testSession.transfer.expectedSize, 0) << "the summary ends the expected size";
}

// ---- transfer log ----

class TransferLogTest : public ProgressTest {
protected:
    // Fixes the time so that whole log lines can be compared. tm_year counts from 1900 and tm_mon
    // from 0, so 96, 0 and 5 become "96.01.05". ProgressTest::TearDown restores the real clock.
    void SetUp() override
    {
        ProgressTest::SetUp();
        SetTransferLogClockForTesting([] {
            std::tm when{};
            when.tm_year = 96;
            when.tm_mon = 0;
            when.tm_mday = 5;
            when.tm_hour = 9;
            when.tm_min = 7;
            return when;
        });
        testSession.typeSent = 'A';
    }
    // The local side is written as a full path, the current directory joined with the name passed
    // in. The arrow points the way the data goes: "<--" for a receive, "-->" for a send.
    std::string Expected() const { return "96.01.05 09:07 A " + cwd_.string() + "/readme.txt <-- ftp1 /pub readme.txt\n"; }
};

TEST_F(TransferLogTest, LineAppendedToTheConfiguredLog)
{
    AppendTransferLog(testSession, TransferDirection::Receive, "readme.txt", "ftp1", "/pub", "readme.txt");
    EXPECT_EQ(ReadFileBytes(cwd_ / "TESSIV.LOG"), Expected()) << "beside the settings";

    WriteConfigString(inikey::LogFile, (root_.path() / "other.log").string());
    // The log writes the image type 'I' as "B", while 'A' stays "A". The two appends that follow
    // also show that the second line is added after the first.
    testSession.typeSent = 'I';
    AppendTransferLog(testSession, TransferDirection::Send, "a.zip", "ftp1", "/in", "a.zip");
    AppendTransferLog(testSession, TransferDirection::Send, "b.zip", "ftp1", "/in", "b.zip");
    EXPECT_EQ(ReadFileBytes(root_.path() / "other.log"),
              "96.01.05 09:07 B " + cwd_.string() + "/a.zip --> ftp1 /in a.zip\n" + "96.01.05 09:07 B " +
                  cwd_.string() + "/b.zip --> ftp1 /in b.zip\n");
}

// The log stays in one place while the current directory moves (as a
// directory tree walk moves it): beside the settings unless "logfile" names
// an absolute path; a relative one is taken from the settings' directory.
TEST_F(TransferLogTest, LogBesideTheSettingsWhateverTheCurrentDirectory)
{
    // Settings and current directory are different folders here, so a log placed by the wrong one
    // lands where the checks for an empty folder find it.
    const fs::path settings = root_.path() / "settings";
    const fs::path elsewhere = root_.path() / "elsewhere";
    fs::create_directories(settings / "logs");
    fs::create_directories(elsewhere);
    const fs::path absolute = root_.path() / "abs.log";
    const struct {
        const char *logfileLine; // in [_config_]
        fs::path expected;
    } cases[] = {
        {"", settings / "TESSIV.LOG"},
        {"logfile=mine.log\n", settings / "mine.log"},
        {"logfile=logs/x.log\n", settings / "logs" / "x.log"},
        {"logfile=../up.log\n", root_.path() / "up.log"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("settings: ") + c.logfileLine);
        WriteFileBytes(settings / "TESSIV.INI", std::string("[_config_]\n") + c.logfileLine);
        programSettings.iniPath = (settings / "TESSIV.INI").string();
        // Each case logs from two directories and expects two lines in one file. If the place
        // followed the current directory, the lines would be split between two files and the count
        // would be 1.
        for (const fs::path &at : {elsewhere, cwd_}) {
            fs::current_path(at);
            AppendTransferLog(testSession, TransferDirection::Receive, "readme.txt", "ftp1", "/pub", "readme.txt");
        }
        const std::string text = ReadFileBytes(c.expected);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << c.expected;
        // The log stays put, but the local path inside the line still follows the directory that
        // was current at the time of the transfer.
        EXPECT_NE(text.find(elsewhere.string() + "/readme.txt"), std::string::npos) << text;
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_FALSE(fs::exists(cwd_ / "TESSIV.LOG"));
        // Clears the file of the "logs/x.log" case too; the check after the loop expects the logs
        // folder to be empty.
        fs::remove(c.expected);
    }

    // An absolute "logfile" is used as it stands.
    WriteFileBytes(settings / "TESSIV.INI", "[_config_]\nlogfile=" + absolute.string() + "\n");
    fs::current_path(elsewhere);
    AppendTransferLog(testSession, TransferDirection::Receive, "readme.txt", "ftp1", "/pub", "readme.txt");
    EXPECT_NE(ReadFileBytes(absolute).find("<-- ftp1 /pub readme.txt"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_empty(settings / "logs"));
}

// Settings named by a relative path give no fixed place; the log goes to the
// configuration folder, made when missing, rather than wherever the current
// directory is.
TEST_F(TransferLogTest, SettingsWithoutAFullPathLogToTheConfigurationFolder)
{
    programSettings.iniPath = "TESSIV.INI"; // the fixture's, in the current directory
    // The relative settings path also resolves to the current directory, so a log placed beside it
    // would turn up in cwd_, which the last check rules out.
    AppendTransferLog(testSession, TransferDirection::Receive, "readme.txt", "ftp1", "/pub", "readme.txt");
    EXPECT_EQ(ReadFileBytes(config_ / "TESSIV.LOG"), Expected());
    EXPECT_FALSE(fs::exists(cwd_ / "TESSIV.LOG"));
}

TEST_F(TransferLogTest, DologOtherThanOneWritesNothing)
{
    // The 2 matters: it shows that logging needs exactly 1 and not just a value other than 0.
    for (const char *value : {"0", "2"}) {
        WriteConfigString(inikey::DoLog, value);
        AppendTransferLog(testSession, TransferDirection::Receive, "readme.txt", "ftp1", "/pub", "readme.txt");
        EXPECT_FALSE(fs::exists(cwd_ / "TESSIV.LOG")) << value;
    }
}

TEST_F(TransferLogTest, UnwritableLogLosesTheLineSilently)
{
    WriteConfigString(inikey::LogFile, (root_.path() / "missing" / "dir" / "x.log").string());
    AppendTransferLog(testSession, TransferDirection::Receive, "readme.txt", "ftp1", "/pub", "readme.txt");
    EXPECT_FALSE(fs::exists(root_.path() / "missing"));
    // A directory cannot be opened for appending. There is no file to look at afterwards; the test
    // passes if the call returns without a crash or an exception.
    WriteConfigString(inikey::LogFile, root_.str()); // a directory
    AppendTransferLog(testSession, TransferDirection::Receive, "readme.txt", "ftp1", "/pub", "readme.txt");
}

TEST_F(TransferLogTest, ReadOnlyLogStaysAsItWas)
{
    // Root may write to a file whatever its mode, so run as root the 0444 below would stop nothing
    // and the check would fail.
    TESSIV_RERUN_AS_NOBODY_WHEN_ROOT();
    const fs::path log = cwd_ / "TESSIV.LOG";
    WriteFileBytes(log, "old\n");
    ASSERT_EQ(chmod(log.c_str(), 0444), 0);
    AppendTransferLog(testSession, TransferDirection::Receive, "readme.txt", "ftp1", "/pub", "readme.txt");
    EXPECT_EQ(ReadFileBytes(log), "old\n");
}

// ---- sounds ----

TEST_F(ProgressTest, SoundFilesBesideTheProgramUnlessConfigured)
{
    LoadSoundSettings();
    EXPECT_TRUE(programSettings.useWave);
    EXPECT_EQ(programSettings.connectSound, (prog_ / "link-up.wav").string());
    EXPECT_EQ(programSettings.completeSound, (prog_ / "complete.wav").string());
    EXPECT_EQ(programSettings.errorSound, (prog_ / "1stop.wav").string());

    // Loading again must take the new settings and still fill the gaps: the error sound comes from
    // the file, while the connect sound, not named there, keeps its place beside the program.
    UseIni("[_config_]\nusewave=0\nwav_error=/snd/err.wav\n");
    LoadSoundSettings();
    EXPECT_FALSE(programSettings.useWave);
    EXPECT_EQ(programSettings.errorSound, "/snd/err.wav");
    EXPECT_EQ(programSettings.connectSound, (prog_ / "link-up.wav").string());
}

TEST_F(ProgressTest, WaveFilesPlayAndAnythingElseBeeps)
{
    // Our own sounds, as the build places them beside the program.
    for (const char *name : {"link-up.wav", "complete.wav", "1stop.wav"})
        fs::copy_file(testsupport::BinaryDir() / name, prog_ / name);
    // Has to follow the copying: fs::copy_file without options refuses to overwrite, so writing
    // this file first would make the copy throw.
    WriteFileBytes(prog_ / "1stop.wav", "RIFX this is no wave file at all");
    LoadSoundSettings();
    // Set after LoadSoundSettings, which would otherwise replace it with the default path, where a
    // playable file now lies.
    programSettings.connectSound = (prog_ / "absent.wav").string();

    std::vector<std::pair<EventSound, bool>> heard;
    // Notes for each event whether a wave was played (true) or a beep was given (false). The list
    // is compared right after the calls, so the observer has to be told before PlayEventSound
    // returns.
    SetSoundOutputObserverForTesting([&](EventSound kind, bool wave) { heard.emplace_back(kind, wave); });
    PlayEventSound(EventSound::Complete);  // a wave file: played, without waiting for it
    PlayEventSound(EventSound::Error);     // garbage: a beep
    PlayEventSound(EventSound::Connected); // missing: a beep
    programSettings.useWave = false;
    PlayEventSound(EventSound::Complete); // waves off: a beep
    const std::vector<std::pair<EventSound, bool>> expected{
        {EventSound::Complete, true}, {EventSound::Error, false}, {EventSound::Connected, false}, {EventSound::Complete, false}};
    EXPECT_EQ(heard, expected);
    // Let the background player try the (absent) sound device.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// ---- what a user sees ----

TEST_F(ProgressTest, ScreenshotMidTransfer)
{
    programSettings.rateInBytes = false;
    testSession.transfer.statusText = "150 Opening BINARY mode data connection for big.iso (209715200 bytes).";
    OpenTransferStatus(testSession, TransferDirection::Receive);
    ASSERT_NE(statusDialog, nullptr);
    UpdateTransferProgress(78643200, Tick(0), Tick(21500), 209715200);
    // Shows how the figures are rounded. 75 of 200 MB is 37.5% and appears as 37, and 21.5 seconds
    // appear as 0:21, both cut off. The remaining 125 MB take about 35.8 seconds at the same
    // speed, and that appears as 0:36.
    EXPECT_EQ(Text(kIdProgressText), "75.0 MB of 200.0 MB (37%)\n35.0 Mbps\n0:21 elapsed, 0:36 left");
    ASSERT_TRUE(SaveScreenshot(statusDialog, ShotPath("progress_fake.png")));
}

} // namespace
