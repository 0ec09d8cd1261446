#pragma once
// What a transfer shows while it runs: the status dialog (or a byte count in
// the main window), the summary line and the event sounds. The transfer loops
// call these; they run on the thread that runs the transfer.
#include <cstdint>
#include <functional>
#include <string>

enum class TransferMode { Sending = 1, Receiving = 2 };
enum class EventSound { Connected = 0, Complete = 1, Error = 2 };

void OpenTransferStatus(TransferMode mode);
// All four zero resets the text.
void UpdateTransferProgress(uint64_t bytes, uint32_t startTick, uint32_t nowTick, uint64_t total);
void ReportTransferSummary(const std::string &verb, int64_t bytes, uint32_t startTick, uint32_t endTick, bool failed);
void CloseTransferStatus();
void PlayEventSound(EventSound kind);
// Tests hear the sounds here: the observer is told each kind played (empty: none).
void SetEventSoundObserver(std::function<void(EventSound)> observer);
