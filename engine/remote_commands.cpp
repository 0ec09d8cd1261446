#include "engine/remote_commands.h"

#include "config/settings.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "engine/host_types.h"
#include "resources/help_topics.h"
#include "log/message_log.h"
#include "dialogs/prompts.h"

#include <string_view>


namespace {

ReplyClass LastClass(Session &session)
{
    const int code = session.lastReplyCode;
    return IsValidReplyCode(code) ? static_cast<ReplyClass>(code / 100) : ReplyNone;
}

bool RefusedAsUnknown(Session &session, ReplyClass reply) { return reply == ReplyPermanent && session.lastReplyCode == 500; }

// The first form, and the experimental "X" form when the server answers 500.
ReplyClass SendWithXForm(Session &session, const char *verb, const std::string &argument)
{
    if (RefusedAsUnknown(session, SendCommand(session, "%s %s", verb, argument.c_str())))
        SendCommand(session, "X%s %s", verb, argument.c_str());
    return LastClass(session);
}

// As SendCommand, but the log shows no directory password.
ReplyClass SendAccount(Session &session, const std::string &account)
{
    session.lastReplyCode = 0;
    LogMessage("ACCT xxxxxx");
    if (session.controlSocket == kNoSocket) {
        LogMessage("Not Link-UPed");
        return ReplyNone;
    }
    std::string line = "ACCT " + account;
    if (line.size() >= kCommandBufferSize) {
        LogMessage("Command too long, not sent");
        return ReplyNone;
    }
    if (SendCommandLine(session, line) == -1)
        return ReplyNone;
    return ReadReply(session);
}

// The server wants a password (or account) for the directory. A cancelled or
// empty answer leaves the 3xx class of the CWD reply.
void AnswerDirectoryPassword(Session &session)
{
    bool confirmed = false;
    do {
        helpTopic = kHelpLogonPassword;
        confirmed = PromptForPassword(&session.profile->account, "Password required:") == 1;
    } while (confirmed && session.profile->account.empty());
    promptAnswer.clear();
    if (confirmed)
        SendAccount(session, session.profile->account);
}

} // namespace

ReplyClass ChangeRemoteDirectory(Session &session, const std::string &directory)
{
    if (directory.empty())
        return ReplyCompletion;
    if (session.features.useCdup && directory == "..") {
        if (SendCommand(session, "CDUP") == ReplyCompletion)
            return ReplyCompletion;
    } else if (session.profile->hostType == kHostVmsUcx && directory.front() != '[') {
        // A plain name on VMS means a subdirectory of the current one.
        if (SendCommand(session, "CWD [.%s]", directory.c_str()) != ReplyPermanent)
            return LastClass(session);
    }
    SendWithXForm(session, "CWD", directory);
    if (LastClass(session) == ReplyIntermediate)
        AnswerDirectoryPassword(session);
    return LastClass(session);
}

ReplyClass PrintRemoteDirectory(Session &session)
{
    if (RefusedAsUnknown(session, SendCommand(session, "PWD")))
        SendCommand(session, "XPWD");
    return LastClass(session);
}

ReplyClass MakeRemoteDirectory(Session &session, const std::string &name) { return SendWithXForm(session, "MKD", name); }

ReplyClass RemoveRemoteDirectory(Session &session, const std::string &name) { return SendWithXForm(session, "RMD", name); }

ReplyClass DeleteRemoteFile(Session &session, const std::string &name)
{
    SendCommand(session, "DELE %s", name.c_str());
    return LastClass(session);
}

ReplyClass SendRawCommand(Session &session, const std::string &command)
{
    const std::string_view verb = std::string_view(command).substr(0, 4);
    if (verb == "LIST" || verb == "NLST") {
        ReceiveListing(session, command);
        return LastClass(session);
    }
    SendCommand(session, "%s", command.c_str());
    return LastClass(session);
}

ReplyClass ReceiveListing(Session &session, const std::string &command)
{
    // A listing is not a transfer the user asked for: no sound, no status
    // dialog, and always text, whatever the extension rules would choose.
    const bool sounds = programSettings.soundsOn;
    const bool dialog = programSettings.showTransferDialog;
    const bool automatic = session.followAutoMode;
    programSettings.soundsOn = false;
    programSettings.showTransferDialog = false;
    session.followAutoMode = false;
    const ReplyClass result = ReceiveFile(session, command, session.listingFile, 'A');
    programSettings.soundsOn = sounds;
    programSettings.showTransferDialog = dialog;
    session.followAutoMode = automatic;
    return result;
}
