#include "tests/support/vsftpd_server.h"
#include "tests/support/loopback_port.h"
#include "tests/support/server_process.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {
namespace {

constexpr const char *kVsftpd = "/usr/sbin/vsftpd";
constexpr const char *kPamService = "tessivane-test";

int RunQuiet(const std::vector<std::string> &argv, const std::string &input = {})
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[0], 0);
        close(pipeFd[1]);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFd[0]);
    if (!input.empty() && write(pipeFd[1], input.data(), input.size()) < 0) {
    }
    close(pipeFd[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The local test user logs in through a PAM service of our own, so its
// shell need not be a login shell and it never appears in ftpusers.
std::string EnsureTestUser()
{
    {
        std::ofstream pam(std::string("/etc/pam.d/") + kPamService);
        pam << "auth required pam_unix.so\naccount required pam_unix.so\nsession required pam_permit.so\n";
        if (!pam)
            return "cannot write the PAM service file";
    }
    // vsftpd changes into the user's home before local_root, so the home
    // must exist on any machine: "/" always does. Another test program may
    // create the user at the same moment, hence the second look.
    if (!getpwnam(VsftpdServer::kUser) &&
        RunQuiet({"/usr/sbin/useradd", "-M", "-d", "/", "-s", "/usr/sbin/nologin", VsftpdServer::kUser}) != 0 &&
        !getpwnam(VsftpdServer::kUser))
        return "useradd failed";
    if (const passwd *pw = getpwnam(VsftpdServer::kUser); pw && std::string(pw->pw_dir) != "/" &&
        RunQuiet({"/usr/sbin/usermod", "-d", "/", VsftpdServer::kUser}) != 0)
        return "usermod failed";
    if (RunQuiet({"/usr/sbin/chpasswd"}, std::string(VsftpdServer::kUser) + ":" + VsftpdServer::kPassword + "\n") != 0)
        return "chpasswd failed";
    return {};
}

bool Accepting(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

} // namespace

VsftpdServer::~VsftpdServer() { Stop(); }

std::string VsftpdServer::Start(const std::filesystem::path &anonRoot, const std::filesystem::path &userRoot)
{
    return Start(anonRoot, userRoot, VsftpdTls{});
}

std::string VsftpdServer::Start(const std::filesystem::path &anonRoot, const std::filesystem::path &userRoot,
                                const VsftpdTls &tls)
{
    if (access(kVsftpd, X_OK) != 0)
        return "vsftpd is not installed";
    if (geteuid() != 0)
        return "vsftpd needs root to serve local users";
    if (std::string why = EnsureTestUser(); !why.empty())
        return why;
    const passwd *pw = getpwnam(kUser);
    if (!pw)
        return "no test user";
    std::error_code ec;
    std::filesystem::permissions(anonRoot, std::filesystem::perms(0755), ec);
    if (chown(userRoot.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        return "cannot give the user root to the test user";

    char tmpl[] = "/tmp/tessiv-vsftpd-XXXXXX";
    if (!mkdtemp(tmpl))
        return "mkdtemp failed";
    workDir_ = tmpl;
    std::filesystem::create_directories(workDir_ / "empty");

    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeLoopbackPort();
        const auto conf = workDir_ / "vsftpd.conf";
        {
            std::ofstream c(conf);
            c << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
              << "listen_port=" << port_ << "\nbackground=NO\n"
              << "anonymous_enable=YES\nno_anon_password=YES\nanon_root=" << anonRoot.string() << "\n"
              << "local_enable=YES\nwrite_enable=YES\nlocal_umask=022\nlocal_root=" << userRoot.string() << "\n"
              << "pasv_enable=YES\npasv_address=127.0.0.1\nport_enable=YES\nconnect_from_port_20=NO\n"
              << "seccomp_sandbox=NO\nsecure_chroot_dir=" << (workDir_ / "empty").string() << "\n"
              << "pam_service_name=" << kPamService << "\ncheck_shell=NO\n"
              << "xferlog_enable=NO\nvsftpd_log_file=" << (workDir_ / "vsftpd.log").string() << "\n"
              << "idle_session_timeout=120\ndata_connection_timeout=60\n";
            if (!tls.certFile.empty())
                // The built-in cipher list names one that OpenSSL 3 no longer offers.
                c << "ssl_enable=YES\nrsa_cert_file=" << tls.certFile << "\nrsa_private_key_file=" << tls.keyFile
                  << "\nssl_ciphers=HIGH\nallow_anon_ssl=YES\nssl_tlsv1=YES\nssl_sslv2=NO\nssl_sslv3=NO\n"
                  << "implicit_ssl=" << (tls.implicit ? "YES" : "NO") << "\n";
        }
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            execl(kVsftpd, kVsftpd, conf.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) { // up to 5 s
            if (Accepting(port_))
                return {};
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break; // most likely the port was taken in between; try another
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Stop();
    }
    return "vsftpd did not start";
}

void VsftpdServer::Stop()
{
    EndServerProcess(pid_);
    if (!workDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(workDir_, ec);
        workDir_.clear();
    }
}

} // namespace testsupport
