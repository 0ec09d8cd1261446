#pragma once
// Inside the window layer only: what a handle is made of.
#include "platform/ui/window.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct ListItem {
    std::string text; // the bytes as added
    int64_t data = 0;
};

struct Window {
    QPointer<QWidget> widget;
    std::unique_ptr<QWidget> ownedWidget; // top-level windows and dialogs; controls go with their parent
    Window *parent = nullptr;
    ControlClass controlClass = ControlClass::Dialog;
    int id = 0;
    uint32_t style = 0;
    WindowProc proc = nullptr;

    // The text model: an edit field's or combo entry's text, a label's text.
    std::string text;
    // List boxes and combo boxes.
    std::vector<ListItem> items;
    int selected = -1;
    int horizontalExtent = 0; // list boxes: pixels the widest line needs
    bool syncing = false; // the layer itself is changing the widget: no echo into the model

    // Modal dialogs.
    bool ended = false;
    intptr_t result = 0;

    std::map<int, std::unique_ptr<QTimer>> timers; // by timer id
    std::vector<std::unique_ptr<Window>> children;
};

namespace uilayer {

// No one to ask: no display, or a run that must never wait for a person.
bool Unattended();
// The action a test queued for the next modal window, if any.
std::function<void(WindowHandle)> TakeDialogAction();
intptr_t SendToProc(Window *window, const Message &message);
void SendCommand(Window *window, int id, int notification);

} // namespace uilayer
