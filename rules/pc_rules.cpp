// Rules for PC and small-system servers: DOS-like or column-based listings.
// None of them gives a size; the info text is a piece of the line.
#include "rules/listing_rules.h"
#include "rules/rule_support.h"

using namespace rules;

namespace {

std::string_view UpToBlank(std::string_view text) { return text.substr(0, text.find(' ')); }

// A trailing slash or backslash marks a directory.
void AddSlashMarked(std::vector<ListingEntry> &out, std::string_view name, std::optional<std::string_view> info)
{
    if (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        AddDirectory(out, name.substr(0, name.size() - 1));
    else
        AddFile(out, name, info);
}

} // namespace

// Chameleon, NCSA/CUTCP, Super TCP, HP/3000, TGV MultiNet:
// "PUB          <DIR>     01-05-96"
// "README.TXT    1234  01-05-96"
void ParseDirectoryMarkerLine(std::string_view line, const ListingContext &, ListingState &,
                              std::vector<ListingEntry> &out)
{
    const size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    if (HasDirectoryMarker(line)) {
        AddDirectory(out, word);
        return;
    }
    if (line.starts_with("Files match") || line.starts_with("Directories match"))
        return;
    // The info starts at column 14 whatever the name's length; only a name
    // running past column 14 shortens it, to the rest of the name.
    std::string_view info = ColumnOn(line, 14);
    if (blank != std::string_view::npos && blank >= 14)
        info = info.substr(0, blank - 14);
    AddFile(out, word, info);
}
// Ignored: "Files match *.*", "Directories match *.*".

// WinQVT/Net: "tools/ 1024"   MAC NCSA: "My Folder/", "Read Me"
void ParseSlashSuffixLine(std::string_view line, const ListingContext &ctx, ListingState &,
                          std::vector<ListingEntry> &out)
{
    if (ctx.hostType == 6013)
        line = UpToBlank(line); // the Mac keeps blanks inside names
    AddSlashMarked(out, line, std::nullopt);
}

// FTP PC/TCP, IBM PC TCP/IP, Amiga:
// "  1234   5-24-95   10:12   REPORT.TXT"
// "        <DIR>    5-24-95   10:12   SRC"
void ParsePcTcpLine(std::string_view line, const ListingContext &ctx, ListingState &, std::vector<ListingEntry> &out)
{
    if (ctx.hostType == 6002)
        line = CutAt(line, 30);
    if (StartsWithNoCase(line, "Dirs:"))
        return;
    const std::string_view name = LastWord(line);
    if (name.empty())
        return;
    if (HasDirectoryMarker(line) || line.starts_with("drwx") || line.starts_with("dr-")) {
        AddDirectory(out, name);
        return;
    }
    AddFile(out, name, SqueezedText(Before(line, name)));
}
// Ignored: "Dirs: 3  Files: 12".

// KA9Q/NOS, two entries a line:
// "autoexec.bat     123 12:00  1/05/96 config.sys       456 12:00  1/05/96"
// "src/                 12:00  1/05/96 README           789 12:00  1/05/96"
void ParseTwoColumnLine(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    if (Contains(line, "Disk size"))
        return;
    if (line.size() > 41) {
        const std::string_view right = TrimListingLine(line.substr(41, 13));
        const std::string_view rightInfo = ColumnOn(line, 55);
        line = CutAt(line, 40);
        if (!right.empty())
            AddSlashMarked(out, right, rightInfo);
    }
    if (line.size() > 12) {
        const std::string_view left = TrimListingLine(line.substr(0, 13));
        if (!left.empty())
            AddSlashMarked(out, left, ColumnOn(line, 14));
    }
}
// Ignored: "Disk size 20M, 2M free".

// Quorvath, PCNFS-Pro, name in columns 0-7 and extension in 9-11:
// "AUTOEXEC BAT      123  1-05-96  12:00"
// "CONFIG   SYS      456  1-05-96  12:00"
// "DOS          <DIR>     1-05-96  12:00"
void ParseFixed83Line(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    if (line.size() <= 13 || line[0] == ' ' || line[0] == '.')
        return;
    std::string name;
    if (line[9] == ' ') {
        name = line.substr(0, 12);
    } else if (line[7] != ' ') {
        name = line.substr(0, 12);
        name[8] = '.';
    } else {
        name = std::string(UpToBlank(line.substr(0, 8))) + "." + std::string(UpToBlank(line.substr(9, 3)));
    }
    if (HasDirectoryMarker(ColumnOn(line, 13)))
        AddDirectory(out, name);
    else
        AddFile(out, name, ColumnOn(line, 14));
}
// Ignored: ".            <DIR>", "..           <DIR>", and short summary lines.

// OS/9:
// "   0.0     96/01/05 1200 d-ewrewr      A      1234 CMDS"
void ParseOs9Line(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    if (Contains(line, "Directory") || Contains(line, "Owner") || CharAt(line, 1) == '-')
        return;
    const std::string_view name = LastWord(line);
    const std::string_view before = Before(line, name);
    if (CharAt(before, 26) == 'd')
        AddDirectory(out, name);
    else
        AddFile(out, name, ColumnOn(before, 10));
}
// Ignored: "Directory of . 12:00:00", "Owner  Last modified ...", "-----  ------------- ...".

// Tessivane FTPing, the name from column 54:
// "drwxr-xr-x  1 owner    group       512  Jan 05 1996 12:00 pub"
void ParseColumn54Line(std::string_view line, const ListingContext &, ListingState &, std::vector<ListingEntry> &out)
{
    if (line.size() <= 54)
        return;
    if (line[0] == 'd')
        AddDirectory(out, ColumnOn(line, 54));
    else if (line[0] == '-')
        AddFile(out, ColumnOn(line, 54), std::nullopt);
}
