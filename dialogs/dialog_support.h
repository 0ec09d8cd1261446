#pragma once
// Small pieces the settings dialogs share.
#include "platform/ui/window.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// A dialog field read as an unsigned decimal number: blanks around it are
// ignored; anything else that is not a number (letters, a sign, blanks
// inside) reads as 0; digits beyond 32 bits read as 4294967295.
uint32_t ReadNumberField(WindowHandle dialog, int id);
void ShowNumberField(WindowHandle dialog, int id, uint32_t value);

// The field's text cut to maxChars (never inside a UTF-8 character).
std::string ReadTextField(WindowHandle dialog, int id, size_t maxChars);
void ShowTextField(WindowHandle dialog, int id, std::string_view text, size_t maxChars);

// The text without the blanks and tabs around it.
std::string TrimBlanks(std::string_view text);

// A number as a field must hold it: digits only, from low to high; nothing
// for an empty text, a sign, blanks, letters or a number out of that range.
std::optional<uint32_t> WholeNumberIn(std::string_view text, uint32_t low, uint32_t high);

// Tells the user, in a box under the dialog's caption, which field holds what
// cannot be taken, and puts the cursor there with the text selected; the
// dialog stays open for the user to mend it.
void RefuseField(WindowHandle dialog, int id, const std::string &caption, const std::string &text);

void ShowCheck(WindowHandle dialog, int id, bool checked);
bool IsChecked(WindowHandle dialog, int id);

bool EqualNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Writes key = value to the initialisation file as the first write of a
// save. When the file refuses it, tells the user once that the settings are
// kept for this run only, and returns false: the caller then leaves the file
// alone and keeps what it has in memory.
bool BeginSettingsWrite(std::string_view section, std::string_view key, std::string_view value);

// What the settings dialogs need to know of the session, answered by the
// layers above, which own it. Unset, the session is idle and not connected.
struct SessionQueries {
    std::function<bool()> busy;      // an operation on the control connection is in progress
    std::function<bool()> connected; // logged on
};
void SetSessionQueries(SessionQueries queries);
bool SessionBusy();
bool SessionConnected();

// The wait cursor over a dialog while an operation on the control
// connection is in progress; a timer keeps it current.
void FollowBusyState(WindowHandle dialog);
inline constexpr int kBusyCursorTimer = 77;
