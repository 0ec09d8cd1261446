#pragma once
// The local side of a receive, whatever protocol brings the bytes: the
// partial file the data goes to, where a receive may go on from, and what is
// kept of one that failed. The data goes to a file of its own and replaces
// the user's file only when it arrived whole; a binary receive may keep that
// file after a failure, with a note of the remote file's size and time, to
// be taken up again where it broke off when the remote file is still the same.
#include "engine/session_extensions.h"
#include "engine/session.h"
#include "platform/temp_files.h"

#include <cstdint>
#include <optional>
#include <string>

// An existing file the user may not write (read-only, a directory) is not
// replaced by a received one either. Found out without harming the file.
bool MayReplace(const std::string &path);

// The partial file of a receive. A resumable one has a fixed name, which
// anyone who may write the folder can take first (a link, a file of their
// own): the receive then goes to a new file of its own, leaves theirs as it
// is, and cannot be resumed (resumable is cleared).
bool OpenPartial(PartialFile &partial, const std::string &localPath, bool &resumable);

// The facts a kept partial file started with, as its note writes them:
// "size=N modify=T". Nothing when the note does not read.
std::optional<RemoteFileFacts> ReadResumeNote(const std::string &note);
std::string ResumeNote(const RemoteFileFacts &facts);

// Where a receive into a kept partial file starts: its length when the server
// can start there (serverMayStart) and the remote file is the one the partial
// came from (same size and modify time, and longer than what is here); else
// 0, the partial emptied. The facts of this receive become the partial's note.
uint64_t ResumeOffset(PartialFile &partial, const RemoteFileFacts &facts, bool serverMayStart,
                      const std::string &remoteName);

// The local file's bytes as the start of a receive into partial: their
// length when the server can go on from there and the remote file is longer;
// else 0, and the partial stays empty.
uint64_t StartFromTarget(PartialFile &partial, const std::string &localPath, const RemoteFileFacts &facts,
                         bool serverMayStart, const std::string &remoteName);

// In the window the user has the last word over a partial file a receive
// that broke off left: resume from offset, or overwrite (offset becomes 0,
// the partial emptied). False when the user cancelled: the partial is kept
// and nothing is to be received. A command line is not asked (it said
// -resume, or nothing, already).
bool AskToResume(PartialFile &partial, uint64_t &offset, const std::string &remoteName);

// Whether a failed receive's partial file is worth keeping: something came,
// less than the whole file (what is not is no beginning of it), and its note
// says what it came from.
bool KeepForResume(const PartialFile &partial, const RemoteFileFacts &facts);

// The end of a receive into partial: a whole file (reply ReplyCompletion)
// takes localPath's place and the server's time; a failed one's partial is
// kept for a resume when resumable and nothing was asked to start elsewhere
// (restartAsked), else removed. The class of the receive, ReplyNone when the
// file could not be put in place.
struct ReceiveEnd {
    bool resumable = false;
    bool restartAsked = false;  // the transfer was asked to start past the first byte
    bool fromTarget = false;    // it went on from the file here (nothing to keep)
};
ReplyClass FinishReceive(PartialFile &partial, const std::string &localPath, const RemoteFileFacts &facts,
                         ReplyClass reply, const ReceiveEnd &how, const std::string &remoteName);
