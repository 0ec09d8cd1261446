#include "platform/temp_files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Longest last component the partial name may borrow from its target, so
// that the hidden name still fits a file system's 255-byte limit.
constexpr size_t kPartialNameRoom = 200;

// The process's umask without setting it: umask() would change it for a
// moment under every other thread's feet.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    return 022;
}

// The hidden names beside target: "<dir>/.<base>" with base cut to fit.
std::string HiddenPrefix(const std::string &target)
{
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.size() > kPartialNameRoom)
        base.resize(kPartialNameRoom);
    return dir + "." + base;
}

// A file found under a name we chose is used only when it is a plain file
// of ours: someone else's file or a device put there would otherwise get
// our data, or give us theirs.
bool PlainFileOfOurs(int fd, struct stat &st)
{
    if (fstat(fd, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
        errno = EPERM;
        return false;
    }
    return true;
}

} // namespace

std::string TemporaryDirectory()
{
    const char *dir = std::getenv("TMPDIR");
    if (dir && dir[0] == '/')
        return dir;
    return "/tmp";
}

std::string CreateTemporaryFile(const std::string &prefix)
{
    constexpr char kSuffix[] = ".TMP";
    std::string dir = TemporaryDirectory();
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    const std::string pattern = dir + "/" + prefix + "XXXXXX" + kSuffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps picks the name and creates the file in one step, so no one can
    // slip a file or a link in between.
    const int fd = mkstemps(name.data(), sizeof kSuffix - 1);
    if (fd < 0)
        return {};
    close(fd);
    return name.data();
}

bool IsPartialFileName(std::string_view name)
{
    constexpr std::string_view kPart = ".part", kInfo = ".part.info";
    const auto endsWith = [&](std::string_view suffix) {
        return name.size() > suffix.size() + 1 && name.substr(name.size() - suffix.size()) == suffix;
    };
    return name.starts_with('.') && (endsWith(kPart) || endsWith(kInfo));
}

bool RemoveFile(const std::string &path) { return !path.empty() && unlink(path.c_str()) == 0; }

PartialFile::~PartialFile() { Discard(); }

bool PartialFile::Create(const std::string &target)
{
    Discard();
    constexpr char kSuffix[] = ".part";
    const std::string pattern = HiddenPrefix(target) + ".XXXXXX" + kSuffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemps(name.data(), sizeof kSuffix - 1);
    if (fd < 0)
        return false;
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        const int error = errno;
        close(fd);
        unlink(name.data());
        errno = error;
        return false;
    }
    path_ = name.data();
    target_ = target;
    return true;
}

bool PartialFile::OpenKept(const std::string &target)
{
    Discard();
    const std::string path = HiddenPrefix(target) + ".part";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    std::FILE *stream = nullptr;
    if (!PlainFileOfOurs(fd, st) || fchmod(fd, 0600) != 0 || lseek(fd, 0, SEEK_END) < 0 ||
        !(stream = fdopen(fd, "r+b"))) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    // The non-blocking open kept a FIFO from holding us up; a plain file
    // reads and writes the same either way.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    stream_ = stream;
    path_ = path;
    target_ = target;
    length_ = static_cast<uint64_t>(st.st_size);
    return true;
}

bool PartialFile::StartOver()
{
    if (!stream_ || std::fflush(stream_) != 0 || ftruncate(fileno(stream_), 0) != 0 ||
        std::fseek(stream_, 0, SEEK_SET) != 0)
        return false;
    length_ = 0;
    return true;
}

std::string PartialFile::Note() const
{
    if (path_.empty())
        return {};
    const int fd = open(NotePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st {};
    std::string text;
    if (PlainFileOfOurs(fd, st) && (st.st_mode & 077) == 0) {
        char buffer[256];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0)
            text.assign(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

bool PartialFile::SetNote(const std::string &text)
{
    if (path_.empty())
        return false;
    // A new file each time, made exclusively: nothing put under the name in
    // between is written through.
    unlink(NotePath().c_str());
    if (text.empty())
        return true;
    const int fd = open(NotePath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && ok;
}

void PartialFile::Keep()
{
    Close();
    path_.clear();
    length_ = 0;
}

bool PartialFile::Close()
{
    if (!stream_)
        return true;
    const bool flushed = std::fflush(stream_) == 0;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    return flushed && closed;
}

bool PartialFile::Commit()
{
    if (path_.empty())
        return false;
    // An existing file keeps its mode, as if it had been written in place.
    struct stat old {};
    const mode_t mode = stat(target_.c_str(), &old) == 0 ? (old.st_mode & 0777) : (0666 & ~CurrentUmask());
    bool ok = stream_ && fchmod(fileno(stream_), mode) == 0;
    ok = Close() && ok;
    ok = ok && std::rename(path_.c_str(), target_.c_str()) == 0;
    unlink(NotePath().c_str());
    if (!ok) {
        const int error = errno;
        unlink(path_.c_str());
        errno = error;
    }
    path_.clear();
    return ok;
}

void PartialFile::Discard()
{
    Close();
    if (!path_.empty()) {
        unlink(path_.c_str());
        unlink(NotePath().c_str());
    }
    path_.clear();
    length_ = 0;
}
