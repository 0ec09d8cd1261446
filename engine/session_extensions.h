#pragma once
// The extensions the server of this session offers, asked once after each
// logon, and the small commands that use them: the exact size and modify
// time of a remote file, and setting a remote file's modify time.
#include "engine/features.h"

#include <cstdint>
#include <optional>
#include <string>

// What FEAT said after the last logon; empty (nothing offered) before one
// and after a disconnect. Written by the GUI thread at logon only.
extern ServerExtensions serverExtensions;

// FEAT on the fresh session (a refusal or a reply that does not read offers
// nothing), then OPTS UTF8 ON when the server lists UTF8. The last message is
// the short line of what it offers, so the status line shows it.
void NoteServerExtensions(int controlSocket);
void ForgetServerExtensions();

// What the server says of one remote file, each part only when it offers the
// command for it and answers with a number that reads.
struct RemoteFileFacts {
    std::optional<uint64_t> size;    // SIZE, in the current transfer type
    std::optional<int64_t> modified; // MDTM, seconds since 1970 UTC

    bool operator==(const RemoteFileFacts &) const = default;
};
RemoteFileFacts AskRemoteFileFacts(int controlSocket, const std::string &remoteName, bool size, bool modified);

// MFMT: the remote file's modify time set to secondsSinceEpoch; false when
// the server does not offer it or refused.
bool SetRemoteModifyTime(int controlSocket, const std::string &remoteName, int64_t secondsSinceEpoch);
