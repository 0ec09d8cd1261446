#pragma once
// The local file system as the local side of the main window sees it: the
// entries of a directory with their sizes and last write times, the local
// time of such a time, and the questions the local file names ask of a volume.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct LocalDirEntry {
    std::string name;         // bytes as the file system gives them
    bool isDirectory = false; // a directory, or a link to one
    uint64_t size = 0;        // bytes (0 for directories)
    int64_t modified = 0;     // last write time, seconds since the epoch
};

// Every entry of the directory, "." and ".." among them, in the order the
// file system gives them. An entry that cannot be examined (a link to nothing,
// a file removed meanwhile) is given as what lstat sees, or as a file of size
// 0 when even that fails. False when the directory cannot be opened.
bool ReadLocalDirectory(const std::string &path, std::vector<LocalDirEntry> &entries);

// A time broken down in the local time zone; the year counts from 1900.
struct LocalTime {
    unsigned yearsSince1900 = 0, month = 1, day = 1, hour = 0, minute = 0;
};
LocalTime ToLocalTime(int64_t secondsSinceEpoch);

// True when anything at all (a file, a directory, a link, even a dangling
// one) has that name: the name is taken.
bool PathExists(const std::string &path);

// The longest file name the current directory's file system takes, from
// pathconf; nothing when it cannot be asked.
std::optional<long> MaxComponentLength();
// Test seam: a value replaces the real answer (0 or less: the query fails);
// nothing restores the real one.
void SetMaxComponentLengthForTest(std::optional<long> length);
