#pragma once
// The main window: its 43 controls on the window layer, relayout on size
// changes, the split lines dragged with the mouse, painting of the panels,
// button states, and the window procedure. The commands themselves are
// handled by whoever installs mainWindowHooks.command.
#include "config/settings.h"
#include "platform/ui/window.h"
#include "resources/control_ids.h"
#include "shell/main_layout.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// Positions of the two split lines in client pixels; 0: the default. Saved
// with the window placement. A size change keeps each split's share of the
// window, not its pixel position.
extern int SplitX;
extern int SplitY;
// Set once the first connect command has been handled.
extern bool connectedOnce;

// Command ids the program sends to its own main window.
inline constexpr int kCmdConnect = 9000;              // connect at start, the connect button
inline constexpr int kCmdCommandLineTransfer = 7654;  // a transfer from the command line; text: the command line
inline constexpr int kCmdOpenLink = 7655;             // a link from the desktop (--open); text: the URL
inline constexpr int kCmdUpdateModeButtons = 8100;
inline constexpr int kCmdAbout = 9037;
inline constexpr int kCmdShowLog = 5557;
inline constexpr int kCmdShowLogButton = 9047;
inline constexpr int kCmdExit = 9042;
inline constexpr int kCmdClose = 1600;

// One per MainControlTable row, same index.
struct LiveControl {
    WindowHandle window = nullptr; // null when its creation failed
    mainlayout::Rect rect;         // as last computed, client pixels
};
extern std::array<LiveControl, mainlayout::kMainControlCount> liveControls;

// What later parts of the program plug into the main window. Each may be empty.
struct MainWindowHooks {
    // Every Command and SysCommand message first; true when handled. The main
    // window itself handles what is left: list selections (button states),
    // the message log (9047, 5557) and exit (9042, 1600).
    std::function<bool(WindowHandle window, const Message &message)> command;
    // The rest of the creation sequence (popup menu, temporary files) and of the close sequence.
    std::function<void(WindowHandle window)> created;
    std::function<void(WindowHandle window)> closing;
    std::function<void()> showLocalDirectory;  // fills 924 and 927
    std::function<void()> showRemoteDirectory; // fills 929 and 931 (empties them while not connected)
    std::function<void()> flushListingCache;   // at exit
    // The procedure every control runs through first (keys, focus, right button).
    WindowProc controlProc = nullptr;
    // The program's popup menu at a screen position (right button, log window).
    std::function<void(::Point screen)> popupMenu;
    // Every Drop message: files from other programs, items of the other side's lists.
    std::function<void(const Message &drop)> dropped;
    // Every kConnectionWatchMs while the window is open: a session the server
    // ended while nothing was asked of it shows as ended at once.
    std::function<void()> watchConnection;
    // Every kLocalWatchMs while the window is open: the local lists follow
    // what other programs do to the directory they show.
    std::function<void()> followLocalDirectory;
};
inline constexpr unsigned kConnectionWatchTimerId = 21; // beside the reply timer's
inline constexpr int kConnectionWatchMs = 1000;
inline constexpr unsigned kLocalWatchTimerId = 22;
inline constexpr int kLocalWatchMs = 300; // a burst of changes is one refresh in this time
extern MainWindowHooks mainWindowHooks;

// The process exit status a command-line transfer leaves: 0, or 1 when it failed.
extern int commandLineExitStatus;

// The accelerators of the main window, translated before any control sees the key.
std::vector<Accelerator> MainAccelerators();

// The window procedure of the main window.
intptr_t WndProc(WindowHandle window, const Message &message);

// Creates the main window at its placement (screen pixels) with the title
// "Tessivane"; null when it cannot be created.
WindowHandle CreateMainWindow(const ::Rect &placement);

// The controls, and the smallest size the window may be given.
void CreateMainControls(WindowHandle window);
// Lays the controls out for the splits as they are now; a split changed
// since the last layout is the one kept from now on.
void RelayoutMainWindow(WindowHandle window);
void OnMainWindowSize(WindowHandle window, bool minimized, int width, int height);
// The arrangement or the button position changed: hidden, laid out afresh
// (the splits back to their defaults) and shown again at its real size.
void RelayoutForNewArrangement(WindowHandle window);
// The main window's rectangle, maximized state and the split lines as they are now.
WindowPlacement CurrentMainWindowPlacement(WindowHandle window);
void RecreateRemoteFileList();
void PaintMainWindow(WindowHandle window);

// The split handlers; x and y as the mouse message gives them.
void OnSplitButtonDown(WindowHandle window, int x, int y);
void OnSplitMouseMove(WindowHandle window, int x, int y);
void OnSplitButtonUp(WindowHandle window, int x, int y);
// True when the handler chose the cursor.
bool OnMainWindowSetCursor(WindowHandle window);

// The four steps of the button states, and all of them.
void UpdateLocalDirectoryButtons();
void UpdateRemoteDirectoryButtons();
void UpdateLocalFileButtons();
void UpdateRemoteFileButtons();
void UpdateButtonStates();

// The status area's frame as last painted: a double click inside it opens the log.
mainlayout::Edges StatusAreaRect();
// The layout as last computed.
const mainlayout::MainLayout &CurrentMainLayout();
// Forgets the window's layout state, for a fresh window (tests, a second window).
void ResetMainWindowState();
