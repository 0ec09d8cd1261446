// Throughput and client CPU of our receive and send loops against curl, both
// talking to vsftpd on loopback about the same 1 GiB file.
//
// Run by hand as root (vsftpd serves a local user): build/bench_transfer_throughput [runs]
// Prints a table per block-size pair and, last, the line
//   ratio recv=R send=S cpu_recv=C cpu_send=D
// with ours divided by curl's at 4096/4096 (throughput above 1 and CPU below
// 1 are better for us).
#include "config/settings.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "log/message_log.h"
#include "tests/support/vsftpd_server.h"

// The bench links the program's core only; the vsftpd fixture is one small file.
#include "tests/support/vsftpd_server.cpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testsupport::VsftpdServer;

namespace {

constexpr uint64_t kFileSize = uint64_t{1} << 30;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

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

int LogOn(int port)
{
    sessionState.controlSocket = ConnectToHost("127.0.0.1", static_cast<unsigned>(port), "tcp");
    const int ctl = sessionState.controlSocket;
    if (ctl == kNoSocket || ReadReply(ctl) != ReplyCompletion)
        return kNoSocket;
    if (SendCommand(ctl, "USER %s", VsftpdServer::kUser) == ReplyIntermediate)
        SendCommand(ctl, "PASS %s", VsftpdServer::kPassword);
    if (sessionState.lastReplyCode != 230)
        return kNoSocket;
    sessionState.connected = 1;
    ResetTransferType();
    return ctl;
}

void LogOff()
{
    SendCommand(sessionState.controlSocket, "QUIT");
    sessionState.controlSocket = ReleaseSocket(sessionState.controlSocket);
    sessionState.connected = 0;
}

Sample Ours(int port, bool receive, const fs::path &local)
{
    Sample s;
    const int ctl = LogOn(port);
    if (ctl == kNoSocket)
        return s;
    const double t0 = Now(), c0 = SelfCpu();
    ReplyClass c;
    if (receive) {
        c = ReceiveFile(ctl, "RETR big.bin", local.string(), 'I');
    } else {
        std::string cmd = "STOR up.bin";
        c = SendFile(ctl, cmd, local.string(), 'I');
    }
    s.seconds = Now() - t0;
    s.cpu = SelfCpu() - c0;
    s.ok = c == ReplyCompletion;
    LogOff();
    return s;
}

Sample Curl(int port, bool receive, const fs::path &local)
{
    Sample s;
    const std::string auth = std::string(VsftpdServer::kUser) + ":" + VsftpdServer::kPassword;
    const std::string base = "ftp://127.0.0.1:" + std::to_string(port) + "/";
    std::vector<std::string> argv = {"/usr/bin/curl", "-s", "-S", "-u", auth};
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
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return s;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Figures {
    double mibPerSecond = 0;
    double cpuPerGiB = 0;
};

// Median throughput and CPU per GiB of several runs; a failed run stops the bench.
template <typename Run> Figures Measure(const char *label, int runs, Run run)
{
    std::vector<double> rate, cpu;
    for (int i = 0; i < runs; ++i) {
        const Sample s = run();
        if (!s.ok) {
            std::fprintf(stderr, "%s: run %d failed\n", label, i + 1);
            std::exit(1);
        }
        rate.push_back(static_cast<double>(kFileSize) / (1024.0 * 1024.0) / s.seconds);
        cpu.push_back(s.cpu / (static_cast<double>(kFileSize) / kGiB));
    }
    const Figures f{Median(rate), Median(cpu)};
    std::printf("  %-28s %9.1f MiB/s %8.3f CPU s/GiB\n", label, f.mibPerSecond, f.cpuPerGiB);
    std::fflush(stdout);
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    SetMessageLogSinks({});
    programSettings.debugMessages = false;
    currentProfile.passive = true;
    currentProfile.timeout = 65;

    char anonTemplate[] = "/tmp/tessiv-bench-anon-XXXXXX";
    char userTemplate[] = "/tmp/tessiv-bench-user-XXXXXX";
    char localTemplate[] = "/tmp/tessiv-bench-local-XXXXXX";
    if (!mkdtemp(anonTemplate) || !mkdtemp(userTemplate) || !mkdtemp(localTemplate)) {
        std::fprintf(stderr, "cannot make directories\n");
        return 1;
    }
    const fs::path anon = anonTemplate, user = userTemplate, local = localTemplate;
    VsftpdServer server;
    if (const std::string why = server.Start(anon, user); !why.empty()) {
        std::fprintf(stderr, "vsftpd: %s\n", why.c_str());
        return 1;
    }
    WriteRandomFile(user / "big.bin", kFileSize);
    WriteRandomFile(local / "source.bin", kFileSize);
    const fs::path received = local / "received.bin";
    const int port = server.port();

    std::printf("1 GiB over loopback to and from vsftpd, median of %d runs\n", runs);
    std::printf("curl (its own buffers)\n");
    const auto cleanUp = [&] {
        std::error_code ec;
        fs::remove(received, ec);
        fs::remove(user / "up.bin", ec);
        fs::remove(user / "up2.bin", ec);
    };
    const Figures curlRecv = Measure("RETR", runs, [&] {
        cleanUp();
        return Curl(port, true, received);
    });
    const Figures curlSend = Measure("STOR", runs, [&] {
        cleanUp();
        return Curl(port, false, local / "source.bin");
    });

    Figures oursRecv4096, oursSend4096;
    for (uint32_t sendBlock : {4096u, 512u}) {
        programSettings.receiveBlockSize = 4096;
        programSettings.sendBlockSize = sendBlock;
        std::printf("ours, receive block 4096, send block %u\n", sendBlock);
        const Figures r = Measure("ReceiveFile", runs, [&] {
            cleanUp();
            return Ours(port, true, received);
        });
        const Figures s = Measure("SendFile", runs, [&] {
            cleanUp();
            return Ours(port, false, local / "source.bin");
        });
        if (sendBlock == 4096) {
            oursRecv4096 = r;
            oursSend4096 = s;
        }
    }
    cleanUp();
    server.Stop();
    std::error_code ec;
    fs::remove_all(anon, ec);
    fs::remove_all(user, ec);
    fs::remove_all(local, ec);

    std::printf("ratio recv=%.2f send=%.2f cpu_recv=%.2f cpu_send=%.2f\n",
                oursRecv4096.mibPerSecond / curlRecv.mibPerSecond, oursSend4096.mibPerSecond / curlSend.mibPerSecond,
                oursRecv4096.cpuPerGiB / curlRecv.cpuPerGiB, oursSend4096.cpuPerGiB / curlSend.cpuPerGiB);
    return 0;
}
