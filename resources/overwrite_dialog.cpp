// The question over a file that is there already. Skip is the default
// button: Enter must never lose a file, on either side.
#include "resources/overwrite_dialog.h"

namespace {

using namespace ctlstyle;
constexpr ControlClass S = ControlClass::Static;
constexpr ControlClass B = ControlClass::Button;

} // namespace

const DialogTemplate overwriteDialog{
    "DLG_OVERWRITE", "File exists", 260, 106,
    {
        {S, overwritedlg::kText, "", 0, 7, 6, 246, 58},
        {B, overwritedlg::kForTheRest, "for the rest of this series", kCheckBox | kTabStop, 7, 68, 200, 10},
        {B, overwritedlg::kOverwrite, "&Overwrite", kTabStop, 7, 86, 46, 14},
        {B, overwritedlg::kResume, "&Resume", kTabStop, 57, 86, 46, 14},
        {B, overwritedlg::kSkip, "&Skip", kDefaultButton | kTabStop, 107, 86, 46, 14},
        {B, overwritedlg::kRename, "Re&name", kTabStop, 157, 86, 46, 14},
        {B, kIdCancelButton, "Cancel", kTabStop, 207, 86, 46, 14},
    }};
