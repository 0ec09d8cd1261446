#pragma once
// What a running transfer shows: the status dialog, the summary line and the
// event sounds belong to the layers above, which install themselves here.
// Installed once before the first transfer; unset, a transfer shows nothing.
#include "engine/transfer_direction.h"

struct Session;

#include <cstdint>
#include <functional>
#include <string>

enum class EventSound { Connected = 0, Complete = 1, Error = 2 };

struct TransferReport {
    std::function<void(Session &session, TransferDirection direction)> open;
    // All four zero resets the text.
    std::function<void(uint64_t bytes, uint32_t startTick, uint32_t nowTick, uint64_t total)> progress;
    std::function<void(Session &session, const std::string &verb, int64_t bytes, uint32_t startTick, uint32_t endTick,
                       bool failed)>
        summary;
    std::function<void()> close;
    std::function<void(EventSound kind)> sound;
};

void SetTransferReport(TransferReport report);
const TransferReport &CurrentTransferReport();

// The installed report's parts for a session's transfer, each doing nothing
// while it is unset or the session's transfers are not shown
// (Session::reportShown); the bytes moved are noted in the session either way.
void ReportOpen(Session &session, TransferDirection direction);
// All four zero resets the text.
void ReportProgress(Session &session, uint64_t bytes, uint32_t startTick, uint32_t nowTick, uint64_t total);
void ReportSummary(Session &session, const std::string &verb, int64_t bytes, uint32_t startTick, uint32_t endTick,
                   bool failed);
void ReportClose(Session &session);
void ReportSound(EventSound kind);
