#pragma once
// The kind of server at the other end, how it is recognised, and which
// directory and file commands it is known to accept.
//
// The kind lives in the session's profile (hostType): a detected kind stays
// for the rest of the run (later connections with the same profile too)
// until the profile is loaded again or the user picks another kind.
#include "rules/host_type_codes.h"
#include "rules/listing_rules.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct Session;


// What the server is known to accept; belongs to the connection in use.
struct ServerFeatures {
    bool mkdEnabled = false;       // MKD accepted: remote MkDir button
    bool rmdEnabled = false;       // RMD accepted: remote RmDir button
    bool renameEnabled = false;    // RNFR accepted: remote ReName button
    bool deleteEnabled = false;    // DELE accepted: remote Delete button
    bool useCdup = true;           // a change to ".." goes out as CDUP
    bool serverIdentified = false; // SYST/HELP identification has run for this connection
    // The server refused the listing options once on this connection; later
    // listings go out with the bare verb instead of being refused again.
    bool listingOptionsRefused = false;
};


// Program start: command flags and serverIdentified clear, useCdup set.
void ResetServerFeatures(Session &session);

// Disconnect: the four command flags cleared, useCdup set; serverIdentified is
// left for the next logon to settle.
void ClearServerCommands(Session &session);

// A logon succeeded. An RSX-11M profile counts as identified at once with only
// DELE, since SYST and HELP are not worth asking that server; every other kind
// is identified again at the first listing.
void NoteLogonComplete(Session &session, HostType profileType);

// The kind named by a greeting line, or kHostAutoDetect when no token is found.
// Case-sensitive; the first token of the fixed order wins.
HostType HostTypeFromBanner(std::string_view line);

// The kind named by a SYST reply line (any case), or kHostAutoDetect.
// Does not cover the exact-case "RSX" short cut, which IdentifyServer tries first.
HostType HostTypeFromSystReply(std::string_view line);

// The kind named by the first line of a HELP reply; never kHostAutoDetect
// (a server that says nothing recognisable is taken for UNIX).
HostType HostTypeFromHelpReply(std::string_view firstLine);

// Greeting detection: every greeting line passes through here while the
// profile's kind is automatic; the first line with a token decides.
// Returns the profile's kind after the test.
HostType DetectHostFromBanner(Session &session, std::string_view line);

// What identification needs of the control connection. The engine connects
// these to its own operations on the control socket.
struct ServerCommandPort {
    // Sends one command and reads its whole reply; returns the reply class
    // (0 when there was no reply). The final line is then readable through replyLine.
    std::function<int(std::string_view command)> sendCommand;
    // Sends one line without waiting for a reply; -1 when it could not be sent.
    std::function<int(std::string_view line)> sendCommandLine;
    // Reads one reply line; returns the number in its first three characters,
    // 0 when there is none, 421 when the connection failed, closed, timed out
    // or was cancelled. The line is then readable through replyLine.
    std::function<int()> readReplyLine;
    // The last reply line read, without its line end.
    std::function<std::string()> replyLine;
};

// Enabled states for the remote MkDir, RmDir, ReName and Delete buttons.
struct RemoteButtonStates {
    bool makeDir = false;
    bool removeDir = false;
    bool rename = false;
    bool remove = false;

    bool operator==(const RemoteButtonStates &) const = default;
};

// Identification by SYST and HELP, run once per connection before its first
// listing: sets the profile's hostType and session.features. Returns the states
// the four remote buttons must take, or nothing when they are to be left as
// they are (an RSX-11M server, which is answered without HELP).
std::optional<RemoteButtonStates> IdentifyServer(Session &session, const ServerCommandPort &port);
