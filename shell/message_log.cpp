/*
 * Keeps reported messages in memory in arrival order; the formatted variant ends in the plain one,
 * so both pass the same filter.
 */
#include "shell/message_log.h"

#include "config/settings.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
std::vector<std::string> history;
}

void LogMessage(std::string_view text)
{
    if (!text.empty() && text.front() == '[' && !programSettings.debugMessages)
        return;
    history.emplace_back(text);
}

void LogFormatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up a va_list, so it gets a copy.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    LogMessage(text);
}
