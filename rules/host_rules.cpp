// Rules for mainframe and minicomputer servers. Their listings name files in
// their own syntax, so several rules drop a known prefix (the current
// directory, the user id) to show relative names. No size is ever given.
#include "rules/listing_rules.h"
#include "rules/rule_support.h"

using namespace rules;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

std::string_view DropPrefix(std::string_view name, std::string_view prefix)
{
    return name.starts_with(prefix) ? name.substr(prefix.size()) : name;
}

// Skip to the first blank or tab, then past the blanks and tabs.
std::string_view WordAfter(std::string_view line, size_t pos)
{
    const size_t gap = line.find_first_of(" \t", pos);
    if (gap == std::string_view::npos)
        return line.substr(line.size());
    const size_t word = line.find_first_not_of(" \t", gap);
    return line.substr(word == std::string_view::npos ? line.size() : word);
}

} // namespace

// VMS MultiNet, VMS UCX, PDP11 RSX11M:
// "USER1:[ANON]PUB.DIR;1      1/3   5-JAN-1996 12:00"
// "LOGIN.COM;3    2/3   5-JAN-1996 12:00 [ANON] (RWED,RWED,RE,)"
// "001002.DIR;1"                            (RSX: UIC directory [001,002])
void ParseVmsLine(std::string_view line, const ListingContext &ctx, ListingState &, std::vector<ListingEntry> &out)
{
    if (line.empty() || line[0] == ' ')
        return;
    const size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos)
        return;
    std::string_view text = line.substr(0, semicolon);
    if (text.size() > 4 && text.ends_with(".DIR")) {
        text.remove_suffix(4);
        if (ctx.hostType == kHostPdp11Rsx11m) {
            const std::string group(text.substr(0, 3));
            const std::string member(ColumnOn(text, 3).substr(0, 3));
            AddDirectory(out, "[" + group + "," + member + "]");
        } else {
            AddDirectory(out, DropPrefix(text, ctx.currentRemoteDir));
        }
        return;
    }
    // The version stays part of the name: LOGIN.COM;3 is what RETR needs.
    size_t end = semicolon + 1;
    while (end < line.size() && IsDigit(line[end]))
        ++end;
    std::string_view name = line.substr(0, end);
    name = name.substr(0, name.find(' '));
    name = name.substr(0, name.find('\t'));
    if (ctx.hostType != kHostPdp11Rsx11m)
        name = DropPrefix(name, ctx.currentRemoteDir);
    AddFile(out, name, WordAfter(line, semicolon));
}
// Ignored: "Directory USER1:[ANON]", "Total of 3 files, 6/9 blocks.", continuation
// lines of long names (they begin with blanks).

// IBM VM (CMS), file name in columns 0-7 and file type from column 9:
// "PROFILE  EXEC     A1 V   72   19   1  2/21/95 13:27:59"
void ParseVmLine(std::string_view line, const ListingContext &ctx, ListingState &, std::vector<ListingEntry> &out)
{
    std::string joined(TrimListingLine(CutAt(line, 18)));
    const size_t blank = joined.find(' ');
    if (blank != std::string::npos) {
        joined[blank] = '.';
        size_t after = blank + 1;
        while (after < joined.size() && joined[after] == ' ')
            ++after;
        joined.erase(blank + 1, after - blank - 1);
    }
    if (joined.empty() || joined[0] == ' ' || joined[0] == '\t')
        return;
    const std::string_view info = ColumnOn(line, 19);
    const std::string_view cwd = ctx.currentRemoteDir;
    if (joined.starts_with(cwd)) {
        if (joined.size() == 18) {
            // The name filled all 18 columns and nothing was closed up: the
            // line goes on as it stands, and its first blank ends the name.
            const std::string whole = joined + std::string(line.substr(18));
            const size_t cut = whole.find(' ');
            const std::string_view rest = cut == std::string::npos ? std::string_view{} : std::string_view(whole).substr(cut + 1);
            const std::string_view name = std::string_view(whole).substr(0, cut);
            AddFile(out, name.substr(name.size() < cwd.size() ? name.size() : cwd.size()), rest);
        } else {
            AddFile(out, std::string_view(joined).substr(cwd.size()), info);
        }
        return;
    }
    const auto first = static_cast<unsigned char>(joined[0]);
    if (first == '.' || first < 0x20 || first == 0x7F || first >= 0x80) {
        // A line that began with a blank or with a stray byte: the blank was
        // turned into the "." above, so the name is what follows, closed up.
        AddFile(out, RemoveBlanks(std::string_view(joined).substr(1), ctx.hostType), info);
        return;
    }
    AddFile(out, joined, info);
}

// IBM MVS, the data set name from column 54:
// "WYNK01 3380K   1996/03/20  1   15  FB      80  6160  PO  ALL.CNTL"
// "WYNK01 3380K   1996/03/20  1   15  FB      80  6160  PS  README.TXT"
// "MEMBER1   01.01 96/01/05 96/01/05 12:00    10    10     0 ANON"
// "MEMBER1"
void ParseMvsLine(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    if (line.empty())
        return;
    if (line.starts_with("Migrated")) {
        // A data set moved to tape: it keeps its name in the data set column,
        // and retrieving it brings it back, so it is listed under that name.
        if (line.size() > 54)
            AddFile(out, ColumnOn(line, 54), CutAt(line, 53));
        return;
    }
    const bool dataSetLine = line.size() > 54 && line[0] != ' ' && !Contains(line, "Not Direct Acc") &&
                             !Contains(line, " VSAM ") && !Contains(line, "Lrecl");
    if (dataSetLine) {
        if (Contains(line, " PO "))
            AddDirectory(out, ColumnOn(line, 54));
        else if (CharAt(line, 9) == ' ' && IsDigit(CharAt(line, 10)))
            AddFile(out, CutAt(line, 9), ColumnOn(line, 10));
        else
            AddFile(out, ColumnOn(line, 54), CutAt(line, 53));
        return;
    }
    if (line[0] == ' ')
        return;
    if (line.size() <= 10 || line[9] == ' ')
        AddFile(out, CutAt(line, 9), std::nullopt);
}
// Ignored: "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname",
// VSAM and "Not Direct Access" lines, longer lines whose column 9 is not a blank.

// IBM MVS/KNET, names prefixed with the user id:
// "ANON.SOURCE.CNTL  PO  FB  80  3120"
// "anon.data  PS"
void ParseMvsKnetLine(std::string_view line, const ListingContext &ctx, ListingState &, std::vector<ListingEntry> &out)
{
    auto [name, rest] = FirstWord(line);
    const std::string prefix = ctx.userId + ".";
    if (StartsWithNoCase(name, prefix))
        name.remove_prefix(prefix.size());
    if (Contains(rest, " PO "))
        AddDirectory(out, name);
    else
        AddFile(out, name, rest);
}

// IBM Spartacus KNET, the name in columns 0-22:
// "   PROFILE.EXEC         V 80  12  1996-01-05"
void ParseSpartacusLine(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    const std::string_view name = SkipBlanks(TrimListingLine(CutAt(line, 23)));
    if (name.size() < 2)
        return;
    AddFile(out, name, SkipBlanks(ColumnOn(line, 24)));
}

// IBM AS/400, members only:
// "MYPGM      *MEM"
void ParseAs400Line(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    const size_t member = line.find("*MEM");
    if (member != std::string_view::npos)
        AddFile(out, LastWord(line.substr(0, member)), std::nullopt);
}
// Ignored: every line without "*MEM" ("QSYS  77824 05/11/01 09:55:33 *FILE  MYFILE").

// IBM R1000:
// "TOOLS          DIRECTORY"
// "NOTES          FILE    1234  01/05/96"
void ParseR1000Line(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    const auto [name, after] = FirstWord(line);
    const std::string_view rest = SkipBlanks(after);
    if (Contains(rest, "DIRECTORY") || Contains(rest, "WORLD"))
        AddDirectory(out, name);
    else if (!Contains(rest, "SESSION"))
        AddFile(out, name, rest);
}
// Ignored: session objects ("S_1            SESSION").

// CDC Cyber, the name in columns 0-13, a digit at column 36 or 37:
// "   PROCFIL    INDIRECT   PUBLIC     12   96/01/05"
void ParseCyberLine(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    if (line.size() <= 40 || !(IsDigit(line[36]) || IsDigit(line[37])))
        return;
    AddFile(out, SkipBlanks(CutAt(line, 14)), std::nullopt);
}

// BULL CP6, the name from column 43:
// "    12  96-01-05 12:00  96-01-05 12:00     REPORT"
void ParseCp6Line(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    if (line.size() <= 44 || Contains(line, "t modified") || Contains(line, "s listed") || CharAt(line, 2) == ':')
        return;
    const std::string_view fromName = SkipBlanks(line.substr(43));
    AddFile(out, fromName.substr(0, fromName.find(' ')), line.substr(0, 43));
}
// Ignored: ". Last modified", "12 files listed", "  :ACCT" headers.

// BULL GCOS:
// " d  12  96/01/05  SUBCAT"
// " -  12  96/01/05  REPORT"
void ParseGcosLine(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    const std::string_view name = LastWord(line);
    const std::string_view before = Before(line, name);
    if (before.size() <= 3 || name.empty())
        return;
    if (before.starts_with(" d "))
        AddDirectory(out, name);
    else if (before.starts_with(" - "))
        AddFile(out, name, ColumnOn(before, 14));
}

// Tandem, the name in columns 0-9:
// "REPORT      101      1234 05-Jan-96 12:00 1,1   NUNU"
void ParseTandemLine(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    if (line.starts_with("File"))
        return;
    AddFile(out, TrimListingLine(CutAt(line, 10)), ColumnOn(line, 11));
}
// Ignored: "File         Code             EOF  Last Modification    Owner  RWEP".

// Stratus VOS, in sections:
// "Files: 2  Blocks: 4"
// "w        4  96-01-05 12:00:00  report.txt"
// "Dirs: 1"
// "m           96-01-05 12:00:00  tools"
// "Links: 1"
// "w  96-01-05 12:00:00  mylink  ->  target"
void ParseVosLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out)
{
    if (line.starts_with("Files:")) {
        state.vosSection = VosSection::Files;
        return;
    }
    if (line.starts_with("Dirs:")) {
        state.vosSection = VosSection::Directories;
        return;
    }
    if (line.starts_with("Links:")) {
        state.vosSection = VosSection::Links;
        return;
    }
    if (line.size() <= 20)
        return;
    std::string_view name = LastWord(line);
    std::string_view rest = name.size() == TrimListingLine(line).size() ? line : Before(line, name);
    switch (state.vosSection) {
    case VosSection::None:
        return;
    case VosSection::Files:
        AddFile(out, name, rest);
        return;
    case VosSection::Directories:
        AddDirectory(out, name);
        return;
    case VosSection::Links:
        // "mylink  ->  target": the entry is the link, not where it points.
        rest = TrimListingLine(rest);
        if (rest.size() >= 2 && rest[rest.size() - 2] == '-') {
            rest = TrimListingLine(rest.substr(0, rest.size() - 2));
            name = LastWord(rest);
            rest = Before(rest, name);
        }
        if (ctx.linksAsDirectories)
            AddDirectory(out, name);
        else
            AddFile(out, name, rest);
        return;
    }
}
