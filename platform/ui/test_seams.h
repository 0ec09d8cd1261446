#pragma once
// What tests use to answer dialogs and message boxes the way a user would.
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The next modal dialog or message box runs this once it is shown, with its
// handle, instead of answering itself. Actions queue up, one per dialog.
void QueueDialogAction(std::function<void(WindowHandle)> action);
void ClearDialogActions();

// While set, IsUnattended() answers false, as with a display and a person at
// it, so that the program's own choices for that case can be tested offscreen.
// Message boxes and dialogs still answer themselves: nothing waits.
void PretendAttendedForTesting(bool attended);

// A user's actions on a control of a dialog or message box.
void TypeText(WindowHandle control, std::string_view text); // keystrokes at the cursor
void ClickButton(WindowHandle control);
MessageIcon MessageBoxIcon(WindowHandle box); // the icon of a message box a queued action was given
void ClickItem(WindowHandle list, int index, bool doubleClick = false); // a list box item (or a simple combo's), by mouse
// A simple combo: its list is shown under the entry field, not only when dropped down.
bool ComboListAlwaysShown(WindowHandle combo);
bool ListShownActive(WindowHandle list); // as SetListActive last told it
void PressKey(WindowHandle window, KeyCode key, bool ctrl = false); // to the control with the focus
void CloseWindow(WindowHandle window);            // the close box
// What the screen shows of an edit field, a combo box's entry field, a label
// or a message box's text (text read as rich text: what its markup renders).
std::string DisplayedText(WindowHandle control);
WindowHandle FocusedControl(WindowHandle window);

// The anchor the help window shows ("" for its beginning), and its file;
// empty file when no help window was opened.
std::string HelpWindowFile();
std::string HelpWindowAnchor();
bool HelpWindowShown();
void PressKeyInHelpWindow(KeyCode key); // to the help window's focus (Escape, Enter, F1)

// A multi-line edit field: the length of its selection, and whether its last
// or first line is in view.
int EditSelectionLength(WindowHandle edit);
bool EditShowsItsEnd(WindowHandle edit);
bool EditShowsItsStart(WindowHandle edit);

// What the toolkit warned about since the start or the last clear.
std::vector<std::string> ToolkitWarnings();
void ClearToolkitWarnings();

// A PNG picture of the window as the screen shows it.
bool SaveScreenshot(WindowHandle window, const std::string &pngPath);

// Top-level windows of the program's own.
void ChooseSystemMenuItem(WindowHandle window, int id);
void ChooseMenuItem(WindowHandle window, int id); // the menu bar
std::vector<std::string> SystemMenuTexts(WindowHandle window); // separators as ""
std::vector<std::string> MenuBarTexts(WindowHandle window);
enum class MouseAction { Press, Move, Release, DoubleClick, RightRelease };
void MouseOnWindow(WindowHandle window, MouseAction action, Point at); // over the window's own surface
// An accelerator key typed to the control with the focus: a character, or Alt and a letter.
void TypeAccelerator(WindowHandle window, char key, bool alt);
// A key as the keyboard sends it to the window: through the toolkit's whole
// path, so accelerators, a button's underlined letter and the keyboard state
// (IsCtrlOrShiftHeld) all see it. key: a printable character, or with alt a
// letter; shift: Shift is pressed first and let go after.
void TypeKey(WindowHandle window, char key, bool alt, bool shift = false);
// Ctrl and Shift pressed (true) or let go, as the keyboard state reads them.
void HoldModifierKeys(WindowHandle window, bool ctrl, bool shift, bool down);
// The control as the screen shows it now, pixel by pixel (0xAARRGGBB, rows top down).
std::vector<uint32_t> ControlPixels(WindowHandle control);
// Clicks the first item, then Ctrl+clicks the others.
void ClickItems(WindowHandle list, const std::vector<int> &indices);
void DropFiles(WindowHandle window, const std::vector<std::string> &paths);
// Drags and drops as the toolkit delivers them; the Drop message reaches the
// procedure once events are processed. True when the target took the drop.
// What a drag out of the list offers other programs as text/uri-list.
std::string DraggedUriList(WindowHandle list);
// The list's selection dragged onto a control (or the surface) of its window.
bool DragItems(WindowHandle from, WindowHandle onto);
// A press on the item and a move past the drag distance, as a user begins a
// drag; where it ends is the platform's (offscreen: nowhere).
void PressAndDragItem(WindowHandle list, int index);
// A text/uri-list from another program dropped on a list or a window's surface.
bool DropUriList(WindowHandle onto, const std::string &uriList);
bool IsBandShown(WindowHandle window);
