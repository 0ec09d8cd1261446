/*
 * Lays out the dialog as one constant table of rows in dialog units, giving each control its
 * class, id, caption, style and rectangle.
 */
#include "resources/associate_dialog.h"

#include "resources/dialogs.h"

using namespace ctlstyle;

// The program list ends at 36 + 44 = 80 of 86 units, and its right edge, 7 + 138 = 145, stays
// clear of the buttons at 151.
const DialogTemplate associateDialog{
    "DLG_ASSOCIATE", "Associate", 201, 86,
    {
        {ControlClass::Static, 0, "&Files with Extension: ", 0, 7, 8, 78, 8},
        {ControlClass::ComboBox, assocdlg::kExtension, "", kDropDown | kSorted | kTabStop, 88, 6, 40, 12},
        {ControlClass::Static, 0, "&Associate With:", 0, 7, 26, 78, 8},
        {ControlClass::ComboBox, assocdlg::kProgram, "", kSimple | kSorted | kAutoHScroll | kTabStop, 7, 36, 138, 44},
        {ControlClass::Button, kIdOkButton, "OK", kDefaultButton | kTabStop, 151, 6, 44, 14},
        {ControlClass::Button, kIdCancelButton, "Cancel", kTabStop, 151, 23, 44, 14},
        {ControlClass::Button, assocdlg::kBrowse, "&Browse...", kTabStop, 151, 40, 44, 14},
        {ControlClass::Button, kIdHelpButton, "&Help", kTabStop, 151, 57, 44, 14},
    }};
