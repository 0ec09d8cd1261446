#include "engine/session_extensions.h"

#include "config/settings.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "log/message_log.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>

ServerExtensions serverExtensions;

void ForgetServerExtensions() { serverExtensions = ServerExtensions{}; }

void NoteServerExtensions(int controlSocket)
{
    ForgetServerExtensions();
    ServerExtensions offered;
    {
        ReplyLineCollector lines;
        // A 5xx (no FEAT here) and a lost reply both leave the set empty.
        if (SendCommand(controlSocket, "FEAT") == ReplyCompletion)
            offered = ParseFeatReply(lines.Lines());
    }
    serverExtensions = std::move(offered);
    // Names go out as the bytes the lists hold either way; this only tells
    // a server that reads them in another character set to read UTF-8.
    if (serverExtensions.utf8)
        SendCommand(controlSocket, "OPTS UTF8 ON");
    LogMessage("Server offers: " + DescribeExtensions(serverExtensions));
}

namespace {

// No file is longer than INT64_MAX bytes; a size past it would turn the
// arithmetic of a resumed receive negative. It tells nothing.
std::optional<uint64_t> TransferableSize(std::optional<uint64_t> size)
{
    if (size && *size > static_cast<uint64_t>(INT64_MAX))
        return std::nullopt;
    return size;
}

} // namespace

RemoteFileFacts AskRemoteFileFacts(int controlSocket, const std::string &remoteName, bool size, bool modified)
{
    RemoteFileFacts facts;
    if (size && serverExtensions.size && SendCommand(controlSocket, "SIZE %s", remoteName.c_str()) == ReplyCompletion)
        facts.size = TransferableSize(ParseSizeReply(sessionState.ReplyText()));
    if (modified && serverExtensions.mdtm &&
        SendCommand(controlSocket, "MDTM %s", remoteName.c_str()) == ReplyCompletion)
        facts.modified = ParseMdtmReply(sessionState.ReplyText());
    return facts;
}

bool SetRemoteModifyTime(int controlSocket, const std::string &remoteName, int64_t secondsSinceEpoch)
{
    if (!serverExtensions.mfmt)
        return false;
    const std::string argument = FormatMfmtArgument(secondsSinceEpoch, remoteName);
    return !argument.empty() && SendCommand(controlSocket, "MFMT %s", argument.c_str()) == ReplyCompletion;
}

namespace {

// The name a transfer command acts on: "RETR a b" gives "a b".
std::string ArgumentOf(const std::string &command, std::string_view verb)
{
    if (command.size() <= verb.size() + 1 || command.compare(0, verb.size(), verb) != 0 || command[verb.size()] != ' ')
        return {};
    return command.substr(verb.size() + 1);
}

} // namespace

RemoteFileFacts AskFactsBeforeReceive(int controlSocket, const std::string &command, const RemoteFileFacts *listed)
{
    const std::string name = ArgumentOf(command, "RETR");
    if (name.empty())
        return {};
    if (listed) {
        RemoteFileFacts facts = *listed;
        facts.size = TransferableSize(facts.size);
        if (sessionState.typeSent == 'A')
            facts.size.reset();
        return facts;
    }
    // The modify time serves the kept time, and tells a resumed receive
    // whether the remote file is still the one its partial came from.
    return AskRemoteFileFacts(controlSocket, name, sessionState.typeSent != 'A',
                              programSettings.keepRemoteTimes || programSettings.resumeTransfers);
}

bool UseAskedSize(const RemoteFileFacts &facts, int64_t &exactSize)
{
    if (!facts.size)
        return false;
    exactSize = static_cast<int64_t>(*facts.size);
    expectedTransferSize = exactSize;
    return true;
}

void KeepRemoteTime(const RemoteFileFacts &facts, const std::string &localPath)
{
    if (!programSettings.keepRemoteTimes || !facts.modified)
        return;
    using namespace std::chrono;
    std::error_code ec;
    std::filesystem::last_write_time(localPath, file_clock::from_sys(sys_seconds(seconds(*facts.modified))), ec);
    if (ec)
        LogFormatted("could not give %s the server's time: %s", localPath.c_str(), ec.message().c_str());
}

void GiveLocalTime(int controlSocket, const std::string &command, const std::string &localPath)
{
    if (!programSettings.keepSentTimes || !serverExtensions.mfmt)
        return;
    // A unique store leaves the name to the server: there is none to give.
    const std::string name = ArgumentOf(command, "STOR");
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(localPath, ec);
    if (name.empty() || ec)
        return;
    using namespace std::chrono;
    const auto secondsSinceEpoch = duration_cast<seconds>(file_clock::to_sys(when).time_since_epoch()).count();
    SetRemoteModifyTime(controlSocket, name, secondsSinceEpoch);
}
