/*
 * Turns FTP server replies into typed values and builds the arguments of EPRT and MFMT; nothing
 * here touches a socket or keeps state between calls. A FEAT reply, as raw text or as lines, ends
 * up in ReadFeature, which fills one ServerExtensions line by line. The single-value parsers first
 * check the reply code and then hand the rest to the listing rules or read it themselves. Input
 * that does not fit gives an empty optional, an empty string or a ServerExtensions with nothing
 * set, so callers must test for that.
 */
#include "engine/features.h"

#include "rules/listing_rules.h"
#include "rules/rule_support.h"

namespace {

using rules::EqualsNoCase;
using rules::LowerAscii;

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = UpperAscii(c);
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Also drops CR and LF, so lines cut at '\n' alone may still carry their '\r'; TrimStart removes
// only blanks and tabs.
std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimStart(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The pieces of a parameter list, split at any of the separators, empty ones left out.
std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separators)
{
    // The pieces are views into text and stay valid only as long as the characters behind it.
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const size_t cut = text.find_first_of(separators);
        const std::string_view piece = text.substr(0, cut);
        if (!piece.empty())
            pieces.push_back(piece);
        // Without the npos case, cut + 1 would wrap to 0, nothing would be removed and the loop
        // would never end.
        text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
    }
    return pieces;
}

// A trailing '*' marks a fact as selected: "type*;size*;perm;" gives type and size selected, perm
// not. Names are stored in lower case. The list is cleared first, so a second MLST line replaces
// the facts of an earlier one.
void ReadMlstFacts(std::string_view params, std::vector<MlstFact> &facts)
{
    facts.clear();
    for (std::string_view piece : SplitAt(params, "; \t")) {
        MlstFact fact;
        if (piece.back() == '*') {
            fact.selected = true;
            piece.remove_suffix(1);
        }
        // A lone "*" is empty by now. Overlong names and facts beyond the limit are dropped, which
        // bounds what a reply can make the program store.
        if (piece.empty() || piece.size() > kMaxFeatureNameLength || facts.size() >= kMaxMlstFacts)
            continue;
        for (const char c : piece)
            fact.name += LowerAscii(c);
        facts.push_back(std::move(fact));
    }
}

void ReadFeature(std::string_view line, ServerExtensions &x)
{
    line = TrimStart(TrimEnd(line));
    const size_t blank = line.find_first_of(" \t");
    const std::string_view name = line.substr(0, blank);
    const std::string_view params = blank == std::string_view::npos ? std::string_view() : TrimStart(line.substr(blank));
    if (name.empty())
        return;
    // The limits apply to the name set alone; the flags below are still set when the set is full.
    if (name.size() <= kMaxFeatureNameLength && x.names.size() < kMaxFeatureNames)
        x.names.insert(Upper(name));

    if (EqualsNoCase(name, "UTF8"))
        x.utf8 = true;
    else if (EqualsNoCase(name, "EPSV"))
        x.epsv = true;
    else if (EqualsNoCase(name, "EPRT"))
        x.eprt = true;
    else if (EqualsNoCase(name, "SIZE"))
        x.size = true;
    else if (EqualsNoCase(name, "MDTM"))
        x.mdtm = true;
    else if (EqualsNoCase(name, "MFMT"))
        x.mfmt = true;
    else if (EqualsNoCase(name, "PBSZ"))
        x.pbsz = true;
    else if (EqualsNoCase(name, "PROT"))
        x.prot = true;
    else if (EqualsNoCase(name, "MLST")) {
        x.mlst = true;
        ReadMlstFacts(params, x.mlstFacts);
    } else if (EqualsNoCase(name, "REST")) {
        // "REST STREAM"; a bare "REST" promises no mode at all.
        for (const std::string_view mode : SplitAt(params, " \t;,"))
            x.restStream = x.restStream || EqualsNoCase(mode, "STREAM");
    } else if (EqualsNoCase(name, "AUTH")) {
        // "AUTH TLS", "AUTH TLS;SSL", "AUTH SSL TLS-C": any list naming TLS.
        for (const std::string_view mechanism : SplitAt(params, " \t;,"))
            x.authTls = x.authTls || EqualsNoCase(mechanism, "TLS") || EqualsNoCase(mechanism, "TLS-C");
    }
}

// The reply code at the start of a line, when it has one of three digits.
std::optional<int> ReplyCode(std::string_view line)
{
    // "213", "213 text" and "213-text" have a code; "2130" has none. The size test must come
    // before the indexing.
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]))
        return std::nullopt;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-')
        return std::nullopt;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// The text after "213 " of a single-line reply, trimmed; nothing for another code.
std::optional<std::string_view> Reply213Text(std::string_view reply)
{
    // Trimming first means that a bare "213 " loses its blank and is refused, so a code without a
    // value never reaches the callers.
    reply = TrimEnd(reply);
    if (reply.size() < 4 || reply.substr(0, 4) != "213 ")
        return std::nullopt;
    return reply.substr(4);
}

// Days since 1970-01-01 to year, month, day of the proleptic Gregorian calendar.
void CivilFromDays(int64_t days, int64_t &y, unsigned &m, unsigned &d)
{
    // Moves day 0 to 0000-03-01. With years starting in March the leap day comes last and the
    // month lengths follow one formula. Day 0 becomes 719468: era 4, day 135080 of the era, year
    // 369 of it, day 306 of that year, month index 10, which is 1 January 1970.
    days += 719468;
    // Division truncates toward zero; the subtraction makes it round down for negative days, so
    // doe stays within 0 to 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, hence the added 1.
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

void AppendPadded(std::string &out, int64_t value, size_t width)
{
    const std::string digits = std::to_string(value);
    if (digits.size() < width)
        out.append(width - digits.size(), '0');
    out += digits;
}

} // namespace

// Upper case matches the form ReadFeature stores, so the lookup ignores case.
bool ServerExtensions::Has(std::string_view featureName) const { return names.count(Upper(featureName)) != 0; }

ServerExtensions ParseFeatReply(const std::vector<std::string> &lines)
{
    ServerExtensions x;
    if (lines.empty())
        return x;
    const auto code = ReplyCode(lines.front());
    if (!code || *code / 100 != 2)
        return x;
    // Feature lines start with a space; the closing "211 End" does not and is skipped.
    for (size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i].front() == ' ')
            ReadFeature(lines[i], x);
    }
    return x;
}

ServerExtensions ParseFeatReply(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t feed = text.find('\n');
        lines.emplace_back(text.substr(0, feed));
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    }
    return ParseFeatReply(lines);
}

// Lists the offered extensions in a fixed order, whatever the server's own; PBSZ and PROT are not
// shown.
std::string DescribeExtensions(const ServerExtensions &x)
{
    std::string text;
    const auto add = [&text](bool offered, const char *name) {
        if (!offered)
            return;
        if (!text.empty())
            text += ' ';
        text += name;
    };
    add(x.mlst, "MLST");
    add(x.utf8, "UTF8");
    add(x.epsv, "EPSV");
    add(x.eprt, "EPRT");
    add(x.size, "SIZE");
    add(x.mdtm, "MDTM");
    add(x.restStream, "REST");
    add(x.mfmt, "MFMT");
    add(x.authTls, "TLS");
    return text.empty() ? "no extensions" : text;
}

// "229 Entering Extended Passive Mode (|||6446|)" gives 6446. The address fields must be empty, so
// the reply names a port and no host.
std::optional<uint16_t> ParseEpsvReply(std::string_view reply)
{
    reply = TrimEnd(reply);
    const auto code = ReplyCode(reply);
    if (!code || *code != 229)
        return std::nullopt;
    // The first "(" that opens a well-formed port: the text before it is free.
    for (size_t open = reply.find('('); open != std::string_view::npos; open = reply.find('(', open + 1)) {
        std::string_view rest = reply.substr(open + 1);
        // The shortest form, "|||1|)", has six characters; a later "(" leaves even less text, so
        // the search can stop.
        if (rest.size() < 6)
            break;
        const char d = rest[0];
        // The delimiter may be any printable ASCII character except a digit, which could not be
        // told from the port.
        if (d < 33 || d > 126 || IsDigit(d) || rest[1] != d || rest[2] != d)
            continue;
        rest.remove_prefix(3);
        size_t digits = 0;
        while (digits < rest.size() && IsDigit(rest[digits]))
            ++digits;
        // Five digits at most keep the sum below from overflowing; the length test guards the two
        // characters read after them.
        if (digits == 0 || digits > 5 || rest.size() < digits + 2 || rest[digits] != d || rest[digits + 1] != ')')
            continue;
        unsigned port = 0;
        for (size_t i = 0; i < digits; ++i)
            port = port * 10 + static_cast<unsigned>(rest[i] - '0');
        if (port == 0 || port > 65535)
            continue;
        return static_cast<uint16_t>(port);
    }
    return std::nullopt;
}

// "fe80::1%eth0" with port 50000 gives "|2|fe80::1|50000|". The zone goes because it has meaning
// on this host alone. An address containing '|' would break the fields, so it gives an empty
// string, as do an empty address and port 0.
std::string FormatEprtArgument(std::string_view numericAddress, uint16_t port)
{
    const size_t zone = numericAddress.find('%');
    if (zone != std::string_view::npos)
        numericAddress = numericAddress.substr(0, zone);
    if (numericAddress.empty() || port == 0 || numericAddress.find('|') != std::string_view::npos)
        return {};
    const char *family = numericAddress.find(':') != std::string_view::npos ? "2" : "1";
    std::string argument = "|";
    argument += family;
    argument += '|';
    argument += numericAddress;
    argument += '|';
    argument += std::to_string(port);
    argument += '|';
    return argument;
}

std::optional<uint64_t> ParseSizeReply(std::string_view reply)
{
    const auto text = Reply213Text(reply);
    if (!text)
        return std::nullopt;
    return ParseFactSize(*text);
}

std::optional<int64_t> ParseMdtmReply(std::string_view reply)
{
    const auto text = Reply213Text(reply);
    if (!text)
        return std::nullopt;
    return ParseFactTime(*text);
}

// The first line after the reply line that starts with a space decides: if it yields no entry,
// later lines are not tried.
std::optional<ListingEntry> ParseMlstReply(const std::vector<std::string> &lines)
{
    if (lines.empty())
        return std::nullopt;
    const auto code = ReplyCode(lines.front());
    if (!code || *code / 100 != 2)
        return std::nullopt;
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty() || line.front() != ' ')
            continue;
        // The reply's own leading blank; what follows is an MLSD line.
        line.remove_prefix(1);
        // Just the line feed goes here; a general trim would also cut blanks that end a file name.
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        ListingContext ctx;
        ctx.linksAsDirectories = false;
        std::vector<ListingEntry> entries;
        ParseMlsdLine(line, ctx, entries);
        if (entries.empty())
            return std::nullopt;
        return std::move(entries.front());
    }
    return std::nullopt;
}

std::string FormatFactTime(int64_t secondsSinceEpoch)
{
    // Years 0000 to 9999: all four digits can write, and far from overflow.
    if (secondsSinceEpoch < -62167219200 || secondsSinceEpoch > 253402300799)
        return {};
    int64_t days = secondsSinceEpoch / 86400;
    int64_t rest = secondsSinceEpoch % 86400;
    // The remainder of a negative time is negative; borrowing a day makes it a time of day. For
    // -1, day 0 and -1 become day -1 and 86399, written "19691231235959".
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t year = 0;
    unsigned month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    std::string text;
    text.reserve(14);
    AppendPadded(text, year, 4);
    AppendPadded(text, month, 2);
    AppendPadded(text, day, 2);
    AppendPadded(text, rest / 3600, 2);
    AppendPadded(text, rest / 60 % 60, 2);
    AppendPadded(text, rest % 60, 2);
    return text;
}

// Time 0 and "a.txt" give "19700101000000 a.txt"; the path is appended unchanged. A time
// FormatFactTime cannot write gives an empty string, not a path without a time.
std::string FormatMfmtArgument(int64_t secondsSinceEpoch, std::string_view remotePath)
{
    std::string argument = FormatFactTime(secondsSinceEpoch);
    if (argument.empty())
        return argument;
    argument += ' ';
    argument += remotePath;
    return argument;
}
