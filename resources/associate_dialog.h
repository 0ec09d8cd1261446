#pragma once
// DLG_ASSOCIATE, "Associate": an extension and the program that opens files with it.
#include "platform/ui/dialog_template.h"

namespace assocdlg {
inline constexpr int kExtension = 121; // editable drop-down list, sorted
inline constexpr int kProgram = 122;   // editable, sorted, its list always shown under the entry
inline constexpr int kBrowse = 123;
} // namespace assocdlg

extern const DialogTemplate associateDialog;
