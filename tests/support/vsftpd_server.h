#pragma once
// vsftpd on 127.0.0.1 for tests: anonymous (read-only, rooted at anonRoot)
// and one local user (read-write, starting in userRoot). Started on a free
// port, stopped by the destructor.
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace testsupport {

// TLS for the server: its certificate and key (PEM), and whether TLS starts
// with the connection (implicit) instead of after AUTH TLS. Without a
// certificate the server speaks clear text only.
struct VsftpdTls {
    std::string certFile;
    std::string keyFile;
    bool implicit = false;
};

class VsftpdServer {
public:
    static constexpr const char *kUser = "tessivtest";
    static constexpr const char *kPassword = "Tv-test-pw1";

    VsftpdServer() = default;
    ~VsftpdServer();
    VsftpdServer(const VsftpdServer &) = delete;
    VsftpdServer &operator=(const VsftpdServer &) = delete;

    // Empty string on success, else why it could not start (tests skip or fail on it).
    std::string Start(const std::filesystem::path &anonRoot, const std::filesystem::path &userRoot);
    // The same with TLS (ssl_enable, its require_ssl_reuse left at the default YES).
    std::string Start(const std::filesystem::path &anonRoot, const std::filesystem::path &userRoot,
                      const VsftpdTls &tls);
    void Stop();
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path workDir_;
};

} // namespace testsupport
