#pragma once
// The rows both file lists show with full directory information: the name in
// a column as wide as the widest name shown, then "YYYY-MM-DD HH:MM" and the
// size with its thousands grouped ("200,000,000"), right-aligned. The lists
// use a fixed-width font, so columns are counted in character cells: a
// combining mark takes none, an East Asian wide character two.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The name column is never narrower than this, and grows with the widest name
// up to kNameColumnMax cells; a longer name pushes only its own row's info.
inline constexpr size_t kNameColumnMin = 12;
inline constexpr size_t kNameColumnMax = 40;

// What a row's info says, when it says it in the rules' normalised form.
struct FileInfo {
    unsigned year = 1970; // four digits
    unsigned month = 1, day = 1, hour = 0, minute = 0;
    uint64_t size = 0;
};

// Cells the UTF-8 text takes in a fixed-width font. A byte that begins no
// valid character counts one cell, as the list shows it as one replacement mark.
size_t DisplayWidth(std::string_view text);

// The size with a comma between each group of three digits.
std::string GroupedDigits(uint64_t value);

// The rules' "YYYMMDD HH:MM SIZE" (years since 1900; a two-digit year from a
// listing that gives no century is taken as 1970-2069, a four-digit one as
// it is); nothing for any other text, which a row then shows as it came.
std::optional<FileInfo> ReadNormalisedInfo(std::string_view info);

// One row of a file list before it is laid out.
struct ListRow {
    std::string name;
    std::optional<FileInfo> facts;   // shown as date, time and grouped size
    std::optional<std::string> text; // shown as it is when there are no facts
};

// The rows' texts, in order. With fullInfo off, or for a row with neither
// facts nor text, the name alone; otherwise the name padded to the common
// name column, "\t| " and the info, the sizes right-aligned to the widest.
std::vector<std::string> LayOutRows(const std::vector<ListRow> &rows, bool fullInfo);
