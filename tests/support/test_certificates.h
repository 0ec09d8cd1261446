#pragma once
// The test CA and server certificates (tests/engine/tls/make_certs.sh), made
// once for the test program that asks first: NAME.pem and NAME.key for
// good (127.0.0.1 and localhost), ipv6, expired, wrongname, self and other,
// and ca.pem to trust.
#include "tests/support/test_paths.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace testsupport {

inline const std::filesystem::path &TestCertificates()
{
    static TempDir dir;
    static const bool made = [] {
        const std::string script = (SourceDir() / "tests/engine/tls/make_certs.sh").string();
        return RunProgram({"/bin/bash", script, dir.str()}, dir.path()) == 0;
    }();
    EXPECT_TRUE(made) << "the test certificates could not be made";
    return dir.path();
}

} // namespace testsupport
