/*
 * Converts between local paths and the file URLs that programs exchange on drag and drop. Reading
 * goes list to line to URL: ParseFileUriList cuts the text at line feeds, trims each line, and
 * lets LocalPathOf either decode it to a path or refuse it. Writing is the reverse, with UriListOf
 * joining what FileUrlOf escapes. The functions share no state, and a refused entry does not stop
 * the ones after it.
 */
#include "platform/file_urls.h"

#include <optional>

namespace {

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Returns -1 for a character that is no hex digit, which LocalPathOf takes as a bad escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view Trimmed(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    // Lines are cut at the line feed alone, so the carriage return of a CRLF end is still here and
    // goes with the blanks.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// The decoded path of one URL, or none when it names no file here.
std::optional<std::string> LocalPathOf(std::string_view url)
{
    constexpr std::string_view kScheme = "file:";
    if (url.size() < kScheme.size() || !EqualNoCase(url.substr(0, kScheme.size()), kScheme))
        return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        // The host runs up to the first slash, and that slash stays as the start of the path:
        // "//localhost/tmp/a" leaves "/tmp/a", and "///tmp/a" has an empty host.
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // Another machine's file cannot be opened here, whatever its path says.
        if (!host.empty() && !EqualNoCase(host, "localhost"))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/') || rest.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '%') {
            // Both digits must lie inside the text: in "/%4" the escape starts at 1, 1 + 2 equals
            // the size 3, and the URL is refused.
            const bool whole = i + 2 < rest.size();
            const int high = whole ? HexValue(rest[i + 1]) : -1;
            const int low = whole ? HexValue(rest[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            // Each escape yields one raw byte, "%C3" giving 12 * 16 + 3 = 195, so a multi-byte
            // character comes together from its escapes in turn.
            c = static_cast<char>(high * 16 + low);
            i += 2;
            // An escaped "/" would split a name into directories it never had.
            if (c == '/')
                return std::nullopt;
        }
        if (c == '\0' || c == '\r' || c == '\n')
            return std::nullopt;
        path.push_back(c);
    }
    // Measured after decoding, since an escape takes three characters in the URL but one byte in
    // the path.
    if (path.size() > kDroppedPathMax)
        return std::nullopt;
    return path;
}

} // namespace

DroppedUris ParseFileUriList(std::string_view uriList)
{
    DroppedUris out;
    size_t taken = 0;
    while (!uriList.empty()) {
        const size_t end = uriList.find('\n');
        const std::string_view line = Trimmed(uriList.substr(0, end));
        uriList.remove_prefix(end == std::string_view::npos ? uriList.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        // Checked before the entry is counted, so exactly kDroppedUrisMax entries are not a cut.
        // Refused entries count too, blank lines and comments do not.
        if (taken == kDroppedUrisMax) {
            out.cut = true;
            break;
        }
        ++taken;
        if (std::optional<std::string> path = LocalPathOf(line))
            out.paths.push_back(std::move(*path));
        else
            out.refused.emplace_back(line);
    }
    return out;
}

std::string FileUrlOf(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        // Unsigned, so that bytes above 127 shift to a table index of 0 to 15 and not to a
        // negative one.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                           byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            url.push_back(c);
        } else {
            url.push_back('%');
            url.push_back(kHex[byte >> 4]);
            url.push_back(kHex[byte & 15]);
        }
    }
    return url;
}

std::string UriListOf(const std::vector<std::string> &paths)
{
    std::string list;
    for (const std::string &path : paths)
        list += FileUrlOf(path) + "\r\n";
    return list;
}
