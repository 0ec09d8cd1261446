// Stands in until the status dialog exists: only the summary is told.
#include "transfer/transfer_progress.h"

#include "config/settings.h"
#include "shell/message_log.h"
#include "transfer/progress_text.h"

// Transfer reporting with no window: opening, progress and closing do nothing, the summary is
// formatted into one message log entry, and an event sound only reaches the observer, if set.
void OpenTransferStatus(TransferMode) {}
void UpdateTransferProgress(uint64_t, uint32_t, uint32_t, uint64_t) {}
void ReportTransferSummary(const std::string &verb, int64_t bytes, uint32_t startTick, uint32_t endTick, bool failed)
{
    LogMessage(FormatTransferSummary(verb, bytes, startTick, endTick, failed, programSettings.rateInBytes));
}
void CloseTransferStatus() {}
namespace {
std::function<void(EventSound)> soundObserver;
}
void PlayEventSound(EventSound kind)
{
    // An empty std::function throws std::bad_function_call when called, so without an observer the
    // event is dropped here.
    if (soundObserver)
        soundObserver(kind);
}
void SetEventSoundObserver(std::function<void(EventSound)> observer) { soundObserver = std::move(observer); }
