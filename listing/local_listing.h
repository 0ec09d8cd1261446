#pragma once
// The local half of the main window: the directory and file lists filled from
// the process's current directory, the list entry format both file lists
// share, reading a name back out of an entry, and the directory report.
#include "resources/control_ids.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Window;
using WindowHandle = Window *;


// Drive-like entries of the local directory list: the root and the home
// directory. Every drive entry begins with kDriveEntryPrefix.
inline constexpr const char *kRootDriveEntry = "[-/-]";
inline constexpr const char *kHomeDriveEntry = "[-~-]";
inline constexpr std::string_view kDriveEntryPrefix = "[-";

// What separates a name from its info text in a file list entry.
inline constexpr std::string_view kEntrySeparator = "\t| ";

// One file list line on its own: the name alone without info; with info, the
// name padded with blanks to 12 cells (longer names get none), "\t| " and the
// info as it is. A whole list lines its rows up with LayOutRows (list_rows.h).
std::string ListEntry(std::string_view name, std::optional<std::string_view> info);

// The file mask of the local side: "*" any run, "?" any one character,
// letters without regard to case; "*.*" takes every name, dotted or not.
bool MatchesFileMask(std::string_view name, std::string_view mask);

// Refills the local lists of the window from the current directory: the
// directory history combo, the directory list (subdirectories, ".." but not
// ".", then the drive-like entries) and the file list (files that match the
// mask field, named as on disk, with full directory information in the
// local time zone when fullDirInfo is on), and the file list's horizontal
// extent. Controls the window lacks are passed over.
void ShowLocalDirectory(WindowHandle window);

// Whether the directory the local lists show changed on disk since they were
// filled or this was last asked; each ShowLocalDirectory watches the
// directory it shows. Never blocks.
bool LocalDirectoryChanged();

// Fills the local lists anew as ShowLocalDirectory last did (by the mask it
// took then), keeping the selected files, the caret and the entry shown at the
// top of each list where their names are still listed; the directory history
// and the mask field, which the user may be editing, stay as they are.
void FollowLocalDirectory(WindowHandle window);

// Keeps the length of the longest entry a file list got since it was cleared
// (widest) and, when entry is longer, widens the list's horizontal extent to
// the entry's pixel width plus 12 horizontal dialog base units.
void NoteWidestEntry(WindowHandle list, std::string_view entry, size_t &widest);

// The item data of the entry last read by GetEntryName (0 when it could not be read).
extern int64_t lastEntrySize;

// The name of entry `index` of a file list: the text before the first "\t| ",
// without trailing blanks, tabs, CR and LF, byte for byte as it was listed.
// Returns the name's length; 0 with an empty name when there is no such entry.
size_t GetEntryName(WindowHandle list, int index, std::string &name);

// The same on the local file list, which shows every name as on disk: the
// name read is the file's own.
size_t GetLocalEntryName(WindowHandle list, int index, std::string &name);

// The local directory report: " Directory of %s" and one line per entry of
// the current directory. False only when the file cannot be created.
bool WriteLocalDirectoryText(const std::string &path);
