#include "engine/identify.h"

#include "config/settings.h"
#include "engine/control.h"
#include "log/message_log.h"

#include <chrono>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// What the port keeps between the calls of one identification.
struct HelpReplyWatch {
    bool reading = false;          // a HELP line was sent and its first reply line read
    Clock::time_point deadline{};  // when the reply must have ended
    bool limited = false;          // false when the profile's time-out means "no limit"
};

bool StartsWithPass(std::string_view line)
{
    if (line.size() < 5)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if ((line[i] & ~0x20) != "PASS"[i])
            return false;
    return line[4] == ' ';
}

} // namespace

ServerCommandPort ControlConnectionPort(Session &session)
{
    auto watch = std::make_shared<HelpReplyWatch>();
    ServerCommandPort port;
    port.sendCommand = [&session](std::string_view command) {
        return static_cast<int>(SendCommand(session, "%s", std::string(command).c_str()));
    };
    port.sendCommandLine = [&session, watch](std::string_view line) {
        std::string text(line);
        LogMessage(StartsWithPass(text) ? std::string_view("PASS xxxxxx") : std::string_view(text));
        const long sent = SendCommandLine(session, text);
        // The same whole ticks the reply timer counts; under one tick there is no limit.
        const uint32_t ticks = session.profile->timeout / 5;
        watch->limited = ticks > 0;
        watch->deadline = Clock::now() + std::chrono::milliseconds(uint64_t{ticks} * ReplyTimerPeriodMs());
        watch->reading = false;
        return sent < 0 ? -1 : static_cast<int>(sent);
    };
    port.readReplyLine = [&session, watch]() {
        if (watch->reading) {
            // A server that keeps sending never lets the silence timer fire:
            // let Cancel in between lines, and bound the whole reply.
            BlockingHook();
            if (session.cancelled || (watch->limited && Clock::now() >= watch->deadline)) {
                if (!session.cancelled)
                    LogMessage("Timer cancelled blocking call");
                session.cancelled = 1;
                return kLostReplyCode;
            }
        }
        watch->reading = true;
        const int code = ReadReplyLine(session);
        LogMessage(session.ReplyText());
        return code;
    };
    port.replyLine = [&session] { return std::string(session.ReplyText()); };
    return port;
}

std::optional<RemoteButtonStates> IdentifyConnectedServer(Session &session)
{
    if (session.features.serverIdentified)
        return std::nullopt;
    return IdentifyServer(session, ControlConnectionPort(session));
}
