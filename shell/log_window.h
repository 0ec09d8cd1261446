#pragma once
// The Message Log window: every message whole, in a read-only text, with the
// menu items "&Close" and "&Save". Opened from the main window; the history
// it starts with is MessageHistory.
#include "platform/ui/window.h"

#include <functional>
#include <string_view>

inline constexpr int kLogEditId = 5554;
inline constexpr int kLogMenuClose = 5555;
inline constexpr int kLogMenuSave = 5556;

// The open log window and its text, or null while closed.
extern WindowHandle logWindow;
extern WindowHandle logEdit;

// Opens the window under the main window, or brings it forward when open.
void OpenMessageLog();
// Closes it, as its close box does; nothing when it is not open.
void CloseMessageLog();
// Asks for a file name (starting from the last prompt answer) and writes the
// message history to it; nothing happens when the prompt is cancelled.
void SaveMessageLog();
// Appends text and a line end to the log's text.
void AppendToLogWindow(WindowHandle edit, std::string_view text);
// The sink that feeds the open window from any thread (empty while closed).
std::function<void(std::string_view)> LogWindowSink();

intptr_t StatusWndProc(WindowHandle window, const Message &message);
intptr_t ListProc(WindowHandle edit, const Message &message);
