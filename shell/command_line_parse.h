#pragma once
// Reading the transfer asked for on the command line:
//   host:full_path [local:full_path] [-ascii] [-resume]
//   local:full_path host:full_path [-ascii] [-resume]
// with ftp://host[:port]/path, ftps://host[:port]/path (implicit TLS),
// ftpes://host[:port]/path (explicit TLS, required), sftp://host[:port]/path
// (SSH; the path from the server's root, "/~/" for the home directory),
// each with an optional "user@" before the host, file://host/path and
// //host/path accepted for the host; a URL's host may be an IPv6
// address in brackets, and so may the host of host:path ("[::1]:/pub").
#include "config/settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char *kCommandLineSyntax =
    "Syntax: NORVEX host:full_path [local:full_path] [-ascii] [-resume]\n"
    "        NORVEX local:full_path host:full_path [-ascii] [-resume]\n"
    "        host:full_path may be ftp://, ftps://, ftpes:// or sftp://[user@]host[:port]/path";

inline constexpr const char *kLinkSyntax =
    "Syntax: NORVEX --open ftp://[user@]host[:port]/path (or ftps://, ftpes://, sftp://)";

struct CommandLineRequest {
    bool valid = false;      // false: show the syntax message (error tells which)
    std::string error;       // the message text for an invalid request
    bool sending = false;    // local:... first
    bool ascii = false;      // "-ascii" given
    bool resume = false;     // "-resume" given: a receive broken off before goes on where it stopped
    std::string hostPart;    // profile name or host (an IPv6 address without its brackets)
    std::string remotePath;  // everything after the first ":"; a URL's path after the host's "/"
    std::string localName;   // from "local:", empty when to be derived
    std::string remoteBase;  // the remote path after its last "/", at most 255 characters
    uint32_t port = 0;       // a URL's ":port", 1 to 65535; 0 when none was given
    std::optional<TlsMode> tls; // set by ftps:// (Implicit) and ftpes:// (ExplicitRequired)
    ProfileProtocol protocol = ProfileProtocol::Ftp; // sftp:// sets Sftp
    std::string user;        // a URL's "user@", empty when none was given
    bool url = false;        // the remote part was a URL, not host:path
};

CommandLineRequest ParseCommandLineRequest(std::string text);

// Several files, or trees, in one run over one or more connections:
//   host:path [host:path ...] local:DIR/ [-r] [-P N] [-ascii]
//   local:path [local:path ...] host:DIR/ [-r] [-P N] [-ascii]
// The sources all on one host; the last argument of the other side is the
// directory they go into. -r takes a source that is a directory with all it
// holds; -P N moves the files over N connections (1 to 10).
struct TransferListRequest {
    bool valid = false;
    std::string error;
    bool sending = false;
    bool recursive = false;
    unsigned connections = 0; // -P N; 0 when not given
    bool ascii = false;
    std::vector<CommandLineRequest> remote; // receiving: the sources; sending: the one target
    std::vector<std::string> local;         // sending: the sources; receiving: the one target
};

// Whether a command line asks for the list form: -r or -P, or more than one
// source (each argument of its own a host:path, a URL or a local: path).
bool IsTransferListRequest(const std::string &text);
TransferListRequest ParseTransferListRequest(const std::string &text);
// A link to open in the window (--open URL): the whole text is the URL.
CommandLineRequest ParseLinkRequest(const std::string &url);
