#pragma once
// The one reporting channel: every step of the program is told through here.
// Texts beginning with "[" are debug messages, dropped unless the debug switch is on.
//
// The last kHistoryEntries messages are kept, each cut to kHistoryEntryMax
// characters; the two status lines show the newest two (or, after scrolling,
// an older pair), and the Message Log window receives every message whole.
// The windows are reached only through the sinks below, which the window
// layer installs.
//
// Threads: LogMessage may be called from the GUI thread and from the transfer
// worker. The history is kept under a lock of its own; the sinks are called
// on the calling thread after the lock is released, so a sink called on the
// worker must carry its work to the GUI thread (the window layer does).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kHistoryEntries = 60;
inline constexpr size_t kHistoryEntryMax = 99;
inline constexpr size_t kFormattedMessageMax = 255;

void LogMessage(std::string_view text);

// printf-style; user text and file names always go in as arguments, never as
// the format. A text beyond kFormattedMessageMax characters is cut there.
void LogFormatted(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The stored messages, oldest first.
std::vector<std::string> MessageHistory();
// Index of the entry shown in the lower status line (the upper one shows the entry before it).
int StatusViewPosition();
// step -1 shows the older pair, +1 the newer one, stopping at either end.
void ScrollStatusLines(int step);

// Writes the stored messages, one a line; false when the file cannot be created.
bool WriteMessageLog(const std::string &path);

enum class StatusLine { Upper, Lower };
struct MessageLogSinks {
    // Sets one status line; repaintNow asks for the repaint before returning
    // (a blocking call may follow at once). Empty while the lines do not exist.
    std::function<void(StatusLine line, const std::string &text, bool repaintNow)> setStatusLine;
    // Appends the whole text and a line end to the open Message Log window.
    // Empty while the window is closed.
    std::function<void(std::string_view text)> appendToLogWindow;
};
void SetMessageLogSinks(MessageLogSinks sinks);
// The flag that lets debug messages through, owned by the settings above this
// layer (they install it); without one, debug messages are dropped.
void SetDebugMessageSwitch(const bool *shown);
void SetLogWindowSink(std::function<void(std::string_view text)> append);
// Every message also goes to this console writer while one is set (a run
// without a display has no other place to show what happened).
void SetConsoleEcho(std::function<void(std::string_view text)> echo);

// Empties the history and resets the view, so each test starts as the program does.
void ClearMessageHistoryForTesting();

// The start-up lines: the socket layer, and the program's name and version.
void ShowStartupBanner();
