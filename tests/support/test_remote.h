#pragma once
// The remote operations over the test program's own session, for the tests
// of the layers that reach a server through them.
#include "remote/ftp_remote.h"
#include "tests/support/test_session.h"

inline FtpRemote testRemote(testSession);
