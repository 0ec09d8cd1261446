#pragma once
// Temporary files: created empty, private to the user, under a name nobody
// else can have taken.
#include <string>
#include <string_view>

// The directory temporary files go to: $TMPDIR when it names an absolute
// path, else /tmp.
std::string TemporaryDirectory();

// Creates a new empty file "<prefix>XXXXXX.TMP" (mode 0600) in the temporary
// directory and returns its full path; empty when none could be created.
std::string CreateTemporaryFile(const std::string &prefix);

// Removes a file; false when it was not there or could not be removed.
bool RemoveFile(const std::string &path);

#include <cstdint>
#include <cstdio>

// A file being received, kept under a hidden, unpredictable name beside its
// target (same directory, so the final rename cannot cross file systems),
// created exclusively with mode 0600, and put in the target's place only when
// it is complete. Until then the user's existing file stays as it was; what is
// neither committed nor kept is removed with the object.
// Whether a file name is one a receive writes beside its target while it
// runs (".NAME.XXXXXX.part", ".NAME.part") or keeps for a resume
// (".NAME.part.info"): the program's own, not the user's.
bool IsPartialFileName(std::string_view name);

class PartialFile {
public:
    PartialFile() = default;
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    // False, with errno set, when no file can be made beside target.
    bool Create(const std::string &target);
    // A receive that may be taken up again after a failure: the file has the
    // fixed hidden name ".NAME.part" beside its target, so the next receive
    // into the same target finds it, and what was already in it stays
    // (Length). A link, anything but a plain file, or a file of another user
    // under that name is refused (false, errno set); the file is made
    // private (0600) either way. The stream writes at the end.
    bool OpenKept(const std::string &target);
    // Bytes in the file when OpenKept found it.
    uint64_t Length() const { return length_; }
    // Empties a kept file, to receive it from the start.
    bool StartOver();
    // A line kept beside the kept file (".NAME.part.info"): what the server
    // said of the remote file when the partial started. Empty when there is
    // none, it does not read, or it is not a plain private file of ours.
    std::string Note() const;
    // Replaces the note; an empty text removes it.
    bool SetNote(const std::string &text);
    // Closes the file and leaves it, and its note, for a later receive.
    void Keep();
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

    std::string NotePath() const { return path_ + ".info"; }

    std::string path_;
    std::string target_;
    std::FILE *stream_ = nullptr;
    uint64_t length_ = 0;
};
