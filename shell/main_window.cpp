#include "shell/window_session.h"
#include "shell/main_window.h"

#include "dialogs/list_fonts.h"
#include "dialogs/options_dialogs.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "engine/control.h"
#include "engine/logon.h"
#include "engine/host_types.h"
#include "platform/terminal_text.h"
#include "platform/ui/controls_extra.h"
#include "shell/command_line_transfer.h"
#include "dialogs/dialog_helpers.h"
#include "shell/log_window.h"
#include "shell/main_commands.h"
#include "shell/side_access.h"
#include "log/message_log.h"

#include <algorithm>
#include <cstdio>

using namespace mainlayout;

int SplitX = 0;
int SplitY = 0;
bool connectedOnce = false;
std::array<LiveControl, kMainControlCount> liveControls;
MainWindowHooks mainWindowHooks;
int commandLineExitStatus = 0;

namespace {

constexpr const char *kTitle = "Tessivane";
constexpr const char *kLocalCaption = ">PiRATE Sys<";
constexpr const char *kRemoteCaption = ">WaReZz SiTE<";
// Selections beyond this many are not counted.
constexpr size_t kMaxSelectionFetch = 1024;

struct DragState {
    bool vertical = false;   // dragging the split between the local and the remote half
    bool horizontal = false; // dragging the split between directory and file lists
    bool bandDrawn = false;
    ::Rect band;
    int grabOffset = 0; // where in the grip the mouse took it: the split does not jump to the mouse
};

// The main window's own state between messages.
struct MainWindowState {
    ::Point baseUnits;         // dialog base units at start, before any shrinking
    mainlayout::MainLayout layout;
    mainlayout::SizeHistory sizes;
    // The splits as the user chose them, each with the size it was chosen
    // at, and as the last layout left them: a split that differs from the
    // latter was set since (a drag, a stored placement) and is anchored anew.
    mainlayout::SplitAnchor anchorX, anchorY;
    ::Point laidOutSplits;
    bool relayoutInProgress = false;
    DragState drag;
    ::Point lastMouse;         // as the split handlers last saw it
    mainlayout::Edges statusArea;
};
MainWindowState state;

ControlClass ClassOf(const char *name)
{
    const std::string_view n(name);
    if (n == "COMBOBOX")
        return ControlClass::ComboBox;
    if (n == "STATIC")
        return ControlClass::Static;
    if (n == "SCROLLBAR")
        return ControlClass::ScrollBar;
    if (n == "LISTBOX")
        return ControlClass::ListBox;
    if (n == "EDIT")
        return ControlClass::Edit;
    return ControlClass::Button;
}

// The table's window styles in the layer's terms.
uint32_t LayerStyleOf(const ControlDescriptor &row, bool sortRemote)
{
    const uint32_t s = row.style;
    uint32_t out = 0;
    if (s & kStyleTabStop)
        out |= ctlstyle::kTabStop;
    if (s & kStyleBorder)
        out |= ctlstyle::kBorder;
    const std::string_view cls(row.className);
    if (cls == "LISTBOX") {
        if ((s & kListSort) || (sortRemote && row.controlId == kIdRemoteFileList))
            out |= ctlstyle::kSorted;
        if (s & kListExtendedSel)
            out |= ctlstyle::kMultiSelect;
        if (s & kStyleHScroll)
            out |= ctlstyle::kHScroll;
    } else if (cls == "COMBOBOX") {
        out |= ctlstyle::kSorted; // a drop-down list: nothing typed
    } else if (cls == "STATIC") {
        out |= ctlstyle::kSingleLine;
        if (s & kStaticRight)
            out |= ctlstyle::kRightAlign;
    } else if (cls == "BUTTON") {
        if ((s & 0x0F) == kButtonRadio)
            out |= ctlstyle::kRadioButton;
        else if ((s & 0x0F) == kButtonCheckBox)
            out |= ctlstyle::kCheckBox;
    } else if (cls == "EDIT") {
        if (s & kEditAutoHScroll)
            out |= ctlstyle::kAutoHScroll;
    }
    return out;
}

::Rect ToLayer(const mainlayout::Rect &r) { return {r.x, r.y, r.w, r.h}; }

// A closed drop-down is one field high; in the alternate arrangement it has
// only 14 vertical units above the lists.
mainlayout::Rect PlacedRect(int row, const mainlayout::Rect &r)
{
    mainlayout::Rect placed = r;
    if (row == kLocalDirHistory || row == kRemoteDirHistory)
        placed.h = std::min(r.h, (14 * state.layout.layoutUnit) / 8);
    return placed;
}

void ComputeMainLayout(WindowHandle window)
{
    const ::Rect client = GetClientRect(window);
    mainlayout::LayoutInput in;
    in.clientWidth = client.width;
    in.clientHeight = client.height;
    in.baseX = state.baseUnits.x;
    in.baseY = state.baseUnits.y;
    in.splitX = SplitX;
    in.splitY = SplitY;
    in.alternate = programSettings.alternateLayout;
    in.buttonsOnTop = programSettings.buttonsOnTop;
    state.layout = ComputeLayout(in);
    SplitX = state.layout.splitX;
    SplitY = state.layout.splitY;
    state.laidOutSplits = {SplitX, SplitY};
    layoutUnit = state.layout.layoutUnit;
    for (int row = 0; row < kMainControlCount; ++row)
        liveControls[row].rect = PlacedRect(row, state.layout.controls[row]);
}

WindowHandle CreateRow(WindowHandle window, int row)
{
    const ControlDescriptor &d = MainControlTable[row];
    WindowHandle control = CreateControl(window, ClassOf(d.className), d.controlId, d.text,
                                         LayerStyleOf(d, programSettings.sortRemoteList),
                                         ToLayer(liveControls[row].rect));
    if (control && mainWindowHooks.controlProc)
        SetControlProc(control, mainWindowHooks.controlProc);
    return control;
}

void SetStatusLineText(StatusLine line, const std::string &text, bool repaintNow)
{
    // Posted, not waited for: a worker (a queue has several) that logs must
    // never wait for a GUI thread that may itself be waiting for it.
    CallOnGuiThreadNoWait([line, text, repaintNow] {
        const int row = line == StatusLine::Upper ? kStatusPrevious : kStatusLatest;
        WindowHandle control = liveControls[row].window;
        if (!control)
            return;
        SetControlText(control, text);
        if (repaintNow)
            RepaintNow(control);
    });
}

void AddSystemMenuItems(WindowHandle window)
{
    AddSystemMenuItem(window, 0, "");
    AddSystemMenuItem(window, kCmdAbout, "About...");
    AddSystemMenuItem(window, kCmdShowLog, "Show log...");
}

void Apply(const std::vector<ButtonEnable> &states)
{
    for (const ButtonEnable &b : states)
        if (WindowHandle control = liveControls[b.row].window)
            EnableControl(control, b.enabled);
}

int SelectedCount(int row)
{
    WindowHandle list = liveControls[row].window;
    return list ? static_cast<int>(GetSelectedItems(list, kMaxSelectionFetch).size()) : 0;
}

// Colours of the 3D edges, from the button face.
Color Highlight() { return {255, 255, 255}; }
Color Shadow()
{
    const Color face = SystemButtonFaceColor();
    return {static_cast<uint8_t>(face.red / 2), static_cast<uint8_t>(face.green / 2),
            static_cast<uint8_t>(face.blue / 2)};
}

void DrawEdges(WindowHandle window, const mainlayout::Edges &e, Color topLeft, Color bottomRight)
{
    PaintLine(window, {e.left, e.bottom}, {e.left, e.top}, topLeft);
    PaintLine(window, {e.left, e.top}, {e.right, e.top}, topLeft);
    PaintLine(window, {e.right, e.top}, {e.right, e.bottom}, bottomRight);
    PaintLine(window, {e.right, e.bottom}, {e.left, e.bottom}, bottomRight);
}

mainlayout::Edges Grown(const mainlayout::Edges &e, int by)
{
    return {e.left - by, e.top - by, e.right + by, e.bottom + by};
}

void DrawSunkenBorder(WindowHandle window, WindowHandle control)
{
    if (!control || !IsControlVisible(control))
        return;
    const ::Rect r = GetControlRect(control);
    const mainlayout::Edges inner{r.x, r.y, r.x + r.width - 1, r.y + r.height - 1};
    DrawEdges(window, Grown(inner, 1), Shadow(), Highlight());
    DrawEdges(window, Grown(inner, 2), Shadow(), Highlight());
}

// The label font, made smaller when the caption has only so much room (0: any).
FontChoice CaptionFont(const FontChoice &labelFont, const char *text, int room)
{
    if (room <= 0 || MeasureText(labelFont, text) <= room)
        return labelFont;
    FontChoice font = labelFont;
    font.applicationFont = false;
    font.stock = StockFont::None;
    font.height = std::max(layoutUnit - 4, 6);
    while (font.height > 6 && MeasureText(font, text) > room)
        --font.height;
    return font;
}

// The column of arrows between the two frames is the split's grip.
bool InVerticalSplitZone(int x, int y)
{
    const mainlayout::Edges &grip = state.layout.splitGrip;
    return state.layout.hasPanelFrames && grip.left <= x && x <= grip.right && grip.top <= y && y <= grip.bottom;
}
bool InHorizontalSplitZone(int y) { return SplitY - 5 < y && y < SplitY + 5; }

// The band for a split at the mouse: three pixels across the whole client area.
::Rect BandAt(WindowHandle window, int x, int y)
{
    const ::Rect client = GetClientRect(window);
    if (state.drag.vertical)
        return {x - 1, 0, 3, client.height};
    return {0, y - 1, client.width, 3};
}

// Mouse coordinates are the two 16-bit halves of the message, taken unsigned:
// a position left of or above the window reads as a large number.
int Unsigned16(int v) { return static_cast<int>(static_cast<unsigned>(v) & 0xFFFFu); }

// A split set since the last layout becomes the one kept across size changes.
void AnchorChangedSplits(int width, int height)
{
    if (SplitX != state.laidOutSplits.x)
        state.anchorX = {SplitX, width};
    if (SplitY != state.laidOutSplits.y)
        state.anchorY = {SplitY, height};
}

// The window's size, place and splits, written as "Save Win Loc" writes them.
// Only a window a person saw: a command-line transfer's minimised one, or one
// with no display, says nothing about where the user wants it.
void KeepPlacementAtExit(WindowHandle window)
{
    if (IsUnattended() || !IsVisible(window) || IsMinimized(window))
        return;
    programSettings.windowPlacement = CurrentMainWindowPlacement(window);
    SaveMainWindowLocation();
}

void CloseMainWindow(WindowHandle window)
{
    // First, while a transfer may still hold the connection and the window is whole.
    if (mainWindowHooks.closing)
        mainWindowHooks.closing(window);
    KeepPlacementAtExit(window);
    CloseSession(windowSession, SessionClose::Exit);
    KillTimer(window, static_cast<int>(kReplyTimerId));
    KillTimer(window, static_cast<int>(kConnectionWatchTimerId));
    KillTimer(window, static_cast<int>(kLocalWatchTimerId));
    SetReplyTimerDriver({});
    SetMessageLogSinks({});
    CloseMessageLog();
    DestroyWindow(window);
    mainWindow = nullptr;
    liveControls = {};
    SaveSessionName();
    // A worker still running was told to stop by the hook; the flag must not outlive the window.
    if (IsTransferBusy(windowSession))
        SetTransferBusy(windowSession, 0);
    PostQuitMessage(0);
}

// What the command line's transfer and a link need of the window.
CommandLineWindow CommandLineHooks(WindowHandle window)
{
    CommandLineWindow hooks;
    hooks.showRemoteDirectory = [window] {
        // The window stays open on a live connection, which the connect button must offer to end.
        if (WindowHandle connect = liveControls[kConnectButton].window; connect && windowSession.connected)
            SetControlText(connect, kDisconnectLabel);
        if (mainWindowHooks.showRemoteDirectory)
            mainWindowHooks.showRemoteDirectory();
        UpdateButtonStates();
        PostCommand(window, kCmdUpdateModeButtons);
    };
    hooks.bringToFront = [window] {
        ShowWindow(window, ShowMode::Normal);
        RaiseWindow(window);
    };
    hooks.selectRemote = [](const std::string &name) {
        const WindowHandle list = liveControls[kRemoteFileList].window;
        const int count = list ? GetItemCount(list) : 0;
        for (int i = 0; i < count; ++i)
            if (RemoteEntryName(list, i) == name) {
                SetItemSelected(list, i, true);
                UpdateButtonStates();
                return;
            }
    };
    // Without a display the console is the only place to see what happened;
    // the log holds server replies, which must not steer the terminal.
    if (IsUnattended())
        SetConsoleEcho([](std::string_view text) {
            const std::string line = TerminalSafeText(text) + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
        });
    return hooks;
}

// The transfer named on the command line, or a link to open: the window
// closes after it unless it shows a remote directory.
void OnCommandLineRequest(WindowHandle window, const Message &m)
{
    const CommandLineWindow hooks = CommandLineHooks(window);
    const int result = m.id == kCmdOpenLink ? OpenLink(m.text, hooks) : CommandLineTransfer(m.text, hooks);
    if (result == kCommandLineStaysOpen)
        return;
    commandLineExitStatus = CommandLineExitStatus(result);
    CloseMainWindow(window);
}

intptr_t OnCommand(WindowHandle window, const Message &m)
{
    if (m.id == kCmdCommandLineTransfer || m.id == kCmdOpenLink) {
        OnCommandLineRequest(window, m);
        return 0;
    }
    if (mainWindowHooks.command && mainWindowHooks.command(window, m))
        return 0;
    switch (m.id) {
    case kIdLocalDirList: UpdateLocalDirectoryButtons(); break;
    case kIdLocalFileList: UpdateLocalFileButtons(); break;
    case kIdRemoteDirList: UpdateRemoteDirectoryButtons(); break;
    case kIdRemoteFileList: UpdateRemoteFileButtons(); break;
    case kCmdShowLog:
    case kCmdShowLogButton: OpenMessageLog(); break;
    case kCmdExit:
    case kCmdClose: CloseMainWindow(window); break;
    default: break;
    }
    return 0;
}

// A raised bar down the arrow column, ridged between the lists' top and the
// first arrow: the split between the halves shows where it can be taken.
void DrawSplitGrip(WindowHandle window, const mainlayout::MainLayout &l)
{
    const int x = (l.splitGrip.left + l.splitGrip.right + 1) / 2;
    const mainlayout::Edges bar{x - 2, l.splitGrip.top, x + 1, l.splitGrip.bottom};
    DrawEdges(window, bar, Highlight(), Shadow());
    const int middle = (l.controls[kLocalDirList].y + l.controls[kReceiveArrow].y) / 2;
    for (int ridge = -2; ridge <= 2; ++ridge) {
        const int y = middle + 4 * ridge;
        PaintLine(window, {x - 5, y}, {x + 4, y}, Highlight());
        PaintLine(window, {x - 5, y + 1}, {x + 4, y + 1}, Shadow());
    }
}

bool StrictlyInside(const mainlayout::Edges &e, int x, int y)
{
    return x > e.left && x < e.right && y > e.top && y < e.bottom;
}

} // namespace

std::vector<Accelerator> MainAccelerators()
{
    // Alt+U is the letter QUiT underlines: a key of the table's own, not left
    // to the toolkit's mnemonic, which a desktop may turn off.
    return {
        {'<', false, 940},  {'>', false, 939},  {'A', true, 9037}, {'C', true, 9000}, {'H', true, 9041},
        {'L', true, 9047}, {'N', true, 9033}, {'O', true, 5130}, {'R', true, 940},  {'S', true, 939},
        {'U', true, 9042}, {'X', true, 9042},
    };
}

void ResetMainWindowState()
{
    state = MainWindowState{};
    liveControls = {};
    connectedOnce = false;
    // Splits belong to the window they were dragged in.
    SplitX = SplitY = 0;
}

WindowHandle CreateMainWindow(const ::Rect &placement)
{
    WindowHandle window = CreateTopWindow(kTitle, placement, WndProc);
    if (window) {
        SetWindowTitle(window, kTitle);
        SetAccelerators(window, MainAccelerators());
    }
    return window;
}

void CreateMainControls(WindowHandle window)
{
    mainWindow = window;
    if (state.baseUnits.x <= 0 || state.baseUnits.y <= 0)
        state.baseUnits = DialogBaseUnits();
    const mainlayout::Size minimum = MinimumClientSize(state.baseUnits.x, state.baseUnits.y);
    SetMinimumClientSize(window, minimum.w, minimum.h);
    const ::Rect outer = GetClientRect(window);
    state.sizes.lastWidth = outer.width;
    state.sizes.lastHeight = outer.height;
    // The stored splits belong to the stored size, which the window has now.
    state.anchorX = {SplitX, outer.width};
    state.anchorY = {SplitY, outer.height};
    state.laidOutSplits = {SplitX, SplitY};
    programSettings.sortRemoteList = ReadConfigInt(inikey::SortList, programSettings.sortRemoteList ? 1 : 0) != 0;
    ComputeMainLayout(window);
    for (int row = 0; row < kMainControlCount; ++row)
        liveControls[row].window = CreateRow(window, row);

    MessageLogSinks sinks;
    sinks.setStatusLine = SetStatusLineText;
    sinks.appendToLogWindow = LogWindowSink();
    SetMessageLogSinks(std::move(sinks));

    if (WindowHandle mask = liveControls[kLocalMask].window)
        SetControlText(mask, "*.*");
    if (WindowHandle mask = liveControls[kRemoteMask].window)
        SetControlText(mask, "");
    if (WindowHandle arrow = liveControls[kSendArrow].window)
        SetControlText(arrow, state.layout.sendArrowText);
    if (WindowHandle arrow = liveControls[kReceiveArrow].window)
        SetControlText(arrow, state.layout.receiveArrowText);
    AddSystemMenuItems(window);
    if (mainWindowHooks.showLocalDirectory)
        mainWindowHooks.showLocalDirectory();
    UpdateButtonStates();
    if (WindowHandle connect = liveControls[kConnectButton].window)
        SetFocus(connect);
}

namespace {

// The controls moved to a fresh layout at the splits as they are.
void MoveControlsToLayout(WindowHandle window)
{
    ComputeMainLayout(window);
    for (int row = 0; row < kMainControlCount; ++row)
        if (WindowHandle control = liveControls[row].window)
            MoveWindow(control, ToLayer(liveControls[row].rect));
    if (WindowHandle arrow = liveControls[kSendArrow].window)
        SetControlText(arrow, state.layout.sendArrowText);
    if (WindowHandle arrow = liveControls[kReceiveArrow].window)
        SetControlText(arrow, state.layout.receiveArrowText);
    InvalidateWindow(window);
}

} // namespace

void RelayoutMainWindow(WindowHandle window)
{
    const ::Rect client = GetClientRect(window);
    const ::Point asked{SplitX, SplitY};
    const bool newX = SplitX != state.laidOutSplits.x, newY = SplitY != state.laidOutSplits.y;
    MoveControlsToLayout(window);
    // Anchored where the layout put them: a split dragged past an edge stays at that edge.
    if (newX)
        state.anchorX = {asked.x == 0 ? 0 : SplitX, client.width};
    if (newY)
        state.anchorY = {asked.y == 0 ? 0 : SplitY, client.height};
}

void OnMainWindowSize(WindowHandle window, bool minimized, int width, int height)
{
    if (window != mainWindow ||
        IsSizeChangeIgnored(state.sizes, width, height, minimized, state.relayoutInProgress))
        return;
    AnchorChangedSplits(state.sizes.lastWidth, state.sizes.lastHeight);
    // Each split keeps its share of the window; a default one stays the default.
    SplitX = ScaledSplitX(state.anchorX, width);
    SplitY = ScaledSplitY(state.anchorY, height, state.baseUnits.y, state.layout.top);
    state.sizes.lastWidth = width;
    state.sizes.lastHeight = height;
    state.relayoutInProgress = true;
    MoveControlsToLayout(window);
    state.relayoutInProgress = false;
}

void RelayoutForNewArrangement(WindowHandle window)
{
    if (!window)
        return;
    ShowWindow(window, ShowMode::Hidden);
    // Splits chosen for the other arrangement mean nothing in this one.
    SplitX = SplitY = 0;
    state.anchorX = state.anchorY = {};
    // A last seen size no window has: the size change below is not ignored.
    state.sizes.lastWidth = 10;
    state.sizes.lastHeight = 10;
    OnMainWindowSize(window, false, 0, 0);
    ShowWindow(window, ShowMode::Normal);
    // Hidden, the window may not have told its size again: lay it out at its real size.
    const ::Rect client = GetClientRect(window);
    OnMainWindowSize(window, false, client.width, client.height);
}

WindowPlacement CurrentMainWindowPlacement(WindowHandle window)
{
    WindowPlacement placement = programSettings.windowPlacement;
    if (window) {
        const ::Rect r = GetWindowRect(window);
        placement.left = r.x;
        placement.top = r.y;
        placement.width = r.width;
        placement.height = r.height;
        placement.maximized = IsMaximized(window);
    }
    placement.splitX = SplitX;
    placement.splitY = SplitY;
    return placement;
}

void RecreateRemoteFileList()
{
    if (!mainWindow)
        return;
    if (WindowHandle old = liveControls[kRemoteFileList].window)
        DestroyControl(old);
    liveControls[kRemoteFileList].window = CreateRow(mainWindow, kRemoteFileList);
    ApplyListFont();
    UpdateRemoteFileButtons();
    InvalidateWindow(mainWindow);
}

void PaintMainWindow(WindowHandle window)
{
    if (state.relayoutInProgress)
        return;
    const mainlayout::MainLayout &l = state.layout;
    if (!programSettings.alternateLayout && l.hasPanelFrames) {
        for (const mainlayout::Edges &frame : {l.localFrame, l.remoteFrame}) {
            DrawEdges(window, frame, Highlight(), Shadow());
            DrawEdges(window, Grown(frame, 1), Shadow(), Highlight());
        }
    }
    DrawContext dc;
    SelectScaledFont(dc);
    const Color face = SystemButtonFaceColor();
    // In the alternate arrangement the caption stands left of the drop-down.
    const int room = programSettings.alternateLayout ? l.controls[kLocalDirHistory].x - l.localCaption.x - 2 : 0;
    for (auto [at, text] : {std::pair{l.localCaption, kLocalCaption}, std::pair{l.remoteCaption, kRemoteCaption}})
        PaintText(window, {at.x, at.y}, text, CaptionFont(dc.font, text, room), face);
    for (int row : {kLocalDirHistory, kRemoteDirHistory, kLocalDirList, kLocalFileList, kRemoteDirList,
                    kRemoteFileList})
        DrawSunkenBorder(window, liveControls[row].window);
    if (!programSettings.alternateLayout && l.hasPanelFrames)
        DrawSplitGrip(window, l);
    state.statusArea = StatusAreaFrame(l);
    DrawEdges(window, state.statusArea, Shadow(), Highlight());
    DrawEdges(window, Grown(state.statusArea, 1), Highlight(), Shadow());
}

void OnSplitButtonDown(WindowHandle window, int x, int y)
{
    x = Unsigned16(x);
    y = Unsigned16(y);
    state.lastMouse = {x, y};
    if (programSettings.alternateLayout)
        return;
    if (InVerticalSplitZone(x, y)) {
        state.drag.vertical = true;
        state.drag.grabOffset = x - SplitX;
    } else if (InHorizontalSplitZone(y)) {
        state.drag.horizontal = true;
        state.drag.grabOffset = 0;
    } else {
        return;
    }
    CaptureMouse(window, true);
    state.drag.band = BandAt(window, x - state.drag.grabOffset, y);
    InvertBand(window, state.drag.band);
    state.drag.bandDrawn = true;
}

void OnSplitMouseMove(WindowHandle window, int x, int y)
{
    x = Unsigned16(x);
    y = Unsigned16(y);
    state.lastMouse = {x, y};
    if (!state.drag.vertical && !state.drag.horizontal)
        return;
    if (state.drag.bandDrawn)
        InvertBand(window, state.drag.band);
    state.drag.band = BandAt(window, x - state.drag.grabOffset, y);
    InvertBand(window, state.drag.band);
    state.drag.bandDrawn = true;
}

void OnSplitButtonUp(WindowHandle window, int x, int y)
{
    x = Unsigned16(x);
    y = Unsigned16(y);
    state.lastMouse = {x, y};
    if (!state.drag.vertical && !state.drag.horizontal)
        return;
    CaptureMouse(window, false);
    if (state.drag.bandDrawn)
        InvertBand(window, state.drag.band);
    state.drag.bandDrawn = false;
    // Released at the very left, the grip's offset would take the split
    // below 1, which means the default: the mouse's own place is taken.
    if (state.drag.vertical)
        SplitX = x >= state.drag.grabOffset ? x - state.drag.grabOffset : x;
    else
        SplitY = y;
    state.drag.vertical = state.drag.horizontal = false;
    RelayoutMainWindow(window);
}

bool OnMainWindowSetCursor(WindowHandle window)
{
    if (windowSession.commandDepth > 0 && !IsTransferBusy(windowSession)) {
        SetWindowCursor(window, CursorShape::Busy);
        return true;
    }
    if (programSettings.alternateLayout)
        return false;
    if (InVerticalSplitZone(state.lastMouse.x, state.lastMouse.y)) {
        SetWindowCursor(window, CursorShape::SplitHorizontal);
        return true;
    }
    if (InHorizontalSplitZone(state.lastMouse.y)) {
        SetWindowCursor(window, CursorShape::SplitVertical);
        return true;
    }
    return false;
}

void UpdateLocalDirectoryButtons() { Apply(LocalDirectoryButtonStates()); }

// A session the server ended keeps the remote commands: the first one offers
// to log on again.
bool RemoteCommandsOffered() { return windowSession.connected != 0 || SessionMayComeBack(); }

void UpdateRemoteDirectoryButtons() { Apply(RemoteDirectoryButtonStates(RemoteCommandsOffered(), windowSession.features)); }

void UpdateLocalFileButtons() { Apply(LocalFileButtonStates(SelectedCount(kLocalFileList))); }

void UpdateRemoteFileButtons()
{
    Apply(RemoteFileButtonStates(SelectedCount(kRemoteFileList), RemoteCommandsOffered(), windowSession.features));
}

void UpdateButtonStates()
{
    UpdateLocalDirectoryButtons();
    UpdateRemoteDirectoryButtons();
    UpdateLocalFileButtons();
    UpdateRemoteFileButtons();
}

mainlayout::Edges StatusAreaRect() { return state.statusArea; }
const mainlayout::MainLayout &CurrentMainLayout() { return state.layout; }

intptr_t WndProc(WindowHandle window, const Message &m)
{
    switch (m.kind) {
    case MessageKind::Create:
        mainWindow = window;
        CreateMainControls(window);
        CreateListFonts();
        if (mainWindowHooks.showLocalDirectory)
            mainWindowHooks.showLocalDirectory();
        if (mainWindowHooks.showRemoteDirectory)
            mainWindowHooks.showRemoteDirectory();
        if (mainWindowHooks.created)
            mainWindowHooks.created(window);
        PostCommand(window, kCmdUpdateModeButtons);
        AcceptDroppedFiles(window, true);
        SetTimer(window, static_cast<int>(kConnectionWatchTimerId), kConnectionWatchMs);
        SetTimer(window, static_cast<int>(kLocalWatchTimerId), kLocalWatchMs);
        return 0;
    case MessageKind::Size: OnMainWindowSize(window, m.minimized, m.width, m.height); return 0;
    case MessageKind::Paint: PaintMainWindow(window); return 0;
    case MessageKind::Close: {
        // The close box quits as QUiT does: the commands may ask first.
        Message quit;
        quit.kind = MessageKind::Command;
        quit.id = kCmdClose;
        return OnCommand(window, quit);
    }
    case MessageKind::SetCursor: return OnMainWindowSetCursor(window) ? 1 : 0;
    case MessageKind::Key: ShowHelp(m.key == KeyCode::F2 ? 140 : 0); return 0;
    case MessageKind::Command: return OnCommand(window, m);
    case MessageKind::SysCommand:
        if (mainWindowHooks.command && mainWindowHooks.command(window, m))
            return 0;
        if (m.id == kCmdShowLog)
            OpenMessageLog();
        return 0;
    case MessageKind::VScroll: ScrollStatusLines(m.notification < 0 ? -1 : 1); return 0;
    case MessageKind::MouseDown: OnSplitButtonDown(window, m.x, m.y); return 0;
    case MessageKind::MouseMove: OnSplitMouseMove(window, m.x, m.y); return 0;
    case MessageKind::MouseUp: OnSplitButtonUp(window, m.x, m.y); return 0;
    case MessageKind::DoubleClick:
        if (StrictlyInside(state.statusArea, m.x, m.y))
            OpenMessageLog();
        return 0;
    case MessageKind::RightButtonUp:
        if (mainWindowHooks.popupMenu)
            mainWindowHooks.popupMenu(ClientToScreen(window, {m.x, m.y}));
        return 0;
    case MessageKind::Drop:
        if (mainWindowHooks.dropped)
            mainWindowHooks.dropped(m);
        return 0;
    case MessageKind::Timer:
        if (static_cast<unsigned>(m.id) == kConnectionWatchTimerId) {
            if (mainWindowHooks.watchConnection)
                mainWindowHooks.watchConnection();
            return 0;
        }
        if (static_cast<unsigned>(m.id) == kLocalWatchTimerId) {
            if (mainWindowHooks.followLocalDirectory)
                mainWindowHooks.followLocalDirectory();
            return 0;
        }
        ReplyTimerTick(static_cast<unsigned>(m.id));
        return 0;
    default: return 0;
    }
}
