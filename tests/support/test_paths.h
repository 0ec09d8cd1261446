#pragma once
#include <filesystem>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A fresh directory under the system temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path &p);
void WriteFileBytes(const std::filesystem::path &p, const std::string &bytes);
// n bytes of every value, the same for the same seed.
std::string RandomBytes(size_t n, uint64_t seed);
// Every file and directory below root: relative path (its bytes) -> contents
// ("<dir>" for a directory).
std::map<std::string, std::string> TreeOf(const std::filesystem::path &root);
// The names in dir that start with a dot (the hidden files a transfer keeps).
std::vector<std::string> HiddenNames(const std::filesystem::path &dir);

// Where the build put its programs, and where the sources are.
std::filesystem::path BinaryDir();
std::filesystem::path SourceDir();

// Runs argv (no shell) in dir; returns the exit status, or -1 when it could not run.
// asUser: when running as root, run the program as this uid instead (-1: unchanged).
int RunProgram(const std::vector<std::string> &argv, const std::filesystem::path &dir, int asUser = -1);

// What a program wrote, each stream on its own, and how it ended.
struct ProgramRun {
    int status = -1; // exit status; -1 when it could not run or was killed
    std::string out, err;
};

// Runs argv (no shell) in dir with no display, capturing both streams; the
// program is killed after alarmSeconds so that a hang fails only its test.
ProgramRun RunProgramCapture(const std::vector<std::string> &argv, const std::filesystem::path &dir,
                             unsigned alarmSeconds = 60);

} // namespace testsupport
