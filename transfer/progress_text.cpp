#include "transfer/progress_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string out;
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n > 0) {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

std::string MinutesSeconds(uint64_t seconds)
{
    return Format(" : %llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
}

} // namespace

uint32_t ElapsedForRate(uint32_t startTick, uint32_t endTick)
{
    const uint32_t elapsed = endTick - startTick; // tick counts wrap; the difference does not care
    return elapsed <= 100 ? 100 : elapsed;
}

RateFigure ChooseRateUnit(uint64_t bytes, uint32_t elapsedMs, bool rateInBytes)
{
    const float t = static_cast<float>(elapsedMs) / 1000.0f;
    const float b = static_cast<float>(bytes);
    if (rateInBytes) {
        const float perSecond = b / t;
        if (perSecond <= 1024.0f)
            return {perSecond, "Bps"};
        if (perSecond / 1024.0f <= 1024.0f)
            return {perSecond / 1024.0f, "KBps"};
        return {perSecond / 1024.0f / 1024.0f, "MBps"};
    }
    // Integer divisions first, as the figures users compare against were made.
    const float per102 = static_cast<float>(bytes / 102) / t;
    if (bytes <= 100000) {
        const float bits = 10.0f * b / t;
        if (bits <= 10000.0f)
            return {bits, "bps"};
        const float kbits = static_cast<float>(10 * bytes / 1024) / t;
        if (kbits <= 1024.0f)
            return {kbits, "Kbps"};
        return {per102 / 1024.0f, "Mbps"};
    }
    if (per102 <= 1024.0f)
        return {per102, "Kbps"};
    return {per102 / 1024.0f, "Mbps"};
}

std::string FormatProgressText(uint64_t bytes, uint32_t startTick, uint32_t nowTick, uint64_t total,
                               bool rateInBytes)
{
    const uint32_t elapsed = ElapsedForRate(startTick, nowTick);
    const float t = static_cast<float>(elapsed) / 1000.0f;
    const RateFigure rate = ChooseRateUnit(bytes, elapsed, rateInBytes);
    std::string text = Format("%llu : %.2f %s", static_cast<unsigned long long>(bytes),
                              static_cast<double>(rate.value), rate.unit);
    const auto wholeSeconds = static_cast<uint64_t>(t);
    if (wholeSeconds > 0)
        text += MinutesSeconds(wholeSeconds);
    if (total > 0 && bytes > 0 && total > bytes && elapsed > 1000) {
        const float perSecond = static_cast<float>(bytes) / t;
        const auto left = static_cast<uint64_t>(static_cast<float>(total - bytes) / perSecond);
        if (left > 0)
            text += MinutesSeconds(left);
    }
    return text;
}

uint32_t ProgressPercent(const std::string &progressText, int64_t expectedSize)
{
    if (expectedSize <= 0)
        return 0;
    const std::string text = progressText.substr(0, 79);
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    if (n <= 0)
        return 0;
    if (expectedSize < 1000000 && n > INT64_MAX / 100)
        return UINT32_MAX; // far past the end: the bar is full either way
    const int64_t percent = expectedSize >= 1000000 ? n / (expectedSize / 100) : n * 100 / expectedSize;
    return static_cast<uint32_t>(std::min<int64_t>(percent, UINT32_MAX));
}

int BarWidth(int clientWidth) { return clientWidth <= 0 ? 0 : clientWidth / 100 * 100; }

int BarFillWidth(int clientWidth, int percent)
{
    const int w = BarWidth(clientWidth);
    if (percent <= 0)
        return 0;
    if (percent >= 100)
        return w;
    return w / 100 * percent;
}

std::string FormatTransferSummary(const std::string &verb, int64_t bytes, uint32_t startTick, uint32_t endTick,
                                  bool failed, bool rateInBytes)
{
    const uint32_t elapsed = ElapsedForRate(startTick, endTick);
    const RateFigure rate = ChooseRateUnit(bytes > 0 ? static_cast<uint64_t>(bytes) : 0, elapsed, rateInBytes);
    return Format("%s %lld bytes in %.1f secs, (%.2f %s), transfer %s", verb.c_str(), static_cast<long long>(bytes),
                  static_cast<double>(elapsed) / 1000.0, static_cast<double>(rate.value), rate.unit,
                  failed ? "failed" : "succeeded");
}

std::string FormatTransferLogLine(const std::tm &when, char typeSent, const std::string &localDir,
                                  const std::string &localName, TransferDirection direction, const std::string &host,
                                  const std::string &remoteDir, const std::string &remoteName)
{
    // Local paths here use "/", so the directory and the name join with it.
    std::string dir = localDir.substr(0, 142);
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    // Two digits of year, as the lines always had: the years since 1900 made
    // the field three digits wide from 2000 on and shifted every column.
    const int year = ((when.tm_year % 100) + 100) % 100;
    return Format("%02d.%02d.%02d %02d:%02d %c %s%s %s %s %s %s\n", year, when.tm_mon + 1, when.tm_mday,
                  when.tm_hour, when.tm_min, typeSent == 'A' ? 'A' : 'B', dir.c_str(), localName.c_str(),
                  direction == TransferDirection::Send ? "-->" : "<--", host.c_str(), remoteDir.c_str(), remoteName.c_str());
}
