#include "engine/logon.h"

#include "config/settings_store.h"
#include "engine/control.h"
#include "engine/host_types.h"
#include "platform/text_cut.h"
#include "dialogs/dialog_helpers.h"
#include "log/message_log.h"
#include "dialogs/prompts.h"

#include <string>

namespace {

constexpr const char *kLinkFailure = "Link-UP to final destination failed, so quitting";
constexpr const char *kFirewallFailure = "Firewall logon failure, so quitting";
constexpr const char *kLogonFailure = "logon failure, so quitting";

// Overwrites a buffer that held a secret before letting it go.
void Wipe(std::string &text)
{
    text.assign(text.size(), '\0');
    text.clear();
}

// Asks until the field holds something or the user cancels; an empty answer
// confirmed with OK asks again. The answer stays in the field for later
// logons of the run.
void PromptUntilFilled(std::string &field, int topic, bool hidden, const char *question)
{
    while (field.empty()) {
        helpTopic = topic; // each prompt spends the topic when it closes
        std::string answer;
        const int confirmed =
            hidden ? PromptForPassword(&answer, "%s", question) : PromptForText(&answer, "%s", question);
        if (!confirmed)
            break;
        field = std::string(CutText(answer, kProfileTextMax));
        if (hidden)
            Wipe(answer);
    }
    helpTopic = 0;
    // The shared answer buffer may hold a password.
    Wipe(promptAnswer);
}

// Every failure after the connection was made ends here; message may be null
// when the failure was reported already.
int Quit(int socket, const char *message)
{
    if (message)
        LogMessage(message);
    sessionState.connected = 0;
    CancelAndReleaseSocket(socket);
    return kNoSocket;
}

// Ends the time commandDepth is held for the connection and the greeting
// before the failure is reported.
int QuitBeforeGreetingRead(CommandDepthHold &hold, int socket, const char *message)
{
    hold.Release();
    return Quit(socket, message);
}

void DetectFromReply() { DetectHostFromBanner(sessionState.ReplyText()); }

// The firewall's own logon (kinds 0 and 1): its user, and its password when asked.
bool FirewallLogon(int socket)
{
    FirewallSettings &firewall = firewallSettings;
    ReplyClass reply = SendCommand(socket, "USER %s", firewall.userId.c_str());
    if (reply == ReplyIntermediate) {
        PromptUntilFilled(firewall.password, kFirewallPasswordTopic, true, kNeedFirewallPasswordPrompt);
        reply = SendCommand(socket, "PASS %s", firewall.password.c_str());
    }
    return reply == ReplyCompletion;
}

// The server's logon from the password on; the class that decides it.
ReplyClass PasswordStep(int socket, SessionProfile &profile)
{
    PromptUntilFilled(profile.password, kPasswordTopic, true, kNeedPasswordPrompt);
    if (profile.password.empty())
        return ReplyIntermediate; // nothing sent: the logon fails
    ReplyClass reply = SendCommand(socket, "PASS %s", profile.password.c_str());
    if (reply == ReplyIntermediate) {
        PromptUntilFilled(profile.account, kAccountTopic, false, kNeedAccountPrompt);
        if (!profile.account.empty())
            reply = SendCommand(socket, "ACCT %s", profile.account.c_str());
    } else if (reply == ReplyCompletion && std::string_view(sessionState.ReplyText()).find("ACCOUNT") != std::string_view::npos) {
        // Logged on already; the server only hints that an account is wanted,
        // so its answer to ACCT does not undo the logon.
        PromptUntilFilled(profile.account, kAccountTopic, false, kNeedAccountPrompt);
        if (!profile.account.empty())
            SendCommand(socket, "ACCT %s", profile.account.c_str());
    }
    return reply;
}

ReplyClass UserStep(int socket, SessionProfile &profile)
{
    const ReplyClass reply = SendCommand(socket, "USER %s", profile.userId.c_str());
    return reply == ReplyIntermediate ? PasswordStep(socket, profile) : reply;
}

void ShowHostInTitle(const std::string &host)
{
    if (mainWindow)
        SetControlText(mainWindow, std::string(kWindowLabel) + " " + host);
}

} // namespace

int Logon(SessionProfile &profile)
{
    SessionState &s = sessionState;
    if (s.connected) {
        LogMessage("Already Link-UPed!");
        return kNoSocket;
    }
    CommandDepthHold hold; // for the connection and the greeting
    s.cancelled = 0;
    s.stopRequested = 0;

    // The firewall section is read at every such logon: it may have been
    // edited since, and it is shared by all profiles.
    std::string contactHost = profile.host;
    FirewallKind kind = FirewallKind::SiteHostname;
    if (profile.useFirewall) {
        LoadFirewallSettings();
        profile.port = firewallSettings.port;
        kind = firewallSettings.kind;
        contactHost = firewallSettings.host;
    }

    // A port number that does not fit TCP would be wrapped into another port.
    if (profile.port == 0 || profile.port > 65535) {
        LogFormatted("Port %u is not valid", profile.port);
        LogFormatted("Connection to %s failed", contactHost.c_str());
        return kNoSocket;
    }
    const int socket = ConnectToHost(contactHost, profile.port, "tcp");
    if (socket == kNoSocket) {
        LogFormatted("Connection to %s failed", contactHost.c_str());
        return kNoSocket;
    }
    s.typeSent = 'A';
    // Bytes and the reply code left over from an earlier connection are no
    // part of this one's greeting.
    s.pendingInput.clear();
    s.lastReplyCode = 0;

    if (SocketLocalAddress(socket, s.localAddress) != 0) {
        ReportSocketError("getsockname", SocketLastError());
        return QuitBeforeGreetingRead(hold, socket, nullptr);
    }
    LogFormatted("[%u] from %s port %u", static_cast<unsigned>(socket), DottedAddress(s.localAddress.address).c_str(),
                 static_cast<unsigned>(s.localAddress.port));

    // Every greeting line may name the server's kind; the reader offers lines
    // only while greetingDetection is set.
    SetBannerLineHandler([](const char *line) { DetectHostFromBanner(line); });
    s.greetingDetection = 1;
    // Any number of 1xx replies may come first, but all of them together
    // are one greeting, bounded as one reply is.
    ReplyBounds greeting = StartReplyBounds();
    ReplyClass reply = ReadReply(socket, greeting);
    while (reply == ReplyPreliminary && !s.cancelled)
        reply = ReadReply(socket, greeting);
    s.greetingDetection = 0;

    if (reply == ReplyTransient)
        return QuitBeforeGreetingRead(hold, socket, "Connection failed");
    if (reply != ReplyCompletion) {
        LogFormatted("unk open msg \"%s\" %u", s.ReplyText(), static_cast<unsigned>(s.lastReplyCode));
        return QuitBeforeGreetingRead(hold, socket, nullptr);
    }
    if (!profile.useFirewall)
        DetectFromReply();

    if (SocketSetOobInline(socket, true) != 0)
        ReportSocketError("setsockopt", SocketLastError());
    hold.Release();

    bool userStep = true;
    if (profile.useFirewall) {
        switch (kind) {
        case FirewallKind::SiteHostname:
            if (!FirewallLogon(socket))
                return Quit(socket, kFirewallFailure);
            if (SendCommand(socket, "SITE %s", profile.host.c_str()) == ReplyPermanent)
                return Quit(socket, kLinkFailure);
            s.connected = 1;
            break;
        case FirewallKind::UserAfterLogon:
            if (!FirewallLogon(socket))
                return Quit(socket, kFirewallFailure);
            if (SendCommand(socket, "USER %s@%s", profile.userId.c_str(), profile.host.c_str()) != ReplyIntermediate)
                return Quit(socket, kLinkFailure);
            reply = PasswordStep(socket, profile);
            userStep = false;
            break;
        case FirewallKind::UserNoLogon:
            reply = SendCommand(socket, "USER %s@%s", profile.userId.c_str(), profile.host.c_str());
            if (reply == ReplyCompletion)
                DetectFromReply();
            else if (reply == ReplyIntermediate)
                reply = PasswordStep(socket, profile);
            else
                return Quit(socket, kLinkFailure);
            userStep = false;
            break;
        case FirewallKind::ProxyOpen:
            reply = SendCommand(socket, "OPEN %s", profile.host.c_str());
            if (reply != ReplyCompletion && reply != ReplyIntermediate)
                return Quit(socket, kLinkFailure);
            DetectFromReply();
            s.connected = 1;
            break;
        default: // an unknown kind: the firewall is only a relay
            break;
        }
    }
    if (userStep)
        reply = UserStep(socket, profile);

    if (reply != ReplyCompletion)
        return Quit(socket, kLogonFailure);

    if (!profile.initCommand.empty())
        SendCommand(socket, "%s", profile.initCommand.c_str());
    s.connected = 1;
    NoteLogonComplete(profile.hostType);
    ShowHostInTitle(profile.host);
    return socket;
}

void CloseSession(SessionClose how)
{
    SessionState &s = sessionState;
    s.dataSocket = CancelAndReleaseSocket(s.dataSocket);
    s.listenSocket = CancelAndReleaseSocket(s.listenSocket);
    const bool controlOpen = s.controlSocket != kNoSocket;
    if (controlOpen)
        SendCommand(s.controlSocket, "QUIT");
    s.controlSocket = CancelAndReleaseSocket(s.controlSocket);
    if (how == SessionClose::Exit) {
        if (controlOpen)
            s.connected = 0;
        return;
    }
    s.connected = 0;
    ClearServerCommands();
}
