#pragma once
// Reading the transfer asked for on the command line:
//   host:full_path [local:full_path] [-ascii]
//   local:full_path host:full_path [-ascii]
// with ftp://host/path, file://host/path and //host/path accepted for the host part.
#include <string>

inline constexpr const char *kCommandLineSyntax =
    "Syntax: NORVEX host:full_path [local:full_path] [-ascii]\n"
    "        NORVEX local:full_path host:full_path [-ascii]";

struct CommandLineRequest {
    bool valid = false;      // false: show the syntax message (error tells which)
    std::string error;       // the message text for an invalid request
    bool sending = false;    // local:... first
    bool ascii = false;      // "-ascii" given
    std::string hostPart;    // profile name or host
    std::string remotePath;  // everything after the first ":"
    std::string localName;   // from "local:", empty when to be derived
    std::string remoteBase;  // the remote path after its last "/", at most 255 characters
};

CommandLineRequest ParseCommandLineRequest(std::string text);
