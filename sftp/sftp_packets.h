#pragma once
// The packets of SFTP version 3: requests written whole into a buffer, and
// the server's byte stream cut into packets and read back. Whatever the
// server sends, reading stays inside the packet, allocates no more than the
// packet's own size and refuses a packet past kSftpMaxPacket at its length.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum SftpPacketType : uint8_t {
    kSftpInit = 1,
    kSftpVersion = 2,
    kSftpOpen = 3,
    kSftpClose = 4,
    kSftpRead = 5,
    kSftpWrite = 6,
    kSftpLstat = 7,
    kSftpFstat = 8,
    kSftpSetstat = 9,
    kSftpOpendir = 11,
    kSftpReaddir = 12,
    kSftpRemove = 13,
    kSftpMkdir = 14,
    kSftpRmdir = 15,
    kSftpRealpath = 16,
    kSftpStat = 17,
    kSftpRename = 18,
    kSftpStatus = 101,
    kSftpHandle = 102,
    kSftpData = 103,
    kSftpName = 104,
    kSftpAttrs = 105,
    kSftpExtended = 200,
    kSftpExtendedReply = 201,
};

enum SftpStatusCode : uint32_t {
    kSftpOk = 0,
    kSftpEof = 1,
    kSftpNoSuchFile = 2,
    kSftpPermissionDenied = 3,
    kSftpFailure = 4,
    kSftpBadMessage = 5,
    kSftpNoConnection = 6,
    kSftpConnectionLost = 7,
    kSftpOpUnsupported = 8,
};

enum SftpOpenFlags : uint32_t {
    kSftpOpenRead = 1,
    kSftpOpenWrite = 2,
    kSftpOpenAppend = 4,
    kSftpOpenCreate = 8,
    kSftpOpenTruncate = 0x10,
    kSftpOpenExclusive = 0x20,
};

enum SftpAttrFlags : uint32_t {
    kSftpAttrSize = 1,
    kSftpAttrUidGid = 2,
    kSftpAttrPermissions = 4,
    kSftpAttrTimes = 8,
    kSftpAttrExtended = 0x80000000u,
};

// The largest packet we take: a 255 KiB DATA reply and its header fit,
// which is what OpenSSH sends at most.
inline constexpr size_t kSftpMaxPacket = 256 * 1024 + 1024;
inline constexpr size_t kSftpMaxHandle = 256;      // the protocol's own bound
inline constexpr size_t kSftpMaxName = 4096;       // longer names refuse the reply
inline constexpr size_t kSftpMaxText = 1024;       // messages and long names are cut here
inline constexpr size_t kSftpMaxExtensions = 64;   // more are skipped

struct SftpAttrs {
    std::optional<uint64_t> size;
    std::optional<uint32_t> uid, gid;
    std::optional<uint32_t> permissions; // mode bits with the file type
    std::optional<uint32_t> atime, mtime;
};

struct SftpName {
    std::string filename; // raw bytes, never decoded
    std::string longname; // the ls -l line some servers add, cut at kSftpMaxText
    SftpAttrs attrs;
};

struct SftpReply {
    uint8_t type = 0;
    uint32_t id = 0; // VERSION has none
    // STATUS
    uint32_t statusCode = 0;
    std::string statusMessage;
    // HANDLE
    std::string handle;
    // DATA: a view into the packet it came in, valid until the next read
    std::string_view data;
    // NAME
    std::vector<SftpName> names;
    // ATTRS
    SftpAttrs attrs;
    // VERSION
    uint32_t version = 0;
    std::vector<std::pair<std::string, std::string>> extensions;
    // EXTENDED_REPLY: a view into the packet
    std::string_view extended;
};

// Each appends one whole packet, its length first.
void SftpAppendInit(std::string &out, uint32_t version);
// LSTAT, STAT, OPENDIR, REMOVE, RMDIR, REALPATH: a path and nothing else.
void SftpAppendPathRequest(std::string &out, SftpPacketType type, uint32_t id, std::string_view path);
// CLOSE, FSTAT, READDIR: a handle and nothing else.
void SftpAppendHandleRequest(std::string &out, SftpPacketType type, uint32_t id, std::string_view handle);
void SftpAppendOpen(std::string &out, uint32_t id, std::string_view path, uint32_t flags, const SftpAttrs &attrs);
void SftpAppendRead(std::string &out, uint32_t id, std::string_view handle, uint64_t offset, uint32_t length);
void SftpAppendWrite(std::string &out, uint32_t id, std::string_view handle, uint64_t offset, const void *data,
                     uint32_t length);
// A WRITE whose data is read straight into out after it: the header for
// length bytes goes in, and where its data starts comes back. A read that
// brings fewer bytes cuts the packet with SftpCutWrite.
size_t SftpAppendWriteHeader(std::string &out, uint32_t id, std::string_view handle, uint64_t offset,
                             uint32_t length);
void SftpCutWrite(std::string &out, size_t packetStart, size_t dataStart, uint32_t length);
void SftpAppendSetstat(std::string &out, uint32_t id, std::string_view path, const SftpAttrs &attrs);
void SftpAppendMkdir(std::string &out, uint32_t id, std::string_view path, const SftpAttrs &attrs);
void SftpAppendRename(std::string &out, uint32_t id, std::string_view from, std::string_view to);
void SftpAppendExtended(std::string &out, uint32_t id, std::string_view name, std::string_view payload);

// Reads one packet's payload (the type byte on, without the length) into
// reply. False with a reason for a type we do not know or a packet that is
// short, overlong or holds a field past our caps.
bool SftpParseReply(std::string_view payload, SftpReply &reply, std::string &error);

// Cuts the server's byte stream into packets. Read into Space, Commit what
// came, then Take packets until it says NeedMore. A payload Take gives stays
// valid until the next Space.
class SftpFramer {
public:
    enum class Next { Packet, NeedMore, Invalid };

    explicit SftpFramer(size_t maxPacket = kSftpMaxPacket);
    // Room to read into, more as the stream needs it.
    char *Space(size_t &available);
    void Commit(size_t count);
    Next Take(std::string_view &payload, std::string &error);
    size_t Buffered() const { return end_ - start_; }
    void Clear() { start_ = end_ = 0; }

private:
    size_t maxPacket_;
    size_t limit_;
    std::vector<char> buffer_;
    size_t start_ = 0, end_ = 0;
};
