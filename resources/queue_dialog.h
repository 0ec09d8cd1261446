#pragma once
// DLG_QUEUE, "Transfer Queue": the files of a queue over several
// connections, each connection's file, and the files that failed.
#include "platform/ui/dialog_template.h"

namespace queuedlg {
inline constexpr int kOverall = 3301;     // "12 of 200 files ..." and "3.2 MB of 4.0 MB, 1.2 MB/s, 0:03 left"
inline constexpr int kConnections = 3302; // a line per connection
inline constexpr int kFailedLabel = 3303; // "Failed:"
inline constexpr int kFailed = 3304;      // "PATH: REASON" per failed file
inline constexpr int kRetry = 3310;
inline constexpr int kTimer = 3320;       // refreshes what the dialog shows
} // namespace queuedlg

extern const DialogTemplate queueDialog;
