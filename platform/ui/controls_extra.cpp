// Check boxes, radio buttons, group frames, enabling, combo notifications,
// cursors and the font chooser.
#include "platform/ui/controls_extra.h"
#include "platform/ui/layer_internal.h"
#include "platform/ui/test_seams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <deque>

namespace {

// Wires check boxes, radio buttons and combo boxes to their dialog: each Qt signal handled here
// ends in uilayer::SendCommand to the parent's procedure, while the setter functions change the
// widgets without sending one. Combo notifications pass through Notifiable first, and
// control->syncing tells typed edits from those the program makes. MakeExtraButton and
// WatchComboEntry capture the Window pointer in their handlers, so the Window has to live as long
// as its widget can emit. The font chooser takes its answers from this queue, oldest first, before
// it considers showing a dialog.
std::deque<std::optional<FontDescription>> queuedFontChoices;

bool IsRadio(const Window *w)
{
    return w->controlClass == ControlClass::Button && (w->style & ctlstyle::kRadioButton);
}

// The radio buttons of control's group, in template order.
std::vector<Window *> RadioGroup(Window *control)
{
    // With siblings A (kGroupStart), B, C (kGroupStart), D, all radio buttons, asking for B walks
    // back to A, then collects A and B and stops at C. Asking for C or D gives C and D.
    std::vector<Window *> group;
    // A control without a parent, or one not found among its parent's children, is a group of its
    // own, so a click on it still works.
    if (!control->parent)
        return {control};
    auto &siblings = control->parent->children;
    size_t at = 0;
    while (at < siblings.size() && siblings[at].get() != control)
        ++at;
    if (at == siblings.size())
        return {control};
    size_t first = at;
    // The mark is tested on the button itself before looking at the one before it, so a marked
    // button never joins the group that precedes it.
    while (first > 0 && !(siblings[first]->style & ctlstyle::kGroupStart) && IsRadio(siblings[first - 1].get()))
        --first;
    for (size_t i = first; i < siblings.size() && IsRadio(siblings[i].get()); ++i) {
        // The first button may carry the mark itself; only a mark on a later one ends the group.
        if (i > first && (siblings[i]->style & ctlstyle::kGroupStart))
            break;
        group.push_back(siblings[i].get());
    }
    return group;
}

// A notification is not sent once the dialog has ended or is going away: the
// procedure has already decided, and the control may be half destroyed.
bool Notifiable(const QPointer<QWidget> &top, const Window *dialog)
{
    // top reads as null once the widget is destroyed, so it is tested before isVisible. A dialog
    // that is not on screen yet fails here too, which keeps its set-up quiet.
    return top && top->isVisible() && dialog && !dialog->ended;
}

class EntryFocusWatch : public QObject {
public:
    EntryFocusWatch(Window *control, QWidget *top, QObject *parent) : QObject(parent), control_(control), top_(top) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut && Notifiable(top_, control_->parent))
            uilayer::SendCommand(control_->parent, control_->id, kNotifyKillFocus);
        // The event is only observed; returning true would keep the entry field from handling its
        // own loss of focus.
        return false;
    }

private:
    Window *control_;
    QPointer<QWidget> top_;
};

QFont ToQFont(const FontDescription &d)
{
    QFont font(QString::fromUtf8(d.faceName.data(), static_cast<qsizetype>(d.faceName.size())));
    // Qt takes only positive pixel sizes, so the sign is dropped; a height of 0 keeps the default
    // size.
    if (d.height != 0)
        font.setPixelSize(std::abs(d.height));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(d.weight, 100, 900)));
    // The low two bits hold the pitch: the default 49 gives 49 & 3 = 1, fixed. The style hint
    // steers Qt to another typewriter face when the named one is not installed.
    if ((d.pitchAndFamily & 3) == 1) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::TypeWriter);
    }
    return font;
}

// The previous description supplies what a QFont cannot express: the high four bits of
// pitchAndFamily. From 49 the result is 49 for a fixed font and 50 for a variable one.
FontDescription FromQFont(const QFont &font, const FontDescription &was)
{
    FontDescription d = was;
    int pixels = font.pixelSize();
    // A font sized in points reports a pixel size of -1, so the size is worked out from the
    // screen: 10 points at 96 dpi is 13.33, rounded to 13.
    if (pixels <= 0) {
        const int dpi = QApplication::primaryScreen() ? static_cast<int>(QApplication::primaryScreen()->logicalDotsPerInchY()) : 96;
        pixels = static_cast<int>(font.pointSizeF() * dpi / 72.0 + 0.5);
    }
    // Stored negative, as a character height, and at least one pixel, because ToQFont reads 0 as
    // no size given.
    d.height = -std::max(1, pixels);
    d.width = 0;
    d.weight = font.weight();
    d.pitchAndFamily = (was.pitchAndFamily & 0xF0) | (font.fixedPitch() ? 1 : 2);
    d.faceName = font.family().toUtf8().toStdString();
    return d;
}

} // namespace

namespace uilayer {

// Returns null when none of the three style bits is set, which tells the caller that the button is
// not one of these kinds. The frame bit is tested first and wins over the others.
QWidget *MakeExtraButton(Window *control, QWidget *parent)
{
    const uint32_t style = control->style;
    if (style & ctlstyle::kGroupBox) {
        auto *box = new QGroupBox(parent);
        box->lower(); // the controls inside stay on top of the frame
        return box;
    }
    QAbstractButton *button = nullptr;
    if (style & ctlstyle::kCheckBox) {
        button = new QCheckBox(parent);
    } else if (style & ctlstyle::kRadioButton) {
        auto *radio = new QRadioButton(parent);
        radio->setAutoExclusive(false); // groups follow the template, not the parent widget
        button = radio;
    } else {
        return nullptr;
    }
    // clicked is emitted for a user's click or click(), not for setChecked, so neither CheckButton
    // nor the loop below sets off another command.
    QObject::connect(button, &QAbstractButton::clicked, button, [control, button] {
        if (control->style & ctlstyle::kRadioButton) {
            for (Window *other : RadioGroup(control))
                if (auto *b = qobject_cast<QAbstractButton *>(other->widget))
                    b->setChecked(other == control);
            // Without auto-exclusion a click toggles the button, so clicking one already checked
            // would clear it; it is set again here. The group is settled before the command goes
            // out, and the procedure reads final states.
            button->setChecked(true);
        }
        uilayer::SendCommand(control->parent, control->id, kNotifyClicked);
    });
    return button;
}

// A label whose text has an ampersand passes its shortcut key to the next tab stop after it in
// child order. Controls in between that are not tab stops are skipped, and without a later tab
// stop the label gets no buddy.
void LinkLabelBuddies(Window *dialog)
{
    auto &children = dialog->children;
    for (size_t i = 0; i < children.size(); ++i) {
        auto *label = qobject_cast<QLabel *>(children[i]->widget);
        if (!label || children[i]->text.find('&') == std::string::npos)
            continue;
        for (size_t j = i + 1; j < children.size(); ++j)
            if (children[j]->style & ctlstyle::kTabStop) {
                label->setBuddy(children[j]->widget);
                break;
            }
    }
}

// The combo must already sit inside its dialog when this is called: window() is read once, and a
// combo without a parent would name itself as the top window.
void WatchComboEntry(Window *control, QWidget *widget)
{
    auto *combo = qobject_cast<QComboBox *>(widget);
    if (!combo)
        return;
    QPointer<QWidget> top = combo->window();
    // A choice from the list reaches the parent whether or not there is an entry field.
    QObject::connect(combo, &QComboBox::activated, combo, [control, top] {
        if (Notifiable(top, control->parent))
            uilayer::SendCommand(control->parent, control->id, kNotifySelectionChanged);
    });
    if (!combo->lineEdit())
        return;
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [control, top] {
        // syncing is set while the program itself changes the control, and such changes are not
        // reported as the user's.
        if (!control->syncing && Notifiable(top, control->parent))
            uilayer::SendCommand(control->parent, control->id, kNotifyEditChanged);
    });
    // The watch is a child of the combo and is deleted with it.
    combo->lineEdit()->installEventFilter(new EntryFocusWatch(control, combo->window(), combo));
}

} // namespace uilayer

void SetListActive(WindowHandle list, bool active)
{
    QWidget *widget = list ? list->widget.data() : nullptr;
    if (!widget)
        return;
    list->shownActive = active;
    // The colours come from the application's palette, not the list's own, because an earlier call
    // has already overwritten the highlight colours there.
    const QPalette base = QApplication::palette(widget);
    const QPalette::ColorGroup from = active ? QPalette::Active : QPalette::Inactive;
    QPalette palette = widget->palette();
    // Both groups get the same colours, so the look follows the active argument and not whether Qt
    // regards the window as active.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            palette.setColor(group, role, base.color(from, role));
    widget->setPalette(palette);
}

bool ListShownActive(WindowHandle list) { return list && list->shownActive; }

void CheckButton(WindowHandle button, bool checked)
{
    if (auto *b = qobject_cast<QAbstractButton *>(button->widget))
        b->setChecked(checked);
}

bool IsButtonChecked(WindowHandle button)
{
    auto *b = button ? qobject_cast<QAbstractButton *>(button->widget) : nullptr;
    return b && b->isChecked();
}

// Ids in the range that the dialog lacks are passed over. A checkId outside the range clears every
// button found in it.
void CheckRadioButton(WindowHandle dialog, int firstId, int lastId, int checkId)
{
    for (int id = firstId; id <= lastId; ++id)
        if (WindowHandle b = GetControl(dialog, id))
            CheckButton(b, id == checkId);
}

// A top-level window's state is its frame's: the client area inside never is maximized.
bool IsMaximized(WindowHandle window) { return window && uilayer::TopWidget(window)->isMaximized(); }

void ShowBusyCursor(WindowHandle window, bool busy)
{
    if (!window)
        return;
    if (busy)
        window->widget->setCursor(Qt::BusyCursor);
    else
        window->widget->unsetCursor();
}

bool ChooseFontDialog(WindowHandle owner, FontDescription &font, void (*applied)(const FontDescription &))
{
    // A queued answer is used even without an application object or a person; an empty one counts
    // as a cancel and leaves font untouched.
    if (!queuedFontChoices.empty()) {
        std::optional<FontDescription> answer = std::move(queuedFontChoices.front());
        queuedFontChoices.pop_front();
        if (answer)
            font = *answer;
        return answer.has_value();
    }
    if (!qApp || uilayer::Unattended())
        return false;
    QFontDialog chooser(ToQFont(font), owner ? owner->widget.data() : nullptr);
    if (auto *buttons = chooser.findChild<QDialogButtonBox *>()) {
        QPushButton *apply = buttons->addButton(QDialogButtonBox::Apply);
        // A copy, so each Apply builds on the description the chooser was opened with. After a
        // cancel font keeps its old value, even if applied has already been given others.
        const FontDescription was = font;
        QObject::connect(apply, &QPushButton::clicked, &chooser, [&chooser, applied, was] {
            if (applied)
                applied(FromQFont(chooser.currentFont(), was));
        });
    }
    if (chooser.exec() != QDialog::Accepted)
        return false;
    font = FromQFont(chooser.selectedFont(), font);
    return true;
}

void QueueFontChoiceForTest(std::optional<FontDescription> answer) { queuedFontChoices.push_back(std::move(answer)); }

void SetEditMasked(WindowHandle edit, bool masked)
{
    if (auto *line = edit ? qobject_cast<QLineEdit *>(edit->widget) : nullptr) {
        line->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        line->update();
    }
}

void RemoveItem(WindowHandle control, int index)
{
    auto &items = control->items;
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    // The item list and selection are updated first and the widget is then made to match. With
    // item 3 selected, removing item 1 moves the selection to 2, and removing item 3 makes it -1.
    items.erase(items.begin() + index);
    if (control->selected == index)
        control->selected = -1;
    else if (control->selected > index)
        --control->selected;
    // The old value is put back at the end, so a caller that had already set syncing keeps it set.
    const bool was = control->syncing;
    control->syncing = true;
    if (auto *combo = qobject_cast<QComboBox *>(control->widget)) {
        combo->removeItem(index);
        // Removing an item and setting the index can both replace the text of an editable combo,
        // so the entry is restored from control->text afterwards.
        combo->setCurrentIndex(control->selected);
        if (combo->isEditable())
            combo->setEditText(QString::fromUtf8(control->text.data(), static_cast<qsizetype>(control->text.size())));
    } else if (auto *list = qobject_cast<QListWidget *>(control->widget)) {
        // takeItem hands the item over to the caller, which has to delete it.
        delete list->takeItem(index);
        list->setCurrentRow(control->selected);
    }
    control->syncing = was;
}

void PickComboItem(WindowHandle combo, int index)
{
    auto *widget = qobject_cast<QComboBox *>(combo->widget);
    if (!widget || index < 0 || index >= widget->count())
        return;
    widget->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so it is emitted by hand to reach the handler that
    // WatchComboEntry connected.
    emit widget->activated(index);
}
