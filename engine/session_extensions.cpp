#include "engine/session_extensions.h"

#include "config/settings.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "log/message_log.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>


void ForgetServerExtensions(Session &session) { session.extensions = ServerExtensions{}; }

void NoteServerExtensions(Session &session)
{
    ForgetServerExtensions(session);
    ServerExtensions offered;
    {
        ReplyLineCollector lines;
        // A 5xx (no FEAT here) and a lost reply both leave the set empty.
        if (SendCommand(session, "FEAT") == ReplyCompletion)
            offered = ParseFeatReply(lines.Lines());
    }
    session.extensions = std::move(offered);
    // Names go out as the bytes the lists hold either way; this only tells
    // a server that reads them in another character set to read UTF-8.
    if (session.extensions.utf8)
        SendCommand(session, "OPTS UTF8 ON");
    LogMessage("Server offers: " + DescribeExtensions(session.extensions));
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

RemoteFileFacts AskRemoteFileFacts(Session &session, const std::string &remoteName, bool size, bool modified)
{
    RemoteFileFacts facts;
    if (size && session.extensions.size && SendCommand(session, "SIZE %s", remoteName.c_str()) == ReplyCompletion)
        facts.size = TransferableSize(ParseSizeReply(session.ReplyText()));
    if (modified && session.extensions.mdtm &&
        SendCommand(session, "MDTM %s", remoteName.c_str()) == ReplyCompletion)
        facts.modified = ParseMdtmReply(session.ReplyText());
    return facts;
}

bool SetRemoteModifyTime(Session &session, const std::string &remoteName, int64_t secondsSinceEpoch)
{
    if (!session.extensions.mfmt)
        return false;
    const std::string argument = FormatMfmtArgument(secondsSinceEpoch, remoteName);
    return !argument.empty() && SendCommand(session, "MFMT %s", argument.c_str()) == ReplyCompletion;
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

RemoteFileFacts AskFactsBeforeReceive(Session &session, const std::string &command, const RemoteFileFacts *listed)
{
    const std::string name = ArgumentOf(command, "RETR");
    if (name.empty())
        return {};
    if (listed) {
        RemoteFileFacts facts = *listed;
        facts.size = TransferableSize(facts.size);
        if (session.typeSent == 'A')
            facts.size.reset();
        return facts;
    }
    // The modify time serves the kept time, and tells a resumed receive
    // whether the remote file is still the one its partial came from.
    return AskRemoteFileFacts(session, name, session.typeSent != 'A',
                              programSettings.keepRemoteTimes || programSettings.resumeTransfers);
}

bool UseAskedSize(Session &session, const RemoteFileFacts &facts, int64_t &exactSize)
{
    if (TransferableSize(facts.size) == std::nullopt)
        return false;
    exactSize = static_cast<int64_t>(*facts.size);
    session.transfer.expectedSize = exactSize;
    return true;
}

namespace {

using FileTime = std::filesystem::file_time_type;

// The file clock's epoch in seconds since 1970 (2174 in libstdc++).
int64_t FileClockEpoch()
{
    using namespace std::chrono;
    return duration_cast<seconds>(file_clock::to_sys(FileTime{}).time_since_epoch()).count();
}

// Nothing for a time the library cannot hand to the file system. It counts
// nanoseconds in 64 bits, from the file clock's epoch and on the way from the
// system clock's, and a time past either wraps around: year 9999 came out
// before 1970, and the file system moved that to 1901. In libstdc++ that
// leaves the years 1882 to 2262.
std::optional<FileTime> FileTimeOf(int64_t secondsSinceEpoch)
{
    using namespace std::chrono;
    const int64_t reach = duration_cast<seconds>(FileTime::duration::max()).count() - 1;
    const int64_t epoch = FileClockEpoch();
    if (secondsSinceEpoch < epoch - reach || secondsSinceEpoch > epoch + reach || secondsSinceEpoch < -reach ||
        secondsSinceEpoch > reach)
        return std::nullopt;
    return FileTime(duration_cast<FileTime::duration>(seconds(secondsSinceEpoch - epoch)));
}

int64_t SecondsOf(FileTime time)
{
    using namespace std::chrono;
    return floor<seconds>(time.time_since_epoch()).count() + FileClockEpoch();
}

} // namespace

void KeepRemoteTime(const RemoteFileFacts &facts, const std::string &localPath)
{
    if (!programSettings.keepRemoteTimes || !facts.modified)
        return;
    const int64_t wanted = *facts.modified;
    std::error_code ec;
    const FileTime arrived = std::filesystem::last_write_time(localPath, ec);
    const auto when = FileTimeOf(wanted);
    if (!ec && !when) {
        LogFormatted("%s keeps the time it arrived: the server's time %s is out of range here", localPath.c_str(),
                     FormatFactTime(wanted).c_str());
        return;
    }
    if (!ec)
        std::filesystem::last_write_time(localPath, *when, ec);
    if (ec) {
        LogFormatted("could not give %s the server's time: %s", localPath.c_str(), ec.message().c_str());
        return;
    }
    // A file system moves a time it cannot hold to its nearest one (ext4
    // starts in December 1901) instead of refusing it: only the read-back tells.
    const FileTime taken = std::filesystem::last_write_time(localPath, ec);
    if (ec || SecondsOf(taken) == wanted)
        return;
    std::filesystem::last_write_time(localPath, arrived, ec);
    LogFormatted("%s keeps the time it arrived: the file system cannot hold the server's time %s", localPath.c_str(),
                 FormatFactTime(wanted).c_str());
}

void GiveLocalTime(Session &session, const std::string &command, const std::string &localPath)
{
    if (!programSettings.keepSentTimes || !session.extensions.mfmt)
        return;
    // A unique store leaves the name to the server: there is none to give.
    const std::string name = ArgumentOf(command, "STOR");
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(localPath, ec);
    if (name.empty() || ec)
        return;
    using namespace std::chrono;
    const auto secondsSinceEpoch = duration_cast<seconds>(file_clock::to_sys(when).time_since_epoch()).count();
    SetRemoteModifyTime(session, name, secondsSinceEpoch);
}
