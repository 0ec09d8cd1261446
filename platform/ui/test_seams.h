#pragma once
// What tests use to answer dialogs and message boxes the way a user would.
#include "platform/ui/window.h"

#include <functional>
#include <string>

// The next modal dialog or message box runs this once it is shown, with its
// handle, instead of answering itself. Actions queue up, one per dialog.
void QueueDialogAction(std::function<void(WindowHandle)> action);
void ClearDialogActions();

// A user's actions on a control of a dialog or message box.
void TypeText(WindowHandle control, std::string_view text); // keystrokes at the cursor
void ClickButton(WindowHandle control);
void ClickItem(WindowHandle list, int index, bool doubleClick = false); // a list box item, by mouse
void PressKey(WindowHandle window, KeyCode key); // to the control with the focus
void CloseWindow(WindowHandle window);            // the close box
// What the screen shows of an edit field or a combo box's entry field.
std::string DisplayedText(WindowHandle control);
WindowHandle FocusedControl(WindowHandle window);

// The anchor the help window shows ("" for its beginning), and its file;
// empty file when no help window was opened.
std::string HelpWindowFile();
std::string HelpWindowAnchor();

// A PNG picture of the window as the screen shows it.
bool SaveScreenshot(WindowHandle window, const std::string &pngPath);
