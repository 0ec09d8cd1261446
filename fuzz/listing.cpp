// Arbitrary bytes as a listing, read under every host type and as a machine
// listing (MLSD).
//
// Input layout, so that a saved input reproduces exactly:
//   line 1: the remote directory
//   line 2: userId
//   rest:   the listing
// The links setting and the current date come from the listing's bytes.
//
// Seed corpus: fuzz/corpus/listing/. Run, for example:
//   build-fuzz/fuzz_listing -max_total_time=300 fuzz/corpus/listing
#include "rules/listing_rules.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

namespace {

std::string_view TakeLine(std::string_view &data)
{
    const size_t feed = data.find('\n');
    const std::string_view line = data.substr(0, feed);
    data.remove_prefix(feed == std::string_view::npos ? data.size() : feed + 1);
    return line.substr(0, 250);
}

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// What the list boxes are promised: ".." first (except RSX), then names that
// are not empty, not "." or "..", and from one line buffer at most.
void CheckEntries(const std::vector<ListingEntry> &entries, uint32_t type)
{
    size_t first = 0;
    if (type != kHostPdp11Rsx11m) {
        Require(!entries.empty() && entries[0].name == ".." && entries[0].kind == ListingEntryKind::Directory);
        first = 1;
    }
    for (size_t i = first; i < entries.size(); ++i) {
        const ListingEntry &e = entries[i];
        Require(!e.name.empty() && e.name != "." && e.name != "..");
        Require(e.name.back() != ' ' && e.name.back() != '\t');
        Require(e.name.size() <= kListingLineBuffer - 1 + 3); // RSX adds "[,]"
        Require(e.name.find('\n') == std::string::npos && e.name.find('\0') == std::string::npos);
        Require(e.kind == ListingEntryKind::File || (!e.info && e.size == 0));
    }
}

// The machine listing's promise: ".." first, then names that are not empty,
// not "." or "..", hold no NUL or LF and come from one bounded line; only
// files have a size or info.
void CheckMlsdEntries(const std::vector<ListingEntry> &entries)
{
    Require(!entries.empty() && entries[0].name == ".." && entries[0].kind == ListingEntryKind::Directory);
    for (size_t i = 1; i < entries.size(); ++i) {
        const ListingEntry &e = entries[i];
        Require(!e.name.empty() && e.name != "." && e.name != "..");
        Require(e.name.size() < kMlsdLineMax);
        Require(e.name.find('\n') == std::string::npos && e.name.find('\0') == std::string::npos);
        Require(e.kind == ListingEntryKind::File || (!e.info && e.size == 0 && !e.sizeExact));
        Require(e.sizeExact || e.size == 0);
    }
}

bool SameEntries(const std::vector<ListingEntry> &a, const std::vector<ListingEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].name != b[i].name || a[i].info != b[i].info || a[i].size != b[i].size ||
            a[i].sizeExact != b[i].sizeExact || a[i].modified != b[i].modified || a[i].unique != b[i].unique ||
            a[i].perm != b[i].perm)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    ListingContext ctx;
    ctx.currentRemoteDir = TakeLine(input);
    ctx.userId = TakeLine(input);
    unsigned sum = 0;
    for (char c : input)
        sum += static_cast<unsigned char>(c);
    ctx.linksAsDirectories = (sum & 1) != 0;
    ctx.today = {1990 + sum % 60, 1 + sum % 12};
    const size_t blockSize = 1 + sum % 400;

    // One past the last type: an unknown code must still give a sound listing.
    for (uint32_t type = kFirstHostType; type <= kLastHostType + 1; ++type) {
        ctx.hostType = type;
        const std::vector<ListingEntry> entries = ParseListingText(input, ctx);
        CheckEntries(entries, type);

        // Reading in blocks, as from a file, must give the same entries.
        std::istringstream in{std::string(input)};
        std::vector<ListingEntry> streamed;
        ParseListingStream(in, ctx, streamed, blockSize);
        Require(SameEntries(entries, streamed));
    }

    // The same bytes as a machine listing, whole and in blocks.
    const std::vector<ListingEntry> mlsd = ParseMlsdText(input, ctx);
    CheckMlsdEntries(mlsd);
    std::istringstream in{std::string(input)};
    std::vector<ListingEntry> streamed;
    ParseMlsdStream(in, ctx, streamed, blockSize);
    Require(SameEntries(mlsd, streamed));
    // A time that reads lies within the years four digits can write.
    if (const auto t = ParseFactTime(input.substr(0, 14)))
        Require(*t >= -62167219200 && *t <= 253402300800); // year 0000 to the end of 9999
    return 0;
}
