#pragma once
// The remote operations over SFTP: an SSH connection carrying the sftp
// subsystem only, its host key held against known_hosts files (ours beside
// the settings file, then the user's), and the logons SSH offers. Paths go
// to the server whole, made from the session's remote directory; SFTP moves
// bytes as they are, whatever transfer type is chosen.
#include "remote/remote_session.h"

#include <memory>
#include <string>

class SshConnection;
class SshSftpChannel;
class SftpClient;
struct SftpResult;

// Our own known_hosts, beside the settings file.
std::string OwnKnownHostsFile();

class SftpRemote final : public RemoteSession {
public:
    // state: the record the window or a queue keeps of this connection.
    explicit SftpRemote(Session &state);
    ~SftpRemote() override;

    RemoteProtocol Protocol() const override { return RemoteProtocol::Sftp; }
    Session &State() override { return state_; }

    bool LogOn(SessionProfile &profile) override;
    void Close(SessionClose how) override;
    bool EndedByServer() override;
    std::string LastMessage() const override { return message_; }
    bool ServerAnswered() const override { return answered_; }

    ReplyClass ChangeDirectory(const std::string &directory) override;
    ReplyClass PrintDirectory() override;
    ReplyClass MakeDirectory(const std::string &name) override;
    ReplyClass RemoveDirectory(const std::string &name) override;
    ReplyClass DeleteFile(const std::string &name) override;
    ReplyClass Rename(const std::string &from, const std::string &to, bool *fromRefused) override;

    ReplyClass List(std::vector<RemoteEntry> &entries) override;
    void ShowDirectory(bool refresh) override;
    std::map<std::string, RemoteFileFacts> DirectoryFacts(bool fetchIfStale) override;

    ReplyClass Receive(const std::string &remoteName, const std::string &localPath,
                       const FileTransferRequest &how) override;
    ReplyClass Send(const std::string &localPath, const std::string &remoteName,
                    const FileTransferRequest &how) override;
    bool CanResume(TransferDirection direction) const override;

    RemoteFileFacts FileFacts(const std::string &name) override;
    bool SetFileTime(const std::string &name, int64_t secondsSinceEpoch) override;

private:
    // The server path of a name in the current directory (a path that
    // starts with "/" is taken whole).
    std::string PathOf(const std::string &name) const;
    // The result as a reply class, its text kept; a session the protocol
    // gave up on is closed.
    ReplyClass Take(const SftpResult &result);
    ReplyClass NotConnected();
    void Fail(const std::string &message);
    bool AcceptHostKey(const std::string &host, unsigned port);
    void NoteBinaryOnly(const FileTransferRequest &how, const std::string &name) const;
    // Whether a transfer may start now (a session, nothing else running on
    // it); the transfer type noted.
    bool MayTransfer(const FileTransferRequest &how, const std::string &name);
    void Drop();

    Session &state_;
    std::unique_ptr<SshConnection> ssh_;
    std::unique_ptr<SshSftpChannel> channel_;
    std::unique_ptr<SftpClient> client_;
    std::string message_;
    bool answered_ = false;
    // The protocol gave up on the session while it was up: the window is to
    // show it ended, as for a server that closed the connection.
    bool lost_ = false;
};
