// The queue's window. Cancel is no default button: Enter must never stop
// a queue by chance.
#include "resources/queue_dialog.h"

namespace {

using namespace ctlstyle;
constexpr ControlClass S = ControlClass::Static;
constexpr ControlClass B = ControlClass::Button;
constexpr ControlClass L = ControlClass::ListBox;

} // namespace

const DialogTemplate queueDialog{
    "DLG_QUEUE", "Transfer Queue", 300, 196,
    {
        {S, queuedlg::kOverall, "", 0, 7, 6, 286, 18},
        {S, -1, "Connections:", 0, 7, 28, 100, 9},
        {L, queuedlg::kConnections, "", kHScroll, 7, 38, 286, 58},
        {S, queuedlg::kFailedLabel, "Failed:", 0, 7, 100, 200, 9},
        {L, queuedlg::kFailed, "", kHScroll | kTabStop, 7, 110, 286, 58},
        {B, queuedlg::kRetry, "&Retry", kTabStop, 187, 176, 50, 14},
        {B, kIdCancelButton, "Cancel", kTabStop, 243, 176, 50, 14},
    }};
