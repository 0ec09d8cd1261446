// From host type to rule, and from a whole listing to its entries.
#include "rules/listing_rules.h"
#include "rules/rule_support.h"

#include <array>
#include <fstream>
#include <istream>

namespace rules {

SplitWord FirstWord(std::string_view line)
{
    const size_t cut = line.find_first_of(" \t");
    if (cut == std::string_view::npos)
        return {line, line.substr(line.size())};
    return {line.substr(0, cut), line.substr(cut + 1)};
}

namespace {

bool Refused(std::string_view name) { return name.empty() || name == "." || name == ".."; }

} // namespace

void AddDirectory(std::vector<ListingEntry> &out, std::string_view name)
{
    name = TrimListingLine(name);
    if (Refused(name))
        return;
    ListingEntry e;
    e.kind = ListingEntryKind::Directory;
    e.name = std::string(name);
    out.push_back(std::move(e));
}

void AddFile(std::vector<ListingEntry> &out, std::string_view name, std::optional<std::string_view> info,
             uint64_t size)
{
    name = TrimListingLine(name);
    if (Refused(name))
        return;
    ListingEntry e;
    e.kind = ListingEntryKind::File;
    e.name = std::string(name);
    if (info)
        e.info = std::string(*info);
    e.size = size;
    out.push_back(std::move(e));
}

} // namespace rules

ListingEntry ParentDirectoryEntry()
{
    ListingEntry up;
    up.kind = ListingEntryKind::Directory;
    up.name = "..";
    return up;
}

namespace {

// Indexed by host type code minus 6000.
constexpr std::array<ListingRule, kLastHostType - kFirstHostType + 1> kRuleTable = {
    ParseUnixLine,            // 6000 Automatic detect
    ParseDirectoryMarkerLine, // 6001 Chameleon
    ParsePcTcpLine,           // 6002 FTP PC/TCP
    ParsePcTcpLine,           // 6003 IBM PC TCP/IP
    ParseVmLine,              // 6004 IBM VM
    ParseTwoColumnLine,       // 6005 KA9Q/NOS
    ParseDirectoryMarkerLine, // 6006 NCSA/CUTCP
    ParseSiNtLine,            // 6007 SI NT FTPD
    ParseDirectoryMarkerLine, // 6008 Super TCP
    ParseUnixLine,            // 6009 Unisys 5000 (EXOS)
    ParseUnixLine,            // 6010 UNIX (standard)
    ParseVmsLine,             // 6011 VMS MultiNet
    ParseVmsLine,             // 6012 VMS UCX
    ParseSlashSuffixLine,     // 6013 WinQVT/Net
    ParseSlashSuffixLine,     // 6014 MAC NCSA
    ParseColumn54Line,        // 6015 Tessivane FTPing
    ParseWindowsNtLine,       // 6016 Microsoft NT
    ParseAs400Line,           // 6017 IBM AS/400
    ParseMvsLine,             // 6018 IBM MVS
    ParseVmsLine,             // 6019 PDP11 RSX11M
    ParseUnixLine,            // 6020 Sun Solaris
    ParseOs9Line,             // 6021 OS/9
    ParseFixed83Line,         // 6022 Quorvath
    ParseGcosLine,            // 6023 BULL GCOS
    ParseMvsKnetLine,         // 6024 IBM MVS/KNET
    ParsePcTcpLine,           // 6025 Amiga
    ParseCyberLine,           // 6026 CDC Cyber
    ParseR1000Line,           // 6027 IBM R1000
    ParseCp6Line,             // 6028 BULL CP6
    ParseSpartacusLine,       // 6029 IBM Spartacus KNET
    ParseTandemLine,          // 6030 Tandem
    ParseVosLine,             // 6031 Stratus VOS
    ParseDirectoryMarkerLine, // 6032 HP/3000
    ParseUnixLine,            // 6033 SkyNet
    ParseUnixLine,            // 6034 WFTPD
    ParseNetWareLine,         // 6035 NetWare v4
    ParseFixed83Line,         // 6036 PCNFS-Pro
    ParseDirectoryMarkerLine, // 6037 TGV MultiNet
};

// What a C string of the line would hold: a NUL byte ends it.
std::string_view UpToNul(std::string_view line)
{
    const size_t nul = line.find('\0');
    return nul == std::string_view::npos ? line : line.substr(0, nul);
}

void StartListing(const ListingContext &ctx, std::vector<ListingEntry> &out)
{
    // Every listing offers the way up; RSX directories have no parent to go to.
    if (ctx.hostType != kHostPdp11Rsx11m)
        out.push_back(ParentDirectoryEntry());
}

} // namespace

ListingRule ListingRuleFor(uint32_t hostType)
{
    if (hostType < kFirstHostType || hostType > kLastHostType)
        return nullptr;
    return kRuleTable[hostType - kFirstHostType];
}

void ParseListingLine(std::string_view rawLine, const ListingContext &ctx, ListingState &state,
                      std::vector<ListingEntry> &out)
{
    const ListingRule rule = ListingRuleFor(ctx.hostType);
    if (rule)
        rule(TrimListingLine(UpToNul(rawLine)), ctx, state, out);
}

std::vector<ListingEntry> ParseListingText(std::string_view text, const ListingContext &ctx)
{
    std::vector<ListingEntry> out;
    StartListing(ctx, out);
    ListingState state;
    while (!text.empty()) {
        const size_t length = NextListingLineLength(text, true);
        ParseListingLine(text.substr(0, length), ctx, state, out);
        text.remove_prefix(length);
    }
    return out;
}

void ParseListingStream(std::istream &in, const ListingContext &ctx, std::vector<ListingEntry> &out,
                        size_t blockSize)
{
    StartListing(ctx, out);
    ListingState state;
    if (blockSize < kListingLineBuffer)
        blockSize = kListingLineBuffer;
    std::string pending;
    std::string block(blockSize, '\0');
    bool atEnd = false;
    while (!atEnd) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<size_t>(in.gcount());
        atEnd = got < block.size();
        pending.append(block, 0, got);
        std::string_view rest = pending;
        while (!rest.empty()) {
            const size_t length = NextListingLineLength(rest, atEnd);
            if (length == 0)
                break;
            ParseListingLine(rest.substr(0, length), ctx, state, out);
            rest.remove_prefix(length);
        }
        // Only the start of an unfinished line stays behind, never more than a line buffer.
        pending.erase(0, pending.size() - rest.size());
    }
}

bool ParseListingFile(const std::string &path, const ListingContext &ctx, std::vector<ListingEntry> &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        StartListing(ctx, out);
        return false;
    }
    ParseListingStream(in, ctx, out);
    return true;
}
