#pragma once
// Watching one directory for entries that come, go or change, so that a list
// of it can follow the disk without being asked to.
#include <string>

class DirWatch {
public:
    DirWatch() = default;
    // Watches the directory at path (links followed); watches nothing when
    // the system refuses (no such directory, no inotify, too many watches).
    explicit DirWatch(const std::string &path);
    ~DirWatch();
    DirWatch(DirWatch &&other) noexcept;
    DirWatch &operator=(DirWatch &&other) noexcept;
    DirWatch(const DirWatch &) = delete;
    DirWatch &operator=(const DirWatch &) = delete;

    bool Watching() const { return fd_ >= 0; }
    // True when an entry was created, removed, renamed, written or changed
    // its attributes since the last call (or since the watch began), or the
    // directory itself went; never blocks. Everything that was waiting is
    // taken, so a burst of changes is one answer.
    bool Changed();

private:
    void Close();
    int fd_ = -1;
};
