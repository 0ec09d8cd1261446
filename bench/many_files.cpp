// Many small files over a link with a round-trip time: 200 files of 16 KiB
// received and then sent as one series, through the code the main window's
// arrows run, against lftp (mget / mput in one session) and curl (one run
// with URL globbing). The server is pyftpdlib on loopback holding back each
// reply for 10 ms, a stand-in for a 10 ms round trip.
//
// Run: build/bench_many_files [runs [files]]  (default 3 runs, 200 files)
//      build/bench_many_files --smoke     (5 files, 1 run: a few seconds)
//      build/bench_many_files --window [MiB]  (the window's loop during one
//      large receive with the status dialog, default 1024 MiB; last line
//        window served_per_s=S max_wait_ms=W )
// Ours and the peers take turns run by run; the medians are printed, and last
//   many_files recv=R send=S
// where each figure is the faster peer's time divided by ours (above 1: we
// are faster than both). Ours is timed from connecting to QUIT, as the peers
// are; a send ends with the one remote listing the window shows after it.
#include "config/settings.h"
#include "dialogs/dialog_helpers.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "engine/identify.h"
#include "engine/session_extensions.h"
#include "listing/remote_listing.h"
#include "log/message_log.h"
#include "platform/ui/window.h"
#include "resources/control_ids.h"
#include "transfer/transfer_progress.h"
#include "remote/ftp_remote.h"
#include "transfer/transfer_series.h"
#include "tests/support/test_paths.h"

// The bench links the program's core only; the test helpers it shares are one small file.
#include "tests/support/test_paths.cpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "engine/session.h"

// The one session this benchmark works with.
Session benchSession;
FtpRemote benchRemote(benchSession);

namespace fs = std::filesystem;

namespace {

constexpr const char *kUser = "bench";
constexpr const char *kPassword = "bench";
constexpr size_t kFileBytes = 16 * 1024;


double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string FileName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.bin", i);
    return name;
}

void WriteRandomFile(const fs::path &p, std::mt19937_64 &gen)
{
    std::string bytes(kFileBytes, '\0');
    for (char &c : bytes)
        c = static_cast<char>(gen());
    testsupport::WriteFileBytes(p, bytes);
}

void EmptyDirectory(const fs::path &dir)
{
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
}

// Every one of the n files arrived whole under its name (prefix + number).
bool AllArrived(const fs::path &dir, int n, const std::string &prefix)
{
    for (int i = 1; i <= n; ++i) {
        std::error_code ec;
        const std::string name = prefix + FileName(i).substr(1);
        if (fs::file_size(dir / name, ec) != kFileBytes || ec) {
            std::fprintf(stderr, "missing or short: %s\n", (dir / name).c_str());
            return false;
        }
    }
    return true;
}

class DelayedServer {
public:
    DelayedServer(const fs::path &root, const std::string &log)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        // The tests' pyftpdlib server, every reply held back 10 ms.
        const std::string script = (testsupport::SourceDir() / "tests/servers/pyftpd_server.py").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const char *argv[] = {"/usr/bin/python3", script.c_str(), root.c_str(), kUser, kPassword, "--reply-delay",
                                  "10", "--command-log", log.c_str(), nullptr};
            ::execv(argv[0], const_cast<char **>(argv));
            _exit(127);
        }
        ::close(out[1]);
        std::string line;
        char c = 0;
        while (line.size() < 32 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        output_ = out[0];
        if (line.rfind("PORT ", 0) == 0)
            port_ = std::atoi(line.c_str() + 5);
    }
    ~DelayedServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }
    DelayedServer(const DelayedServer &) = delete;
    DelayedServer &operator=(const DelayedServer &) = delete;
    int port() const { return port_; }

private:
    int pid_ = -1;
    int output_ = -1;
    int port_ = 0;
};

// ---- ours: log on, one series from the window's lists, log off ----

WindowHandle window = nullptr;
WindowHandle localList = nullptr;
WindowHandle remoteList = nullptr;

void SelectAll(WindowHandle list, int n)
{
    ClearItems(list);
    for (int i = 1; i <= n; ++i)
        AddItem(list, FileName(i));
    for (int i = 0; i < GetItemCount(list); ++i)
        SetItemSelected(list, i, true);
}

bool LogOn(int port, const std::string &dir)
{
    benchSession.controlSocket = ConnectToHost(benchSession, "127.0.0.1", static_cast<unsigned>(port), "tcp");
    const int ctl = benchSession.controlSocket;
    if (ctl == kNoSocket || ReadReply(benchSession) != ReplyCompletion)
        return false;
    if (SendCommand(benchSession, "USER %s", kUser) == ReplyIntermediate)
        SendCommand(benchSession, "PASS %s", kPassword);
    if (benchSession.lastReplyCode != 230)
        return false;
    benchSession.connected = 1;
    ResetTransferType(benchSession);
    // As the window's logon: what the server offers decides the commands
    // each file costs (SIZE, MDTM, EPSV ...).
    NoteServerExtensions(benchSession);
    // The window identifies the server with its first listing, long before
    // any series; here that happens once, in the first log-on.
    IdentifyConnectedServer(benchSession);
    if (SendCommand(benchSession, "CWD %s", dir.c_str()) != ReplyCompletion)
        return false;
    benchSession.remoteDir = "/" + dir;
    return true;
}

void LogOff()
{
    SendCommand(benchSession, "QUIT");
    benchSession.controlSocket = ReleaseSocket(benchSession.controlSocket);
    benchSession.connected = 0;
}

// The window's loop serves the worker until the series has ended, as the
// program's own loop does.
void RunUntilSeriesEnds()
{
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (IsTransferWorkerRunning())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        CallOnGuiThreadNoWait([] { PostQuitMessage(0); });
        done = true;
    });
    RunMessageLoop();
    watcher.join();
    WaitForTransferWorker(10000);
}

double Ours(int port, bool receive, const fs::path &local, int n)
{
    fs::current_path(local);
    const double t0 = Now();
    if (!LogOn(port, receive ? "pub" : "up/ours")) {
        std::fprintf(stderr, "ours: log-on failed\n");
        std::exit(1);
    }
    if (receive) {
        SelectAll(remoteList, n);
        StartReceive(benchRemote, window);
    } else {
        // The remote list shows the directory sent into, empty as the window
        // would show it: a name left from the receive would be asked about.
        ClearItems(remoteList);
        SelectAll(localList, n);
        StartSend(benchRemote, window);
    }
    RunUntilSeriesEnds();
    LogOff();
    return Now() - t0;
}

// ---- the peers ----

double Lftp(int port, bool receive, const fs::path &local)
{
    const std::string script = std::string("set cmd:fail-exit yes; set ftp:ssl-allow no; set ftp:passive-mode on; "
                                           "set net:max-retries 1; set xfer:clobber on; ") +
                               (receive ? "cd pub; mget f*.bin; quit" : "cd up/lftp; mput f*.bin; quit");
    const double t0 = Now();
    const bool ok = testsupport::RunProgram({"/usr/bin/lftp", "-u", std::string(kUser) + "," + kPassword, "-p",
                                             std::to_string(port), "-e", script, "127.0.0.1"},
                                            local) == 0;
    const double t = Now() - t0;
    if (!ok) {
        std::fprintf(stderr, "lftp failed\n");
        std::exit(1);
    }
    return t;
}

double Curl(int port, bool receive, const fs::path &local, int n)
{
    const std::string range = "[001-" + FileName(n).substr(1, 3) + "]";
    const std::string base = "ftp://127.0.0.1:" + std::to_string(port) + "/";
    std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-S", "-u", std::string(kUser) + ":" + kPassword};
    if (receive)
        argv.insert(argv.end(), {base + "pub/f" + range + ".bin", "-o", "c#1.bin"});
    else
        argv.insert(argv.end(), {"-T", "f" + range + ".bin", base + "up/curl/"});
    const double t0 = Now();
    const bool ok = testsupport::RunProgram(argv, local) == 0;
    const double t = Now() - t0;
    if (!ok) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    return t;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void StartWindow()
{
    static int argc = 1;
    static char name[] = "bench_many_files";
    static char *argv[] = {name, nullptr};
    StartWindowLayer(argc, argv);
    window = CreateTopWindow("many files", {40, 40, 600, 400});
    mainWindow = window;
    using namespace ctlstyle;
    CreateControl(window, ControlClass::ListBox, kIdLocalDirList, "", kSorted, {0, 0, 140, 150});
    localList = CreateControl(window, ControlClass::ListBox, kIdLocalFileList, "", kSorted | kMultiSelect, {150, 0, 140, 150});
    CreateControl(window, ControlClass::ListBox, kIdRemoteDirList, "", 0, {300, 0, 140, 150});
    remoteList = CreateControl(window, ControlClass::ListBox, kIdRemoteFileList, "", kSorted | kMultiSelect, {450, 0, 140, 150});
}


// ---- the window during one large receive ----

// The waits of the probes below; GUI thread only.
std::vector<double> probeWaits;

// While one large file comes in on the worker with the status dialog up, a
// probe asks the GUI thread every 10 ms to run a small task and notes how long
// it waited. The window repaints whenever its loop is free, so the longest
// wait bounds how long a repaint can be held up.
int MeasureWindow(int port, const fs::path &root, const fs::path &into, int mib)
{
    const std::string name = "big.bin";
    const uint64_t bytes = static_cast<uint64_t>(mib) << 20;
    std::ofstream(root / "pub" / name).close();
    fs::resize_file(root / "pub" / name, bytes);
    programSettings.showTransferDialog = true;
    EmptyDirectory(into);
    fs::current_path(into);
    if (!LogOn(port, "pub")) {
        std::fprintf(stderr, "ours: log-on failed\n");
        return 1;
    }
    ClearItems(remoteList);
    AddItem(remoteList, name);
    SetItemSelected(remoteList, 0, true);

    std::atomic<bool> probing{true};
    std::thread probe([&probing] {
        while (probing) {
            const double posted = Now();
            CallOnGuiThreadNoWait([posted] { probeWaits.push_back(Now() - posted); });
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const double t0 = Now();
    StartReceive(benchRemote, window);
    RunUntilSeriesEnds();
    const double seconds = Now() - t0;
    probing = false;
    probe.join();
    ProcessPendingEvents();
    LogOff();

    std::error_code ec;
    const bool whole = fs::file_size(into / name, ec) == bytes;
    std::vector<double> waits = probeWaits;
    std::sort(waits.begin(), waits.end());
    const double maxWait = waits.empty() ? 0 : waits.back() * 1000;
    const double p99 = waits.empty() ? 0 : waits[waits.size() * 99 / 100] * 1000;
    const double served = static_cast<double>(waits.size()) / seconds;
    std::printf("%d MiB received in %.2f s (%.0f MiB/s)%s; the window's loop ran %zu probes, %.1f a second, "
                "waiting at most %.1f ms (99%% within %.1f ms)\n",
                mib, seconds, mib / seconds, whole ? "" : ", NOT WHOLE", waits.size(), served, maxWait, p99);
    std::printf("window served_per_s=%.1f max_wait_ms=%.1f\n", served, maxWait);
    fs::remove(into / name, ec);
    fs::remove(root / "pub" / name, ec);
    return whole ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
    const bool windowMode = argc > 1 && std::strcmp(argv[1], "--window") == 0;
    const int windowMiB = windowMode && argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 65536) : 1024;
    const int runs = smoke ? 1 : !windowMode && argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int n = smoke || windowMode ? 5 : argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 999) : 200;
    // MANY_FILES_COMMAND_LOG=path: the server writes there each command it
    // takes and each reply code it gives, with the time, one a line; the
    // sessions follow one another as the runs do (USER starts each).
    const char *commandLog = std::getenv("MANY_FILES_COMMAND_LOG");

    // 77: the peers or the server are not on this machine, so there is nothing to compare.
    for (const char *tool : {"/usr/bin/lftp", "/usr/bin/curl", "/usr/bin/python3"}) {
        if (::access(tool, X_OK) != 0) {
            std::fprintf(stderr, "%s is missing: nothing to compare with\n", tool);
            return 77;
        }
    }

    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SetMessageLogSinks({});
    StartWindow();
    InstallTransferReport();
    programSettings.debugMessages = false;
    programSettings.autoMode = false;
    programSettings.transferMode = 'I';
    programSettings.promptForNames = false;
    programSettings.autoUpdateRemote = true;
    programSettings.logTransfers = false;
    programSettings.soundsOn = false;
    programSettings.sendBlockSize = 4096;
    programSettings.receiveBlockSize = 4096;
    currentProfile.passive = true;
    currentProfile.timeout = 65;
    currentProfile.host = "127.0.0.1";
    // The remote side is listed again once a send series has gone, as the window does.
    SetRemoteRefreshHook([] { RefreshRemoteDirectory(benchSession); });

    char rootTemplate[] = "/tmp/tessiv-many-root-XXXXXX";
    char localTemplate[] = "/tmp/tessiv-many-local-XXXXXX";
    if (!mkdtemp(rootTemplate) || !mkdtemp(localTemplate)) {
        std::fprintf(stderr, "cannot make directories\n");
        return 1;
    }
    const fs::path root = rootTemplate, local = localTemplate;
    const fs::path sources = local / "sources";
    fs::create_directories(root / "pub");
    fs::create_directories(sources);
    std::mt19937_64 gen(7);
    for (int i = 1; i <= n; ++i) {
        WriteRandomFile(root / "pub" / FileName(i), gen);
        fs::copy_file(root / "pub" / FileName(i), sources / FileName(i));
    }

    DelayedServer server(root, commandLog ? commandLog : "-");
    if (server.port() == 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const int port = server.port();
    if (windowMode) {
        const int status = MeasureWindow(port, root, local / "into", windowMiB);
        fs::current_path("/");
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::remove_all(local, ec);
        // The listings fetched on the way are files of their own in the temporary folder.
        FlushListingCache(benchSession);
        DestroyWindow(window);
        return status;
    }
    std::printf("%d files of %zu bytes, every reply 10 ms late, median of %d runs\n", n, kFileBytes, runs);
    std::fflush(stdout);

    std::vector<double> oursRecv, oursSend, lftpRecv, lftpSend, curlRecv, curlSend;
    const fs::path into = local / "into";
    for (int r = 0; r < runs; ++r) {
        // Receive: each client into an empty directory of its own.
        EmptyDirectory(into);
        oursRecv.push_back(Ours(port, true, into, n));
        if (!AllArrived(into, n, "f"))
            return 1;
        EmptyDirectory(into);
        lftpRecv.push_back(Lftp(port, true, into));
        if (!AllArrived(into, n, "f"))
            return 1;
        EmptyDirectory(into);
        curlRecv.push_back(Curl(port, true, into, n));
        if (!AllArrived(into, n, "c"))
            return 1;
        fs::current_path(local);

        // Send: the same files into an empty remote directory per client.
        for (const char *who : {"ours", "lftp", "curl"})
            EmptyDirectory(root / "up" / who);
        oursSend.push_back(Ours(port, false, sources, n));
        lftpSend.push_back(Lftp(port, false, sources));
        curlSend.push_back(Curl(port, false, sources, n));
        for (const char *who : {"ours", "lftp", "curl"})
            if (!AllArrived(root / "up" / who, n, "f"))
                return 1;
        fs::current_path(local);
        std::printf("run %d: recv ours %.2f lftp %.2f curl %.2f | send ours %.2f lftp %.2f curl %.2f\n", r + 1,
                    oursRecv.back(), lftpRecv.back(), curlRecv.back(), oursSend.back(), lftpSend.back(),
                    curlSend.back());
        std::fflush(stdout);
    }

    const double oR = Median(oursRecv), oS = Median(oursSend);
    const double lR = Median(lftpRecv), lS = Median(lftpSend);
    const double cR = Median(curlRecv), cS = Median(curlSend);
    std::printf("median seconds    recv    send\n");
    std::printf("  ours         %7.2f %7.2f\n", oR, oS);
    std::printf("  lftp         %7.2f %7.2f\n", lR, lS);
    std::printf("  curl         %7.2f %7.2f\n", cR, cS);

    fs::current_path("/");
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(local, ec);
    FlushListingCache(benchSession);
    DestroyWindow(window);
    std::printf("many_files recv=%.2f send=%.2f\n", std::min(lR, cR) / oR, std::min(lS, cS) / oS);
    return 0;
}
