#pragma once
// Services every dialog and the main window share: placement, colours and
// label font, help, and keeping a directory combo box in step.
#include "platform/ui/window.h"

#include <functional>
#include <optional>
#include <string_view>

// The main window, once it exists; dialogs are owned by it and centred over it.
extern WindowHandle mainWindow;
// The main window's layout unit in pixels: the vertical dialog base unit, as
// shrunk by the layout for small windows. The label font is scaled by it.
extern int layoutUnit;

// Places the dialog over the middle of the main window's client area (of the
// desktop while the main window is minimized or absent), never above or left
// of the screen origin. Called by each dialog while it initialises.
void CenterDialog(WindowHandle dialog);

// For the ControlColor message: buttons and labels get the label font and the
// button-face colour, the dialog background the button-face colour, anything
// else (edit fields, lists) the system's defaults (no brush).
std::optional<Color> HandleDialogColor(WindowHandle window, const Message &message, DrawContext &dc);

// The cases every dialog procedure answers alike: the colours, a key (F1)
// for the help topic and the Help button for helpButtonTopic (the same topic
// when not given). True, with result set, when message was one of them.
bool CommonCase(WindowHandle dialog, const Message &message, int helpTopicNumber, intptr_t &result,
                std::optional<int> helpButtonTopic = std::nullopt);

// The frame most dialog procedures share: the common cases, then open on
// Init and command on Command, both answered 1; anything else answers 0.
struct DialogAnswers {
    int helpTopic;
    std::function<void(WindowHandle dialog)> open;
    std::function<void(WindowHandle dialog, const Message &message)> command;
    std::optional<int> helpButtonTopic = std::nullopt;
};
intptr_t AnswerDialog(WindowHandle dialog, const Message &message, const DialogAnswers &answers);

// Selects the label and button font into dc: scaled by layoutUnit when
// scaleFonts is set and the unit differs from the system's, else the
// application font.
void SelectScaledFont(DrawContext &dc);
void DeleteScaledFont();

// Opens the help file at a topic; 0 means the contents.
void ShowHelp(int topic);

// Adds text to the combo's list if new, and shows it as the combo's selection.
void RememberInCombo(WindowHandle combo, std::string_view text);
