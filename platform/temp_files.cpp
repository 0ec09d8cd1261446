#include "platform/temp_files.h"

#include <cerrno>
#include <cstdlib>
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

bool RemoveFile(const std::string &path) { return !path.empty() && unlink(path.c_str()) == 0; }

PartialFile::~PartialFile() { Discard(); }

bool PartialFile::Create(const std::string &target)
{
    Discard();
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.size() > kPartialNameRoom)
        base.resize(kPartialNameRoom);
    constexpr char kSuffix[] = ".part";
    const std::string pattern = dir + "." + base + ".XXXXXX" + kSuffix;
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
    if (!path_.empty())
        unlink(path_.c_str());
    path_.clear();
}
