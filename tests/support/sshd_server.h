#pragma once
// OpenSSH's sshd on a free port of 127.0.0.1 for tests and benchmarks, from
// a configuration, host key and client key of its own made in a temporary
// folder; never the system's service, never port 22. Stopped (and the folder
// removed) by the destructor.
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

struct SshdOptions {
    // Keyboard-interactive logons need PAM: without it OpenSSH offers the
    // method but has no way to ask on Linux.
    bool usePam = false;
    std::string extraConfig; // lines added to sshd_config
};

class SshdServer {
public:
    SshdServer() = default;
    ~SshdServer();
    SshdServer(const SshdServer &) = delete;
    SshdServer &operator=(const SshdServer &) = delete;

    // Empty on success, else why it could not start.
    std::string Start(const SshdOptions &options = {});
    void Stop();
    // Ends the processes serving the connections, as a cut line would,
    // leaving the listener. How many were ended.
    int KillSessions();

    int port() const { return port_; }
    const std::filesystem::path &dir() const { return dir_; }
    // A client key the server takes for every user (its public half beside it).
    std::filesystem::path clientKey() const { return dir_ / "client_ed25519"; }
    // The server's key as ssh-keygen -lf prints it: "SHA256:...".
    const std::string &hostFingerprint() const { return hostFingerprint_; }
    std::filesystem::path hostPublicKey() const { return dir_ / "host_ed25519.pub"; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path dir_;
    std::string hostFingerprint_;
};

// argv[0] is a full path. Exit status, or -1.
int RunProgram(const std::vector<std::string> &argv, std::string *output = nullptr, const std::string &input = {});

// A key pair made with ssh-keygen (ed25519), passphrase may be empty.
bool MakeKey(const std::filesystem::path &file, const std::string &passphrase = {});

// The "SHA256:..." of a public key file, as ssh-keygen -lf prints it.
std::string KeyFingerprint(const std::filesystem::path &publicKey);

// A local user with a password, made for one test (root only) and removed
// by the destructor.
class TestUser {
public:
    TestUser() = default;
    ~TestUser();
    TestUser(const TestUser &) = delete;
    TestUser &operator=(const TestUser &) = delete;
    // Empty on success; home must exist.
    std::string Create(const std::filesystem::path &home);
    const std::string &name() const { return name_; }
    const std::string &password() const { return password_; }

private:
    std::string name_, password_;
};

} // namespace testsupport
