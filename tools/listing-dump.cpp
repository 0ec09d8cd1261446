// listing-dump: shows what the listing rules make of a saved listing file.
// When a user reports a listing that shows wrongly, this is how we see what
// the rules did with each line.
//
//   listing-dump TYPE FILE [--cwd DIR] [--user ID] [--links 0|1] [--now YYYY-MM]
//
// One entry per line, in the order the remote lists receive them:
//   D<TAB>name
//   F<TAB>name<TAB>size<TAB>info
#include "rules/listing_rules.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char *kUsage =
    "usage: listing-dump TYPE FILE [--cwd DIR] [--user ID] [--links 0|1] [--now YYYY-MM]\n"
    "  TYPE is a host type code from 6000 to 6037 (6010: UNIX)\n";

// Returns the exit status, so main can end with "return UsageError(...)". Status 2 marks a wrong
// command line, 1 a file or output that failed.
int UsageError(const std::string &reason)
{
    std::fprintf(stderr, "listing-dump: %s\n%s", reason.c_str(), kUsage);
    return 2;
}

// Digits only, within [low, high].
bool ReadNumber(std::string_view text, unsigned low, unsigned high, unsigned &value)
{
    // Nine digits at most keep n below 1,000,000,000, so the sum can't overflow a 32-bit unsigned.
    if (text.empty() || text.size() > 9)
        return false;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n < low || n > high)
        return false;
    // Written only on success: a rejected text leaves the caller's value as it was.
    value = n;
    return true;
}

// "2026-03" has its dash at index 4, giving year 2026 and month 3; "2026-13" fails on the month.
// The year is stored before the month is checked, so after a failure the date may be half changed
// and must not be used.
bool ReadYearMonth(std::string_view text, ListingDate &date)
{
    const size_t dash = text.find('-');
    if (dash != 4)
        return false;
    return ReadNumber(text.substr(0, 4), 1900, 9999, date.year) && ReadNumber(text.substr(5), 1, 12, date.month);
}

void PrintEntry(const ListingEntry &e)
{
    std::string line;
    if (e.kind == ListingEntryKind::Directory) {
        line = "D\t" + e.name;
    } else {
        // A missing info leaves the last field empty but keeps its tab, so file lines have the
        // same number of columns.
        line = "F\t" + e.name + "\t" + std::to_string(e.size) + "\t" + e.info.value_or("");
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() < 2)
        return UsageError("a host type and a listing file are needed");

    ListingContext ctx;
    if (!ReadNumber(args[0], kFirstHostType, kLastHostType, ctx.hostType))
        return UsageError("unknown host type '" + std::string(args[0]) + "'");
    const std::string file(args[1]);
    // Set before the options are read, so that --now can replace it.
    ctx.today = TodayForListings();

    // Options come in pairs of name and value, hence the step of 2; a name at the very end has no
    // value and is refused.
    for (size_t i = 2; i < args.size(); i += 2) {
        const std::string_view option = args[i];
        if (i + 1 >= args.size())
            return UsageError("option " + std::string(option) + " needs a value");
        const std::string_view value = args[i + 1];
        if (option == "--cwd") {
            ctx.currentRemoteDir = value;
        } else if (option == "--user") {
            ctx.userId = value;
        } else if (option == "--links") {
            if (value != "0" && value != "1")
                return UsageError("--links takes 0 or 1");
            ctx.linksAsDirectories = value == "1";
        } else if (option == "--now") {
            if (!ReadYearMonth(value, ctx.today))
                return UsageError("--now takes YYYY-MM, e.g. 2026-03");
        } else {
            return UsageError("unknown option '" + std::string(option) + "'");
        }
    }

    std::vector<ListingEntry> entries;
    if (!ParseListingFile(file, ctx, entries)) {
        std::fprintf(stderr, "listing-dump: couldn't open %s for read.\n", file.c_str());
        return 1;
    }
    for (const ListingEntry &e : entries)
        PrintEntry(e);
    // Output is buffered, so a full disk may show only at this flush; it then turns the exit
    // status into 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
