#pragma once
// A remote file system as the window, the series, the directory walk and the
// command line use it, whatever protocol is behind it: one connection (a
// value the program may hold several of), with the operations named as a
// user would name them.
//
// Results come as a reply class whatever the protocol: ReplyCompletion when
// it was done, ReplyPermanent when the server refused, ReplyTransient when
// the connection failed, timed out or was cancelled, ReplyNone when nothing
// was asked. LastMessage is the server's own word on the last operation.
#include "config/settings.h"
#include "engine/data_transfer.h"
#include "engine/logon.h"
#include "engine/session.h"
#include "engine/session_extensions.h"
#include "rules/listing_rules.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

enum class RemoteProtocol { Ftp, Sftp };

enum class RemoteEntryKind { File, Directory, Link, Other };

// One entry of a remote directory; "." and ".." are never entries.
struct RemoteEntry {
    std::string name;
    RemoteEntryKind kind = RemoteEntryKind::File;
    std::optional<uint64_t> size;    // bytes, when the server says
    std::optional<int64_t> modified; // seconds since 1970 UTC, when the server says
    std::string permissions;         // as the server states them, empty when it does not
    // Size and time are the server's own exact word (a machine listing,
    // SFTP's attributes), not read off a listing's columns.
    bool exact = false;
};

// How one file goes.
struct FileTransferRequest {
    TransferType type = 'I';
    // Go on from what the receiving side already holds (the caller's word
    // that those bytes are the start of this file).
    bool resume = false;
    // The file's facts from a listing fetched moments ago, when there is one.
    const RemoteFileFacts *listed = nullptr;
};

class RemoteSession {
public:
    virtual ~RemoteSession() = default;

    virtual RemoteProtocol Protocol() const = 0;
    // What every protocol keeps of its connection: the cancel, stop and busy
    // flags the window and Cancel act on, the transfer in progress the
    // progress display reads, the remote directory, the cached listings and
    // the profile it runs with.
    virtual Session &State() = 0;
    const Session &State() const { return const_cast<RemoteSession *>(this)->State(); }
    bool Connected() const { return State().connected != 0; }

    // Logs on with profile, which becomes the session's (it must outlive the
    // session's use of it); prompts for what the profile lacks. Whether the
    // session is up.
    virtual bool LogOn(SessionProfile &profile) = 0;
    virtual void Close(SessionClose how = SessionClose::Disconnect) = 0;
    // On an idle session: whether the server has ended the connection (its
    // last words, if it sent any, are then the last message).
    virtual bool EndedByServer() = 0;
    virtual std::string LastMessage() const = 0;
    // Whether the last result was the server's own answer, as opposed to a
    // connection that broke, timed out or was cancelled.
    virtual bool ServerAnswered() const = 0;

    virtual ReplyClass ChangeDirectory(const std::string &directory) = 0;
    // Asks where the session is; State().remoteDir holds the answer, or
    // kUndecipherable.
    virtual ReplyClass PrintDirectory() = 0;
    virtual ReplyClass MakeDirectory(const std::string &name) = 0;
    virtual ReplyClass RemoveDirectory(const std::string &name) = 0;
    virtual ReplyClass DeleteFile(const std::string &name) = 0;
    // fromRefused, when given, tells whether it was from the server would
    // not take (a name it does not have) rather than to.
    virtual ReplyClass Rename(const std::string &from, const std::string &to, bool *fromRefused = nullptr) = 0;

    // The entries of the current directory, fetched anew.
    virtual ReplyClass List(std::vector<RemoteEntry> &entries) = 0;
    // The current directory into the window's remote lists: a cached listing
    // when there is one and not refresh, else fetched anew. Nothing while a
    // transfer or another listing runs on the session.
    virtual void ShowDirectory(bool refresh) = 0;
    // The exact size and time of each file of the current directory that a
    // listing states, for a series that would otherwise ask file by file;
    // empty when the protocol's listings do not state them exactly.
    virtual std::map<std::string, RemoteFileFacts> DirectoryFacts(bool fetchIfStale) = 0;

    // One file of the current remote directory (or a path on the server)
    // into localPath, which is replaced only when all of it arrived.
    virtual ReplyClass Receive(const std::string &remoteName, const std::string &localPath,
                               const FileTransferRequest &how) = 0;
    // localPath to remoteName.
    virtual ReplyClass Send(const std::string &localPath, const std::string &remoteName,
                            const FileTransferRequest &how) = 0;
    // Whether a broken-off transfer in this direction can go on from where it stopped.
    virtual bool CanResume(TransferDirection direction) const = 0;

    virtual RemoteFileFacts FileFacts(const std::string &name) = 0;
    virtual bool SetFileTime(const std::string &name, int64_t secondsSinceEpoch) = 0;

    // The FTP session behind this one, for what only FTP has: typed and
    // quoted commands, SITE, the LIST and NLST viewers, host types. Null for
    // other protocols; the window offers those commands only when it is not.
    virtual Session *Ftp() { return nullptr; }
};
