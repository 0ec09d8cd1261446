/*
 * Runs an sshd of its own for a test and makes temporary system users, with RunProgram as the
 * shared way to call ssh-keygen and the user tools. Start fills dir_ with keys, authorized_keys
 * and a configuration, forks the server and returns once Greets has read its banner. A pid_ above
 * 0 stands for a listener not yet reaped, and a dir_ that is not empty for a folder still to
 * delete. Stop resets both, so the destructor may follow an explicit Stop.
 */
#include "tests/support/sshd_server.h"
#include "tests/support/loopback_port.h"
#include "tests/support/server_process.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {
namespace {

constexpr const char *kSshd = "/usr/sbin/sshd";
constexpr const char *kKeygen = "/usr/bin/ssh-keygen";

// Accepting and greeting: the banner shows sshd is past its start-up.
bool Greets(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval tv{1, 0};
    // Bounds the wait for the banner to a second, so a listener that accepts but stays silent
    // counts as not ready instead of hanging the caller.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    bool ok = false;
    if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        char banner[8] = {};
        ok = recv(s, banner, 4, MSG_WAITALL) == 4 && std::memcmp(banner, "SSH-", 4) == 0;
    }
    close(s);
    return ok;
}

} // namespace

// Standard output and standard error share one pipe, so *output holds both in the order they were
// written, error messages included.
int RunProgram(const std::vector<std::string> &argv, std::string *output, const std::string &input)
{
    int in[2], out[2];
    if (pipe(in) != 0)
        return -1;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        // The child must drop its copy of the write end, or its own standard input would never
        // reach the end.
        close(in[1]);
        close(out[0]);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit leaves out the exit handlers and stream buffers copied from the test program. The
        // caller sees 127 when the program could not be executed.
        _exit(127);
    }
    close(in[0]);
    // While the parent held this write end, the read loop below would never see the end of the
    // output.
    close(out[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    }
    // Marks the end of the input; a program that reads to the end, such as chpasswd, would wait
    // forever without it.
    close(in[1]);
    char buffer[4096];
    ssize_t n;
    // Reads on even when the output is not wanted, since a full pipe would block the program
    // before it could exit.
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        if (output)
            output->append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal has no exit status and gives -1, as a failed pipe does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MakeKey(const std::filesystem::path &file, const std::string &passphrase)
{
    std::error_code ec;
    // ssh-keygen asks before it overwrites a key, and its standard input is already at the end
    // here, so an old file has to go first.
    std::filesystem::remove(file, ec);
    std::filesystem::remove(file.string() + ".pub", ec);
    return RunProgram({kKeygen, "-q", "-t", "ed25519", "-N", passphrase, "-C", "tessivane-test", "-f", file.string()}) == 0;
}

std::string KeyFingerprint(const std::filesystem::path &publicKey)
{
    std::string out;
    if (RunProgram({kKeygen, "-l", "-E", "sha256", "-f", publicKey.string()}, &out) != 0)
        return {};
    std::istringstream words(out);
    std::string bits, fingerprint;
    // The line reads like "256 SHA256:abc tessivane-test (ED25519)": bits takes "256" and
    // fingerprint takes "SHA256:abc".
    words >> bits >> fingerprint;
    return fingerprint;
}

SshdServer::~SshdServer() { Stop(); }

std::string SshdServer::Start(const SshdOptions &options)
{
    if (access(kSshd, X_OK) != 0 || access(kKeygen, X_OK) != 0)
        return "OpenSSH's sshd is not installed (Debian openssh-server)";
    char tmpl[] = "/tmp/tessiv-sshd-XXXXXX";
    if (!mkdtemp(tmpl))
        return "mkdtemp failed";
    // Kept before anything else can fail, so that Stop removes the folder after a failed start
    // too.
    dir_ = tmpl;
    // sshd checks that its privilege separation folder exists.
    if (geteuid() == 0) {
        std::error_code ec;
        std::filesystem::create_directories("/run/sshd", ec);
    }
    if (!MakeKey(dir_ / "host_ed25519") || !MakeKey(clientKey()))
        return "ssh-keygen failed";
    hostFingerprint_ = KeyFingerprint(hostPublicKey());
    {
        std::ifstream pub(clientKey().string() + ".pub");
        std::ofstream keys(dir_ / "authorized_keys");
        // The block closes both streams, so the key is on disk before sshd looks for it.
        keys << pub.rdbuf();
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLoopbackPort();
        const auto conf = dir_ / "sshd_config";
        {
            std::ofstream c(conf);
            // Written anew for each attempt because the port changes. StrictModes is off as
            // authorized_keys lies below /tmp, a world-writable folder that the check would
            // refuse. sshd keeps the first value it meets for a keyword, so extraConfig, coming
            // last, can add settings but not replace those above it.
            c << "Port " << port_ << "\nListenAddress 127.0.0.1\n"
              << "HostKey " << (dir_ / "host_ed25519").string() << "\n"
              << "PidFile " << (dir_ / "sshd.pid").string() << "\n"
              << "AuthorizedKeysFile " << (dir_ / "authorized_keys").string() << "\n"
              << "Subsystem sftp internal-sftp\n"
              << "UsePAM " << (options.usePam ? "yes" : "no") << "\n"
              << "StrictModes no\nPermitRootLogin yes\nPubkeyAuthentication yes\n"
              << "PasswordAuthentication yes\nKbdInteractiveAuthentication yes\n"
              << "UseDNS no\nMaxStartups 64\nMaxSessions 16\nLogLevel ERROR\n"
              << options.extraConfig << "\n";
        }
        pid_ = fork();
        if (pid_ == 0) {
            // A group of its own lets EndServerProcess signal the whole group without hitting the
            // test program.
            setpgid(0, 0);
            // A test or benchmark that is killed takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int log = open((dir_ / "sshd.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (log >= 0) {
                dup2(log, 1);
                dup2(log, 2);
            }
            // -D keeps sshd in the foreground, so pid_ stays the listener's; -e sends its messages
            // to standard error, which is sshd.log by now. argv[0] is the full path because sshd
            // executes itself again for connections.
            execl(kSshd, kSshd, "-D", "-e", "-f", conf.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) { // up to 5 s
            if (Greets(port_))
                return {};
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // waitpid has reaped the process, so its number may be given to another one and
                // must not be signalled later.
                pid_ = -1;
                break; // most likely the port was taken in between
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Still running but never greeted: it is ended and reaped before the next attempt
        // overwrites pid_.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    std::string log;
    std::ifstream in(dir_ / "sshd.log");
    // The log is opened for appending, so its first line comes from the earliest attempt that
    // wrote one.
    std::getline(in, log);
    return "sshd did not start: " + log;
}

// Finds the listener's direct children by the parent number in /proc/PID/stat, as sshd forks a
// process for each connection. The listener has to be alive, since orphaned children get another
// parent.
int SshdServer::KillSessions()
{
    if (pid_ <= 0)
        return 0;
    int killed = 0;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The fields after the name, which is in brackets and may hold blanks.
        const size_t close = line.rfind(')');
        // A process may end between the listing and the read; its line is then empty and it is
        // passed over.
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long ppid = 0;
        // With "4242 (sshd: a b) S 4100 ..." the rest is " S 4100 ...", giving state 'S' and ppid
        // 4100. Searching for the last bracket keeps a name that holds one from shifting the
        // fields.
        rest >> state >> ppid;
        if (ppid == pid_ && kill(static_cast<pid_t>(std::stol(name)), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

void SshdServer::Stop()
{
    // Sessions go first, while they can still be found as children of the listener.
    if (pid_ > 0)
        KillSessions();
    EndServerProcess(pid_);
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
}

TestUser::~TestUser()
{
    if (!name_.empty())
        RunProgram({"/usr/sbin/userdel", name_});
}

std::string TestUser::Create(const std::filesystem::path &home)
{
    if (geteuid() != 0)
        return "making a user needs root";
    // Unique per process, so that test programs running at once never share one.
    const std::string name = "tvsftp" + std::to_string(getpid());
    if (RunProgram({"/usr/sbin/useradd", "-M", "-d", home.string(), "-s", "/bin/sh", name}) != 0)
        return "useradd failed";
    // Set once useradd has succeeded, so the destructor never deletes a user this object did not
    // make, and set before chpasswd, so a failure there still gets the user removed.
    name_ = name;
    password_ = "Tv-" + std::to_string(getpid()) + "-pw";
    // chpasswd takes "name:password" lines from standard input, which keeps the password out of
    // the process list.
    if (RunProgram({"/usr/sbin/chpasswd"}, nullptr, name_ + ":" + password_ + "\n") != 0)
        return "chpasswd failed";
    return {};
}

} // namespace testsupport
