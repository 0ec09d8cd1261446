#include "sftp/sftp_packets.h"

#include <algorithm>
#include <cstring>

namespace {

void PutU32(std::string &out, uint32_t v)
{
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    out.append(b, 4);
}

void PutU64(std::string &out, uint64_t v)
{
    PutU32(out, static_cast<uint32_t>(v >> 32));
    PutU32(out, static_cast<uint32_t>(v));
}

void PutString(std::string &out, std::string_view s)
{
    PutU32(out, static_cast<uint32_t>(s.size()));
    out.append(s.data(), s.size());
}

void PutAttrs(std::string &out, const SftpAttrs &a)
{
    uint32_t flags = 0;
    if (a.size)
        flags |= kSftpAttrSize;
    if (a.uid && a.gid)
        flags |= kSftpAttrUidGid;
    if (a.permissions)
        flags |= kSftpAttrPermissions;
    if (a.atime && a.mtime)
        flags |= kSftpAttrTimes;
    PutU32(out, flags);
    if (flags & kSftpAttrSize)
        PutU64(out, *a.size);
    if (flags & kSftpAttrUidGid) {
        PutU32(out, *a.uid);
        PutU32(out, *a.gid);
    }
    if (flags & kSftpAttrPermissions)
        PutU32(out, *a.permissions);
    if (flags & kSftpAttrTimes) {
        PutU32(out, *a.atime);
        PutU32(out, *a.mtime);
    }
}

// Opens a packet: room for its length, then type and id. Close writes the
// length once the body is there.
size_t Open(std::string &out, uint8_t type)
{
    const size_t at = out.size();
    PutU32(out, 0);
    out += static_cast<char>(type);
    return at;
}

void Close(std::string &out, size_t at)
{
    const uint32_t length = static_cast<uint32_t>(out.size() - at - 4);
    out[at] = static_cast<char>(length >> 24);
    out[at + 1] = static_cast<char>(length >> 16);
    out[at + 2] = static_cast<char>(length >> 8);
    out[at + 3] = static_cast<char>(length);
}

uint32_t GetU32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

// Every read checks the bytes left first; once one fails the reader stays
// failed, so a parse can go on and look once at the end.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return ok_; }
    size_t left() const { return in_.size() - pos_; }
    const char *why() const { return why_; }
    void Fail(const char *why)
    {
        if (ok_)
            why_ = why;
        ok_ = false;
    }

    uint8_t U8()
    {
        if (!Need(1))
            return 0;
        return static_cast<uint8_t>(in_[pos_++]);
    }
    uint32_t U32()
    {
        if (!Need(4))
            return 0;
        const uint32_t v = GetU32(in_.data() + pos_);
        pos_ += 4;
        return v;
    }
    uint64_t U64()
    {
        const uint64_t hi = U32();
        return (hi << 32) | U32();
    }
    // A string of at most cap bytes; a longer one fails the reader.
    std::string_view View(size_t cap)
    {
        const uint32_t n = U32();
        if (!ok_)
            return {};
        if (n > left()) {
            Fail("a string runs past the end of the packet");
            return {};
        }
        if (n > cap) {
            Fail("a field is longer than we take");
            return {};
        }
        const std::string_view v = in_.substr(pos_, n);
        pos_ += n;
        return v;
    }
    // A string cut to cap bytes; the rest is passed over.
    std::string Cut(size_t cap)
    {
        const std::string_view v = View(left());
        return std::string(v.substr(0, cap));
    }

private:
    bool Need(size_t n)
    {
        if (!ok_)
            return false;
        if (left() < n) {
            Fail("the packet ends too soon");
            return false;
        }
        return true;
    }

    std::string_view in_;
    size_t pos_ = 0;
    bool ok_ = true;
    const char *why_ = "";
};

SftpAttrs ReadAttrs(Reader &r)
{
    SftpAttrs a;
    const uint32_t flags = r.U32();
    if (flags & kSftpAttrSize)
        a.size = r.U64();
    if (flags & kSftpAttrUidGid) {
        a.uid = r.U32();
        a.gid = r.U32();
    }
    if (flags & kSftpAttrPermissions)
        a.permissions = r.U32();
    if (flags & kSftpAttrTimes) {
        a.atime = r.U32();
        a.mtime = r.U32();
    }
    if (flags & kSftpAttrExtended) {
        const uint32_t count = r.U32();
        // Each pair takes at least its two lengths.
        if (count > r.left() / 8) {
            r.Fail("more attribute extensions than the packet holds");
            return a;
        }
        for (uint32_t i = 0; i < count && r.ok(); ++i) {
            r.View(r.left());
            r.View(r.left());
        }
    }
    return a;
}

} // namespace

void SftpAppendInit(std::string &out, uint32_t version)
{
    const size_t at = Open(out, kSftpInit);
    PutU32(out, version);
    Close(out, at);
}

void SftpAppendPathRequest(std::string &out, SftpPacketType type, uint32_t id, std::string_view path)
{
    const size_t at = Open(out, type);
    PutU32(out, id);
    PutString(out, path);
    Close(out, at);
}

void SftpAppendHandleRequest(std::string &out, SftpPacketType type, uint32_t id, std::string_view handle)
{
    SftpAppendPathRequest(out, type, id, handle);
}

void SftpAppendOpen(std::string &out, uint32_t id, std::string_view path, uint32_t flags, const SftpAttrs &attrs)
{
    const size_t at = Open(out, kSftpOpen);
    PutU32(out, id);
    PutString(out, path);
    PutU32(out, flags);
    PutAttrs(out, attrs);
    Close(out, at);
}

void SftpAppendRead(std::string &out, uint32_t id, std::string_view handle, uint64_t offset, uint32_t length)
{
    const size_t at = Open(out, kSftpRead);
    PutU32(out, id);
    PutString(out, handle);
    PutU64(out, offset);
    PutU32(out, length);
    Close(out, at);
}

void SftpAppendWrite(std::string &out, uint32_t id, std::string_view handle, uint64_t offset, const void *data,
                     uint32_t length)
{
    const size_t at = Open(out, kSftpWrite);
    PutU32(out, id);
    PutString(out, handle);
    PutU64(out, offset);
    PutString(out, std::string_view(static_cast<const char *>(data), length));
    Close(out, at);
}

size_t SftpAppendWriteHeader(std::string &out, uint32_t id, std::string_view handle, uint64_t offset,
                             uint32_t length)
{
    const size_t at = Open(out, kSftpWrite);
    PutU32(out, id);
    PutString(out, handle);
    PutU64(out, offset);
    PutU32(out, length);
    const size_t dataStart = out.size();
    out.resize(dataStart + length);
    Close(out, at);
    return dataStart;
}

void SftpCutWrite(std::string &out, size_t packetStart, size_t dataStart, uint32_t length)
{
    out.resize(dataStart + length);
    const uint32_t v = length;
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    out.replace(dataStart - 4, 4, b, 4);
    Close(out, packetStart);
}

void SftpAppendSetstat(std::string &out, uint32_t id, std::string_view path, const SftpAttrs &attrs)
{
    const size_t at = Open(out, kSftpSetstat);
    PutU32(out, id);
    PutString(out, path);
    PutAttrs(out, attrs);
    Close(out, at);
}

void SftpAppendMkdir(std::string &out, uint32_t id, std::string_view path, const SftpAttrs &attrs)
{
    const size_t at = Open(out, kSftpMkdir);
    PutU32(out, id);
    PutString(out, path);
    PutAttrs(out, attrs);
    Close(out, at);
}

void SftpAppendRename(std::string &out, uint32_t id, std::string_view from, std::string_view to)
{
    const size_t at = Open(out, kSftpRename);
    PutU32(out, id);
    PutString(out, from);
    PutString(out, to);
    Close(out, at);
}

void SftpAppendExtended(std::string &out, uint32_t id, std::string_view name, std::string_view payload)
{
    const size_t at = Open(out, kSftpExtended);
    PutU32(out, id);
    PutString(out, name);
    out.append(payload.data(), payload.size());
    Close(out, at);
}

bool SftpParseReply(std::string_view payload, SftpReply &reply, std::string &error)
{
    reply = SftpReply{};
    Reader r(payload);
    reply.type = r.U8();
    if (!r.ok()) {
        error = "an empty packet";
        return false;
    }
    if (reply.type == kSftpVersion) {
        reply.version = r.U32();
        while (r.ok() && r.left() > 0) {
            std::string name = r.Cut(kSftpMaxText);
            std::string data = r.Cut(kSftpMaxText);
            if (r.ok() && reply.extensions.size() < kSftpMaxExtensions)
                reply.extensions.emplace_back(std::move(name), std::move(data));
        }
    } else {
        reply.id = r.U32();
        switch (reply.type) {
        case kSftpStatus:
            reply.statusCode = r.U32();
            // Version 3 servers may leave message and language out.
            if (r.ok() && r.left() > 0) {
                reply.statusMessage = r.Cut(kSftpMaxText);
                if (r.ok() && r.left() > 0)
                    r.Cut(kSftpMaxText);
            }
            break;
        case kSftpHandle:
            reply.handle = std::string(r.View(kSftpMaxHandle));
            if (r.ok() && reply.handle.empty())
                r.Fail("an empty handle");
            break;
        case kSftpData:
            reply.data = r.View(r.left());
            break;
        case kSftpName: {
            const uint32_t count = r.U32();
            // An entry takes at least two lengths and its attribute flags:
            // a count past that is a lie, refused before anything is kept.
            if (r.ok() && count > r.left() / 12) {
                r.Fail("a NAME count larger than the packet holds");
                break;
            }
            reply.names.reserve(count);
            for (uint32_t i = 0; i < count && r.ok(); ++i) {
                SftpName n;
                n.filename = std::string(r.View(kSftpMaxName));
                n.longname = r.Cut(kSftpMaxText);
                n.attrs = ReadAttrs(r);
                if (r.ok())
                    reply.names.push_back(std::move(n));
            }
            break;
        }
        case kSftpAttrs:
            reply.attrs = ReadAttrs(r);
            break;
        case kSftpExtendedReply:
            reply.extended = payload.substr(payload.size() - r.left());
            break;
        default:
            error = "a packet of unknown type " + std::to_string(reply.type);
            return false;
        }
    }
    if (!r.ok()) {
        error = std::string("a malformed reply (type ") + std::to_string(reply.type) + "): " + r.why();
        return false;
    }
    return true;
}

namespace {
constexpr size_t kFramerStart = 64 * 1024;
constexpr size_t kFramerLowRoom = 16 * 1024;
} // namespace

// It starts small and grows while the stream asks for it, up to room for a
// few largest packets, so that a session of small replies costs little.
SftpFramer::SftpFramer(size_t maxPacket)
    : maxPacket_(maxPacket), limit_(4 * (maxPacket + 4)), buffer_(std::min(kFramerStart, limit_))
{
}

char *SftpFramer::Space(size_t &available)
{
    if (start_ == end_)
        start_ = end_ = 0;
    if (buffer_.size() - end_ < kFramerLowRoom && start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (buffer_.size() - end_ < kFramerLowRoom && buffer_.size() < limit_)
        buffer_.resize(std::min(limit_, buffer_.size() * 2));
    available = buffer_.size() - end_;
    return buffer_.data() + end_;
}

void SftpFramer::Commit(size_t count) { end_ += std::min(count, buffer_.size() - end_); }

SftpFramer::Next SftpFramer::Take(std::string_view &payload, std::string &error)
{
    if (end_ - start_ < 4)
        return Next::NeedMore;
    const uint32_t length = GetU32(buffer_.data() + start_);
    if (length == 0 || length > maxPacket_) {
        error = "the server announced a packet of " + std::to_string(length) + " bytes";
        return Next::Invalid;
    }
    if (end_ - start_ - 4 < length)
        return Next::NeedMore;
    payload = std::string_view(buffer_.data() + start_ + 4, length);
    start_ += 4 + length;
    return Next::Packet;
}
