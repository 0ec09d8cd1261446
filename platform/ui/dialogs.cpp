// Modal dialogs from templates, the help window, and the seams tests answer them through.
#include "platform/ui/dialog_build.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/layer_internal.h"
#include "platform/ui/test_seams.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <deque>

namespace {

// Runs modal dialogs described by templates and turns Qt events into Messages for the procedure of
// each Window. RunDialog builds the widget and its controls, asks the procedure for colours, sends
// Init and then blocks until EndDialog has stored a result. Messages reach a procedure through
// SendToProc, with SendCommand as the shorthand for commands. The functions towards the end stand
// in for a user by sending synthetic events, and the actions in this queue answer dialogs in the
// order they were queued. A single help window is shared by all callers.
std::deque<std::function<void(WindowHandle)>> queuedActions;

QString ViewOf(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A dialog turns the toolkit's events into the messages of its procedure.
class LayerDialog : public QDialog {
public:
    // centreOn: the window the dialog belongs to, which need not be its parent.
    LayerDialog(Window *window, QWidget *owner, QWidget *centreOn)
        : QDialog(owner), window_(window), centreOn_(centreOn)
    {
    }

    // Escape and the window's close button both arrive here. The dialog is not closed; the
    // procedure gets a Cancel command and decides. EndDialog closes through done, so it does not
    // come back to this method.
    void reject() override { uilayer::SendCommand(window_, kIdCancelButton, kNotifyClicked); }

protected:
    // Over the window that asked, whatever the procedure did while it
    // initialised: that is where the user is looking.
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        uilayer::CentreOnOwner(this, centreOn_);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // F1 and F2 belong to the procedure and stop here; other keys go on to QDialog, which
        // handles Enter and Escape.
        if (event->key() == Qt::Key_F1 || event->key() == Qt::Key_F2) {
            Message m;
            m.kind = MessageKind::Key;
            m.key = event->key() == Qt::Key_F1 ? KeyCode::F1 : KeyCode::F2;
            uilayer::SendToProc(window_, m);
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    Window *window_;
    QPointer<QWidget> centreOn_;
};

// Dialog units to pixels, rounded to the nearest pixel.
int UnitsToPixels(int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; }

void ApplyColor(QWidget *widget, const DrawContext &dc)
{
    // A procedure that keeps the application font leaves the widget's font as it is.
    if (!dc.font.applicationFont) {
        QFont font = QApplication::font();
        font.setPixelSize(std::max(1, std::abs(dc.font.height)));
        // Weights are rounded down to tens and then limited: 405 becomes 400, and 50 becomes 100.
        font.setWeight(static_cast<QFont::Weight>(std::clamp(dc.font.weight / 10 * 10, 100, 900)));
        if (!dc.font.variablePitch)
            font.setStyleHint(QFont::TypeWriter);
        widget->setFont(font);
    }
    // The brush wins over the text background; with neither, the palette stays as it was.
    std::optional<Color> fill = dc.brush ? dc.brush : dc.textBackground;
    if (fill) {
        QPalette palette = widget->palette();
        QColor c(fill->red, fill->green, fill->blue);
        palette.setColor(QPalette::Window, c);
        palette.setColor(QPalette::Button, c);
        widget->setPalette(palette);
        // Only the dialog fills its background: a control filling its own would
        // show as a patch on a frame drawn in another shade.
        widget->setAutoFillBackground(widget->isWindow());
    }
}

// The procedure chooses font and colours of each control and of the dialog.
void ColorControls(Window *dialog)
{
    auto color = [&](Window *target, int id, ControlClass cls) {
        // Each target gets a fresh context, so what the procedure chose for one control does not
        // carry over to the next. A reply of 0 means its choices are not applied.
        DrawContext dc;
        dc.logicalDpiY = target->widget->logicalDpiY();
        Message m;
        m.kind = MessageKind::ControlColor;
        m.id = id;
        m.controlClass = cls;
        m.dc = &dc;
        if (uilayer::SendToProc(dialog, m))
            ApplyColor(target->widget, dc);
    };
    // Id 0 with the class Dialog lets the procedure tell the dialog's own background from its
    // controls.
    color(dialog, 0, ControlClass::Dialog);
    for (auto &child : dialog->children)
        color(child.get(), child->id, child->controlClass);
}

void BuildControls(Window *dialog, const DialogTemplate &tmpl)
{
    Point base = DialogBaseUnits();
    // Widths count quarters of base.x and heights eighths of base.y. With a base of 7 by 13, 5
    // units across are (35 + 2) / 4 = 9 pixels and 5 units down are (65 + 4) / 8 = 8.
    dialog->widget->setFixedSize(UnitsToPixels(tmpl.width, base.x, 4), UnitsToPixels(tmpl.height, base.y, 8));
    for (const ControlTemplate &ct : tmpl.controls)
        CreateControl(dialog, ct.controlClass, ct.id, ct.text ? ct.text : "", ct.style,
                      {UnitsToPixels(ct.x, base.x, 4), UnitsToPixels(ct.y, base.y, 8), UnitsToPixels(ct.width, base.x, 4),
                       UnitsToPixels(ct.height, base.y, 8)});
    // Has to follow the loop, since a label's buddy is a control created after it.
    uilayer::LinkLabelBuddies(dialog);
}

void FocusFirstTabStop(Window *dialog)
{
    for (auto &child : dialog->children)
        if (child->style & ctlstyle::kTabStop) {
            SetFocus(child.get());
            return;
        }
}

// An editable combo box handles typing in its inner line edit, so keys sent to the combo itself
// would miss the text field.
QWidget *KeyTarget(QWidget *widget)
{
    if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->lineEdit())
        return combo->lineEdit();
    return widget;
}

// Becomes null by itself when the closed window is deleted, so it also serves as the test for
// whether a help window exists.
QPointer<QTextBrowser> helpWindow;
// These keep their last values after the window is gone; HelpWindowFile and HelpWindowAnchor
// therefore check helpWindow first.
std::string helpFile, helpAnchor;

// Escape closes the help window as it closes every dialog: a reader who got
// there with F1 leaves it with the key next to it.
class EscapeCloses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only a plain Escape counts; with Shift, Ctrl or another modifier the key goes on to the
        // browser.
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !widget)
            return false;
        widget->window()->close();
        return true;
    }
};

} // namespace

namespace uilayer {

// The action leaves the queue before it runs, so a dialog opened from inside it takes the next
// one. An empty function means nothing was queued.
std::function<void(WindowHandle)> TakeDialogAction()
{
    if (queuedActions.empty())
        return {};
    auto action = std::move(queuedActions.front());
    queuedActions.pop_front();
    return action;
}

// A missing window or procedure answers 0, the same as a procedure that did not handle the
// message.
intptr_t SendToProc(Window *window, const Message &message)
{
    return window && window->proc ? window->proc(window, message) : 0;
}

// The procedure runs before this returns and may have ended the dialog by then, so callers check
// ended before going on.
void SendCommand(Window *window, int id, int notification)
{
    Message m;
    m.kind = MessageKind::Command;
    m.id = id;
    m.notification = notification;
    SendToProc(window, m);
}

void BuildDialogControls(Window *dialog, const DialogTemplate &tmpl) { BuildControls(dialog, tmpl); }
void ColorDialogControls(Window *dialog) { ColorControls(dialog); }

} // namespace uilayer

intptr_t RunDialog(const DialogTemplate &tmpl, WindowHandle owner, WindowProc proc)
{
    if (!qApp)
        return -1;
    // Widgets may be used only on the application's thread. A worker hands the call over and
    // blocks until the dialog is finished, which is why capturing locals by reference works. The
    // thread test also matters because a blocking call to one's own thread would deadlock.
    if (QThread::currentThread() != qApp->thread()) {
        intptr_t result = -1;
        QMetaObject::invokeMethod(
            qApp, [&] { result = RunDialog(tmpl, owner, proc); }, Qt::BlockingQueuedConnection);
        return result;
    }
    // This local owns the Window, which in turn owns the widget. Both are destroyed on return, so
    // a procedure must not keep the handle beyond the dialog's life.
    auto dialog = std::make_unique<Window>();
    dialog->proc = proc;
    QWidget *ownerWidget = owner ? owner->widget.data() : nullptr;
    // Without an owner the dialog still belongs to the window that asks.
    auto widget = std::make_unique<LayerDialog>(dialog.get(), ownerWidget, uilayer::BoxOwner(ownerWidget));
    widget->setWindowTitle(ViewOf(tmpl.caption));
    widget->setModal(true);
    // Set before the controls are built, because they are created inside this widget.
    dialog->widget = widget.get();
    dialog->ownedWidget = std::move(widget);
    Window *d = dialog.get();
    BuildControls(d, tmpl);
    // The procedure receives its ControlColor messages before Init, so its answers to them cannot
    // rely on anything Init sets up.
    ColorControls(d);

    Message init;
    init.kind = MessageKind::Init;
    // A procedure that set the focus itself returns 0 from Init to keep it there.
    if (uilayer::SendToProc(d, init))
        FocusFirstTabStop(d);
    // The procedure may call EndDialog during Init. The dialog is not running yet at that point,
    // and exec would still show it and wait.
    if (d->ended)
        return d->result;

    // Without a person to answer, the dialog is cancelled as Escape would; a
    // queued action answers in its place. Either way it never waits.
    auto action = uilayer::TakeDialogAction();
    // The timer fires once exec is running its event loop. The action goes first; if the dialog is
    // still open and nobody is there, Cancel follows, and if that does not close it either, it
    // ends with 0. An action that only types text therefore still leads to a finished dialog. d
    // stays valid throughout, as exec cannot return before this function does.
    if (action || uilayer::Unattended())
        QTimer::singleShot(0, d->widget, [d, action] {
            if (action)
                action(d);
            if (!d->ended && uilayer::Unattended())
                uilayer::SendCommand(d, kIdCancelButton, kNotifyClicked);
            if (!d->ended)
                EndDialog(d, 0); // the procedure would not close: nothing was chosen
        });
    static_cast<QDialog *>(d->widget.data())->exec();
    // The result comes from the Window, not from exec, since EndDialog passes 0 to done whatever
    // the result is.
    return d->result;
}

void EndDialog(WindowHandle dialog, intptr_t result)
{
    // Set before done, because hiding the dialog can take the focus from a combo entry, and that
    // notification is held back once ended is true.
    dialog->ended = true;
    dialog->result = result;
    if (auto *widget = qobject_cast<QDialog *>(dialog->widget))
        widget->done(0);
}

void ShowHelpWindow(WindowHandle owner, const std::string &file, const std::string &anchor)
{
    if (!qApp)
        return;
    // An open window is reused with new contents; its owner stays the one it was created with.
    if (!helpWindow) {
        // Deleted by the toolkit when closed; the owner's parentage keeps it above the owner.
        helpWindow = new QTextBrowser(owner ? owner->widget.data() : nullptr);
        // Makes it a window of its own although it has a parent; without the flag it would be
        // drawn inside the owner.
        helpWindow->setWindowFlag(Qt::Window);
        helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        helpWindow->setWindowTitle("Help");
        helpWindow->resize(560, 480);
        auto *escape = new EscapeCloses(helpWindow);
        helpWindow->installEventFilter(escape);
        // Key events may be delivered to the browser or to its viewport, so the filter watches
        // both.
        helpWindow->viewport()->installEventFilter(escape);
    }
    helpFile = file;
    helpAnchor = anchor;
    QFile in(QString::fromStdString(file));
    if (in.open(QIODevice::ReadOnly)) {
        // Relative links and images are looked up in the help file's folder. The path has to be
        // known before setHtml loads them.
        helpWindow->setSearchPaths({QFileInfo(in).absolutePath()});
        helpWindow->setHtml(QString::fromUtf8(in.readAll()));
    } else {
        helpWindow->setPlainText(QString("The help file %1 cannot be opened.").arg(QString::fromStdString(file)));
    }
    // A reused window could still be scrolled to an earlier place, so the start is sought
    // explicitly when no anchor is given.
    if (anchor.empty())
        helpWindow->moveCursor(QTextCursor::Start);
    else
        helpWindow->scrollToAnchor(QString::fromStdString(anchor));
    helpWindow->show();
    if (!uilayer::Unattended())
        helpWindow->raise();
}

void CloseHelpWindow()
{
    if (helpWindow)
        helpWindow->close(); // deletes itself
}

// ---- seams ----

void QueueDialogAction(std::function<void(WindowHandle)> action) { queuedActions.push_back(std::move(action)); }
void ClearDialogActions() { queuedActions.clear(); }

// Sends one press and release for each UTF-16 unit, straight to the target whether or not it has
// the focus. The key code is 0 and the character travels as the event's text, which is what an
// edit field inserts.
void TypeText(WindowHandle control, std::string_view text)
{
    QWidget *target = KeyTarget(control->widget);
    for (QChar ch : ViewOf(text)) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

void ClickButton(WindowHandle control)
{
    if (auto *button = qobject_cast<QAbstractButton *>(control->widget)) {
        // A mouse click takes the focus first, so the control that had it hears of it before the click.
        if (button->isEnabled() && (button->focusPolicy() & Qt::ClickFocus))
            button->setFocus(Qt::MouseFocusReason);
        button->click();
    }
}

void ClickItem(WindowHandle list, int index, bool doubleClick)
{
    QAbstractItemView *widget = qobject_cast<QListWidget *>(list->widget);
    if (!widget)
        widget = list->comboList; // a simple combo: its list always shown
    if (!widget || !widget->model() || index < 0 || index >= widget->model()->rowCount())
        return;
    QWidget *viewport = widget->viewport();
    // The rectangle is in viewport coordinates, and the events go to the viewport because item
    // views take their mouse input there.
    QPointF at = widget->visualRect(widget->model()->index(index, 0)).center();
    QPointF global = viewport->mapToGlobal(at);
    auto send = [&](QEvent::Type type) {
        // Qt reports the buttons still held after the event, hence none on a release.
        QMouseEvent event(type, at, global, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    // A real double click begins with a complete single click, so the list has handled that one
    // before the double click arrives.
    if (doubleClick) {
        send(QEvent::MouseButtonDblClick);
        send(QEvent::MouseButtonRelease);
    }
}

void PressKey(WindowHandle window, KeyCode key, bool ctrl)
{
    // The widget that last had the focus inside this window, which works even while the window is
    // not active.
    QWidget *target = window->widget->focusWidget();
    if (!target)
        target = window->widget;
    int code = Qt::Key_F1;
    switch (key) {
    case KeyCode::F1: code = Qt::Key_F1; break;
    case KeyCode::F2: code = Qt::Key_F2; break;
    case KeyCode::Enter: code = Qt::Key_Return; break;
    case KeyCode::Escape: code = Qt::Key_Escape; break;
    case KeyCode::Tab: code = Qt::Key_Tab; break;
    case KeyCode::BackTab: code = Qt::Key_Backtab; break;
    }
    // Shift+Tab reaches a widget as the Backtab key with Shift held, so both are set.
    Qt::KeyboardModifiers modifiers = key == KeyCode::BackTab ? Qt::ShiftModifier : Qt::NoModifier;
    if (ctrl)
        modifiers |= Qt::ControlModifier;
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QPointer<QWidget> alive = target; // the press may close the window it went to
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers);
    if (alive)
        QApplication::sendEvent(alive, &release);
}

// A visible LayerDialog answers this through reject, so its procedure receives Cancel and may keep
// the dialog open.
void CloseWindow(WindowHandle window) { uilayer::TopWidget(window)->close(); }

std::string DisplayedText(WindowHandle control)
{
    // displayText is what the user sees: a masked field gives its placeholder characters, not the
    // text typed.
    if (auto *edit = qobject_cast<QLineEdit *>(KeyTarget(control->widget)))
        return edit->displayText().toStdString();
    auto *label = qobject_cast<QLabel *>(control->widget);
    if (!label) // a message box's text is a label inside it
        label = control->widget->findChild<QLabel *>("qt_msgbox_label");
    if (!label)
        return {};
    const Qt::TextFormat format = label->textFormat();
    // For AutoText the label decides by the same mightBeRichText test whether to treat its text as
    // HTML. Rich text is converted below, so that the result holds the visible words without
    // formatting.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label->text())))
        return label->text().toStdString();
    QTextDocument shown;
    shown.setHtml(label->text());
    return shown.toPlainText().toStdString();
}

WindowHandle FocusedControl(WindowHandle window)
{
    QWidget *focus = window->widget->focusWidget();
    // The focus may be on a widget inside the control, as with the line edit of a combo box, so
    // descendants count as well. The result is null when none of the children holds it.
    for (auto &child : window->children)
        if (focus && (child->widget == focus || child->widget->isAncestorOf(focus)))
            return child.get();
    return nullptr;
}

std::string HelpWindowFile() { return helpWindow ? helpFile : std::string(); }
std::string HelpWindowAnchor() { return helpWindow ? helpAnchor : std::string(); }
// Closing hides the window at once but deletes it only when the event loop gets to it, so this can
// turn false while HelpWindowFile still answers.
bool HelpWindowShown() { return helpWindow && helpWindow->isVisible(); }

void PressKeyInHelpWindow(KeyCode key)
{
    if (!helpWindow)
        return;
    QWidget *target = helpWindow->focusWidget() ? helpWindow->focusWidget() : helpWindow.data();
    const int code = key == KeyCode::Escape ? Qt::Key_Escape : key == KeyCode::Enter ? Qt::Key_Return : Qt::Key_F1;
    QPointer<QWidget> alive = target; // the press may close the window
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    // Sent to the focused widget so that it passes the EscapeCloses filter just as a real key
    // would.
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
    if (alive)
        QApplication::sendEvent(alive, &release);
}

bool SaveScreenshot(WindowHandle window, const std::string &pngPath)
{
    // grab renders the widget itself, so other windows covering it do not appear in the picture.
    // False when the file could not be written.
    return uilayer::TopWidget(window)->grab().save(QString::fromStdString(pngPath), "PNG");
}

bool ComboListAlwaysShown(WindowHandle combo)
{
    const QAbstractItemView *list = combo->comboList;
    // Visible alone is not enough: the list must have some height and start at or below the lower
    // edge of the combo. Both positions are relative to a parent, so the comparison holds when
    // list and combo share one.
    return list && combo->widget && list->isVisible() && list->height() > 0 &&
           list->geometry().top() >= combo->widget->geometry().bottom();
}
