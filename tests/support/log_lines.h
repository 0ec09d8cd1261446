#pragma once
// Searching the lines a log captured: one line exactly, or a part of any line.
#include <algorithm>
#include <string>
#include <vector>

namespace testsupport {

inline bool HasLine(const std::vector<std::string> &lines, const std::string &text)
{
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

inline bool HasLineContaining(const std::vector<std::string> &lines, const std::string &part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &line) { return line.find(part) != std::string::npos; });
}

} // namespace testsupport
