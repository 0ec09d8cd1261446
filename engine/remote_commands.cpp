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

ReplyClass LastClass()
{
    const int code = sessionState.lastReplyCode;
    return IsValidReplyCode(code) ? static_cast<ReplyClass>(code / 100) : ReplyNone;
}

bool RefusedAsUnknown(ReplyClass reply) { return reply == ReplyPermanent && sessionState.lastReplyCode == 500; }

// The first form, and the experimental "X" form when the server answers 500.
ReplyClass SendWithXForm(int socket, const char *verb, const std::string &argument)
{
    if (RefusedAsUnknown(SendCommand(socket, "%s %s", verb, argument.c_str())))
        SendCommand(socket, "X%s %s", verb, argument.c_str());
    return LastClass();
}

// As SendCommand, but the log shows no directory password.
ReplyClass SendAccount(int socket, const std::string &account)
{
    sessionState.lastReplyCode = 0;
    LogMessage("ACCT xxxxxx");
    if (socket == kNoSocket) {
        LogMessage("Not Link-UPed");
        return ReplyNone;
    }
    std::string line = "ACCT " + account;
    if (line.size() >= kCommandBufferSize) {
        LogMessage("Command too long, not sent");
        return ReplyNone;
    }
    if (SendCommandLine(socket, line) == -1)
        return ReplyNone;
    return ReadReply(socket);
}

// The server wants a password (or account) for the directory. A cancelled or
// empty answer leaves the 3xx class of the CWD reply.
void AnswerDirectoryPassword(int socket)
{
    bool confirmed = false;
    do {
        helpTopic = kHelpLogonPassword;
        confirmed = PromptForPassword(&currentProfile.account, "Password required:") == 1;
    } while (confirmed && currentProfile.account.empty());
    promptAnswer.clear();
    if (confirmed)
        SendAccount(socket, currentProfile.account);
}

} // namespace

ReplyClass ChangeRemoteDirectory(int socket, const std::string &directory)
{
    if (directory.empty())
        return ReplyCompletion;
    if (sessionState.features.useCdup && directory == "..") {
        if (SendCommand(socket, "CDUP") == ReplyCompletion)
            return ReplyCompletion;
    } else if (currentProfile.hostType == kHostVmsUcx && directory.front() != '[') {
        // A plain name on VMS means a subdirectory of the current one.
        if (SendCommand(socket, "CWD [.%s]", directory.c_str()) != ReplyPermanent)
            return LastClass();
    }
    SendWithXForm(socket, "CWD", directory);
    if (LastClass() == ReplyIntermediate)
        AnswerDirectoryPassword(socket);
    return LastClass();
}

ReplyClass PrintRemoteDirectory(int socket)
{
    if (RefusedAsUnknown(SendCommand(socket, "PWD")))
        SendCommand(socket, "XPWD");
    return LastClass();
}

ReplyClass MakeRemoteDirectory(int socket, const std::string &name) { return SendWithXForm(socket, "MKD", name); }

ReplyClass RemoveRemoteDirectory(int socket, const std::string &name) { return SendWithXForm(socket, "RMD", name); }

ReplyClass DeleteRemoteFile(int socket, const std::string &name)
{
    SendCommand(socket, "DELE %s", name.c_str());
    return LastClass();
}

ReplyClass SendRawCommand(int socket, const std::string &command)
{
    const std::string_view verb = std::string_view(command).substr(0, 4);
    if (verb == "LIST" || verb == "NLST") {
        ReceiveListing(socket, command);
        return LastClass();
    }
    SendCommand(socket, "%s", command.c_str());
    return LastClass();
}

ReplyClass ReceiveListing(int socket, const std::string &command)
{
    // A listing is not a transfer the user asked for: no sound, no status
    // dialog, and always text, whatever the extension rules would choose.
    const bool sounds = programSettings.soundsOn;
    const bool dialog = programSettings.showTransferDialog;
    const bool automatic = programSettings.autoMode;
    programSettings.soundsOn = false;
    programSettings.showTransferDialog = false;
    programSettings.autoMode = false;
    const ReplyClass result = ReceiveFile(socket, command, sessionState.listingFile, 'A');
    programSettings.soundsOn = sounds;
    programSettings.showTransferDialog = dialog;
    programSettings.autoMode = automatic;
    return result;
}
