#pragma once
// One SSH connection carrying one channel for the "sftp" subsystem, and
// nothing else: no shell, no command, no forwarding. The only code that
// sees the SSH library.
//
// The steps go in order: Connect (TCP, key exchange, a pinned key checked),
// the host key accepted (a pin that matched, CheckHostKey giving Known,
// AcceptHostKey or TrustHostKey), Authenticate, OpenSftp; then Write and
// Read move the subsystem's bytes. Authenticate refuses to send anything
// while the host key is not accepted, so a caller cannot forget the check.
// All calls but Cancel belong to one thread at a time.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SshConnectOptions {
    std::string host;
    int port = 22;
    std::string user;
    int connectTimeoutMs = 15000;
    // OpenSSH known_hosts files, ours first (TrustHostKey appends to it), the
    // others only read, usually ~/.ssh/known_hosts (DefaultKnownHostsFiles).
    std::vector<std::string> knownHostsFiles;
    // "SHA256:..." as ssh-keygen -lf prints it: the server's key must be this
    // one, whatever the known_hosts files say.
    std::string pinnedFingerprint;
    // The cipher list for both directions ("aes128-ctr,..."), empty for the
    // library's own.
    std::string ciphers;
    // The MAC list for both directions, empty for the library's own.
    std::string macs;
    // The most the server may send ahead of our reads. The window is sized
    // to the round trip of the subsystem request (256 MiB/s times it, at
    // least 1 MiB): the library's own 1.25 MB caps a pipelined receive at
    // one window per round trip (about 60 MiB/s at 20 ms), while on a short
    // line a wide window only swells the server's buffers and slows it.
    uint32_t receiveWindow = 16u << 20;
};

enum class HostKeyVerdict { Known, Unknown, Changed, Error };

struct HostKeyCheck {
    HostKeyVerdict verdict = HostKeyVerdict::Error;
    std::string recordedFingerprint; // Changed: the key the file holds for this host
    std::string recordedWhere;       // Changed: "FILE:LINE"
    std::string message;             // for the user, in every case
};

// Bits of the methods a server offers.
enum SshAuthMethod : unsigned {
    kSshAuthNone = 1,
    kSshAuthPassword = 2,
    kSshAuthPublicKey = 4,
    kSshAuthKeyboardInteractive = 8,
    kSshAuthHostBased = 16,
    kSshAuthGssApi = 32,
};

// "publickey, password" for the bits set.
std::string SshAuthMethodsText(unsigned methods);

struct SshCredentials {
    bool useAgent = true; // through SSH_AUTH_SOCK
    // A private key file; empty tries ~/.ssh/id_ed25519, id_ecdsa, id_rsa.
    std::string keyFile;
    bool tryDefaultKeys = true;
    // Asked for a key's passphrase; no answer leaves that key.
    std::function<std::optional<std::string>(const std::string &prompt)> passphrase;
    std::optional<std::string> password;
    // One keyboard-interactive prompt; no answer ends that method.
    std::function<std::optional<std::string>(const std::string &name, const std::string &instruction,
                                             const std::string &prompt, bool echo)>
        answerPrompt;
};

// Our own file beside the settings comes first; this gives the user's.
std::vector<std::string> DefaultKnownHostsFiles(const std::string &ownFile);

class SshConnection {
public:
    // Read's values besides a byte count.
    static constexpr long kTimedOut = 0;
    static constexpr long kClosed = -1;
    static constexpr long kCancelled = -2;

    SshConnection();
    ~SshConnection();
    SshConnection(const SshConnection &) = delete;
    SshConnection &operator=(const SshConnection &) = delete;

    // TCP connection and key exchange. With a pin, a key that does not match
    // it ends the connection here, with both fingerprints in error.
    bool Connect(const SshConnectOptions &options, std::string &error);

    // The server's key: "ssh-ed25519", "SHA256:..." (unpadded base64).
    const std::string &HostKeyType() const { return keyType_; }
    const std::string &HostKeyFingerprint() const { return fingerprint_; }
    bool HostKeyAccepted() const { return hostKeyAccepted_; }

    // The key held against the known_hosts files, as OpenSSH reads them
    // (hashed names, [host]:port for another port than 22). Known accepts it.
    HostKeyCheck CheckHostKey();
    // Accepts the key for this connection only.
    void AcceptHostKey() { hostKeyAccepted_ = true; }
    // Appends the key to the first known_hosts file and accepts it.
    bool TrustHostKey(std::string &error);

    // Tries agent, key files, password and keyboard-interactive in that order,
    // each as far as credentials allow and the server offers it. error names
    // each method that failed and why.
    bool Authenticate(const SshCredentials &credentials, std::string &error);
    // What the server offered after the first attempt (SshAuthMethod bits).
    unsigned OfferedMethods() const { return offered_; }

    // The one channel, with the "sftp" subsystem on it.
    bool OpenSftp(std::string &error);

    // All of length, or -1 (connection gone, cancelled). At most 256 KiB per
    // write into the library.
    long Write(const void *data, size_t length);
    // Up to length bytes: a count, kTimedOut, kClosed or kCancelled.
    long Read(void *buffer, size_t length, int timeoutMs);

    // From any thread: a Read or Write under way returns within a tenth of a
    // second, and later ones at once, until ResetCancel.
    void Cancel() { cancelled_.store(true); }
    void ResetCancel() { cancelled_.store(false); }
    bool Cancelled() const { return cancelled_.load(); }

    // The window OpenSftp chose, and the round trip it was chosen by.
    size_t ReceiveWindow() const { return inbox_.size(); }
    double RoundTripSeconds() const { return roundTrip_; }

    void Close();
    bool Connected() const;
    std::string LastError() const;

private:
    struct Handles;
    bool TryKeyFile(const std::string &path, const SshCredentials &credentials, std::string &why);
    bool KeyboardInteractive(const SshCredentials &credentials, std::string &why);
    long ReadBuffered(void *buffer, size_t length);

    std::unique_ptr<Handles> handles_;
    SshConnectOptions options_;
    std::string keyType_, fingerprint_;
    bool hostKeyAccepted_ = false;
    unsigned offered_ = 0;
    double roundTrip_ = 0;
    std::atomic<bool> cancelled_{false};
    // The library opens its window as wide as the read it is given, so for a
    // window wider than its own reads ask for the whole inbox and a caller's
    // smaller reads are served from here; else reads go straight through.
    std::vector<char> inbox_;
    size_t inboxStart_ = 0, inboxEnd_ = 0;
};
