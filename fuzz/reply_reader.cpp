// Feeds arbitrary server output, cut into arbitrary pieces, to the reply reader.
// The reader must stay within its buffers, keep every line within 1023
// characters, give a class of 0..5 and end when the stream ends.
//
//   cmake -S . -B build-fuzz -DTESSIV_FUZZ=ON -DTESSIV_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ \
//         "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined"
//   cmake --build build-fuzz --target fuzz_reply_reader
//   build-fuzz/fuzz_reply_reader -max_total_time=300 -seed=1 fuzz-out/reply_reader fuzz/corpus/reply_reader
#include "engine/control.h"
#include "log/message_log.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include "engine/session.h"

// The one session the fuzzer works with.
Session fuzzSession;

namespace {

constexpr int kFakeSocket = 900;
std::deque<std::string> pieces;

long Next(int, char *buffer, size_t length)
{
    if (pieces.empty())
        return 0;
    std::string &front = pieces.front();
    const size_t n = std::min(length, front.size());
    std::memcpy(buffer, front.data(), n);
    front.erase(0, n);
    if (front.empty())
        pieces.pop_front();
    return static_cast<long>(n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        SetReceiveFunction(Next);
        return true;
    }();
    (void)ready;

    FuzzedDataProvider input(data, size);
    pieces.clear();
    while (input.remaining_bytes() > 0) {
        const size_t length = input.ConsumeIntegralInRange<size_t>(1, 120);
        std::string piece = input.ConsumeBytesAsString(length);
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    }
    fuzzSession.pendingInput.clear();
    fuzzSession.commandDepth = 0;
    fuzzSession.replyDepth = 0;
    fuzzSession.controlSocket = kFakeSocket;

    // Each reply takes at least one line, and the end of the stream ends the
    // last one, so this loop is bounded by the input.
    for (;;) {
        const int result = ReadReply(fuzzSession);
        if (result < 0 || result > 5)
            std::abort();
        if (std::strlen(fuzzSession.replyLine.data()) > 1023 || fuzzSession.pendingInput.size() > 81)
            std::abort();
        if (fuzzSession.commandDepth != 0 || fuzzSession.replyDepth != 0)
            std::abort();
        if (fuzzSession.cancelled)
            break;
    }
    return 0;
}
