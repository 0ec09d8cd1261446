#pragma once
// The one reporting channel: every step of the program is told through here.
// Texts beginning with "[" are debug messages, dropped unless debugMessages is set.
#include <string>
#include <string_view>

void LogMessage(std::string_view text);

// printf-style; user text and file names always go in as arguments, never as the format.
void LogFormatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
