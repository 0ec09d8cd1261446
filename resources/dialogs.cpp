// Dialog templates: rectangles in dialog units. The prompt label of the edit
// prompts has room for three lines: a prompt naming a long host name wraps.
#include "resources/dialogs.h"

#include "resources/certificate_dialog.h"
#include "resources/config_dialogs.h"
#include "resources/overwrite_dialog.h"

#include <array>

namespace {

using namespace ctlstyle;

// The three buttons of every prompt, in a column at the right.
ControlTemplate OkButton() { return {ControlClass::Button, kIdOkButton, "Ok", kDefaultButton | kTabStop, 151, 6, 44, 14}; }
ControlTemplate CancelButton() { return {ControlClass::Button, kIdCancelButton, "Cancel", kTabStop, 151, 23, 44, 14}; }
ControlTemplate HelpButton() { return {ControlClass::Button, kIdHelpButton, "&Help", kTabStop, 151, 40, 44, 14}; }

const DialogTemplate inputDialog{
    "DLG_INPUT", "Input", 201, 57,
    {
        {ControlClass::Static, kIdPromptLabel, "Standard prompt", 0, 7, 5, 138, 24},
        {ControlClass::Edit, kIdPromptEdit, "", kAutoHScroll | kTabStop, 7, 33, 138, 13},
        OkButton(),
        CancelButton(),
        HelpButton(),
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
    "DLG_INPUT1", "Input", 201, 57,
    {
        {ControlClass::Static, kIdPromptLabel, "Standard prompt", 0, 7, 9, 138, 9},
        {ControlClass::ComboBox, kIdPromptCombo, "", kDropDown | kSorted | kAutoHScroll | kTabStop, 7, 24, 138, 80},
        OkButton(),
        CancelButton(),
        HelpButton(),
    }};

// The modeless "Transfer Status" dialog; the ids are those of transfer/transfer_progress.h.
// The progress text is two lines high: bytes, rate and both times are wider
// than its width in the usual fonts, and the time left must not be cut off.
const DialogTemplate transferStatusDialog{
    "DLG_ABORT", "Transfer Status", 190, 61,
    {
        {ControlClass::Static, 831, "Transfering information", 0, 4, 4, 183, 23},
        {ControlClass::Static, 116, "", 0, 4, 30, 182, 10},
        {ControlClass::Static, 104, "", 0, 4, 45, 132, 16},
        {ControlClass::Button, kIdCancelButton, "Cancel", kTabStop, 147, 45, 40, 14},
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

const std::array<const DialogTemplate *, 7> allDialogs{&inputDialog,  &passwordDialog,       &directoryDialog,
                                                       &aboutDialog, &transferStatusDialog, &certificateDialog,
                                                       &overwriteDialog};

} // namespace

const DialogTemplate *FindDialogTemplate(std::string_view name)
{
    for (const DialogTemplate *d : allDialogs)
        if (name == d->name)
            return d;
    return FindConfigDialogTemplate(name);
}
