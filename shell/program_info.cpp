/*
 * Answers "--help" and "--version" with finished text and prints nothing itself. ProgramInfoAnswer
 * looks through the arguments and returns the fixed usage text, a version line built by
 * VersionNumber, or no value at all. Nothing is stored between calls, so the answer depends on the
 * arguments and the compiled-in version text alone.
 */
#include "shell/program_info.h"

#include "shell/about_box.h"

#include <algorithm>
#include <string_view>

namespace {

// The About box's version text without its padding and leading "v".
std::string VersionNumber()
{
    // The view only moves its two ends over kProgramVersion; the constant itself stays as it is.
    std::string_view v = kProgramVersion;
    // Takes off blanks and "v" in any mix and number, so " v1.2 " becomes "1.2 " here and "1.2"
    // after the second loop. The empty() test has to come first: front() on an empty view is
    // undefined, and a text of blanks alone is used up here.
    while (!v.empty() && (v.front() == ' ' || v.front() == 'v'))
        v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ')
        v.remove_suffix(1);
    return std::string(v);
}

// One string literal, joined by the compiler from the pieces below, so each line needs its own \n.
// The text is plain data: an option changed elsewhere has to be changed here by hand.
constexpr const char *kHelp =
    "Usage: ftpclient [-i INIFILE] [-p PROFILE]\n"
    "       ftpclient [-i INIFILE] [-p PROFILE] host:full_path [local:full_path] [-ascii] [-resume]\n"
    "       ftpclient [-i INIFILE] [-p PROFILE] local:full_path host:full_path [-ascii] [-resume]\n"
    "       ftpclient [-i INIFILE] host:path [host:path ...] local:DIR/ [-r] [-P N] [-ascii]\n"
    "       ftpclient [-i INIFILE] local:path [local:path ...] host:DIR/ [-r] [-P N] [-ascii]\n"
    "       ftpclient --open URL\n"
    "\n"
    "A two-pane FTP client. Without a transfer it opens its window on the\n"
    "session profile named by -p (or the last one used).\n"
    "\n"
    "With a transfer it receives (host: first) or sends (local: first) one file\n"
    "and exits 0 when it went through, 1 otherwise. The host field is a session\n"
    "profile's name or a host name, which may be an IPv6 address in brackets:\n"
    "[::1]:/path. URLs are taken too, their path relative to the logon directory:\n"
    "  ftp://host[:port]/path    as the profile named host says, else plain FTP\n"
    "  ftpes://host[:port]/path  TLS after the greeting (AUTH TLS), required\n"
    "  ftps://host[:port]/path   TLS from the start (implicit TLS, port 990)\n"
    "  sftp://[user@]host[:port]/path  SFTP over SSH (path from the root; /~/ home)\n"
    "and //host/path; a URL's host may be in brackets too. A profile named like\n"
    "the host brings its logon, TLS mode and pinned certificate; the URL's port\n"
    "and its scheme's TLS mode come first; for a URL only when the profile is\n"
    "for that very host. Options and local: count only as whole arguments.\n"
    "\n"
    "Several sources, or a directory target, make a list: every source goes\n"
    "into DIR (made when missing); -r takes directories whole, -P N moves the\n"
    "files over N connections at once (1 to 10). It exits 0 only when every\n"
    "file went through, and names each one that did not on standard error.\n"
    "\n"
    "--open URL (what the desktop runs for a clicked link) opens the window on\n"
    "the URL's folder with its file selected, and receives nothing.\n"
    "\n"
    "  -i INIFILE  read the settings from INIFILE instead of TESSIV.INI\n"
    "  -p PROFILE  start with the session profile PROFILE\n"
    "  -ascii      transfer in ASCII mode\n"
    "  -resume     go on with a binary receive that broke off, from where it\n"
    "              stopped, when the server can and the file is unchanged; in a\n"
    "              send, go on after what the server already holds\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "TESSIV.INI is looked for in the current directory, beside the program and\n"
    "in $XDG_CONFIG_HOME/tessivane (~/.config/tessivane). See ftpclient(1).\n";

} // namespace

std::optional<std::string> ProgramInfoAnswer(const std::vector<std::string> &arguments)
{
    // Compares whole arguments at every position: "--help" counts after other options too, while
    // "--helpme" or "--help=x" does not.
    auto given = [&](std::string_view option) {
        return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
    };
    // Tested before the version, which is what gives "--help" precedence whatever the order of the
    // two on the command line.
    if (given("--help"))
        return std::string(kHelp);
    if (given("--version"))
        return "ftpclient (Tessivane) " + VersionNumber() + "\n";
    return std::nullopt;
}
