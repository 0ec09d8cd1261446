/*
 * Lays out file list rows in character cells and reads the normalised info text that can accompany
 * a name. Text is decoded from UTF-8 one character at a time and looked up in two range tables,
 * which gives the width that padding is based on. Reading turns a date, time and size into a
 * FileInfo or rejects the text whole. The layout goes over the rows twice, first to settle the
 * shared column widths and then to build the strings.
 */
#include "listing/list_rows.h"

#include "listing/local_listing.h"

#include <algorithm>
#include <iterator>

namespace {

// Ranges of code points, first and last.
struct Range {
    // Both ends belong to the range, so a single character is written with first equal to last.
    char32_t first, last;
};

// Marks drawn onto the character before them, and characters that take no room.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D},
    {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and fullwidth characters, and the emoji drawn as wide.
constexpr Range kDoubleWidth[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

bool InRanges(char32_t c, const Range *begin, const Range *end)
{
    return std::any_of(begin, end, [c](const Range &r) { return c >= r.first && c <= r.last; });
}

// The code point at text[i] and its length in bytes; a byte that starts no
// valid UTF-8 sequence is one character of its own.
char32_t DecodeAt(std::string_view text, size_t i, size_t &length)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // Stays 1 on each early return, so a broken sequence uses up one byte and the caller's loop
    // still moves forward.
    length = 1;
    size_t extra = 0;
    char32_t c = 0;
    if (lead < 0x80)
        return lead;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        c = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    // i + extra is the index of the last byte needed; a sequence cut off by the end of the text is
    // refused before it is read.
    if (i + extra >= text.size())
        return 0xFFFD;
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC,
    // with a length of 3.
    for (size_t k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0xFFFD;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms and surrogates are no characters.
    if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    length = extra + 1;
    return c;
}

// Pads by cells, not bytes: three wide characters take nine bytes but six cells, so a width of 12
// adds six blanks. Text wider than the column is appended uncut.
void AppendPadded(std::string &out, std::string_view text, size_t width, bool right)
{
    const size_t cells = DisplayWidth(text);
    const size_t pad = cells < width ? width - cells : 0;
    if (right)
        out.append(pad, ' ');
    out += text;
    if (!right)
        out.append(pad, ' ');
}

void AppendTwoDigits(std::string &out, unsigned value)
{
    value %= 100;
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

std::string DateAndTime(const FileInfo &info)
{
    std::string text = std::to_string(info.year);
    if (text.size() < 4)
        text.insert(0, 4 - text.size(), '0');
    text += '-';
    AppendTwoDigits(text, info.month);
    text += '-';
    AppendTwoDigits(text, info.day);
    text += ' ';
    AppendTwoDigits(text, info.hour);
    text += ':';
    AppendTwoDigits(text, info.minute);
    return text;
}

// False for empty text, which is how a missing size gets rejected.
bool AllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only and stops at UINT64_MAX instead of wrapping. The test comes before the
// multiplication: 18446744073709551615 still fits, while a last digit of 6 gives the maximum.
uint64_t Number(std::string_view digits)
{
    uint64_t n = 0;
    for (char c : digits) {
        const unsigned d = static_cast<unsigned>(c - '0');
        if (n > (UINT64_MAX - d) / 10)
            return UINT64_MAX;
        n = n * 10 + d;
    }
    return n;
}

} // namespace

size_t DisplayWidth(std::string_view text)
{
    size_t cells = 0;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        const char32_t c = DecodeAt(text, i, length);
        i += length;
        if (InRanges(c, std::begin(kZeroWidth), std::end(kZeroWidth)))
            continue;
        // The replacement mark 0xFFFD is in neither table, so an invalid byte counts one cell.
        cells += InRanges(c, std::begin(kDoubleWidth), std::end(kDoubleWidth)) ? 2 : 1;
    }
    return cells;
}

std::string GroupedDigits(uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: 1234567 gets commas at i = 1 and i = 4, giving
        // "1,234,567". The test for i > 0 keeps a comma from leading "200,000,000".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::optional<FileInfo> ReadNormalisedInfo(std::string_view info)
{
    // "1261217 14:05     200000000": the date's digits, the time, the size.
    const size_t blank = info.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::string_view date = info.substr(0, blank);
    std::string_view rest = info.substr(blank + 1);
    // The length tests come first so that the fixed positions in rest exist: five characters of
    // time, a blank and at least one more. Six to eight date digits leave two to four for the
    // year.
    if (date.size() < 6 || date.size() > 8 || !AllDigits(date) || rest.size() < 7 || rest[2] != ':' ||
        !AllDigits(rest.substr(0, 2)) || !AllDigits(rest.substr(3, 2)) || rest[5] != ' ')
        return std::nullopt;
    const size_t sizeAt = rest.find_first_not_of(' ', 5);
    const std::string_view size = sizeAt == std::string_view::npos ? std::string_view() : rest.substr(sizeAt);
    if (!AllDigits(size))
        return std::nullopt;
    FileInfo parts;
    const auto year = static_cast<unsigned>(Number(date.substr(0, date.size() - 4)));
    // The example's 126 becomes 2026. Two digits split at 70, so "69" is 2069 and "70" is 1970,
    // but three digits count from 1900 even when small, so "070" is 1970.
    if (year >= 1900)
        parts.year = year;
    else if (year >= 100 || date.size() - 4 > 2)
        parts.year = 1900 + year;
    else
        parts.year = year < 70 ? 2000 + year : 1900 + year;
    parts.month = static_cast<unsigned>(Number(date.substr(date.size() - 4, 2)));
    parts.day = static_cast<unsigned>(Number(date.substr(date.size() - 2)));
    parts.hour = static_cast<unsigned>(Number(rest.substr(0, 2)));
    parts.minute = static_cast<unsigned>(Number(rest.substr(3, 2)));
    parts.size = Number(size);
    return parts;
}

std::vector<std::string> LayOutRows(const std::vector<ListRow> &rows, bool fullInfo)
{
    // Rows without info neither widen the columns nor get padded.
    auto hasInfo = [&](const ListRow &row) { return fullInfo && (row.facts || row.text); };
    size_t nameColumn = kNameColumnMin;
    size_t sizeWidth = 0;
    for (const ListRow &row : rows) {
        if (!hasInfo(row))
            continue;
        // Names of 8, 20 and 50 cells give a column of 40; with nothing above 12 it stays at the
        // minimum.
        nameColumn = std::max(nameColumn, std::min(DisplayWidth(row.name), kNameColumnMax));
        // Measured with the commas: beside "200,000,000" the column is 11 wide, and "1,234" gets
        // six blanks before it.
        if (row.facts)
            sizeWidth = std::max(sizeWidth, GroupedDigits(row.facts->size).size());
    }
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const ListRow &row : rows) {
        if (!hasInfo(row)) {
            texts.push_back(row.name);
            continue;
        }
        std::string text;
        AppendPadded(text, row.name, nameColumn, false);
        // GetEntryName cuts an entry at this separator and trims the blanks before it, so the
        // padding does not become part of the name read back.
        text += kEntrySeparator;
        if (row.facts) {
            text += DateAndTime(*row.facts);
            text += "  ";
            AppendPadded(text, GroupedDigits(row.facts->size), sizeWidth, true);
        } else {
            text += *row.text;
        }
        texts.push_back(std::move(text));
    }
    return texts;
}
