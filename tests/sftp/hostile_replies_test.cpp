// SftpClient against a scripted server in memory: one that serves a file in
// short, reordered pieces, and replies that break the protocol.
#include "sftp/sftp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Reads a big-endian number: 00 00 01 2c gives 300. The casts to unsigned char keep bytes from
// 0x80 up from being sign-extended into the higher ones. The string must hold four bytes from
// `at`.
uint32_t U32(const std::string &s, size_t at)
{
    return (uint32_t{static_cast<unsigned char>(s[at])} << 24) | (uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
           (uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) | static_cast<unsigned char>(s[at + 3]);
}

// The reverse of U32(): 300 becomes 00 00 01 2c. The braces build the string from four chars, so
// zero bytes are kept and do not end it.
std::string Be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// An SFTP string is its length and then its bytes, so Str("h") is 00 00 00 01 68 and Str("") is
// four zero bytes.
std::string Str(const std::string &s) { return Be32(static_cast<uint32_t>(s.size())) + s; }

// A packet from its body (type byte on).
std::string Packet(const std::string &body) { return Be32(static_cast<uint32_t>(body.size())) + body; }

// The fields are the code, a message and a language tag, which is left empty. The id must be that
// of the request being answered.
std::string Status(uint32_t id, uint32_t code) { return Packet("\x65" + Be32(id) + Be32(code) + Str("msg") + Str("")); }

// Serves `file` for the names "/f" (read) and "/d" (listing). A hook may
// answer a request instead: it gets type and id and returns the raw bytes,
// or nothing to leave the request to the server.
class FakeServer : public SftpChannel {
public:
    std::string file;
    size_t piece = 1 << 20;      // at most this much per DATA
    // A batch is the set of read requests completed by one Write() call, so the order changes only
    // when the client sends several reads together.
    bool reorder = false;        // answer each batch of reads last first
    std::string written;         // what WRITE requests carried, in place
    // Read() looks at this only when out_ is empty, so a reply queued before the end still reaches
    // the client.
    bool closed = false;         // the channel ends once the replies are read
    std::function<std::optional<std::string>(uint8_t type, uint32_t id)> hook;

    // Collects the client's bytes and answers each packet that is complete. The rest of a packet
    // cut in two stays in in_ until the next call. Replies are only queued here, and the client
    // fetches them with Read().
    long Write(const void *data, size_t length) override
    {
        in_.append(static_cast<const char *>(data), length);
        std::vector<std::string> reads;
        // The length word does not count its own four bytes, hence the 4 added to it.
        while (in_.size() >= 4 && in_.size() >= 4 + U32(in_, 0)) {
            const std::string p = in_.substr(4, U32(in_, 0));
            in_.erase(0, 4 + p.size());
            const uint8_t type = static_cast<uint8_t>(p[0]);
            // INIT carries a version number where other requests have their id, so the hook gets 0
            // for it.
            const uint32_t id = type == kSftpInit ? 0 : U32(p, 1);
            if (hook)
                if (std::optional<std::string> raw = hook(type, id)) {
                    // The hook's bytes go out with no framing added, so it can send broken
                    // lengths. An empty string also counts as an answer and means that the request
                    // gets no reply at all.
                    out_ += *raw;
                    continue;
                }
            // Read replies wait until the loop ends. Replies to other requests in the same batch
            // therefore go out ahead of them, even without `reorder`.
            if (type == kSftpRead)
                reads.push_back(Read(p, id));
            else
                out_ += Answer(p, type, id);
        }
        if (reorder)
            std::reverse(reads.begin(), reads.end());
        for (const std::string &r : reads)
            out_ += r;
        return static_cast<long>(length);
    }
    // Returns at once: bytes if there are some, 0 when nothing is waiting, -1 when the channel has
    // ended as well. The wait time passed in is ignored.
    long Read(void *buffer, size_t length, int) override
    {
        if (out_.empty())
            return closed ? -1 : 0;
        // Odd pieces, so that packets arrive cut anywhere.
        const size_t n = std::min({length, out_.size(), size_t{7919}});
        std::copy_n(out_.data(), n, static_cast<char *>(buffer));
        out_.erase(0, n);
        return static_cast<long>(n);
    }

private:
    // A READ body is the type, the id at 1, the handle's length at 5 and the handle from 9, then
    // an 8-byte offset and a 4-byte length. For the handle "h" the offset starts at 10 and the
    // length at 18.
    std::string Read(const std::string &p, uint32_t id)
    {
        const uint32_t handleLength = U32(p, 5);
        const size_t at = 9 + handleLength;
        const uint64_t offset = (uint64_t{U32(p, at)} << 32) | U32(p, at + 4);
        const uint32_t want = U32(p, at + 8);
        if (offset >= file.size())
            return Status(id, kSftpEof);
        // The smallest of three limits wins: a request for 32768 bytes with a piece of 1000 gets
        // 1000, and fewer at the end of the file. The client has to ask again for what is missing.
        const size_t n = std::min({size_t{want}, piece, file.size() - static_cast<size_t>(offset)});
        return Packet("\x67" + Be32(id) + Str(file.substr(static_cast<size_t>(offset), n)));
    }
    std::string Answer(const std::string &p, uint8_t type, uint32_t id)
    {
        switch (type) {
        case kSftpInit: return Packet("\x02" + Be32(3));
        // The size is a 64-bit field sent as two words. The high one is always 0, so a test file
        // must stay below 4 GiB.
        case kSftpStat: return Packet("\x69" + Be32(id) + Be32(kSftpAttrSize) + Be32(0) + Be32(static_cast<uint32_t>(file.size())));
        case kSftpOpen:
        case kSftpOpendir: return Packet("\x66" + Be32(id) + Str("h"));
        // The first request gets all the names and later ones get EOF. The count is never reset,
        // so one server object gives one full listing.
        case kSftpReaddir:
            if (listed_++ > 0)
                return Status(id, kSftpEof);
            // The attribute flags are 0, so neither type nor permissions are sent. The client can
            // learn that "x" is a file only from the ls-style line.
            return Packet("\x68" + Be32(id) + Be32(3) + Str(".") + Str("") + Be32(0) + Str("..") + Str("") + Be32(0) +
                          Str("x") + Str("-rw-r--r-- x") + Be32(0));
        case kSftpWrite: {
            const uint32_t handleLength = U32(p, 5);
            const size_t at = 9 + handleLength;
            const uint64_t offset = (uint64_t{U32(p, at)} << 32) | U32(p, at + 4);
            const std::string data = p.substr(at + 12, U32(p, at + 8));
            // Growing first lets blocks arrive in any order. A gap is filled with zero bytes, so a
            // block that never comes shows up in the comparison.
            if (written.size() < offset + data.size())
                written.resize(offset + data.size());
            written.replace(static_cast<size_t>(offset), data.size(), data);
            return Status(id, kSftpOk);
        }
        default: return Status(id, kSftpOk);
        }
    }

    // in_ holds client bytes that do not yet make a whole packet, and out_ holds replies not yet
    // read.
    std::string in_, out_;
    int listed_ = 0;
};

// Multiplying alone would repeat every 256 bytes. The i / 977 term breaks that: byte 0 is 0 but
// byte 1024 is 1, so a block put in the wrong place is noticed. A shorter content is always the
// beginning of a longer one.
std::string Content(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    return s;
}

// A temporary file, removed when it goes.
struct TempFile {
    std::string path;
    int fd = -1;
    TempFile()
    {
        char tmpl[] = "/tmp/tessiv-sftp-fake-XXXXXX";
        // mkstemp() writes the chosen name over the X's, so the template must be a writable array
        // and the path is copied from it afterwards.
        fd = mkstemp(tmpl);
        path = tmpl;
    }
    ~TempFile()
    {
        ::close(fd);
        ::unlink(path.c_str());
    }
    // pread() takes its own offset, so the result does not depend on where the descriptor's
    // position stands. The end of the file and an error both end the loop.
    std::string Read() const
    {
        std::string s;
        char b[65536];
        ssize_t n;
        for (off_t at = 0; (n = ::pread(fd, b, sizeof b, at)) > 0; at += n)
            s.append(b, static_cast<size_t>(n));
        return s;
    }
};

TEST(SftpFakeServer, ShortAndReorderedReadsLandInPlace)
{
    struct Case {
        const char *name;
        size_t size, statedSize, piece;
        bool reorder;
        uint64_t offset;
    };
    // With a piece of 1000, a block of 32768 bytes takes at least 33 replies. The two cases with a
    // wrong stated size demand that EOF, and not the size from STAT, decides where the file ends.
    const std::vector<Case> cases = {
        {"short reads", 300 * 1024 + 5, 300 * 1024 + 5, 1000, false, 0},
        {"short reads answered last first", 300 * 1024 + 5, 300 * 1024 + 5, 3001, true, 0},
        {"a file that grew after its size was given", 200 * 1024, 50 * 1024, 1 << 20, false, 0},
        {"a file smaller than its size said", 10 * 1024, 90 * 1024, 1 << 20, true, 0},
        {"from an offset", 100 * 1024, 100 * 1024, 777, true, 40000},
        {"empty", 0, 0, 1000, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        server.file = Content(c.size);
        server.piece = c.piece;
        server.reorder = c.reorder;
        const std::string stated = Be32(static_cast<uint32_t>(c.statedSize));
        // Replaces only the STAT answer. Reads still come from `file`, which is how the stated and
        // the real size can differ.
        server.hook = [&](uint8_t type, uint32_t id) -> std::optional<std::string> {
            if (type == kSftpStat)
                return Packet("\x69" + Be32(id) + Be32(kSftpAttrSize) + Be32(0) + stated);
            return std::nullopt;
        };
        SftpClientOptions options;
        options.blockSize = 32 * 1024;
        options.maxInFlight = 8;
        SftpClient client(server, options);
        ASSERT_TRUE(client.Init().ok());
        TempFile local;
        // Fills in what an earlier transfer would have left. Content(40000) is the beginning of
        // Content(102400), so the local file can be compared as a whole after resuming.
        const std::string before = Content(static_cast<size_t>(c.offset));
        ASSERT_EQ(::pwrite(local.fd, before.data(), before.size(), 0), static_cast<ssize_t>(before.size()));
        std::atomic<int> cancel{0};
        uint64_t reported = 0;
        const SftpResult r = client.Download("/f", local.fd, c.offset, [&](uint64_t n) { reported = n; }, cancel);
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_TRUE(local.Read() == server.file) << local.Read().size() << " bytes instead of " << server.file.size();
        // Progress counts this transfer's bytes without the offset: 102400 - 40000 = 62400 in the
        // resumed case.
        EXPECT_EQ(reported, c.size - c.offset);
    }
}

TEST(SftpFakeServer, SendsEverythingInPlace)
{
    FakeServer server;
    SftpClientOptions options;
    options.blockSize = 16 * 1024;
    options.maxInFlight = 4;
    SftpClient client(server, options);
    ASSERT_TRUE(client.Init().ok());
    TempFile local;
    // 102403 bytes make six full blocks of 16384 and a last one of 4099, more than the four
    // allowed in flight, so the client must take replies before it can send the rest.
    const std::string content = Content(100 * 1024 + 3);
    ASSERT_EQ(::pwrite(local.fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
    std::atomic<int> cancel{0};
    ASSERT_TRUE(client.Upload(local.fd, "/up", 0, {}, cancel).ok());
    EXPECT_TRUE(server.written == content);
    std::vector<SftpEntry> entries;
    ASSERT_TRUE(client.ListDirectory("/d", entries).ok());
    // The server sent three names. "." and ".." must have been dropped.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "x");
    EXPECT_EQ(entries[0].kind, SftpEntryKind::File); // from the ls line, with no permissions sent
}

// Each case answers one request with bytes that break the protocol; the call
// must fail (not crash, not hang, not allocate what the bytes claim), and the
// session with it.
TEST(SftpFakeServer, HostileRepliesFailTheSession)
{
    struct Case {
        const char *name;
        uint8_t on;                                     // the request answered so
        std::function<std::string(uint32_t id)> reply;  // its raw bytes
        bool closeAfter;                                // the channel then ends
        const char *message;                            // words the failure's text holds
    };
    // Most replies carry the right id and a correct outer length, so that just the one fault named
    // in the case can be the reason for the failure.
    const std::vector<Case> cases = {
        {"a length past the cap", kSftpOpendir, [](uint32_t) { return Be32(0x7fffff00) + "\x66" + std::string(64, 'x'); },
         false, "announced a packet of"},
        {"a zero length", kSftpOpendir, [](uint32_t) { return Be32(0); }, false, "announced a packet of 0"},
        {"a packet cut off by the end of the connection", kSftpOpendir,
         [](uint32_t id) { return Be32(100) + "\x66" + Be32(id) + "abc"; }, true, "connection was lost"},
        {"a packet shorter than its fields", kSftpOpendir,
         [](uint32_t id) { return Packet("\x66" + Be32(id) + Be32(50) + "abc"); }, false, "runs past the end"},
        {"a reply to another id", kSftpOpendir, [](uint32_t id) { return Packet("\x66" + Be32(id + 7) + Str("h")); },
         false, "did not make"},
        {"a NAME count far past what the packet holds", kSftpReaddir,
         [](uint32_t id) { return Packet("\x68" + Be32(id) + Be32(0xffffffff) + Str("a") + Str("") + Be32(0)); },
         false, "NAME count"},
        {"a name longer than any path", kSftpReaddir,
         [](uint32_t id) { return Packet("\x68" + Be32(id) + Be32(1) + Str(std::string(5000, 'n')) + Str("") + Be32(0)); },
         false, "longer than we take"},
        {"attribute extensions past the packet", kSftpReaddir,
         [](uint32_t id) {
             // Claims 268435456 extension pairs and then ends. The count must be checked against
             // the bytes left, not used to allocate or loop.
             return Packet("\x68" + Be32(id) + Be32(1) + Str("a") + Str("") + Be32(kSftpAttrExtended) + Be32(0x10000000));
         },
         false, "extensions"},
        {"a handle longer than the protocol allows", kSftpOpendir,
         [](uint32_t id) { return Packet("\x66" + Be32(id) + Str(std::string(300, 'h'))); }, false, "longer than we take"},
        {"a packet of unknown type", kSftpOpendir, [](uint32_t id) { std::string body = "\x77";
             return Packet(body + Be32(id)); }, false,
         "unknown type"},
        {"more data than was asked for", kSftpRead,
         [](uint32_t id) { return Packet("\x67" + Be32(id) + Str(std::string(40000, 'd'))); }, false,
         "more data than was asked"},
        {"silence", kSftpOpendir, [](uint32_t) { return std::string(); }, false, "no reply from the server"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server;
        server.file = Content(100000);
        // Other requests are left to the server, so the session gets as far as the request under
        // test in the normal way.
        server.hook = [&](uint8_t type, uint32_t id) -> std::optional<std::string> {
            if (type != c.on)
                return std::nullopt;
            // Set while the reply is being queued. The client first reads the 100-byte packet's
            // few bytes and only then meets the end of the channel.
            server.closed = c.closeAfter;
            return c.reply(id);
        };
        SftpClientOptions options;
        // A read asks for no more than this, so the 40000 bytes in the case of too much data go
        // past the request.
        options.blockSize = 32 * 1024;
        // Keeps the silent case short, where the client can only give up by waiting this long.
        options.replyTimeoutMs = 300;
        SftpClient client(server, options);
        ASSERT_TRUE(client.Init().ok());
        SftpResult r;
        if (c.on == kSftpRead) {
            TempFile local;
            std::atomic<int> cancel{0};
            r = client.Download("/f", local.fd, 0, {}, cancel);
        } else {
            std::vector<SftpEntry> entries;
            r = client.ListDirectory("/d", entries);
        }
        EXPECT_EQ(r.status, SftpStatus::Failed);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        // A stream that broke the protocol cannot be read in step again, so the failure is
        // lasting: the next call must fail too, although the hook would let its request through.
        EXPECT_TRUE(client.Broken());
        std::string resolved;
        EXPECT_EQ(client.RealPath("/", resolved).status, SftpStatus::Failed);
    }
}

TEST(SftpFakeServer, CancelledReceiveRepliesArePassedOver)
{
    FakeServer server;
    server.file = Content(2 << 20);
    // Each block of 32768 bytes needs eight replies of 4096, so when the cancel comes after about
    // 100000 of 2097152 bytes, much is still to be fetched.
    server.piece = 4096;
    SftpClientOptions options;
    options.blockSize = 32 * 1024;
    SftpClient client(server, options);
    ASSERT_TRUE(client.Init().ok());
    TempFile local;
    std::atomic<int> cancel{0};
    const SftpResult r = client.Download("/f", local.fd, 0, [&](uint64_t n) {
        if (n > 100000)
            cancel.store(1);
    }, cancel);
    EXPECT_EQ(r.status, SftpStatus::Cancelled);
    // The reads and the close still on their way come before this reply.
    std::vector<SftpEntry> entries;
    // Late replies to the client's own cancelled reads must be skipped, while a reply to an id it
    // never used breaks the session, as tested above. The client therefore has to remember which
    // ids are still owed an answer.
    const SftpResult listed = client.ListDirectory("/d", entries);
    ASSERT_TRUE(listed.ok()) << listed.message;
    EXPECT_EQ(entries.size(), 1u);
}

} // namespace
