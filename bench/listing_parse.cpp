// How long a generated UNIX listing of 10,000 and 100,000 lines takes, read
// from a file as a remote listing is: the rules alone, and the whole of
// ParseRemoteListing filling the remote lists (the window layer's list model
// and the offscreen Qt list behind it).
// Time should grow linearly: the 100k figure about ten times the 10k one.
// A machine listing (MLSD) of 100,000 lines is timed through its own rule.
// Last line: listing_100k_ms=N (the lists filled)
#include "config/settings.h"
#include "listing/remote_listing.h"
#include "rules/listing_rules.h"
#include "platform/ui/window.h"
#include "dialogs/dialog_helpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include "engine/session.h"

// The one session this benchmark works with.
Session benchSession;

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

// What a server offering MLSD sends for the same kind of tree: facts first,
// then names with blanks and the odd ";".
std::string GenerateMlsdListing(size_t lines)
{
    std::string text = "type=cdir;sizd=4096;modify=20260305120000;perm=flcdmpe; .\r\n"
                       "type=pdir;sizd=4096;modify=20260305120000;perm=flcdmpe; ..\r\n";
    for (size_t i = 0; i < lines; ++i) {
        const std::string modify = "modify=20" + Padded(std::to_string(i % 26), 2, '0') +
                                   Padded(std::to_string(1 + i % 12), 2, '0') + Padded(std::to_string(1 + i % 28), 2, '0') +
                                   Padded(std::to_string(i % 24), 2, '0') + Padded(std::to_string(i % 60), 2, '0') + "00;";
        if (i % 10 == 0)
            text += "type=dir;sizd=4096;" + modify + "perm=flcdmpe;unix.mode=0755;unique=803g" + std::to_string(i) +
                    "; dir" + std::to_string(i);
        else
            text += "type=file;size=" + std::to_string(i * 7919) + ";" + modify +
                    "perm=adfrw;unix.mode=0644;unix.uid=1000;unix.gid=1000;unique=803g" + std::to_string(i) +
                    "; file number " + std::to_string(i) + ";v1.dat";
        text += "\r\n";
    }
    return text;
}

// The listing in a temporary file, as a remote listing is kept.
std::filesystem::path WriteListing(const std::string &kind, size_t lines, const std::string &text)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("listing_bench_" + kind + std::to_string(getpid()) + "_" + std::to_string(lines) + ".txt");
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path;
}

// Milliseconds to parse the listing file, best of three runs: by the UNIX
// rule, or as a machine listing.
double ParseMilliseconds(const std::string &path, size_t expectEntries, bool machineListing = false)
{
    ListingContext ctx;
    ctx.hostType = 6010;
    ctx.today = {2026, 3};
    double best = 1e18;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<ListingEntry> entries;
        if (machineListing)
            ParseMlsdFile(path, ctx, entries);
        else
            ParseListingFile(path, ctx, entries);
        const auto end = std::chrono::steady_clock::now();
        if (entries.size() != expectEntries)
            std::fprintf(stderr, "unexpected entry count %zu (want %zu)\n", entries.size(), expectEntries);
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

// Milliseconds for ParseRemoteListing to fill the two remote lists, best of three.
double FillMilliseconds(const std::string &path, size_t expectEntries)
{
    currentProfile.hostType = 6010;
    programSettings.fullDirInfo = true;
    double best = 1e18;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ParseRemoteListing(benchSession, path);
        ProcessPendingEvents(); // the Qt list takes in what it was given
        const auto end = std::chrono::steady_clock::now();
        const size_t got = static_cast<size_t>(GetItemCount(GetControl(mainWindow, kIdRemoteDirList)) +
                                               GetItemCount(GetControl(mainWindow, kIdRemoteFileList)));
        if (got != expectEntries)
            std::fprintf(stderr, "unexpected list entry count %zu (want %zu)\n", got, expectEntries);
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

struct Figures {
    double rules = 0, lists = 0, listsCpu = 0;
};

// Processor time of this process: on a machine shared with builds the wall
// clock says more about the neighbours than about the code.
double CpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Figures Measure(size_t lines)
{
    const auto path = WriteListing("unix", lines, GenerateUnixListing(lines));
    Figures f;
    f.rules = ParseMilliseconds(path.string(), lines + 1);
    const double cpuStart = CpuMilliseconds();
    f.lists = FillMilliseconds(path.string(), lines + 1);
    f.listsCpu = (CpuMilliseconds() - cpuStart) / 3;
    std::filesystem::remove(path);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TESSIV_UNATTENDED", "1", 0);
    StartWindowLayer(argc, argv);
    mainWindow = CreateTopWindow("listing bench", {0, 0, 800, 600});
    CreateControl(mainWindow, ControlClass::ListBox, kIdRemoteDirList, "", ctlstyle::kSorted, {0, 0, 200, 600});
    CreateControl(mainWindow, ControlClass::ListBox, kIdRemoteFileList, "", 0, {200, 0, 600, 600});
    ShowWindow(mainWindow, ShowMode::Normal);

    const Figures small = Measure(10000);
    const Figures large = Measure(100000);
    std::printf("rules_10k_ms=%.1f\n", small.rules);
    std::printf("rules_100k_ms=%.1f\n", large.rules);
    const auto mlsdPath = WriteListing("mlsd", 100000, GenerateMlsdListing(100000));
    std::printf("mlsd_100k_ms=%.1f\n", ParseMilliseconds(mlsdPath.string(), 100000 + 1, true));
    std::filesystem::remove(mlsdPath);
    std::printf("listing_10k_cpu_ms=%.1f\n", small.listsCpu);
    std::printf("listing_100k_cpu_ms=%.1f\n", large.listsCpu);
    std::printf("listing_10k_ms=%.1f\n", small.lists);
    std::printf("listing_100k_over_10k=%.1f\n", small.lists > 0 ? large.lists / small.lists : 0.0);
    std::printf("listing_100k_ms=%.0f\n", large.lists);
    DestroyWindow(mainWindow);
    mainWindow = nullptr;
    return 0;
}
