// Helpers every listing rule shares: the line buffer, fields, numbers, month
// names and the normalised date-and-size text.
#include "rules/listing_rules.h"
#include "rules/rule_support.h"

#include <ctime>
#include <limits>

// Calendar order matters: MonthNumber returns the matching index plus one.
const char *const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

ListingDate TodayForListings()
{
    // localtime_r fills the local struct, so no static buffer is shared between threads. tm_year
    // counts from 1900 and tm_mon from 0, hence the two offsets: 126 and 2 become March 2026.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ListingDate{static_cast<unsigned>(local.tm_year + 1900), static_cast<unsigned>(local.tm_mon + 1)};
}

// Assigning a fresh value resets every member to its default, so a member added later is covered
// too.
void ResetListingState(ListingState &state) { state = ListingState{}; }

namespace {

// Continuation bytes have the top bits 10, that is 0x80 to 0xBF.
bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes in the UTF-8 sequence a lead byte starts (1 for anything else).
size_t Utf8SequenceLength(unsigned char c)
{
    // The tests run from the highest range down, so each needs little more than its lower bound.
    // Bytes from 0xF8 up fail here and come out as 1 in the next test.
    if (c >= 0xF0 && c <= 0xF7)
        return 4;
    if (c >= 0xE0)
        return c <= 0xEF ? 3 : 1;
    if (c >= 0xC0)
        return 2;
    return 1;
}

} // namespace

// Callers cut the returned length off the front and call again. For non-empty data with atEnd true
// the result is at least 1, which the loop in ParseListingText needs to finish; ParseListingStream
// takes 0 as the sign to read another block.
size_t NextListingLineLength(std::string_view data, bool atEnd)
{
    const size_t most = kListingLineBuffer - 1;
    // Only the first 179 bytes are searched, so a line feed in byte 180 is left over and comes
    // back next as a line of its own.
    const size_t feed = data.substr(0, most).find('\n');
    if (feed != std::string_view::npos)
        return feed + 1;
    if (data.size() <= most) {
        // Whether the line is complete, or a long line whose next byte would
        // continue a character, shows only with more data.
        return atEnd ? data.size() : 0;
    }
    // A full buffer: the line goes on in the next read. Keep a character whole
    // when the cut would fall inside it.
    if (IsUtf8Continuation(static_cast<unsigned char>(data[most]))) {
        // A UTF-8 character has at most three bytes before its last one, so three steps back are
        // enough to find its lead byte.
        for (size_t back = 1; back <= 3; ++back) {
            const auto c = static_cast<unsigned char>(data[most - back]);
            if (IsUtf8Continuation(c))
                continue;
            // The character crosses the cut only if it is longer than the distance back. A
            // three-byte lead at index 178 has back 1, so the line ends at 178; a two-byte lead at
            // 177 is already complete, and the cut stays at 179.
            if (Utf8SequenceLength(c) > back)
                return most - back;
            break;
        }
    }
    return most;
}

std::string_view TrimListingLine(std::string_view line)
{
    // The result is a view into the caller's text, so it lives only as long as that text does.
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    return line.substr(0, end);
}

std::optional<std::string_view> FieldAt(std::string_view line, unsigned n)
{
    // Field numbers start at 1, so 0 yields nothing and can stand for a field the layout lacks.
    if (n == 0)
        return std::nullopt;
    // Each round skips one word and the blanks after it. For "a  b c" and n = 2, pos stops at 3
    // and the result is "b c", not just "b"; callers read the front and ignore the rest.
    size_t pos = 0;
    for (unsigned field = 1; field < n; ++field) {
        while (pos < line.size() && line[pos] != ' ')
            ++pos;
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos >= line.size())
            return std::nullopt;
    }
    return line.substr(pos);
}

std::string_view LastWord(std::string_view line)
{
    // Without this trim a trailing blank would make the last word empty.
    line = TrimListingLine(line);
    size_t cut = line.rfind(' ');
    if (cut == std::string_view::npos)
        cut = line.rfind('\t');
    return cut == std::string_view::npos ? line : line.substr(cut + 1);
}

uint64_t NumberAt(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    uint64_t value = 0;
    constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const auto digit = static_cast<uint64_t>(text[pos] - '0');
        // The limit is tested before multiplying, so the value cannot wrap round. Once it has
        // reached the maximum, each further digit keeps it there.
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return value;
}

bool HasDirectoryMarker(std::string_view line)
{
    // The plain words need a blank on both sides, so a name such as "DIRECT.TXT" does not count as
    // a marker.
    for (std::string_view marker : {" DIR ", " dir ", " Dir ", "<DIR>", "<DIRECTORY>", "<dir>"}) {
        if (line.find(marker) != std::string_view::npos)
            return true;
    }
    return false;
}

unsigned MonthNumber(std::string_view text)
{
    // Only three characters are compared, so text running on to the end of the line works: "Jul 10
    // 10:18" gives 7.
    if (text.size() < 3)
        return 0;
    for (unsigned m = 0; m < 12; ++m) {
        if (rules::EqualsNoCase(text.substr(0, 3), kMonthNames[m]))
            return m + 1;
    }
    return 0;
}

namespace {

// printf's "%0*llu" or "%*llu" without the format parsing: this runs for every
// file of a listing.
void AppendNumber(std::string &out, uint64_t value, size_t width, char fill)
{
    // The largest 64-bit value has 20 digits, so the buffer cannot overflow. Digits are stored
    // last one first and copied out backwards.
    char digits[20];
    size_t n = 0;
    // The body runs at least once, so that 0 is written as "0".
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    // The width is a minimum: a longer number is written in full and pushes the text after it to
    // the right.
    if (n < width)
        out.append(width - n, fill);
    while (n > 0)
        out += digits[--n];
}

} // namespace

std::string NormalisedInfo(uint64_t year, uint64_t month, uint64_t day, uint64_t hour, uint64_t minute,
                           uint64_t size)
{
    // For example 96, 7, 10, 10, 18 and 1803128 give "960710 10:18    1803128", the size padded to
    // ten characters.
    std::string info;
    info.reserve(32);
    AppendNumber(info, year, 2, '0');
    AppendNumber(info, month, 2, '0');
    AppendNumber(info, day, 2, '0');
    info += ' ';
    AppendNumber(info, hour, 2, '0');
    info += ':';
    AppendNumber(info, minute, 2, '0');
    info += ' ';
    AppendNumber(info, size, 10, ' ');
    return info;
}

namespace {

// The listing's month is in the future: the file is from last year
// ("Dec 20 10:00" listed in March).
uint64_t YearOfTime(const ListingDate &today, unsigned fileMonth)
{
    // Years count from 1900, and both guards keep the unsigned value from going below 0. With
    // today in March 2026, month 12 gives 125 and month 3 gives 126; an unreadable month, 0, keeps
    // the current year.
    uint64_t year = today.year >= 1900 ? today.year - 1900 : 0;
    if (today.month < fileMonth && year > 0)
        --year;
    return year;
}

struct ClockTime {
    // Tells a real 00:00 from a field that holds no clock time.
    bool found = false;
    uint64_t hour = 0, minute = 0;
};

// "12:00" or "3:11"; the minute is read just after the colon.
ClockTime ReadClockTime(std::string_view field, bool allowOneDigitHour)
{
    ClockTime t;
    // The field runs on to the end of the line, so the colon's position is what marks a time;
    // NumberAt then stops by itself at the colon or the next blank.
    if (field.size() > 2 && field[2] == ':') {
        t = {true, NumberAt(field), NumberAt(field.substr(3))};
    } else if (allowOneDigitHour && field.size() > 1 && field[1] == ':') {
        t = {true, NumberAt(field), NumberAt(field.substr(2))};
    }
    return t;
}

} // namespace

std::string FormatFieldInfo(std::string_view line, const InfoFields &fields, const ListingContext &ctx)
{
    // A field the line lacks counts as 0, so a short line still gives a full-width text instead of
    // failing.
    const auto monthField = FieldAt(line, fields.month);
    const unsigned month = monthField ? MonthNumber(*monthField) : 0;
    const auto dayField = FieldAt(line, fields.day);
    const uint64_t day = dayField ? NumberAt(*dayField) : 0;
    const auto timeField = FieldAt(line, fields.time);

    uint64_t year = 0, hour = 0, minute = 0;
    if (ctx.hostType == 6035) {
        // NetWare: "Jan 05 1996 3:11 pm" - its own year field and a 12-hour clock.
        if (const auto yearField = FieldAt(line, fields.year))
            year = NumberAt(*yearField);
        if (timeField) {
            const ClockTime t = ReadClockTime(*timeField, true);
            hour = t.hour;
            minute = t.minute;
        }
        const auto half = FieldAt(line, fields.time + 1);
        if (half && !half->empty() && ((*half)[0] == 'p' || (*half)[0] == 'P'))
            hour += 12;
    } else if (timeField) {
        // ls shows "12:00" for the last six months and "1994" before.
        const ClockTime t = ReadClockTime(*timeField, false);
        if (t.found) {
            hour = t.hour;
            minute = t.minute;
            year = YearOfTime(ctx.today, month);
        } else {
            year = timeField->size() > 2 ? NumberAt(timeField->substr(2)) : 0;
        }
    }
    const auto sizeField = FieldAt(line, fields.size);
    const uint64_t size = sizeField ? NumberAt(*sizeField) : 0;
    return NormalisedInfo(year, month, day, hour, minute, size);
}

namespace {

// The first word at a column: blanks skipped, at most `most` characters.
std::string_view WordAtColumn(std::string_view line, size_t column, size_t most)
{
    // Blanks skipped at the front do not count towards the limit, so a right-aligned value is
    // still found whole.
    std::string_view text = rules::ColumnOn(line, column);
    size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    size_t end = start;
    while (end < text.size() && end - start < most && text[end] != ' ')
        ++end;
    return text.substr(start, end - start);
}

} // namespace

std::string FormatColumnInfo(std::string_view line, bool unixLayout, const ListingDate &today)
{
    if (unixLayout) {
        // "-rwxrwxrwx   1 owner    group          1803128 Jul 10 10:18 ls-lR.Z"
        const unsigned month = MonthNumber(rules::ColumnOn(line, 46));
        const uint64_t day = NumberAt(rules::ColumnOn(line, 50));
        uint64_t year = 0, hour = 0, minute = 0;
        // The colon decides how the same columns are read: as hour and minute, with the year
        // worked out from today, or as a year.
        if (rules::CharAt(line, 55) == ':') {
            hour = NumberAt(rules::ColumnOn(line, 53));
            minute = NumberAt(rules::ColumnOn(line, 56));
            year = YearOfTime(today, month);
        } else {
            year = NumberAt(rules::ColumnOn(line, 56));
        }
        return NormalisedInfo(year, month, day, hour, minute, NumberAt(rules::ColumnOn(line, 29)));
    }
    // "01-05-96  03:47PM                 1234 report.doc"
    std::string info;
    // The date is month-day-year and is put in year, month, day order by copying its text. The
    // sample line gives "960105 15:47       1234".
    info += WordAtColumn(line, 6, 2);
    info += WordAtColumn(line, 0, 2);
    info += WordAtColumn(line, 3, 2);
    info += ' ';
    if (rules::CharAt(line, 12) == ':' && rules::CharAt(line, 16) == 'M') {
        uint64_t hour = NumberAt(rules::ColumnOn(line, 10));
        const uint64_t minute = NumberAt(rules::ColumnOn(line, 13));
        if (rules::CharAt(line, 15) == 'P' && hour < 12)
            hour += 12;
        AppendNumber(info, hour, 2, '0');
        info += ':';
        AppendNumber(info, minute, 2, '0');
    } else {
        // Without a clock time ending in M, the word found here is copied unchanged, up to the
        // seven characters that "03:47PM" takes.
        info += WordAtColumn(line, 10, 7);
    }
    info += ' ';
    // Text that does not start with a digit after its blanks, such as a directory marker, reads as
    // size 0.
    AppendNumber(info, NumberAt(rules::ColumnOn(line, 20)), 10, ' ');
    return info;
}

std::string SqueezedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '-')
            continue; // dates like 5-24-95 read 52495
        // Tabs are converted before the test for repeats, so a tab next to a blank also shrinks to
        // one blank. A dropped "-" leaves no gap either: "a - b" becomes "a b".
        if (c == '\t')
            c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    return out;
}

std::string RemoveBlanks(std::string_view name, uint32_t hostType)
{
    name = TrimListingLine(name);
    // Only blanks are skipped at the front; a leading or inner tab stays in the name.
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // For 6029 a blank is dropped only after another blank, so "A  B" becomes "A B"; for other
        // types it becomes "AB". The empty test protects the call to back().
        if (c == ' ' && (hostType != 6029 || (!out.empty() && out.back() == ' ')))
            continue;
        out += c;
    }
    return out;
}
