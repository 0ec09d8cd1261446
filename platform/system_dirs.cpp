/*
 * Asks the system afresh on each call and caches nothing; the only state is the pair of override
 * strings, which ProgramDirectory and ConfigDirectory consult first. DataDirectory builds on the
 * former and EnsureConfigDirectory on the latter, so an override reaches them too. Failure comes
 * back as an empty string or false.
 */
#include "platform/system_dirs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string programDirOverride;
std::string configDirOverride;

std::string HomeDirectory()
{
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    struct passwd pw {};
    struct passwd *found = nullptr;
    // The strings found points to live in buf, so the result must be copied out before buf goes.
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// mkdir -p with mode 0700 for the folders it makes.
bool MakeDirectories(const std::string &dir)
{
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = dir.find_last_of('/');
    // Parents come first: for "/a/b/c" with only "/a" there, the calls go down to "/a", then make
    // "/a/b" and "/a/b/c". A slash at position 0 ends the recursion, as the root needs no making.
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash)))
        return false;
    // EEXIST covers a folder that another process made since the stat above.
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

std::string CurrentDirectory()
{
    std::vector<char> buf(PATH_MAX);
    while (!getcwd(buf.data(), buf.size())) {
        // Only ERANGE means the buffer was too small. It doubles until a size above 1 MiB has
        // failed too.
        if (errno != ERANGE || buf.size() > (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

std::string ProgramDirectory()
{
    if (!programDirOverride.empty())
        return programDirOverride;
    std::vector<char> buf(PATH_MAX + 1);
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    std::string exe(buf.data(), static_cast<size_t>(n));
    const size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string DataDirectory()
{
    const std::string programDir = ProgramDirectory();
    if (programDir.empty())
        return {};
    // The root becomes an empty base, so that joining gives "/TESSIV.HLP" and not "//TESSIV.HLP".
    const std::string base = programDir == "/" ? "" : programDir;
    // The help file is what every run needs; sounds are optional.
    if (FileExists(base + "/TESSIV.HLP"))
        return programDir;
    const std::string installed = base + "/../share/tessivane";
    struct stat st {};
    if (stat(installed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A plain path reads better in settings and messages than one with "..".
        std::vector<char> buf(PATH_MAX + 1);
        if (realpath(installed.c_str(), buf.data()))
            return buf.data();
        return installed;
    }
    return programDir;
}

std::string ConfigDirectory()
{
    if (!configDirOverride.empty())
        return configDirOverride;
    // The XDG rules say a relative XDG_CONFIG_HOME is to be ignored.
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        std::string dir = xdg;
        // "/home/u/cfg//" becomes "/home/u/cfg", while a lone "/" stays and gives "/tessivane"
        // below.
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir + (dir == "/" ? "" : "/") + "tessivane";
    }
    const std::string home = HomeDirectory();
    if (home.empty())
        return {};
    std::string dir = home;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir + (dir == "/" ? "" : "/") + ".config/tessivane";
}

bool EnsureConfigDirectory()
{
    const std::string dir = ConfigDirectory();
    return !dir.empty() && MakeDirectories(dir);
}

bool FileExists(const std::string &path)
{
    struct stat st {};
    // stat follows links, so a dangling link counts as no file; a device or a FIFO counts as one.
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string &path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void SetProgramDirectoryForTest(const std::string &dir) { programDirOverride = dir; }
void SetConfigDirectoryForTest(const std::string &dir) { configDirOverride = dir; }

bool ChangeCurrentDirectory(const std::string &dir)
{
    return !dir.empty() && chdir(dir.c_str()) == 0;
}
