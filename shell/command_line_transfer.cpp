#include "shell/window_session.h"
#include "shell/command_line_transfer.h"

#include "config/settings.h"
#include "config/settings_store.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "engine/logon.h"
#include "engine/session.h"
#include "engine/host_types.h"
#include "listing/local_names.h"
#include "platform/profile_file.h"
#include "platform/system_dirs.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "shell/command_line_parse.h"
#include "resources/help_topics.h"
#include "log/message_log.h"
#include "dialogs/dialog_support.h"
#include "dialogs/prompts.h"
#include "transfer/directory_tree.h"
#include "transfer/transfer_progress.h"
#include "transfer/queue_plan.h"
#include "transfer/transfer_queue.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

namespace {

constexpr size_t kLocalNameRoom = 150;
constexpr size_t kLocalDirMax = 149;
constexpr size_t kInitCommandMax = 79;
constexpr uint32_t kCommandLineRetries = 3;
constexpr const char *kCaption = "Tessivane=>";

// Nothing of the loaded profile's logon goes to a host the command line or a
// link names.
void ForgetProfileLogon()
{
    windowSession.replyLine.fill('\0');
    currentProfile.userId.clear();
    currentProfile.password.clear();
    currentProfile.account.clear();
    currentProfile.initCommand.clear();
    currentProfile.port = 21;
    currentProfile.retries = kCommandLineRetries;
    currentProfile.useFirewall = false;
    currentProfile.tls = TlsMode::Plain;
    currentProfile.certificatePin.clear();
    currentProfile.protocol = ProfileProtocol::Ftp;
    currentProfile.keyFile.clear();
    currentProfile.hostKeyPin.clear();
    firewallSettings.userId.clear();
    firewallSettings.password.clear();
}

// Only what a transfer needs: no dialogs to answer, no debug chatter, no
// numbered names, and nothing of the profile's logon that the command line
// did not ask for.
void PrepareSession()
{
    programSettings.showTransferDialog = true;
    programSettings.debugMessages = false;
    programSettings.sendUnique = false;
    programSettings.receiveUnique = false;
    ForgetProfileLogon();
    commandLineMode = true;
}

// A profile named like the host field, when the file has one with a HOST; the
// stored password is still scrambled in storedPassword. A URL names a host,
// not a profile: a profile of that name is taken only when it is for that
// very host, so that a link to ftp://work/ never carries work's logon to
// whatever host the profile names.
bool TakeProfileNamed(const std::string &name, bool hostMustMatch, std::string &storedPassword)
{
    const std::string &ini = programSettings.iniPath;
    const std::string host = ReadProfileString(ini, name, inikey::Host, "", kProfileTextMax + 1);
    if (name.empty() || host.empty())
        return false;
    if (hostMustMatch && !EqualNoCase(host, name)) {
        LogFormatted("the profile %s is for another host: %s is logged on to as a host of its own", name.c_str(),
                     name.c_str());
        return false;
    }
    currentProfile.host = host;
    currentProfile.userId = ReadProfileString(ini, name, inikey::UserId, "", kProfileTextMax + 1);
    storedPassword = ReadProfileString(ini, name, inikey::Password, "", kStoredPasswordMax + 1);
    currentProfile.account = ReadProfileString(ini, name, inikey::Account, "", kProfileTextMax + 1);
    currentProfile.useFirewall = ReadProfileInt(ini, name, inikey::Firewall, 0) != 0;
    currentProfile.port = static_cast<uint32_t>(ReadProfileInt(ini, name, inikey::Port, 21));
    // Behind the NAT most users sit behind only passive data connections get through.
    currentProfile.passive = ReadProfileInt(ini, name, inikey::Passive, currentProfile.passive ? 1 : 0) != 0;
    const std::string localDir = ReadProfileString(ini, name, inikey::LocalDir, "", kLocalDirMax + 1);
    if (!localDir.empty() && !ChangeCurrentDirectory(localDir))
        LogFormatted("can't change to local directory %s", localDir.c_str());
    currentProfile.initCommand = ReadProfileString(ini, name, inikey::InitCommand, "", kInitCommandMax + 1);
    LoadProfileSecurity(name, currentProfile);
    return true;
}

bool LogonWithRetries()
{
    uint32_t retries = currentProfile.retries;
    SpeakProtocolOf(currentProfile);
    for (;;) {
        if (WindowRemote().LogOn(currentProfile))
            return true;
        if (windowSession.cancelled || retries == 0)
            return false;
        --retries;
        // The window stays alive between attempts: painting, a click on Cancel.
        ProcessPendingEvents();
    }
}

void Finish(const std::string &message, const CommandLineWindow &window)
{
    // Without a display there is no window to raise, only a warning to print.
    if (window.bringToFront && !IsUnattended())
        window.bringToFront();
    ShowMessageBox(kCaption, message, MessageButtons::Ok);
}

bool AsksForCommandLine(const std::string &commandLine)
{
    return commandLine.size() >= 4 && strncasecmp(commandLine.c_str(), "-ask", 4) == 0;
}

// The command line typed by the user; false when cancelled.
bool AskForCommandLine(std::string &commandLine)
{
    helpTopic = kHelpCommandLineTransfer;
    // The last answer is offered again: the same transfer is often asked for twice.
    std::string answer = promptAnswer;
    if (!PromptForText(&answer, "Enter command line:"))
        return false;
    commandLine = answer;
    return true;
}

// The server and the logon: a profile named like the host field, else the
// host field itself; anonymous with the mail address when no user is known.
// A URL's port and its scheme's TLS mode win over the profile's. Returns the
// name of the profile taken, empty when none was.
std::string ChooseServer(const CommandLineRequest &request)
{
    std::string storedPassword;
    std::string profileName;
    if (TakeProfileNamed(request.hostPart, request.url, storedPassword)) {
        profileName = request.hostPart;
    } else {
        currentProfile.host = request.hostPart.substr(0, kProfileTextMax);
        currentProfile.useFirewall =
            ReadProfileInt(programSettings.iniPath, kNorvexSection, inikey::Firewall, 0) != 0;
    }
    if (request.port != 0)
        currentProfile.port = request.port;
    if (request.tls)
        currentProfile.tls = *request.tls;
    if (request.url)
        currentProfile.protocol = request.protocol;
    if (!request.user.empty() && request.user != currentProfile.userId) {
        // Another user than the profile's: none of its password goes with it.
        currentProfile.userId = request.user.substr(0, kProfileTextMax);
        storedPassword.clear();
        currentProfile.password.clear();
    }
    if (currentProfile.protocol == ProfileProtocol::Sftp) {
        // SSH logs on as the local user when none is named, with keys or the agent.
        if (!currentProfile.userId.empty() && !KeyringPassword(request.hostPart, currentProfile, currentProfile.password) &&
            !storedPassword.empty())
            currentProfile.password = DecodePassword(currentProfile.userId, storedPassword);
        return profileName;
    }
    if (currentProfile.userId.empty())
        currentProfile.userId = "anonymous";
    else if (!KeyringPassword(request.hostPart, currentProfile, currentProfile.password) && !storedPassword.empty())
        currentProfile.password = DecodePassword(currentProfile.userId, storedPassword);
    if (currentProfile.userId == "anonymous")
        currentProfile.password = programSettings.mailAddress.substr(0, kProfileTextMax);
    return profileName;
}

// While the command line's session runs, the profile it took is the one a
// certificate trusted always is pinned in (none when it took none, so that
// no profile is made for a bare host); the window's own profile name is back
// afterwards, for SESSION and the options dialogs.
class SessionProfileName {
public:
    explicit SessionProfileName(std::string name) : saved_(std::move(currentProfile.name))
    {
        currentProfile.name = std::move(name);
    }
    ~SessionProfileName() { currentProfile.name = std::move(saved_); }
    SessionProfileName(const SessionProfileName &) = delete;
    SessionProfileName &operator=(const SessionProfileName &) = delete;

private:
    std::string saved_;
};

// The local file's name, and the transfer said in the log.
std::string AnnounceTransfer(const CommandLineRequest &request)
{
    const std::string localName =
        !request.localName.empty() ? request.localName : MakeLocalName(request.remoteBase, kLocalNameRoom, windowSession.profile->hostType);
    if (request.sending)
        LogFormatted("sending %s to %s as %s", localName.c_str(), currentProfile.host.c_str(),
                     request.remotePath.c_str());
    else
        LogFormatted("receiving %s from %s as %s", request.remotePath.c_str(), currentProfile.host.c_str(),
                     localName.c_str());
    return localName;
}

bool LogOn(const CommandLineWindow &window)
{
    if (LogonWithRetries())
        return true;
    // The box shows the server's last word first, then what went wrong.
    std::string message = WindowRemote().LastMessage();
    if (!message.empty())
        message += '\n';
    message += "Link-UP failed to " + currentProfile.host;
    PlayEventSound(EventSound::Error);
    Finish(message, window);
    return false;
}

// A path the server changes into is a directory, not a file to receive.
bool IsRemoteDirectory(const CommandLineRequest &request)
{
    return !request.remotePath.empty() && currentProfile.hostType != kHostBullCp6 && // never asked whether the path is a directory
           WindowRemote().ChangeDirectory(request.remotePath) == ReplyCompletion;
}

int ShowRemoteDirectory(const CommandLineRequest &request, const CommandLineWindow &window)
{
    // Only a window can show a directory; without a display it would wait for nobody.
    if (IsUnattended()) {
        WindowRemote().Close();
        PlayEventSound(EventSound::Error);
        Finish(request.remotePath + " is a directory on " + currentProfile.host +
                   "; without a display there is no window to show it",
               window);
        return kCommandLineFailed;
    }
    if (window.showRemoteDirectory)
        window.showRemoteDirectory();
    if (window.bringToFront)
        window.bringToFront();
    return kCommandLineStaysOpen;
}

// The connection ends with the transfer, without a QUIT.
void HangUp() { WindowRemote().Close(SessionClose::HangUp); }

int Transfer(const CommandLineRequest &request, const std::string &localName, const CommandLineWindow &window)
{
    ReplyClass result = ReplyNone;
    if (!request.sending) {
        if (IsRemoteDirectory(request))
            return ShowRemoteDirectory(request, window);
        FileTransferRequest how;
        how.type = programSettings.transferMode;
        result = WindowRemote().Receive(request.remotePath, localName, how);
    } else {
        FileTransferRequest how;
        how.type = programSettings.transferMode;
        // With -resume the user says the remote file is the start of this
        // one, left by a send that broke off.
        how.resume = request.resume;
        result = WindowRemote().Send(localName, request.remotePath, how);
    }
    HangUp();

    if (result == ReplyCompletion) {
        PlayEventSound(EventSound::Complete);
        return kCommandLineTransferred;
    }
    std::string message = WindowRemote().LastMessage();
    message += "\nTransfer failed for " + request.remotePath + " from " + currentProfile.host;
    PlayEventSound(EventSound::Error);
    Finish(message, window);
    return kCommandLineFailed;
}

// The folder a link names and the file in it to select (empty for a folder):
// the link's path when the server changes into it, else its last part in the
// folder before it.
bool EnterLinkFolder(const CommandLineRequest &request, std::string &file)
{
    file.clear();
    if (request.remotePath.empty() || IsRemoteDirectory(request))
        return true;
    const size_t slash = request.remotePath.rfind('/');
    file = request.remotePath.substr(slash == std::string::npos ? 0 : slash + 1);
    if (slash == std::string::npos)
        return true;
    const std::string folder = slash == 0 ? std::string("/") : request.remotePath.substr(0, slash);
    return WindowRemote().ChangeDirectory(folder) == ReplyCompletion;
}

namespace fs = std::filesystem;

QueuePlan PlanReceive(const TransferListRequest &list)
{
    QueuePlan plan;
    RemoteSession &remote = WindowRemote();
    const std::string target = list.local.front();
    std::set<std::string> seen;
    for (const CommandLineRequest &source : list.remote) {
        const std::string name = LastPathPart(source.remotePath);
        if (!IsPlainDirectoryName(name)) {
            plan.problems.push_back(source.remotePath + ": names no file");
            continue;
        }
        if (list.recursive && !source.remotePath.empty() &&
            remote.ChangeDirectory(source.remotePath) == ReplyCompletion) {
            PlanRemoteTree(remote, source.remotePath, JoinedPath(target, name), seen, plan);
            continue;
        }
        QueueEntry file;
        file.direction = TransferDirection::Receive;
        file.remotePath = source.remotePath;
        file.localPath = JoinedPath(target, name);
        plan.entries.push_back(std::move(file));
    }
    return plan;
}

QueuePlan PlanSend(const TransferListRequest &list)
{
    QueuePlan plan;
    std::string target = list.remote.front().remotePath;
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    // The target itself first; one that is there already counts as made.
    QueueEntry into;
    into.direction = TransferDirection::Send;
    into.directory = true;
    into.remotePath = target;
    plan.entries.push_back(into);
    std::set<fs::path> seen;
    for (const std::string &source : list.local) {
        std::error_code ec;
        const std::string name = LastPathPart(source);
        if (fs::is_directory(source, ec)) {
            if (list.recursive)
                PlanLocalTree(source, JoinedPath(target, name), seen, plan);
            else
                plan.problems.push_back(source + ": a directory (-r sends it with all it holds)");
            continue;
        }
        QueueEntry file;
        file.direction = TransferDirection::Send;
        file.localPath = source;
        file.remotePath = JoinedPath(target, name);
        file.size = fs::file_size(source, ec);
        if (ec) {
            plan.problems.push_back(source + ": " + ec.message());
            continue;
        }
        plan.entries.push_back(std::move(file));
    }
    return plan;
}

void SayFailed(const std::string &line)
{
    LogMessage("failed: " + line);
    // A script reads what did not go from standard error, whatever the log shows.
    std::fprintf(stderr, "failed: %s\n", line.c_str());
}

int TransferList(const std::string &commandLine, const CommandLineWindow &window)
{
    const TransferListRequest list = ParseTransferListRequest(commandLine);
    if (!list.valid) {
        Finish(list.error, window);
        return kCommandLineFailed;
    }
    programSettings.transferMode = list.ascii ? 'A' : 'I';
    programSettings.resumeTransfers = false;
    const SessionProfileName profileName(ChooseServer(list.remote.front()));
    if (!LogOn(window))
        return kCommandLineFailed;
    QueuePlan plan = list.sending ? PlanSend(list) : PlanReceive(list);
    // Each file's type is chosen here, as a single transfer would choose it:
    // the connections never change the program's mode for one another.
    for (QueueEntry &e : plan.entries) {
        const std::string &name = e.direction == TransferDirection::Send ? e.localPath : e.remotePath;
        e.type = list.ascii ? 'A' : TransferTypeFor(name);
    }
    // The window's session found what goes; the queue's own connections move it.
    WindowRemote().Close();
    if (!list.sending) {
        std::error_code ec;
        fs::create_directories(list.local.front(), ec);
    }
    QueueOptions options;
    options.connections = list.connections ? list.connections : 1;
    options.logTransfers = programSettings.logTransfers;
    size_t files = 0;
    for (const QueueEntry &e : plan.entries)
        files += e.directory ? 0 : 1;
    LogFormatted("%s %zu files with %u connection%s", list.sending ? "sending" : "receiving", files,
                 options.connections, options.connections == 1 ? "" : "s");
    TransferQueue queue(currentProfile, options);
    for (const QueueEntry &same : queue.Add(std::move(plan.entries)))
        plan.problems.push_back((same.direction == TransferDirection::Send ? same.localPath : same.remotePath) +
                                ": goes to the same place as another source, left");
    queue.Start();
    // The window stays alive meanwhile: the connections' log lines, painting.
    while (!queue.Wait(10))
        ProcessPendingEvents();
    const QueueProgress progress = queue.Progress();
    for (const std::string &problem : plan.problems)
        SayFailed(problem);
    for (const QueueEntryStatus &failed : queue.FailedEntries())
        SayFailed((failed.entry.direction == TransferDirection::Send ? failed.entry.localPath : failed.entry.remotePath) +
                  ": " + failed.reason);
    LogFormatted("%zu of %zu files went through", progress.filesDone, progress.files);
    const bool all = plan.problems.empty() && progress.filesFailed == 0 && progress.filesDone == progress.files;
    PlayEventSound(all ? EventSound::Complete : EventSound::Error);
    return all ? kCommandLineTransferred : kCommandLineFailed;
}

} // namespace

int OpenLink(const std::string &url, const CommandLineWindow &window)
{
    const CommandLineRequest request = ParseLinkRequest(url);
    if (!request.valid) {
        Finish(request.error, window);
        return kCommandLineFailed;
    }
    if (IsUnattended()) {
        Finish("A link opens in the window, and without a display there is none: " + url, window);
        return kCommandLineFailed;
    }
    ForgetProfileLogon();
    LogFormatted("opening %s", url.c_str());
    {
        const SessionProfileName profileName(ChooseServer(request));
        if (!LogOn(window))
            return kCommandLineStaysOpen;
    }
    std::string file;
    if (!EnterLinkFolder(request, file)) {
        LogFormatted("%s is neither a folder nor in one on %s", request.remotePath.c_str(), currentProfile.host.c_str());
        file.clear();
    }
    if (window.showRemoteDirectory)
        window.showRemoteDirectory();
    if (!file.empty() && window.selectRemote)
        window.selectRemote(file);
    return kCommandLineStaysOpen;
}

int CommandLineExitStatus(int result) { return result == kCommandLineTransferred ? 0 : 1; }

int CommandLineTransfer(std::string commandLine, const CommandLineWindow &window)
{
    PrepareSession();
    if (AsksForCommandLine(commandLine) && !AskForCommandLine(commandLine))
        return kCommandLineFailed;
    if (IsTransferListRequest(commandLine))
        return TransferList(commandLine, window);

    const CommandLineRequest request = ParseCommandLineRequest(commandLine);
    if (!request.valid) {
        Finish(request.error, window);
        return kCommandLineFailed;
    }
    programSettings.transferMode = request.ascii ? 'A' : 'I';
    // A script asks for resuming in so many words; the window's setting
    // does not carry over to it.
    programSettings.resumeTransfers = request.resume;

    const SessionProfileName profileName(ChooseServer(request));
    const std::string localName = AnnounceTransfer(request);
    if (!LogOn(window))
        return kCommandLineFailed;
    return Transfer(request, localName, window);
}
