#pragma once
// Windows, dialogs and their controls, as the program's procedures see them.
//
// A window or control is a handle with a control id, a class, a text and a
// rectangle. The program never sees the toolkit: a window's behaviour is a
// procedure of message cases, and the layer sends it the same messages a
// user's action produces, so tests can drive a dialog exactly as a user would.
//
// Texts are bytes. Edit fields, list boxes and combo boxes keep what they hold
// in the layer's own model; the screen shows a UTF-8 reading of it, and what is
// read back is byte for byte what was put in (or what the user typed).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Window;
using WindowHandle = Window *;

enum class ControlClass { Dialog, Static, Button, Edit, ListBox, ComboBox, ScrollBar };

// Style bits of controls, as a dialog template gives them.
namespace ctlstyle {
inline constexpr uint32_t kDefaultButton = 1u << 0; // the button Enter presses
inline constexpr uint32_t kPassword = 1u << 1;      // edit shows placeholder characters
inline constexpr uint32_t kAutoHScroll = 1u << 2;   // edit/combo scrolls instead of stopping at the border
inline constexpr uint32_t kSorted = 1u << 3;        // list/combo keeps its items sorted
inline constexpr uint32_t kDropDown = 1u << 4;      // combo: editable entry field with a drop-down list
inline constexpr uint32_t kTabStop = 1u << 5;
inline constexpr uint32_t kMultiSelect = 1u << 6;  // list: several items selected with Ctrl and Shift
inline constexpr uint32_t kHScroll = 1u << 7;      // list: horizontal scroll bar up to its extent
inline constexpr uint32_t kRightAlign = 1u << 8;   // static: text against the right edge
inline constexpr uint32_t kMultiLine = 1u << 9;    // edit: many lines, both scroll bars
inline constexpr uint32_t kReadOnly = 1u << 10;    // edit: shown, never typed into
inline constexpr uint32_t kRadioButton = 1u << 11; // button: a radio button checked by the program
inline constexpr uint32_t kCheckBox = 1u << 12;    // button: a check box checked by the program
inline constexpr uint32_t kBorder = 1u << 13;      // edit: framed
inline constexpr uint32_t kSingleLine = 1u << 14;  // static: one line, never wrapped
// Bits 15 and 16 are the group styles of controls_extra.h.
inline constexpr uint32_t kSimple = 1u << 17;      // combo: editable entry field with its list always shown under it
} // namespace ctlstyle

// Command ids of the buttons every dialog and message box shares.
inline constexpr int kIdOkButton = 1;
inline constexpr int kIdCancelButton = 2;

// Notifications of Command messages.
inline constexpr int kNotifyClicked = 0;          // a button
inline constexpr int kNotifySelectionChanged = 1; // a list box: the user chose another item
inline constexpr int kNotifyDoubleClicked = 2;    // a list box: the user double-clicked an item
inline constexpr int kNotifyAccelerator = 7;      // a key of the window's accelerators, not a click

// F1 and F2 reach the procedure as Key messages; Enter and Escape press the
// default button and Cancel instead.
enum class KeyCode { F1, F2, Enter, Escape, Tab, BackTab };

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Point {
    int x = 0, y = 0;
};

struct Color {
    uint8_t red = 0, green = 0, blue = 0;
};

// A font as a procedure chooses it: the application font, or one built from a
// height alone (negative: character height in pixels).
enum class StockFont { None, System, SystemFixed, Application, Monospace };
struct FontChoice {
    bool applicationFont = true;
    StockFont stock = StockFont::None; // a stock font; None: applicationFont or the fields below
    std::string faceName;              // a custom font's face; empty: the application font's
    int height = 0;
    int width = 0;
    int weight = 400;
    bool variablePitch = true;
};

// What a procedure chooses while a control is being coloured; the layer
// applies it to the control.
struct DrawContext {
    int logicalDpiY = 96;                // vertical pixels per logical inch, filled by the layer
    FontChoice font;                     // the font selected for the control's text
    std::optional<Color> textBackground; // behind the text; none: the control's own
    std::optional<Color> brush;          // fill of the control; none: the system's default
};

enum class MessageKind {
    Init,         // a dialog opens: its controls exist; return 0 when the procedure set the focus
    Command,      // id: control or command id; notification: what happened to it
    Key,          // key: a function key pressed anywhere in the window
    ControlColor, // id, controlClass: the control being coloured (Dialog: the background); dc
    Timer,        // id: the timer that fired
    // Top-level windows only.
    Create,        // the window exists, its controls not yet; return -1 to refuse it
    Size,          // width, height: the new client size; minimized
    Paint,         // draw with the Paint functions below, during this message only
    Close,         // the close box; the procedure destroys the window (or not)
    MouseDown,     // x, y: left button pressed over the window's own surface
    MouseMove,     // x, y
    MouseUp,       // x, y: left button released
    DoubleClick,   // x, y: left button
    RightButtonUp, // x, y: also from a control whose procedure was replaced
    SetCursor,     // return 1 when the procedure chose the cursor (SetWindowCursor)
    VScroll,       // a vertical scroll bar control: notification -1 line up, +1 line down
    Drop,          // id: the list dropped on, 0 the window's surface; notification: the list of
                   // this window the items were dragged from, 0 from another program; then text:
                   // the text/uri-list it carried, files: the local files it names
    SysCommand,    // id: an item of the window menu (AddSystemMenuItem)
    FocusLost,     // a control whose procedure was replaced lost the focus
    FocusGained,   // a control whose procedure was replaced gained the focus
};

struct Message {
    MessageKind kind = MessageKind::Init;
    int id = 0;
    int notification = 0;
    KeyCode key = KeyCode::F1;
    ControlClass controlClass = ControlClass::Dialog;
    DrawContext *dc = nullptr;
    int x = 0, y = 0;          // mouse position in client pixels
    int width = 0, height = 0; // Size
    bool minimized = false;    // Size
    std::string text;          // PostCommand's parameter
    std::vector<std::string> files; // Drop
    bool ctrl = false;  // Key: Ctrl was held
    bool shift = false; // Key: Shift was held
};

using WindowProc = intptr_t (*)(WindowHandle window, const Message &message);

// Application start. Call once, first thing; argc and argv must live as long
// as the program. Without a display (neither DISPLAY nor WAYLAND_DISPLAY, and
// no QT_QPA_PLATFORM given) the program runs on the offscreen platform, and
// every message box and prompt answers itself; so does every one when
// TESSIV_UNATTENDED=1.
void StartWindowLayer(int &argc, char **argv);

// Dialog base units in pixels: average character width and line height of the
// application font. A template's x and width are in quarters of the first,
// y and height in eighths of the second.
Point DialogBaseUnits();
Color SystemButtonFaceColor();

// Runs what is waiting: input, timers, calls carried over from worker threads.
// The GUI thread calls it while it waits for the network.
void ProcessPendingEvents();

// Top-level windows. rect is in screen pixels; proc receives Command messages
// of the window's controls and its Timer messages (it may be null).
WindowHandle CreateTopWindow(std::string_view caption, const Rect &rect, WindowProc proc = nullptr);
void DestroyWindow(WindowHandle window);
enum class ShowMode { Normal, Minimized, Hidden };
void ShowWindow(WindowHandle window, ShowMode mode);
bool IsMinimized(WindowHandle window);
bool IsVisible(WindowHandle window);
Rect GetWindowRect(WindowHandle window); // screen pixels
Rect GetClientRect(WindowHandle window); // origin 0,0
Point ClientToScreen(WindowHandle window, Point point);
Rect GetDesktopRect();
// The primary screen less its panels and docks: where a new window may open.
Rect GetAvailableScreenRect();
void MoveWindow(WindowHandle window, const Rect &rect);

// A child control; rect in the parent's client pixels. Its Command messages go
// to the parent's procedure.
WindowHandle CreateControl(WindowHandle parent, ControlClass controlClass, int id, std::string_view text,
                           uint32_t style, const Rect &rect);

// Timer messages to the window's procedure every so many milliseconds, until killed.
// Setting a running timer again restarts it with the new interval.
void SetTimer(WindowHandle window, int id, int milliseconds);
void KillTimer(WindowHandle window, int id);

// Controls by id, and their texts.
WindowHandle GetControl(WindowHandle parent, int id);
int GetControlId(WindowHandle control);
void SetControlText(WindowHandle control, std::string_view text);
// The text cut to maxBytes, never inside a UTF-8 character.
std::string GetControlText(WindowHandle control, size_t maxBytes = std::string::npos);
void LimitControlText(WindowHandle control, size_t maxCharacters);
void SelectEditText(WindowHandle control, int start, int end); // end -1: to the end
void SetFocus(WindowHandle control);

// Items of list boxes and combo boxes; index -1 means none.
int AddItem(WindowHandle control, std::string_view text); // the index it was placed at
void ClearItems(WindowHandle control);
int GetItemCount(WindowHandle control);
std::string GetItemText(WindowHandle control, int index);
void SetItemData(WindowHandle control, int index, int64_t data);
int64_t GetItemData(WindowHandle control, int index);
int FindItemExact(WindowHandle control, std::string_view text);
int FindItemPrefix(WindowHandle control, std::string_view text);
// Selects one item (and, in a combo box, shows it in the entry field).
void SelectItem(WindowHandle control, int index);
int GetSelectedItem(WindowHandle control);
// Many items at once, each with its data: appended in order, or merged into
// their sorted places when the list sorts. Far quicker than one at a time for
// the long lists a big directory gives. A sorted list loses its selection.
struct NewItem {
    std::string text;
    int64_t data = 0;
};
void AddItems(WindowHandle control, std::vector<NewItem> items);
// Whether later items of a list box go to their sorted place or to the end
// (the remote file list follows the user's choice of sorting).
void SetListSorted(WindowHandle control, bool sorted);

// Width in pixels of a text in the control's font.
int TextWidth(WindowHandle control, std::string_view text);

// True without a display, or when told to run unattended: message boxes then
// print and dialogs cancel.
bool IsUnattended();

// Modal dialogs: built from a template, run until the procedure calls
// EndDialog, whose result RunDialog returns (-1 when no dialog could be shown).
// Called from a worker thread, the dialog runs on the GUI thread while the
// worker waits; the GUI thread must be processing events then. The close box and
// Escape send Command kIdCancelButton. With nothing to ask (no display, or
// TESSIV_UNATTENDED=1) a dialog is cancelled as Escape would, unless a test
// has queued an action for it.
struct DialogTemplate;
intptr_t RunDialog(const DialogTemplate &dialog, WindowHandle owner, WindowProc proc);
void EndDialog(WindowHandle dialog, intptr_t result);

// The help window: the HTML file shown at an anchor (empty: its beginning).
void ShowHelpWindow(WindowHandle owner, const std::string &file, const std::string &anchor);
void CloseHelpWindow();

// ---- Top-level windows: the program's main loop and its own windows ----

// False when the toolkit could not be started (StartWindowLayer failed or was not called).
bool WindowLayerReady();
// Runs the loop until PostQuitMessage; returns its exit code.
int RunMessageLoop();
void PostQuitMessage(int exitCode);
// A Command message (notification 0, text as parameter) queued for the
// window's procedure; any thread may post.
void PostCommand(WindowHandle window, int id, std::string text = {});
// Runs f on the GUI thread and returns when it has run, as a cross-thread
// SendMessage does. The GUI thread itself runs it at once.
void CallOnGuiThread(const std::function<void()> &f);
// The same without waiting, as a cross-thread PostMessage: another thread's f
// is queued and runs on the GUI thread later, in the order posted; the GUI
// thread itself runs it at once.
void CallOnGuiThreadNoWait(std::function<void()> f);
// Brings a top-level window forward and gives it the keyboard focus.
void RaiseWindow(WindowHandle window);
void ShowWindowMaximized(WindowHandle window);
// The smallest client area the user can shrink a top-level window to.
void SetMinimumClientSize(WindowHandle window, int width, int height);
// A top-level window's caption; a control's text is SetControlText.
void SetWindowTitle(WindowHandle window, std::string_view title);
std::string GetWindowTitle(WindowHandle window);

// Keys handled before any control of the window sees them. key: a printable
// character (taken as typed, so '<' and '>' whatever the keyboard) or, with
// alt, a letter 'A'..'Z'.
struct Accelerator {
    char key;
    bool alt;
    int id; // sent as a Command message to the window
};
void SetAccelerators(WindowHandle window, std::vector<Accelerator> table);
// Whether Ctrl or Shift is held down now.
bool IsCtrlOrShiftHeld();

// The window menu (the system menu of other desktops): opened with Alt+Space;
// its items reach the procedure as SysCommand messages. Empty text: a separator.
void AddSystemMenuItem(WindowHandle window, int id, std::string_view text);
// A menu bar item of a top-level window; it sends a Command message.
void AddMenuItem(WindowHandle window, int id, std::string_view text);

// Drop messages for files dragged onto the window or its lists, or none.
void AcceptDroppedFiles(WindowHandle window, bool accept);
// The lists of top-level windows are drag sources: a drag carries the paths
// the hook gives for the list's selection as file URLs, for other programs
// (none: the items can only be dropped on another list of the window).
void SetDragPathsHook(std::function<std::vector<std::string>(WindowHandle list)> hook);

// Mouse capture during a drag, and the pointer's shape (until the next SetCursor).
void CaptureMouse(WindowHandle window, bool capture);
enum class CursorShape { Arrow, Busy, SplitHorizontal, SplitVertical };
void SetWindowCursor(WindowHandle window, CursorShape shape);

// Drawing, only while the window handles a Paint message; client pixels.
void PaintLine(WindowHandle window, Point from, Point to, Color color);
void PaintText(WindowHandle window, Point topLeft, std::string_view text, const FontChoice &font, Color background);
// Asks for a Paint message later, or paints at once.
void InvalidateWindow(WindowHandle window);
void RepaintNow(WindowHandle window);
// Inverts a band of the window, drawn over its controls; inverting the same
// band again erases it.
void InvertBand(WindowHandle window, const Rect &band);

// Controls: state, look and the procedure that sees their mouse and focus messages.
void EnableControl(WindowHandle control, bool enabled);
bool IsControlEnabled(WindowHandle control);
bool IsControlVisible(WindowHandle control);
Rect GetControlRect(WindowHandle control); // in the parent's client pixels
void SetControlFont(WindowHandle control, const FontChoice &font);
// Width in pixels of text in the font, as a list shows it.
int MeasureText(const FontChoice &font, std::string_view text);
// The control's RightButtonUp, DoubleClick, FocusLost and Key messages go to
// proc first; a non-zero result keeps them from the control. Key messages
// here are F1, Tab, BackTab and Enter; a Tab whose press was kept from the
// control has its release kept too.
void SetControlProc(WindowHandle control, WindowProc proc);
void DestroyControl(WindowHandle control);

// Several selected items (kMultiSelect lists): indices in list order, at most max.
std::vector<int> GetSelectedItems(WindowHandle list, size_t max);
void SetItemSelected(WindowHandle list, int index, bool selected);
int GetCaretItem(WindowHandle list); // the item with the focus rectangle, -1 none
// The item shown first at the top of a list (-1 when empty), and scrolling a
// list so that an item is shown first (as far as the list can scroll).
int GetTopItem(WindowHandle list);
void SetTopItem(WindowHandle list, int index);
// How wide a list's lines may be before it scrolls sideways, in pixels.
void SetHorizontalExtent(WindowHandle list, int pixels);
int GetHorizontalExtent(WindowHandle list);

// Multi-line edit fields: text added at the end, the view following it.
void AppendEditText(WindowHandle edit, std::string_view text);
