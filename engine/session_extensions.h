#pragma once
// The extensions the server of this session offers, asked once after each
// logon, and the small commands that use them: the exact size and modify
// time of a remote file, and setting a remote file's modify time.
#include "engine/session.h"
#include "engine/features.h"

#include <cstdint>
#include <optional>
#include <string>


// FEAT on the fresh session (a refusal or a reply that does not read offers
// nothing), then OPTS UTF8 ON when the server lists UTF8. The last message is
// the short line of what it offers, so the status line shows it.
void NoteServerExtensions(Session &session);
void ForgetServerExtensions(Session &session);

// What the server says of one remote file, each fact only when it offers the
// command for it and answers with a number that reads.
struct RemoteFileFacts {
    std::optional<uint64_t> size;    // SIZE, in the current transfer type; at most INT64_MAX
    std::optional<int64_t> modified; // MDTM, seconds since 1970 UTC

    bool operator==(const RemoteFileFacts &) const = default;
};
RemoteFileFacts AskRemoteFileFacts(Session &session, const std::string &remoteName, bool size, bool modified);

// Before a receive: for "RETR name" the size (binary types only: in ASCII the
// server counts its own line ends) and, when modify times are kept or
// receives resumed, the time. A listing fetched moments ago (listed) has
// said them already: then the server is not asked.
RemoteFileFacts AskFactsBeforeReceive(Session &session, const std::string &command,
                                      const RemoteFileFacts *listed = nullptr);
// The size SIZE or a machine listing gave is the server's exact word: it
// replaces what the preliminary reply's text named, as the progress total and
// the check that the whole file came and no more. True when there was one.
bool UseAskedSize(Session &session, const RemoteFileFacts &facts, int64_t &exactSize);
// A received file takes the server's modify time when that is kept.
void KeepRemoteTime(const RemoteFileFacts &facts, const std::string &localPath);
// After a store ("STOR name"): the local file's time given to the server.
void GiveLocalTime(Session &session, const std::string &command, const std::string &localPath);

// MFMT: the remote file's modify time set to secondsSinceEpoch; false when
// the server does not offer it or refused.
bool SetRemoteModifyTime(Session &session, const std::string &remoteName, int64_t secondsSinceEpoch);
