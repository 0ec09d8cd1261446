#pragma once
// The texts a transfer shows and leaves behind: the rate with its unit, the
// progress line, the percentage and bar, the summary and the transfer log line.
// Pure functions of their inputs, so the dialog and the loops share them.
#include "engine/announced_size.h"
#include "engine/transfer_direction.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

struct RateFigure {
    float value;      // "%.2f" in the summary line, "%.1f" in the dialog
    const char *unit; // "Bps" "KBps" "MBps" or "bps" "Kbps" "Mbps"
};

// bytes moved in elapsedMs (already raised to 100 ms when 100 or less). In bits
// per second a byte counts as 10 bits; K and M are 1024 and 1024*1024.
RateFigure ChooseRateUnit(uint64_t bytes, uint32_t elapsedMs, bool rateInBytes);

// Milliseconds between two tick counts, raised to 100 when 100 or less: a
// transfer too short to time is taken as lasting 100 ms.
uint32_t ElapsedForRate(uint32_t startTick, uint32_t endTick);

// "512 bytes", "114.5 MB": from 1024 bytes on in KB, MB, GB, TB, PB or EB
// (of 1024 each) with one decimal, the unit chosen so the figure stays
// under 1024.0.
std::string FormatSize(uint64_t bytes);

// "23.8 MB/s" in bytes; in bits the units of ChooseRateUnit, "190.5 Mbps".
// elapsedMs is raised to 100 when 100 or less, as for the summary line.
std::string FormatRate(uint64_t bytes, uint32_t elapsedMs, bool rateInBytes);

// "0:06", "12:34", "1:02:03".
std::string FormatDuration(uint64_t seconds);

// What the status dialog's figures are made of. A resumed transfer starts at
// its offset: done counts from the file's start, moved only what this run
// carried, which alone makes the rate and the time left.
struct ProgressFigures {
    uint64_t done = 0;       // bytes of the file there are now, the offset included
    uint64_t total = 0;      // the whole file; 0 when unknown
    uint64_t moved = 0;      // bytes carried in this run
    uint32_t elapsedMs = 0;  // since this run began
};

// Three lines, each short enough for the dialog without wrapping:
// "114.5 MB of 181.6 MB (63%)", "23.8 MB/s", "0:06 elapsed, 0:04 left".
// An unknown total is said to be unknown, not shown as 0% or guessed at.
std::string FormatProgressText(const ProgressFigures &figures, bool rateInBytes);

// done of total in whole percent, rounded down; 0 when total is unknown,
// past 100 for more than announced, never wrapped.
uint32_t ProgressPercent(uint64_t done, uint64_t total);

// "Receiving readme.txt from 127.0.0.1", "Sending big.bin to ftp.example.org";
// control characters of the name are shown as "?" so no name can break the
// line. cancelled adds ": cancelled".
std::string TransferHeadline(TransferDirection direction, std::string_view name, std::string_view host,
                             bool cancelled = false);

// The headline cut to maxWidth pixels by taking the middle out of the name
// ("very-long…-name.iso"), whole UTF-8 characters only; width measures a
// text. The rest of the headline stays whole.
std::string FitHeadline(TransferDirection direction, std::string_view name, std::string_view host, bool cancelled,
                        int maxWidth, const std::function<int(std::string_view)> &width);

// The filled width of the bar: the client width rounded down to whole
// hundreds, filled at percent of it (all of it from 100 on, none at 0 or below).
int BarFillWidth(int clientWidth, int percent);
int BarWidth(int clientWidth);

enum class TransferOutcome { Succeeded, Failed, Cancelled };

// "Received 1024 bytes in 2.0 secs, (5120.00 bps), transfer failed" (or
// "succeeded", or "cancelled" when the user stopped it).
std::string FormatTransferSummary(const std::string &verb, int64_t bytes, uint32_t startTick, uint32_t endTick,
                                  TransferOutcome outcome, bool rateInBytes);

// One line of the transfer log (with its newline): "-->" for a send, "<--" otherwise.
std::string FormatTransferLogLine(const std::tm &when, char typeSent, const std::string &localDir,
                                  const std::string &localName, TransferDirection direction, const std::string &host,
                                  const std::string &remoteDir, const std::string &remoteName);
