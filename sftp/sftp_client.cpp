#include "sftp/sftp_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

constexpr uint32_t kProtocolVersion = 3;
constexpr uint32_t kLargestBlock = 255 * 1024; // a DATA reply of it stays under kSftpMaxPacket
constexpr uint32_t kSmallestBlock = 4096;
constexpr int kReadSliceMs = 100;              // how soon a cancel is seen while waiting
constexpr size_t kMaxListing = size_t{1} << 20; // entries of one directory
constexpr unsigned kMaxInFlight = 256;

using Clock = std::chrono::steady_clock;

const char *StatusName(uint32_t code)
{
    switch (code) {
    case kSftpEof: return "end of file";
    case kSftpNoSuchFile: return "no such file";
    case kSftpPermissionDenied: return "permission denied";
    case kSftpFailure: return "failure";
    case kSftpBadMessage: return "bad message";
    case kSftpOpUnsupported: return "not supported";
    default: return "error";
    }
}

SftpResult Refused(const SftpReply &reply, const char *what, const std::string &path)
{
    SftpResult r;
    r.status = SftpStatus::Refused;
    r.serverCode = reply.statusCode;
    r.message = std::string(what) + " " + path + ": " +
                (reply.statusMessage.empty() ? StatusName(reply.statusCode) : reply.statusMessage);
    return r;
}

SftpResult Cancelled()
{
    SftpResult r;
    r.status = SftpStatus::Cancelled;
    r.message = "cancelled";
    return r;
}

SftpResult LocalFailure(const char *what)
{
    SftpResult r;
    r.status = SftpStatus::Failed;
    r.message = std::string(what) + ": " + std::strerror(errno);
    return r;
}

SftpEntry EntryOf(std::string name, const SftpAttrs &a, const std::string &longname)
{
    SftpEntry e;
    e.name = std::move(name);
    e.size = a.size;
    if (a.mtime)
        e.mtime = static_cast<std::time_t>(*a.mtime);
    if (a.permissions) {
        const uint32_t type = *a.permissions & 0170000;
        e.kind = type == 0040000 ? SftpEntryKind::Directory
               : type == 0100000 ? SftpEntryKind::File
               : type == 0120000 ? SftpEntryKind::Link
                                 : SftpEntryKind::Other;
        e.permissions = *a.permissions & 07777;
        e.permissionsText = SftpPermissionsText(e.permissions);
    } else if (!longname.empty()) {
        // Without permissions the ls line is all there is to tell the kind.
        e.kind = longname[0] == 'd' ? SftpEntryKind::Directory
               : longname[0] == 'l' ? SftpEntryKind::Link
               : longname[0] == '-' ? SftpEntryKind::File
                                    : SftpEntryKind::Other;
    }
    return e;
}

uint32_t Seconds32(std::time_t t)
{
    return static_cast<uint32_t>(std::clamp<long long>(t, 0, std::numeric_limits<uint32_t>::max()));
}

} // namespace

std::string SftpPermissionsText(uint32_t mode)
{
    std::string t = "---------";
    const char letters[] = "rwx";
    for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
            t[static_cast<size_t>(i)] = letters[i % 3];
    const auto special = [&](uint32_t bit, size_t at, char set, char unset) {
        if (mode & bit)
            t[at] = t[at] == 'x' ? set : unset;
    };
    special(04000, 2, 's', 'S');
    special(02000, 5, 's', 'S');
    special(01000, 8, 't', 'T');
    return t;
}

SftpClient::SftpClient(SftpChannel &channel, SftpClientOptions options)
    : channel_(channel), options_(options)
{
    options_.maxInFlight = std::clamp(options_.maxInFlight, 1u, kMaxInFlight);
}

uint32_t SftpClient::NextId()
{
    const uint32_t id = nextId_++;
    if (nextId_ == 0)
        nextId_ = 1;
    return id;
}

SftpResult SftpClient::Fail(std::string why)
{
    if (!broken_) {
        broken_ = true;
        brokenWhy_ = why;
    }
    SftpResult r;
    r.status = SftpStatus::Failed;
    r.message = std::move(why);
    return r;
}

SftpResult SftpClient::Flush()
{
    if (broken_)
        return Fail(brokenWhy_);
    if (!out_.empty()) {
        if (channel_.Write(out_.data(), out_.size()) != static_cast<long>(out_.size()))
            return Fail("the connection was lost while sending");
        out_.clear();
    }
    return {};
}

SftpResult SftpClient::Next(SftpReply &reply, const std::atomic<int> *cancel)
{
    if (broken_)
        return Fail(brokenWhy_);
    auto lastByte = Clock::now();
    for (;;) {
        std::string_view payload;
        std::string why;
        const SftpFramer::Next next = framer_.Take(payload, why);
        if (next == SftpFramer::Next::Invalid)
            return Fail(why);
        if (next == SftpFramer::Next::Packet) {
            if (!SftpParseReply(payload, reply, why))
                return Fail(why);
            if (reply.type != kSftpVersion && discard_.erase(reply.id) > 0)
                continue;
            return {};
        }
        if (SftpResult r = Flush(); !r.ok())
            return r;
        if (cancel && cancel->load() != 0)
            return Cancelled();
        size_t room = 0;
        char *space = framer_.Space(room);
        const long n = channel_.Read(space, room, kReadSliceMs);
        if (n > 0) {
            framer_.Commit(static_cast<size_t>(n));
            lastByte = Clock::now();
        } else if (n < 0) {
            return Fail("the connection was lost");
        } else if (Clock::now() - lastByte > std::chrono::milliseconds(options_.replyTimeoutMs)) {
            return Fail("no reply from the server within " + std::to_string(options_.replyTimeoutMs / 1000) + " s");
        }
    }
}

SftpResult SftpClient::Await(uint32_t id, SftpReply &reply)
{
    if (SftpResult r = Next(reply, nullptr); !r.ok())
        return r;
    if (reply.type == kSftpVersion || reply.id != id)
        return Fail("the server answered a request we did not make (id " + std::to_string(reply.id) + ")");
    return {};
}

SftpResult SftpClient::Init()
{
    if (broken_)
        return Fail(brokenWhy_);
    SftpAppendInit(out_, kProtocolVersion);
    SftpReply reply;
    if (SftpResult r = Next(reply, nullptr); !r.ok())
        return r;
    if (reply.type != kSftpVersion)
        return Fail("the server did not answer with its version");
    if (reply.version < kProtocolVersion)
        return Fail("the server speaks SFTP version " + std::to_string(reply.version) + " only");
    serverVersion_ = kProtocolVersion;
    extensions_ = reply.extensions;
    uint32_t block = 32 * 1024;
    const bool limits = std::any_of(extensions_.begin(), extensions_.end(),
                                    [](const auto &e) { return e.first == "limits@openssh.com"; });
    if (limits) {
        const uint32_t id = NextId();
        SftpAppendExtended(out_, id, "limits@openssh.com", {});
        if (SftpResult r = Await(id, reply); !r.ok())
            return r;
        if (reply.type == kSftpExtendedReply && reply.extended.size() >= 24) {
            const auto u64 = [&](size_t at) {
                uint64_t v = 0;
                for (size_t i = 0; i < 8; ++i)
                    v = (v << 8) | static_cast<unsigned char>(reply.extended[at + i]);
                return v;
            };
            const uint64_t maxRead = u64(8), maxWrite = u64(16);
            if (maxRead > 0 && maxWrite > 0)
                block = static_cast<uint32_t>(std::min<uint64_t>({maxRead, maxWrite, kLargestBlock}));
        }
    }
    if (options_.blockSize != 0)
        block = std::min(options_.blockSize, kLargestBlock);
    readBlock_ = writeBlock_ = std::max(block, kSmallestBlock);
    return {};
}

SftpResult SftpClient::RealPath(const std::string &path, std::string &resolved)
{
    const uint32_t id = NextId();
    SftpAppendPathRequest(out_, kSftpRealpath, id, path);
    SftpReply reply;
    if (SftpResult r = Await(id, reply); !r.ok())
        return r;
    if (reply.type == kSftpStatus)
        return Refused(reply, "cannot resolve", path);
    if (reply.type != kSftpName || reply.names.size() != 1)
        return Fail("the server answered REALPATH with neither a name nor a status");
    resolved = reply.names.front().filename;
    return {};
}

SftpResult SftpClient::Stat(const std::string &path, SftpEntry &entry, bool followLinks)
{
    const uint32_t id = NextId();
    SftpAppendPathRequest(out_, followLinks ? kSftpStat : kSftpLstat, id, path);
    SftpReply reply;
    if (SftpResult r = Await(id, reply); !r.ok())
        return r;
    if (reply.type == kSftpStatus)
        return Refused(reply, "cannot look at", path);
    if (reply.type != kSftpAttrs)
        return Fail("the server answered STAT with neither attributes nor a status");
    entry = EntryOf(path, reply.attrs, {});
    return {};
}

SftpResult SftpClient::StatusOnly(uint32_t id, const char *what, const std::string &path)
{
    SftpReply reply;
    if (SftpResult r = Await(id, reply); !r.ok())
        return r;
    if (reply.type != kSftpStatus)
        return Fail(std::string("the server answered \"") + what + "\" with no status");
    if (reply.statusCode != kSftpOk)
        return Refused(reply, what, path);
    return {};
}

SftpResult SftpClient::MakeDirectory(const std::string &path, uint32_t mode)
{
    const uint32_t id = NextId();
    SftpAttrs attrs;
    attrs.permissions = mode & 07777;
    SftpAppendMkdir(out_, id, path, attrs);
    return StatusOnly(id, "cannot make directory", path);
}

SftpResult SftpClient::RemoveDirectory(const std::string &path)
{
    const uint32_t id = NextId();
    SftpAppendPathRequest(out_, kSftpRmdir, id, path);
    return StatusOnly(id, "cannot remove directory", path);
}

SftpResult SftpClient::Remove(const std::string &path)
{
    const uint32_t id = NextId();
    SftpAppendPathRequest(out_, kSftpRemove, id, path);
    return StatusOnly(id, "cannot remove", path);
}

SftpResult SftpClient::Rename(const std::string &from, const std::string &to)
{
    const uint32_t id = NextId();
    SftpAppendRename(out_, id, from, to);
    return StatusOnly(id, "cannot rename", from);
}

SftpResult SftpClient::SetTimes(const std::string &path, std::time_t mtime, std::time_t atime)
{
    const uint32_t id = NextId();
    SftpAttrs attrs;
    attrs.mtime = Seconds32(mtime);
    attrs.atime = Seconds32(atime);
    SftpAppendSetstat(out_, id, path, attrs);
    return StatusOnly(id, "cannot set the times of", path);
}

SftpResult SftpClient::ListDirectory(const std::string &path, std::vector<SftpEntry> &entries)
{
    entries.clear();
    uint32_t id = NextId();
    SftpAppendPathRequest(out_, kSftpOpendir, id, path);
    SftpReply reply;
    if (SftpResult r = Await(id, reply); !r.ok())
        return r;
    if (reply.type == kSftpStatus)
        return Refused(reply, "cannot list", path);
    if (reply.type != kSftpHandle)
        return Fail("the server answered OPENDIR with neither a handle nor a status");
    const std::string handle = reply.handle;
    SftpResult result;
    for (;;) {
        id = NextId();
        SftpAppendHandleRequest(out_, kSftpReaddir, id, handle);
        if (SftpResult r = Await(id, reply); !r.ok())
            return r;
        if (reply.type == kSftpStatus) {
            if (reply.statusCode != kSftpEof)
                result = Refused(reply, "cannot list", path);
            break;
        }
        if (reply.type != kSftpName)
            return Fail("the server answered READDIR with neither names nor a status");
        if (reply.names.empty()) // no progress: a server that would keep on so
            break;
        for (SftpName &n : reply.names) {
            if (n.filename == "." || n.filename == "..")
                continue;
            if (entries.size() >= kMaxListing) {
                result.status = SftpStatus::Refused;
                result.message = "the directory " + path + " holds more than " + std::to_string(kMaxListing) +
                                 " entries; the rest are left out";
                break;
            }
            entries.push_back(EntryOf(std::move(n.filename), n.attrs, n.longname));
        }
        if (!result.ok())
            break;
    }
    id = NextId();
    SftpAppendHandleRequest(out_, kSftpClose, id, handle);
    if (SftpResult r = Await(id, reply); !r.ok())
        return r;
    return result;
}

SftpResult SftpClient::OpenFile(const std::string &path, uint32_t flags, std::string &handle)
{
    const uint32_t id = NextId();
    SftpAttrs attrs;
    if (flags & kSftpOpenCreate)
        attrs.permissions = 0644;
    SftpAppendOpen(out_, id, path, flags, attrs);
    SftpReply reply;
    if (SftpResult r = Await(id, reply); !r.ok())
        return r;
    if (reply.type == kSftpStatus)
        return Refused(reply, "cannot open", path);
    if (reply.type != kSftpHandle)
        return Fail("the server answered OPEN with neither a handle nor a status");
    handle = reply.handle;
    return {};
}

void SftpClient::Abandon(const std::string &handle, const std::vector<uint32_t> &ids)
{
    for (uint32_t id : ids)
        discard_.insert(id);
    if (!handle.empty()) {
        const uint32_t id = NextId();
        SftpAppendHandleRequest(out_, kSftpClose, id, handle);
        discard_.insert(id);
    }
    Flush();
}

SftpResult SftpClient::Download(const std::string &remotePath, int localFd, uint64_t offset, const Progress &progress,
                                std::atomic<int> &cancel)
{
    if (broken_)
        return Fail(brokenWhy_);
    // The size comes with the open in one round trip: it lets the reads stop
    // at the end instead of running one window past it.
    const uint32_t statId = NextId();
    SftpAppendPathRequest(out_, kSftpStat, statId, remotePath);
    const uint32_t openId = NextId();
    SftpAppendOpen(out_, openId, remotePath, kSftpOpenRead, {});
    std::optional<uint64_t> size;
    std::string handle;
    SftpResult openResult;
    for (int replies = 0; replies < 2; ++replies) {
        SftpReply reply;
        if (SftpResult r = Next(reply, nullptr); !r.ok())
            return r;
        if (reply.type == kSftpVersion || (reply.id != statId && reply.id != openId))
            return Fail("the server answered a request we did not make (id " + std::to_string(reply.id) + ")");
        if (reply.id == statId) {
            if (reply.type == kSftpAttrs)
                size = reply.attrs.size;
        } else if (reply.type == kSftpHandle) {
            handle = reply.handle;
        } else if (reply.type == kSftpStatus) {
            openResult = Refused(reply, "cannot open", remotePath);
        } else {
            return Fail("the server answered OPEN with neither a handle nor a status");
        }
    }
    if (!openResult.ok())
        return openResult;

    struct Request {
        uint64_t offset;
        uint32_t length;
    };
    std::unordered_map<uint32_t, Request> inFlight;
    std::vector<Request> gaps; // short reads, asked for again first
    uint64_t next = offset;
    uint64_t eof = std::numeric_limits<uint64_t>::max();
    bool sizeKnown = size.has_value() && *size >= offset;
    bool probed = false;
    uint64_t done = 0, writtenEnd = offset;
    const auto ids = [&] {
        std::vector<uint32_t> v;
        for (const auto &[id, request] : inFlight)
            v.push_back(id);
        return v;
    };
    const auto ask = [&](uint64_t at, uint32_t length) {
        const uint32_t id = NextId();
        SftpAppendRead(out_, id, handle, at, length);
        inFlight.emplace(id, Request{at, length});
    };
    for (;;) {
        if (cancel.load() != 0) {
            Abandon(handle, ids());
            return Cancelled();
        }
        while (inFlight.size() < options_.maxInFlight && !gaps.empty()) {
            const Request g = gaps.back();
            gaps.pop_back();
            if (g.offset < eof)
                ask(g.offset, g.length);
        }
        while (inFlight.size() < options_.maxInFlight && next < eof) {
            if (sizeKnown && next >= *size) {
                // One read past the size tells the end, or that it grew.
                if (probed)
                    break;
                probed = true;
                ask(next, readBlock_);
                next += readBlock_;
                continue;
            }
            uint32_t length = readBlock_;
            if (sizeKnown)
                length = static_cast<uint32_t>(std::min<uint64_t>(length, *size - next));
            ask(next, length);
            next += length;
        }
        if (inFlight.empty() && gaps.empty())
            break;
        SftpReply reply;
        if (SftpResult r = Next(reply, &cancel); !r.ok()) {
            if (r.status == SftpStatus::Cancelled)
                continue; // handled at the top, with the handle
            return r;
        }
        const auto it = reply.type == kSftpVersion ? inFlight.end() : inFlight.find(reply.id);
        if (it == inFlight.end())
            return Fail("the server answered a read we did not make (id " + std::to_string(reply.id) + ")");
        const Request request = it->second;
        inFlight.erase(it);
        if (reply.type == kSftpStatus) {
            if (reply.statusCode == kSftpEof) {
                eof = std::min(eof, request.offset);
                continue;
            }
            Abandon(handle, ids());
            return Refused(reply, "cannot read", remotePath);
        }
        if (reply.type != kSftpData)
            return Fail("the server answered READ with neither data nor a status");
        if (reply.data.size() > request.length)
            return Fail("the server sent more data than was asked for");
        if (reply.data.empty()) {
            // Taken as the end: a server that sent empty data forever would
            // otherwise keep us asking.
            eof = std::min(eof, request.offset);
            continue;
        }
        if (request.offset >= eof)
            continue;
        if (sizeKnown && request.offset >= *size)
            sizeKnown = false; // it grew: read on until the end
        const size_t keep = static_cast<size_t>(std::min<uint64_t>(reply.data.size(), eof - request.offset));
        size_t put = 0;
        while (put < keep) {
            const ssize_t w = ::pwrite(localFd, reply.data.data() + put, keep - put,
                                       static_cast<off_t>(request.offset + put));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                SftpResult failed = LocalFailure("cannot write the local file");
                Abandon(handle, ids());
                return failed;
            }
            put += static_cast<size_t>(w);
        }
        writtenEnd = std::max(writtenEnd, request.offset + keep);
        done += keep;
        if (keep < request.length && keep == reply.data.size())
            gaps.push_back(Request{request.offset + keep, static_cast<uint32_t>(request.length - keep)});
        if (progress)
            progress(done);
    }
    // Data that came for past an end seen later is not the file's.
    if (eof != std::numeric_limits<uint64_t>::max() && writtenEnd > eof)
        if (::ftruncate(localFd, static_cast<off_t>(eof)) != 0) {
        }
    const uint32_t closeId = NextId();
    SftpAppendHandleRequest(out_, kSftpClose, closeId, handle);
    SftpReply reply;
    if (SftpResult r = Await(closeId, reply); !r.ok())
        return r;
    return {};
}

SftpResult SftpClient::Upload(int localFd, const std::string &remotePath, uint64_t offset, const Progress &progress,
                              std::atomic<int> &cancel)
{
    if (broken_)
        return Fail(brokenWhy_);
    std::string handle;
    const uint32_t flags = kSftpOpenWrite | kSftpOpenCreate | (offset == 0 ? uint32_t{kSftpOpenTruncate} : 0u);
    if (SftpResult r = OpenFile(remotePath, flags, handle); !r.ok())
        return r;
    std::unordered_map<uint32_t, uint32_t> inFlight; // id -> bytes
    uint64_t next = offset, acknowledged = 0;
    bool localEnd = false;
    uint32_t closeId = 0;
    bool closed = false;
    const auto ids = [&] {
        std::vector<uint32_t> v;
        for (const auto &[id, length] : inFlight)
            v.push_back(id);
        if (closeId != 0 && !closed)
            v.push_back(closeId);
        return v;
    };
    for (;;) {
        if (cancel.load() != 0) {
            Abandon(closeId != 0 ? std::string() : handle, ids());
            return Cancelled();
        }
        while (!localEnd && inFlight.size() < options_.maxInFlight) {
            // The file is read straight into the request, which spares a copy
            // of every byte.
            const uint32_t id = NextId();
            const size_t packetStart = out_.size();
            const size_t dataStart = SftpAppendWriteHeader(out_, id, handle, next, writeBlock_);
            ssize_t n;
            do
                n = ::pread(localFd, out_.data() + dataStart, writeBlock_, static_cast<off_t>(next));
            while (n < 0 && errno == EINTR);
            if (n <= 0)
                out_.resize(packetStart);
            if (n < 0) {
                SftpResult failed = LocalFailure("cannot read the local file");
                Abandon(handle, ids());
                return failed;
            }
            if (n == 0) {
                localEnd = true;
                break;
            }
            if (static_cast<uint32_t>(n) < writeBlock_)
                SftpCutWrite(out_, packetStart, dataStart, static_cast<uint32_t>(n));
            inFlight.emplace(id, static_cast<uint32_t>(n));
            next += static_cast<uint64_t>(n);
            // Written as it fills, so that the server is busy while we read on.
            if (out_.size() >= 4 * static_cast<size_t>(writeBlock_))
                if (SftpResult r = Flush(); !r.ok())
                    return r;
        }
        if (localEnd && closeId == 0) {
            // The server takes requests in order, so the close can follow the
            // last write at once instead of a round trip later.
            closeId = NextId();
            SftpAppendHandleRequest(out_, kSftpClose, closeId, handle);
        }
        if (localEnd && inFlight.empty() && closed)
            break;
        SftpReply reply;
        if (SftpResult r = Next(reply, &cancel); !r.ok()) {
            if (r.status == SftpStatus::Cancelled)
                continue;
            return r;
        }
        if (reply.type != kSftpStatus)
            return Fail("the server answered WRITE with no status");
        if (closeId != 0 && reply.id == closeId) {
            closed = true;
            if (reply.statusCode != kSftpOk) {
                Abandon({}, ids());
                return Refused(reply, "cannot close", remotePath);
            }
            continue;
        }
        const auto it = inFlight.find(reply.id);
        if (it == inFlight.end())
            return Fail("the server answered a write we did not make (id " + std::to_string(reply.id) + ")");
        const uint32_t length = it->second;
        inFlight.erase(it);
        if (reply.statusCode != kSftpOk) {
            Abandon(closeId != 0 ? std::string() : handle, ids());
            return Refused(reply, "cannot write", remotePath);
        }
        acknowledged += length;
        if (progress)
            progress(acknowledged);
    }
    return {};
}
