#pragma once
// The texts a transfer shows and leaves behind: the rate with its unit, the
// progress line, the percentage and bar, the summary and the transfer log line.
// Pure functions of their inputs, so the dialog and the loops share them.
#include "engine/announced_size.h"
#include "engine/transfer_direction.h"

#include <cstdint>
#include <ctime>
#include <string>

struct RateFigure {
    float value;      // printed with "%.2f"
    const char *unit; // "Bps" "KBps" "MBps" or "bps" "Kbps" "Mbps"
};

// bytes moved in elapsedMs (already raised to 100 ms when 100 or less). In bits
// per second a byte counts as 10 bits; K and M are 1024 and 1024*1024.
RateFigure ChooseRateUnit(uint64_t bytes, uint32_t elapsedMs, bool rateInBytes);

// Milliseconds between two tick counts, raised to 100 when 100 or less: a
// transfer too short to time is taken as lasting 100 ms.
uint32_t ElapsedForRate(uint32_t startTick, uint32_t endTick);

// "bytes : rate unit[ : m:ss elapsed[ : m:ss left]]"
std::string FormatProgressText(uint64_t bytes, uint32_t startTick, uint32_t nowTick, uint64_t total,
                               bool rateInBytes);


// The percentage for a progress text that begins with the byte count.
uint32_t ProgressPercent(const std::string &progressText, int64_t expectedSize);

// The filled width of the bar: the client width rounded down to whole
// hundreds, filled at percent of it (all of it from 100 on, none at 0 or below).
int BarFillWidth(int clientWidth, int percent);
int BarWidth(int clientWidth);

// "Received 1024 bytes in 2.0 secs, (5120.00 bps), transfer failed"
std::string FormatTransferSummary(const std::string &verb, int64_t bytes, uint32_t startTick, uint32_t endTick,
                                  bool failed, bool rateInBytes);

// One line of the transfer log (with its newline): "-->" for a send, "<--" otherwise.
std::string FormatTransferLogLine(const std::tm &when, char typeSent, const std::string &localDir,
                                  const std::string &localName, TransferDirection direction, const std::string &host,
                                  const std::string &remoteDir, const std::string &remoteName);
