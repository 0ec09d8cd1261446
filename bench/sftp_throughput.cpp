// Our SFTP receives and sends against OpenSSH's sftp, both talking to the
// same sshd on loopback with the same cipher (chacha20-poly1305, what both
// pick unless told; --cipher names another, and a cipher that needs a MAC
// gets hmac-sha2-256-etm on both sides), each timed as a whole session:
// connection, logon and the transfer.
//
//   build/bench_sftp_throughput [runs]     3 runs unless told
//   build/bench_sftp_throughput --smoke    tiny sizes, 1 run: only shows that it all works
//   --cipher NAME                          another cipher for both (aes128-ctr, aes128-gcm@openssh.com, ...)
//   --in-flight N, --block BYTES           our requests in flight and their size (64, the server's limit)
//
// Each run takes the two clients in turn (who goes first alternates), over:
//   - loopback as it is: 1 GiB each way;
//   - a proxy of ours that holds every chunk 10 ms in each direction (a 20 ms
//     round trip without a cap on the rate): 64 MiB each way, and 200 files of
//     16 KiB each way on one session.
// Prints the medians per series and, last, the line
//   sftp ratio recv=R send=S rtt_recv=R2 rtt_send=S2 many=M
// each OpenSSH's time over ours (above 1: we are faster). Exits 77 when it
// cannot run here (no sshd, no sftp), 1 when a run fails.
#include "platform/ssh_connection.h"
#include "sftp/sftp_client.h"
#include "tests/support/sshd_server.h"

// The bench links the program's core only; the sshd fixture is one small file.
#include "tests/support/sshd_server.cpp"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testsupport::SshdServer;

namespace {

// Both clients get the same cipher and MAC; --cipher names another.
std::string cipher = "chacha20-poly1305@openssh.com";
// Our client's settings; --in-flight and --block change them to compare.
SftpClientOptions clientOptions;
constexpr const char *kMac = "hmac-sha2-256-etm@openssh.com";
constexpr double kMiB = 1024.0 * 1024.0;
// One way only; the labels double it, so 10 here reads as a 20 ms RTT.
constexpr int kDelayMs = 10;

// Seconds on a clock that never steps back, so a change of the system time can't distort a
// measurement. Only differences between two calls mean anything. The proxy's due times and the
// benchmark's timings both use it.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Random bytes leave nothing for compression to shrink, and a fixed seed gives the same contents
// on every invocation.
void WriteRandomFile(const fs::path &p, uint64_t size, uint64_t seed)
{
    std::FILE *f = std::fopen(p.c_str(), "wb");
    std::mt19937_64 gen(seed);
    // 131072 words of 8 bytes make 1 MiB, refilled before each write. A 16 KiB file still
    // generates the full 1 MiB and writes only its first 16384 bytes.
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

// Compares the length only, not the contents. A missing file sets ec, which the right side of &&
// reads after file_size has filled it, so it counts as a mismatch.
bool SameSize(const fs::path &p, uint64_t size)
{
    std::error_code ec;
    return fs::file_size(p, ec) == size && !ec;
}

// Holds each chunk kDelayMs in each direction; the rate is not capped, as
// on a long fat line. One pair of threads per direction of each connection.
class DelayProxy {
public:
    // Destroying a std::thread that is still joinable ends the program, so the early returns in
    // main depend on this join.
    ~DelayProxy() { Stop(); }
    // Listens on loopback and forwards each connection to targetPort on the same machine. After a
    // false return no thread runs, and Stop still closes the listening socket.
    bool Start(int targetPort)
    {
        target_ = targetPort;
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port in the address is 0, so the kernel picks a free one; getsockname then reads
        // back which one it was.
        if (bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return false;
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { AcceptLoop(); });
        return true;
    }
    // The order matters: the acceptor adds to workers_, so it has to be joined before that vector
    // is walked. Threads notice the flag at their next poll or wait timeout, about 100 ms at most,
    // and writers first send what is still queued. A second call finds nothing left to join or
    // close, which is why main can call this before the destructor does.
    void Stop()
    {
        stop_.store(true);
        if (acceptor_.joinable())
            acceptor_.join();
        for (std::thread &t : workers_)
            if (t.joinable())
                t.join();
        workers_.clear();
        if (listener_ >= 0)
            close(listener_);
        listener_ = -1;
    }
    int port() const { return port_; }

private:
    struct Chunk {
        // The moment, on the clock of Now, before which the chunk must not be sent on.
        double due;
        std::string bytes;
    };
    // The queue between one Reader and one Writer. The mutex guards both chunks and ended; ended
    // means that no more chunks will come, though queued ones may remain. Both threads hold it
    // through a shared_ptr, so it lives until the later of them returns.
    struct Direction {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<Chunk> chunks;
        bool ended = false;
    };

    void AcceptLoop()
    {
        while (!stop_.load()) {
            pollfd p{listener_, POLLIN, 0};
            // Waits in slices of 100 ms, because a plain accept would block without looking at
            // stop_.
            if (poll(&p, 1, 100) <= 0)
                continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(target_));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // Closing the accepted side lets the client see its connection end instead of waiting
            // for a server that can't be reached.
            if (connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                close(client);
                close(server);
                continue;
            }
            const int one = 1;
            // Without this, small packets could be held back to be merged with later ones, which
            // would add a wait of its own to the fixed delay.
            setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // up carries client to server, down carries server to client. The lambdas copy the
            // shared pointers, since these locals are gone at the end of the iteration while the
            // threads run on.
            auto up = std::make_shared<Direction>(), down = std::make_shared<Direction>();
            // Each socket is closed by the last of its threads, the one that
            // writes into it.
            workers_.emplace_back([=, this] { Reader(client, up); });
            workers_.emplace_back([=, this] { Writer(server, up); });
            workers_.emplace_back([=, this] { Reader(server, down); });
            workers_.emplace_back([=, this] { Writer(client, down); });
        }
    }
    // Only stamps and queues, never sleeps, so data keeps being taken in while earlier chunks
    // wait. TCP acknowledgements therefore come from the proxy without the delay; what feels the
    // round trip is the SSH and SFTP traffic above it.
    void Reader(int from, std::shared_ptr<Direction> d)
    {
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            pollfd p{from, POLLIN, 0};
            if (stop_.load())
                break;
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = recv(from, buffer.data(), buffer.size(), 0);
            // An orderly end and an error are treated alike: both end this direction.
            if (n <= 0)
                break;
            std::lock_guard lock(d->mutex);
            // Due times count from arrival, so delays overlap instead of adding up. Chunks that
            // arrive at 5.000 and 5.002 s are due at 5.010 and 5.012 s: the Writer sleeps 10 ms,
            // then about 2 ms, not 10 ms twice.
            d->chunks.push_back(Chunk{Now() + kDelayMs / 1000.0, std::string(buffer.data(), static_cast<size_t>(n))});
            d->ready.notify_one();
        }
        std::lock_guard lock(d->mutex);
        d->ended = true;
        d->ready.notify_one();
    }
    // Sends chunks in order of arrival, each no earlier than its due time. One Reader fills the
    // queue, so due times never decrease and the front chunk is the next one due.
    void Writer(int to, std::shared_ptr<Direction> d)
    {
        for (;;) {
            Chunk c;
            {
                std::unique_lock lock(d->mutex);
                // The timeout is needed for Stop, which sets stop_ without notifying this
                // condition variable.
                d->ready.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return !d->chunks.empty() || d->ended || stop_.load(); });
                // Emptiness is tested before ended, so that everything queued before the end still
                // goes out.
                if (d->chunks.empty()) {
                    if (d->ended || stop_.load())
                        break;
                    continue;
                }
                // The chunk is taken out under the lock, but the sleep and the send below happen
                // without it; otherwise the Reader could not queue during the delay.
                c = std::move(d->chunks.front());
                d->chunks.pop_front();
            }
            const double wait = c.due - Now();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            size_t sent = 0;
            while (sent < c.bytes.size()) {
                // send may take only part of the chunk, hence the running offset. MSG_NOSIGNAL
                // turns a broken connection into an error return, where SIGPIPE would kill the
                // whole benchmark.
                const ssize_t n = send(to, c.bytes.data() + sent, c.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<size_t>(n);
            }
        }
        // The other way's reader sees the end once this side is shut.
        shutdown(to, SHUT_RDWR);
        // The socket's reader sees the shutdown within its poll slice; the
        // writer closes the socket after that.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        close(to);
    }

    int listener_ = -1, port_ = 0, target_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> workers_; // touched by the acceptor only until Stop joins it
};

// Runs a list of transfers through the program's own SFTP client. Run has the same signature and
// meaning of its result as OpenSsh::Run, so main can time the two the same way. It is const yet
// writes through window, which points into the caller's results.
struct Ours {
    const SshdServer &server;
    int port;
    size_t *window; // the receive window our connection chose

    // One session: each name pair moves one way.
    bool Run(bool receive, const std::vector<std::pair<fs::path, fs::path>> &files) const
    {
        SshConnectOptions o;
        o.host = "127.0.0.1";
        o.port = port;
        o.pinnedFingerprint = server.hostFingerprint();
        o.ciphers = cipher;
        o.macs = kMac;
        SshCredentials c;
        // With the agent and default keys off, the fixture's key is the one offered, so keys of
        // whoever runs the benchmark don't change the logon.
        c.useAgent = false;
        c.tryDefaultKeys = false;
        c.keyFile = server.clientKey().string();
        SshConnection ssh;
        std::string error;
        // The steps depend on each other in this order; the first that fails skips the rest.
        if (!ssh.Connect(o, error) || !ssh.Authenticate(c, error) || !ssh.OpenSftp(error)) {
            std::fprintf(stderr, "ours: %s\n", error.c_str());
            return false;
        }
        *window = ssh.ReceiveWindow();
        // The channel uses the connection and the client uses the channel. Declared in this order,
        // they are destroyed in reverse, so neither outlives what it refers to.
        SshSftpChannel channel(ssh);
        SftpClient sftp(channel, clientOptions);
        if (SftpResult r = sftp.Init(); !r.ok()) {
            std::fprintf(stderr, "ours: %s\n", r.message.c_str());
            return false;
        }
        std::atomic<int> cancel{0};
        // Files go one after another on the one session, and the first failure ends the run. Pairs
        // are always remote first, local second, whichever way the data moves.
        for (const auto &[remote, local] : files) {
            SftpResult r;
            if (receive) {
                const int fd = ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                r = sftp.Download(remote.string(), fd, 0, {}, cancel);
                ::close(fd);
            } else {
                const int fd = ::open(local.c_str(), O_RDONLY);
                r = sftp.Upload(fd, remote.string(), 0, {}, cancel);
                ::close(fd);
            }
            if (!r.ok()) {
                std::fprintf(stderr, "ours: %s\n", r.message.c_str());
                return false;
            }
        }
        return true;
    }
};

// The same job done by the sftp program as a child process, so its time also includes starting
// that process.
struct OpenSsh {
    const SshdServer &server;
    int port;
    fs::path work;

    bool Run(bool receive, const std::vector<std::pair<fs::path, fs::path>> &files) const
    {
        const fs::path batch = work / "batch";
        {
            // The inner block closes the stream, and so flushes the file, before sftp opens it.
            // get names the remote path first and put the local one, hence the swapped order.
            std::ofstream b(batch, std::ios::trunc);
            for (const auto &[remote, local] : files)
                b << (receive ? "get \"" + remote.string() + "\" \"" + local.string() + "\""
                              : "put \"" + local.string() + "\" \"" + remote.string() + "\"")
                  << "\n";
        }
        std::string out;
        // The options keep the user's own setup out: no configuration file, no other keys, no
        // known_hosts file read or written, and no prompt that could stall the run. In batch mode
        // sftp stops at the first failed get or put and exits non-zero.
        const int status = testsupport::RunProgram(
            {"/usr/bin/sftp", "-q", "-b", batch.string(), "-F", "/dev/null", "-i", server.clientKey().string(),
             "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
             "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", "-c", cipher, "-o", std::string("MACs=") + kMac,
             "-P", std::to_string(port), "127.0.0.1"},
            &out);
        if (status != 0)
            std::fprintf(stderr, "sftp: exit %d: %s\n", status, out.c_str());
        return status == 0;
    }
};

// Takes a copy because it sorts. No samples give 0, which Ratio tests for before dividing.
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // An odd count takes the middle value; an even one the mean of the middle two, so 1.0, 1.2,
    // 2.0, 3.0 gives 1.6.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One form of transfer: the seconds of each client, run by run.
struct Pair {
    std::string label;
    // The total moved in one run: 200 files of 16 KiB make 3276800 bytes.
    uint64_t bytes;
    // Filled in by Ours::Run; each run overwrites it, so the printed value is that of the last
    // one.
    size_t window = 0;
    std::vector<double> ours, openssh;
    // With medians of 2.0 s for ours and 3.0 s for OpenSSH this gives 1.5. Without samples of ours
    // it gives 0.
    double Ratio() const
    {
        const double o = Median(ours);
        return o > 0 ? Median(openssh) / o : 0;
    }
    void Print() const
    {
        // Rates come from the median time, not from a median of rates: 1 GiB in 2.0 s prints as
        // 512.0 MiB/s.
        const double mo = Median(ours), mp = Median(openssh);
        std::printf("  %-34s ours %8.3f s %8.1f MiB/s   OpenSSH sftp %8.3f s %8.1f MiB/s   ratio %.2f"
                    "   (our window %.1f MiB)\n",
                    label.c_str(), mo, static_cast<double>(bytes) / kMiB / mo, mp,
                    static_cast<double>(bytes) / kMiB / mp, Ratio(), static_cast<double>(window) / kMiB);
    }
};

} // namespace

int main(int argc, char **argv)
{
    int runs = 3;
    uint64_t bigSize = uint64_t{1} << 30, rttSize = uint64_t{64} << 20, smallSize = 16 * 1024;
    int smallCount = 200;
    // Arguments apply from left to right and later ones win: "--smoke 3" makes three runs with the
    // tiny sizes, "3 --smoke" only one.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cipher") == 0 && i + 1 < argc) {
            cipher = argv[++i];
        } else if (std::strcmp(argv[i], "--in-flight") == 0 && i + 1 < argc) {
            clientOptions.maxInFlight = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--block") == 0 && i + 1 < argc) {
            // 0 stands for the server's largest block, as the summary prints it; a negative number
            // is raised to 0.
            clientOptions.blockSize = static_cast<uint32_t>(std::max(0, std::atoi(argv[++i])));
        } else if (std::strcmp(argv[i], "--smoke") == 0) {
            runs = 1;
            bigSize = uint64_t{4} << 20;
            rttSize = uint64_t{1} << 20;
            smallCount = 5;
        } else {
            // atoi gives 0 for text that isn't a number, so the lower bound makes that a single
            // run.
            runs = std::max(1, std::atoi(argv[i]));
        }
    }
    constexpr int kCannotRunHere = 77;
    if (access("/usr/bin/sftp", X_OK) != 0) {
        std::fprintf(stderr, "no /usr/bin/sftp (Debian openssh-client)\n");
        return kCannotRunHere;
    }
    SshdServer server;
    if (const std::string why = server.Start(); !why.empty()) {
        std::fprintf(stderr, "sshd: %s\n", why.c_str());
        return kCannotRunHere;
    }
    // Declared after server, so on every return it is destroyed first and its threads are joined
    // while the server object still exists.
    DelayProxy proxy;
    if (!proxy.Start(server.port())) {
        std::fprintf(stderr, "cannot start the delaying proxy\n");
        return 1;
    }
    const fs::path work = server.dir() / "bench";
    // Both directories are on this machine; "remote" is only the side that is reached through the
    // server. That is why an upload can be checked by looking at the file directly.
    const fs::path remote = work / "remote", local = work / "local";
    fs::create_directories(remote);
    fs::create_directories(local);
    WriteRandomFile(remote / "big.bin", bigSize, 1);
    WriteRandomFile(local / "big.bin", bigSize, 2);
    WriteRandomFile(remote / "rtt.bin", rttSize, 3);
    WriteRandomFile(local / "rtt.bin", rttSize, 4);
    std::vector<std::pair<fs::path, fs::path>> smallDown, smallUp;
    fs::create_directories(remote / "small");
    fs::create_directories(local / "small");
    // The destination directories are made here because the transfers only name files in them;
    // sources and destinations stay apart, so clearing results never removes a source.
    fs::create_directories(remote / "small_in");
    fs::create_directories(local / "small_in");
    for (int i = 0; i < smallCount; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        // Seeds run from 100 to 299 here and from 1000 to 1199 below for 200 files, so no two
        // source files share a seed, the four large ones included.
        WriteRandomFile(remote / "small" / name, smallSize, 100 + static_cast<uint64_t>(i));
        WriteRandomFile(local / "small" / name, smallSize, 1000 + static_cast<uint64_t>(i));
        smallDown.emplace_back(remote / "small" / name, local / "small_in" / name);
        smallUp.emplace_back(remote / "small_in" / name, local / "small" / name);
    }

    struct Form {
        Pair pair;
        int port;
        bool receive;
        std::vector<std::pair<fs::path, fs::path>> files;
        // Tells whether the result arrived. For the small files it looks at the last one only,
        // which is enough as an end mark because files go in list order and a failed transfer
        // stops the run.
        std::function<bool()> whole;
    };
    const auto one = [](const fs::path &r, const fs::path &l) {
        return std::vector<std::pair<fs::path, fs::path>>{{r, l}};
    };
    // Shifts drop any remainder, which suits the round sizes used here: 16384 >> 10 gives "16
    // KiB".
    const auto size = [](uint64_t bytes) {
        return bytes >= (uint64_t{1} << 30) ? std::to_string(bytes >> 30) + " GiB"
             : bytes >= (uint64_t{1} << 20) ? std::to_string(bytes >> 20) + " MiB"
                                            : std::to_string(bytes >> 10) + " KiB";
    };
    const std::string rtt = ", " + std::to_string(2 * kDelayMs) + " ms RTT";
    const std::string many = std::to_string(smallCount) + " x " + size(smallSize);
    const uint64_t manyBytes = smallSize * static_cast<uint64_t>(smallCount);
    // The order is fixed: the summary at the end picks forms by index, 0 to 3 for the single files
    // and 4 and 5 for the many small ones. The checks capture paths and sizes by reference, so
    // those locals must stay alive and unchanged while the forms are used.
    std::vector<Form> forms = {
        {{"receive " + size(bigSize), bigSize, 0, {}, {}}, server.port(), true, one(remote / "big.bin", local / "in.bin"),
         [&] { return SameSize(local / "in.bin", bigSize); }},
        {{"send " + size(bigSize), bigSize, 0, {}, {}}, server.port(), false, one(remote / "up.bin", local / "big.bin"),
         [&] { return SameSize(remote / "up.bin", bigSize); }},
        {{"receive " + size(rttSize) + rtt, rttSize, 0, {}, {}}, proxy.port(), true,
         one(remote / "rtt.bin", local / "rtt_in.bin"), [&] { return SameSize(local / "rtt_in.bin", rttSize); }},
        {{"send " + size(rttSize) + rtt, rttSize, 0, {}, {}}, proxy.port(), false,
         one(remote / "rtt_up.bin", local / "rtt.bin"), [&] { return SameSize(remote / "rtt_up.bin", rttSize); }},
        {{"receive " + many + rtt, manyBytes, 0, {}, {}}, proxy.port(), true, smallDown,
         [&] { return SameSize(smallDown.back().second, smallSize); }},
        {{"send " + many + rtt, manyBytes, 0, {}, {}}, proxy.port(), false, smallUp,
         [&] { return SameSize(smallUp.back().first, smallSize); }},
    };
    // Removes destinations only: the local file of a receive, the remote file of a send. Without
    // it, a file left by the previous client would have the right size and let a failed transfer
    // pass. Files that don't exist yet are no error.
    const auto clear = [&](const Form &f) {
        std::error_code ec;
        for (const auto &[r, l] : f.files)
            fs::remove(f.receive ? l : r, ec);
    };
    for (int run = 0; run < runs; ++run) {
        for (Form &f : forms) {
            // The window pointer reaches into f, so the loop has to take forms by reference; a
            // copy would lose the value and the samples.
            const Ours ours{server, f.port, &f.pair.window};
            const OpenSsh openssh{server, f.port, work};
            const auto timeOurs = [&] {
                clear(f);
                // The clock starts after the clearing, so deleting old files isn't charged to
                // either client.
                const double t0 = Now();
                const bool ok = ours.Run(f.receive, f.files) && f.whole();
                f.pair.ours.push_back(Now() - t0);
                return ok;
            };
            const auto timeOpenSsh = [&] {
                clear(f);
                const double t0 = Now();
                const bool ok = openssh.Run(f.receive, f.files) && f.whole();
                f.pair.openssh.push_back(Now() - t0);
                return ok;
            };
            // && fixes the order and skips the second client when the first fails. Runs 0 and 2
            // start with ours, run 1 with OpenSSH.
            const bool ok = run % 2 == 0 ? timeOurs() && timeOpenSsh() : timeOpenSsh() && timeOurs();
            if (!ok) {
                std::fprintf(stderr, "%s: run %d failed\n", f.pair.label.c_str(), run + 1);
                return 1;
            }
        }
    }
    proxy.Stop();
    // The temporary string behind c_str() lives until the end of this whole call, so the pointer
    // is valid while printf reads it.
    std::printf("SFTP, cipher %s (MAC %s where it needs one), medians of %d run(s), each a whole session;\n"
                "ours with %u requests in flight of %s bytes:\n",
                cipher.c_str(), kMac, runs, clientOptions.maxInFlight,
                clientOptions.blockSize ? std::to_string(clientOptions.blockSize).c_str() : "the server's largest");
    for (const Form &f : forms)
        f.pair.Print();
    // Divides summed medians rather than averaging two ratios, so the slower direction weighs
    // more: ours 1 s and 3 s against 3 s and 3 s gives 6 / 4 = 1.5, where the mean of the ratios
    // would be 2.
    const auto manyRatio = [&] {
        const double o = Median(forms[4].pair.ours) + Median(forms[5].pair.ours);
        return o > 0 ? (Median(forms[4].pair.openssh) + Median(forms[5].pair.openssh)) / o : 0;
    };
    std::printf("sftp ratio recv=%.2f send=%.2f rtt_recv=%.2f rtt_send=%.2f many=%.2f\n", forms[0].pair.Ratio(),
                forms[1].pair.Ratio(), forms[2].pair.Ratio(), forms[3].pair.Ratio(), manyRatio());
    return 0;
}
