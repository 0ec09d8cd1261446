/*
 * Shows the message history in a window of its own and keeps it growing while it is open.
 * OpenMessageLog builds the window, fills the text from MessageHistory and then installs a sink
 * with the log, through which later messages arrive; CloseMessageLog takes the sink away again
 * before it destroys the window. The handles logWindow and logEdit are the shared state, and null
 * means closed.
 */
#include "shell/window_session.h"
#include "shell/log_window.h"

#include "engine/session.h"
#include "dialogs/dialog_helpers.h"
#include "dialogs/prompts.h"
#include "shell/main_window.h"
#include "log/message_log.h"

#include <limits>
#include <string>

using namespace mainlayout;

WindowHandle logWindow = nullptr;
WindowHandle logEdit = nullptr;

namespace {

constexpr const char *kLogTitle = "Message Log";

// Messages logged on the transfer worker reach the text on the GUI thread.
void AppendFromAnyThread(std::string_view text)
{
    // The lambda refers to this local copy, so the function relies on CallOnGuiThread returning
    // only after the lambda has run.
    const std::string copy(text);
    CallOnGuiThread([&copy] {
        // Tested on the GUI thread, because the window may have been closed since the message was
        // logged.
        if (logEdit)
            AppendToLogWindow(logEdit, copy);
    });
}

void FillClientArea(WindowHandle window)
{
    if (logEdit)
        MoveWindow(logEdit, GetClientRect(window));
}

} // namespace

void SaveMessageLog()
{
    // No string is passed for the answer, so it is read from the global promptAnswer.
    if (!PromptForText(nullptr, "%s", "Enter name for log file:"))
        return;
    WriteMessageLog(promptAnswer); // a file that cannot be created is ignored
}

std::function<void(std::string_view)> LogWindowSink()
{
    if (!logEdit)
        return {};
    return AppendFromAnyThread;
}

void AppendToLogWindow(WindowHandle edit, std::string_view text)
{
    std::string line(text);
    line += "\r\n";
    AppendEditText(edit, line);
}

void OpenMessageLog()
{
    if (logWindow) {
        RaiseWindow(logWindow);
        if (logEdit)
            SetFocus(logEdit);
        return;
    }
    ::Rect place{10, 50, 500, 220};
    // Same left edge and width as the main window, 40 lower and half as high: a main window at
    // 100,100 of 800 by 600 gives 100,140 and 800 by 300. Without one the fixed place stands.
    if (mainWindow) {
        const ::Rect main = GetWindowRect(mainWindow);
        place = {main.x, main.y + 40, main.width, main.height / 2};
    }
    WindowHandle window = CreateTopWindow(kLogTitle, place, StatusWndProc);
    if (!window)
        return;
    logWindow = window;
    AddMenuItem(window, kLogMenuClose, "&Close");
    AddMenuItem(window, kLogMenuSave, "&Save");
    logEdit = CreateControl(window, ControlClass::Edit, kLogEditId, "",
                            ctlstyle::kMultiLine | ctlstyle::kReadOnly | ctlstyle::kHScroll, GetClientRect(window));
    SetControlProc(logEdit, ListProc);
    for (const std::string &entry : MessageHistory())
        AppendToLogWindow(logEdit, entry);
    // Installed after the history is in, so that a new message cannot land among the older ones.
    SetLogWindowSink(AppendFromAnyThread);
    ShowWindow(window, ShowMode::Normal);
    // Nothing selected (a stray key would not act on all of it), the caret
    // after the latest line and that line in view: what the reader came for.
    SelectEditText(logEdit, std::numeric_limits<int>::max(), -1);
}

void CloseMessageLog()
{
    if (!logWindow)
        return;
    // The sink goes first and both handles are null before the window is destroyed, so a message
    // or a second close arriving meanwhile finds the log closed.
    SetLogWindowSink({});
    WindowHandle window = logWindow;
    logEdit = nullptr;
    logWindow = nullptr;
    DestroyWindow(window);
}

intptr_t StatusWndProc(WindowHandle window, const Message &m)
{
    switch (m.kind) {
    case MessageKind::Size: FillClientArea(window); return 0;
    case MessageKind::Close: CloseMessageLog(); return 0;
    case MessageKind::SetCursor:
        if (windowSession.commandDepth > 0) {
            SetWindowCursor(window, CursorShape::Busy);
            return 1;
        }
        return 0;
    case MessageKind::Command:
        if (m.id == kLogMenuClose)
            CloseMessageLog();
        else if (m.id == kLogMenuSave)
            SaveMessageLog();
        return 0;
    default: return 0;
    }
}

intptr_t ListProc(WindowHandle edit, const Message &m)
{
    if (m.kind != MessageKind::RightButtonUp && m.kind != MessageKind::DoubleClick)
        return 0;
    // The main window's menu, so its commands act on the main window.
    if (mainWindowHooks.popupMenu)
        mainWindowHooks.popupMenu(ClientToScreen(edit, {m.x, m.y}));
    return 1;
}
