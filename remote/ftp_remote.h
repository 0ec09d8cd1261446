/*
 * Declares the FTP form of the remote session interface, which holds one session record by
 * reference and works on it through the methods. State and Ftp both give out that same record, so
 * a change made through either is seen by the next operation.
 */
#pragma once
// The remote operations over FTP: today's engine behind the neutral
// interface. The session record is the caller's; this only acts on it.
#include "remote/remote_session.h"

class FtpRemote final : public RemoteSession {
public:
    // The record is neither copied nor closed here: it must outlive this object, and destroying
    // the object does not end the connection.
    explicit FtpRemote(Session &session) : session_(session) {}

    RemoteProtocol Protocol() const override { return RemoteProtocol::Ftp; }
    Session &State() override { return session_; }

    bool LogOn(SessionProfile &profile) override;
    void Close(SessionClose how) override;
    bool EndedByServer() override;
    std::string LastMessage() const override;
    bool ServerAnswered() const override;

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

    // Never null in this class, which is how a caller tells an FTP session from the others.
    Session *Ftp() override { return &session_; }

private:
    // Being a reference, it ties the object to one record for life and rules out assignment.
    Session &session_;
};
