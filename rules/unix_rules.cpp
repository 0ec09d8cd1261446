// Rules for the UNIX-style servers: UNIX ls, NetWare, Windows NT and SI NT.
#include "rules/listing_rules.h"
#include "rules/rule_support.h"

using namespace rules;

namespace {

// Reads one listing line at a time into a directory or file entry. Each rule first finds the name,
// by field or column or else as the last word, and keeps it as a view into the line, so that
// Before() can give the text to its left, from which the info is made. No rule keeps state between
// lines. Links count as directories under ctx.linksAsDirectories in the UNIX and SI NT rules; a
// line without a name adds nothing.
bool StartsWithTotal(std::string_view line) { return StartsWithNoCase(line, "total"); }

std::string_view DropOneTrailingSlash(std::string_view name)
{
    if (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.remove_suffix(1);
    return name;
}

// "bin -> usr/bin" names the link itself.
std::string_view CutAtArrow(std::string_view name)
{
    const size_t arrow = name.find(" ->");
    return arrow == std::string_view::npos ? name : name.substr(0, arrow);
}

} // namespace

// "drwxr-xr-x   2 ftp      ftp          512 Jan  5 12:00 pub"
// "-rw-r--r--   1 ftp      ftp         1234 Jan  5 12:00 read me.txt"
// "lrwxrwxrwx   1 root     root           7 Jan  5  1994 bin -> usr/bin"
// "-rw-r--r--  1 owner  1234 Jan 05 12:00 name"   (short form: fewer than 9 fields)
void ParseUnixLine(std::string_view line, const ListingContext &ctx, ListingState &, std::vector<ListingEntry> &out)
{
    if (StartsWithTotal(line))
        return;
    const auto field9 = FieldAt(line, 9);
    // Nine fields make the full form. The short example above has eight, so its last word is the
    // name.
    const bool fullForm = field9 && !field9->empty();
    const std::string_view name = fullForm ? *field9 : LastWord(line);
    if (name.empty())
        return;
    const char first = line[0];
    if (first == 'd' || first == 'D' || (ctx.linksAsDirectories && (first == 'l' || first == 'L')) ||
        HasDirectoryMarker(line)) {
        AddDirectory(out, CutAtArrow(DropOneTrailingSlash(name)));
        return;
    }
    const std::string_view before = Before(line, name);
    if (!fullForm) {
        // The short form has no fixed size field, so the whole text goes in as info and the size
        // stays 0.
        AddFile(out, CutAtArrow(name), before, 0);
        return;
    }
    const auto sizeField = FieldAt(before, 5);
    const uint64_t size = sizeField && !sizeField->empty() ? NumberAt(*sizeField) : 0;
    // Field numbers count from 1: in the read me.txt example field 5 is the size 1234, 6 and 7 are
    // the date, and 8, given twice, holds the time or a year such as 1994.
    AddFile(out, CutAtArrow(name), FormatFieldInfo(before, InfoFields{8, 6, 7, 8, 5}, ctx), size);
}
// Ignored: "total 42".

// "- [RWCEAFMS] SUPERVISOR        1234 Jan 05 1996 3:11 pm report.txt"
// "d [RWCEAFMS] SUPERVISOR         512 Jan 05 1996 3:11 pm public"
void ParseNetWareLine(std::string_view line, const ListingContext &ctx, ListingState &, std::vector<ListingEntry> &out)
{
    if (StartsWithTotal(line))
        return;
    const auto field11 = FieldAt(line, 11);
    const std::string_view name = field11 && !field11->empty() ? *field11 : LastWord(line);
    if (name.empty())
        return;
    // The first character alone decides here; links get no special treatment.
    if (line[0] == 'd' || line[0] == 'D') {
        AddDirectory(out, name);
        return;
    }
    const auto sizeField = FieldAt(line, 5);
    const uint64_t size = sizeField ? NumberAt(*sizeField) : 0;
    const std::string_view before = Before(line, name);
    AddFile(out, name, FormatFieldInfo(before, InfoFields{8, 6, 7, 9, 5}, ctx), size);
}
// Ignored: "total 42".

// DOS layout:  "01-05-96  03:47PM                 1234 report.doc"
//              "12-31-95  12:10AM       <DIR>          tmp"
// UNIX layout: "-rwxrwxrwx   1 owner    group          1803128 Jul 10 10:18 ls-lR.Z"
void ParseWindowsNtLine(std::string_view line, const ListingContext &ctx, ListingState &,
                        std::vector<ListingEntry> &out)
{
    if (line.empty())
        return;
    const bool unixLayout = line[0] == 'd' || line[0] == '-';
    const size_t nameColumn = unixLayout ? 59 : 39;
    // In the DOS layout report.doc starts at column 39. A column keeps blanks inside the name; a
    // line too short for it falls back to its last word.
    const std::string_view name = line.size() >= nameColumn ? ColumnOn(line, nameColumn) : LastWord(line);
    if (name.empty())
        return;
    if (HasDirectoryMarker(line) || line[0] == 'd') {
        AddDirectory(out, name);
        return;
    }
    const std::string_view before = Before(line, name);
    // With 35 characters or fewer before the name no size is read and it stays 0. In the DOS
    // example the text from column 24 on holds blanks and 1234.
    const uint64_t size = before.size() > 35 ? NumberAt(ColumnOn(before, unixLayout ? 30 : 24)) : 0;
    AddFile(out, name, FormatColumnInfo(before, unixLayout, ctx.today), size);
}

// "drwxr-xr-x   1 owner  group     0 Jan  5 12:00 pub"
// "lrwxrwxrwx   1 owner  group     7 Jan  5 12:00 bin -> usr/bin"
void ParseSiNtLine(std::string_view line, const ListingContext &ctx, ListingState &, std::vector<ListingEntry> &out)
{
    std::string_view name = LastWord(line);
    std::string_view before = Before(line, name);
    if (before.size() <= 3 || name.empty())
        return;
    const char first = line[0];
    if (first == 'd' || first == 'D' || (ctx.linksAsDirectories && first == 'l') || HasDirectoryMarker(before)) {
        name = DropOneTrailingSlash(name);
        // For a link the last word was the target; the link's own name is the last word before the
        // arrow.
        const size_t arrow = before.find(" ->");
        if (arrow != std::string_view::npos)
            name = LastWord(before.substr(0, arrow));
        AddDirectory(out, name);
        return;
    }
    if (!ctx.linksAsDirectories && first == 'l') {
        const size_t arrow = before.find(" ->");
        if (arrow != std::string_view::npos) {
            const std::string_view link = before.substr(0, arrow);
            name = LastWord(link);
            // Measured again, so that the info ends before "bin" and leaves out both the link's
            // name and the arrow.
            before = Before(link, name);
        }
    }
    AddFile(out, name, before, 0);
}
