// Many small files over a link with a round-trip time: 200 files of 16 KiB
// received and then sent as one series, through the code the main window's
// arrows run, against lftp (mget / mput in one session) and curl (one run
// with URL globbing). The server is pyftpdlib on loopback holding back each
// reply for 10 ms, a stand-in for a 10 ms round trip; it serves each client
// on a thread of its own, so that several connections overlap as over a real
// link.
//
// Beside the series, the same files go through the transfer queue at 1, 2, 4
// and 8 connections, and through lftp's mirror -P at the same counts; the
// queue at 8 meets a server that takes 3 connections (--max-cons 3); and the
// queue at 1 and at 4 runs against a server with no reply delay, where more
// connections can only cost.
//
// Run: build/bench_many_files [runs [files]]  (default 3 runs, 200 files)
//      build/bench_many_files --smoke     (5 files, 1 run, 1 and 2
//      connections, a cap of 1: a few seconds)
//      build/bench_many_files --window [MiB]  (the window's loop during one
//      large receive with the status dialog, default 1024 MiB; last line
//        window served_per_s=S max_wait_ms=W )
// Ours and the peers take turns run by run; the medians are printed, then
//   zero_latency n1=A n4=B ratio=B/A
// (the queue's receive and send added, seconds, with no reply delay), and last
//   many_files recv=R send=S par4_recv=R4 par4_send=S4 cap3_refused=K
// where R and S are the faster peer's time divided by ours (above 1: we are
// faster than both), R4 and S4 lftp's mirror -P 4 time divided by the
// queue's at 4, and K the logons the capped server refused (the short form
// prints par2 and cap1 for its counts). Ours is timed from connecting to
// QUIT, as the peers are; a series' send ends with the one remote listing the
// window shows after it, and the queue's time runs from its start until its
// last connection has closed.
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
#include "transfer/transfer_queue.h"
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

// The tests' pyftpdlib server on a free port; options such as
// {"--reply-delay", "10"} go to the script as they are.
// Every one of the n files in dir is byte for byte the one in from.
bool SameFiles(const fs::path &dir, const fs::path &from, int n)
{
    for (int i = 1; i <= n; ++i) {
        if (testsupport::ReadFileBytes(dir / FileName(i)) != testsupport::ReadFileBytes(from / FileName(i))) {
            std::fprintf(stderr, "not the same: %s\n", (dir / FileName(i)).c_str());
            return false;
        }
    }
    return true;
}

class BenchServer {
public:
    BenchServer(const fs::path &root, const std::string &log, const std::vector<std::string> &options)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        const std::string script = (testsupport::SourceDir() / "tests/servers/pyftpd_server.py").string();
        std::vector<std::string> args = {"/usr/bin/python3", script, root.string(), kUser, kPassword,
                                         "--command-log", log};
        args.insert(args.end(), options.begin(), options.end());
        // Built before the fork: the child only execs.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(argv[0], argv.data());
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
    ~BenchServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (output_ >= 0)
            ::close(output_);
    }
    BenchServer(const BenchServer &) = delete;
    BenchServer &operator=(const BenchServer &) = delete;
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

// ---- ours through the queue: n files over up to N connections ----

SessionProfile QueueProfile(int port)
{
    SessionProfile p = currentProfile;
    p.name = p.host = "127.0.0.1";
    p.port = static_cast<uint32_t>(port);
    p.userId = kUser;
    p.password = kPassword;
    return p;
}

// The entries a window would queue: receive pub's files into local, or send
// local's into remoteDir, made first as a folder sent would be.
std::vector<QueueEntry> QueueEntries(bool receive, const fs::path &local, const std::string &remoteDir, int n)
{
    std::vector<QueueEntry> entries;
    if (!receive) {
        QueueEntry dir;
        dir.direction = TransferDirection::Send;
        dir.directory = true;
        dir.remotePath = remoteDir;
        entries.push_back(dir);
    }
    for (int i = 1; i <= n; ++i) {
        QueueEntry e;
        e.direction = receive ? TransferDirection::Receive : TransferDirection::Send;
        e.remotePath = (receive ? std::string("pub") : remoteDir) + "/" + FileName(i);
        e.localPath = (local / FileName(i)).string();
        e.size = kFileBytes;
        entries.push_back(e);
    }
    return entries;
}

struct QueueRun {
    double seconds = 0;
    unsigned refused = 0; // logons the server turned away
    unsigned limit = 0;   // connections it was taken to allow at the end
};

// From the queue's start to its last connection closed, logons included as
// the peers' are; every file must be through.
QueueRun OursQueue(int port, bool receive, const fs::path &local, const std::string &remoteDir, int n,
                   unsigned connections)
{
    QueueOptions options;
    options.connections = connections;
    options.logTransfers = false;
    const double t0 = Now();
    SessionProfile profile = QueueProfile(port);
    std::vector<QueueEntry> entries = QueueEntries(receive, local, remoteDir, n);
    if (receive) {
        // What the window's list states, as a listing of its own in the
        // time: one logon and one listing, as mirror lists before it fetches.
        Session record;
        FtpRemote lister(record);
        std::vector<RemoteEntry> listed;
        if (lister.LogOn(profile) && lister.ChangeDirectory("pub") == ReplyCompletion &&
            lister.List(listed) == ReplyCompletion) {
            for (QueueEntry &e : entries) {
                const std::string name = fs::path(e.remotePath).filename().string();
                for (const RemoteEntry &r : listed) {
                    if (r.name == name && r.exact) {
                        e.size = r.size.value_or(0);
                        e.modified = r.modified;
                        e.factsKnown = true;
                    }
                }
            }
        }
        lister.Close(SessionClose::Disconnect);
    }
    TransferQueue queue(profile, options);
    queue.Add(std::move(entries));
    queue.Start();
    const bool ended = queue.Wait(600000);
    QueueRun run;
    run.seconds = Now() - t0;
    const QueueProgress p = queue.Progress();
    run.refused = p.refusedLogons;
    run.limit = p.limit;
    const auto failed = queue.FailedEntries();
    if (!ended || !failed.empty() || p.filesDone != static_cast<size_t>(n)) {
        std::fprintf(stderr, "queue at %u: %s, %zu of %d files, %zu failed%s%s\n", connections,
                     ended ? "ended" : "did not end", p.filesDone, n, failed.size(), failed.empty() ? "" : ": ",
                     failed.empty() ? "" : failed.front().reason.c_str());
        std::exit(1);
    }
    return run;
}

// ---- the peers ----

// Every lftp row: no rc file from the home directory (a user's settings there
// would tilt the figures), then the settings that decide how it works here.
double RunLftp(int port, const fs::path &local, const std::string &commands)
{
    const std::string script = "set cmd:fail-exit yes; set ftp:ssl-allow no; set ftp:passive-mode on; "
                               "set net:max-retries 1; set xfer:clobber on; " +
                               commands + "; quit";
    const double t0 = Now();
    const bool ok = testsupport::RunProgram({"/usr/bin/lftp", "--norc", "-u", std::string(kUser) + "," + kPassword,
                                             "-p", std::to_string(port), "-e", script, "127.0.0.1"},
                                            local) == 0;
    const double t = Now() - t0;
    if (!ok) {
        std::fprintf(stderr, "lftp failed: %s\n", commands.c_str());
        std::exit(1);
    }
    return t;
}

double Lftp(int port, bool receive, const fs::path &local)
{
    return RunLftp(port, local, receive ? "cd pub; mget f*.bin" : "cd up/lftp; mput f*.bin");
}

// lftp's own way with many files over several connections: mirror -P N of
// pub into local, or of local into remoteDir, which mirror makes. It sets
// no modes (ours sets none) and uses one connection per file (no pget).
double LftpMirror(int port, bool receive, const fs::path &local, const std::string &remoteDir, unsigned n)
{
    const std::string mirror = "set net:connection-limit 0; set mirror:use-pget-n 1; mirror --no-perms -P " +
                               std::to_string(n) + (receive ? " pub " + local.string() : " -R " + local.string() +
                                                                                               " " + remoteDir);
    return RunLftp(port, local, mirror);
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

    BenchServer server(root, commandLog ? commandLog : "-", {"--reply-delay", "10"});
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
    // The parallel rows: the queue and lftp's mirror at each connection count;
    // one count is set against lftp in the last line, and a server that takes
    // fewer connections than asked meets the most. The short form keeps to
    // one and two connections (and a cap of one) so that it stays quick.
    const std::vector<unsigned> counts = smoke ? std::vector<unsigned>{1, 2} : std::vector<unsigned>{1, 2, 4, 8};
    const unsigned against = smoke ? 2 : 4;
    const unsigned cap = smoke ? 1 : 3, capAsked = smoke ? 2 : 8;
    // With a command log, each of these servers writes its own beside it.
    const auto logOf = [commandLog](const char *suffix) {
        return commandLog ? std::string(commandLog) + suffix : std::string("-");
    };
    BenchServer capped(root, logOf(".capped"), {"--reply-delay", "10", "--max-cons", std::to_string(cap)});
    // No reply delay: what the extra connections cost where a round trip is free.
    BenchServer prompt(root, logOf(".nodelay"), {});
    if (capped.port() == 0 || prompt.port() == 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }

    std::printf("%d files of %zu bytes, every reply 10 ms late, median of %d runs\n", n, kFileBytes, runs);
    std::fflush(stdout);

    std::vector<double> oursRecv, oursSend, lftpRecv, lftpSend, curlRecv, curlSend;
    struct ParallelRow {
        unsigned connections;
        std::vector<double> oursRecv, oursSend, lftpRecv, lftpSend;
    };
    std::vector<ParallelRow> parallel;
    for (unsigned c : counts)
        parallel.push_back({c, {}, {}, {}, {}});
    std::vector<double> capSeconds, capRefused, capLimit;
    // With no reply delay: one connection, and as many as are set against lftp.
    std::vector<double> zeroRecv1, zeroSend1, zeroRecvN, zeroSendN, zeroTotal1, zeroTotalN;
    const fs::path into = local / "into";
    const auto fresh = [&root](const std::string &remoteDir) {
        std::error_code ec;
        fs::remove_all(root / remoteDir, ec);
    };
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

        // Over several connections: ours and lftp's mirror at each count, the
        // receive into an empty folder, the send into a remote one not yet there.
        for (ParallelRow &row : parallel) {
            const std::string c = std::to_string(row.connections);
            EmptyDirectory(into);
            row.oursRecv.push_back(OursQueue(port, true, into, "", n, row.connections).seconds);
            if (!SameFiles(into, root / "pub", n))
                return 1;
            EmptyDirectory(into);
            row.lftpRecv.push_back(LftpMirror(port, true, into, "", row.connections));
            if (!SameFiles(into, root / "pub", n))
                return 1;
            fresh("up/queue" + c);
            fresh("up/mirror" + c);
            row.oursSend.push_back(OursQueue(port, false, sources, "up/queue" + c, n, row.connections).seconds);
            row.lftpSend.push_back(LftpMirror(port, false, sources, "up/mirror" + c, row.connections));
            if (!SameFiles(root / "up" / ("queue" + c), sources, n) ||
                !SameFiles(root / "up" / ("mirror" + c), sources, n))
                return 1;
            std::printf("run %d: N=%u recv ours %.2f lftp %.2f | send ours %.2f lftp %.2f\n", r + 1, row.connections,
                        row.oursRecv.back(), row.lftpRecv.back(), row.oursSend.back(), row.lftpSend.back());
        }

        // More connections asked than the server takes: the refused ones
        // lower the queue's limit, and every file still comes.
        EmptyDirectory(into);
        const QueueRun held = OursQueue(capped.port(), true, into, "", n, capAsked);
        if (!SameFiles(into, root / "pub", n))
            return 1;
        capSeconds.push_back(held.seconds);
        capRefused.push_back(held.refused);
        capLimit.push_back(held.limit);
        std::printf("run %d: N=%u against --max-cons %u: recv %.2f, %u logons refused, limit %u\n", r + 1, capAsked,
                    cap, held.seconds, held.refused, held.limit);

        // A round trip for nothing: all the extra connections can add is their
        // logons and the stagger between them.
        double total[2] = {0, 0};
        for (unsigned i = 0; i < 2; ++i) {
            const unsigned c = i == 0 ? 1 : against;
            const std::string remoteDir = "up/prompt" + std::to_string(c);
            EmptyDirectory(into);
            const double in = OursQueue(prompt.port(), true, into, "", n, c).seconds;
            if (!SameFiles(into, root / "pub", n))
                return 1;
            fresh(remoteDir);
            const double out = OursQueue(prompt.port(), false, sources, remoteDir, n, c).seconds;
            if (!SameFiles(root / remoteDir, sources, n))
                return 1;
            (i == 0 ? zeroRecv1 : zeroRecvN).push_back(in);
            (i == 0 ? zeroSend1 : zeroSendN).push_back(out);
            total[i] = in + out;
        }
        zeroTotal1.push_back(total[0]);
        zeroTotalN.push_back(total[1]);
        std::printf("run %d: no delay, N=1 recv %.3f send %.3f | N=%u recv %.3f send %.3f\n", r + 1, zeroRecv1.back(),
                    zeroSend1.back(), against, zeroRecvN.back(), zeroSendN.back());
        fs::current_path(local);
        std::fflush(stdout);
    }

    const double oR = Median(oursRecv), oS = Median(oursSend);
    const double lR = Median(lftpRecv), lS = Median(lftpSend);
    const double cR = Median(curlRecv), cS = Median(curlSend);
    std::printf("median seconds          recv    send\n");
    std::printf("  ours               %7.2f %7.2f\n", oR, oS);
    std::printf("  lftp               %7.2f %7.2f\n", lR, lS);
    std::printf("  curl               %7.2f %7.2f\n", cR, cS);
    double parRecv = 0, parSend = 0;
    for (const ParallelRow &row : parallel) {
        const double qR = Median(row.oursRecv), qS = Median(row.oursSend);
        const double mR = Median(row.lftpRecv), mS = Median(row.lftpSend);
        std::printf("  ours queue N=%-2u    %7.2f %7.2f\n", row.connections, qR, qS);
        std::printf("  lftp mirror -P %-2u  %7.2f %7.2f\n", row.connections, mR, mS);
        if (row.connections == against) {
            parRecv = mR / qR;
            parSend = mS / qS;
        }
    }
    const double refused = Median(capRefused);
    std::printf("  ours queue N=%u against --max-cons %u: recv %.2f s, refused logons %g, limit %g\n", capAsked, cap,
                Median(capSeconds), refused, Median(capLimit));
    std::printf("no reply delay, ours  recv    send\n");
    std::printf("  queue N=1          %7.3f %7.3f\n", Median(zeroRecv1), Median(zeroSend1));
    std::printf("  queue N=%-2u         %7.3f %7.3f\n", against, Median(zeroRecvN), Median(zeroSendN));

    fs::current_path("/");
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(local, ec);
    FlushListingCache(benchSession);
    DestroyWindow(window);
    const double z1 = Median(zeroTotal1), zN = Median(zeroTotalN);
    std::printf("zero_latency n1=%.3f n%u=%.3f ratio=%.2f\n", z1, against, zN, zN / z1);
    std::printf("many_files recv=%.2f send=%.2f par%u_recv=%.2f par%u_send=%.2f cap%u_refused=%g\n",
                std::min(lR, cR) / oR, std::min(lS, cS) / oS, against, parRecv, against, parSend, cap, refused);
    return 0;
}
