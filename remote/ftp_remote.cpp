/*
 * Hands the remote operations to the FTP engine's functions, together with the one session record
 * they share, and turns listings into the neutral entry type. The engine leaves the last reply
 * code and text in that record, so LastMessage and ServerAnswered speak of whichever command was
 * answered last: read them before sending another. PrintDirectory and FileFacts also write to the
 * record, keeping its directory and transfer type in step with the server.
 */
#include "remote/ftp_remote.h"

#include "engine/control.h"
#include "engine/remote_commands.h"
#include "listing/remote_listing.h"
#include "platform/sockets.h"

#include <string_view>

bool FtpRemote::LogOn(SessionProfile &profile) { return Logon(session_, profile) != kNoSocket; }

void FtpRemote::Close(SessionClose how) { CloseSession(session_, how); }

bool FtpRemote::EndedByServer()
{
    // A session that is not connected, or has no control socket, gives false without the socket
    // being looked at.
    if (!session_.connected || session_.controlSocket == kNoSocket || !SocketClosedByPeer(session_.controlSocket))
        return false;
    // The server's last words ("421 Timeout", say) tell the user why.
    if (SocketHasInput(session_.controlSocket))
        ReadReply(session_);
    return true;
}

std::string FtpRemote::LastMessage() const { return session_.ReplyText(); }

bool FtpRemote::ServerAnswered() const
{
    // The reader gives a connection that broke or was cancelled a code of its
    // own; only a line that starts with the code came from the server.
    const std::string_view text = session_.ReplyText();
    // The code must be valid and open the text: 421 with "421 Timeout" gives true, 421 with a text
    // that starts otherwise gives false.
    return !session_.cancelled && IsValidReplyCode(session_.lastReplyCode) &&
           text.starts_with(std::to_string(session_.lastReplyCode));
}

ReplyClass FtpRemote::ChangeDirectory(const std::string &directory)
{
    return ChangeRemoteDirectory(session_, directory);
}

ReplyClass FtpRemote::PrintDirectory()
{
    const ReplyClass reply = PrintRemoteDirectory(session_);
    // The reply text is parsed only after a completed command. After any other reply the directory
    // counts as unknown, instead of keeping a path that may no longer hold.
    session_.remoteDir = reply == ReplyCompletion ? RemoteDirFromReply(session_.ReplyText()) : kUndecipherable;
    return reply;
}

ReplyClass FtpRemote::MakeDirectory(const std::string &name) { return MakeRemoteDirectory(session_, name); }

ReplyClass FtpRemote::RemoveDirectory(const std::string &name) { return RemoveRemoteDirectory(session_, name); }

ReplyClass FtpRemote::DeleteFile(const std::string &name) { return DeleteRemoteFile(session_, name); }

ReplyClass FtpRemote::Rename(const std::string &from, const std::string &to, bool *fromRefused)
{
    // A rename takes two commands, and RNTO may follow only when RNFR was answered with an
    // intermediate reply. fromRefused is written before the early return, so it is set either way;
    // when RNTO is the one refused it is false.
    const ReplyClass first = SendCommand(session_, "RNFR %s", from.c_str());
    if (fromRefused)
        *fromRefused = first != ReplyIntermediate;
    if (first != ReplyIntermediate)
        return first;
    return SendCommand(session_, "RNTO %s", to.c_str());
}

ReplyClass FtpRemote::List(std::vector<RemoteEntry> &entries)
{
    entries.clear();
    std::vector<ListingEntry> listed;
    // What was listed is converted whatever the result, so the caller must go by the reply and not
    // by whether entries is empty.
    const ReplyClass result = FetchDirectoryEntries(session_, listed);
    for (ListingEntry &entry : listed) {
        if (entry.name.empty() || entry.name == "." || entry.name == "..")
            continue;
        RemoteEntry out;
        out.name = std::move(entry.name);
        // Anything that is not a directory comes out as a file. A size of 0 is passed on only when
        // it is exact; otherwise the size stays unset, meaning unknown.
        out.kind = entry.kind == ListingEntryKind::Directory ? RemoteEntryKind::Directory : RemoteEntryKind::File;
        if (entry.sizeExact || entry.size > 0)
            out.size = entry.size;
        out.modified = entry.modified;
        out.exact = entry.sizeExact;
        out.permissions = std::move(entry.perm);
        entries.push_back(std::move(out));
    }
    return result;
}

void FtpRemote::ShowDirectory(bool refresh)
{
    if (refresh)
        RefreshRemoteDirectory(session_);
    else
        ShowRemoteDirectory(session_);
}

std::map<std::string, RemoteFileFacts> FtpRemote::DirectoryFacts(bool fetchIfStale)
{
    return CurrentDirectoryFacts(session_, fetchIfStale);
}

ReplyClass FtpRemote::Receive(const std::string &remoteName, const std::string &localPath,
                              const FileTransferRequest &how)
{
    const std::string command = "RETR " + remoteName;
    return how.resume ? ResumeReceiveFile(session_, command, localPath, how.type, how.listed)
                      : ReceiveFile(session_, command, localPath, how.type, how.listed);
}

ReplyClass FtpRemote::Send(const std::string &localPath, const std::string &remoteName,
                           const FileTransferRequest &how)
{
    std::string command = "STOR " + remoteName;
    return how.resume ? ResumeSendFile(session_, command, localPath, how.type)
                      : SendFile(session_, command, localPath, how.type);
}

bool FtpRemote::CanResume(TransferDirection direction) const
{
    // A unique name on the server is never the file that broke off.
    if (direction == TransferDirection::Send && programSettings.sendUnique)
        return false;
    // REST sets where a transfer goes on and SIZE tells how much the server holds; without both,
    // neither direction is offered.
    return session_.extensions.restStream && session_.extensions.size;
}

// typeSent changes only once the server has accepted TYPE I, so it keeps matching the type in
// force. When the command is refused the facts are asked for all the same.
RemoteFileFacts FtpRemote::FileFacts(const std::string &name)
{
    // SIZE counts in the current type, and some servers refuse it in ASCII:
    // a file's size is its bytes.
    if (session_.typeSent != 'I' && SendCommand(session_, "TYPE I") == ReplyCompletion)
        session_.typeSent = 'I';
    return AskRemoteFileFacts(session_, name, true, true);
}

bool FtpRemote::SetFileTime(const std::string &name, int64_t secondsSinceEpoch)
{
    return SetRemoteModifyTime(session_, name, secondsSinceEpoch);
}
