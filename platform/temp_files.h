#pragma once
// Temporary files: created empty, private to the user, under a name nobody
// else can have taken.
#include <string>

// The directory temporary files go to: $TMPDIR when it names an absolute
// path, else /tmp.
std::string TemporaryDirectory();

// Creates a new empty file "<prefix>XXXXXX.TMP" (mode 0600) in the temporary
// directory and returns its full path; empty when none could be created.
std::string CreateTemporaryFile(const std::string &prefix);

// Removes a file; false when it was not there or could not be removed.
bool RemoveFile(const std::string &path);

#include <cstdio>

// A file being received, kept under a hidden, unpredictable name beside its
// target (same directory, so the final rename cannot cross file systems),
// created exclusively with mode 0600, and put in the target's place only when
// it is complete. Until then the user's existing file stays as it was; what is
// neither committed nor released is removed with the object.
class PartialFile {
public:
    PartialFile() = default;
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    // False, with errno set, when no file can be made beside target.
    bool Create(const std::string &target);
    // Buffered writes go here; null before Create and after the end.
    std::FILE *Stream() const { return stream_; }
    const std::string &Path() const { return path_; }
    // Writes out what is buffered, gives the file the target's mode (or a
    // new file's), and renames it over the target. False when any of it
    // failed; the partial file is gone either way.
    bool Commit();
    // Closes and removes the partial file.
    void Discard();

private:
    bool Close();

    std::string path_;
    std::string target_;
    std::FILE *stream_ = nullptr;
};
