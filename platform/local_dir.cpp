#include "platform/local_dir.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<long> maxComponentLengthForTest;
bool maxComponentLengthReplaced = false;

// Closes the directory on every way out.
struct DirCloser {
    DIR *dir;
    ~DirCloser() { closedir(dir); }
};

LocalDirEntry EntryOf(int dirFd, const char *name)
{
    LocalDirEntry entry;
    entry.name = name;
    struct stat st {};
    // Links are followed, so a link to a directory can be entered; a link to
    // nothing is still shown, as the link itself.
    if (fstatat(dirFd, name, &st, 0) != 0 && fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return entry;
    entry.isDirectory = S_ISDIR(st.st_mode);
    entry.size = entry.isDirectory || st.st_size < 0 ? 0 : static_cast<uint64_t>(st.st_size);
    entry.modified = static_cast<int64_t>(st.st_mtim.tv_sec);
    return entry;
}

} // namespace

bool ReadLocalDirectory(const std::string &path, std::vector<LocalDirEntry> &entries)
{
    DIR *dir = opendir(path.c_str());
    if (!dir)
        return false;
    DirCloser closer{dir};
    int fd = dirfd(dir);
    for (;;) {
        errno = 0;
        struct dirent *d = readdir(dir);
        if (!d)
            break; // the end, or an entry that cannot be read: either way the enumeration is over
        entries.push_back(EntryOf(fd, d->d_name));
    }
    return true;
}

LocalTime ToLocalTime(int64_t secondsSinceEpoch)
{
    time_t t = static_cast<time_t>(secondsSinceEpoch);
    struct tm parts {};
    if (!localtime_r(&t, &parts))
        return {70, 1, 1, 0, 0};
    return {static_cast<unsigned>(parts.tm_year < 0 ? 0 : parts.tm_year), static_cast<unsigned>(parts.tm_mon + 1),
            static_cast<unsigned>(parts.tm_mday), static_cast<unsigned>(parts.tm_hour),
            static_cast<unsigned>(parts.tm_min)};
}

bool PathExists(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::optional<long> MaxComponentLength()
{
    if (maxComponentLengthReplaced) {
        if (!maxComponentLengthForTest || *maxComponentLengthForTest <= 0)
            return std::nullopt;
        return maxComponentLengthForTest;
    }
    errno = 0;
    long length = pathconf(".", _PC_NAME_MAX);
    if (length == -1 && errno == 0)
        return std::numeric_limits<long>::max(); // no limit at all
    if (length <= 0)
        return std::nullopt;
    return length;
}

void SetMaxComponentLengthForTest(std::optional<long> length)
{
    maxComponentLengthReplaced = length.has_value();
    maxComponentLengthForTest = length;
}
