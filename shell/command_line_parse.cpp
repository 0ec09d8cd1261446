#include "shell/command_line_parse.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

constexpr size_t kRemoteBaseMax = 255;

bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

bool StartsWithNoCase(const std::string &s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

struct UrlScheme {
    std::string_view prefix;
    std::optional<TlsMode> tls;
    ProfileProtocol protocol = ProfileProtocol::Ftp;
};

// Longest first: "ftpes://" and "ftps://" both begin "ftp".
constexpr UrlScheme kUrlSchemes[] = {
    {"ftpes://", TlsMode::ExplicitRequired},
    {"ftps://", TlsMode::Implicit},
    {"ftp://", std::nullopt},
    {"sftp://", std::nullopt, ProfileProtocol::Sftp},
};

const UrlScheme *SchemeOf(const std::string &text)
{
    for (const UrlScheme &scheme : kUrlSchemes)
        if (StartsWithNoCase(text, scheme.prefix))
            return &scheme;
    return nullptr;
}

// "1" to "65535"; nothing else is a port (not "0", not "+21", not "99999").
bool ReadPort(std::string_view text, uint32_t &port)
{
    if (text.empty())
        return false;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > 65535)
            return false;
    }
    port = value;
    return value != 0;
}

// A URL's host and port: "host", "host:port", "[v6]", "[v6]:port"; an
// empty port (after the ":") is none, as in any URL. false with the reason.
bool SplitAuthority(std::string_view authority, std::string &host, uint32_t &port, std::string &error)
{
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "No \"]\" after the IPv6 address";
            return false;
        }
        host = std::string(authority.substr(1, close - 1));
        rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            error = "Only \":port\" may follow \"]\"";
            return false;
        }
    } else {
        const size_t colon = authority.find(':');
        host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            rest = authority.substr(colon);
    }
    if (host.empty()) {
        error = "No host name";
        return false;
    }
    if (rest.size() > 1 && !ReadPort(rest.substr(1), port)) {
        error = "The port \"" + std::string(rest.substr(1)) + "\" is not a number from 1 to 65535";
        return false;
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// A URL's path as the names it stands for: each "%XX" is the byte XX (a
// browser or file manager hands "my%20file.txt" for "my file.txt"; "%2F"
// first makes the path absolute). A "%" without two hex digits stays. A
// control byte would end or add a command on the control connection: false,
// with the reason.
bool DecodePercentEscapes(std::string &path, std::string &error)
{
    std::string decoded;
    decoded.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        const int high = path[i] == '%' && i + 2 < path.size() ? HexValue(path[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(path[i + 2]) : -1;
        if (low < 0) {
            decoded += path[i];
            continue;
        }
        const int byte = high * 16 + low;
        if (byte < 0x20 || byte == 0x7f) {
            error = "The path holds a control character (" + path.substr(i, 3) + ")";
            return false;
        }
        // Byte 255 is Telnet's IAC: the server would read a Telnet command there.
        if (byte == 0xff) {
            error = "The path holds a Telnet IAC byte (" + path.substr(i, 3) + ")";
            return false;
        }
        decoded += static_cast<char>(byte);
        i += 2;
    }
    path = std::move(decoded);
    return true;
}

// The arguments of a command line as one text: separated by blanks, an
// argument with blanks in double quotes (as the program's own arguments are
// joined).
std::vector<std::string> SplitArguments(const std::string &text)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::string argument;
        if (text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            const size_t end = close == std::string::npos ? text.size() : close;
            argument = text.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            const size_t end = std::min(text.find_first_of(" \t", i), text.size());
            argument = text.substr(i, end - i);
            i = end;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// The remote part: a URL, or host:path in its forms; r's host, port, TLS
// mode and paths. False with r.error set.
bool ParseRemotePart(std::string text, CommandLineRequest &r)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    if (const UrlScheme *scheme = SchemeOf(text)) {
        const std::string url = text;
        text.erase(0, scheme->prefix.size());
        const size_t slash = text.find('/');
        if (slash == std::string::npos) {
            r.error = kCommandLineSyntax;
            return false;
        }
        std::string why;
        std::string_view authority = std::string_view(text).substr(0, slash);
        // "user@host": the user is taken, a password in the link never is
        // (it would stand in the shell's history and the process list).
        if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
            r.user = std::string(authority.substr(0, at));
            authority.remove_prefix(at + 1);
            if (r.user.find(':') != std::string::npos) {
                // Not the link itself either: it holds the password.
                r.error = std::string("A password in a link is not taken: give it when asked, or keep it in the "
                                      "profile\n") +
                          kCommandLineSyntax;
                return false;
            }
            if (!DecodePercentEscapes(r.user, why) || r.user.empty()) {
                r.error = (r.user.empty() ? std::string("No user before \"@\"") : why) + " in " + url + "\n" +
                          kCommandLineSyntax;
                return false;
            }
        }
        if (!SplitAuthority(authority, r.hostPart, r.port, why)) {
            r.error = why + " in " + url + "\n" + kCommandLineSyntax;
            return false;
        }
        r.remotePath = text.substr(slash + 1);
        if (!DecodePercentEscapes(r.remotePath, why)) {
            r.error = why + " in " + url + "\n" + kCommandLineSyntax;
            return false;
        }
        r.tls = scheme->tls;
        r.protocol = scheme->protocol;
        // An SFTP link names a path from the server's root, "~/" one from
        // the user's home, as the SSH tools read them.
        if (r.protocol == ProfileProtocol::Sftp)
            r.remotePath = r.remotePath.starts_with("~/") ? r.remotePath.substr(2) : "/" + r.remotePath;
        r.url = true;
    } else {
        if (StartsWith(text, "file://")) {
            text.erase(0, 7);
            if (const size_t slash = text.find('/'); slash != std::string::npos)
                text[slash] = ':';
        }
        if (StartsWith(text, "//")) {
            text.erase(0, 2);
            if (text.find(':') == std::string::npos)
                if (const size_t slash = text.find('/'); slash != std::string::npos)
                    text[slash] = ':';
        }
        // An IPv6 address holds colons of its own: in brackets, the ":" after them ends the host.
        size_t colon = 0;
        if (!text.empty() && text.front() == '[') {
            const size_t close = text.find(']');
            if (close == std::string::npos || close == 1 || close + 1 >= text.size() || text[close + 1] != ':') {
                r.error = kCommandLineSyntax;
                return false;
            }
            r.hostPart = text.substr(1, close - 1);
            colon = close + 1;
        } else {
            colon = text.find(':');
            if (colon == std::string::npos) {
                r.error = kCommandLineSyntax;
                return false;
            }
            r.hostPart = text.substr(0, colon);
        }
        r.remotePath = text.substr(colon + 1);
    }
    const size_t lastSlash = r.remotePath.rfind('/');
    r.remoteBase = (lastSlash == std::string::npos ? r.remotePath : r.remotePath.substr(lastSlash + 1))
                       .substr(0, kRemoteBaseMax);
    return true;
}

} // namespace

CommandLineRequest ParseCommandLineRequest(std::string text)
{
    CommandLineRequest r;
    // Options and the local name are whole arguments: the same letters inside
    // a URL or a path (ftp://h/local:/x, /dir-ascii/f) are part of it.
    std::string remote;
    bool remoteSeen = false;
    for (std::string &argument : SplitArguments(text)) {
        if (argument == "-ascii") {
            r.ascii = true;
        } else if (argument == "-resume") {
            r.resume = true;
        } else if (StartsWith(argument, "local:") && r.localName.empty() && !r.sending) {
            r.localName = argument.substr(6);
            std::replace(r.localName.begin(), r.localName.end(), '\\', '/');
            r.sending = !remoteSeen;
            if (r.sending && r.localName.empty()) {
                r.error = std::string("Can't send file with no name\n") + kCommandLineSyntax;
                return r;
            }
        } else {
            // A typed path with blanks comes as several words.
            if (!remote.empty())
                remote += ' ';
            remote += argument;
            remoteSeen = true;
        }
    }
    r.valid = ParseRemotePart(std::move(remote), r);
    return r;
}

namespace {

// host:path or a URL as an argument of its own: a word before the first ":"
// that names a host (no "/", not empty), or a scheme.
bool LooksRemote(const std::string &argument)
{
    if (SchemeOf(argument) || StartsWith(argument, "//"))
        return true;
    if (StartsWith(argument, "local:"))
        return false;
    if (!argument.empty() && argument.front() == '[')
        return argument.find("]:") != std::string::npos;
    const size_t colon = argument.find(':');
    return colon != std::string::npos && colon > 0 && argument.find('/') > colon;
}

constexpr const char *kListSyntax =
    "Syntax: NORVEX host:path [host:path ...] local:DIR/ [-r] [-P N] [-ascii]\n"
    "        NORVEX local:path [local:path ...] host:DIR/ [-r] [-P N] [-ascii]";

} // namespace

bool IsTransferListRequest(const std::string &text)
{
    unsigned remote = 0, local = 0;
    for (const std::string &argument : SplitArguments(text)) {
        if (argument == "-r" || argument == "-P")
            return true;
        if (StartsWith(argument, "local:"))
            ++local;
        else if (LooksRemote(argument))
            ++remote;
    }
    return remote > 1 || local > 1;
}

TransferListRequest ParseTransferListRequest(const std::string &text)
{
    TransferListRequest r;
    const std::vector<std::string> arguments = SplitArguments(text);
    // Which side comes first says the direction, as in the one-file form.
    bool sideSeen = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "-r") {
            r.recursive = true;
        } else if (argument == "-ascii") {
            r.ascii = true;
        } else if (argument == "-P") {
            uint32_t n = 0;
            if (i + 1 >= arguments.size() || !ReadPort(arguments[i + 1], n) || n < 1 || n > 10) {
                r.error = "-P takes a number of connections from 1 to 10\n" + std::string(kListSyntax);
                return r;
            }
            r.connections = n;
            ++i;
        } else if (StartsWith(argument, "local:")) {
            if (!sideSeen)
                r.sending = true;
            sideSeen = true;
            std::string path = argument.substr(6);
            std::replace(path.begin(), path.end(), '\\', '/');
            if (path.empty()) {
                r.error = "local: names no file\n" + std::string(kListSyntax);
                return r;
            }
            r.local.push_back(std::move(path));
        } else if (LooksRemote(argument)) {
            sideSeen = true;
            CommandLineRequest remote;
            if (!ParseRemotePart(argument, remote)) {
                r.error = remote.error;
                return r;
            }
            remote.valid = true;
            r.remote.push_back(std::move(remote));
        } else {
            r.error = "Not a source or a target: " + argument + "\n" + kListSyntax;
            return r;
        }
    }
    const size_t targets = r.sending ? r.remote.size() : r.local.size();
    const size_t sources = r.sending ? r.local.size() : r.remote.size();
    if (sources == 0 || targets != 1) {
        r.error = std::string(r.sending ? "Give local sources and one host:DIR/ to send them into"
                                        : "Give host sources and one local:DIR/ to receive them into") +
                  "\n" + kListSyntax;
        return r;
    }
    for (const CommandLineRequest &remote : r.remote) {
        if (remote.hostPart != r.remote.front().hostPart || remote.port != r.remote.front().port ||
            remote.protocol != r.remote.front().protocol) {
            r.error = "All sources come from one host: " + remote.hostPart + " is another\n" + kListSyntax;
            return r;
        }
    }
    r.valid = true;
    return r;
}

CommandLineRequest ParseLinkRequest(const std::string &url)
{
    CommandLineRequest r;
    if (!SchemeOf(url)) {
        r.error = "Not a link to open: " + url + "\n" + kLinkSyntax;
        return r;
    }
    r.valid = ParseRemotePart(url, r);
    return r;
}
