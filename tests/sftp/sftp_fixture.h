/*
 * SshdSuite starts the server once and keeps the reason when that fails; a test then builds
 * options and credentials from the running server and passes them with an empty Session to Open,
 * which connects, logs on and starts SFTP in that order. WriteRandom and HashOf make and compare
 * file contents on disk without going through SFTP, so they check a transfer independently.
 */
#pragma once
// A logged-on SFTP session against the test sshd, and file helpers.
#include "platform/ssh_connection.h"
#include "sftp/sftp_client.h"
#include "tests/support/sshd_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace sftptest {

// Member order matters: destruction runs upwards, so the client goes before the channel it refers
// to, and the channel before its connection.
struct Session {
    SshConnection ssh;
    std::unique_ptr<SshSftpChannel> channel;
    std::unique_ptr<SftpClient> sftp;
};

// Pins the server's own host key, so a test that wants known_hosts to decide has to clear
// pinnedFingerprint first.
inline SshConnectOptions OptionsFor(const testsupport::SshdServer &server, const std::string &user = {})
{
    SshConnectOptions o;
    o.host = "127.0.0.1";
    o.port = server.port();
    o.user = user;
    o.connectTimeoutMs = 10000;
    o.pinnedFingerprint = server.hostFingerprint();
    return o;
}

inline SshCredentials KeyOnly(const testsupport::SshdServer &server)
{
    SshCredentials c;
    c.useAgent = false;
    c.tryDefaultKeys = false;
    c.keyFile = server.clientKey().string();
    return c;
}

// Empty on success, else the step that failed and why.
inline std::string Open(Session &s, const SshConnectOptions &options, const SshCredentials &credentials)
{
    std::string error;
    if (!s.ssh.Connect(options, error))
        return "connect: " + error;
    if (!s.ssh.Authenticate(credentials, error))
        return "logon: " + error;
    if (!s.ssh.OpenSftp(error))
        return "subsystem: " + error;
    // The channel is built after OpenSftp has succeeded; an earlier failure leaves channel and
    // sftp null.
    s.channel = std::make_unique<SshSftpChannel>(s.ssh);
    s.sftp = std::make_unique<SftpClient>(*s.channel);
    const SftpResult r = s.sftp->Init();
    return r.ok() ? std::string() : "init: " + r.message;
}

// The same seed gives the same bytes, so a shorter file is a prefix of a longer one; size 0 leaves
// an empty file.
inline void WriteRandom(const std::filesystem::path &p, uint64_t size, uint64_t seed = 1)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    std::mt19937_64 gen(seed);
    std::vector<uint64_t> chunk(1 << 15);
    while (size > 0) {
        for (uint64_t &w : chunk)
            w = gen();
        // A chunk is 32768 words, 256 KiB: for size 1000 it is filled whole and 1000 bytes of it
        // are written.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, chunk.size() * 8));
        f.write(reinterpret_cast<const char *>(chunk.data()), static_cast<std::streamsize>(n));
        size -= n;
    }
}

// FNV-1a over the whole file, with its size: enough to tell two files apart.
inline std::string HashOf(const std::filesystem::path &p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return "missing";
    uint64_t h = 1469598103934665603ull, size = 0;
    std::vector<char> buffer(1 << 16);
    while (f) {
        f.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually falls short and sets the stream's fail state, but gcount still
        // gives the bytes to hash.
        const auto n = static_cast<size_t>(f.gcount());
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
        size += n;
    }
    return std::to_string(size) + ":" + std::to_string(h);
}

// An fd closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        // A failed open gives -1, which is not closed.
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

// One sshd for all the tests of a suite; each test is skipped, with the
// reason, where it cannot start.
class SshdSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = std::make_unique<testsupport::SshdServer>();
        startError_ = server_->Start();
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override
    {
        if (!startError_.empty())
            GTEST_SKIP() << startError_;
    }
    static inline std::unique_ptr<testsupport::SshdServer> server_;
    static inline std::string startError_;
};

} // namespace sftptest
