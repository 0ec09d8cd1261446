// Feeds arbitrary server output, cut into arbitrary pieces, to the SFTP
// packet reader and to a client session running through its operations.
// Nothing may read outside a packet, allocate what a length claims, hang,
// or hand out a name, handle or entry count past the caps.
//
//   cmake -S . -B build-fuzz -DTESSIV_FUZZ=ON -DTESSIV_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ \
//         "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined"
//   cmake --build build-fuzz --target fuzz_sftp_packets
//   build-fuzz/fuzz_sftp_packets -max_total_time=300 -seed=1 fuzz-out/sftp_packets fuzz/corpus/sftp_packets
#include "sftp/sftp_client.h"
#include "sftp/sftp_packets.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The server's side: what the input says it sends; whatever we write is taken.
class ScriptedChannel : public SftpChannel {
public:
    std::deque<std::string> pieces;
    long Write(const void *, size_t length) override { return static_cast<long>(length); }
    long Read(void *buffer, size_t length, int) override
    {
        if (pieces.empty())
            return -1; // the connection ends with the input
        std::string &front = pieces.front();
        const size_t n = std::min(length, front.size());
        std::memcpy(buffer, front.data(), n);
        front.erase(0, n);
        if (front.empty())
            pieces.pop_front();
        return static_cast<long>(n);
    }
};

void CheckReply(const SftpReply &reply, size_t payloadSize)
{
    if (reply.handle.size() > kSftpMaxHandle || reply.statusMessage.size() > kSftpMaxText ||
        reply.extensions.size() > kSftpMaxExtensions || reply.names.size() > payloadSize / 12 ||
        reply.data.size() > payloadSize)
        std::abort();
    for (const SftpName &n : reply.names)
        if (n.filename.size() > kSftpMaxName || n.longname.size() > kSftpMaxText)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The packet reader alone, on the input as one stream.
    {
        SftpFramer framer;
        size_t fed = 0;
        for (int guard = 0; guard < 10000; ++guard) {
            std::string_view payload;
            std::string why;
            const SftpFramer::Next next = framer.Take(payload, why);
            if (next == SftpFramer::Next::Invalid)
                break;
            if (next == SftpFramer::Next::Packet) {
                if (payload.size() > kSftpMaxPacket)
                    std::abort();
                SftpReply reply;
                if (SftpParseReply(payload, reply, why))
                    CheckReply(reply, payload.size());
                continue;
            }
            if (fed == size)
                break;
            size_t room = 0;
            char *space = framer.Space(room);
            const size_t n = std::min(room, size - fed);
            std::memcpy(space, data + fed, n);
            framer.Commit(n);
            fed += n;
        }
    }

    // A session through its operations, the input as the server's replies.
    FuzzedDataProvider input(data, size);
    ScriptedChannel channel;
    while (input.remaining_bytes() > 0) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(1, 300);
        std::string piece = input.ConsumeBytesAsString(length);
        if (!piece.empty())
            channel.pieces.push_back(std::move(piece));
    }
    SftpClientOptions options;
    options.replyTimeoutMs = 50;
    options.maxInFlight = 4;
    options.blockSize = 4096;
    SftpClient client(channel, options);
    static const int fd = [] {
        const int f = memfd_create("fuzz_sftp", 0);
        const std::string content(20000, 'u');
        if (f < 0 || ::write(f, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            std::abort();
        return f;
    }();
    static const int sink = memfd_create("fuzz_sftp_sink", 0);
    if (ftruncate(sink, 0) != 0)
        std::abort();
    std::atomic<int> cancel{0};
    if (!client.Init().ok())
        return 0;
    std::vector<SftpEntry> entries;
    client.ListDirectory("/d", entries);
    if (entries.size() > (size_t{1} << 20))
        std::abort();
    for (const SftpEntry &e : entries)
        if (e.name.size() > kSftpMaxName || e.name == "." || e.name == "..")
            std::abort();
    SftpEntry entry;
    client.Stat("/f", entry);
    std::string resolved;
    client.RealPath(".", resolved);
    client.Download("/f", sink, 0, {}, cancel);
    client.Upload(fd, "/g", 0, {}, cancel);
    client.Rename("/a", "/b");
    return 0;
}
