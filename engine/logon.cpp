#include "engine/logon.h"

#include "config/settings_store.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "engine/host_types.h"
#include "engine/secure_session.h"
#include "engine/session_extensions.h"
#include "platform/text_cut.h"
#include "platform/ui/message_box.h"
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
    // A field that is filled asks nothing and leaves the prompts' shared
    // state alone: sessions on other threads (a queue's) log on at once.
    if (!field.empty())
        return;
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
int Quit(Session &session, const char *message)
{
    if (message)
        LogMessage(message);
    session.connected = 0;
    session.controlSocket = CancelAndReleaseSocket(session, session.controlSocket);
    ForgetSessionTls(session);
    return kNoSocket;
}

// Ends the time commandDepth is held for the connection and the greeting
// before the failure is reported.
int QuitBeforeGreetingRead(CommandDepthHold &hold, Session &session, const char *message)
{
    hold.Release();
    return Quit(session, message);
}

void DetectFromReply(Session &session) { DetectHostFromBanner(session, session.ReplyText()); }

// The firewall's own logon (kinds 0 and 1): its user, and its password when asked.
bool FirewallLogon(Session &session)
{
    FirewallSettings &firewall = firewallSettings;
    ReplyClass reply = SendCommand(session, "USER %s", firewall.userId.c_str());
    if (reply == ReplyIntermediate) {
        PromptUntilFilled(firewall.password, kFirewallPasswordTopic, true, kNeedFirewallPasswordPrompt);
        reply = SendCommand(session, "PASS %s", firewall.password.c_str());
    }
    return reply == ReplyCompletion;
}

// The server's logon from the password on; the class that decides it.
ReplyClass PasswordStep(Session &session, SessionProfile &profile)
{
    PromptUntilFilled(profile.password, kPasswordTopic, true, kNeedPasswordPrompt);
    if (profile.password.empty())
        return ReplyIntermediate; // nothing sent: the logon fails
    ReplyClass reply = SendCommand(session, "PASS %s", profile.password.c_str());
    if (reply == ReplyIntermediate) {
        PromptUntilFilled(profile.account, kAccountTopic, false, kNeedAccountPrompt);
        if (!profile.account.empty())
            reply = SendCommand(session, "ACCT %s", profile.account.c_str());
    } else if (reply == ReplyCompletion && std::string_view(session.ReplyText()).find("ACCOUNT") != std::string_view::npos) {
        // Logged on already; the server only hints that an account is wanted,
        // so its answer to ACCT does not undo the logon.
        PromptUntilFilled(profile.account, kAccountTopic, false, kNeedAccountPrompt);
        if (!profile.account.empty())
            SendCommand(session, "ACCT %s", profile.account.c_str());
    }
    return reply;
}

ReplyClass UserStep(Session &session, SessionProfile &profile)
{
    const ReplyClass reply = SendCommand(session, "USER %s", profile.userId.c_str());
    return reply == ReplyIntermediate ? PasswordStep(session, profile) : reply;
}

void ShowHostInTitle(const std::string &host)
{
    if (mainWindow)
        SetControlText(mainWindow, std::string(kWindowLabel) + " " + host);
}

// Where the control connection goes: the server, or the firewall in front of it.
struct Contact {
    std::string host;
    FirewallKind kind = FirewallKind::SiteHostname;
};

// The firewall section is read at every such logon: it may have been
// edited since, and it is shared by all profiles. An IPv6 literal loses the
// brackets a profile may write it in, so that the certificate is checked
// against the address and the session's texts name it as the address.
Contact ChooseContact(SessionProfile &profile)
{
    if (!profile.useFirewall)
        return {HostWithoutBrackets(profile.host)};
    LoadFirewallSettings();
    profile.port = firewallSettings.port;
    return {HostWithoutBrackets(firewallSettings.host), firewallSettings.kind};
}

// The control connection, with what an earlier one left behind cleared.
int Connect(Session &session, const std::string &host, uint32_t port)
{
    // A port number that does not fit TCP would be wrapped into another port.
    if (port == 0 || port > 65535) {
        LogFormatted("Port %u is not valid", port);
        LogFormatted("Connection to %s failed", host.c_str());
        return kNoSocket;
    }
    const int socket = ConnectToHost(session, host, port, "tcp");
    if (socket == kNoSocket) {
        LogFormatted("Connection to %s failed", host.c_str());
        return kNoSocket;
    }
    session.typeSent = 'A';
    ForgetServerExtensions(session); // what the last server offered does not carry over
    // Bytes and the reply code left over from an earlier connection are no
    // part of this one's greeting.
    session.pendingInput.clear();
    session.lastReplyCode = 0;
    return socket;
}

// The local end of the connection, which data connections are offered from.
bool NoteLocalAddress(Session &session)
{
    if (SocketLocalAddress(session.controlSocket, session.localAddress) != 0) {
        ReportSocketError("getsockname", SocketLastError());
        return false;
    }
    LogFormatted("[%u] from %s port %u", static_cast<unsigned>(session.controlSocket), session.localAddress.Text().c_str(),
                 static_cast<unsigned>(session.localAddress.port));
    return true;
}

// The greeting; false, with the failure to quit with (null when reported
// already), when it is no 2xx. A firewall's greeting names no server.
bool ReadGreeting(Session &session, bool throughFirewall, const char *&failure)
{
    // Every greeting line may name the server's kind; the reader offers lines
    // only while greetingDetection is set.
    SetBannerLineHandler([](Session &session, const char *line) { DetectHostFromBanner(session, line); });
    session.greetingDetection = 1;
    // Any number of 1xx replies may come first, but all of them together
    // are one greeting, bounded as one reply is.
    ReplyBounds greeting = StartReplyBounds(session);
    ReplyClass reply = ReadReply(session, greeting);
    while (reply == ReplyPreliminary && !session.cancelled)
        reply = ReadReply(session, greeting);
    session.greetingDetection = 0;

    failure = nullptr;
    if (reply == ReplyTransient) {
        failure = "Connection failed";
        return false;
    }
    if (reply != ReplyCompletion) {
        LogFormatted("unk open msg \"%s\" %u", session.ReplyText(), static_cast<unsigned>(session.lastReplyCode));
        return false;
    }
    if (!throughFirewall)
        DetectFromReply(session);
    return true;
}

// What the logon commands came to: the reply that decides the logon, or a
// failure to quit with at once.
struct LogonOutcome {
    ReplyClass reply = ReplyPermanent;
    const char *failure = nullptr;
};

// Through the firewall to the server. Kinds 1 and 2 log on to the server
// with the firewall's commands; the others are followed by USER and PASS.
LogonOutcome FirewallSteps(Session &session, SessionProfile &profile, FirewallKind kind)
{
    switch (kind) {
    case FirewallKind::SiteHostname:
        if (!FirewallLogon(session))
            return {ReplyPermanent, kFirewallFailure};
        if (SendCommand(session, "SITE %s", profile.host.c_str()) == ReplyPermanent)
            return {ReplyPermanent, kLinkFailure};
        session.connected = 1;
        break;
    case FirewallKind::UserAfterLogon:
        if (!FirewallLogon(session))
            return {ReplyPermanent, kFirewallFailure};
        if (SendCommand(session, "USER %s@%s", profile.userId.c_str(), profile.host.c_str()) != ReplyIntermediate)
            return {ReplyPermanent, kLinkFailure};
        return {PasswordStep(session, profile)};
    case FirewallKind::UserNoLogon: {
        const ReplyClass reply = SendCommand(session, "USER %s@%s", profile.userId.c_str(), profile.host.c_str());
        if (reply == ReplyCompletion)
            DetectFromReply(session);
        else if (reply == ReplyIntermediate)
            return {PasswordStep(session, profile)};
        else
            return {ReplyPermanent, kLinkFailure};
        return {reply};
    }
    case FirewallKind::ProxyOpen: {
        const ReplyClass reply = SendCommand(session, "OPEN %s", profile.host.c_str());
        if (reply != ReplyCompletion && reply != ReplyIntermediate)
            return {ReplyPermanent, kLinkFailure};
        DetectFromReply(session);
        session.connected = 1;
        break;
    }
    default: // an unknown kind: the firewall is only a relay
        break;
    }
    return {UserStep(session, profile)};
}

// The server of an implicit TLS profile left at the FTP port listens on 990.
uint32_t ContactPort(const SessionProfile &profile)
{
    constexpr uint32_t kFtpPort = 21, kImplicitTlsPort = 990;
    return profile.tls == TlsMode::Implicit && profile.port == kFtpPort ? kImplicitTlsPort : profile.port;
}

constexpr const char *kAuthRefused =
    "The server refused AUTH TLS and the profile requires TLS: the session is ended, nothing was sent in clear";
constexpr const char *kProtRefused =
    "The server refused to protect the data connections (PROT P) and the profile requires TLS: the session is ended";

// Explicit TLS: AUTH TLS right after the greeting, before anything that
// names the user, and the handshake when the server agrees. false, with the
// failure to quit with (null when reported already), when the session must end.
bool StartExplicitTls(Session &session, SessionProfile &profile, const std::string &host, const char *&failure)
{
    failure = nullptr;
    if (SendCommand(session, "AUTH TLS") == ReplyCompletion && session.lastReplyCode == 234)
        return SecureControlConnection(session, profile, host);
    if (profile.tls == TlsMode::ExplicitRequired) {
        failure = kAuthRefused;
        if (commandLineMode)
            ShowMessageBox(kWindowLabel, kAuthRefused, MessageButtons::Ok, MessageIcon::Warning);
        return false;
    }
    LogMessage("The server does not offer TLS: the session goes on in clear");
    return true;
}

// With TLS on the control connection, the data connections get it as well.
bool ProtectData(Session &session, const SessionProfile &profile)
{
    if (!SessionEncrypted(session))
        return true;
    const bool agreed = SendCommand(session, "PBSZ 0") == ReplyCompletion && SendCommand(session, "PROT P") == ReplyCompletion;
    session.dataProtected = agreed ? 1 : 0;
    if (agreed)
        return true;
    if (profile.tls != TlsMode::ExplicitIfOffered)
        return false;
    LogMessage("The server does not protect data connections: listings and files go in clear");
    return true;
}

// Logged on: the profile's own first command, then the session is open.
void AfterLogon(Session &session, const SessionProfile &profile)
{
    if (!profile.initCommand.empty())
        SendCommand(session, "%s", profile.initCommand.c_str());
    session.connected = 1;
    NoteLogonComplete(session, profile.hostType);
    ShowHostInTitle(profile.host);
    NoteServerExtensions(session);
}

} // namespace

int Logon(Session &session, SessionProfile &profile)
{
    if (session.connected) {
        LogMessage("Already Link-UPed!");
        return kNoSocket;
    }
    CommandDepthHold hold(session); // for the connection and the greeting
    session.profile = &profile;
    session.cancelled = 0;
    session.stopRequested = 0;

    const Contact contact = ChooseContact(profile);
    ForgetSessionTls(session);
    const int socket = Connect(session, contact.host, ContactPort(profile));
    if (socket == kNoSocket)
        return kNoSocket;
    session.controlSocket = socket;
    if (!NoteLocalAddress(session))
        return QuitBeforeGreetingRead(hold, session, nullptr);
    if (profile.tls == TlsMode::Implicit && !SecureControlConnection(session, profile, contact.host))
        return QuitBeforeGreetingRead(hold, session, nullptr);
    if (const char *failure = nullptr; !ReadGreeting(session, profile.useFirewall, failure))
        return QuitBeforeGreetingRead(hold, session, failure);
    if (SocketSetOobInline(socket, true) != 0)
        ReportSocketError("setsockopt", SocketLastError());
    hold.Release();
    if (profile.tls == TlsMode::ExplicitIfOffered || profile.tls == TlsMode::ExplicitRequired) {
        if (const char *failure = nullptr; !StartExplicitTls(session, profile, contact.host, failure))
            return Quit(session, failure);
    }

    const LogonOutcome outcome =
        profile.useFirewall ? FirewallSteps(session, profile, contact.kind) : LogonOutcome{UserStep(session, profile)};
    if (outcome.failure)
        return Quit(session, outcome.failure);
    if (outcome.reply != ReplyCompletion)
        return Quit(session, kLogonFailure);
    if (!ProtectData(session, profile))
        return Quit(session, kProtRefused);
    AfterLogon(session, profile);
    return socket;
}

void CloseSession(Session &session, SessionClose how)
{
    session.dataSocket = CancelAndReleaseSocket(session, session.dataSocket);
    session.listenSocket = CancelAndReleaseSocket(session, session.listenSocket);
    if (how == SessionClose::HangUp) {
        session.controlSocket = CancelAndReleaseSocket(session, session.controlSocket);
        session.connected = 0;
        return;
    }
    const bool controlOpen = session.controlSocket != kNoSocket;
    if (controlOpen)
        SendCommand(session, "QUIT");
    session.controlSocket = CancelAndReleaseSocket(session, session.controlSocket);
    ForgetSessionTls(session);
    if (how == SessionClose::Exit) {
        if (controlOpen)
            session.connected = 0;
        return;
    }
    session.connected = 0;
    ClearServerCommands(session);
    ForgetServerExtensions(session);
}
