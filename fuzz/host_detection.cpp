// Feeds greeting, SYST and HELP lines of any bytes to host detection.
// Input: lines separated by LF; the first is a greeting line, the second the
// SYST reply, the rest the HELP reply. The first byte picks the starting type.
#include "config/settings.h"
#include "engine/host_types.h"
#include "engine/session.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The one session the fuzzer works with.
Session fuzzSession;

namespace {

int CodeOf(const std::string &line)
{
    int code = 0;
    for (size_t i = 0; i < 3 && i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        code = code * 10 + (line[i] - '0');
    return code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    currentProfile.hostType = data[0] % 2 ? kHostAutoDetect : kFirstHostType + data[0] % kHostTypeCount;
    ResetServerFeatures(fuzzSession);

    std::vector<std::string> lines(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }

    DetectHostFromBanner(fuzzSession, lines[0]);
    const std::string syst = lines.size() > 1 ? lines[1] : "";
    size_t next = 2;
    std::string last;
    ServerCommandPort port;
    port.sendCommand = [&](std::string_view) {
        last = syst;
        const int code = CodeOf(last);
        return code >= 100 && code <= 599 ? code / 100 : 0;
    };
    port.sendCommandLine = [](std::string_view line) { return static_cast<int>(line.size()); };
    port.readReplyLine = [&]() {
        if (next >= lines.size()) {
            last.clear();
            return 421;
        }
        last = lines[next++];
        return CodeOf(last);
    };
    port.replyLine = [&]() { return last; };
    IdentifyServer(fuzzSession, port);
    if (!IsKnownHostType(currentProfile.hostType))
        __builtin_trap();
    return 0;
}
