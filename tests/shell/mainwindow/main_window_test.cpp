/*
 * Drives the main window with simulated clicks, keys, drags, drops and closing, and compares the
 * live controls with the layout, the split positions and the saved settings. Most tests follow one
 * path: open a window through the fixture, act on it, let events run, then read rectangles, texts
 * or states. The splits, the program settings, the session and the hooks are shared globals, so a
 * test that opens several windows has to clear them in between. The tests of stored places and of
 * the command line need no window, and the last test runs the built program through a script.
 */
#include "shell/window_session.h"
#include "tests/shell/mainwindow/main_window_fixture.h"

#include "config/settings_store.h"
#include "engine/control.h"
#include "platform/file_urls.h"
#include "shell/startup.h"
#include "platform/ui/controls_extra.h"
#include "platform/ui/dialog_template.h"
#include "resources/dialogs.h"

#include <set>

namespace {

// The comparisons are strict, so controls that merely touch do not overlap: with a at x 0, width
// 10, and b at x 10, the test 10 < 0 + 10 fails and the answer is false.
bool Overlap(const ::Rect &a, const ::Rect &b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Control rectangles are relative to the client area, so its own x and y play no part. An edge may
// lie exactly on the border: x 490 with width 10 still fits a client width of 500.
bool Inside(const ::Rect &r, const ::Rect &client)
{
    return r.x >= 0 && r.y >= 0 && r.x + r.width <= client.width && r.y + r.height <= client.height;
}

TEST_F(MainWindowTest, CreatesAll43ControlsWithTheirTextsAndIds)
{
    WindowHandle window = Open(500, 440);
    EXPECT_EQ(mainWindow, window);
    EXPECT_EQ(GetWindowTitle(window), "Tessivane");
    // The table row and the live control share one index. A missing control stops the test here,
    // because the checks that follow read from its handle.
    for (int row = 0; row < kMainControlCount; ++row) {
        const ControlDescriptor &d = MainControlTable[row];
        ASSERT_NE(Row(row), nullptr) << d.role;
        // A row with -1 has no id to be found by, so it is checked by its handle and text alone.
        if (d.controlId != -1) {
            EXPECT_EQ(GetControl(window, d.controlId), Row(row)) << d.role;
        }
        // The text of the two arrows depends on the arrangement and not on the table, so they are
        // compared with fixed texts after the loop.
        if (row == kSendArrow || row == kReceiveArrow)
            continue;
        EXPECT_EQ(GetControlText(Row(row)), d.text) << d.role;
    }
    EXPECT_EQ(GetControlText(Row(kSendArrow)), "=>>");
    EXPECT_EQ(GetControlText(Row(kReceiveArrow)), "<<=");
    EXPECT_EQ(GetControlText(Row(kLocalRefresh)), "ReList ");
    EXPECT_EQ(SystemMenuTexts(window), (std::vector<std::string>{"", "About...", "Show log..."}));
    EXPECT_EQ(FocusedControl(window), Row(kConnectButton));
}

TEST_F(MainWindowTest, AlternateArrangementNamesTheArrows)
{
    Open(500, 440, true);
    EXPECT_EQ(GetControlText(Row(kSendArrow)), "Send");
    EXPECT_EQ(GetControlText(Row(kReceiveArrow)), "Receive");
}

// Every control where the layout puts it, inside the window and clear of the others.
TEST_F(MainWindowTest, ControlsSitWhereTheLayoutSaysWithoutOverlapping)
{
    struct Case {
        int width, height;
        bool alternate;
    } cases[] = {{500, 440, false}, {500, 440, true}, {1024, 768, false}, {1024, 768, true}};
    for (const Case &c : cases) {
        WindowHandle window = Open(c.width, c.height, c.alternate);
        const ::Rect client = GetClientRect(window);
        // The size asked for is the size of the client area, without any frame. The layout is
        // compared for exactly that size, so with another width the checks below would prove
        // nothing.
        ASSERT_EQ(client.width, c.width);
        const MainLayout &layout = CurrentMainLayout();
        // Rows that are expected to be visible; the overlap check further down goes through these
        // and leaves out a control that has no room.
        std::vector<int> shown;
        for (int row = 0; row < kMainControlCount; ++row) {
            const ::Rect r = GetControlRect(Row(row));
            const mainlayout::Rect &want = layout.controls[row];
            EXPECT_EQ(r.x, want.x) << MainControlTable[row].role;
            EXPECT_EQ(r.y, want.y) << MainControlTable[row].role;
            EXPECT_EQ(r.width, want.w) << MainControlTable[row].role;
            // The live height of the two directory histories may differ from the layout's. Their
            // place and width still have to match, and their real height still counts when they
            // are tested for overlap.
            if (row != kLocalDirHistory && row != kRemoteDirHistory) {
                EXPECT_EQ(r.height, want.h) << MainControlTable[row].role;
            }
            if (c.alternate && row == kAutoMode) {
                EXPECT_FALSE(Inside(r, client)); // no room for it in this arrangement
                continue;
            }
            EXPECT_TRUE(Inside(r, client)) << MainControlTable[row].role << " at " << c.width << "x" << c.height;
            shown.push_back(row);
        }
        // Each pair is compared once, since j starts after i: four visible controls give six
        // comparisons. The live rectangles are used here, so a control that grew beyond its layout
        // would be noticed.
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(Overlap(GetControlRect(Row(shown[i])), GetControlRect(Row(shown[j]))))
                    << MainControlTable[shown[i]].role << " / " << MainControlTable[shown[j]].role << " at "
                    << c.width << "x" << c.height << (c.alternate ? " alternate" : "");
        // The next case opens a window of its own. Without the reset it would start from the
        // splits that were worked out for this size.
        DestroyWindow(window);
        mainWindow = nullptr;
        ResetMainWindowState();
    }
}

TEST_F(MainWindowTest, ScreenshotsOfBothArrangements)
{
    struct Case {
        int width, height;
        bool alternate;
        const char *file;
    } cases[] = {{500, 440, false, "main_500x440.png"},
                 {1024, 768, false, "main_1024x768.png"},
                 {500, 440, true, "main_alt_500x440.png"},
                 {1024, 768, true, "main_alt_1024x768.png"}};
    for (const Case &c : cases) {
        WindowHandle window = Open(c.width, c.height, c.alternate);
        // Sample entries and two log lines give the picture something to show. Apart from the
        // window opening, the one thing expected is that the file gets saved; its look is not
        // compared with anything.
        for (const char *name : {"..", "[-/-]", "[-~-]", "projects"})
            AddItem(Row(kLocalDirList), name);
        for (const char *name : {"readme.txt", "setup.exe", "picture-with-a-long-name.png"})
            AddItem(Row(kLocalFileList), name);
        LogMessage("WINSOCK.DLL: POSIX sockets");
        LogMessage("Tessivane  v3.34b , an FTP client for the desktop");
        Pump(10);
        EXPECT_TRUE(SaveScreenshot(window, ShotPath(c.file)));
        DestroyWindow(window);
        mainWindow = nullptr;
        // The log outlives the window. Its sinks are cleared so that a later message is not sent
        // to status lines that have been destroyed.
        SetMessageLogSinks({});
        ResetMainWindowState();
    }
}

// A window of one pixel, and splits dragged past every edge: nothing breaks,
// and the splits end where the rules put them.
TEST_F(MainWindowTest, TinyWindowAndSplitsDraggedPastTheEdges)
{
    WindowHandle window = Open(500, 440);
    MoveWindow(window, {10, 10, 1, 1});
    Pump(10);
    // A real window stops at its minimum size, so moving it to 1 by 1 does not bring the layout
    // down that far. Calling the size handler directly does.
    OnMainWindowSize(window, false, 1, 1); // as the window manager may report it
    MoveWindow(window, {10, 10, 640, 480});
    Pump(10);
    ASSERT_EQ(GetClientRect(window).width, 640);

    // Five pixels below the top of the local directory list, a height at which the upright split
    // can be grabbed.
    const int y = CurrentMainLayout().controls[kLocalDirList].y + 5;
    MouseOnWindow(window, MouseAction::Press, {SplitX, y});
    EXPECT_TRUE(IsBandShown(window));
    MouseOnWindow(window, MouseAction::Move, {-40, y});
    MouseOnWindow(window, MouseAction::Release, {-40, y});
    EXPECT_FALSE(IsBandShown(window));
    EXPECT_EQ(SplitX, 1); // left of the window reads as far right: the remote half alone

    // After the last drag the split stands at 1, so it is put back first. The layout replaces the
    // 0 with the real position, and the press below needs that position to hit the split.
    SplitX = 0;
    RelayoutMainWindow(window);
    MouseOnWindow(window, MouseAction::Press, {SplitX, y});
    MouseOnWindow(window, MouseAction::Release, {5000, y});
    EXPECT_EQ(SplitX, 1);

    SplitX = 0;
    RelayoutMainWindow(window);
    const MainLayout &l = CurrentMainLayout();
    const int by = l.layoutUnit;
    const int x = l.controls[kLocalDirList].x + 10;
    MouseOnWindow(window, MouseAction::Press, {x, SplitY});
    MouseOnWindow(window, MouseAction::Release, {x, 5000});
    // The lowest place allowed for the split, measured in layout units from the bottom of the 480
    // pixel window. With a unit of 16 this is 480 - 736 / 8 = 388, plus the top of the layout. The
    // product is formed before the division, so a unit of 17 gives 782 / 8 = 97.
    EXPECT_EQ(SplitY, 480 - (46 * by) / 8 + l.top);
    MouseOnWindow(window, MouseAction::Press, {x, SplitY});
    MouseOnWindow(window, MouseAction::Release, {x, 2}); // 0 would mean the default
    // The highest place allowed: with a unit of 16 it is 496 / 8 = 62 pixels below the top of the
    // layout.
    EXPECT_EQ(SplitY, l.top + (31 * by) / 8);

    // Far to the left the local lists have no width at all; still no crash.
    MouseOnWindow(window, MouseAction::Press, {l.splitX, y});
    MouseOnWindow(window, MouseAction::Release, {3, y});
    // Position 3 is still inside the window, so it is kept as it is, unlike -40 above, which
    // became 1. The list that no longer fits ends with width 0 and not with a negative one.
    EXPECT_EQ(SplitX, 3);
    EXPECT_EQ(GetControlRect(Row(kLocalDirList)).width, 0);
    EXPECT_TRUE(SaveScreenshot(window, ShotPath("main_split_far_left.png")));
}

TEST_F(MainWindowTest, SplitCursorsFollowTheMouseInTheStandardArrangementOnly)
{
    WindowHandle window = Open(640, 480);
    const int y = CurrentMainLayout().controls[kLocalDirList].y + 5;
    // The cursor handler is given no position: it answers for the place of the last mouse move, so
    // a move has to come before each check of a split cursor.
    OnSplitMouseMove(window, SplitX - 1, y);
    EXPECT_TRUE(OnMainWindowSetCursor(window));
    // Forty pixels beside the upright split and close to the top edge, the mouse is on neither
    // split.
    OnSplitMouseMove(window, SplitX - 40, 2);
    EXPECT_FALSE(OnMainWindowSetCursor(window));
    // The mouse is still away from both splits, so a true answer here can come from nothing but
    // the running command.
    windowSession.commandDepth = 1;
    EXPECT_TRUE(OnMainWindowSetCursor(window)); // the wait cursor
    windowSession.commandDepth = 0;

    // Just the flag changes and the window is not laid out again. The move and press handlers
    // therefore have to look at the flag themselves, or the old split could still be grabbed.
    programSettings.alternateLayout = true;
    OnSplitMouseMove(window, SplitX - 1, y);
    EXPECT_FALSE(OnMainWindowSetCursor(window));
    const int before = SplitX;
    MouseOnWindow(window, MouseAction::Press, {SplitX, y});
    EXPECT_FALSE(IsBandShown(window));
    MouseOnWindow(window, MouseAction::Release, {SplitX + 50, y});
    EXPECT_EQ(SplitX, before);
}

// A split dragged with the mouse keeps its share of the window through any
// resize, before a connect and after; back at the size it was dragged at it
// is exactly where the user left it.
TEST_F(MainWindowTest, DraggedSplitsKeepTheirShareWhenTheWindowIsResized)
{
    WindowHandle window = Open(640, 480);
    const MainLayout &l = CurrentMainLayout();
    const int y = l.controls[kLocalDirList].y + 5;
    // Taken at the grip's edge, not its middle: the split moves by the mouse's way, no more.
    const int grabX = l.splitGrip.right;
    MouseOnWindow(window, MouseAction::Press, {grabX, y});
    MouseOnWindow(window, MouseAction::Move, {grabX - 60, y});
    MouseOnWindow(window, MouseAction::Release, {grabX - 100, y});
    // The default split of a 640 pixel window is at 320. The release lies 100 pixels left of the
    // press, which gives 220. The last move had reached 60 pixels, so the position of the release
    // is the one that counts.
    EXPECT_EQ(SplitX, 320 - 100);
    const int x = l.controls[kLocalDirList].x + 10;
    MouseOnWindow(window, MouseAction::Press, {x, SplitY});
    MouseOnWindow(window, MouseAction::Release, {x, SplitY + 60});
    const int draggedX = SplitX, draggedY = SplitY;
    // The share of the directory list in the height from its own top to the bottom of the file
    // list. With a directory list at 50, 100 high, and files at 180, 170 high, it is 100 / 300.
    // The layout is read again at each call, so the result belongs to the current size.
    const auto listsShare = [&] {
        const MainLayout &now = CurrentMainLayout();
        const mainlayout::Rect &dir = now.controls[kLocalDirList];
        const mainlayout::Rect &files = now.controls[kLocalFileList];
        return double(dir.h) / double(files.y + files.h - dir.y);
    };
    const double dirShare = listsShare();

    for (bool connected : {false, true}) {
        connectedOnce = connected;
        for (auto [w, h] : {std::pair{1000, 700}, std::pair{900, 620}, std::pair{1300, 900}}) {
            MoveWindow(window, {10, 10, w, h});
            Pump(10);
            ASSERT_EQ(GetClientRect(window).width, w);
            // A split dragged to 220 in 640 pixels belongs at 343.75 in a window 1000 wide, so 343
            // and 344 both pass. The expectation starts from the dragged place at each size, so
            // rounding must not add up from one resize to the next.
            EXPECT_NEAR(SplitX, draggedX * w / 640.0, 1) << w << "x" << h;
            EXPECT_NEAR(listsShare(), dirShare, 0.02) << w << "x" << h;
            // The lists themselves follow: the local ones keep their share of the width.
            const mainlayout::Rect &local = CurrentMainLayout().controls[kLocalFileList];
            EXPECT_EQ(GetControlRect(Row(kLocalFileList)).width, local.w);
            // A lower bound for the list's width. For a split at 220 and a window 1000 wide it is
            // 90 * 1000 / 640 = 140, less 5, so the list must be wider than 135.
            EXPECT_GT(local.w, (draggedX - 130) * w / 640 - 5) << w << "x" << h;
        }
        MoveWindow(window, {10, 10, 640, 480});
        Pump(10);
        // Exact here, where the sizes between allowed one pixel: three resizes and the way back
        // must leave no trace of rounding.
        EXPECT_EQ(SplitX, draggedX);
        EXPECT_EQ(SplitY, draggedY);
    }

    // A new arrangement starts from the default splits: the halves equal again.
    RelayoutForNewArrangement(window);
    Pump(5);
    EXPECT_EQ(SplitX, 320);
    EXPECT_EQ(SplitY, CurrentMainLayout().defaultSplitY);
}

// The window cannot be made smaller than the size at which every control is
// whole; there, as at the usual sizes, the live controls are where the layout
// puts them, clear of one another.
TEST_F(MainWindowTest, TheWindowStopsAtItsMinimumSize)
{
    WindowHandle window = Open(640, 480);
    const ::Point units = DialogBaseUnits();
    // The minimum follows from the base units of the dialog font, so it is computed here and not
    // written as fixed numbers.
    const Size minimum = MinimumClientSize(units.x, units.y);
    MoveWindow(window, {10, 10, 200, 150});
    Pump(10);
    const ::Rect client = GetClientRect(window);
    EXPECT_EQ(client.width, minimum.w);
    EXPECT_EQ(client.height, minimum.h);
    EXPECT_EQ(CurrentMainLayout().layoutUnit, units.y); // nothing shrunk: texts keep their font's room
    // No row is excused here, unlike in the alternate arrangement: at the minimum size each
    // control has to be whole and clear of the ones after it in the table.
    for (int row = 0; row < kMainControlCount; ++row) {
        const ::Rect r = GetControlRect(Row(row));
        EXPECT_TRUE(Inside(r, client)) << MainControlTable[row].role;
        for (int other = row + 1; other < kMainControlCount; ++other)
            EXPECT_FALSE(Overlap(r, GetControlRect(Row(other))))
                << MainControlTable[row].role << " / " << MainControlTable[other].role;
    }
    // The status lines' frame fits between the mode buttons and the session buttons.
    RepaintNow(window);
    const Edges area = StatusAreaRect();
    EXPECT_GT(area.top, GetControlRect(Row(kAsciiMode)).y + GetControlRect(Row(kAsciiMode)).height);
    EXPECT_LT(area.bottom, GetControlRect(Row(kConnectButton)).y);
    // Room for the latest and the previous message, one vertical unit each: at least 32 pixels
    // with a unit of 16.
    EXPECT_GE(area.bottom - area.top, 2 * units.y);
    EXPECT_TRUE(SaveScreenshot(window, ShotPath("main_minimum.png")));
}

// A question opens over the window that asks it: the main window, or the
// dialog a box comes from, wherever that window stands on the screen.
TEST_F(MainWindowTest, BoxesOpenCentredOnTheWindowThatAsks)
{
    WindowHandle window = Open(460, 380);
    // Moved away from where it opened, so a box centred on the window's first position would be
    // found out.
    MoveWindow(window, {150, 25, 460, 380});
    Pump(10);
    const auto centre = [](const ::Rect &r) { return ::Point{r.x + r.width / 2, r.y + r.height / 2}; };
    const ::Point main = centre(GetWindowRect(window));

    ::Rect box{};
    // The call that shows the box comes back once the box is closed, so what is to be done with it
    // must be queued beforehand.
    QueueDialogAction([&](WindowHandle b) { box = GetWindowRect(b); });
    ShowMessageBox("Tessivane", "Delete readme.txt?", MessageButtons::YesNo, MessageIcon::Question);
    // The rectangle starts empty. A width above 0 proves that the queued action ran and that the
    // centres below are those of a real box.
    ASSERT_GT(box.width, 0);
    EXPECT_NEAR(centre(box).x, main.x, 2);
    EXPECT_NEAR(centre(box).y, main.y, 2);

    // A dialog with no owner named belongs to the main window too; its own question to it.
    const DialogTemplate *prompt = FindDialogTemplate("DLG_INPUT1");
    ASSERT_NE(prompt, nullptr);
    ::Rect dialog{}, inner{};
    // Runs inside the open dialog. It moves the dialog away from the main window's centre, then
    // queues a second action for the question the dialog itself asks. EndDialog has to come last,
    // or RunDialog would not return.
    QueueDialogAction([&](WindowHandle d) {
        MoveWindow(d, {300, 260, GetWindowRect(d).width, GetWindowRect(d).height});
        dialog = GetWindowRect(d);
        QueueDialogAction([&](WindowHandle b) { inner = GetWindowRect(b); });
        ShowMessageBox("Tessivane", "Overwrite?", MessageButtons::OkCancel);
        EndDialog(d, 0);
    });
    RunDialog(*prompt, nullptr, nullptr);
    ::Rect opened{};
    // The first dialog was moved before it was measured. This second run leaves the dialog alone,
    // so its rectangle shows where it opens by itself.
    QueueDialogAction([&](WindowHandle d) {
        opened = GetWindowRect(d);
        EndDialog(d, 0);
    });
    RunDialog(*prompt, nullptr, nullptr);
    ASSERT_GT(inner.width, 0);
    EXPECT_NEAR(centre(inner).x, centre(dialog).x, 2);
    EXPECT_NEAR(centre(inner).y, centre(dialog).y, 2);
    EXPECT_NEAR(centre(opened).x, main.x, 2);
    EXPECT_NEAR(centre(opened).y, main.y, 2);
}

// Size, place and splits survive the end of the program without "Save Win
// Loc": the next start opens where the last one ended.
TEST_F(MainWindowTest, PlaceSizeAndSplitsAreKeptAtExitForTheNextStart)
{
    // The order is left, top, width, height and the two splits; the zeros ask for the default
    // splits.
    UseIni("[_config_]\nLOC=30,40,600,450,0,0\n");
    // Plays the start of the program. The stored splits have to be in place before the window is
    // created, because the first layout works from them; set later, they would have no effect
    // until the next layout.
    const auto start = [this] {
        ResetMainWindowState();
        const WindowPlacement place = StartupPlacement();
        SplitX = place.splitX;
        SplitY = place.splitY;
        WindowHandle w = CreateMainWindow({place.left, place.top, place.width, place.height});
        EXPECT_NE(w, nullptr);
        if (place.maximized)
            ShowWindowMaximized(w);
        else
            ShowWindow(w, ShowMode::Normal);
        Pump(10);
        return w;
    };
    PretendAttendedForTesting(true); // a person at the screen: only then is there a place to keep
    WindowHandle window = start();
    EXPECT_EQ(GetWindowRect(window).x, 30);
    EXPECT_EQ(GetWindowRect(window).width, 600);
    MoveWindow(window, {50, 60, 700, 520});
    Pump(10);
    const int y = CurrentMainLayout().controls[kLocalDirList].y + 5;
    MouseOnWindow(window, MouseAction::Press, {SplitX, y});
    MouseOnWindow(window, MouseAction::Release, {SplitX + 80, y});
    const int splitX = SplitX, splitY = SplitY;
    CloseWindow(window);
    // Both splits are written as the positions they have at the end, including the one that was
    // not dragged in this test.
    EXPECT_EQ(ReadConfigString("LOC", "", 80),
              "50,60,700,520," + std::to_string(splitX) + "," + std::to_string(splitY));

    window = start();
    const ::Rect r = GetWindowRect(window);
    EXPECT_EQ(r.x, 50);
    EXPECT_EQ(r.y, 60);
    EXPECT_EQ(r.width, 700);
    EXPECT_EQ(r.height, 520);
    EXPECT_EQ(SplitX, splitX);
    EXPECT_EQ(SplitY, splitY);
    EXPECT_EQ(GetControlRect(Row(kSendArrow)).x, CurrentMainLayout().controls[kSendArrow].x);

    // Maximized at the end: maximized at the next start, over the place kept before.
    ShowWindowMaximized(window);
    Pump(10);
    ASSERT_TRUE(IsMaximized(window));
    CloseWindow(window);
    EXPECT_EQ(ReadConfigString("MAXIMIZE", "", 80), "1");
    // The first 14 characters are the four numbers of the place with their commas. The splits
    // behind them are not compared, since the maximized window was laid out at another size.
    EXPECT_EQ(ReadConfigString("LOC", "", 80).substr(0, 14), "50,60,700,520,");
    window = start();
    EXPECT_TRUE(IsMaximized(window));

    // A window no one saw keeps nothing: the settings stay as they were.
    PretendAttendedForTesting(false);
    // The window gets a new place before it closes, so a place stored by mistake would show up as
    // 5,5,650,500.
    ShowWindow(window, ShowMode::Normal);
    MoveWindow(window, {5, 5, 650, 500});
    Pump(10);
    CloseWindow(window);
    EXPECT_EQ(ReadConfigString("LOC", "", 80).substr(0, 14), "50,60,700,520,");
}

// Without a stored place a new window takes two thirds of the screen, centred.
TEST_F(MainWindowTest, ANewWindowOpensOnTwoThirdsOfTheScreen)
{
    const ::Rect screen = GetAvailableScreenRect();
    ASSERT_GT(screen.width, 0);
    const WindowPlacement place = StartupPlacement();
    // The division drops the remainder, hence the tolerance of 1. On a screen 1280 wide the width
    // is 2560 / 3 = 853; a left edge of 213 puts the centre at 213 + 426 = 639, one short of 640.
    EXPECT_NEAR(place.width, 2 * screen.width / 3, 1);
    EXPECT_NEAR(place.height, 2 * screen.height / 3, 1);
    EXPECT_NEAR(place.left + place.width / 2, screen.x + screen.width / 2, 1);
    EXPECT_NEAR(place.top + place.height / 2, screen.y + screen.height / 2, 1);
    EXPECT_FALSE(place.maximized);
    WindowHandle window = CreateMainWindow({place.left, place.top, place.width, place.height});
    ShowWindow(window, ShowMode::Normal);
    Pump(5);
    EXPECT_EQ(GetClientRect(window).width, place.width);
    // The two halves share that width.
    EXPECT_NEAR(GetControlRect(Row(kLocalFileList)).width, GetControlRect(Row(kRemoteFileList)).width, 3);
}

TEST_F(MainWindowTest, ButtonStatesFollowRealListSelections)
{
    WindowHandle window = Open(640, 480);
    (void)window;
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        AddItem(Row(kLocalFileList), name);
        AddItem(Row(kRemoteFileList), name);
    }
    // Entries added from code are not a user's selection, so the states are worked out by an
    // explicit call here. The clicks further down bring them up to date without one.
    UpdateButtonStates();
    for (int row : {kLocalView, kLocalExec, kLocalRename, kLocalDelete, kRemoteView, kRemoteDelete, kSendArrow,
                    kReceiveArrow, kRemoteChangeDir, kRemoteRefresh})
        EXPECT_FALSE(IsControlEnabled(Row(row))) << MainControlTable[row].role;
    EXPECT_TRUE(IsControlEnabled(Row(kLocalRemoveDir)));

    ClickItems(Row(kLocalFileList), {1});
    for (int row : {kLocalView, kLocalExec, kLocalRename, kLocalDelete})
        EXPECT_TRUE(IsControlEnabled(Row(row))) << MainControlTable[row].role;
    // These clicks replace the earlier selection of entry 1. View, run and rename take exactly one
    // file and go off with two, while delete accepts several.
    ClickItems(Row(kLocalFileList), {0, 2});
    EXPECT_EQ(GetSelectedItems(Row(kLocalFileList), 1024), (std::vector<int>{0, 2}));
    for (int row : {kLocalView, kLocalExec, kLocalRename})
        EXPECT_FALSE(IsControlEnabled(Row(row))) << MainControlTable[row].role;
    EXPECT_TRUE(IsControlEnabled(Row(kLocalDelete)));

    // Setting the session's fields does not touch the buttons; the click that follows does. Delete
    // and rename depend on what the server offers as well as on the connection, so both are
    // switched on.
    windowSession.connected = 1;
    windowSession.features.deleteEnabled = true;
    windowSession.features.renameEnabled = true;
    ClickItems(Row(kRemoteFileList), {0});
    // The two local files chosen above are still selected, which matters for the send arrow.
    for (int row : {kRemoteView, kRemoteExec, kRemoteRename, kRemoteDelete, kSendArrow, kReceiveArrow,
                    kRemoteRefresh, kRemoteDirInfo})
        EXPECT_TRUE(IsControlEnabled(Row(row))) << MainControlTable[row].role;
    ClickItems(Row(kRemoteFileList), {0, 1});
    for (int row : {kRemoteView, kRemoteExec, kRemoteRename})
        EXPECT_FALSE(IsControlEnabled(Row(row))) << MainControlTable[row].role;
    for (int row : {kRemoteDelete, kSendArrow, kReceiveArrow})
        EXPECT_TRUE(IsControlEnabled(Row(row))) << MainControlTable[row].role;

    // The remote file list made again keeps its place and its buttons.
    const ::Rect before = GetControlRect(Row(kRemoteFileList));
    // The control is replaced by a new one, so a handle kept from before would be stale. Row and
    // the id lookup must both lead to the new list, which starts without entries or a selection.
    RecreateRemoteFileList();
    ASSERT_NE(Row(kRemoteFileList), nullptr);
    EXPECT_EQ(GetControl(mainWindow, kIdRemoteFileList), Row(kRemoteFileList));
    const ::Rect after = GetControlRect(Row(kRemoteFileList));
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(GetItemCount(Row(kRemoteFileList)), 0);
    EXPECT_FALSE(IsControlEnabled(Row(kRemoteDelete)));
}

TEST_F(MainWindowTest, TabMovesOverTheRealControlsWrappingAndSkippingDisabledOnes)
{
    WindowHandle window = Open(640, 480);
    RaiseWindow(window);
    Pump(5);
    SetFocus(Row(kConnectButton));
    PressKey(window, KeyCode::Tab);
    EXPECT_EQ(FocusedControl(window), Row(kCancelButton));
    SetFocus(Row(kExitButton));
    PressKey(window, KeyCode::Tab);
    EXPECT_EQ(FocusedControl(window), Row(kLocalDirList)); // wrapped to the first tab stop
    PressKey(window, KeyCode::BackTab);
    EXPECT_EQ(FocusedControl(window), Row(kExitButton));

    // A disabled control is passed over: Tab goes from the local directories straight to the
    // remote ones.
    EnableControl(Row(kLocalFileList), false);
    SetFocus(Row(kLocalDirList));
    PressKey(window, KeyCode::Tab);
    EXPECT_EQ(FocusedControl(window), Row(kRemoteDirList));
}

TEST_F(MainWindowTest, AcceleratorsComeBeforeTheControls)
{
    std::vector<int> commands;
    // Set before the window opens. Returning true tells the window that the command is dealt with;
    // for other ids the window goes on with its own handling.
    mainWindowHooks.command = [&](WindowHandle, const Message &m) {
        if (m.kind == MessageKind::Command)
            commands.push_back(m.id);
        return m.id == 939 || m.id == 940 || m.id == 9000;
    };
    WindowHandle window = Open(640, 480);
    RaiseWindow(window);
    Pump(5);
    commands.clear(); // 8100, posted by the creation
    // The focus is in a text field on purpose, where an ordinary key would be typed into the mask.
    SetFocus(Row(kLocalMask));
    TypeAccelerator(window, '>', false);
    EXPECT_EQ(GetControlText(Row(kLocalMask)), "*.*"); // the key never reached the field
    TypeAccelerator(window, 'C', true);
    TypeAccelerator(window, 'R', true);
    // One id for each key, in the order typed, so no command was lost or sent twice.
    EXPECT_EQ(commands, (std::vector<int>{939, 9000, 940}));

    TypeAccelerator(window, 'L', true); // the log, not the connect button's mnemonic
    // The hook answers false for this command, so it is the window itself that opens the log.
    EXPECT_NE(logWindow, nullptr);
}

TEST_F(MainWindowTest, StatusLinesScrollAndADoubleClickOnThemOpensTheLog)
{
    WindowHandle window = Open(640, 480);
    for (int i = 1; i <= 4; ++i)
        LogFormatted("message %d", i);
    EXPECT_EQ(GetControlText(Row(kStatusLatest)), "message 4");
    EXPECT_EQ(GetControlText(Row(kStatusPrevious)), "message 3");
    Message up;
    up.kind = MessageKind::VScroll;
    // Scrolls one message back: the two lines go from 4 and 3 to 3 and 2.
    up.notification = -1;
    WndProc(window, up);
    EXPECT_EQ(GetControlText(Row(kStatusLatest)), "message 3");
    EXPECT_EQ(GetControlText(Row(kStatusPrevious)), "message 2");

    RepaintNow(window);
    const Edges area = StatusAreaRect();
    // An area without width would put the double click below on some other part of the window.
    ASSERT_GT(area.right, area.left);
    MouseOnWindow(window, MouseAction::DoubleClick, {area.left + 2, area.top + 1});
    EXPECT_NE(logWindow, nullptr);
}

TEST_F(MainWindowTest, DropsReachTheHookWithWhereTheyLandedAndCameFrom)
{
    std::vector<Message> dropped;
    mainWindowHooks.dropped = [&](const Message &m) { dropped.push_back(m); };
    WindowHandle window = Open(640, 480);
    // The name has a blank, which a list of file addresses cannot carry as it is. The path that
    // reaches the hook must have the plain blank again.
    const std::string file = (cwd_ / "drop me.txt").string();
    testsupport::WriteFileBytes(file, "x");
    DropFiles(window, {file});
    ASSERT_TRUE(DropUriList(Row(kRemoteDirList), UriListOf({file})));
    AddItem(Row(kRemoteFileList), "remote.txt");
    ClickItems(Row(kRemoteFileList), {0});
    ASSERT_TRUE(DragItems(Row(kRemoteFileList), Row(kLocalFileList)));
    Pump(3);
    ASSERT_EQ(dropped.size(), 3u);
    // An id of 0 means the window itself was hit and not one of its lists. The other two drops
    // carry the id of the list they landed on, and the drag between lists also names the list it
    // came from.
    EXPECT_EQ(dropped[0].id, 0);
    EXPECT_EQ(dropped[0].files, std::vector<std::string>{file});
    EXPECT_EQ(dropped[1].id, kIdRemoteDirList);
    EXPECT_EQ(dropped[1].files, std::vector<std::string>{file});
    EXPECT_EQ(dropped[2].id, kIdLocalFileList);
    EXPECT_EQ(dropped[2].notification, kIdRemoteFileList);
}

TEST_F(MainWindowTest, ClosingSavesTheSessionAndEndsTheLoop)
{
    bool closing = false;
    mainWindowHooks.closing = [&](WindowHandle) { closing = true; };
    currentProfile.name = "work";
    WindowHandle window = Open(640, 480);
    CloseWindow(window);
    EXPECT_TRUE(closing);
    // With this cleared, the fixture's teardown does not call the closing hook again, which refers
    // to a local variable of this test.
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_NE(IniText().find("SESSION=work"), std::string::npos) << IniText();
    Pump(5); // the quit it posted finds no loop running here
}

// ---- list fonts ----

TEST_F(MainWindowTest, ListFontChoices)
{
    // Values 0 to 2 have a stock font each, and 5 and 99 fall back to the same one as 3. Value 4
    // is missing because it stands for the custom font, checked below.
    struct Case {
        uint32_t value;
        StockFont stock;
    } cases[] = {{0, StockFont::System}, {1, StockFont::SystemFixed}, {2, StockFont::Application},
                 {3, StockFont::Monospace}, {5, StockFont::Monospace}, {99, StockFont::Monospace}};
    for (const Case &c : cases)
        EXPECT_EQ(ListFontFor(c.value).stock, c.stock) << c.value;

    WindowHandle window = Open(640, 480);
    (void)window;
    EXPECT_EQ(programSettings.listFont, 1u); // no FONT key
    DrawContext dc;
    SelectListFont(dc);
    EXPECT_EQ(dc.font.stock, StockFont::SystemFixed);

    programSettings.listFont = 4;
    const FontChoice custom = ListFontFor(4);
    EXPECT_EQ(custom.stock, StockFont::None);
    EXPECT_EQ(custom.faceName, "Courier New");
    EXPECT_EQ(custom.height, -11);
    EXPECT_EQ(custom.width, 0);
    EXPECT_EQ(custom.weight, 400);
    EXPECT_EQ(programSettings.customFont.pitchAndFamily, 49);
    EXPECT_FALSE(custom.variablePitch); // 49: fixed pitch, modern family
    ApplyListFont();

    // A second creation keeps the font it has.
    UseIni("[_config_]\nFONT=4\nFNAME=Other\n");
    CreateListFonts();
    EXPECT_EQ(ListFontFor(4).faceName, "Courier New");
    // The creation reads the settings again once the old fonts are gone, so the new face name
    // appears now.
    DeleteFonts();
    CreateListFonts();
    EXPECT_EQ(ListFontFor(4).faceName, "Other");
    EXPECT_EQ(programSettings.listFont, 4u);

    // A changed face name has no effect until the font is replaced. The new font comes from the
    // program settings, since the settings file still says Other.
    programSettings.customFont.faceName = "DejaVu Sans Mono";
    ReplaceCustomFont();
    EXPECT_EQ(ListFontFor(4).faceName, "DejaVu Sans Mono");
}

// ---- window location ----

TEST(WindowLocation, CommaCases)
{
    const WindowPlacement d; // 10,10,500,440, splits 0
    // A field that is absent, negative, too large or no number keeps its default while its
    // neighbours are still read: of 99999999999,4294967295,99999999999999999999,480 just the 480
    // is used, as the height. Zero is refused for the width and height.
    struct Case {
        const char *loc;
        int left, top, width, height, splitX, splitY;
    } cases[] = {
        {"20,30,640,480,300,200", 20, 30, 640, 480, 300, 200},
        {"20,30,640", 20, 30, 500, 440, 0, 0}, // two commas: the size stays
        {"20,30,640,480", 20, 30, 640, 480, 0, 0},
        {"20,30,640,480,", 20, 30, 640, 480, 0, 0},
        {"20,", 20, 10, 500, 440, 0, 0},
        {"20", 10, 10, 500, 440, 0, 0}, // no comma, nothing read
        {"", 10, 10, 500, 440, 0, 0},
        {"x,y,w,h,a,b", 10, 10, 500, 440, 0, 0},
        {"20px,30abc,640;,480 ,1x,2", 20, 30, 640, 480, 1, 2},
        {"-20,-30,-640,-480,-1,-2", 10, 10, 500, 440, 0, 0},
        {"99999999999,4294967295,99999999999999999999,480,0,0", 10, 10, 500, 480, 0, 0},
        {"20,30,0,0,0,0", 20, 30, 500, 440, 0, 0}, // no window too small to grab
        {"1,2,300,200,5,6,7,8,9,,,", 1, 2, 300, 200, 5, 6},
        {",,,,,", 10, 10, 500, 440, 0, 0},
        {" 40, 50, 700, 500", 40, 50, 700, 500, 0, 0},
    };
    // A number ends at the first character that does not belong to it, so 20px gives 20. Blanks
    // before a number are skipped, and fields after the sixth are ignored.
    for (const Case &c : cases) {
        const WindowPlacement p = ParseWindowLocation(c.loc, d);
        EXPECT_EQ(p.left, c.left) << c.loc;
        EXPECT_EQ(p.top, c.top) << c.loc;
        EXPECT_EQ(p.width, c.width) << c.loc;
        EXPECT_EQ(p.height, c.height) << c.loc;
        EXPECT_EQ(p.splitX, c.splitX) << c.loc;
        EXPECT_EQ(p.splitY, c.splitY) << c.loc;
    }
}

TEST(WindowLocation, AWindowOffTheDesktopComesBack)
{
    const ::Rect desktop{0, 0, 1024, 768};
    // The window is 500 by 440 by default. At 900,700 a corner of 124 by 68 pixels still shows and
    // it stays; at 1010 just 14 pixels of its width are left and it is moved.
    struct Case {
        int left, top;
        bool moved;
    } cases[] = {{20, 30, false}, {900, 700, false}, {5000, 30, true}, {20, 5000, true}, {100000, 100000, true},
                 {1010, 30, true}};
    for (const Case &c : cases) {
        WindowPlacement p;
        p.left = c.left;
        p.top = c.top;
        const WindowPlacement kept = KeepOnDesktop(p, desktop);
        if (c.moved) {
            // Both coordinates go back to 10 even when one alone was off: 5000,30 becomes 10,10
            // and not 10,30.
            EXPECT_EQ(kept.left, 10) << c.left << "," << c.top;
            EXPECT_EQ(kept.top, 10) << c.left << "," << c.top;
        } else {
            EXPECT_EQ(kept.left, c.left);
            EXPECT_EQ(kept.top, c.top);
        }
    }
}

TEST(CommandLine, ArgumentsWithBlanksKeepTogether)
{
    // An argument with a blank gets quotes around it, and the others stay bare.
    EXPECT_EQ(JoinCommandLine({"-p", "work", "ftp://h/a b.txt"}), "-p work \"ftp://h/a b.txt\"");
    // A single argument of 600 characters comes out exactly as long as the limit.
    EXPECT_EQ(JoinCommandLine({std::string(600, 'a')}).size(), kCommandLineMax);
}

} // namespace

namespace {

// The real program on a virtual display: its window opens, and Alt+X ends it with status 0.
TEST(Program, OpensItsWindowAndEndsCleanlyOnADisplay)
{
    // Without these two tools the test is skipped and does not count as failed.
    if (!std::filesystem::exists("/usr/bin/xvfb-run") || !std::filesystem::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "needs xvfb-run and xdotool";
    const std::string script = std::string(TESSIV_SOURCE_DIR) + "/scripts/xvfb_check.sh";
    const std::string program = (testsupport::BinaryDir() / "ftpclient").string();
    // The exit status of the script is the whole verdict: 0 passes.
    EXPECT_EQ(testsupport::RunProgram({script, program}, TESSIV_SOURCE_DIR), 0);
}

} // namespace
