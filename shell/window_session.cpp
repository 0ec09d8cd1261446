/*
 * Both protocol remotes share one session record, and a pointer selects which of them callers get.
 */
#include "shell/window_session.h"

#include "remote/ftp_remote.h"
#include "remote/sftp_remote.h"

Session windowSession;

namespace {

FtpRemote windowFtp(windowSession);
SftpRemote windowSftp(windowSession);
RemoteSession *windowRemote = &windowFtp;

} // namespace

RemoteSession &WindowRemote() { return *windowRemote; }

void SpeakProtocolOf(const SessionProfile &profile)
{
    // An open control socket alone, without connected set, already keeps the current remote.
    if (windowSession.connected || windowSession.controlSocket != kNoSocket)
        return;
    windowRemote = profile.protocol == ProfileProtocol::Sftp ? static_cast<RemoteSession *>(&windowSftp) : &windowFtp;
}
