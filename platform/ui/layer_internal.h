#pragma once
// Inside the window layer only: what a handle is made of.
#include "platform/ui/window.h"

#include <QAbstractItemView>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

struct ListItem {
    std::string text; // the bytes as added
    int64_t data = 0;
    bool selected = false; // lists with several selected items
};

struct Window {
    QPointer<QWidget> widget;
    std::unique_ptr<QWidget> ownedWidget; // top-level windows (their frame) and dialogs; controls go with their parent
    // Top-level windows: the frame holding the caption, menus and the client
    // area, which is `widget`; null for dialogs and controls.
    QPointer<QMainWindow> frame;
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
    bool shownActive = false; // list boxes: the selection drawn as in the active window (SetListActive)
    bool syncing = false; // the layer itself is changing the widget: no echo into the model

    // Modal dialogs.
    bool ended = false;
    intptr_t result = 0;

    std::map<int, std::unique_ptr<QTimer>> timers; // by timer id

    // Top-level windows.
    QPainter *painter = nullptr; // while a Paint message is handled
    std::vector<Accelerator> accelerators;
    QPointer<QMenu> systemMenu;
    QPointer<QMenu> popupMenu;
    std::optional<Point> popupOpenedAt; // where the popup menu last opened
    QPointer<QWidget> band; // the inverted drag band
    Rect bandRect;
    // Controls.
    WindowProc controlProc = nullptr; // sees mouse and focus messages first
    QPointer<QAbstractItemView> comboList; // a simple combo's list, always shown under its entry field
    QPointer<QObject> controlFilter;  // the event filter that calls it
    std::vector<std::unique_ptr<Window>> children;

    Window() = default;
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;
    // The widget may outlive the handle for a moment (deleted later by the
    // toolkit); its event filter must then stop calling into the handle.
    ~Window();
};

namespace uilayer {

// No one to ask: no display, or a run that must never wait for a person.
bool Unattended();
// The action a test queued for the next modal window, if any.
std::function<void(WindowHandle)> TakeDialogAction();
intptr_t SendToProc(Window *window, const Message &message);
void SendCommand(Window *window, int id, int notification);
// The frame of a top-level window, else the widget itself.
inline QWidget *TopWidget(Window *w) { return w->frame ? static_cast<QWidget *>(w->frame.data()) : w->widget.data(); }
QString ViewOf(std::string_view bytes);
QFont FontOf(const FontChoice &choice);
// Whether the window is a live top-level window of the layer.
bool IsLiveTopWindow(Window *window);
void DestroyTopWindow(Window *window);
// At exit: the toolkit is going away, leave the windows to the process end.
void AbandonTopWindows();
// The window a message box or dialog about to open belongs to: the owner it
// was given, else the modal dialog that is asking, else the active window,
// else the first of the program's own windows that is shown; null for none.
QWidget *BoxOwner(QWidget *given);
// Centres a box that has its size on its owner's frame (on the screen when
// the owner is hidden or minimised), kept whole on that screen.
void CentreOnOwner(QWidget *box, QWidget *owner);

} // namespace uilayer

namespace uilayer {

// Check boxes, radio buttons and group frames (controls_extra.cpp); null for a
// push button.
QWidget *MakeExtraButton(Window *control, QWidget *parent);
// Selection notifications of a combo box, and change and focus notifications
// of an editable combo's entry (controls_extra.cpp).
void WatchComboEntry(Window *control, QWidget *combo);
// A label's "&" mnemonic moves the focus to the next control that takes it.
void LinkLabelBuddies(Window *dialog);
// Every control with the keyboard focus shows it (focus_marks.cpp).
void InstallFocusMarks();

} // namespace uilayer

class QListWidget;
class QMimeData;

namespace uilayer {

// Drag and drop (list_drag.cpp). A list of a top-level window is a drag
// source and a drop target; any other list is a plain one.
QListWidget *MakeListWidget(Window *control, QWidget *parent);
// The id of the window's list a drag began in; 0 for one from anywhere else.
int DragSourceList(const Window *window, const QMimeData *mime);
// What a drop on the window's surface (targetId 0) or on one of its lists means.
Message DropMessage(const Window *window, int targetId, const QMimeData *mime);
// Hands the drop to the window's procedure once the drop event has returned.
void DeliverDrop(Window *window, Message drop);

} // namespace uilayer
