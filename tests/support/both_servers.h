#pragma once
// vsftpd (anonymous and its test user) and pyftpdlib (one user) side by side,
// for suites that run each case against both. A suite starts them once:
// starting them per test would cost more than the tests.
#include "tests/support/ftp_servers.h"
#include "tests/support/test_paths.h"
#include "tests/support/vsftpd_server.h"

#include <memory>
#include <string>

namespace testsupport {

inline constexpr const char *kPyUser = "pyuser";
inline constexpr const char *kPyPassword = "py-secret-1";

struct BothServers {
    TempDir vsAnon, vsUser, pyRoot;
    VsftpdServer vsftpd;
    std::string vsftpdProblem; // empty when vsftpd runs
    std::unique_ptr<PyFtpServer> py;

    BothServers()
    {
        vsftpdProblem = vsftpd.Start(vsAnon.path(), vsUser.path());
        py = std::make_unique<PyFtpServer>(pyRoot.path(), kPyUser, kPyPassword);
    }
};

} // namespace testsupport
