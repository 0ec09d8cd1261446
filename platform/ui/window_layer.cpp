// Application start, top-level windows, and the text and item models of controls.
#include "platform/ui/layer_internal.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPalette>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Runs one QApplication and keeps, beside the Qt widget of a control, a model of its text, items
// and selection in its Window. Calls from the program change the model first and then the widget,
// with the syncing flag raised so that the signal handlers connected in MakeControlWidget do not
// take the change for a user's. User actions travel the other way: a Qt signal updates the model,
// and where the parent must know, a command or message goes to it. StartWindowLayer has to run
// before widgets are made, since Qt needs its application object first.
std::unique_ptr<QApplication> application;

using uilayer::ViewOf;

bool EnvSet(const char *name)
{
    const char *v = std::getenv(name);
    // A variable that is set but empty counts as not set.
    return v && *v;
}

// Sorted lists order names as a person reads them: letters without regard to
// case, ties broken by the bytes so that equal-looking names keep one order.
bool SortsBefore(std::string_view a, std::string_view b)
{
    // The comparison is a strict ordering, as the standard sort and search algorithms need. "Box"
    // comes before "boxer" because the shorter name wins once the common part is equal, and "Bob"
    // comes before "bob" by the final byte comparison. Only ASCII letters are folded; the unsigned
    // casts put the bytes of other UTF-8 characters after ASCII.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

template <class F> void Syncing(Window *w, F change)
{
    // The earlier value is put back rather than false, so a nested call does not lower the flag
    // while the outer change is still going on.
    bool was = w->syncing;
    w->syncing = true;
    change();
    w->syncing = was;
}

// A button's label in a smaller size of its font when the button is too
// narrow for it, so the label is read whole rather than cut at both ends.
void FitButtonText(Window *w)
{
    auto *button = qobject_cast<QAbstractButton *>(w->widget);
    // Dialogs are laid out for their font; only the program's own windows squeeze.
    if (!button || !w->parent || !w->parent->frame)
        return;
    // Each fit starts again from the application's font size, so a button that grew or got a
    // shorter label regains its size, and repeated calls do not shrink it further and further.
    QFont font = button->font();
    font.setPointSizeF(QApplication::font().pointSizeF());
    int room = button->width() - 8;
    // Radio buttons and check boxes lose the width of their mark and the gap after it, so less
    // room is left for the label.
    if (qobject_cast<QRadioButton *>(button) || qobject_cast<QCheckBox *>(button))
        room = button->width() - button->style()->pixelMetric(QStyle::PM_IndicatorWidth) -
               button->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) - 4;
    QString label = button->text();
    // The ampersand marks the shortcut letter and is not drawn, so it must not count towards the
    // width.
    label.remove('&');
    // Shrinks by half a point at a time: from 9 points it tries 9, 8.5, 8 and so on, and stops at
    // 5 even if the label still does not fit.
    while (font.pointSizeF() > 5.0 && QFontMetrics(font).horizontalAdvance(label) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    button->setFont(font);
}

void ShowEntryText(Window *w)
{
    // Shows the stored text in whichever part of the widget holds text. A combo without an entry
    // field matches no branch: it displays its current item, and the text stays in the model
    // alone.
    Syncing(w, [&] {
        if (w->frame)
            w->frame->setWindowTitle(ViewOf(w->text));
        else if (auto *text = qobject_cast<QPlainTextEdit *>(w->widget))
            text->setPlainText(ViewOf(w->text));
        else if (auto *edit = qobject_cast<QLineEdit *>(w->widget))
            edit->setText(ViewOf(w->text));
        else if (auto *combo = qobject_cast<QComboBox *>(w->widget); combo && combo->isEditable())
            combo->setEditText(ViewOf(w->text));
        else if (auto *label = qobject_cast<QLabel *>(w->widget))
            label->setText(ViewOf(w->text));
        else if (auto *button = qobject_cast<QAbstractButton *>(w->widget)) {
            button->setText(ViewOf(w->text));
            // A new label may need another font size; MoveWindow does the same fit when the width
            // changes.
            FitButtonText(w);
        }
        else if (auto *box = qobject_cast<QGroupBox *>(w->widget))
            box->setTitle(ViewOf(w->text));
        else if (w->widget->isWindow()) // a top window's text is its title
            w->widget->setWindowTitle(ViewOf(w->text));
    });
}

// A simple combo's list: the combo's own items, always shown under its entry
// field. A click there chooses the item as the drop-down list would.
QAbstractItemView *MakeSimpleComboList(QComboBox *combo, QWidget *parent)
{
    // The list is always there: no arrow to drop it down.
    combo->setStyleSheet("QComboBox::drop-down { width: 0px; border: none; }");
    auto *list = new QListView(parent);
    list->setModel(combo->model());
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without focus of its own, the list leaves the keyboard with the entry field when it is
    // clicked.
    list->setFocusPolicy(Qt::NoFocus);
    QObject::connect(list, &QListView::clicked, combo, [combo](const QModelIndex &index) {
        // The index is set first and the signal raised by hand, because setCurrentIndex does not
        // emit activated. That signal is what reaches SelectItem, which records the choice in the
        // model.
        combo->setCurrentIndex(index.row());
        emit combo->activated(index.row());
    });
    // Keeps the highlight in step when the choice changes by other means than a click. Row -1
    // gives an invalid index, which leaves the list without a current row.
    QObject::connect(combo, &QComboBox::currentIndexChanged, list, [combo, list](int row) {
        list->setCurrentIndex(combo->model()->index(row, 0));
    });
    // The list lives beside the combo among the parent's children, and goes with it.
    QObject::connect(combo, &QObject::destroyed, list, &QObject::deleteLater);
    return list;
}

// A combo's height includes its list. Closed, a drop-down is one field high;
// a simple combo's list fills the rest of the height under the field.
void PlaceControl(Window *control, const Rect &rect)
{
    int height = rect.height;
    // With a rect 120 high and a field that wants 24, the combo gets 24 and a simple combo's list
    // the 96 below it. A rect lower than the field wins, and the list then has height 0.
    if (control->controlClass == ControlClass::ComboBox)
        height = std::min(height, control->widget->sizeHint().height());
    control->widget->setGeometry(rect.x, rect.y, rect.width, height);
    if (control->comboList)
        control->comboList->setGeometry(rect.x, rect.y + height, rect.width, std::max(0, rect.height - height));
}

// Builds the widget for the control's class and connects its signals. The handlers keep the raw
// control pointer, so the Window must stay at its address and outlive the widget's signals. A
// Dialog has no widget here and yields null, which CreateControl does not accept.
QWidget *MakeControlWidget(Window *control, QWidget *parent)
{
    // Controls are owned by their parent widget, as the toolkit does it.
    switch (control->controlClass) {
    case ControlClass::Static: {
        auto *label = new QLabel(parent);
        const bool right = control->style & ctlstyle::kRightAlign;
        // A one-line label (a status line) shows what fits rather than wrapping out of sight.
        label->setWordWrap(!right && !(control->style & ctlstyle::kSingleLine));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        return label;
    }
    case ControlClass::Button: {
        // A non-null result takes the place of the push button, and the click connection below is
        // not made for it.
        if (QWidget *extra = uilayer::MakeExtraButton(control, parent))
            return extra;
        auto *button = new QPushButton(parent);
        // Otherwise a push button in a dialog would become the default one on getting focus, and
        // Enter would press it instead of the button styled as default.
        button->setAutoDefault(false);
        button->setDefault(control->style & ctlstyle::kDefaultButton);
        QObject::connect(button, &QPushButton::clicked, button,
                         [control] { uilayer::SendCommand(control->parent, control->id, kNotifyClicked); });
        return button;
    }
    case ControlClass::ScrollBar: {
        // Only its line steps matter: the bar stays in the middle, each step a message.
        auto *bar = new QScrollBar(Qt::Vertical, parent);
        // Resting at 1 in a range of 0 to 2 leaves one step free in both directions.
        bar->setRange(0, 2);
        bar->setValue(1);
        QObject::connect(bar, &QScrollBar::actionTriggered, bar, [control, bar](int action) {
            int step = action == QAbstractSlider::SliderSingleStepSub ? -1
                       : action == QAbstractSlider::SliderSingleStepAdd ? 1
                                                                         : 0;
            // Qt emits actionTriggered before it applies the new value, so the bar is put back
            // only once control returns to the event loop. This is scheduled before the test of
            // step, so page clicks and drags are undone too. With the bar as context, the call is
            // dropped if the bar is gone by then.
            QTimer::singleShot(0, bar, [bar] { bar->setValue(1); });
            if (step == 0)
                return;
            Message m;
            m.kind = MessageKind::VScroll;
            // The notification field carries the direction: -1 for a step up, 1 for a step down.
            m.notification = step;
            uilayer::SendToProc(control->parent, m);
        });
        return bar;
    }
    case ControlClass::Edit: {
        if (control->style & ctlstyle::kMultiLine) {
            auto *text = new QPlainTextEdit(parent);
            text->setReadOnly(control->style & ctlstyle::kReadOnly);
            text->setLineWrapMode(QPlainTextEdit::NoWrap);
            text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            return text;
        }
        auto *edit = new QLineEdit(parent);
        if (control->style & ctlstyle::kPassword)
            edit->setEchoMode(QLineEdit::Password);
        // The textEdited signal comes from typing and not from setText, so the model follows the
        // user without echoing the program's own changes.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [control](const QString &text) {
            if (!control->syncing)
                control->text = text.toUtf8().toStdString();
        });
        return edit;
    }
    case ControlClass::ListBox: {
        QListWidget *list = uilayer::MakeListWidget(control, parent);
        // Every item is one line of one font: the list need not measure each.
        list->setUniformItemSizes(true);
        if (!(control->style & ctlstyle::kHScroll))
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (control->style & ctlstyle::kMultiSelect) {
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            // With several items selectable, the selection can change while the current row does
            // not, so the flags of the items are read afresh from the widget on each change.
            QObject::connect(list, &QListWidget::itemSelectionChanged, list, [control, list] {
                if (control->syncing)
                    return;
                for (int i = 0; i < static_cast<int>(control->items.size()); ++i)
                    control->items[static_cast<size_t>(i)].selected = list->item(i) && list->item(i)->isSelected();
                // This is the current row, which a Ctrl-click may just have deselected; the flags
                // of the items tell what is chosen.
                control->selected = list->currentRow();
                uilayer::SendCommand(control->parent, control->id, kNotifySelectionChanged);
            });
            QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                             [control] { uilayer::SendCommand(control->parent, control->id, kNotifyDoubleClicked); });
            return list;
        }
        QObject::connect(list, &QListWidget::currentRowChanged, list, [control](int row) {
            if (control->syncing)
                return;
            // The model is updated before the command is sent, so a parent that calls
            // GetSelectedItem while handling it gets the new row.
            control->selected = row;
            uilayer::SendCommand(control->parent, control->id, kNotifySelectionChanged);
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                         [control] { uilayer::SendCommand(control->parent, control->id, kNotifyDoubleClicked); });
        return list;
    }
    case ControlClass::ComboBox: {
        auto *combo = new QComboBox(parent);
        // The drop-down and simple styles have an entry field to type in; without either, the user
        // can only pick from the list.
        combo->setEditable(control->style & (ctlstyle::kDropDown | ctlstyle::kSimple));
        // By default Enter would add the typed text to the combo as a new item, which
        // control->items would know nothing of, and the indexes of the two would part.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // No inline completion: the entry holds what the user typed, nothing more.
        if (combo->isEditable())
            combo->setCompleter(nullptr);
        if (combo->lineEdit())
            QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [control](const QString &text) {
                if (!control->syncing) {
                    control->text = text.toUtf8().toStdString();
                    // Typed text is no longer the chosen item, so the selection is dropped even if
                    // the text happens to equal one.
                    control->selected = -1;
                }
            });
        QObject::connect(combo, &QComboBox::activated, combo, [control](int index) {
            if (!control->syncing)
                SelectItem(control, index);
        });
        uilayer::WatchComboEntry(control, combo);
        if (control->style & ctlstyle::kSimple)
            control->comboList = MakeSimpleComboList(combo, parent);
        return combo;
    }
    case ControlClass::Dialog:
        break;
    }
    return nullptr;
}

// At exit the toolkit's own globals, made lazily after the application, are
// already gone; destroying widgets or the application then reads freed state.
// The process is ending: leave them to it.
void AbandonWindowLayer()
{
    // Runs from atexit, ahead of the destructor of the global application pointer; releasing that
    // pointer leaves the destructor nothing to delete.
    uilayer::AbandonTopWindows();
    (void)application.release();
}

} // namespace

namespace uilayer {

bool Unattended()
{
    // Without an application object there is nobody to show a window to, and no platform name to
    // ask for.
    if (!qApp)
        return true;
    const char *v = std::getenv("TESSIV_UNATTENDED");
    // Only the exact value 1 forces this answer; with another value the platform name below
    // decides.
    if (v && std::strcmp(v, "1") == 0)
        return true;
    QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}

} // namespace uilayer

namespace {
std::atomic<bool> attendedForTesting{false};
} // namespace

bool IsUnattended() { return !attendedForTesting && uilayer::Unattended(); }

// Passing true overrides the detection. Passing false returns to it and does not force the
// unattended state.
void PretendAttendedForTesting(bool attended) { attendedForTesting = attended; }

namespace {

// The toolkit's own warnings, kept so that tests can see misuse it only
// complains about (a widget or timer touched from another thread).
std::mutex warningsLock;
std::vector<std::string> toolkitWarnings;
QtMessageHandler previousHandler = nullptr;
bool handlerInstalled = false;

void KeepToolkitWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Debug and info messages pass through without being kept. After 200 kept entries, further
    // warnings are still forwarded but no longer stored, so a repeating warning cannot fill
    // memory.
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        std::lock_guard<std::mutex> hold(warningsLock);
        if (toolkitWarnings.size() < 200)
            toolkitWarnings.push_back(text.toStdString());
    }
    // The lock is released by now, so the previous handler may itself cause a Qt message without a
    // deadlock.
    if (previousHandler)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

std::vector<std::string> ToolkitWarnings()
{
    // Messages can arrive from other threads, so the caller gets a copy made under the lock and
    // not a reference to the live list.
    std::lock_guard<std::mutex> hold(warningsLock);
    return toolkitWarnings;
}

void ClearToolkitWarnings()
{
    std::lock_guard<std::mutex> hold(warningsLock);
    toolkitWarnings.clear();
}

void StartWindowLayer(int &argc, char **argv)
{
    // A second call does nothing, and an application object made elsewhere is left in charge.
    if (qApp)
        return;
    // Installed before the application is made, so that warnings from its start are kept as well.
    // The flag prevents a second install, which would return KeepToolkitWarning as its own
    // previous handler and make it call itself without end.
    if (!handlerInstalled) {
        previousHandler = qInstallMessageHandler(KeepToolkitWarning);
        handlerInstalled = true;
    }
    // Without a display Qt would abort at start, so the offscreen platform is chosen. It must be
    // set before the QApplication is built, which reads it. Overwriting is needed because a
    // variable that exists but is empty counts as unset here.
    if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY") && !EnvSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps the reference to argc and the argv pointer, so both must stay valid as
    // long as it lives.
    application = std::make_unique<QApplication>(argc, argv);
    uilayer::InstallFocusMarks();
    std::atexit(AbandonWindowLayer);
}

Point DialogBaseUnits()
{
    // The units come from the application font, so a layout computed from them changes with that
    // font.
    QFontMetrics metrics(QApplication::font());
    return {metrics.averageCharWidth(), metrics.height()};
}

Color SystemButtonFaceColor()
{
    QColor c = QApplication::palette().color(QPalette::Button);
    return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
}

void DestroyWindow(WindowHandle window)
{
    if (!window)
        return;
    // A window without a parent is a top-level one; anything with a parent is a control and goes
    // through DestroyControl. Null is accepted and ignored.
    if (!window->parent) {
        uilayer::DestroyTopWindow(window);
        return;
    }
    DestroyControl(window);
}

void ShowWindow(WindowHandle window, ShowMode mode)
{
    QWidget *top = uilayer::TopWidget(window);
    switch (mode) {
    case ShowMode::Normal: top->showNormal(); break;
    case ShowMode::Minimized: top->showMinimized(); break;
    case ShowMode::Hidden: top->hide(); break;
    }
}

bool IsMinimized(WindowHandle window) { return uilayer::TopWidget(window)->isMinimized(); }
bool IsVisible(WindowHandle window) { return uilayer::TopWidget(window)->isVisible(); }

Rect GetWindowRect(WindowHandle window)
{
    // A top-level window: where its frame stands, and the size the program gave
    // it (the desktop's decorations are not the program's), so a rect read
    // back places the window where it was.
    QWidget *top = uilayer::TopWidget(window);
    QRect r(top->frameGeometry().topLeft(), top->size());
    // A control is given by its place on the screen, not within its parent. For a simple combo
    // this covers the field alone, as its list is a separate widget.
    if (window->parent) {
        QPoint origin = window->widget->mapToGlobal(QPoint(0, 0));
        r = QRect(origin, window->widget->size());
    }
    return {r.x(), r.y(), r.width(), r.height()};
}

Rect GetClientRect(WindowHandle window) { return {0, 0, window->widget->width(), window->widget->height()}; }

Point ClientToScreen(WindowHandle window, Point point)
{
    QPoint p = window->widget->mapToGlobal(QPoint(point.x, point.y));
    return {p.x(), p.y()};
}

Rect GetDesktopRect()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Spans all screens of the desktop, so x or y can be negative when a screen lies left of or
    // above the primary one. Without a screen the rect is all zeros.
    QRect r = screen ? screen->virtualGeometry() : QRect();
    return {r.x(), r.y(), r.width(), r.height()};
}

Rect GetAvailableScreenRect()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Covers the primary screen alone, less the space that panels and docks reserve.
    QRect r = screen ? screen->availableGeometry() : QRect();
    return {r.x(), r.y(), r.width(), r.height()};
}

void MoveWindow(WindowHandle window, const Rect &rect)
{
    QWidget *top = uilayer::TopWidget(window);
    if (top->isWindow()) {
        // Qt's move places the frame while resize sets the size inside it, which matches the pair
        // that GetWindowRect returns.
        top->move(rect.x, rect.y);
        top->resize(rect.width, rect.height);
        return;
    }
    PlaceControl(window, rect);
    // The new width may be too small for the label, or large enough for the full font size again.
    FitButtonText(window);
}

WindowHandle CreateControl(WindowHandle parent, ControlClass controlClass, int id, std::string_view text,
                           uint32_t style, const Rect &rect)
{
    auto control = std::make_unique<Window>();
    control->parent = parent;
    control->controlClass = controlClass;
    control->id = id;
    control->style = style;
    // The order matters from here on: the widget is made first, as placing it needs the widget and
    // the list of a simple combo; the text comes after placing, because fitting a button's label
    // needs its final width.
    control->widget = MakeControlWidget(control.get(), parent->widget);
    PlaceControl(control.get(), rect);
    // A control that is not a tab stop does not take focus from a click either.
    control->widget->setFocusPolicy((style & ctlstyle::kTabStop) ? Qt::StrongFocus : Qt::NoFocus);
    SetControlText(control.get(), text);
    // Qt shows children along with their parent, but not those added once the parent is visible.
    // The list of a simple combo is a sibling of the combo, so it needs its own call.
    if (parent->widget->isVisible()) {
        control->widget->show();
        if (control->comboList)
            control->comboList->show();
    }
    // Moving the unique_ptr leaves the Window at its address, so the pointers held by the signal
    // handlers and the returned handle stay good. From here the parent owns the control.
    parent->children.push_back(std::move(control));
    return parent->children.back().get();
}

void SetTimer(WindowHandle window, int id, int milliseconds)
{
    // One timer exists per id: calling with id 1 and 500, then id 1 and 200, leaves a single timer
    // firing every 200 ms. The connection is made only on creation, so a restart does not send the
    // message twice.
    auto &timer = window->timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [window, id] {
            Message m;
            m.kind = MessageKind::Timer;
            m.id = id;
            uilayer::SendToProc(window, m);
        });
    }
    timer->start(milliseconds);
}

// Erasing the entry destroys the QTimer and its connection with it; an id that is not running is
// ignored.
void KillTimer(WindowHandle window, int id) { window->timers.erase(id); }

// Handles what is waiting and does not wait for more. Signal handlers and timers can run inside
// this call, so the state a caller read before it may have changed.
void ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Looks at direct children only. If an id is used twice, the control created first is found; null
// means there is none.
WindowHandle GetControl(WindowHandle parent, int id)
{
    for (auto &child : parent->children)
        if (child->id == id)
            return child.get();
    return nullptr;
}

int GetControlId(WindowHandle control) { return control->id; }

void SetControlText(WindowHandle control, std::string_view text)
{
    // Only the text changes: the selected index of a combo stays as it was.
    control->text = std::string(text);
    ShowEntryText(control);
}

std::string GetControlText(WindowHandle control, size_t maxBytes)
{
    std::string text = control->text;
    if (text.size() > maxBytes) {
        size_t cut = maxBytes;
        // Steps back while the first byte to be dropped is a UTF-8 continuation byte, so no
        // character is cut in half. With the bytes 61 C3 A9 and a limit of 2, byte 2 is A9, so the
        // cut moves to 1 and only the letter "a" remains.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

void LimitControlText(WindowHandle control, size_t maxCharacters)
{
    // The limit is capped before the cast, so a huge value cannot turn into a negative int. It
    // reaches one-line edits and the entry field of a combo; a multi-line edit is left without a
    // limit.
    int limit = static_cast<int>(std::min<size_t>(maxCharacters, 32767));
    if (auto *edit = qobject_cast<QLineEdit *>(control->widget))
        edit->setMaxLength(limit);
    else if (auto *combo = qobject_cast<QComboBox *>(control->widget); combo && combo->lineEdit())
        combo->lineEdit()->setMaxLength(limit);
}

void SelectEditText(WindowHandle control, int start, int end)
{
    if (auto *text = qobject_cast<QPlainTextEdit *>(control->widget)) {
        QTextCursor cursor = text->textCursor();
        // The document counts a closing paragraph mark even when empty, so the last valid position
        // is one less than its count.
        const int length = static_cast<int>(text->document()->characterCount()) - 1;
        cursor.setPosition(std::clamp(start, 0, length));
        // The first setPosition placed the anchor; keeping it here selects the text between the
        // two. A negative end means the end of the text.
        cursor.setPosition(end < 0 ? length : std::clamp(end, 0, length), QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        return;
    }
    QLineEdit *edit = qobject_cast<QLineEdit *>(control->widget);
    if (auto *combo = qobject_cast<QComboBox *>(control->widget))
        edit = combo->lineEdit();
    if (!edit)
        return;
    int length = static_cast<int>(edit->text().size());
    // For five characters, start 2 and end -1 give to = 5 and a selection of three from position
    // 2. A start beyond the end is pulled back to it, which leaves nothing selected. Positions
    // count UTF-16 units, not bytes.
    int to = end < 0 ? length : std::min(end, length);
    edit->setSelection(std::min(start, to), to - std::min(start, to));
}

void SetFocus(WindowHandle control) { control->widget->setFocus(Qt::OtherFocusReason); }

int AddItem(WindowHandle control, std::string_view text)
{
    auto &items = control->items;
    auto at = items.end();
    // A new item goes after those that compare equal. The search is binary, so the items must
    // already be in SortsBefore order.
    if (control->style & ctlstyle::kSorted)
        at = std::upper_bound(items.begin(), items.end(), text,
                              [](std::string_view t, const ListItem &item) { return SortsBefore(t, item.text); });
    int index = static_cast<int>(at - items.begin());
    items.insert(at, ListItem{std::string(text), 0, false});
    // An insert at or above the selected item pushes it down: with 1 selected, adding at 0 makes
    // it 2. With nothing selected, -1 is below any index and stays.
    if (control->selected >= index)
        ++control->selected;
    Syncing(control, [&] {
        if (auto *combo = qobject_cast<QComboBox *>(control->widget)) {
            combo->insertItem(index, ViewOf(text));
            // Qt selects the first item put into an empty combo by itself, so the model's
            // selection is set again. That can rewrite the entry field, so the text is restored
            // after it.
            combo->setCurrentIndex(control->selected);
            if (combo->isEditable())
                combo->setEditText(ViewOf(control->text));
        } else if (auto *list = qobject_cast<QListWidget *>(control->widget)) {
            list->insertItem(index, ViewOf(text));
        }
    });
    return index;
}

void ClearItems(WindowHandle control)
{
    control->items.clear();
    control->selected = -1;
    Syncing(control, [&] {
        if (auto *combo = qobject_cast<QComboBox *>(control->widget)) {
            combo->clear();
            // Clearing the combo empties its entry field too; the text belongs to the control and
            // outlives its items.
            if (combo->isEditable())
                combo->setEditText(ViewOf(control->text));
        } else if (auto *list = qobject_cast<QListWidget *>(control->widget)) {
            list->clear();
        }
    });
}

int GetItemCount(WindowHandle control) { return static_cast<int>(control->items.size()); }

static bool ValidIndex(WindowHandle control, int index)
{
    return index >= 0 && index < static_cast<int>(control->items.size());
}

std::string GetItemText(WindowHandle control, int index)
{
    return ValidIndex(control, index) ? control->items[static_cast<size_t>(index)].text : std::string();
}

void SetItemData(WindowHandle control, int index, int64_t data)
{
    if (ValidIndex(control, index))
        control->items[static_cast<size_t>(index)].data = data;
}

int64_t GetItemData(WindowHandle control, int index)
{
    // An index out of range gives 0, which cannot be told from a stored 0.
    return ValidIndex(control, index) ? control->items[static_cast<size_t>(index)].data : 0;
}

// Bytes must match exactly, unlike in sorting, where case is ignored at first. Of equal items the
// first is found.
int FindItemExact(WindowHandle control, std::string_view text)
{
    for (size_t i = 0; i < control->items.size(); ++i)
        if (control->items[i].text == text)
            return static_cast<int>(i);
    return -1;
}

int FindItemPrefix(WindowHandle control, std::string_view text)
{
    // An empty prefix matches the first item, if there is one.
    for (size_t i = 0; i < control->items.size(); ++i)
        if (std::string_view(control->items[i].text).starts_with(text))
            return static_cast<int>(i);
    return -1;
}

void SelectItem(WindowHandle control, int index)
{
    // An index out of range clears the selection: 7 in a list of three becomes -1. A combo's text
    // then becomes empty as well, because GetItemText returns an empty string for it.
    control->selected = ValidIndex(control, index) ? index : -1;
    if (control->controlClass == ControlClass::ComboBox)
        control->text = GetItemText(control, control->selected);
    Syncing(control, [&] {
        if (auto *combo = qobject_cast<QComboBox *>(control->widget)) {
            combo->setCurrentIndex(control->selected);
            if (combo->isEditable())
                combo->setEditText(ViewOf(control->text));
        } else if (auto *list = qobject_cast<QListWidget *>(control->widget)) {
            // The list's own handler is muted while syncing, so the flags are set here by hand,
            // leaving at most one item chosen. The parent gets no selection command for a change
            // made by the program.
            for (auto &item : control->items)
                item.selected = false;
            if (control->selected >= 0)
                control->items[static_cast<size_t>(control->selected)].selected = true;
            list->setCurrentRow(control->selected);
            // The current row and the selection are separate in Qt, so the selection is cleared
            // explicitly.
            if (control->selected < 0)
                list->clearSelection();
        }
    });
}

int GetSelectedItem(WindowHandle control) { return control->selected; }

void SetListSorted(WindowHandle control, bool sorted)
{
    // The style only steers later additions and moves no item. AddItem and AddItems rely on the
    // present items being in order, so turn sorting on while the list is empty or already sorted.
    if (sorted)
        control->style |= ctlstyle::kSorted;
    else
        control->style &= ~ctlstyle::kSorted;
}

void AddItems(WindowHandle control, std::vector<NewItem> added)
{
    auto &items = control->items;
    const size_t before = items.size();
    items.reserve(before + added.size());
    for (NewItem &item : added)
        items.push_back(ListItem{std::move(item.text), item.data, false});
    const bool sorted = control->style & ctlstyle::kSorted;
    if (sorted) {
        // Stable, so that equal names keep the order one-at-a-time adds would give.
        auto less = [](const ListItem &a, const ListItem &b) { return SortsBefore(a.text, b.text); };
        // Only the new part is sorted and then merged into the old, which must be in order
        // already. This spares a search and a widget update for each item.
        std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(before), items.end(), less);
        std::inplace_merge(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(before), items.end(), less);
        // The merge may have moved the selected item, so its index would point at another one.
        control->selected = -1;
    }
    Syncing(control, [&] {
        QStringList texts;
        // Unsorted, only the new texts are appended: with 3 old and 2 new items, from is 3.
        // Sorted, new items can land anywhere, so the widget is emptied and filled again with all
        // 5.
        const size_t from = sorted ? 0 : before;
        texts.reserve(static_cast<qsizetype>(items.size() - from));
        for (size_t i = from; i < items.size(); ++i)
            texts.push_back(ViewOf(items[i].text));
        if (auto *combo = qobject_cast<QComboBox *>(control->widget)) {
            if (sorted)
                combo->clear();
            combo->addItems(texts);
            combo->setCurrentIndex(control->selected);
            if (combo->isEditable())
                combo->setEditText(ViewOf(control->text));
        } else if (auto *list = qobject_cast<QListWidget *>(control->widget)) {
            if (sorted)
                list->clear();
            list->addItems(texts);
        }
    });
}
