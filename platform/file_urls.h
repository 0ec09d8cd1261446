#pragma once
// file:// URLs as desktops pass files between programs (text/uri-list, one
// URL a line). Only files of this machine are taken: the names become paths
// that are opened and sent, never handed to a shell.
#include <string>
#include <string_view>
#include <vector>

// More entries than this in one drop are not read: a series takes no more.
inline constexpr size_t kDroppedUrisMax = 1024;
// A path longer than the system's limit names no file that can be opened.
inline constexpr size_t kDroppedPathMax = 4096;

struct DroppedUris {
    std::vector<std::string> paths;   // the local files, in the order given
    std::vector<std::string> refused; // entries that name no file here, as they came
    bool cut = false;                 // entries past kDroppedUrisMax were left unread
};

// The entries of a text/uri-list: lines ending in CRLF or LF, blank lines and
// "#" comments skipped. "file:///path", "file://localhost/path" and "file:/path"
// name a local file (%XX decoded); any other scheme, another host, a query or
// fragment, a bad escape, an escaped "/" (a name cannot hold one), NUL, CR or
// LF in the name, or a path that is not absolute is refused.
DroppedUris ParseFileUriList(std::string_view uriList);

// The file:// URL of an absolute local path: every byte but letters, digits,
// "-._~" and "/" is escaped, so any name survives the trip.
std::string FileUrlOf(std::string_view path);
// The text/uri-list of these paths, each line ended by CRLF.
std::string UriListOf(const std::vector<std::string> &paths);
