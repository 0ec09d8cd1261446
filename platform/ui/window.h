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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Window;
using WindowHandle = Window *;

enum class ControlClass { Dialog, Static, Button, Edit, ListBox, ComboBox };

// Style bits of controls, as a dialog template gives them.
namespace ctlstyle {
inline constexpr uint32_t kDefaultButton = 1u << 0; // the button Enter presses
inline constexpr uint32_t kPassword = 1u << 1;      // edit shows placeholder characters
inline constexpr uint32_t kAutoHScroll = 1u << 2;   // edit/combo scrolls instead of stopping at the border
inline constexpr uint32_t kSorted = 1u << 3;        // list/combo keeps its items sorted
inline constexpr uint32_t kDropDown = 1u << 4;      // combo: editable entry field with a drop-down list
inline constexpr uint32_t kTabStop = 1u << 5;
} // namespace ctlstyle

// Command ids of the buttons every dialog and message box shares.
inline constexpr int kIdOkButton = 1;
inline constexpr int kIdCancelButton = 2;

// Notifications of Command messages.
inline constexpr int kNotifyClicked = 0;          // a button
inline constexpr int kNotifySelectionChanged = 1; // a list box: the user chose another item
inline constexpr int kNotifyDoubleClicked = 2;    // a list box: the user double-clicked an item

// F1 and F2 reach the procedure as Key messages; Enter and Escape press the
// default button and Cancel instead.
enum class KeyCode { F1, F2, Enter, Escape };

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
struct FontChoice {
    bool applicationFont = true;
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
};

struct Message {
    MessageKind kind = MessageKind::Init;
    int id = 0;
    int notification = 0;
    KeyCode key = KeyCode::F1;
    ControlClass controlClass = ControlClass::Dialog;
    DrawContext *dc = nullptr;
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
// How far a list box scrolls sideways: the pixel width its widest line needs.
// The scroll bar shows whenever the extent is wider than the list.
void SetHorizontalExtent(WindowHandle list, int pixels);
int GetHorizontalExtent(WindowHandle list);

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
