#pragma once
// DLG_OVERWRITE, "File exists": a transfer's target is there already, and
// what to do about it.
#include "platform/ui/dialog_template.h"

namespace overwritedlg {
inline constexpr int kText = 3201;       // "NAME is here already." and both files' sizes and dates
inline constexpr int kForTheRest = 3202; // "for the rest of this series"
inline constexpr int kOverwrite = 3210;
inline constexpr int kResume = 3211;
inline constexpr int kSkip = 3212;
inline constexpr int kRename = 3213;
} // namespace overwritedlg

extern const DialogTemplate overwriteDialog;
