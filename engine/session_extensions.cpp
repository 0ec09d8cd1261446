#include "engine/session_extensions.h"

#include "engine/control.h"
#include "log/message_log.h"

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

RemoteFileFacts AskRemoteFileFacts(int controlSocket, const std::string &remoteName, bool size, bool modified)
{
    RemoteFileFacts facts;
    if (size && serverExtensions.size && SendCommand(controlSocket, "SIZE %s", remoteName.c_str()) == ReplyCompletion)
        facts.size = ParseSizeReply(sessionState.ReplyText());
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
