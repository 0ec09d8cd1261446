#pragma once
// The category chooser page: fixed script and option list, plus hidden fields
// taken from the command line.
#include <filesystem>
#include <string>
#include <vector>

namespace trackpage {

inline constexpr const char *kPageFileName = "tracker1.htm";

// "C:\WEB\ART" -> "file:///C|/WEB/ART/"
std::string MakeFileUrl(const std::string &baseDirectory);

// The whole page for BASE1 BASE2 [NAME=VALUE ...]; args excludes the program
// name and must hold at least the two base directories.
std::string BuildCategoryPage(const std::vector<std::string> &args);

// Writes the page as kPageFileName in dir, replacing an older page only once
// the new one is complete. Returns false with a reason in error.
bool WriteCategoryPage(const std::filesystem::path &dir, const std::vector<std::string> &args,
                       std::string &error);

} // namespace trackpage
