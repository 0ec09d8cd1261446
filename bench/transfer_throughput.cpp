// Throughput and client CPU of our receive and send loops against curl, both
// talking to vsftpd on loopback about the same 1 GiB file.
//
// Run by hand as root (vsftpd serves a local user):
//   build/bench_transfer_throughput [runs]     1 GiB, 5 runs unless told
//   build/bench_transfer_throughput --smoke    8 MiB, 1 run: only shows that it all works
// Each run takes curl and our loops in turn (who goes first alternates), so
// that a load that comes and goes on the machine falls on both alike. Prints
// the medians per block-size pair and, last, the lines
//   default recv_mib_s=R send_mib_s=S
//   ratio recv=R send=S cpu_recv=C cpu_send=D
// the first for our default blocks (receive 4096, send 512), the second with
// ours divided by curl's at 4096/4096 (throughput above 1 and CPU below 1 are
// better for us). Exits 77 when it cannot run here (no curl, no vsftpd, not
// root), 1 when a run fails.
#include "config/settings.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "engine/secure_session.h"
#include "engine/transfer_report.h"
#include "platform/sockets.h"
#include "platform/tls.h"
#include "log/message_log.h"
#include "tests/support/vsftpd_server.h"

// The bench links the program's core only; the vsftpd fixture is one small file.
#include "tests/support/vsftpd_server.cpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "engine/session.h"

// The one session this benchmark works with.
Session benchSession;

namespace fs = std::filesystem;
using testsupport::VsftpdServer;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * kMiB;

// The size of the file each run moves; 1 GiB unless the smoke form asks less.
uint64_t fileSize = uint64_t{1} << 30;
// Progress reports our loops made during the last run.
uint64_t progressReports = 0;

struct Sample {
    double seconds = 0; // wall clock
    double cpu = 0;     // client user + system seconds
    bool ok = false;
};

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuOf(const rusage &r)
{
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double SelfCpu()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return CpuOf(r);
}

void WriteRandomFile(const fs::path &p, uint64_t size)
{
    std::FILE *f = std::fopen(p.c_str(), "wb");
    std::mt19937_64 gen(1);
    std::vector<uint64_t> chunk(1 << 17);
    while (size > 0) {
        for (uint64_t &w : chunk)
            w = gen();
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, chunk.size() * 8));
        std::fwrite(chunk.data(), 1, n, f);
        size -= n;
    }
    std::fclose(f);
}

// A run counts only when the whole file arrived.
bool Whole(const fs::path &p)
{
    std::error_code ec;
    return fs::file_size(p, ec) == fileSize && !ec;
}

int LogOn(int port, bool tls = false)
{
    benchSession.controlSocket = ConnectToHost(benchSession, "127.0.0.1", static_cast<unsigned>(port), "tcp");
    const int ctl = benchSession.controlSocket;
    if (ctl == kNoSocket || ReadReply(benchSession) != ReplyCompletion)
        return kNoSocket;
    // Explicit TLS, as a profile that requires it logs on.
    if (tls && (SendCommand(benchSession, "AUTH TLS") != ReplyCompletion || !SecureControlConnection(benchSession, currentProfile, "127.0.0.1")))
        return kNoSocket;
    if (SendCommand(benchSession, "USER %s", VsftpdServer::kUser) == ReplyIntermediate)
        SendCommand(benchSession, "PASS %s", VsftpdServer::kPassword);
    if (benchSession.lastReplyCode != 230)
        return kNoSocket;
    if (tls && (SendCommand(benchSession, "PBSZ 0") != ReplyCompletion || SendCommand(benchSession, "PROT P") != ReplyCompletion))
        return kNoSocket;
    benchSession.dataProtected = tls ? 1 : 0;
    benchSession.connected = 1;
    ResetTransferType(benchSession);
    return ctl;
}

void LogOff()
{
    SendCommand(benchSession, "QUIT");
    benchSession.controlSocket = ReleaseSocket(benchSession.controlSocket);
    benchSession.connected = 0;
    ForgetSessionTls(benchSession);
}

Sample Ours(int port, bool receive, const fs::path &local, const fs::path &arrives, bool tls = false)
{
    Sample s;
    const int ctl = LogOn(port, tls);
    if (ctl == kNoSocket)
        return s;
    progressReports = 0;
    const double t0 = Now(), c0 = SelfCpu();
    ReplyClass c;
    if (receive) {
        c = ReceiveFile(benchSession, "RETR big.bin", local.string(), 'I');
    } else {
        std::string cmd = "STOR up.bin";
        c = SendFile(benchSession, cmd, local.string(), 'I');
    }
    s.seconds = Now() - t0;
    s.cpu = SelfCpu() - c0;
    LogOff();
    s.ok = c == ReplyCompletion && Whole(arrives);
    return s;
}

// The least a send at 4096 bytes per call can cost here: the same socket
// calls as our loop (SendAll), corked the same way, from one buffer filled once, with
// no file, no progress and no bookkeeping. What is left between it and our
// loop is ours to cut; what is between it and curl is the per-call cap.
Sample BareSend(int port)
{
    Sample s;
    const int ctl = LogOn(port);
    if (ctl == kNoSocket)
        return s;
    const double t0 = Now(), c0 = SelfCpu();
    const bool passive = SendCommand(benchSession, "PASV") == ReplyCompletion;
    unsigned h1, h2, h3, h4, p1, p2;
    const char *open = std::strchr(benchSession.ReplyText(), '(');
    int data = kNoSocket;
    if (passive && open && std::sscanf(open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) == 6) {
        data = SocketOpen(kAddressFamilyIpv4, true, 0);
        NetAddress peer;
        peer.family = kAddressFamilyIpv4;
        peer.port = static_cast<uint16_t>(p1 * 256 + p2);
        peer.bytes = {static_cast<uint8_t>(h1), static_cast<uint8_t>(h2), static_cast<uint8_t>(h3),
                      static_cast<uint8_t>(h4)};
        if (data != kNoSocket && SocketConnect(data, peer) != 0)
            data = ReleaseSocket(data);
    }
    bool sent = false;
    if (data != kNoSocket && SendCommand(benchSession, "STOR up3.bin") == ReplyPreliminary) {
        std::vector<char> block(4096, 'x');
        SocketSetCork(data, true);
        uint64_t done = 0;
        while (done < fileSize && SendAll(data, block.data(), block.size()) == 4096)
            done += 4096;
        SocketSetCork(data, false);
        SocketShutdownSend(data);
        data = ReleaseSocket(data);
        sent = done == fileSize && ReadReply(benchSession) == ReplyCompletion;
    } else if (data != kNoSocket) {
        data = ReleaseSocket(data);
    }
    s.seconds = Now() - t0;
    s.cpu = SelfCpu() - c0;
    LogOff();
    s.ok = sent;
    return s;
}

// caFile: TLS required, certificates checked against that CA; empty: clear text.
Sample Curl(int port, bool receive, const fs::path &local, const fs::path &arrives, const std::string &caFile = {})
{
    Sample s;
    const std::string auth = std::string(VsftpdServer::kUser) + ":" + VsftpdServer::kPassword;
    const std::string base = "ftp://127.0.0.1:" + std::to_string(port) + "/";
    std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-S", "-u", auth};
    if (!caFile.empty())
        argv.insert(argv.end(), {"--ssl-reqd", "--cacert", caFile});
    if (receive)
        argv.insert(argv.end(), {"-o", local.string(), base + "big.bin"});
    else
        argv.insert(argv.end(), {"-T", local.string(), base + "up2.bin"});
    const double t0 = Now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (std::string &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage r{};
    wait4(pid, &status, 0, &r);
    s.seconds = Now() - t0;
    s.cpu = CpuOf(r);
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && Whole(arrives);
    return s;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The samples of one client, direction and block sizes, run after run.
struct Series {
    explicit Series(const char *name) : label(name) {}

    const char *label;
    std::vector<double> rate, cpu, reports;

    // False, and nothing added, for a failed run.
    bool Add(const Sample &s, bool ours)
    {
        if (!s.ok) {
            std::fprintf(stderr, "%s: run %zu failed\n", label, rate.size() + 1);
            return false;
        }
        const double gib = static_cast<double>(fileSize) / kGiB;
        rate.push_back(static_cast<double>(fileSize) / kMiB / s.seconds);
        cpu.push_back(s.cpu / gib);
        if (ours)
            reports.push_back(static_cast<double>(progressReports) / gib);
        return true;
    }
    double MibPerSecond() const { return Median(rate); }
    double CpuPerGiB() const { return Median(cpu); }
    void Print() const
    {
        std::printf("  %-34s %9.1f MiB/s %8.3f CPU s/GiB", label, MibPerSecond(), CpuPerGiB());
        if (!reports.empty())
            std::printf(" %8.0f reports/GiB", Median(reports));
        std::printf("\n");
    }
};

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            fileSize = uint64_t{8} << 20;
            runs = 1;
        } else {
            runs = std::max(1, std::atoi(argv[i]));
        }
    }
    SetMessageLogSinks({});
    programSettings.debugMessages = false;
    programSettings.soundsOn = false;
    currentProfile.passive = true;
    currentProfile.timeout = 65;
    // Only counted: the loops' cadence of reports is part of what they cost.
    TransferReport counting;
    counting.progress = [](uint64_t bytes, uint32_t, uint32_t, uint64_t) {
        if (bytes != 0)
            ++progressReports;
    };
    SetTransferReport(std::move(counting));

    char anonTemplate[] = "/tmp/tessiv-bench-anon-XXXXXX";
    char userTemplate[] = "/tmp/tessiv-bench-user-XXXXXX";
    char localTemplate[] = "/tmp/tessiv-bench-local-XXXXXX";
    if (!mkdtemp(anonTemplate) || !mkdtemp(userTemplate) || !mkdtemp(localTemplate)) {
        std::fprintf(stderr, "cannot make directories\n");
        return 1;
    }
    const fs::path anon = anonTemplate, user = userTemplate, local = localTemplate;
    const auto removeDirectories = [&] {
        std::error_code ec;
        fs::remove_all(anon, ec);
        fs::remove_all(user, ec);
        fs::remove_all(local, ec);
    };
    constexpr int kCannotRunHere = 77;
    if (access("/usr/bin/curl", X_OK) != 0) {
        std::fprintf(stderr, "no /usr/bin/curl\n");
        removeDirectories();
        return kCannotRunHere;
    }
    VsftpdServer server;
    if (const std::string why = server.Start(anon, user); !why.empty()) {
        std::fprintf(stderr, "vsftpd: %s\n", why.c_str());
        removeDirectories();
        return kCannotRunHere;
    }
    // The same server again with TLS, its certificate made for the run.
    const fs::path certs = local / "certs";
    fs::create_directories(certs);
    const std::string makeCerts = std::string(TESSIV_SOURCE_DIR) + "/tests/engine/tls/make_certs.sh";
    if (testsupport::RunQuiet({"/bin/bash", makeCerts, certs.string()}) != 0) {
        std::fprintf(stderr, "cannot make the test certificates\n");
        removeDirectories();
        return kCannotRunHere;
    }
    const std::string caFile = (certs / "ca.pem").string();
    setenv(kTrustFileVariable, caFile.c_str(), 1);
    VsftpdServer tlsServer;
    if (const std::string why = tlsServer.Start(anon, user,
                                                testsupport::VsftpdTls{(certs / "good.pem").string(), (certs / "good.key").string()});
        !why.empty()) {
        std::fprintf(stderr, "vsftpd with TLS: %s\n", why.c_str());
        removeDirectories();
        return kCannotRunHere;
    }
    const int tlsPort = tlsServer.port();
    WriteRandomFile(user / "big.bin", fileSize);
    WriteRandomFile(local / "source.bin", fileSize);
    const fs::path received = local / "received.bin";
    const fs::path source = local / "source.bin";
    const int port = server.port();

    const auto cleanUp = [&] {
        std::error_code ec;
        fs::remove(received, ec);
        fs::remove(user / "up.bin", ec);
        fs::remove(user / "up2.bin", ec);
        fs::remove(user / "up3.bin", ec);
    };
    Series curlRecv{"curl RETR"}, curlSend{"curl STOR"};
    Series oursRecv{"ReceiveFile, receive block 4096"};
    Series oursSend4096{"SendFile, send block 4096"}, oursSend512{"SendFile, send block 512"};
    Series bareSend{"bare send loop, 4096 per call"};
    Series curlTlsRecv{"curl RETR, TLS"}, curlTlsSend{"curl STOR, TLS"};
    Series oursTlsRecv{"ReceiveFile over TLS, block 4096"}, oursTlsSend{"SendFile over TLS, block 4096"};
    const auto tlsPair = [&](bool oursFirst) {
        programSettings.receiveBlockSize = 4096;
        programSettings.sendBlockSize = 4096;
        const auto ours = [&] {
            cleanUp();
            if (!oursTlsRecv.Add(Ours(tlsPort, true, received, received, true), true))
                return false;
            cleanUp();
            return oursTlsSend.Add(Ours(tlsPort, false, source, user / "up.bin", true), true);
        };
        const auto curl = [&] {
            cleanUp();
            if (!curlTlsRecv.Add(Curl(tlsPort, true, received, received, caFile), false))
                return false;
            cleanUp();
            return curlTlsSend.Add(Curl(tlsPort, false, source, user / "up2.bin", caFile), false);
        };
        return oursFirst ? ours() && curl() : curl() && ours();
    };
    const auto recvCurl = [&] {
        cleanUp();
        return curlRecv.Add(Curl(port, true, received, received), false);
    };
    const auto recvOurs = [&] {
        cleanUp();
        programSettings.receiveBlockSize = 4096;
        return oursRecv.Add(Ours(port, true, received, received), true);
    };
    const auto sendCurl = [&] {
        cleanUp();
        return curlSend.Add(Curl(port, false, source, user / "up2.bin"), false);
    };
    const auto sendOurs = [&](uint32_t block, Series &series) {
        cleanUp();
        programSettings.sendBlockSize = block;
        return series.Add(Ours(port, false, source, user / "up.bin"), true);
    };
    const auto sendBare = [&] {
        cleanUp();
        return bareSend.Add(BareSend(port), false);
    };
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run) {
        if (run % 2 == 1) {
            ok = recvOurs() && recvCurl() && sendOurs(4096, oursSend4096) && sendOurs(512, oursSend512) && sendCurl() && sendBare();
        } else {
            ok = recvCurl() && recvOurs() && sendCurl() && sendBare() && sendOurs(4096, oursSend4096) && sendOurs(512, oursSend512);
        }
        ok = ok && tlsPair(run % 2 == 1);
        std::fprintf(stderr, "run %d of %d %s\n", run + 1, runs, ok ? "done" : "failed");
    }
    cleanUp();
    server.Stop();
    tlsServer.Stop();
    removeDirectories();
    if (!ok)
        return 1;

    std::printf("%.0f MiB over loopback to and from vsftpd, median of %d runs, curl and ours in turn\n",
                static_cast<double>(fileSize) / kMiB, runs);
    for (const Series *s : {&curlRecv, &oursRecv, &curlSend, &oursSend4096, &oursSend512, &bareSend, &curlTlsRecv,
                            &oursTlsRecv, &curlTlsSend, &oursTlsSend})
        s->Print();
    // Receives at the default block are the 4096 ones: the receive block is 4096 in both pairs.
    std::printf("default recv_mib_s=%.1f send_mib_s=%.1f\n", oursRecv.MibPerSecond(), oursSend512.MibPerSecond());
    std::printf("ratio recv=%.2f send=%.2f cpu_recv=%.2f cpu_send=%.2f\n",
                oursRecv.MibPerSecond() / curlRecv.MibPerSecond(), oursSend4096.MibPerSecond() / curlSend.MibPerSecond(),
                oursRecv.CpuPerGiB() / curlRecv.CpuPerGiB(), oursSend4096.CpuPerGiB() / curlSend.CpuPerGiB());
    std::printf("tls ratio recv=%.2f send=%.2f\n", oursTlsRecv.MibPerSecond() / curlTlsRecv.MibPerSecond(),
                oursTlsSend.MibPerSecond() / curlTlsSend.MibPerSecond());
    return 0;
}
