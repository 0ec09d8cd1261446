/*
 * Reads a transfer size out of the last bracket of a server's status text. ReadAnnouncedSize does
 * the parsing for both public functions, which differ in strictness: one accepts only an unsigned
 * byte count, the other also scales kilobytes.
 */
#include "engine/announced_size.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

struct AnnouncedSize {
    bool found = false;
    long long number = 0;
    std::string unit; // the rest of the bracket, lower case
};

// The number and what follows it in the last "(...)" of a status text.
AnnouncedSize ReadAnnouncedSize(const std::string &statusText)
{
    std::string text = statusText;
    // Searching backwards skips brackets in a file name: "a(1).txt (12k)" gives "12k". Without a
    // ")" the text is read to its end.
    const size_t close = text.rfind(')');
    if (close != std::string::npos)
        text.resize(close);
    const size_t open = text.rfind('(');
    if (open == std::string::npos)
        return {};
    AnnouncedSize size;
    size.unit = text.substr(open + 1);
    std::transform(size.unit.begin(), size.unit.end(), size.unit.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // strtoll sets errno on overflow but does not clear it on success.
    errno = 0;
    size.number = std::strtoll(size.unit.c_str(), nullptr, 10);
    // A number no file can have says nothing about the size: no bar then.
    size.found = errno != ERANGE;
    return size;
}

} // namespace

int64_t ExactSizeFromStatusText(const std::string &statusText)
{
    const AnnouncedSize size = ReadAnnouncedSize(statusText);
    const size_t digits = size.unit.find_first_not_of(' ');
    // Rules out a sign, and text without a number, which strtoll would turn into 0.
    const bool startsWithDigit = digits != std::string::npos && size.unit[digits] >= '0' && size.unit[digits] <= '9';
    if (!size.found || !startsWithDigit || size.unit.find("bytes") == std::string::npos)
        return -1;
    return size.number;
}

int64_t ExpectedSizeFromStatusText(const std::string &statusText)
{
    const AnnouncedSize size = ReadAnnouncedSize(statusText);
    if (!size.found)
        return 0;
    const std::string &after = size.unit;
    const long long n = size.number;
    if (after.find("bytes") != std::string::npos)
        return n;
    // The range is tested before multiplying, as signed overflow is undefined; "12k" gives 12288.
    if (after.find('k') != std::string::npos)
        return n > INT64_MAX / 1024 || n < INT64_MIN / 1024 ? 0 : n * 1024;
    return 0;
}
