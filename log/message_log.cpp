#include "log/message_log.h"

#include "platform/sockets.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

namespace {

struct LogState {
    std::mutex lock; // guards everything below
    std::deque<std::string> entries; // oldest first
    int viewPosition = 1;
    MessageLogSinks sinks;
    std::function<void(std::string_view)> consoleEcho;
};

// Constant-initialised, so the settings may install it while the program's
// globals are still being built.
constinit std::atomic<const bool *> debugSwitch{nullptr};

LogState &State()
{
    static LogState state;
    return state;
}

// Cuts to at most max bytes without splitting a UTF-8 character.
std::string_view CutText(std::string_view text, size_t max)
{
    if (text.size() <= max)
        return text;
    // A UTF-8 character has at most three continuation bytes; bytes that are
    // not UTF-8 at all are cut where they fall.
    size_t n = max;
    while (n > 0 && max - n < 3 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    if ((static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        n = max;
    return text.substr(0, n);
}

} // namespace

void LogMessage(std::string_view text)
{
    if (!text.empty() && text.front() == '[') {
        const bool *shown = debugSwitch.load(std::memory_order_relaxed);
        if (!shown || !*shown)
            return;
    }
    LogState &st = State();
    std::string newest;
    std::string previous;
    bool hasPrevious = false;
    MessageLogSinks sinks;
    std::function<void(std::string_view)> echo;
    {
        std::lock_guard<std::mutex> hold(st.lock);
        if (st.entries.size() == kHistoryEntries)
            st.entries.pop_front();
        st.entries.emplace_back(CutText(text, kHistoryEntryMax));
        newest = st.entries.back();
        hasPrevious = st.entries.size() > 1;
        if (hasPrevious)
            previous = st.entries[st.entries.size() - 2];
        st.viewPosition = static_cast<int>(st.entries.size()) - 1;
        sinks = st.sinks;
        echo = st.consoleEcho;
    }
    if (sinks.appendToLogWindow)
        sinks.appendToLogWindow(text);
    if (echo)
        echo(text);
    if (sinks.setStatusLine) {
        sinks.setStatusLine(StatusLine::Lower, newest, true);
        if (hasPrevious)
            sinks.setStatusLine(StatusLine::Upper, previous, true);
    }
}

void LogFormatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    LogMessage(CutText(text, kFormattedMessageMax));
}

std::vector<std::string> MessageHistory()
{
    LogState &st = State();
    std::lock_guard<std::mutex> hold(st.lock);
    return {st.entries.begin(), st.entries.end()};
}

int StatusViewPosition()
{
    LogState &st = State();
    std::lock_guard<std::mutex> hold(st.lock);
    return st.viewPosition;
}

void ScrollStatusLines(int step)
{
    LogState &st = State();
    std::string upper, lower;
    MessageLogSinks sinks;
    {
        std::lock_guard<std::mutex> hold(st.lock);
        const int newest = static_cast<int>(st.entries.size()) - 1;
        st.viewPosition += step;
        if (st.viewPosition < 1) {
            st.viewPosition = 1;
            return;
        }
        if (st.viewPosition > newest) {
            st.viewPosition = newest;
            return;
        }
        lower = st.entries[static_cast<size_t>(st.viewPosition)];
        upper = st.entries[static_cast<size_t>(st.viewPosition) - 1];
        sinks = st.sinks;
    }
    if (sinks.setStatusLine) {
        sinks.setStatusLine(StatusLine::Lower, lower, false);
        sinks.setStatusLine(StatusLine::Upper, upper, false);
    }
}

bool WriteMessageLog(const std::string &path)
{
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "w"), &std::fclose);
    if (!file)
        return false;
    for (const std::string &entry : MessageHistory())
        std::fprintf(file.get(), "%s\n", entry.c_str());
    return std::ferror(file.get()) == 0;
}

void SetDebugMessageSwitch(const bool *shown) { debugSwitch.store(shown, std::memory_order_relaxed); }

void SetMessageLogSinks(MessageLogSinks sinks)
{
    LogState &st = State();
    std::lock_guard<std::mutex> hold(st.lock);
    st.sinks = std::move(sinks);
}

void SetLogWindowSink(std::function<void(std::string_view text)> append)
{
    LogState &st = State();
    std::lock_guard<std::mutex> hold(st.lock);
    st.sinks.appendToLogWindow = std::move(append);
}

void SetConsoleEcho(std::function<void(std::string_view text)> echo)
{
    LogState &st = State();
    std::lock_guard<std::mutex> hold(st.lock);
    st.consoleEcho = std::move(echo);
}

void ClearMessageHistoryForTesting()
{
    LogState &st = State();
    std::lock_guard<std::mutex> hold(st.lock);
    st.entries.clear();
    st.viewPosition = 1;
}

void ShowStartupBanner()
{
    LogFormatted("WINSOCK.DLL: %s", SocketLayerDescription());
    LogFormatted("%s %s, %s", "Tessivane", " v3.34b ", "an FTP client for the desktop");
}
