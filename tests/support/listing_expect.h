#pragma once
// Listing entries written as short text, so that rule tests read as tables:
//   "D|pub"                         a directory
//   "F|read me.txt|1234|info text"  a file with its size and info
//   "F|README|0"                    a file without info (no third bar)
//   "F|README|0|"                   a file whose info is empty
// Several entries are separated by newlines; nothing is "".
#include "rules/listing_rules.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

inline std::string DescribeEntries(const std::vector<ListingEntry> &entries)
{
    std::string text;
    for (const ListingEntry &e : entries) {
        if (!text.empty())
            text += '\n';
        if (e.kind == ListingEntryKind::Directory) {
            text += "D|" + e.name;
            continue;
        }
        text += "F|" + e.name + "|" + std::to_string(e.size);
        if (e.info)
            text += "|" + *e.info;
    }
    return text;
}

// The entries one line gives under a host type (no ".." added).
inline std::string RuleResult(uint32_t hostType, std::string_view line, ListingContext ctx = {})
{
    ctx.hostType = hostType;
    ListingState state;
    std::vector<ListingEntry> out;
    ParseListingLine(line, ctx, state, out);
    return DescribeEntries(out);
}

// A line with each text starting at its column, blanks between: column rules
// are easier to read as {column, text} than as counted blanks.
inline std::string Cols(std::initializer_list<std::pair<size_t, std::string_view>> pieces)
{
    std::string line;
    for (const auto &[column, text] : pieces) {
        if (line.size() < column)
            line.resize(column, ' ');
        line.replace(column, text.size(), text);
    }
    return line;
}

// A line of n characters.
inline std::string LineOf(size_t n, char c = 'x') { return std::string(n, c); }

} // namespace testsupport
