#include "transfer/progress_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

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

// Whole percent of done in total, total not 0; long double holds 64-bit
// counts exactly, so sizes past 4 GiB (and far beyond) neither wrap nor round.
uint64_t PercentOf(uint64_t done, uint64_t total)
{
    const long double percent = static_cast<long double>(done) * 100.0L / static_cast<long double>(total);
    return percent >= static_cast<long double>(UINT32_MAX) ? UINT32_MAX : static_cast<uint64_t>(percent);
}

// A name as one line of plain text: control characters (a newline in a
// server's name, say) would break the line or move the text.
std::string Printable(std::string_view name)
{
    std::string out(name);
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

// Where the UTF-8 character that holds byte at begins.
size_t CharacterStart(std::string_view text, size_t at)
{
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

constexpr std::string_view kEllipsis = "\u2026";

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

std::string FormatSize(uint64_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static constexpr const char *kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    long double value = static_cast<long double>(bytes) / 1024.0L;
    size_t unit = 0;
    // Chosen on the figure as printed: 1023.96 KB would show as "1024.0 KB".
    while (unit + 1 < std::size(kUnits) && value >= 1023.95L) {
        value /= 1024.0L;
        ++unit;
    }
    return Format("%.1f %s", static_cast<double>(value), kUnits[unit]);
}

std::string FormatRate(uint64_t bytes, uint32_t elapsedMs, bool rateInBytes)
{
    const uint32_t elapsed = elapsedMs <= 100 ? 100 : elapsedMs;
    if (!rateInBytes) {
        const RateFigure rate = ChooseRateUnit(bytes, elapsed, false);
        return Format("%.1f %s", static_cast<double>(rate.value), rate.unit);
    }
    const auto perSecond = static_cast<uint64_t>(static_cast<long double>(bytes) * 1000.0L / elapsed);
    if (perSecond < 1024)
        return std::to_string(perSecond) + " B/s";
    return FormatSize(perSecond) + "/s";
}

std::string FormatDuration(uint64_t seconds)
{
    const auto s = static_cast<unsigned long long>(seconds);
    if (s < 3600)
        return Format("%llu:%02llu", s / 60, s % 60);
    return Format("%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
}

uint32_t ProgressPercent(uint64_t done, uint64_t total)
{
    return total == 0 ? 0 : static_cast<uint32_t>(PercentOf(done, total));
}

std::string FormatProgressText(const ProgressFigures &f, bool rateInBytes)
{
    std::string text = FormatSize(f.done);
    if (f.total > 0)
        text += " of " + FormatSize(f.total) + " (" + std::to_string(ProgressPercent(f.done, f.total)) + "%)";
    else
        text += ", total size unknown";
    text += '\n';
    text += FormatRate(f.moved, f.elapsedMs, rateInBytes);
    text += '\n';
    text += FormatDuration(f.elapsedMs / 1000) + " elapsed";
    if (f.total == 0) {
        text += ", time left unknown";
    } else if (f.done < f.total && f.moved > 0 && f.elapsedMs >= 1000) {
        // At this run's pace: the offset of a resume took no time here.
        constexpr long double kLongest = 100 * 3600;
        const long double left = static_cast<long double>(f.total - f.done) * f.elapsedMs / f.moved / 1000.0L;
        if (left >= kLongest)
            text += ", over 100 hours left";
        else
            text += ", " + FormatDuration(static_cast<uint64_t>(std::ceil(left))) + " left";
    }
    return text;
}

std::string TransferHeadline(TransferDirection direction, std::string_view name, std::string_view host,
                             bool cancelled)
{
    const bool sending = direction == TransferDirection::Send;
    std::string text = sending ? "Sending " : "Receiving ";
    text += Printable(name);
    text += sending ? " to " : " from ";
    text += Printable(host);
    if (cancelled)
        text += ": cancelled";
    return text;
}

std::string FitHeadline(TransferDirection direction, std::string_view name, std::string_view host, bool cancelled,
                        int maxWidth, const std::function<int(std::string_view)> &width)
{
    std::string whole = TransferHeadline(direction, name, host, cancelled);
    if (name.empty() || width(whole) <= maxWidth)
        return whole;
    // The most of the name's beginning and end that fit around the
    // ellipsis, in near halves: the start says what the file is, the end
    // its kind. Widths grow with what is kept, so the longest is searched.
    const std::string printable = Printable(name);
    const auto cutTo = [&](size_t keep) {
        const size_t head = CharacterStart(printable, (keep + 1) / 2);
        const size_t tail = std::max(head, CharacterStart(printable, printable.size() - keep / 2));
        return TransferHeadline(direction, printable.substr(0, head) + std::string(kEllipsis) + printable.substr(tail),
                                host, cancelled);
    };
    size_t low = 0, high = printable.size() - 1;
    while (low < high) {
        const size_t keep = (low + high + 1) / 2;
        if (width(cutTo(keep)) <= maxWidth)
            low = keep;
        else
            high = keep - 1;
    }
    return cutTo(low);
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
                                  TransferOutcome outcome, bool rateInBytes)
{
    const uint32_t elapsed = ElapsedForRate(startTick, endTick);
    const RateFigure rate = ChooseRateUnit(bytes > 0 ? static_cast<uint64_t>(bytes) : 0, elapsed, rateInBytes);
    return Format("%s %lld bytes in %.1f secs, (%.2f %s), transfer %s", verb.c_str(), static_cast<long long>(bytes),
                  static_cast<double>(elapsed) / 1000.0, static_cast<double>(rate.value), rate.unit,
                  outcome == TransferOutcome::Succeeded   ? "succeeded"
                  : outcome == TransferOutcome::Cancelled ? "cancelled"
                                                          : "failed");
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
