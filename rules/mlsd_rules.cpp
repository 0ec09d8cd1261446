// The machine listing of RFC 3659: facts the server states, not text to guess from.
#include "rules/listing_rules.h"
#include "rules/rule_support.h"

#include <fstream>
#include <istream>

using namespace rules;

namespace {

// Turns a machine listing into list entries. Text, stream and file input all append the parent
// entry first, cut the rest at LF and hand each line within kMlsdLineMax to ParseMlsdLine, which
// splits it into facts and name and drops a line it cannot use. The stream reader gives the same
// entries as the text one while holding one block and at most one unfinished line. A time is kept
// both as calendar fields, for the info text, and as seconds, for the entry.
struct FactTime {
    int64_t year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int64_t seconds = 0; // since 1970-01-01 00:00 UTC
};

// True for empty text as well, so callers for which empty is an error test that themselves.
bool AllDigits(std::string_view text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

unsigned Digits(std::string_view text, size_t at, size_t count)
{
    unsigned value = 0;
    for (size_t i = at; i < at + count; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    return value;
}

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(int64_t year, unsigned month)
{
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, or the index leaves the table; ReadFactTime tests the month
    // before it calls this.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, so that a leap day comes last and shifts no later month:
    // January 1970 belongs to year 1969.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so a negative year is lowered first: January of year 0 gives
    // y = -1 and era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 era is 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

std::optional<FactTime> ReadFactTime(std::string_view text)
{
    if (text.size() < 14)
        return std::nullopt;
    if (text.size() > 14) {
        // A fraction of a second: "." and 1 to 9 digits (RFC 3659 sets no
        // bound; nanoseconds are the finest any file system keeps).
        const std::string_view fraction = text.substr(15);
        // The fraction must be well formed but is then dropped: times are kept in whole seconds.
        if (text[14] != '.' || fraction.empty() || fraction.size() > 9 || !AllDigits(fraction))
            return std::nullopt;
    }
    const std::string_view whole = text.substr(0, 14);
    if (!AllDigits(whole))
        return std::nullopt;
    FactTime t;
    t.year = Digits(whole, 0, 4);
    t.month = Digits(whole, 4, 2);
    t.day = Digits(whole, 6, 2);
    t.hour = Digits(whole, 8, 2);
    t.minute = Digits(whole, 10, 2);
    t.second = Digits(whole, 12, 2);
    // Second 60 is a leap second, which the standard allows.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) || t.hour > 23 ||
        t.minute > 59 || t.second > 60)
        return std::nullopt;
    // Second 60 simply carries: 23:59:60 gives the same value as 00:00:00 of the next day.
    t.seconds = DaysFromCivil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 +
                t.second;
    return t;
}

enum class MlsdType { File, Directory, Link, Listed /* cdir, pdir: the directory itself or its parent */ };

MlsdType ReadType(std::string_view value)
{
    if (EqualsNoCase(value, "dir"))
        return MlsdType::Directory;
    if (EqualsNoCase(value, "cdir") || EqualsNoCase(value, "pdir"))
        return MlsdType::Listed;
    if (StartsWithNoCase(value, "OS.unix=slink") || StartsWithNoCase(value, "OS.unix=symlink"))
        return MlsdType::Link;
    return MlsdType::File; // "file", and device or other system types: shown, as ls shows them
}

} // namespace

std::optional<uint64_t> ParseFactSize(std::string_view text)
{
    if (text.empty() || !AllDigits(text))
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, as unsigned overflow would wrap silently. With value
        // 1844674407370955161 a digit 5 still fits, being UINT64_MAX exactly, and a digit 6 is
        // refused.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<int64_t> ParseFactTime(std::string_view text)
{
    const auto t = ReadFactTime(text);
    if (!t)
        return std::nullopt;
    return t->seconds;
}

void ParseMlsdLine(std::string_view line, const ListingContext &ctx, std::vector<ListingEntry> &out)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return;
    const std::string_view name = line.substr(blank + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
        return;

    MlsdType type = MlsdType::File;
    std::optional<uint64_t> size;
    std::optional<FactTime> modified;
    std::string_view unique, perm;
    std::string_view facts = line.substr(0, blank);
    // Facts may come in any order; a repeated one replaces the earlier, so a malformed second size
    // leaves none.
    while (!facts.empty()) {
        const size_t end = facts.find(';');
        const std::string_view fact = facts.substr(0, end);
        facts.remove_prefix(end == std::string_view::npos ? facts.size() : end + 1);
        // Cut at the first '=', so that a value such as OS.unix=slink keeps its own.
        const size_t equals = fact.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = fact.substr(0, equals), value = fact.substr(equals + 1);
        if (EqualsNoCase(key, "type"))
            type = ReadType(value);
        else if (EqualsNoCase(key, "size"))
            size = ParseFactSize(value);
        else if (EqualsNoCase(key, "modify"))
            modified = ReadFactTime(value);
        else if (EqualsNoCase(key, "unique"))
            unique = value;
        else if (EqualsNoCase(key, "perm"))
            perm = value;
    }
    if (type == MlsdType::Listed)
        return;

    ListingEntry e;
    // Copies, because the line may view a buffer that ParseMlsdStream reuses.
    e.name = std::string(name);
    e.unique = std::string(unique);
    e.perm = std::string(perm);
    if (modified)
        e.modified = modified->seconds;
    // A directory leaves without size or info; a link not taken as one goes on as a file.
    if (type == MlsdType::Directory || (type == MlsdType::Link && ctx.linksAsDirectories)) {
        e.kind = ListingEntryKind::Directory;
        out.push_back(std::move(e));
        return;
    }
    e.kind = ListingEntryKind::File;
    e.size = size.value_or(0);
    // Tells a stated size of 0 from a missing or unreadable one, which is also stored as 0.
    e.sizeExact = size.has_value();
    // The list shows the time as the other rules show theirs (YYMMDD HH:MM,
    // years since 1900), here in UTC: the fact is, and a rule reads no time zone.
    if (modified) {
        // 1996 gives 96 and 2024 gives 124; years before 1900 become 0, as a negative number would
        // turn huge in the unsigned cast.
        const int64_t year = modified->year >= 1900 ? modified->year - 1900 : 0;
        e.info = NormalisedInfo(static_cast<uint64_t>(year), modified->month, modified->day, modified->hour,
                                modified->minute, e.size);
    }
    out.push_back(std::move(e));
}

namespace {

void StartMlsdListing(std::vector<ListingEntry> &out)
{
    out.push_back(ParentDirectoryEntry());
}

void ParseBoundedLine(std::string_view line, const ListingContext &ctx, std::vector<ListingEntry> &out)
{
    if (line.size() <= kMlsdLineMax)
        ParseMlsdLine(line, ctx, out);
}

} // namespace

std::vector<ListingEntry> ParseMlsdText(std::string_view text, const ListingContext &ctx)
{
    std::vector<ListingEntry> out;
    StartMlsdListing(out);
    while (!text.empty()) {
        const size_t feed = text.find('\n');
        ParseBoundedLine(text.substr(0, feed), ctx, out);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    }
    return out;
}

void ParseMlsdStream(std::istream &in, const ListingContext &ctx, std::vector<ListingEntry> &out, size_t blockSize)
{
    StartMlsdListing(out);
    // With an empty block, got < block.size() could not become true and the loop would not end.
    if (blockSize == 0)
        blockSize = 1;
    std::string pending;  // the start of a line whose LF has not come yet
    bool skipping = false; // the line so far is already over the bound: dropped up to its LF
    std::string block(blockSize, '\0');
    bool atEnd = false;
    while (!atEnd) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<size_t>(in.gcount());
        // A short read marks the end; input that fills its last block exactly takes one more read,
        // of 0 bytes.
        atEnd = got < block.size();
        std::string_view rest(block.data(), got);
        while (!rest.empty()) {
            const size_t feed = rest.find('\n');
            const std::string_view piece = rest.substr(0, feed);
            if (!skipping) {
                if (pending.empty() && feed != std::string_view::npos) {
                    ParseBoundedLine(piece, ctx, out); // the usual case: no copy
                } else if (pending.size() + piece.size() > kMlsdLineMax) {
                    // Dropping the text here keeps pending within kMlsdLineMax however long the
                    // line grows.
                    skipping = true;
                    pending.clear();
                } else {
                    pending.append(piece);
                    if (feed != std::string_view::npos) {
                        ParseMlsdLine(pending, ctx, out);
                        pending.clear();
                    }
                }
            }
            if (feed == std::string_view::npos)
                break;
            skipping = false;
            rest.remove_prefix(feed + 1);
        }
    }
    // A last line without LF is still parsed, as in ParseMlsdText.
    if (!skipping && !pending.empty())
        ParseMlsdLine(pending, ctx, out);
}

bool ParseMlsdFile(const std::string &path, const ListingContext &ctx, std::vector<ListingEntry> &out)
{
    // Binary, so that the bytes come unchanged on each platform; ParseMlsdLine removes the CR
    // itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        StartMlsdListing(out);
        return false;
    }
    ParseMlsdStream(in, ctx, out);
    return true;
}
