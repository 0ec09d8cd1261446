// Dialog templates: rectangles in dialog units. The prompt label of the edit
// prompts has room for three lines: a prompt naming a long host name wraps.
// The text prompts' fields are wide enough for a path of some 70 characters
// in view (most answers are paths); longer ones scroll within the field.
#include "resources/dialogs.h"

#include "resources/certificate_dialog.h"
#include "resources/host_key_dialog.h"
#include "resources/config_dialogs.h"
#include "resources/overwrite_dialog.h"
#include "resources/queue_dialog.h"

#include <array>

namespace {

using namespace ctlstyle;

// The three buttons of every prompt, in a column at the right.
ControlTemplate OkButton(int x = 151) { return {ControlClass::Button, kIdOkButton, "Ok", kDefaultButton | kTabStop, x, 6, 44, 14}; }
ControlTemplate CancelButton(int x = 151) { return {ControlClass::Button, kIdCancelButton, "Cancel", kTabStop, x, 23, 44, 14}; }
ControlTemplate HelpButton(int x = 151) { return {ControlClass::Button, kIdHelpButton, "&Help", kTabStop, x, 40, 44, 14}; }
constexpr int kWideField = 288;                 // the text prompts' label and field
constexpr int kWideButtons = 7 + kWideField + 6; // their buttons' column

const DialogTemplate inputDialog{
    "DLG_INPUT", "Input", kWideButtons + 44 + 6, 57,
    {
        {ControlClass::Static, kIdPromptLabel, "Standard prompt", 0, 7, 5, kWideField, 24},
        {ControlClass::Edit, kIdPromptEdit, "", kAutoHScroll | kTabStop, 7, 33, kWideField, 13},
        OkButton(kWideButtons),
        CancelButton(kWideButtons),
        HelpButton(kWideButtons),
    }};

const DialogTemplate passwordDialog{
    "DLG_INPUT_PASSWORD", "Password", 201, 57,
    {
        {ControlClass::Static, kIdPromptLabel, "Standard prompt", 0, 7, 5, 138, 24},
        {ControlClass::Edit, kIdPromptEdit, "", kPassword | kAutoHScroll | kTabStop, 7, 33, 138, 13},
        OkButton(),
        CancelButton(),
        HelpButton(),
    }};

const DialogTemplate directoryDialog{
    "DLG_INPUT1", "Input", kWideButtons + 44 + 6, 57,
    {
        {ControlClass::Static, kIdPromptLabel, "Standard prompt", 0, 7, 9, kWideField, 9},
        {ControlClass::ComboBox, kIdPromptCombo, "", kDropDown | kSorted | kAutoHScroll | kTabStop, 7, 24, kWideField, 80},
        OkButton(kWideButtons),
        CancelButton(kWideButtons),
        HelpButton(kWideButtons),
    }};

// The modeless "Transfer Status" dialog; the ids are those of transfer/transfer_progress.h.
// The headline (what goes where) and the three lines of figures never wrap:
// a long name is shortened in its middle to the headline's width, and the
// figures' lines ("1023.9 GB of 1023.9 GB (100%)", the rate, "1:02:03
// elapsed, 12:34:56 left") fit the width in the usual fonts. The figures are
// four font heights high, room for three lines with any line spacing.
const DialogTemplate transferStatusDialog{
    "DLG_ABORT", "Transfer Status", 220, 84,
    {
        {ControlClass::Static, 831, "", kSingleLine, 6, 5, 208, 9},
        {ControlClass::Static, 116, "", 0, 6, 17, 208, 10},
        {ControlClass::Static, 104, "", kSingleLine, 6, 31, 208, 32},
        {ControlClass::Button, kIdCancelButton, "Cancel", kTabStop, 174, 64, 40, 14},
    }};

// The About box: the picture in the black frame 951 at the left, the lines
// beside it; the value fields are filled when the box opens. Wide enough for
// a long kernel release and memory counted in gigabytes.
const DialogTemplate aboutDialog{
    "DLG_ABOUT", "About", 300, 161,
    {
        {ControlClass::Static, 951, "", 0, 6, 6, 51, 66},
        {ControlClass::Static, 920, "Tessivane FTP client", 0, 62, 5, 140, 8},
        {ControlClass::Static, 921, "Version", 0, 62, 13, 125, 8},
        {ControlClass::Static, 952, "", 0, 62, 32, 230, 2},
        {ControlClass::Static, 919, "", 0, 62, 35, 232, 9},
        {ControlClass::Static, 913, "Memory:", 0, 62, 43, 94, 8},
        {ControlClass::Static, 914, "", 0, 158, 43, 136, 8},
        {ControlClass::Static, 915, "Math Co-processor:", 0, 62, 51, 94, 8},
        {ControlClass::Static, 916, "", 0, 158, 51, 136, 8},
        {ControlClass::Static, 917, "Disk Space:", 0, 62, 59, 94, 8},
        {ControlClass::Static, 918, "", 0, 158, 59, 136, 8},
        {ControlClass::Static, 953, "", 0, 62, 71, 230, 2},
        {ControlClass::Static, 923,
         "Your computer on the left, the remote host on the right: choose files and press an arrow. "
         "Press F1 for help on this box.",
         0, 62, 78, 230, 26},
        {ControlClass::Button, kIdOkButton, "OK", kDefaultButton | kTabStop, 240, 4, 42, 12},
        {ControlClass::Button, kIdHelpButton, "&Help", kTabStop, 240, 18, 42, 12},
    }};

const std::array<const DialogTemplate *, 9> allDialogs{&inputDialog,  &passwordDialog,       &directoryDialog,
                                                       &aboutDialog, &transferStatusDialog, &certificateDialog,
                                                       &overwriteDialog, &hostKeyDialog,  &queueDialog};

} // namespace

const DialogTemplate *FindDialogTemplate(std::string_view name)
{
    for (const DialogTemplate *d : allDialogs)
        if (name == d->name)
            return d;
    return FindConfigDialogTemplate(name);
}
