#pragma once
// What the settings dialogs need beyond plain buttons, labels and fields:
// check boxes, radio buttons and group frames (buttons with a style bit),
// enabling, change notifications of editable combo boxes, the busy cursor,
// the maximized state of a window and the font chooser.
#include "platform/ui/window.h"

#include <optional>
#include <string>

namespace ctlstyle {
// kCheckBox and kRadioButton are in window.h; a radio button checks itself
// and clears the others of its group when clicked.
inline constexpr uint32_t kGroupBox = 1u << 15;   // a titled frame drawn behind the controls in it
inline constexpr uint32_t kGroupStart = 1u << 16; // a radio button that begins a new group
} // namespace ctlstyle

// A radio group is a run of radio buttons that follow one another in the
// template, up to the next one marked kGroupStart.

// Notifications of an editable combo box, besides kNotifySelectionChanged
// (which it sends when the user picks an item of its list).
inline constexpr int kNotifyEditChanged = 3; // the user changed the entry text
inline constexpr int kNotifyKillFocus = 4;   // the entry lost the keyboard focus

// Check boxes and radio buttons. Checking a radio button from the program
// leaves the others of its group alone, as the program sets each one.
// A list box told that it is the active one, or no longer: its selection is
// drawn in the highlight of an active window, or of an inactive one.
void SetListActive(WindowHandle list, bool active);

void CheckButton(WindowHandle button, bool checked);
bool IsButtonChecked(WindowHandle button);
// Checks one radio button of dialog from first to last and clears the rest.
void CheckRadioButton(WindowHandle dialog, int firstId, int lastId, int checkId);

bool IsMaximized(WindowHandle window);

// The busy cursor over the window (and its controls) instead of the arrow.
void ShowBusyCursor(WindowHandle window, bool busy);

// A font as the settings keep it: pixel height (negative: character height),
// width, weight 100..900, pitch-and-family byte (low bits 1 fixed, 2 variable)
// and face name.
struct FontDescription {
    int height = -11;
    int width = 0;
    int weight = 400;
    int pitchAndFamily = 49;
    std::string faceName;
};

// The system font chooser, opened on font; true when the user chose one, which
// is then in font. applied is called with the shown font whenever the user
// presses Apply. Without a person to ask the chooser is cancelled, unless a
// test queued an answer.
bool ChooseFontDialog(WindowHandle owner, FontDescription &font, void (*applied)(const FontDescription &) = nullptr);

// Test seam: the next font chooser answers this (a font: chosen; none: cancelled).
void QueueFontChoiceForTest(std::optional<FontDescription> answer);

// An edit field shows placeholder characters (masked) or its text.
void SetEditMasked(WindowHandle edit, bool masked);

// Removes one item of a list box or combo box; the selection follows the
// items it stood on (none when it was the removed one).
void RemoveItem(WindowHandle control, int index);

// Test seam: the user opens a combo box's list and picks the item at index.
void PickComboItem(WindowHandle combo, int index);
