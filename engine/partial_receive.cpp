/*
 * Decides where the bytes of a receive start and what becomes of them afterwards. A PartialFile
 * carries the data together with a text note of the remote size and time. The offset functions
 * compare that note with the present facts and either return a byte count to go on from or empty
 * the partial and return 0. FinishReceive then commits, keeps or discards it by the reply class,
 * and a kept note is what a later ResumeOffset reads.
 */
#include "engine/partial_receive.h"

#include "engine/data_transfer.h"
#include "log/message_log.h"
#include "platform/ui/message_box.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

struct FileCloser {
    // unique_ptr skips its deleter for a null pointer, so fclose never gets one after a failed
    // fopen.
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

bool MayReplace(const std::string &path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return true;
    // "r+b" asks for write access without truncating or creating; a "w" mode would empty the
    // user's file here.
    FilePtr f(std::fopen(path.c_str(), "r+b"));
    return f != nullptr;
}

bool OpenPartial(PartialFile &partial, const std::string &localPath, bool &resumable)
{
    if (!resumable)
        return partial.Create(localPath);
    if (partial.OpenKept(localPath))
        return true;
    // errno still has to be the one OpenKept left, so nothing that may change it belongs between
    // that call and this one.
    LogFormatted("the resume file beside %s is not ours to use (%s): receiving it without resume", localPath.c_str(),
                 std::generic_category().message(errno).c_str());
    resumable = false;
    return partial.Create(localPath);
}

std::optional<RemoteFileFacts> ReadResumeNote(const std::string &note)
{
    unsigned long long size = 0;
    long long modified = 0;
    int used = 0;
    // %n is not counted in the result, hence 2. It stores where parsing stopped: "size=1000
    // modify=5" gives 18, and only newlines may follow from there.
    if (std::sscanf(note.c_str(), "size=%llu modify=%lld%n", &size, &modified, &used) != 2 ||
        note.find_first_not_of("\n", static_cast<size_t>(used)) != std::string::npos)
        return std::nullopt;
    return RemoteFileFacts{static_cast<uint64_t>(size), static_cast<int64_t>(modified)};
}

std::string ResumeNote(const RemoteFileFacts &facts)
{
    // Both facts must be present, since they are dereferenced unchecked; ResumeOffset calls this
    // only when they are known.
    return "size=" + std::to_string(*facts.size) + " modify=" + std::to_string(*facts.modified) + "\n";
}

uint64_t ResumeOffset(PartialFile &partial, const RemoteFileFacts &facts, bool serverMayStart,
                      const std::string &remoteName)
{
    const uint64_t length = partial.Length();
    const bool known = facts.size && facts.modified;
    if (length > 0) {
        const auto started = ReadResumeNote(partial.Note());
        // With a matching note, 400 bytes of 1000 give offset 400; a partial of 1000 bytes fails
        // the strict comparison and is begun again.
        if (known && serverMayStart && started && *started == facts && length < *facts.size)
            return length;
        LogFormatted("%s changed on the server: starting over", remoteName.c_str());
    }
    if (length > 0 && !partial.StartOver())
        LogFormatted("could not empty %s (%u)", partial.Path().c_str(), static_cast<unsigned>(errno));
    partial.SetNote(known ? ResumeNote(facts) : std::string());
    return 0;
}

uint64_t StartFromTarget(PartialFile &partial, const std::string &localPath, const RemoteFileFacts &facts,
                         bool serverMayStart, const std::string &remoteName)
{
    FilePtr in(std::fopen(localPath.c_str(), "rb"));
    uint64_t copied = 0;
    bool whole = in != nullptr;
    char buffer[64 * 1024];
    while (whole) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
        if (got > 0 && std::fwrite(buffer, 1, got, partial.Stream()) != got)
            whole = false;
        copied += got;
        // A short read means end of file or an error, and ferror tells which. A file of 100000
        // bytes takes one full block and one of 34464.
        if (got < sizeof buffer) {
            whole = whole && !std::ferror(in.get());
            break;
        }
    }
    if (whole && serverMayStart && facts.size && copied > 0 && copied < *facts.size)
        return copied;
    LogFormatted("%s cannot go on from the file here: receiving it all", remoteName.c_str());
    // Removes whatever the loop already copied, so that data received from offset 0 does not
    // follow old bytes.
    partial.StartOver();
    return 0;
}

bool AskToResume(PartialFile &partial, uint64_t &offset, const std::string &remoteName)
{
    // A command line asked for resuming with -resume already.
    if (commandLineMode)
        return true;
    const std::string text = "The first " + std::to_string(offset) + " bytes of " + remoteName +
                             " came in a receive that broke off.\n\nResume from there, or "
                             "overwrite it with the whole file?";
    const int answer =
        ShowMessageBox("Resume transfer", text, MessageButtons::ResumeOverwriteCancel, MessageIcon::Question);
    if (answer == kIdCancel) {
        LogMessage("cancelled");
        partial.Keep();
        return false;
    }
    if (answer == kIdOverwrite) {
        partial.StartOver();
        offset = 0;
    }
    return true;
}

bool KeepForResume(const PartialFile &partial, const RemoteFileFacts &facts)
{
    std::FILE *stream = partial.Stream();
    // Flushing first brings a delayed write error to light before the partial is judged.
    if (!stream || !facts.size || !facts.modified || std::fflush(stream) != 0)
        return false;
    const off_t end = ftello(stream);
    // ftello returns -1 on failure, so the sign is tested before the cast, which would turn it
    // into a huge size.
    return end > 0 && static_cast<uint64_t>(end) < *facts.size && ReadResumeNote(partial.Note()).has_value();
}

ReplyClass FinishReceive(PartialFile &partial, const std::string &localPath, const RemoteFileFacts &facts,
                         ReplyClass reply, const ReceiveEnd &how, const std::string &remoteName)
{
    if (reply == ReplyCompletion) {
        if (!partial.Commit()) {
            LogFormatted("cannot put the received file in place of %s (%u)", localPath.c_str(),
                         static_cast<unsigned>(errno));
            return ReplyNone;
        }
        // Has to follow Commit, because until then localPath still names the user's old file.
        KeepRemoteTime(facts, localPath);
        return reply;
    }
    // What arrived of a failed receive is kept only when a later receive
    // can tell whether the remote file is still the same.
    if (how.resumable && !how.restartAsked && KeepForResume(partial, facts)) {
        partial.Keep();
        return reply;
    }
    if (how.restartAsked && !how.fromTarget)
        LogFormatted("the next receive of %s starts over", remoteName.c_str());
    // Only the partial goes: without a Commit the user's own file is untouched.
    partial.Discard();
    return reply;
}
