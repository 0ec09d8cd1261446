#include "platform/dir_watch.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace {

// Entries that come and go, and contents and times that a full listing shows.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                             IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

DirWatch::DirWatch(const std::string &path)
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return;
    if (inotify_add_watch(fd_, path.c_str(), kEvents) < 0)
        Close();
}

DirWatch::~DirWatch() { Close(); }

DirWatch::DirWatch(DirWatch &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirWatch &DirWatch::operator=(DirWatch &&other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void DirWatch::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool DirWatch::Changed()
{
    if (fd_ < 0)
        return false;
    // Aligned for the event records the kernel writes into it.
    alignas(struct inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EAGAIN: nothing more is waiting
        // Any record at all is a change; an overflowed queue is one too.
        changed = true;
    }
    return changed;
}
