#include "dialogs/prompts.h"
#include "tests/shell/mainwindow/main_window_fixture.h"
#include "tests/support/test_paths.h"

#include <filesystem>

#include <thread>

namespace {

using LogWindowTest = MainWindowTest;

// Both ends count, and each line ends in CR LF, the form in which the log's edit control holds it:
// Lines(1, 2) is "message 1\r\nmessage 2\r\n". A from greater than to gives an empty string.
std::string Lines(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "message " + std::to_string(i) + "\r\n";
    return text;
}

TEST_F(LogWindowTest, SaveAsksForTheNameAndACancelWritesNothing)
{
    testsupport::TempDir dir;
    const auto path = dir.path() / "asked.log";
    promptAnswer = path.string();
    LogMessage("one");
    SaveMessageLog(); // nobody answers: the prompt is cancelled
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(LogWindowTest, OpenedLateShowsTheHistoryThenEachNewMessage)
{
    WindowHandle main = Open(640, 480);
    for (int i = 1; i <= 10; ++i)
        LogFormatted("message %d", i);
    OpenMessageLog();
    ASSERT_NE(logWindow, nullptr);
    ASSERT_NE(logEdit, nullptr);
    EXPECT_EQ(GetWindowTitle(logWindow), "Message Log");
    EXPECT_EQ(MenuBarTexts(logWindow), (std::vector<std::string>{"&Close", "&Save"}));
    EXPECT_EQ(GetControlId(logEdit), kLogEditId);
    EXPECT_EQ(GetControlText(logEdit), Lines(1, 10));
    LogMessage("message 11");
    EXPECT_EQ(GetControlText(logEdit), Lines(1, 11));

    // Under the main window: same left edge and width, 40 pixels lower, half as high.
    const ::Rect m = GetWindowRect(main);
    const ::Rect l = GetWindowRect(logWindow);
    EXPECT_EQ(l.x, m.x);
    EXPECT_EQ(l.width, m.width);
    EXPECT_EQ(l.y, m.y + 40);
    EXPECT_EQ(l.height, m.height / 2);

    // A second open only brings it forward.
    WindowHandle first = logWindow;
    OpenMessageLog();
    EXPECT_EQ(logWindow, first);
    EXPECT_TRUE(SaveScreenshot(logWindow, ShotPath("message_log.png")));

    ChooseMenuItem(logWindow, kLogMenuClose);
    EXPECT_EQ(logWindow, nullptr);
    LogMessage("message 12"); // nowhere to go but the history and the status lines
    EXPECT_EQ(MessageHistory().back(), "message 12");
}

TEST_F(LogWindowTest, WholeMessagesInTheWindowCutOnesInTheStatusLine)
{
    Open(640, 480);
    OpenMessageLog();
    // The length has to exceed kHistoryEntryMax: with a larger limit substr would return the whole
    // text, and the status line check could no longer tell a cut message from a whole one.
    const std::string text(150, 'w');
    LogMessage(text);
    EXPECT_EQ(GetControlText(logEdit), text + "\r\n");
    EXPECT_EQ(GetControlText(liveControls[kStatusLatest].window), text.substr(0, kHistoryEntryMax));
}

TEST_F(LogWindowTest, SaveWritesExactlyTheStoredLines)
{
    Open(640, 480);
    LogMessage("first");
    LogMessage(std::string(150, 's'));
    LogMessage("third");
    OpenMessageLog();
    const std::string path = (cwd_ / "saved.log").string();
    // Queued before the menu choice, so that the answer is waiting when the dialog appears; the
    // file is read as soon as ChooseMenuItem returns. A failing ASSERT_NE leaves only this lambda,
    // and the test still goes on to the file check.
    QueueDialogAction([&](WindowHandle dialog) {
        WindowHandle entry = FocusedControl(dialog);
        ASSERT_NE(entry, nullptr);
        TypeText(entry, path);
        PressKey(dialog, KeyCode::Enter);
    });
    ChooseMenuItem(logWindow, kLogMenuSave);
    // Lines in the file end in a bare "\n", unlike the "\r\n" of the window, and the second
    // message comes out cut, because the history's entries are what is saved.
    EXPECT_EQ(testsupport::ReadFileBytes(path), "first\n" + std::string(kHistoryEntryMax, 's') + "\nthird\n");
}

TEST_F(LogWindowTest, MessagesFromAWorkerReachTheWindowsOnTheGuiThread)
{
    Open(640, 480);
    OpenMessageLog();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i)
            LogFormatted("message %d", i);
        done = true;
    });
    // The status line's text is posted: it is there once the GUI thread has served its events.
    EXPECT_TRUE(PumpUntil([&] {
        return done.load() && GetControlText(liveControls[kStatusLatest].window) == "message 3";
    }));
    worker.join();
    EXPECT_EQ(GetControlText(logEdit), Lines(1, 3));
    EXPECT_EQ(GetControlText(liveControls[kStatusLatest].window), "message 3");
    EXPECT_EQ(GetControlText(liveControls[kStatusPrevious].window), "message 2");
}

TEST_F(LogWindowTest, RightClickInTheLogOffersTheMainMenu)
{
    std::vector<::Point> menus;
    mainWindowHooks.popupMenu = [&](::Point at) { menus.push_back(at); };
    Open(640, 480);
    OpenMessageLog();
    Message right;
    right.kind = MessageKind::RightButtonUp;
    EXPECT_EQ(ListProc(logEdit, right), 1);
    EXPECT_EQ(menus.size(), 1u);
}

} // namespace

namespace {

// Opened on a long history, the log shows its latest lines with nothing
// selected: a select-all at open would put the whole log under the next key.
TEST_F(LogWindowTest, OpensAtTheLatestLinesWithNothingSelected)
{
    Open(640, 480);
    for (int i = 1; i <= 300; ++i)
        LogFormatted("message %d", i);
    OpenMessageLog();
    ASSERT_NE(logEdit, nullptr);
    Pump(5);
    EXPECT_EQ(EditSelectionLength(logEdit), 0);
    EXPECT_TRUE(EditShowsItsEnd(logEdit));
    EXPECT_FALSE(EditShowsItsStart(logEdit)) << "300 lines are more than the window holds";

    // Brought forward again, it stays so; a new message keeps the end in view.
    OpenMessageLog();
    LogMessage("message 301");
    Pump(3);
    EXPECT_EQ(EditSelectionLength(logEdit), 0);
    EXPECT_TRUE(EditShowsItsEnd(logEdit));
}

} // namespace
