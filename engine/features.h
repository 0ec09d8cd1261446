#pragma once
// What a server offers beyond RFC 959, and the small replies and arguments of
// those extensions: FEAT (RFC 2389), EPSV/EPRT (RFC 2428), SIZE, MDTM and
// MLST (RFC 3659), MFMT. Pure functions over text: the session sends the
// commands and reads the replies, and keeps what these give.
#include "rules/listing_rules.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct MlstFact {
    std::string name; // lower case: "type", "size", "modify", "unix.mode", ...
    bool selected = false; // marked "*": the server sends it unless told otherwise
};

struct ServerExtensions {
    bool utf8 = false;       // UTF8: names may be sent as UTF-8 (then OPTS UTF8 ON)
    bool epsv = false;       // EPSV
    bool eprt = false;       // EPRT
    bool mlst = false;       // MLST, and so MLSD
    bool size = false;       // SIZE
    bool mdtm = false;       // MDTM
    bool restStream = false; // REST STREAM: a receive or send may start at a byte offset
    bool mfmt = false;       // MFMT: a file's modify time may be set
    bool authTls = false;    // AUTH TLS (or the older TLS-C)
    bool pbsz = false;       // PBSZ
    bool prot = false;       // PROT
    std::vector<MlstFact> mlstFacts; // in the order the MLST line gives them
    // Every feature name listed, upper case, for those without a flag here.
    std::set<std::string> names;

    bool Has(std::string_view featureName) const; // any case
};

// Caps against a hostile FEAT reply; the reply reader already bounds the
// number of lines. Names past the caps are left out, the flags still read.
inline constexpr size_t kMaxFeatureNames = 512;
inline constexpr size_t kMaxFeatureNameLength = 64;
inline constexpr size_t kMaxMlstFacts = 64;

// The lines of a FEAT reply, first ("211-Features:") to last ("211 End"),
// with or without their CR LF. Each feature is a line that starts with a
// blank: a name and, after a blank, its parameters; names and the parameters
// read here are compared without regard to case. A reply whose first line
// has no 2xx code (500, 502: FEAT not known) offers nothing.
ServerExtensions ParseFeatReply(const std::vector<std::string> &lines);
ServerExtensions ParseFeatReply(std::string_view text); // the same, lines split at LF

// One short line for the status line: "MLST UTF8 EPSV EPRT SIZE MDTM REST
// MFMT TLS" with only those offered, or "no extensions".
std::string DescribeExtensions(const ServerExtensions &extensions);

// The port of an EPSV reply, "229 Entering Extended Passive Mode (|||6446|)":
// code 229, then in parentheses three equal delimiters (one printable ASCII
// character, not a digit), the port, the same delimiter again. Nothing for
// another code, a missing parenthesis, mixed delimiters, an address between
// them, a port of 0 or over 65535, or any other text.
std::optional<uint16_t> ParseEpsvReply(std::string_view reply);

// The argument of EPRT: "|1|132.235.1.2|6275|" for an IPv4 address,
// "|2|::1|6275|" for an IPv6 one (a zone such as "%eth0" dropped: it means
// nothing to the server). Empty for an empty address, one holding "|", or
// port 0.
std::string FormatEprtArgument(std::string_view numericAddress, uint16_t port);

// The size in bytes of a SIZE reply, "213 12345". Nothing for another code, a
// sign, a number past 64 bits, or anything but trailing blanks after it.
std::optional<uint64_t> ParseSizeReply(std::string_view reply);

// The modify time of an MDTM reply, "213 20260305120000" with an optional
// fraction: seconds since 1970-01-01 00:00 UTC. Nothing for another code or a
// time that does not read (month 13, 30 February, 25 o'clock).
std::optional<int64_t> ParseMdtmReply(std::string_view reply);

// The one entry of an MLST reply ("250-Listing x", " type=file;size=5; /dir/x",
// "250 End"): its facts line read by the MLSD rule, a link as the file it is,
// the name the full path the server gives. Nothing for another code, a reply
// without a facts line, or a line the rule skips.
std::optional<ListingEntry> ParseMlstReply(const std::vector<std::string> &lines);

// A time as the facts write it, "YYYYMMDDHHMMSS" in UTC; empty for a time
// outside the years 0000-9999.
std::string FormatFactTime(int64_t secondsSinceEpoch);

// The argument of MFMT: the time, a blank and the remote path as it is sent
// ("20260305120000 dir/file name.txt"); empty when the time cannot be written.
std::string FormatMfmtArgument(int64_t secondsSinceEpoch, std::string_view remotePath);
