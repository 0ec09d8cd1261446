#include "platform/temp_files.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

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
