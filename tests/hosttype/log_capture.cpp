// The hosttype tests read what identification tells the user. This program
// links its own reporting channel in place of the message log window's, so
// every logged text lands in capturedLog and nowhere else.
#include "tests/hosttype/log_capture.h"

#include "shell/message_log.h"

#include <cstdarg>
#include <cstdio>

std::vector<std::string> capturedLog;

void LogMessage(std::string_view text)
{
    capturedLog.emplace_back(text);
}

void LogFormatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogMessage(text);
}
