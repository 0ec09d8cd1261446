#include "shell/window_session.h"

#include "remote/ftp_remote.h"

Session windowSession;

namespace {

FtpRemote windowFtp(windowSession);

} // namespace

RemoteSession &WindowRemote() { return windowFtp; }
