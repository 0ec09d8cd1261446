#pragma once
// The program's dialog templates, found by name.
#include "platform/ui/dialog_template.h"

#include <string_view>

// Null when no template has that name.
const DialogTemplate *FindDialogTemplate(std::string_view name);

// Control ids the prompt dialogs share.
inline constexpr int kIdPromptLabel = 3010;
inline constexpr int kIdPromptEdit = 3020;
inline constexpr int kIdPromptCombo = 2405;
inline constexpr int kIdHelpButton = 9041;
