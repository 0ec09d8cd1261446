#pragma once
// An SFTP (version 3) session over any byte channel: the SSH connection's
// sftp subsystem in the program, a scripted fake in tests and the fuzzer.
//
// Each call returns an SftpResult: ok; refused, with the server's status
// code and message (the session goes on); failed (connection lost, no reply
// in time, a reply that breaks the protocol: the session is over, and every
// later call fails at once); or cancelled (the session goes on). Names from
// the server are handed on raw: checking them is the caller's business.
// One thread at a time uses a client.
#include "platform/ssh_connection.h"
#include "sftp/sftp_packets.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct SftpChannel {
    // All of length, or a negative number when the channel is gone.
    virtual long Write(const void *data, size_t length) = 0;
    // Up to length bytes, 0 when nothing came within timeoutMs, negative
    // when the channel is gone.
    virtual long Read(void *buffer, size_t length, int timeoutMs) = 0;
    virtual ~SftpChannel() = default;
};

// The SSH connection's subsystem as a channel.
class SshSftpChannel : public SftpChannel {
public:
    explicit SshSftpChannel(SshConnection &connection) : connection_(connection) {}
    long Write(const void *data, size_t length) override { return connection_.Write(data, length); }
    long Read(void *buffer, size_t length, int timeoutMs) override
    {
        return connection_.Read(buffer, length, timeoutMs);
    }

private:
    SshConnection &connection_;
};

enum class SftpStatus { Ok, Refused, Failed, Cancelled };

struct SftpResult {
    SftpStatus status = SftpStatus::Ok;
    uint32_t serverCode = 0; // Refused: the server's SSH_FX_ code
    std::string message;
    bool ok() const { return status == SftpStatus::Ok; }
};

enum class SftpEntryKind { File, Directory, Link, Other };

struct SftpEntry {
    std::string name; // as the server sent it (Stat: the path asked about)
    SftpEntryKind kind = SftpEntryKind::Other;
    std::optional<uint64_t> size;
    std::optional<std::time_t> mtime;
    uint32_t permissions = 0;   // mode bits without the type, 0 when not sent
    std::string permissionsText; // "rwxr-xr-x", empty when not sent
};

// "rwxr-sr-t" for mode bits (setuid, setgid and sticky shown ls's way).
std::string SftpPermissionsText(uint32_t mode);

struct SftpClientOptions {
    // A reply, or the next bytes of one, must come within this.
    int replyTimeoutMs = 30000;
    // Requests in flight in a receive or send. At 255 KiB each, 64 keep a
    // 100 ms round trip busy at 160 MiB/s.
    unsigned maxInFlight = 64;
    // Bytes asked for per READ and sent per WRITE: 0 takes what the server
    // states (limits@openssh.com, at most 255 KiB), else 32 KiB, which every
    // server takes.
    uint32_t blockSize = 0;
};

class SftpClient {
public:
    // Bytes moved by this call so far (not counting the starting offset).
    using Progress = std::function<void(uint64_t bytesSoFar)>;

    explicit SftpClient(SftpChannel &channel, SftpClientOptions options = {});

    // Version exchange; the server's limits asked for where it offers them.
    SftpResult Init();
    uint32_t ServerVersion() const { return serverVersion_; }
    uint32_t ReadBlock() const { return readBlock_; }
    uint32_t WriteBlock() const { return writeBlock_; }

    SftpResult RealPath(const std::string &path, std::string &resolved);
    // The directory's entries but "." and "..", in the server's order.
    SftpResult ListDirectory(const std::string &path, std::vector<SftpEntry> &entries);
    // followLinks false: the link itself (LSTAT).
    SftpResult Stat(const std::string &path, SftpEntry &entry, bool followLinks = true);
    SftpResult MakeDirectory(const std::string &path, uint32_t mode = 0755);
    SftpResult RemoveDirectory(const std::string &path);
    SftpResult Remove(const std::string &path);
    SftpResult Rename(const std::string &from, const std::string &to);
    SftpResult SetTimes(const std::string &path, std::time_t mtime, std::time_t atime);

    // The remote file from offset to its end, written at the same offset of
    // localFd (a regular file). Many reads are kept in flight; a short one is
    // asked for again from where it stopped.
    SftpResult Download(const std::string &remotePath, int localFd, uint64_t offset, const Progress &progress,
                        std::atomic<int> &cancel);
    // localFd from offset to its end, written at the same offset of the
    // remote file; with an offset the file is not truncated (a resume).
    SftpResult Upload(int localFd, const std::string &remotePath, uint64_t offset, const Progress &progress,
                      std::atomic<int> &cancel);

    bool Broken() const { return broken_; }

private:
    uint32_t NextId();
    SftpResult Fail(std::string why);
    SftpResult Flush();
    // The next reply that is not one we gave up on; cancel (may be null)
    // stops the wait.
    SftpResult Next(SftpReply &reply, const std::atomic<int> *cancel);
    // Sends what is queued and waits for the reply to id; any other reply
    // breaks the session.
    SftpResult Await(uint32_t id, SftpReply &reply);
    SftpResult StatusOnly(uint32_t id, const char *what, const std::string &path);
    SftpResult OpenFile(const std::string &path, uint32_t flags, std::string &handle);
    // Closes the handle without waiting; its reply and those of ids are
    // dropped when they come.
    void Abandon(const std::string &handle, const std::vector<uint32_t> &ids);

    SftpChannel &channel_;
    SftpClientOptions options_;
    SftpFramer framer_;
    std::string out_; // requests not yet written
    uint32_t nextId_ = 1;
    std::unordered_set<uint32_t> discard_;
    bool broken_ = false;
    std::string brokenWhy_;
    uint32_t serverVersion_ = 0;
    uint32_t readBlock_ = 32 * 1024, writeBlock_ = 32 * 1024;
    std::vector<std::pair<std::string, std::string>> extensions_;
};
