#pragma once
// The remote operations over the test program's own session, for the tests
// of the layers that reach a server through them.
#include "remote/ftp_remote.h"
#include "tests/support/test_session.h"

#include <cstdint>
#include <string>

inline FtpRemote testRemote(testSession);

// A profile for a test server on 127.0.0.1: passive, 30 s time-out.
inline SessionProfile LoopbackProfile(uint32_t port, const std::string &user, const std::string &password)
{
    SessionProfile p;
    p.name = p.host = "127.0.0.1";
    p.port = port;
    p.userId = user;
    p.password = password;
    p.passive = true;
    p.timeout = 30;
    return p;
}
