#pragma once
// Small text helpers the rule files share; not part of the listing interface.
#include "rules/listing_rules.h"

#include <string>
#include <string_view>

namespace rules {

// Column n on: the text from column n to the end, empty when the line is shorter.
// The empty view still points at the line's end, so Before() works on it.
inline std::string_view ColumnOn(std::string_view line, size_t n) { return line.substr(n < line.size() ? n : line.size()); }

// The line cut at column n: it ends before column n (unchanged when already shorter).
inline std::string_view CutAt(std::string_view line, size_t n) { return line.substr(0, n < line.size() ? n : line.size()); }

// The character at column n, or NUL past the end (no rule looks for NUL).
inline char CharAt(std::string_view line, size_t n) { return n < line.size() ? line[n] : '\0'; }

// The line up to where part (a view into it) begins.
inline std::string_view Before(std::string_view line, std::string_view part)
{
    return line.substr(0, static_cast<size_t>(part.data() - line.data()));
}

inline bool Contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The line cut at its first blank or tab, and what follows that character.
struct SplitWord {
    std::string_view word, rest;
};
SplitWord FirstWord(std::string_view line);

// The entry operations of the rules. They drop what the list boxes would
// refuse: empty names and, since no listing can be acted on through them,
// "." and "..". Trailing blanks left by a cut at a fixed column are padding,
// not part of the name.
void AddDirectory(std::vector<ListingEntry> &out, std::string_view name);
void AddFile(std::vector<ListingEntry> &out, std::string_view name, std::optional<std::string_view> info,
             uint64_t size = 0);

} // namespace rules
