/*
 * Holds the table of the main window's controls and computes, from plain values, where each
 * control goes, which control Tab reaches next and which side buttons are enabled. ComputeLayout
 * is the centre: it limits the client size, shrinks the base units, settles the splits, hands a
 * Frame to one of two arrangement functions, then places the session buttons and removes negative
 * sizes. The table, the layout rectangles and the button states are all indexed by the same row
 * numbers, so their orders must agree. A split survives resizing when its anchor is scaled first
 * and the result is passed in as layout input. Nothing here keeps state between calls.
 */
#include "shell/main_layout.h"

#include "engine/host_types.h"
#include "shell/main_window.h"
#include "shell/main_commands.h"
#include "resources/control_ids.h"

#include <algorithm>

using namespace mainlayout;

namespace mainlayout {

namespace {

constexpr uint32_t kPushButton = kButtonPush | kStyleTabStop;
// Without the no-prefix bit a static control takes an ampersand in its text as a mnemonic mark, so
// a message or file name containing one would be shown wrongly.
constexpr uint32_t kStatusText = kStaticNoPrefix;
constexpr uint32_t kProgressText = kStaticRight | kStaticNoPrefix;
constexpr uint32_t kDirList = kListNotify | kListSort | kListNoIntegralHeight | kListExtendedSel | kStyleVScroll |
                              kStyleTabStop;
// The file lists add tab-stop expansion, so that tabs in an item line up as columns, and a
// horizontal scroll bar for rows wider than the list.
constexpr uint32_t kFileList = kDirList | kListUseTabStops | kStyleHScroll;
constexpr uint32_t kMaskField = kEditAutoHScroll | kStyleBorder | kStyleTabStop;

// Beyond any real screen; keeps the arithmetic below far from overflow
// whatever size a window manager reports.
constexpr int kMaxClientSize = 1 << 20;
// Base units come from font metrics; anything outside this is not a font.
constexpr int kMaxBaseUnit = 1000;

} // namespace

// Entries must stand in the order of MainControlRow, since the row number is the only link between
// a descriptor and its rectangle or enabled state. The remote file list clears the sort bit that
// the other three lists keep, so its items stay in the order they are added. The history boxes,
// static texts, scroll bar and mode buttons carry no tab-stop bit and therefore stay out of the
// Tab ring.
const std::array<ControlDescriptor, kMainControlCount> MainControlTable = {{
    {"local directory history", "COMBOBOX", "", kIdLocalDirHistory, kDirHistoryStyle, 140},
    {"remote directory history", "COMBOBOX", "", kIdRemoteDirHistory, kDirHistoryStyle, 140},
    {"status line, previous message", "STATIC", "", -1, kStatusText, 140},
    {"status line, latest message", "STATIC", "", -1, kStatusText, 140},
    {"local progress text", "STATIC", "", -1, kProgressText, 140},
    {"remote progress text", "STATIC", "", -1, kProgressText, 140},
    {"status scroll bar", "SCROLLBAR", "", -1, kScrollBarVertical, 10},
    {"local directory list", "LISTBOX", "", kIdLocalDirList, kDirList, 180},
    {"local file list", "LISTBOX", "", kIdLocalFileList, kFileList, 220},
    {"remote directory list", "LISTBOX", "", kIdRemoteDirList, kDirList, 180},
    {"remote file list", "LISTBOX", "", kIdRemoteFileList, kFileList & ~kListSort, 220},
    {"send arrow", "BUTTON", "-->", cmd::kSend, kPushButton, 220},
    {"receive arrow", "BUTTON", "<--", cmd::kReceive, kPushButton, 220},
    {"local change directory", "BUTTON", "ChgDir", cmd::kLocalChangeDir, kPushButton, 180},
    {"local make directory", "BUTTON", "MkDir", cmd::kLocalMakeDir, kPushButton, 180},
    {"local remove directory", "BUTTON", "RmDir", cmd::kLocalRemoveDir, kPushButton, 180},
    {"local file mask", "EDIT", "*.*", kIdLocalMask, kMaskField, 180},
    {"local view", "BUTTON", "View", cmd::kLocalView, kPushButton, 230},
    {"local execute", "BUTTON", "Exec", cmd::kLocalExec, kPushButton, 180},
    {"local rename", "BUTTON", "ReName", cmd::kLocalRename, kPushButton, 180},
    {"local delete", "BUTTON", "Delete", cmd::kLocalDelete, kPushButton, 180},
    {"local refresh", "BUTTON", "ReList ", cmd::kLocalRefresh, kPushButton, 180},
    {"local directory information", "BUTTON", "ZooM-iN", cmd::kLocalDirInfo, kPushButton, 180},
    {"remote change directory", "BUTTON", "ChgDir", cmd::kRemoteChangeDir, kPushButton, 180},
    {"remote make directory", "BUTTON", "MkDir", cmd::kRemoteMakeDir, kPushButton, 180},
    {"remote remove directory", "BUTTON", "RmDir", cmd::kRemoteRemoveDir, kPushButton, 180},
    {"remote file mask", "EDIT", "", kIdRemoteMask, kMaskField, 180},
    {"remote view", "BUTTON", "View", cmd::kRemoteView, kPushButton, 230},
    {"remote execute", "BUTTON", "Exec", cmd::kRemoteExec, kPushButton, 180},
    {"remote rename", "BUTTON", "ReName", cmd::kRemoteRename, kPushButton, 180},
    {"remote delete", "BUTTON", "Delete", cmd::kRemoteDelete, kPushButton, 180},
    {"remote refresh", "BUTTON", "ReList ", cmd::kRemoteRefresh, kPushButton, 180},
    {"remote directory information", "BUTTON", "ZooM-iN", cmd::kRemoteDirInfo, kPushButton, 180},
    // The mode buttons are checked by the program, never by a click alone.
    {"ASCII mode", "BUTTON", "ASCII", cmd::kAscii, kButtonRadio, 200},
    {"binary mode", "BUTTON", "Binary", cmd::kBinary, kButtonRadio, 200},
    {"automatic mode", "BUTTON", "Auto", cmd::kAuto, kButtonCheckBox, 200},
    {"connect / disconnect", "BUTTON", "Link-UP", kCmdConnect, kPushButton, 30},
    {"cancel", "BUTTON", "FuckiT", cmd::kCancel, kPushButton, 10},
    {"message log", "BUTTON", "Sho&Log", kCmdShowLogButton, kPushButton, 230},
    {"help", "BUTTON", "v3.34b", cmd::kHelp, kPushButton, 10},
    {"options", "BUTTON", "F i x-ME", cmd::kOptions, kPushButton, 260},
    {"about", "BUTTON", "32-BiT", kCmdAbout, kPushButton, 10},
    {"exit", "BUTTON", "Q&UiT", kCmdExit, kPushButton, 10},
}};

// Returns row numbers, not positions, so the result can index the table and the usable array
// directly. With the present table the ring has 33 entries and begins with the local directory
// list, row 7.
std::vector<int> TabOrderList()
{
    std::vector<int> order;
    for (int row = 0; row < kMainControlCount; ++row) {
        if (MainControlTable[row].style & kStyleTabStop)
            order.push_back(row);
    }
    return order;
}

int NextTabStop(const std::vector<int> &order, int from, bool backwards,
                const std::array<bool, kMainControlCount> &usable)
{
    const auto found = std::find(order.begin(), order.end(), from);
    // This also covers an empty ring, so the modulo operations below never divide by zero.
    if (found == order.end())
        return -1;
    const int count = static_cast<int>(order.size());
    const int start = static_cast<int>(found - order.begin());
    // Going back is done by adding count - 1, which keeps the position non-negative where
    // subtracting 1 from position 0 would not. With 33 entries, Shift+Tab from position 0 goes to
    // (0 + 32) % 33 = 32, the last one.
    const int step = backwards ? count - 1 : 1; // -1 modulo count
    // Either step visits each other position once before coming back to start, so the loop ends
    // even when no control is usable. With a single entry the first position is already start and
    // the body never runs.
    for (int pos = (start + step) % count; pos != start; pos = (pos + step) % count) {
        const int row = order[pos];
        // The range check comes first because order is supplied by the caller, and a row outside
        // the table would index past the end of usable.
        if (row >= 0 && row < kMainControlCount && usable[row])
            return row;
    }
    return from;
}

// Each direction shrinks on its own. At base units 8 x 16, a 400 x 300 window is under 480 x 400,
// so x becomes 1600 / 240 = 6 and y becomes 2400 / 200 = 12. Because the size is first raised to
// 200 x 100, shrinking never goes below 3 x 4, and no unit becomes zero.
BaseUnits ShrinkBaseUnits(int width, int height, int baseX, int baseY)
{
    const int w = std::clamp(width, 200, kMaxClientSize);
    const int h = std::clamp(height, 100, kMaxClientSize);
    BaseUnits units{std::clamp(baseX, 1, kMaxBaseUnit), std::clamp(baseY, 1, kMaxBaseUnit)};
    if (w < 60 * units.x)
        units.x = (4 * w) / 240;
    if (h < 25 * units.y)
        units.y = (8 * h) / 200;
    return units;
}

namespace {

// Widths of the standard arrangement, in horizontal dialog units: the
// command column holds its longest label at the application font, the arrow
// column its arrows; the frames keep this much margin from the window's edges.
constexpr int kCommandColumnUnits = 34;
constexpr int kArrowColumnUnits = 18;
constexpr int kFrameMarginUnits = 3;
constexpr int kFrameGapUnits = 2; // between a frame and the arrows or its own column

// Multiplies before dividing so that only the final result is truncated. At a base unit of 8 the
// command column is 68 pixels wide, the arrow column 36, the margin 6 and the gap 4.
int HorizontalUnits(int k, int baseX) { return (k * baseX) / 4; }

// The split that makes the two sides' lists equally wide: each side gives the
// same room to its margins, its frame and its command column.
int DefaultSplitX(int clientWidth) { return std::max(clientWidth / 2, 1); }

} // namespace

// The order of the steps matters: a split beyond the window is turned into 1 before values below 1
// are replaced by the default, so the two cases stay distinct.
SplitPositions ClampSplits(int clientWidth, int height, BaseUnits units, int top, int splitX, int splitY)
{
    // The width is capped above but not raised to 200 like the height. In a window 120 pixels wide
    // a split at 150 lies outside and must become 1; a width raised to 200 would let it pass.
    clientWidth = std::min(clientWidth, kMaxClientSize);
    height = std::clamp(height, 100, kMaxClientSize);
    units.x = std::clamp(units.x, 1, kMaxBaseUnit);
    units.y = std::clamp(units.y, 1, kMaxBaseUnit);
    top = std::clamp(top, 0, kMaxClientSize);
    const auto vd = [&](int k) { return (k * units.y) / 8; };
    // 1, not 0: the default must not bring back a split the user pushed off the window.
    if (clientWidth < splitX)
        splitX = 1;
    if (splitX < 1)
        splitX = DefaultSplitX(std::max(clientWidth, 200));
    if (splitY < 1)
        splitY = top + vd(83);
    // These limits are the same edges LayOutStandard uses as listsTop and filesBottom, so a change
    // there has to be made here too. At a height of 600, a vertical unit of 16 and no offset, the
    // split stays within 62 and 508. At the low end the directory lists have no height left, at
    // the high end the file lists have none. If the limits ever crossed, the upper one would win,
    // being applied last.
    splitY = std::max(splitY, top + vd(31));
    splitY = std::min(splitY, height - vd(46) + top);
    return {splitX, splitY};
}

// For base units 8 x 16 this gives 544 x 408, just above the 480 x 400 below which ShrinkBaseUnits
// starts to reduce them. The factors here must stay above its 60 and 25 for that to hold.
Size MinimumClientSize(int baseX, int baseY)
{
    const int bx = std::clamp(baseX, 1, kMaxBaseUnit);
    const int by = std::clamp(baseY, 1, kMaxBaseUnit);
    // Wide enough for the mode buttons between the two progress texts and for
    // lists of some twenty characters beside their columns; high enough that
    // the base units never shrink, so that each of the ten command buttons
    // and both status lines stay a text line high.
    return {HorizontalUnits(272, bx), 25 * by + (4 * by) / 8};
}

Rect NewWindowRect(const Rect &availableScreen, Size minimum)
{
    const int screenW = std::clamp(availableScreen.w, 0, kMaxClientSize);
    const int screenH = std::clamp(availableScreen.h, 0, kMaxClientSize);
    // The upper limit includes the minimum because std::clamp is undefined when its lower limit
    // exceeds its upper one. On a screen 1920 wide the window gets 1280; on one 500 wide with a
    // minimum of 544 it gets 544, so the minimum outranks the screen.
    const int w = std::clamp((2 * screenW) / 3, std::max(minimum.w, 1), std::max({screenW, minimum.w, 1}));
    const int h = std::clamp((2 * screenH) / 3, std::max(minimum.h, 1), std::max({screenH, minimum.h, 1}));
    // Half of the space left over centres the window, for instance (1920 - 1280) / 2 = 320. When
    // the window is wider than the screen the offset is held at 0, which keeps its left edge on
    // the screen.
    const int x = std::clamp(availableScreen.x, -kMaxClientSize, kMaxClientSize) + std::max((screenW - w) / 2, 0);
    const int y = std::clamp(availableScreen.y, -kMaxClientSize, kMaxClientSize) + std::max((screenH - h) / 2, 0);
    return {x, y, w, h};
}

namespace {

// The pieces every arrangement shares while its rectangles are computed.
struct Frame {
    int w, h; // client size, at least 200 x 100
    // The base units after shrinking, so every distance derived through hd and vd shrinks along
    // with a small window.
    int bx, by;
    int top;
    // Horizontal dialog units are quarters of the base width and vertical ones are eighths of the
    // base height. Each result is truncated by itself, so hd(a) + hd(b) can be a pixel less than
    // hd(a + b).
    int hd(int k) const { return (k * bx) / 4; }
    int vd(int k) const { return (k * by) / 8; }
    int rowHeight() const { return vd(10); }
};

// Reads splitX, splitY and defaultSplitY from out, so ComputeLayout must have stored them before
// the call. For 800 x 600 at base units 8 x 16 with the split at 400, the arrows start at 382, the
// frames span 6 to 378 and 422 to 794, and both sides' lists come out 284 wide.
void LayOutStandard(const Frame &f, MainLayout &out)
{
    auto &c = out.controls;
    const int T = f.top;
    const int columnWidth = f.hd(kCommandColumnUnits);
    const int arrowWidth = f.hd(kArrowColumnUnits);
    // The arrows stand on the split, between the two frames; each side is
    // built outward from its frame's edges, the same on both sides. Pushed
    // off the left edge, the local half leaves the window with its arrows,
    // and a strip at the edge stays to take the split back.
    const bool pushedOff = out.splitX <= 1;
    // In the pushed-off case the arrows end one gap left of the window; with a unit of 8 they
    // start at -40 and the local frame ends at -44. The remote frame then starts at 8, which
    // leaves a grip from 0 to 6 at the window's edge.
    const int arrowX = pushedOff ? -arrowWidth - f.hd(kFrameGapUnits) : out.splitX - arrowWidth / 2;
    const int localFrameRight = arrowX - f.hd(kFrameGapUnits);
    const int remoteFrameLeft = pushedOff ? f.bx : arrowX + arrowWidth + f.hd(kFrameGapUnits);
    const int localFrameLeft = f.hd(kFrameMarginUnits);
    const int remoteFrameRight = f.w - f.hd(kFrameMarginUnits);
    const int localX = localFrameLeft + f.bx;
    const int remoteX = remoteFrameLeft + f.bx;
    const int localColumnX = localFrameRight - f.hd(kFrameGapUnits) - columnWidth;
    const int remoteColumnX = remoteFrameRight - f.hd(kFrameGapUnits) - columnWidth;
    const int filesBottom = f.h - f.vd(46) + T;
    const int listsTop = T + f.vd(31);
    // The two vertical units taken off here are the gap between the directory list and the file
    // list below it. With the split at its upper limit the height is negative, and ComputeLayout
    // later turns it into 0.
    const int dirHeight = out.splitY - listsTop - f.vd(2);
    const int fileHeight = filesBottom - out.splitY;
    const int localWidth = localColumnX - f.bx - localX;
    const int remoteWidth = remoteColumnX - f.bx - remoteX;

    c[kLocalDirList] = {localX, listsTop, localWidth, dirHeight};
    c[kLocalFileList] = {localX, out.splitY, localWidth, fileHeight};
    c[kRemoteDirList] = {remoteX, listsTop, remoteWidth, dirHeight};
    c[kRemoteFileList] = {remoteX, out.splitY, remoteWidth, fileHeight};
    // Eleven text lines is the height with the list dropped down, which is why this rectangle
    // reaches over the directory list beneath it.
    c[kLocalDirHistory] = {localX, T + f.vd(14), localFrameRight - f.bx - localX, 11 * f.by};
    c[kRemoteDirHistory] = {remoteX, T + f.vd(14), remoteFrameRight - f.bx - remoteX, 11 * f.by};
    // The two lines start eight vertical units apart, exactly one text line, so they touch without
    // overlapping. Their width stops just short of the scroll bar, which is two lines high and
    // stands beside both.
    c[kStatusPrevious] = {f.hd(10), f.h - f.vd(30) + T, f.w - f.hd(27), f.by};
    c[kStatusLatest] = {f.hd(10), f.h - f.vd(22) + T, f.w - f.hd(27), f.by};
    c[kStatusScrollBar] = {f.w - f.hd(16), f.h - f.vd(30) + T, f.hd(10), 2 * f.by};
    const int progressY = f.h - f.vd(42) + T;
    c[kLocalProgress] = {f.hd(10), progressY, f.hd(38), f.by};
    c[kRemoteProgress] = {f.w - f.hd(38) - f.hd(10), progressY, f.hd(38), f.by};
    // The three mode buttons start 50 units apart and are 39 wide, sharing a row with the progress
    // texts at either end. MinimumClientSize is what guarantees them room there.
    c[kAsciiMode] = {f.w / 2 - f.hd(75), progressY, f.hd(39), f.rowHeight()};
    c[kBinaryMode] = {f.w / 2 - f.hd(25), progressY, f.hd(39), f.rowHeight()};
    c[kAutoMode] = {f.w / 2 + f.hd(25), progressY, f.hd(39), f.rowHeight()};

    // The top three buttons line up with the directory lists; the rest start
    // at the default split height but climb when they would run past the file lists.
    const int buttonHeight = std::min((fileHeight + dirHeight) / 10, f.vd(14));
    int rowY[kCommandColumnRows];
    for (int r = 0; r < kCommandColumnRows; ++r) {
        // Both candidates grow by one button height per row, so the lower seven rows move as a
        // block. At a height of 400 and a unit of 16, buttons are 24 high; row 3 would start at
        // 166 but is limited to 308 - 7 * 24 = 140, and row 9 then ends exactly at 308.
        rowY[r] = r < 3 ? listsTop + r * buttonHeight
                        : std::min(out.defaultSplitY + (r - 3) * buttonHeight,
                                   filesBottom - (kCommandColumnRows - r) * buttonHeight);
        // Adding r to the first row of a column works only while each side's ten commands are
        // consecutive in MainControlRow and in the same order on both sides.
        c[kLocalChangeDir + r] = {localColumnX, rowY[r], columnWidth, buttonHeight};
        c[kRemoteChangeDir + r] = {remoteColumnX, rowY[r], columnWidth, buttonHeight};
    }
    // The receive arrow is level with the View buttons and the send arrow with the ReName buttons,
    // leaving one empty row between them.
    c[kReceiveArrow] = {arrowX, rowY[4], arrowWidth, buttonHeight};
    c[kSendArrow] = {arrowX, rowY[6], arrowWidth, buttonHeight};
    out.sendArrowText = "=>>";
    out.receiveArrowText = "<<=";

    out.localCaption = {localX, T + f.vd(2)};
    out.remoteCaption = {remoteX, T + f.vd(2)};
    out.hasPanelFrames = true;
    // Half a text line below the caption's top, so the frame's upper edge runs through the middle
    // of the caption.
    const int frameTop = T + f.vd(2) + f.by / 2;
    const int frameBottom = progressY - f.vd(2);
    out.localFrame = {localFrameLeft, frameTop, localFrameRight, frameBottom};
    out.remoteFrame = {remoteFrameLeft, frameTop, remoteFrameRight, frameBottom};
    // Clear of both frames' double edges.
    out.splitGrip = {std::max(localFrameRight + 2, 0), frameTop, remoteFrameLeft - 2, frameBottom};
}

// Takes nothing from the split positions: the local lists are always seven text lines high, and
// the remote lists receive whatever height the window has left.
void LayOutAlternate(const Frame &f, MainLayout &out)
{
    auto &c = out.controls;
    const int T = f.top;
    const int localTop = T + f.vd(16);
    const int remoteTop = T + f.vd(99);
    const int remoteHeight = f.h - 18 * f.by;
    // Eleven equal slots hold the ten commands and one arrow. A width of 800 at a unit of 8 gives
    // (800 - 32) / 11 = 69 pixels each.
    const int buttonWidth = (f.w - 4 * f.bx) / 11;
    const int historyWidth = f.w - f.hd(42) - 15 * f.bx;

    c[kLocalDirList] = {f.hd(7), localTop, 20 * f.bx, 7 * f.by};
    c[kLocalFileList] = {f.hd(91), localTop, f.w - 24 * f.bx, 7 * f.by};
    c[kRemoteDirList] = {f.hd(7), remoteTop, 20 * f.bx, remoteHeight};
    c[kRemoteFileList] = {f.hd(91), remoteTop, f.w - 24 * f.bx, remoteHeight};
    c[kLocalDirHistory] = {15 * f.bx, localTop - f.vd(14), historyWidth, 11 * f.by};
    c[kRemoteDirHistory] = {15 * f.bx, remoteTop - f.vd(14), historyWidth, 11 * f.by};
    c[kLocalProgress] = {f.w - 10 * f.bx, localTop - f.vd(14), f.hd(38), f.by};
    c[kRemoteProgress] = {f.w - 10 * f.bx, remoteTop - f.vd(14), f.hd(38), f.by};
    c[kStatusPrevious] = {f.hd(10), f.h - f.vd(30) + T, f.w - f.hd(67), f.by};
    c[kStatusLatest] = {f.hd(10), f.h - f.vd(22) + T, f.w - f.hd(67), f.by};
    c[kStatusScrollBar] = {f.w - 14 * f.bx, f.h - f.vd(30) + T, f.hd(10), 2 * f.by};
    const int modeY = f.h - f.vd(31) + T;
    c[kAsciiMode] = {f.w - 10 * f.bx, modeY, f.hd(33), f.by};
    c[kBinaryMode] = {f.w - 10 * f.bx, modeY + f.by, f.hd(33), f.by};
    // No room for Auto in this arrangement: it stays below the client area.
    c[kAutoMode] = {f.w - 10 * f.bx, f.h + T + 10, f.hd(33), f.by};

    // One row of commands under each side's lists, with the side's arrow in slot 4.
    const int localRowY = localTop + 7 * f.by + 4;
    const int remoteRowY = remoteTop + remoteHeight + 4;
    for (int r = 0; r < kCommandColumnRows; ++r) {
        // Commands from the fifth onward move one slot right to leave slot 4 free for the arrow:
        // the mask stays in slot 3, View goes to slot 5 and the last command to slot 10.
        const int slot = r < 4 ? r : r + 1;
        const int x = f.hd(7) + slot * buttonWidth;
        c[kLocalChangeDir + r] = {x, localRowY, buttonWidth, f.rowHeight()};
        c[kRemoteChangeDir + r] = {x, remoteRowY, buttonWidth, f.rowHeight()};
    }
    c[kSendArrow] = {f.hd(7) + 4 * buttonWidth, localRowY, buttonWidth, f.rowHeight()};
    c[kReceiveArrow] = {f.hd(7) + 4 * buttonWidth, remoteRowY, buttonWidth, f.rowHeight()};
    out.sendArrowText = "Send";
    out.receiveArrowText = "Receive";

    out.localCaption = {f.hd(7), localTop - f.rowHeight()};
    out.remoteCaption = {f.hd(7), remoteTop - f.rowHeight()};
    // The frame edges and the split grip keep their zero defaults in this arrangement, so this
    // flag is what tells them apart from real positions.
    out.hasPanelFrames = false;
}

} // namespace

// Later steps depend on earlier ones: the units fix the offset, the offset and units fix the split
// limits, and the arrangement functions read the splits back from out.
MainLayout ComputeLayout(const LayoutInput &input)
{
    MainLayout out;
    const int w = std::clamp(input.clientWidth, 200, kMaxClientSize);
    const int h = std::clamp(input.clientHeight, 100, kMaxClientSize);
    const BaseUnits units = ShrinkBaseUnits(w, h, input.baseX, input.baseY);
    // With the session buttons on top everything else moves down by 12 vertical units, 24 pixels
    // at a unit of 16. That clears the buttons, which start at 1 and are 20 high.
    const Frame f{w, h, units.x, units.y, input.buttonsOnTop ? (12 * units.y) / 8 : 0};

    out.baseX = units.x;
    out.layoutUnit = units.y;
    out.top = f.top;
    // Kept apart from splitY because the command columns are placed from the default height, so
    // they stay still while the user drags the horizontal split.
    out.defaultSplitY = f.top + f.vd(83);
    // Passes the width as received, not the raised w, so that a split outside a very narrow window
    // is still recognised.
    const SplitPositions splits = ClampSplits(input.clientWidth, h, units, f.top, input.splitX, input.splitY);
    out.splitX = splits.x;
    out.splitY = splits.y;

    if (input.alternate)
        LayOutAlternate(f, out);
    else
        LayOutStandard(f, out);

    // Placed the same way for both arrangements. The pixels left over from dividing by seven are
    // split between the two ends: 800 gives buttons 114 wide with 2 left over, so the first starts
    // at 1.
    for (int i = 0; i < kSessionButtonCount; ++i) {
        out.controls[kConnectButton + i] = {(w / 7) * i + (w % 7) / 2, f.top == 0 ? h - f.vd(11) : 1, w / 7,
                                            f.rowHeight()};
    }
    // Done once at the end, so the arrangement functions may let sizes go negative freely. Only
    // sizes are corrected: positions may still lie outside the window, as the pushed-off local
    // half does.
    for (Rect &r : out.controls) {
        r.w = std::max(r.w, 0);
        r.h = std::max(r.h, 0);
    }
    return out;
}

// The latest-message line need not be consulted, because the scroll bar spans both lines and its
// bottom edge gives the bottom of the area.
Edges StatusAreaFrame(const MainLayout &layout)
{
    const Rect &line = layout.controls[kStatusPrevious];
    const Rect &bar = layout.controls[kStatusScrollBar];
    return {line.x - 5, line.y - 2, bar.x + bar.w + 5, bar.y + bar.h + 2};
}

// Only tests; the history is not updated here, so the caller has to record the new size itself. A
// change in just one dimension counts as a change.
bool IsSizeChangeIgnored(const SizeHistory &history, int newWidth, int newHeight, bool minimized,
                         bool relayoutInProgress)
{
    return (newWidth == history.lastWidth && newHeight == history.lastHeight) || minimized || relayoutInProgress;
}

// Works from the size at which the split was chosen rather than from the last result, so rounding
// does not build up over many resizes. A split of 300 chosen at 800 becomes (360000 + 400) / 800 =
// 450 at a width of 1200.
int ScaledSplitX(const SplitAnchor &anchor, int newWidth)
{
    if (anchor.split <= 1 || anchor.size <= 0)
        return anchor.split;
    // The product can exceed 32 bits, hence the wide type. Adding half the divisor rounds to the
    // nearest pixel.
    const int64_t scaled = (static_cast<int64_t>(anchor.split) * std::clamp(newWidth, 0, kMaxClientSize) +
                            anchor.size / 2) / anchor.size;
    // The lower limit is 2 because 0 and 1 have meanings of their own; a split scaled down in a
    // tiny window must not turn into the default or the pushed-off state.
    return static_cast<int>(std::clamp<int64_t>(scaled, 2, kMaxClientSize));
}

// Only the distance below the lists' top is scaled, since the bands above and below the lists keep
// their height. With a unit of 16 and no offset, a split of 166 chosen at 600 has 104 of 446
// pixels; at 800 the span is 646, giving 62 + 151 = 213.
int ScaledSplitY(const SplitAnchor &anchor, int newHeight, int baseY, int top)
{
    if (anchor.split <= 1 || anchor.size <= 0)
        return anchor.split;
    const int by = std::clamp(baseY, 1, kMaxBaseUnit);
    const int lead = std::clamp(top, 0, kMaxClientSize) + (31 * by) / 8; // the lists' top
    // The offset counts positively in lead and negatively here because the whole arrangement
    // shifts down by it, so the span between the two does not depend on it.
    const int tail = (46 * by) / 8 - std::clamp(top, 0, kMaxClientSize); // below the file lists
    const int64_t oldSpan = static_cast<int64_t>(anchor.size) - lead - tail;
    const int64_t newSpan = static_cast<int64_t>(std::clamp(newHeight, 0, kMaxClientSize)) - lead - tail;
    // A window too low to hold any lists has no share to scale. Returning the split unchanged also
    // avoids dividing by zero.
    if (oldSpan <= 0 || newSpan <= 0)
        return anchor.split;
    const int64_t scaled = lead + ((anchor.split - lead) * newSpan + oldSpan / 2) / oldSpan;
    return static_cast<int>(std::clamp<int64_t>(scaled, 2, kMaxClientSize));
}

std::vector<ButtonEnable> LocalDirectoryButtonStates()
{
    return {{kLocalRemoveDir, true}};
}

// Removing and making directories need both a connection and the matching server feature, while
// changing directory needs the connection alone.
std::vector<ButtonEnable> RemoteDirectoryButtonStates(bool connected, const ServerFeatures &features)
{
    return {
        {kRemoteRemoveDir, connected && features.rmdEnabled},
        {kRemoteChangeDir, connected},
        {kRemoteMakeDir, connected && features.mkdEnabled},
    };
}

// View, Exec and ReName act on exactly one file, so they are off for none and for several. Delete
// accepts any number above zero.
std::vector<ButtonEnable> LocalFileButtonStates(int selectedLocalFiles)
{
    const bool one = selectedLocalFiles == 1;
    return {
        {kLocalView, one},
        {kLocalExec, one},
        {kLocalRename, one},
        {kLocalDelete, selectedLocalFiles > 0},
    };
}

// The selection count governs View, Exec, Delete and ReName, the last two also needing their
// server feature. The arrows, the refresh and the directory information follow the connection
// alone, whatever is selected.
std::vector<ButtonEnable> RemoteFileButtonStates(int selectedRemoteFiles, bool connected,
                                                 const ServerFeatures &features)
{
    const bool one = selectedRemoteFiles == 1;
    return {
        {kRemoteView, one},
        {kRemoteDelete, selectedRemoteFiles > 0 && features.deleteEnabled},
        {kRemoteRename, one && features.renameEnabled},
        {kSendArrow, connected},
        {kReceiveArrow, connected},
        {kRemoteExec, one},
        {kRemoteRefresh, connected},
        {kRemoteDirInfo, connected},
    };
}

// Joins the four partial lists into 16 entries. No row occurs in more than one part, so the order
// in which they are applied makes no difference.
std::vector<ButtonEnable> ComputeButtonStates(int selectedLocalFiles, int selectedRemoteFiles, bool connected,
                                              const ServerFeatures &features)
{
    std::vector<ButtonEnable> states = LocalDirectoryButtonStates();
    for (auto part : {RemoteDirectoryButtonStates(connected, features), LocalFileButtonStates(selectedLocalFiles),
                      RemoteFileButtonStates(selectedRemoteFiles, connected, features)})
        states.insert(states.end(), part.begin(), part.end());
    return states;
}

} // namespace mainlayout
