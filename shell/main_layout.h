#pragma once
// The main window's 43 child controls as data, and where they go: pure
// functions of the client size, the dialog base units, the split positions
// and the arrangement flags. The window layer creates, moves and enables the
// controls from what these functions return.
#include <array>
#include <cstdint>
#include <vector>

struct ServerFeatures;

// Its own namespace: the window layer has a Rect and a Point of its own, and
// the main window's code sees both.
namespace mainlayout {

// Window style bits, with the values the control styles have always had; the
// window layer reads them to build each control.
inline constexpr uint32_t kStyleChild = 0x40000000;
inline constexpr uint32_t kStyleVisible = 0x10000000;
inline constexpr uint32_t kStyleBorder = 0x00800000;
inline constexpr uint32_t kStyleVScroll = 0x00200000;
inline constexpr uint32_t kStyleHScroll = 0x00100000;
inline constexpr uint32_t kStyleTabStop = 0x00010000;
inline constexpr uint32_t kStaticRight = 0x0002;        // SS_RIGHT
inline constexpr uint32_t kStaticNoPrefix = 0x0080;     // SS_NOPREFIX
inline constexpr uint32_t kScrollBarVertical = 0x0001;  // SBS_VERT
inline constexpr uint32_t kListNotify = 0x0001;         // LBS_NOTIFY
inline constexpr uint32_t kListSort = 0x0002;           // LBS_SORT
inline constexpr uint32_t kListUseTabStops = 0x0080;    // LBS_USETABSTOPS
inline constexpr uint32_t kListNoIntegralHeight = 0x0100; // LBS_NOINTEGRALHEIGHT
inline constexpr uint32_t kListExtendedSel = 0x0800;    // LBS_EXTENDEDSEL
inline constexpr uint32_t kButtonPush = 0x0000;         // BS_PUSHBUTTON
inline constexpr uint32_t kButtonCheckBox = 0x0002;     // BS_CHECKBOX
inline constexpr uint32_t kButtonRadio = 0x0004;        // BS_RADIOBUTTON
inline constexpr uint32_t kEditAutoHScroll = 0x0080;    // ES_AUTOHSCROLL
// Drop-down list, sorted, with a vertical scroll bar.
inline constexpr uint32_t kDirHistoryStyle = 0x002001CF;

// Rows of MainControlTable; the index is also the row of the control's live state.
enum MainControlRow : int {
    kLocalDirHistory = 0,
    kRemoteDirHistory,
    kStatusPrevious,
    kStatusLatest,
    kLocalProgress,
    kRemoteProgress,
    kStatusScrollBar,
    kLocalDirList,
    kLocalFileList,
    kRemoteDirList,
    kRemoteFileList,
    kSendArrow,
    kReceiveArrow,
    kLocalChangeDir, // first of the local command column
    kLocalMakeDir,
    kLocalRemoveDir,
    kLocalMask,
    kLocalView,
    kLocalExec,
    kLocalRename,
    kLocalDelete,
    kLocalRefresh,
    kLocalDirInfo,
    kRemoteChangeDir, // first of the remote command column
    kRemoteMakeDir,
    kRemoteRemoveDir,
    kRemoteMask,
    kRemoteView,
    kRemoteExec,
    kRemoteRename,
    kRemoteDelete,
    kRemoteRefresh,
    kRemoteDirInfo,
    kAsciiMode,
    kBinaryMode,
    kAutoMode,
    kConnectButton, // first of the seven session buttons
    kCancelButton,
    kLogButton,
    kHelpButton,
    kOptionsButton,
    kAboutButton,
    kExitButton,
};

inline constexpr int kMainControlCount = 43;
inline constexpr int kCommandColumnRows = 10;
inline constexpr int kSessionButtonCount = 7;

struct ControlDescriptor {
    const char *role;      // what the control is for, in words
    const char *className; // "COMBOBOX", "STATIC", "SCROLLBAR", "LISTBOX", "BUTTON" or "EDIT"
    const char *text;      // label or initial content
    int32_t controlId;     // command or notification id; -1 for none
    uint32_t style;        // the child and visible bits are added at creation
    int32_t helpContext;   // help topic shown by Ctrl+F1 on the control
};

extern const std::array<ControlDescriptor, kMainControlCount> MainControlTable;

// The rows whose style has the tab-stop bit, in table order: the ring that
// Tab and Shift+Tab move through.
std::vector<int> TabOrderList();

// Where Tab (or Shift+Tab when backwards) moves from the control in row
// `from`: the next row of `order`, wrapping at either end, that is usable
// (visible and enabled); `from` itself when no other is. -1 when `from` is
// not in the ring.
int NextTabStop(const std::vector<int> &order, int from, bool backwards,
                const std::array<bool, kMainControlCount> &usable);

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;

    bool operator==(const Rect &) const = default;
};

struct Point {
    int x = 0, y = 0;

    bool operator==(const Point &) const = default;
};

// Panel frames are drawn by their edges.
struct Edges {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool operator==(const Edges &) const = default;
};

struct LayoutInput {
    int clientWidth = 0, clientHeight = 0;
    int baseX = 8, baseY = 16; // dialog base units of the application font
    int splitX = 0, splitY = 0; // 0: the default position
    bool alternate = false;     // "LAYOUT": local above remote
    bool buttonsOnTop = false;  // "BONTOP"
};

struct MainLayout {
    // Rectangles in client pixels, by MainControlTable row. A width or height
    // that the arithmetic drives below zero (a split dragged far to the left)
    // is given as 0: the control is simply not seen.
    std::array<Rect, kMainControlCount> controls;
    int baseX = 0;      // base units after shrinking for a small window
    int layoutUnit = 0; // the vertical base unit after shrinking
    int top = 0;        // offset of the whole arrangement (session buttons on top)
    int splitX = 0;     // split positions to store back (never 0 afterwards)
    int splitY = 0;
    int defaultSplitY = 0;
    Point localCaption, remoteCaption;
    bool hasPanelFrames = false; // the standard arrangement only
    Edges localFrame, remoteFrame;
    // Where the split between the halves is taken with the mouse and its grip
    // drawn (the standard arrangement only): the column of the arrows.
    Edges splitGrip;
    const char *sendArrowText = "";
    const char *receiveArrowText = "";
};

// Base units shrunk so that a window under 60 x 25 base units still fits;
// width and height are taken as at least 200 x 100.
struct BaseUnits {
    int x = 0, y = 0;
};
BaseUnits ShrinkBaseUnits(int width, int height, int baseX, int baseY);

// The split positions a layout uses: a vertical split beyond the client
// width becomes 1 (the remote half alone), 0 takes the default (the middle,
// where the two halves are equal), and the horizontal split stays between the
// lowest and highest usable heights. clientWidth is the real width; height is
// the height after the 100-pixel minimum; units are the shrunk base units;
// top is the arrangement's offset.
struct SplitPositions {
    int x = 0, y = 0;
};
SplitPositions ClampSplits(int clientWidth, int height, BaseUnits units, int top, int splitX, int splitY);

// The smallest client area at which every control of either arrangement is
// whole and readable, for the application font's base units: below it the
// window cannot be made.
struct Size {
    int w = 0, h = 0;

    bool operator==(const Size &) const = default;
};
Size MinimumClientSize(int baseX, int baseY);

// Where a window with no stored place opens: two thirds of the screen's
// available width and height (never less than minimum, never more than the
// screen), centred on it.
Rect NewWindowRect(const Rect &availableScreen, Size minimum);

MainLayout ComputeLayout(const LayoutInput &input);

// The status area's frame, drawn while painting and used for double-clicks:
// from the previous-message line to the scroll bar, widened by 5 and 2 pixels.
Edges StatusAreaFrame(const MainLayout &layout);

// What the size-change rule remembers between size changes.
struct SizeHistory {
    int lastWidth = 0, lastHeight = 0; // the last seen client size
};

// A size change is ignored when nothing changed, when minimised, or when it
// comes from a relayout already in progress.
bool IsSizeChangeIgnored(const SizeHistory &history, int newWidth, int newHeight, bool minimized,
                         bool relayoutInProgress);

// A split the user chose, with the client size it was chosen at: across size
// changes it keeps its share of that size rather than its pixel position, so
// that growing the window grows both halves. A split of 0 is the default and
// 1 the local half pushed off the window; neither is scaled.
struct SplitAnchor {
    int split = 0;
    int size = 0;
};
// The vertical split at a new client width: the same share of the width.
int ScaledSplitX(const SplitAnchor &anchor, int newWidth);
// The horizontal split at a new client height: the same share of the height
// the lists have (from the lists' top to the file lists' bottom), for the
// unshrunk base units and the arrangement's offset.
int ScaledSplitY(const SplitAnchor &anchor, int newHeight, int baseY, int top);

// Enabled states of the side buttons. Each of the four steps is also used
// alone when the selection of one list changes.
struct ButtonEnable {
    int row;
    bool enabled;

    bool operator==(const ButtonEnable &) const = default;
};
std::vector<ButtonEnable> LocalDirectoryButtonStates();
std::vector<ButtonEnable> RemoteDirectoryButtonStates(bool connected, const ServerFeatures &features);
std::vector<ButtonEnable> LocalFileButtonStates(int selectedLocalFiles);
std::vector<ButtonEnable> RemoteFileButtonStates(int selectedRemoteFiles, bool connected,
                                                 const ServerFeatures &features);
std::vector<ButtonEnable> ComputeButtonStates(int selectedLocalFiles, int selectedRemoteFiles, bool connected,
                                              const ServerFeatures &features);

} // namespace mainlayout


