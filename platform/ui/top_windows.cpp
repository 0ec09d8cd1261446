// Top-level windows of the program's own (the main window, the message log):
// the toolkit's events become the messages of the window's procedure.
#include "platform/ui/layer_internal.h"
#include "platform/ui/test_seams.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cctype>

namespace {

// Owns the top-level windows; handles are plain pointers to its elements. A handle counts as live
// only while it is found here.
std::vector<std::unique_ptr<Window>> topWindows;
// Read when the queued call in PostQuitMessage runs, not when it is posted: of two quits posted
// before the loop gets to them, the later code wins.
int pendingQuitCode = 0;

// Cuts the fraction off: a position of 12.7, 3.2 becomes 12, 3.
Message MouseMessage(MessageKind kind, const QPointF &at)
{
    Message m;
    m.kind = kind;
    m.x = static_cast<int>(at.x());
    m.y = static_cast<int>(at.y());
    return m;
}

// The client area: paint, mouse, size and drop reach the procedure from here.
class ClientArea : public QWidget {
public:
    explicit ClientArea(Window *window) : window_(window)
    {
        // Without tracking, moves arrive only while a button is down, and the procedure would get
        // no MouseMove or SetCursor when the pointer merely passes over.
        setMouseTracking(true);
        // The toolkit fills the background from the Window role before paintEvent runs, so that
        // role is given the button colour below and the procedure draws on a filled surface.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::Button));
        setPalette(palette);
    }
    // DestroyTopWindow calls this before the Window is freed, while this widget lives on until its
    // deferred deletion. The event handlers test window_ first, so events that arrive in between
    // reach no procedure.
    void Forget() { window_ = nullptr; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!window_)
            return;
        QPainter painter(this);
        // The painter lives on this stack frame, so the pointer is valid only during the Paint
        // message. PaintLine and PaintText draw through it and do nothing while it is null.
        window_->painter = &painter;
        Message m;
        m.kind = MessageKind::Paint;
        uilayer::SendToProc(window_, m);
        // The procedure may have destroyed the window, which sets window_ to null through Forget;
        // the freed Window must not be written to.
        if (window_)
            window_->painter = nullptr;
    }
    void resizeEvent(QResizeEvent *event) override
    {
        if (!window_)
            return;
        Message m;
        m.kind = MessageKind::Size;
        m.width = event->size().width();
        m.height = event->size().height();
        // window() is the toolkit's call for the top-level widget, here the frame, and has nothing
        // to do with window_.
        m.minimized = window()->isMinimized();
        uilayer::SendToProc(window_, m);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Function keys no control took reach the window itself.
        if (window_ && (event->key() == Qt::Key_F1 || event->key() == Qt::Key_F2)) {
            Message m;
            m.kind = MessageKind::Key;
            m.key = event->key() == Qt::Key_F1 ? KeyCode::F1 : KeyCode::F2;
            uilayer::SendToProc(window_, m);
            return;
        }
        // The base class ignores keys it has no use for, which lets them travel on to the parent
        // widget.
        QWidget::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (window_ && event->button() == Qt::LeftButton)
            uilayer::SendToProc(window_, MouseMessage(MessageKind::MouseDown, event->position()));
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!window_)
            return;
        uilayer::SendToProc(window_, MouseMessage(MessageKind::MouseMove, event->position()));
        // The MouseMove message may have destroyed the window, so the pointer is tested again
        // before the second message.
        if (!window_)
            return;
        Message m;
        m.kind = MessageKind::SetCursor;
        // A zero answer means the procedure set no cursor for this position, so a shape left by an
        // earlier SetWindowCursor is dropped.
        if (!uilayer::SendToProc(window_, m))
            unsetCursor();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!window_)
            return;
        if (event->button() == Qt::LeftButton)
            uilayer::SendToProc(window_, MouseMessage(MessageKind::MouseUp, event->position()));
        else if (event->button() == Qt::RightButton)
            uilayer::SendToProc(window_, MouseMessage(MessageKind::RightButtonUp, event->position()));
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (window_ && event->button() == Qt::LeftButton)
            uilayer::SendToProc(window_, MouseMessage(MessageKind::DoubleClick, event->position()));
    }
    // Files from other programs; the window's own list items go to its lists.
    void dragEnterEvent(QDragEnterEvent *event) override { ConsiderDrag(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { ConsiderDrag(event); }
    void dropEvent(QDropEvent *event) override
    {
        if (!window_)
            return;
        event->acceptProposedAction();
        uilayer::DeliverDrop(window_, uilayer::DropMessage(window_, 0, event->mimeData()));
    }

private:
    // Serves both enter and move events, since the toolkit derives the first from the second; the
    // answer therefore stays the same while the pointer travels over the surface.
    void ConsiderDrag(QDragMoveEvent *event)
    {
        if (window_ && event->mimeData()->hasUrls() && !uilayer::DragSourceList(window_, event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    Window *window_;
};

// The frame: the close box asks the procedure, which destroys the window or not.
class Frame : public QMainWindow {
public:
    explicit Frame(Window *window) : window_(window) {}
    void Forget() { window_ = nullptr; }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // An accepted close would make the toolkit hide the frame by itself. The event is refused
        // in every case, and the window goes only when the procedure destroys it or, with no
        // procedure, through the call below.
        event->ignore();
        if (!window_)
            return;
        if (!window_->proc) {
            DestroyWindow(window_);
            return;
        }
        Message m;
        m.kind = MessageKind::Close;
        uilayer::SendToProc(window_, m);
    }

private:
    Window *window_;
};

// Finds the window whose frame is the widget's top-level ancestor. A widget under some other top
// level, such as a separate dialog, gives null, and KeyRouter then leaves its keys alone.
Window *TopWindowOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *top = widget->window();
    for (auto &w : topWindows)
        if (w->frame == top)
            return w.get();
    return nullptr;
}

// With Alt the key codes are compared, so the case of a.key does not matter: for 's', 'S' - 'A' is
// 18 and Qt::Key_A + 18 is Qt::Key_S. Without Alt the typed text is compared, so 'a' and 'A' are
// different accelerators.
bool AcceleratorMatches(const Accelerator &a, const QKeyEvent *event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (a.alt)
        return alt && event->key() == Qt::Key_A + (std::toupper(static_cast<unsigned char>(a.key)) - 'A');
    return !alt && event->text() == QString(QChar(a.key));
}

// Accelerators and the window menu come before any control sees the key, as
// a message loop that translates accelerators first has them.
class KeyRouter : public QObject {
protected:
    // Installed on the application, so it runs before the widget the key is meant for. A key typed
    // by the user comes twice, first as ShortcutOverride and then as KeyPress: the first is only
    // claimed, the second runs the command. Returning true keeps the key from the control; false
    // lets it go its usual way.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(object);
        Window *window = widget ? TopWindowOf(widget) : nullptr;
        if (!window)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const bool windowMenu = window->systemMenu && key->key() == Qt::Key_Space && (key->modifiers() & Qt::AltModifier);
        const Accelerator *match = nullptr;
        // The loop does not stop at a match, so when two entries fit the same key the last one in
        // the table is used.
        for (const Accelerator &a : window->accelerators)
            if (AcceleratorMatches(a, key))
                match = &a;
        if (!match && !windowMenu)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // ours: no toolkit shortcut (a button's mnemonic) takes it
            return true;
        }
        // Alt+Space opens the window menu even if an accelerator matches too. It counts only once
        // AddSystemMenuItem has created that menu.
        if (windowMenu)
            window->systemMenu->popup(window->frame->mapToGlobal(QPoint(0, 0)));
        else
            uilayer::SendCommand(window, match->id, kNotifyAccelerator);
        return true;
    }
};

// Mouse and focus messages of a control whose procedure was replaced.
class ControlEvents : public QObject {
public:
    explicit ControlEvents(Window *control) : control_(control) {}
    // Called by the Window destructor. The filter belongs to the control's widget, which can
    // outlive the Window, and passes events through untouched from then on.
    void Forget() { control_ = nullptr; }

protected:
    // Translates the event into a Message and lets the control's procedure decide: a nonzero
    // answer swallows the event, zero leaves it to the toolkit. Events and keys not listed here go
    // to the toolkit without the procedure being asked.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!control_)
            return false;
        Message m;
        switch (event->type()) {
        case QEvent::ContextMenu: return true; // the procedure's RightButtonUp shows the program's menu
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::RightButton)
                return false;
            // The event may come from the control or from its viewport, whose origins can differ.
            // Going through the global position gives the control's own pixels in both cases.
            m = MouseMessage(MessageKind::RightButtonUp, control_->widget->mapFromGlobal(mouse->globalPosition()));
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            m = MouseMessage(MessageKind::DoubleClick, control_->widget->mapFromGlobal(mouse->globalPosition()));
            break;
        }
        case QEvent::FocusOut: m.kind = MessageKind::FocusLost; break;
        case QEvent::FocusIn: m.kind = MessageKind::FocusGained; break;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            case Qt::Key_F1: m.key = KeyCode::F1; break;
            case Qt::Key_Tab: m.key = KeyCode::Tab; break;
            case Qt::Key_Backtab: m.key = KeyCode::BackTab; break;
            case Qt::Key_Return:
            case Qt::Key_Enter: m.key = KeyCode::Enter; break;
            default: return false;
            }
            m.kind = MessageKind::Key;
            m.ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
            // The toolkit reports Shift+Tab as a key of its own, Key_Backtab, so shift is set for
            // it whatever the modifiers say.
            m.shift = (key->modifiers() & Qt::ShiftModifier) != 0 || key->key() == Qt::Key_Backtab;
            break;
        }
        case QEvent::KeyRelease: {
            const int code = static_cast<QKeyEvent *>(event)->key();
            // While a procedure is set, the release of Tab is swallowed without asking it,
            // whatever it answered to the press.
            return control_->controlProc && (code == Qt::Key_Tab || code == Qt::Key_Backtab);
        }
        default: return false;
        }
        m.id = control_->id;
        return control_->controlProc && control_->controlProc(control_, m) != 0;
    }

private:
    Window *control_;
};

void ApplyFont(QWidget *widget, const FontChoice &font)
{
    widget->setFont(uilayer::FontOf(font));
    widget->update();
}

} // namespace

namespace uilayer {

// The length is passed along because a string_view need not end in a zero byte. The bytes are read
// as UTF-8 and copied.
QString ViewOf(std::string_view bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// The fields are tried in order: a stock font wins over everything else, then applicationFont, and
// only then do face name, height, weight and pitch count. An empty face name keeps the application
// font's family.
QFont FontOf(const FontChoice &choice)
{
    switch (choice.stock) {
    case StockFont::System: return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    case StockFont::SystemFixed: return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    case StockFont::Application: return QApplication::font();
    case StockFont::Monospace: {
        QFont font("monospace");
        font.setStyleHint(QFont::TypeWriter);
        font.setPointSizeF(QApplication::font().pointSizeF());
        return font;
    }
    case StockFont::None: break;
    }
    if (choice.applicationFont)
        return QApplication::font();
    QFont font = QApplication::font();
    if (!choice.faceName.empty())
        font.setFamily(ViewOf(choice.faceName));
    // The sign of the height is dropped and the result kept within 1 to 400, since the toolkit
    // refuses a pixel size of zero: -13 gives 13, 0 gives 1, 900 gives 400.
    font.setPixelSize(std::clamp(std::abs(choice.height), 1, 400));
    // Rounded down to a multiple of ten and then kept within the toolkit's range: 457 gives 450, 0
    // gives 100, 1000 gives 900.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(choice.weight / 10 * 10, 100, 900)));
    if (!choice.variablePitch)
        font.setStyleHint(QFont::TypeWriter);
    return font;
}

// Compares addresses and never looks inside the window, so it can be asked about a handle whose
// window is already freed. PostCommand depends on that when its queued call runs.
bool IsLiveTopWindow(Window *window)
{
    return std::any_of(topWindows.begin(), topWindows.end(), [&](const auto &w) { return w.get() == window; });
}

// Takes the window off the list first, so that it no longer counts as live during the teardown,
// then cuts the links from its widgets back to it. The Window is freed when this function returns,
// so a caller must not use the handle afterwards. A handle that is not on the list is ignored,
// which makes a second call harmless.
void DestroyTopWindow(Window *window)
{
    auto at = std::find_if(topWindows.begin(), topWindows.end(), [&](const auto &w) { return w.get() == window; });
    if (at == topWindows.end())
        return;
    std::unique_ptr<Window> gone = std::move(*at);
    topWindows.erase(at);
    // The window may be destroyed from inside its own event handler: the
    // widgets go when the toolkit is done with them, deaf from now on.
    for (auto &child : gone->children)
        if (child->widget)
            child->widget->blockSignals(true);
    if (auto *client = dynamic_cast<ClientArea *>(gone->widget.data()))
        client->Forget();
    if (auto *frame = dynamic_cast<Frame *>(gone->frame.data()))
        frame->Forget();
    gone->timers.clear();
    // Left in its smart pointer, the whole widget tree would be deleted on return, possibly under
    // a running event handler. Released, it is hidden at once and deleted when control is back in
    // the event loop.
    if (QWidget *owned = gone->ownedWidget.release()) {
        owned->hide();
        owned->deleteLater();
    }
}

// Gives up ownership without deleting anything: the windows and their widgets stay allocated, and
// the destruction of the list at program exit frees none of them.
void AbandonTopWindows()
{
    for (auto &window : topWindows)
        (void)window.release();
}

// Picks the window a box belongs to: the top level of the given widget, else the active modal
// dialog, else the active window, else the first program window that is shown and not minimized.
// Null when none of these exists.
QWidget *BoxOwner(QWidget *given)
{
    if (given)
        return given->window();
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (auto &w : topWindows)
        if (QWidget *top = TopWidget(w.get()); top && top->isVisible() && !top->isMinimized())
            return top;
    return nullptr;
}

// Centres the box on the owner's outer frame or, when the owner is null, hidden or minimized, on
// the usable area of the primary screen.
void CentreOnOwner(QWidget *box, QWidget *owner)
{
    if (!box)
        return;
    const bool ownerShown = owner && owner->isVisible() && !owner->isMinimized();
    QScreen *screen = ownerShown ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect around = ownerShown ? owner->frameGeometry() : area;
    if (around.isEmpty())
        return;
    const QSize size = box->frameGeometry().size().expandedTo(box->size());
    // An owner centred at x = 500 and a box 300 wide give a left edge of 350.
    QPoint at(around.center().x() - size.width() / 2, around.center().y() - size.height() / 2);
    // An owner near a screen edge must not push the box's buttons off it.
    if (!area.isEmpty()) {
        // right() is the last pixel inside, hence the + 1: an area from 0 to 1919 and a box 300
        // wide allow 0 to 1620. For a box wider than the area the upper bound would drop below the
        // lower one, which std::clamp does not permit; the inner max makes them equal, so the left
        // edge stays in view.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    box->move(at);
}

} // namespace uilayer

// Builds the frame and its client area, puts the window on the list and only then sends Create, so
// the procedure already has a live handle. An answer of -1 destroys the window again and gives
// null, as does a missing application object. The window is not shown here; RaiseWindow or
// ShowWindowMaximized does that.
WindowHandle CreateTopWindow(std::string_view caption, const Rect &rect, WindowProc proc)
{
    if (!qApp)
        return nullptr;
    // One router on the application serves all top windows, since it works out the window from the
    // widget that gets the key. It is installed with the first window.
    static KeyRouter router;
    static bool routing = false;
    if (!routing) {
        qApp->installEventFilter(&router);
        routing = true;
    }
    auto window = std::make_unique<Window>();
    Window *w = window.get();
    w->proc = proc;
    auto frame = std::make_unique<Frame>(w);
    // The frame takes ownership of the client area as its central widget, and the Window owns the
    // frame through ownedWidget. The frame and widget members only point at them.
    auto *client = new ClientArea(w);
    frame->setCentralWidget(client);
    w->frame = frame.get();
    w->widget = client;
    w->ownedWidget = std::move(frame);
    w->text = std::string(caption);
    w->frame->setWindowTitle(uilayer::ViewOf(caption));
    w->frame->move(rect.x, rect.y);
    w->frame->resize(std::max(rect.width, 1), std::max(rect.height, 1));
    // Until it is shown the frame has not placed its client area; the
    // creation message must already see the client size.
    client->setGeometry(0, 0, std::max(rect.width, 1), std::max(rect.height, 1));
    // w stays valid when the vector grows, because only the owning pointer moves and not the
    // Window itself.
    topWindows.push_back(std::move(window));
    Message create;
    create.kind = MessageKind::Create;
    if (uilayer::SendToProc(w, create) == -1) {
        uilayer::DestroyTopWindow(w);
        return nullptr;
    }
    return w;
}

bool WindowLayerReady() { return qApp != nullptr; }

// Returns the code handed to PostQuitMessage once the loop ends, or -1 at once when there is no
// application object.
int RunMessageLoop()
{
    if (!qApp)
        return -1;
    return QApplication::exec();
}

void PostQuitMessage(int exitCode)
{
    pendingQuitCode = exitCode;
    // Queued, so a quit asked for before the loop runs ends it as soon as it starts.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(pendingQuitCode); }, Qt::QueuedConnection);
}

// The message is queued to the GUI thread, so this returns before the procedure has seen it, even
// when called from that thread. The text moves into the queued call. If the window is gone by
// then, the command is dropped silently.
void PostCommand(WindowHandle window, int id, std::string text)
{
    if (!qApp)
        return;
    QMetaObject::invokeMethod(
        qApp,
        [window, id, text = std::move(text)] {
            if (!uilayer::IsLiveTopWindow(window))
                return;
            Message m;
            m.kind = MessageKind::Command;
            m.id = id;
            m.text = text;
            uilayer::SendToProc(window, m);
        },
        Qt::QueuedConnection);
}

bool IsCtrlOrShiftHeld()
{
    // Asks the window system for the keys as they are now; the toolkit's cached state only follows
    // the events handled so far.
    return (QGuiApplication::queryKeyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
}

// From another thread the caller waits until f has returned, which is why f can be captured by
// reference; the caller must hold no lock that f needs. On the GUI thread f is called directly,
// because a blocking call queued to the own thread would never return.
void CallOnGuiThread(const std::function<void()> &f)
{
    if (!qApp || QThread::currentThread() == qApp->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(qApp, [&f] { f(); }, Qt::BlockingQueuedConnection);
}

// Takes f by value and moves it into the queued call, since the caller may be long gone when it
// runs. On the GUI thread f still runs at once, before this returns.
void CallOnGuiThreadNoWait(std::function<void()> f)
{
    if (!qApp || QThread::currentThread() == qApp->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
}

// Shown first, because only a visible window can become the active one.
void RaiseWindow(WindowHandle window)
{
    QWidget *top = uilayer::TopWidget(window);
    top->show();
    top->raise();
    top->activateWindow();
}

void ShowWindowMaximized(WindowHandle window) { uilayer::TopWidget(window)->showMaximized(); }

void SetMinimumClientSize(WindowHandle window, int width, int height)
{
    window->widget->setMinimumSize(std::max(width, 0), std::max(height, 0));
    // The frame's own minimum follows its client area's, menu bar included,
    // once its layout has seen it; a frame already smaller grows to it.
    QWidget *top = uilayer::TopWidget(window);
    // Makes the layout work out its sizes now instead of at a later event, so the minimum read
    // below already includes the new client minimum.
    if (QLayout *layout = top->layout())
        layout->activate();
    // Each dimension grows on its own: a frame of 400 x 300 with a minimum of 500 x 200 becomes
    // 500 x 300.
    if (top != window->widget && (top->width() < top->minimumWidth() || top->height() < top->minimumHeight()))
        top->resize(top->size().expandedTo(top->minimumSize()));
}

void SetWindowTitle(WindowHandle window, std::string_view title)
{
    // Kept here as well because GetWindowTitle answers from this copy, not from the toolkit.
    window->text = std::string(title);
    uilayer::TopWidget(window)->setWindowTitle(uilayer::ViewOf(title));
}

std::string GetWindowTitle(WindowHandle window) { return window->text; }

void SetAccelerators(WindowHandle window, std::vector<Accelerator> table) { window->accelerators = std::move(table); }

// The first call creates the menu, which also makes KeyRouter react to Alt+Space. An empty text
// adds a separator and its id is not used. A chosen item sends SysCommand directly from the
// action's signal, not through the queue as PostCommand does.
void AddSystemMenuItem(WindowHandle window, int id, std::string_view text)
{
    if (!window->frame)
        return;
    if (!window->systemMenu)
        window->systemMenu = new QMenu(window->frame);
    if (text.empty()) {
        window->systemMenu->addSeparator();
        return;
    }
    QAction *action = window->systemMenu->addAction(uilayer::ViewOf(text));
    action->setData(id);
    QObject::connect(action, &QAction::triggered, window->systemMenu, [window, id] {
        Message m;
        m.kind = MessageKind::SysCommand;
        m.id = id;
        uilayer::SendToProc(window, m);
    });
}

// The item sits on the menu bar itself, with no drop-down list, and choosing it sends its command
// at once.
void AddMenuItem(WindowHandle window, int id, std::string_view text)
{
    if (!window->frame)
        return;
    QAction *action = window->frame->menuBar()->addAction(uilayer::ViewOf(text));
    action->setData(id);
    QObject::connect(action, &QAction::triggered, window->frame,
                     [window, id] { uilayer::SendCommand(window, id, kNotifyClicked); });
}

void AcceptDroppedFiles(WindowHandle window, bool accept) { window->widget->setAcceptDrops(accept); }

void CaptureMouse(WindowHandle window, bool capture)
{
    // A press already keeps the mouse with the window until release; the
    // explicit grab matters only on a real display.
    if (uilayer::Unattended())
        return;
    if (capture)
        window->widget->grabMouse();
    else
        window->widget->releaseMouse();
}

void SetWindowCursor(WindowHandle window, CursorShape shape)
{
    Qt::CursorShape q = Qt::ArrowCursor;
    switch (shape) {
    case CursorShape::Arrow: q = Qt::ArrowCursor; break;
    case CursorShape::Busy: q = Qt::BusyCursor; break;
    case CursorShape::SplitHorizontal: q = Qt::SplitHCursor; break;
    case CursorShape::SplitVertical: q = Qt::SplitVCursor; break;
    }
    window->widget->setCursor(q);
}

void PaintLine(WindowHandle window, Point from, Point to, Color color)
{
    if (!window->painter)
        return;
    window->painter->setPen(QColor(color.red, color.green, color.blue));
    window->painter->drawLine(from.x, from.y, to.x, to.y);
}

// Works only during a Paint message, like PaintLine; at other times there is no painter and
// nothing happens.
void PaintText(WindowHandle window, Point topLeft, std::string_view text, const FontChoice &font, Color background)
{
    if (!window->painter)
        return;
    QPainter &p = *window->painter;
    p.setFont(uilayer::FontOf(font));
    p.setPen(window->widget->palette().color(QPalette::ButtonText));
    // Opaque mode fills the area behind the letters with the background colour, so a text drawn
    // over an older one does not mix with it.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(QColor(background.red, background.green, background.blue));
    QFontMetrics metrics(p.font());
    const QString view = uilayer::ViewOf(text);
    p.drawText(QRect(topLeft.x, topLeft.y, metrics.horizontalAdvance(view) + 2, metrics.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, view);
}

// Only asks for a paint: it happens later from the event loop, and several requests before then
// merge into one.
void InvalidateWindow(WindowHandle window) { window->widget->update(); }
// Paints before it returns, so for a visible window the procedure gets its Paint message inside
// this call.
void RepaintNow(WindowHandle window) { window->widget->repaint(); }

// Acts as a switch, as drawing an inverted bar twice would: the rectangle already shown hides the
// band, a different one moves it. After {0, 50, 200, 4}, a call with {0, 60, 200, 4} moves the one
// band there, and the same call again hides it.
void InvertBand(WindowHandle window, const Rect &band)
{
    if (!window->band) {
        window->band = new QWidget(window->widget);
        window->band->setAutoFillBackground(true);
        // The band lies above the client area, often right under the pointer; without this it
        // would take the mouse events meant for the widget below.
        window->band->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette palette = window->band->palette();
        palette.setColor(QPalette::Window, palette.color(QPalette::WindowText));
        window->band->setPalette(palette);
    }
    // bandRect keeps its value after the band is hidden, so visibility is part of the test;
    // otherwise the band could not be shown twice running at the same place.
    const bool same = window->band->isVisible() && window->bandRect.x == band.x && window->bandRect.y == band.y &&
                      window->bandRect.width == band.width && window->bandRect.height == band.height;
    if (same) {
        window->band->hide();
        return;
    }
    window->bandRect = band;
    window->band->setGeometry(band.x, band.y, band.width, band.height);
    window->band->raise();
    window->band->show();
}

// A null control is ignored here and counts as disabled in IsControlEnabled, whereas
// IsControlVisible needs a real one.
void EnableControl(WindowHandle control, bool enabled)
{
    if (control)
        control->widget->setEnabled(enabled);
}
bool IsControlEnabled(WindowHandle control) { return control && control->widget->isEnabled(); }
// Asks whether the control itself is hidden, not whether it can be seen: a control of a window not
// yet shown still counts as visible.
bool IsControlVisible(WindowHandle control) { return !control->widget->isHidden(); }

// The position is relative to the parent widget, not to the screen.
Rect GetControlRect(WindowHandle control)
{
    QRect r = control->widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void SetControlFont(WindowHandle control, const FontChoice &font) { ApplyFont(control->widget, font); }

int MeasureText(const FontChoice &font, std::string_view text)
{
    // Fonts cannot be measured without an application object, so 8 pixels per byte are assumed:
    // five bytes give 40.
    if (!qApp)
        return static_cast<int>(text.size()) * 8;
    return QFontMetrics(uilayer::FontOf(font)).horizontalAdvance(uilayer::ViewOf(text));
}

// The event filter belongs to the widget and may still receive events after this object is gone.
// If the widget went first, controlFilter is already null and there is nothing to do.
Window::~Window()
{
    if (controlFilter)
        static_cast<ControlEvents *>(controlFilter.data())->Forget();
}

// Replaces the control's procedure. The filter is installed once only, as it reads controlProc
// afresh for each event and so picks up later changes.
void SetControlProc(WindowHandle control, WindowProc proc)
{
    control->controlProc = proc;
    if (control->controlFilter)
        return;
    auto *filter = new ControlEvents(control);
    control->controlFilter = filter;
    filter->setParent(control->widget);
    control->widget->installEventFilter(filter);
    // A scroll area gets its mouse events on the viewport, but keys and focus on the area itself,
    // so both are watched.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(control->widget))
        area->viewport()->installEventFilter(filter);
}

// Removes a child control; a window without a parent is left alone. The widget is silenced before
// it is hidden, so that hiding sends no signals for a control on its way out, and deleted later
// because this may run inside one of its own events. The handle is invalid once this returns.
void DestroyControl(WindowHandle control)
{
    Window *parent = control->parent;
    if (!parent)
        return;
    auto at = std::find_if(parent->children.begin(), parent->children.end(),
                           [&](const auto &c) { return c.get() == control; });
    if (at == parent->children.end())
        return;
    std::unique_ptr<Window> gone = std::move(*at);
    parent->children.erase(at);
    if (QWidget *widget = gone->widget) {
        widget->blockSignals(true);
        widget->hide();
        widget->deleteLater();
    }
}

// Returns at most max indices in ascending order. A single-selection list keeps its choice in
// selected, negative for none, while a multi-selection list marks its items one by one.
std::vector<int> GetSelectedItems(WindowHandle list, size_t max)
{
    std::vector<int> selected;
    if (!(list->style & ctlstyle::kMultiSelect)) {
        if (list->selected >= 0 && max > 0)
            selected.push_back(list->selected);
        return selected;
    }
    for (size_t i = 0; i < list->items.size() && selected.size() < max; ++i)
        if (list->items[i].selected)
            selected.push_back(static_cast<int>(i));
    return selected;
}

void SetItemSelected(WindowHandle list, int index, bool selected)
{
    if (index < 0 || index >= static_cast<int>(list->items.size()))
        return;
    if (!(list->style & ctlstyle::kMultiSelect)) {
        SelectItem(list, selected ? index : -1);
        return;
    }
    list->items[static_cast<size_t>(index)].selected = selected;
    // The former value is put back instead of false, so a call made while syncing is already set
    // does not end it for the outer caller.
    bool was = list->syncing;
    list->syncing = true;
    if (auto *widget = qobject_cast<QListWidget *>(list->widget))
        if (QListWidgetItem *item = widget->item(index))
            item->setSelected(selected);
    list->syncing = was;
}

int GetCaretItem(WindowHandle list) { return list->selected; }

void SetHorizontalExtent(WindowHandle list, int pixels)
{
    // A negative extent counts as 0. In a viewport 300 pixels wide, an extent of 500 allows the
    // scroll bar and one of 200 turns it off.
    list->horizontalExtent = std::max(pixels, 0);
    // The list scrolls sideways as far as its widest line; the extent only
    // says whether there is anything to scroll.
    if (auto *widget = qobject_cast<QListWidget *>(list->widget); widget && (list->style & ctlstyle::kHScroll))
        widget->setHorizontalScrollBarPolicy(list->horizontalExtent > widget->viewport()->width() ? Qt::ScrollBarAsNeeded
                                                                                                 : Qt::ScrollBarAlwaysOff);
}

int GetHorizontalExtent(WindowHandle list) { return list->horizontalExtent; }

void AppendEditText(WindowHandle edit, std::string_view text)
{
    edit->text.append(text);
    if (auto *widget = qobject_cast<QPlainTextEdit *>(edit->widget)) {
        // Text is inserted at the cursor and would replace a selection there. Moving to the end
        // first drops the selection and makes this a true append.
        widget->moveCursor(QTextCursor::End);
        // The text keeps its CR LF line ends; the screen shows plain lines.
        QString view = uilayer::ViewOf(text);
        view.replace("\r\n", "\n");
        widget->insertPlainText(view);
        // Moving the cursor also scrolls it into view, so the field follows the text just added.
        widget->moveCursor(QTextCursor::End);
    }
}

// ---- seams ----

int EditSelectionLength(WindowHandle edit)
{
    // Counts UTF-16 units of the shown text, not bytes of the stored one; a field of another kind
    // gives 0.
    auto *widget = qobject_cast<QPlainTextEdit *>(edit->widget);
    return widget ? static_cast<int>(widget->textCursor().selectedText().size()) : 0;
}

bool EditShowsItsEnd(WindowHandle edit)
{
    auto *widget = qobject_cast<QPlainTextEdit *>(edit->widget);
    if (!widget)
        return false;
    const QScrollBar *bar = widget->verticalScrollBar();
    // When the whole text fits, the bar's minimum and maximum are equal, so this and
    // EditShowsItsStart are both true.
    return bar->value() == bar->maximum();
}

bool EditShowsItsStart(WindowHandle edit)
{
    auto *widget = qobject_cast<QPlainTextEdit *>(edit->widget);
    if (!widget)
        return false;
    const QScrollBar *bar = widget->verticalScrollBar();
    return bar->value() == bar->minimum();
}

void ChooseSystemMenuItem(WindowHandle window, int id)
{
    if (!window->systemMenu)
        return;
    // Separators carry no id and would read as 0, so they are passed over.
    for (QAction *action : window->systemMenu->actions())
        if (!action->isSeparator() && action->data().toInt() == id)
            action->trigger();
}

void ChooseMenuItem(WindowHandle window, int id)
{
    if (!window->frame)
        return;
    for (QAction *action : window->frame->menuBar()->actions())
        if (action->data().toInt() == id)
            action->trigger();
}

std::vector<std::string> SystemMenuTexts(WindowHandle window)
{
    std::vector<std::string> texts;
    if (window->systemMenu)
        for (QAction *action : window->systemMenu->actions())
            texts.push_back(action->isSeparator() ? std::string() : action->text().toStdString());
    return texts;
}

std::vector<std::string> MenuBarTexts(WindowHandle window)
{
    std::vector<std::string> texts;
    // The frame creates an empty menu bar when asked for one it does not have yet, so the list is
    // then simply empty.
    if (window->frame)
        for (QAction *action : window->frame->menuBar()->actions())
            texts.push_back(action->text().toStdString());
    return texts;
}

// Sends the events straight to the client widget, so its handlers have run when this returns. Each
// event names the button that changed and the buttons held afterwards: a release has left and
// none, a move has none and left, which makes it look like part of a drag.
void MouseOnWindow(WindowHandle window, MouseAction action, Point at)
{
    QWidget *target = window->widget;
    const QPointF local(at.x, at.y);
    const QPointF global = target->mapToGlobal(local);
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    switch (action) {
    case MouseAction::Press: send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); break;
    case MouseAction::Move: send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton); break;
    case MouseAction::Release: send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); break;
    case MouseAction::DoubleClick: send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton); break;
    case MouseAction::RightRelease: send(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton); break;
    }
}

// Sends the same pair a real key produces, ShortcutOverride and then KeyPress, to the focused
// control or else the client area; KeyRouter sees both on the way. Without Alt the key code is 0,
// because AcceleratorMatches then looks at the text alone.
void TypeAccelerator(WindowHandle window, char key, bool alt)
{
    QWidget *target = window->widget->focusWidget();
    if (!target)
        target = window->widget;
    const int code = alt ? Qt::Key_A + (std::toupper(static_cast<unsigned char>(key)) - 'A') : 0;
    const Qt::KeyboardModifiers modifiers = alt ? Qt::AltModifier : Qt::NoModifier;
    const QString text = alt ? QString() : QString(QChar(key));
    QKeyEvent override(QEvent::ShortcutOverride, code, modifiers, text);
    QApplication::sendEvent(target, &override);
    QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
    QApplication::sendEvent(target, &press);
}

// The toolkit's own entry for a key from the window system, which its test
// library drives too: shortcuts, the keyboard state and the focus widget in turn.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow *w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString &text = QString(), bool autorep = false, ushort count = 1);

namespace {

void KeyFromSystem(WindowHandle window, QEvent::Type type, int code, Qt::KeyboardModifiers modifiers,
                   const QString &text = QString())
{
    QWidget *top = uilayer::TopWidget(window);
    // A widget has no native window until it has been created on the platform, usually by showing
    // it; before that the key is dropped.
    if (QWindow *handle = top->windowHandle())
        qt_handleKeyEvent(handle, type, code, modifiers, text);
}

} // namespace

// Toolkit codes for letters are those of the capitals, so 's' becomes 'S', which is Qt::Key_S,
// while the text keeps the case it was given. With shift, the Shift key is pressed before and
// released after the key, so the keyboard state ends with it up.
void TypeKey(WindowHandle window, char key, bool alt, bool shift)
{
    const int code = std::toupper(static_cast<unsigned char>(key));
    const Qt::KeyboardModifiers modifiers = (alt ? Qt::AltModifier : Qt::NoModifier) |
                                            (shift ? Qt::ShiftModifier : Qt::NoModifier);
    const QString text = alt ? QString() : QString(QChar(key));
    if (shift)
        KeyFromSystem(window, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    KeyFromSystem(window, QEvent::KeyPress, code, modifiers, text);
    KeyFromSystem(window, QEvent::KeyRelease, code, modifiers, text);
    if (shift)
        KeyFromSystem(window, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
}

void HoldModifierKeys(WindowHandle window, bool ctrl, bool shift, bool down)
{
    const Qt::KeyboardModifiers held = (ctrl ? Qt::ControlModifier : Qt::NoModifier) |
                                       (shift ? Qt::ShiftModifier : Qt::NoModifier);
    const QEvent::Type type = down ? QEvent::KeyPress : QEvent::KeyRelease;
    // A press carries the full combination asked for, even on the first of the two keys; a release
    // carries no modifiers.
    if (ctrl)
        KeyFromSystem(window, type, Qt::Key_Control, down ? held : Qt::NoModifier);
    if (shift)
        KeyFromSystem(window, type, Qt::Key_Shift, down ? held : Qt::NoModifier);
}

// The plain first click replaces the old selection, and Ctrl makes each later one add to it in a
// list that allows several. An index without an item is skipped and does not use up the plain
// click.
void ClickItems(WindowHandle list, const std::vector<int> &indices)
{
    auto *widget = qobject_cast<QListWidget *>(list->widget);
    if (!widget)
        return;
    QWidget *viewport = widget->viewport();
    bool first = true;
    for (int index : indices) {
        QListWidgetItem *item = widget->item(index);
        if (!item)
            continue;
        // Brought into view first, because the item's rectangle is in viewport pixels and would
        // otherwise lie outside the visible part.
        widget->scrollToItem(item);
        QPointF at = widget->visualItemRect(item).center();
        QPointF global = viewport->mapToGlobal(at);
        const Qt::KeyboardModifiers modifiers = first ? Qt::NoModifier : Qt::ControlModifier;
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(viewport, &release);
        first = false;
    }
}

void DropFiles(WindowHandle window, const std::vector<std::string> &paths)
{
    // The events only point at this data, so it has to outlive both of them.
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string &p : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    mime->setUrls(urls);
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->widget, &enter);
    // As in a real drag, a target that refuses the enter event gets no drop.
    if (enter.isAccepted()) {
        QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->widget, &drop);
    }
}

// False until InvertBand has first created the band, and also while the window itself is not
// shown.
bool IsBandShown(WindowHandle window) { return window->band && window->band->isVisible(); }
