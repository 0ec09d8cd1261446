// How long the listing rules take over a generated UNIX listing of 10,000 and
// 100,000 lines, read from a file as a remote listing is.
//
// This measures the rules alone; filling the remote list boxes (the list model
// and the offscreen Qt list) is added here once ParseRemoteListing exists.
// Time should grow linearly: the 100k figure about ten times the 10k one.
// Last line: listing_100k_ms=N
#include "listing/rules/listing_rules.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string Padded(const std::string &text, size_t width, char fill = ' ')
{
    return text.size() >= width ? text : std::string(width - text.size(), fill) + text;
}

// A mix like a real server's: files with times and years, directories, links.
std::string GenerateUnixListing(size_t lines)
{
    std::string text = "total " + std::to_string(lines * 4) + "\r\n";
    for (size_t i = 0; i < lines; ++i) {
        const std::string date = std::string(kMonths[i % 12]) + " " + Padded(std::to_string(1 + i % 28), 2) + " ";
        const std::string time = Padded(std::to_string(i % 24), 2, '0') + ":" + Padded(std::to_string(i % 60), 2, '0');
        if (i % 10 == 0)
            text += "drwxr-xr-x    2 1000     1000         4096 " + date + time + " dir" + std::to_string(i);
        else if (i % 25 == 0)
            text += "lrwxrwxrwx    1 1000     1000           11 " + date + " 2019 link" + std::to_string(i) + " -> target";
        else
            text += "-rw-r--r--    1 1000     1000     " + Padded(std::to_string(i * 7919), 12) + " " + date + time +
                    " file number " + std::to_string(i) + ".dat";
        text += "\r\n";
    }
    return text;
}

// Milliseconds to parse the listing file, best of three runs.
double ParseMilliseconds(const std::string &path, size_t expectEntries)
{
    ListingContext ctx;
    ctx.hostType = 6010;
    ctx.today = {2026, 3};
    double best = 1e18;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<ListingEntry> entries;
        ParseListingFile(path, ctx, entries);
        const auto end = std::chrono::steady_clock::now();
        if (entries.size() != expectEntries)
            std::fprintf(stderr, "unexpected entry count %zu (want %zu)\n", entries.size(), expectEntries);
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

double Measure(size_t lines)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("listing_bench_" + std::to_string(getpid()) + "_" + std::to_string(lines) + ".txt");
    {
        std::ofstream out(path, std::ios::binary);
        out << GenerateUnixListing(lines);
    }
    const double ms = ParseMilliseconds(path.string(), lines + 1);
    std::filesystem::remove(path);
    return ms;
}

} // namespace

int main()
{
    const double small = Measure(10000);
    const double large = Measure(100000);
    std::printf("listing_10k_ms=%.1f\n", small);
    std::printf("listing_100k_over_10k=%.1f\n", small > 0 ? large / small : 0.0);
    std::printf("listing_100k_ms=%.0f\n", large);
    return 0;
}
