#pragma once
// Listing rules: every line of a remote directory listing becomes a directory
// entry, a file entry or nothing, by the rules of the server's host type.
//
// Everything here is a pure function over the standard library: a line and a
// small context in, entries out. The remote list boxes are filled by the
// caller (ParseRemoteListing), which feeds them the entries in the order given
// here; listing-dump and the fuzz target call the very same code.
#include "rules/host_type_codes.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- What the rules give ----

enum class ListingEntryKind { Directory, File };

struct ListingEntry {
    ListingEntryKind kind = ListingEntryKind::File;
    std::string name;                // never empty and no trailing blanks (but from MLSD: as
                                     // sent); "." and ".." only as the ".." a listing starts with
    std::optional<std::string> info; // files only; absent when the rule gives none
    uint64_t size = 0;               // bytes, 0 when the rule gives none (64-bit: listings of
                                     // files above 4 GiB are common today)

    // Facts only a machine listing (MLSD) states; the other rules leave them unset.
    bool sizeExact = false;          // size is the server's own count of bytes, 0 included
    std::optional<int64_t> modified; // last change, seconds since 1970-01-01 00:00 UTC
    std::string unique;              // the server's id of the file, empty when none
    std::string perm;                // what the server lets us do with it ("radfw..."), as sent
};

// The ".." directory a whole listing starts with.
ListingEntry ParentDirectoryEntry();

// ---- What the rules read ----

// The date the year rule compares a listing's month with. Always passed in:
// a rule that read the clock itself would give other entries on another day.
struct ListingDate {
    unsigned year = 1970; // full year, e.g. 2026
    unsigned month = 1;   // 1-12
};
ListingDate TodayForListings(); // the local date now, for callers

// Stratus VOS listings come in sections; the header lines switch between them.
enum class VosSection { None, Files, Directories, Links };

// State carried from one line of a listing to the next (only VOS needs any).
struct ListingState {
    VosSection vosSection = VosSection::None;
};
void ResetListingState(ListingState &state); // before each new listing (PrepareListingFile)

struct ListingContext {
    uint32_t hostType = kHostAutoDetect; // HostType code 6000..6037
    std::string currentRemoteDir; // from the last PWD reply; prefix dropped by VMS, RSX and VM
    std::string userId;           // of the current profile; prefix dropped by MVS/KNET
    bool linksAsDirectories = true;
    ListingDate today;
};

// ---- Line buffer ----

// A listing is read through a 180-byte line buffer: at most 179 bytes make one
// line, and a longer line is handled as several consecutive lines.
inline constexpr size_t kListingLineBuffer = 180;

// Length of the next line at the front of data, its line feed included, as the
// line buffer reads it. Returns 0 when data holds no complete line yet and more
// may come (atEnd false). A cut never splits a UTF-8 character: a long line
// whose 180th byte continues a character ends before that character.
size_t NextListingLineLength(std::string_view data, bool atEnd);

// Drops trailing blanks, tabs, CR and LF.
std::string_view TrimListingLine(std::string_view line);

// ---- Field helpers ----

// Fields are runs of non-blanks separated by runs of blanks (tabs do not
// separate); field 1 starts at the first character, so a line that begins with
// a blank has an empty field 1. Returns field n (from 1) running to the end of
// the line, or nothing when the line has fewer fields.
std::optional<std::string_view> FieldAt(std::string_view line, unsigned n);

// The text after the last blank of the trimmed line, or after its last tab
// when it has no blank, or the whole trimmed line.
std::string_view LastWord(std::string_view line);

// Skips leading blanks and reads a decimal number; 0 when there is none.
// A number too large for 64 bits reads as the largest value.
uint64_t NumberAt(std::string_view text);

// " DIR ", " dir ", " Dir ", "<DIR>", "<DIRECTORY>" or "<dir>" anywhere in the line.
bool HasDirectoryMarker(std::string_view line);

// "Jan".."Dec" compared without regard to case on the first three characters: 1-12, else 0.
unsigned MonthNumber(std::string_view text);
extern const char *const kMonthNames[12];

// "%02u%02u%02u %02u:%02u %10lu": YYMMDD HH:MM and the size in a 10-digit column.
// year is years since 1900 (126 for 2026).
std::string NormalisedInfo(uint64_t year, uint64_t month, uint64_t day, uint64_t hour, uint64_t minute,
                           uint64_t size);

struct InfoFields {
    unsigned year, month, day, time, size; // field numbers for FieldAt
};
// NormalisedInfo from the fields of a line; the NetWare type reads its own year and "pm".
std::string FormatFieldInfo(std::string_view line, const InfoFields &fields, const ListingContext &ctx);

// NormalisedInfo from the fixed columns of a Windows NT line (DOS or UNIX layout).
std::string FormatColumnInfo(std::string_view line, bool unixLayout, const ListingDate &today);

// Tabs become blanks, runs of blanks one blank, and every "-" goes.
std::string SqueezedText(std::string_view text);

// Trims trailing blanks, tabs, CR and LF, skips leading blanks, and removes
// every blank inside; for host type 6029 each run of blanks becomes one blank
// instead. Shared by the VM rules and the local file names.
std::string RemoveBlanks(std::string_view name, uint32_t hostType);

// ---- The rules ----
//
// Each rule takes one trimmed line (at most 179 bytes from a listing, but any
// length works) and appends what it makes of it to out: nothing, one entry or,
// for KA9Q, two.
using ListingRule = void (*)(std::string_view line, const ListingContext &ctx, ListingState &state,
                             std::vector<ListingEntry> &out);

void ParseUnixLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseNetWareLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseWindowsNtLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseSiNtLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseDirectoryMarkerLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseSlashSuffixLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParsePcTcpLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseTwoColumnLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseFixed83Line(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseOs9Line(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseColumn54Line(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseVmsLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseVmLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseMvsLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseMvsKnetLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseSpartacusLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseAs400Line(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseR1000Line(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseCyberLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseCp6Line(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseGcosLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseTandemLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);
void ParseVosLine(std::string_view line, const ListingContext &ctx, ListingState &state, std::vector<ListingEntry> &out);

// ---- Dispatch ----

// The rule of a host type; nullptr for a code outside 6000..6037.
ListingRule ListingRuleFor(uint32_t hostType);

// Trims one raw line and applies the rule of ctx.hostType (nothing for an unknown type).
void ParseListingLine(std::string_view rawLine, const ListingContext &ctx, ListingState &state,
                      std::vector<ListingEntry> &out);

// A whole listing, in the order ParseRemoteListing adds the entries: first the
// ".." directory (except for type 6019), then each line's entries. Each listing
// starts with no VOS section, whoever parsed before.
std::vector<ListingEntry> ParseListingText(std::string_view text, const ListingContext &ctx);
void ParseListingStream(std::istream &in, const ListingContext &ctx, std::vector<ListingEntry> &out,
                        size_t blockSize = 65536);
// False when the file cannot be opened for reading (out then holds only "..").
bool ParseListingFile(const std::string &path, const ListingContext &ctx, std::vector<ListingEntry> &out);

// ---- Machine listings (MLSD, RFC 3659) ----
//
// Chosen by the caller when the server offers them, whatever the host type: the
// facts are the same on every server. A line is "fact=value;fact=value; name";
// the name is everything after the first blank and may itself hold blanks and
// ";". The name's bytes are kept as sent, trailing blanks included (only the
// CR of the line end goes), since the commands that use it must send them back
// unchanged. Names with "/" or "\" are kept, as the other rules keep them; the
// recursive transfers refuse them where they would leave the chosen directory.

// Lines longer than this (a hostile or broken server) are skipped whole. A real
// line is a path and a few facts: far below.
inline constexpr size_t kMlsdLineMax = 65536;

// The time-val of the "modify" fact and of an MDTM reply: "YYYYMMDDHHMMSS" and
// an optional "." with 1 to 9 digits of a second, always UTC. Seconds since
// 1970-01-01 00:00 UTC (the fraction dropped); nothing for any other text or a
// date or time out of range (month 13, 30 February, hour 24, second 61).
std::optional<int64_t> ParseFactTime(std::string_view text);

// The "size" fact and the SIZE reply's number: decimal digits only, within 64
// bits; nothing for a sign, a blank, any other character or an empty text.
std::optional<uint64_t> ParseFactSize(std::string_view text);

// One line, its line end already gone (a trailing CR still is taken off).
// Appends one entry, or nothing for "cdir"/"pdir", ".", "..", a line with no
// blank after the facts, an empty name or one with a NUL byte. Types: "dir"
// is a directory; a link ("OS.unix=slink:...", "OS.unix=symlink") a directory
// when ctx.linksAsDirectories, else a file; "file", a missing type and any
// other type a file. Fact names and the type are read without regard to case;
// unknown facts are ignored, as is a fact whose value does not read.
void ParseMlsdLine(std::string_view line, const ListingContext &ctx, std::vector<ListingEntry> &out);

// A whole listing, as ParseListingText gives it: first ".." then each line's
// entry. Lines end at LF, any length up to kMlsdLineMax.
std::vector<ListingEntry> ParseMlsdText(std::string_view text, const ListingContext &ctx);
void ParseMlsdStream(std::istream &in, const ListingContext &ctx, std::vector<ListingEntry> &out,
                     size_t blockSize = 65536);
// False when the file cannot be opened for reading (out then holds only "..").
bool ParseMlsdFile(const std::string &path, const ListingContext &ctx, std::vector<ListingEntry> &out);
