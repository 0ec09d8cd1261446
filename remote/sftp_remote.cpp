/*
 * Runs the remote operations over SFTP. LogOn builds three layers, the SSH connection, the channel
 * on it and the SFTP client on top, and Drop takes them down again; a null client_ means there is
 * no session. Commands turn the client's result into a reply class with Take, which drops the
 * whole session when it broke, so client_ may be null afterwards. Queries such as FileFacts read
 * the result themselves and leave the last message alone. state_.remoteDir serves as the current
 * directory, and PathOf puts it before relative names.
 */
#include "remote/sftp_remote.h"

#include "config/settings_store.h"
#include "dialogs/host_key_prompt.h"
#include "dialogs/prompts.h"
#include "engine/control.h"
#include "engine/host_types.h"
#include "engine/partial_receive.h"
#include "engine/transfer_report.h"
#include "listing/remote_listing.h"
#include "log/message_log.h"
#include "platform/ssh_connection.h"
#include "platform/system_dirs.h"
#include "platform/ui/window.h"
#include "sftp/sftp_client.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <unistd.h>

namespace {

// Keys trusted "Once" stay trusted for the rest of the run, for the same
// server: the queue's own connections to it are not asked again.
std::mutex trustedOnceLock;
// Shared by all sessions of the program, so it is touched only with trustedOnceLock held.
std::set<std::string> trustedOnce;

std::string TrustedOnceKey(const std::string &host, unsigned port, const std::string &fingerprint)
{
    // The line breaks keep the parts apart: host "nas" and port 22 give "nas", "22" and the
    // fingerprint on three lines. With the fingerprint in it, trust given once does not extend to
    // another key shown later by the same server.
    return host + "\n" + std::to_string(port) + "\n" + fingerprint;
}

namespace fs = std::filesystem;

constexpr unsigned kSftpPort = 22;
// As often as the FTP loops turn: the window stays as lively, and a Cancel as quick.
constexpr uint32_t kProgressTurnMs = 20;

// A file descriptor of our own, closed with its owner.
class LocalFile {
public:
    // A failed open throws nothing: fd() is then -1 and the caller must look. O_CLOEXEC keeps the
    // descriptor from being inherited by programs started meanwhile.
    explicit LocalFile(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~LocalFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor number a second time, by then perhaps another file's.
    LocalFile(const LocalFile &) = delete;
    LocalFile &operator=(const LocalFile &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

std::string LastPart(const std::string &path)
{
    // "/a/b" gives "b" and "b" stays "b". A path that ends in a slash, such as "/a/", is returned
    // whole, so that the name is not empty.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a", "/a" gives "/".
std::string ParentOf(const std::string &path)
{
    // A path without a slash has "/" for its parent too. The text alone is cut, so "/a/" gives
    // "/a".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A name from the server becomes a name here only when it names one entry
// of the directory listed: nothing that climbs out of it or into another.
bool PlainName(const std::string &name)
{
    // "a/b" and ".." are turned down, while ".profile" and "..a" pass.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

RemoteEntryKind KindOf(SftpEntryKind kind)
{
    switch (kind) {
    case SftpEntryKind::Directory: return RemoteEntryKind::Directory;
    case SftpEntryKind::Link: return RemoteEntryKind::Link;
    case SftpEntryKind::File: return RemoteEntryKind::File;
    case SftpEntryKind::Other: break;
    }
    return RemoteEntryKind::Other;
}

// The rules' normalised info (date and time in UTC, as a machine listing
// gives them, and the size), so that the full directory view shows SFTP
// files as it shows the others.
std::optional<std::string> InfoOf(const SftpEntry &entry)
{
    // Without a time there is no info at all, even when the size is known. With a time but no
    // size, the size goes in as 0.
    if (!entry.mtime)
        return std::nullopt;
    std::tm when{};
    const std::time_t t = *entry.mtime;
    if (!gmtime_r(&t, &when))
        return std::nullopt;
    // The year is passed as gmtime_r counts it, from 1900, and the month is moved from 0-11 to
    // 1-12: March 2024 goes in as 124 and 3.
    return NormalisedInfo(static_cast<uint64_t>(when.tm_year), static_cast<uint64_t>(when.tm_mon + 1),
                          static_cast<uint64_t>(when.tm_mday), static_cast<uint64_t>(when.tm_hour),
                          static_cast<uint64_t>(when.tm_min), entry.size.value_or(0));
}

std::optional<std::string> Prompted(const std::string &prompt, bool echo)
{
    // With nobody there to answer, or no window to ask in, the prompt counts as declined instead
    // of holding up the run. An empty text that was confirmed comes back as an empty string, which
    // is not the same as no answer.
    if (IsUnattended() || !WindowLayerReady())
        return std::nullopt;
    std::string answer;
    const int answered = echo ? PromptForText(&answer, "%s", prompt.c_str())
                              : PromptForPassword(&answer, "%s", prompt.c_str());
    if (answered != 1)
        return std::nullopt;
    return answer;
}

// What a transfer shows while it runs, as the FTP loops show it: the
// report's dialog and line, the window kept alive between pieces.
class TransferShown {
public:
    TransferShown(Session &session, TransferDirection direction, uint64_t offset, uint64_t total)
        : session_(session), offset_(offset), total_(total), start_(TickCount()), lastTurn_(start_)
    {
        session_.transfer.direction = direction;
        session_.transfer.offset = offset;
        // Counts only what is still to come: a total of 1000 with an offset of 400 gives 600. A
        // total of 0, which Receive passes when the size is unknown, gives 0.
        session_.transfer.expectedSize = total > offset ? static_cast<int64_t>(total - offset) : 0;
        ReportOpen(session_, direction);
        ReportProgress(session_, 0, 0, 0, 0);
    }
    // Receive and Send keep this object in a block of its own, so the report is closed and the
    // direction reset before Take logs the result or drops the session.
    ~TransferShown()
    {
        ReportProgress(session_, 0, 0, 0, 0);
        ReportClose(session_);
        session_.transfer.direction = TransferDirection::None;
    }
    TransferShown(const TransferShown &) = delete;
    TransferShown &operator=(const TransferShown &) = delete;

    void Moved(uint64_t bytes)
    {
        // Kept before the early return below, so that Summary has the latest count even when the
        // last pieces were not shown.
        bytes_ = bytes;
        const uint32_t now = TickCount();
        // The first piece is always shown. The unsigned difference stays right when the tick count
        // wraps: from 0xFFFFFFF8 to 8 it is 16, still under 20, so the piece is not shown.
        if (reported_ && now - lastTurn_ < kProgressTurnMs)
            return;
        reported_ = true;
        lastTurn_ = now;
        ReportProgress(session_, bytes, start_, now, total_ > offset_ ? total_ - offset_ : 0);
        // The hook gets at most 256 turns, so a steady flow of events cannot hold the transfer up;
        // the loop ends sooner once the hook returns false.
        for (int i = 0; i < 256 && BlockingHook(); ++i) {
        }
    }

    void Summary(const char *verb, bool failed)
    {
        ReportSummary(session_, verb, static_cast<int64_t>(bytes_), start_, TickCount(), failed);
    }

private:
    Session &session_;
    const uint64_t offset_, total_;
    // Must stay declared before lastTurn_, which is initialised from it: members are initialised
    // in the order of their declaration.
    const uint32_t start_;
    uint32_t lastTurn_;
    uint64_t bytes_ = 0;
    bool reported_ = false;
};

} // namespace

std::string OwnKnownHostsFile()
{
    // The file sits beside the settings file: "/etc/app/main.ini" gives "/etc/app/known_hosts". A
    // bare "main.ini" names no absolute folder, so the configuration directory is used when it can
    // be had.
    fs::path base = fs::path(programSettings.iniPath).parent_path();
    if (base.empty() || !base.is_absolute()) {
        if (EnsureConfigDirectory())
            base = ConfigDirectory();
    }
    return (base / "known_hosts").string();
}

SftpRemote::SftpRemote(Session &state) : state_(state) {}

SftpRemote::~SftpRemote() { Drop(); }

void SftpRemote::Drop()
{
    // The client was built on the channel and the channel on the connection, so they go from the
    // top down; the other way round, an upper layer would be left referring to a destroyed one.
    // Calling this again does no harm. message_ and lost_ are left alone, so the reason for the
    // end can still be read.
    client_.reset();
    channel_.reset();
    if (ssh_)
        ssh_->Close();
    ssh_.reset();
    state_.connected = 0;
}

void SftpRemote::Fail(const std::string &message)
{
    message_ = message;
    // These words are the program's own, so they must not pass for the server's answer.
    answered_ = false;
    LogMessage(message);
}

ReplyClass SftpRemote::NotConnected()
{
    Fail("no SFTP session, ignored");
    return ReplyNone;
}

// Ok, Refused and Cancelled leave the session up; Failed takes it down. A method that goes on
// after this must either stop on anything but ReplyCompletion or look at client_ again.
ReplyClass SftpRemote::Take(const SftpResult &result)
{
    message_ = result.message;
    answered_ = result.status == SftpStatus::Refused;
    switch (result.status) {
    case SftpStatus::Ok: return ReplyCompletion;
    case SftpStatus::Refused:
        LogMessage(result.message);
        return ReplyPermanent;
    case SftpStatus::Cancelled:
        LogMessage(result.message.empty() ? std::string("cancelled") : result.message);
        return ReplyTransient;
    case SftpStatus::Failed: break;
    }
    // The protocol gives up on a session that broke: so does the window.
    LogMessage(result.message);
    LogMessage("The SFTP session has ended.");
    // Must be read before Drop, which clears connected. During LogOn connected is still 0, so a
    // logon that breaks off is not reported later by EndedByServer as a session the server ended.
    lost_ = state_.connected != 0;
    Drop();
    return ReplyTransient;
}

std::string SftpRemote::PathOf(const std::string &name) const
{
    // In "/home/u" the name "a.txt" becomes "/home/u/a.txt", and in "/" it becomes "/a.txt"
    // without a doubled slash. An absolute name is kept, and so is any name while the directory is
    // unknown, which leaves its meaning to the server.
    if (!name.empty() && name.front() == '/')
        return name;
    const std::string &dir = state_.remoteDir;
    if (dir.empty() || dir == kUndecipherable)
        return name;
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Called between Connect and Authenticate, so that no password goes to a host whose key was not
// accepted. The profile's pin is looked at first, then the known hosts files, then the keys
// trusted once in this run, and only then is the user asked. On false the reason is in message_
// and the caller drops the connection.
bool SftpRemote::AcceptHostKey(const std::string &host, unsigned port)
{
    const std::string key = HostKeyText(ssh_->HostKeyType(), ssh_->HostKeyFingerprint());
    LogFormatted("Host key of %s: %s", host.c_str(), key.c_str());
    if (ssh_->HostKeyAccepted()) // the profile's pin, matched
        return true;
    const HostKeyCheck check = ssh_->CheckHostKey();
    switch (check.verdict) {
    case HostKeyVerdict::Known: return true;
    // A changed key is refused outright: neither the question below nor the keys trusted once are
    // consulted.
    case HostKeyVerdict::Changed: {
        const std::string text = ChangedHostKeyMessage(host, ssh_->HostKeyType(), ssh_->HostKeyFingerprint(),
                                                       check.recordedFingerprint, check.recordedWhere);
        if (IsUnattended())
            std::fprintf(stderr, "%s\n", text.c_str());
        ReportChangedHostKey(text);
        message_ = text;
        return false;
    }
    case HostKeyVerdict::Unknown: {
        // The lock ends with this case, before the question is asked. Held through an open dialog,
        // it would make other connections that check their keys wait for the user.
        std::lock_guard<std::mutex> hold(trustedOnceLock);
        if (trustedOnce.contains(TrustedOnceKey(host, port, ssh_->HostKeyFingerprint()))) {
            LogFormatted("The host key of %s was trusted once in this run", host.c_str());
            ssh_->AcceptHostKey();
            return true;
        }
        break;
    }
    case HostKeyVerdict::Error:
        Fail("The host key of " + host + " could not be checked: " + check.message);
        return false;
    }
    switch (AskHostKeyTrust(host, ssh_->HostKeyType(), ssh_->HostKeyFingerprint())) {
    case HostKeyTrust::Always: {
        std::string error;
        if (ssh_->TrustHostKey(error)) {
            LogFormatted("The host key of %s is kept in %s", host.c_str(), OwnKnownHostsFile().c_str());
        } else {
            // Failing to write the key down does not undo the user's consent: it is accepted for
            // this connection, but not added to trustedOnce, so a further connection asks again.
            LogFormatted("The host key of %s could not be kept (%s): trusted for this session", host.c_str(),
                         error.c_str());
            ssh_->AcceptHostKey();
        }
        return true;
    }
    case HostKeyTrust::Once: {
        ssh_->AcceptHostKey();
        std::lock_guard<std::mutex> hold(trustedOnceLock);
        trustedOnce.insert(TrustedOnceKey(host, port, ssh_->HostKeyFingerprint()));
        return true;
    }
    case HostKeyTrust::Refuse: break;
    }
    const std::string text = "The host key of " + host + " is not known: " + key +
                             ". Nothing was sent. Compare it with the server's own, then trust it in the window "
                             "or pin it in the profile (HOSTKEY=" + ssh_->HostKeyFingerprint() + ").";
    if (IsUnattended())
        std::fprintf(stderr, "%s\n", text.c_str());
    Fail(text);
    return false;
}

// The steps build on each other: connect, check the host key, authenticate, open SFTP, ask for the
// home directory. connected becomes 1 only after the last, and a step that fails drops what was
// built before it returns false. A session that is already up is left as it is, though the answer
// is false then too.
bool SftpRemote::LogOn(SessionProfile &profile)
{
    if (state_.connected) {
        LogMessage("Already Link-UPed!");
        return false;
    }
    // Held until the logon returns, because MayTransfer turns transfers away while commandDepth is
    // above 0 and the session is not ready for one yet.
    CommandDepthHold hold(state_);
    state_.profile = &profile;
    state_.cancelled = 0;
    state_.stopRequested = 0;
    state_.remoteDir = kUndecipherable;
    Drop();
    lost_ = false;

    // A profile that says FTP's port means SSH's.
    const unsigned port = profile.port == 0 || profile.port == 21 ? kSftpPort : profile.port;
    SshConnectOptions options;
    options.host = profile.host;
    options.port = static_cast<int>(port);
    options.user = profile.userId;
    // The profile counts in seconds: 30 gives 30000 ms, and 0 gives 15000 ms. The reply timeout
    // further down is set from the same value, but with 0 it keeps the client's own default.
    options.connectTimeoutMs = profile.timeout > 0 ? static_cast<int>(profile.timeout) * 1000 : 15000;
    options.knownHostsFiles = DefaultKnownHostsFiles(OwnKnownHostsFile());
    options.pinnedFingerprint = profile.hostKeyPin;
    LogFormatted("Link-UPing to %s port %u (SFTP) ...", profile.host.c_str(), port);

    ssh_ = std::make_unique<SshConnection>();
    std::string error;
    if (!ssh_->Connect(options, error)) {
        Fail("Link-UP failed to " + profile.host + ": " + error);
        if (IsUnattended() && !profile.hostKeyPin.empty())
            std::fprintf(stderr, "%s\n", error.c_str());
        Drop();
        return false;
    }
    if (!AcceptHostKey(profile.host, port)) {
        Drop();
        return false;
    }

    SshCredentials credentials;
    credentials.keyFile = profile.keyFile;
    if (!profile.password.empty())
        credentials.password = profile.password;
    // A passphrase the keyring keeps is tried first; one typed is kept there
    // after the logon when the profile saves its secrets.
    bool storedTried = false;
    std::optional<std::string> typedPassphrase;
    // storedTried is set on the first call whatever the keyring says, so a stored passphrase that
    // does not open the key is not offered again: the next call asks the user. typedPassphrase is
    // filled by typing alone, so one that came from the keyring is not saved back. The lambda
    // refers to locals of LogOn and must not be used after it returns.
    credentials.passphrase = [&](const std::string &prompt) -> std::optional<std::string> {
        std::string stored;
        if (!storedTried && KeyringPassphrase(profile, stored)) {
            storedTried = true;
            return stored;
        }
        storedTried = true;
        typedPassphrase = Prompted(prompt, false);
        return typedPassphrase;
    };
    credentials.answerPrompt = [](const std::string &, const std::string &instruction, const std::string &prompt,
                                  bool echo) {
        // The server's instruction, when it sends one, stands on its own line above its prompt;
        // echo says whether the typing may be seen.
        return Prompted(instruction.empty() ? prompt : instruction + "\n" + prompt, echo);
    };
    bool in = ssh_->Authenticate(credentials, error);
    if (!in && profile.password.empty() && (ssh_->OfferedMethods() & kSshAuthPassword)) {
        // Keys and agent first; a password only when they did not do.
        if (const auto password = Prompted(kNeedPasswordPrompt, false); password && !password->empty()) {
            profile.password = *password;
            SshCredentials typed;
            // The agent and the default keys have had their turn. Offering them again could use up
            // the attempts a server allows on one connection before the password is tried.
            typed.useAgent = false;
            typed.tryDefaultKeys = false;
            typed.password = *password;
            in = ssh_->Authenticate(typed, error);
        }
    }
    if (!in) {
        const std::string text = "Logon to " + profile.host + " failed: " + error;
        if (IsUnattended())
            std::fprintf(stderr, "%s\n", text.c_str());
        Fail(text);
        Drop();
        return false;
    }
    // Done only after a successful logon, so a mistyped passphrase does not end up in the keyring.
    // When several were typed, it is the last one that is kept.
    if (typedPassphrase && profile.savePassword) {
        if (SaveKeyringPassphrase(profile, *typedPassphrase))
            LogMessage("The key's passphrase is kept in the desktop keyring");
        else
            LogMessage("No keyring: the key's passphrase is not kept, and will be asked again");
    }
    if (!ssh_->OpenSftp(error)) {
        Fail("No SFTP on " + profile.host + ": " + error);
        Drop();
        return false;
    }
    channel_ = std::make_unique<SshSftpChannel>(*ssh_);
    SftpClientOptions clientOptions;
    if (profile.timeout > 0)
        clientOptions.replyTimeoutMs = static_cast<int>(profile.timeout) * 1000;
    client_ = std::make_unique<SftpClient>(*channel_, clientOptions);
    std::string home;
    // Init comes first because SFTP opens with an exchange of versions; RealPath is not asked when
    // it fails. "." resolves to the directory the server starts the session in. Take has already
    // dropped a broken session, but not one that was refused or cancelled, hence the Drop here.
    if (Take(client_->Init()) != ReplyCompletion || Take(client_->RealPath(".", home)) != ReplyCompletion) {
        Drop();
        return false;
    }
    state_.remoteDir = home;
    // Every SFTP server takes these; the remote buttons follow them.
    state_.features = ServerFeatures{};
    state_.features.mkdEnabled = state_.features.rmdEnabled = true;
    state_.features.renameEnabled = state_.features.deleteEnabled = true;
    state_.features.serverIdentified = true;
    state_.connected = 1;
    message_ = "SFTP session with " + profile.host + ", in " + home;
    LogFormatted("Link-UPed to %s port %u (SFTP, %s)", profile.host.c_str(), port, ssh_->HostKeyType().c_str());
    return true;
}

void SftpRemote::Close(SessionClose how)
{
    if (ssh_)
        ssh_->Cancel();
    Drop();
    // On Exit the record keeps the last directory. After any other close it is unknown, so names
    // are no longer placed under a directory of the ended session.
    if (how != SessionClose::Exit)
        state_.remoteDir = kUndecipherable;
}

bool SftpRemote::EndedByServer()
{
    // A session that Take has already dropped is reported once, as reading clears lost_. One that
    // still counts as connected but has a missing or broken layer is reported at each call until
    // it is closed, because connected is not changed here.
    const bool ended = lost_ || (state_.connected && (!ssh_ || !ssh_->Connected() || !client_ || client_->Broken()));
    lost_ = false;
    return ended;
}

ReplyClass SftpRemote::ChangeDirectory(const std::string &directory)
{
    // An empty name asks nothing of the server and succeeds, even without a session.
    if (directory.empty())
        return ReplyCompletion;
    if (!client_)
        return NotConnected();
    // ".." is worked out from the text of the current path: "/a/b" leads to "/a". remoteDir
    // changes only after the path was resolved and found to be a directory, so a failure on the
    // way leaves the session where it was.
    const std::string wanted = directory == ".." ? ParentOf(state_.remoteDir) : PathOf(directory);
    std::string resolved;
    if (const ReplyClass r = Take(client_->RealPath(wanted, resolved)); r != ReplyCompletion)
        return r;
    SftpEntry entry;
    if (const ReplyClass r = Take(client_->Stat(resolved, entry)); r != ReplyCompletion)
        return r;
    if (entry.kind != SftpEntryKind::Directory) {
        message_ = directory + ": not a directory";
        // The server did answer, and only its answer was unsuitable. Set by hand because Take saw
        // two successes; false would make this look like a broken connection.
        answered_ = true;
        LogMessage(message_);
        return ReplyPermanent;
    }
    state_.remoteDir = resolved;
    LogFormatted("CWD %s", resolved.c_str());
    return ReplyCompletion;
}

ReplyClass SftpRemote::PrintDirectory()
{
    if (!client_)
        return NotConnected();
    std::string resolved;
    const ReplyClass r = Take(client_->RealPath(state_.remoteDir, resolved));
    if (r == ReplyCompletion) {
        state_.remoteDir = resolved;
        // Worded like an FTP server's reply to PWD, with the path in quotes. When the request
        // fails, remoteDir keeps its value.
        message_ = "\"" + resolved + "\" is the current directory";
        LogMessage(message_);
    }
    return r;
}

ReplyClass SftpRemote::MakeDirectory(const std::string &name)
{
    return client_ ? Take(client_->MakeDirectory(PathOf(name))) : NotConnected();
}

ReplyClass SftpRemote::RemoveDirectory(const std::string &name)
{
    return client_ ? Take(client_->RemoveDirectory(PathOf(name))) : NotConnected();
}

ReplyClass SftpRemote::DeleteFile(const std::string &name)
{
    return client_ ? Take(client_->Remove(PathOf(name))) : NotConnected();
}

ReplyClass SftpRemote::Rename(const std::string &from, const std::string &to, bool *fromRefused)
{
    if (!client_)
        return NotConnected();
    const SftpResult result = client_->Rename(PathOf(from), PathOf(to));
    // from is to blame only when the server refused with "no such file". A refusal for another
    // reason, or a connection that broke, gives false.
    if (fromRefused)
        *fromRefused = result.status == SftpStatus::Refused && result.serverCode == kSftpNoSuchFile;
    return Take(result);
}

ReplyClass SftpRemote::List(std::vector<RemoteEntry> &entries)
{
    entries.clear();
    if (!client_)
        return NotConnected();
    std::vector<SftpEntry> listed;
    // Entries that arrived before a failure are still converted, so the reply decides whether the
    // list is complete.
    const ReplyClass r = Take(client_->ListDirectory(state_.remoteDir, listed));
    for (SftpEntry &e : listed) {
        if (!PlainName(e.name)) {
            LogFormatted("[E] unsafe name from the server skipped: %s", e.name.c_str());
            continue;
        }
        RemoteEntry out;
        out.name = std::move(e.name);
        out.kind = KindOf(e.kind);
        out.size = e.size;
        if (e.mtime)
            out.modified = static_cast<int64_t>(*e.mtime);
        out.permissions = std::move(e.permissionsText);
        // exact follows the size alone: an entry with a time but no size has modified set and
        // exact false.
        out.exact = e.size.has_value();
        entries.push_back(std::move(out));
    }
    return r;
}

void SftpRemote::ShowDirectory(bool /*refresh*/)
{
    // Not connected: the lists are emptied as for any session.
    if (!client_) {
        ShowRemoteDirectory(state_);
        return;
    }
    if (IsTransferBusy(state_))
        return;
    // A second call that comes in while the listing runs is turned away by the check above. The
    // flag is cleared only at the end, so a return added in between would leave the session busy.
    SetTransferBusy(state_, 1);
    std::vector<SftpEntry> listed;
    const ReplyClass r = Take(client_->ListDirectory(state_.remoteDir, listed));
    std::vector<ListingEntry> shown{ParentDirectoryEntry()};
    for (const SftpEntry &e : listed) {
        if (!PlainName(e.name))
            continue;
        ListingEntry entry;
        entry.name = e.name;
        // client_ is looked at again below because Take has dropped it if the listing broke the
        // session, and links may have been listed by then.
        bool directory = e.kind == SftpEntryKind::Directory;
        // A link to a directory is entered as one.
        if (e.kind == SftpEntryKind::Link && client_) {
            // Costs one more request for each link. When the target cannot be read the link is
            // shown as a file, and the failure, not being passed to Take, leaves the last message
            // alone.
            SftpEntry target;
            directory = client_->Stat(PathOf(e.name), target).ok() && target.kind == SftpEntryKind::Directory;
        }
        entry.kind = directory ? ListingEntryKind::Directory : ListingEntryKind::File;
        if (!directory) {
            entry.info = InfoOf(e);
            entry.size = e.size.value_or(0);
            entry.sizeExact = e.size.has_value();
            if (e.mtime)
                entry.modified = static_cast<int64_t>(*e.mtime);
        }
        shown.push_back(std::move(entry));
    }
    // The parent entry was put in first, so cutting to one entry leaves just the way up and no
    // partial listing.
    if (r != ReplyCompletion)
        shown.resize(1);
    ShowListedDirectory(state_, shown);
    SetTransferBusy(state_, 0);
}

std::map<std::string, RemoteFileFacts> SftpRemote::DirectoryFacts(bool fetchIfStale)
{
    std::map<std::string, RemoteFileFacts> facts;
    // No listing is kept for SFTP, so without leave to fetch there is nothing to give. A failed
    // listing also gives an empty map, which a caller cannot tell from an empty directory.
    if (!fetchIfStale || !client_)
        return facts;
    std::vector<SftpEntry> listed;
    if (!client_->ListDirectory(state_.remoteDir, listed).ok())
        return facts;
    for (const SftpEntry &e : listed) {
        // Links are left out as well as directories, so a caller gets no facts for them here.
        if (PlainName(e.name) && e.kind == SftpEntryKind::File) {
            RemoteFileFacts f;
            f.size = e.size;
            if (e.mtime)
                f.modified = static_cast<int64_t>(*e.mtime);
            facts.emplace(e.name, f);
        }
    }
    return facts;
}

void SftpRemote::NoteBinaryOnly(const FileTransferRequest &how, const std::string &name) const
{
    if (how.type == 'A' || programSettings.autoMode)
        LogFormatted("%s goes as it is: SFTP moves bytes unchanged, whatever the transfer type", name.c_str());
}

// Must run before the caller takes its CommandDepthHold, or the transfer would find itself in
// process and be turned away. Clearing cancelled keeps an earlier Cancel from stopping the new
// transfer at once.
bool SftpRemote::MayTransfer(const FileTransferRequest &how, const std::string &name)
{
    if (!client_) {
        NotConnected();
        return false;
    }
    if (state_.commandDepth > 0) {
        LogMessage("command in process, ignored");
        return false;
    }
    NoteBinaryOnly(how, name);
    state_.cancelled = 0;
    return true;
}

ReplyClass SftpRemote::Receive(const std::string &remoteName, const std::string &localPath,
                               const FileTransferRequest &how)
{
    if (!MayTransfer(how, remoteName))
        return ReplyNone;
    CommandDepthHold hold(state_);
    const std::string path = PathOf(remoteName);
    state_.transfer.fileName = LastPart(remoteName);
    state_.transfer.offset = 0;
    state_.transfer.expectedSize = 0;
    SftpEntry entry;
    // A size from a recent listing saves a request to the server, and the entry is then taken to
    // be a file. Without a size the listing is no use here, and the server is asked.
    if (how.listed && how.listed->size) {
        entry.kind = SftpEntryKind::File;
        entry.size = how.listed->size;
        if (how.listed->modified)
            entry.mtime = static_cast<std::time_t>(*how.listed->modified);
    } else if (const ReplyClass r = Take(client_->Stat(path, entry)); r != ReplyCompletion) {
        return r;
    }
    if (entry.kind == SftpEntryKind::Directory) {
        message_ = remoteName + ": a directory, not a file";
        answered_ = true;
        LogMessage(message_);
        return ReplyPermanent;
    }
    RemoteFileFacts facts;
    facts.size = entry.size;
    if (entry.mtime)
        facts.modified = static_cast<int64_t>(*entry.mtime);

    bool resumable = !how.resume && programSettings.resumeTransfers;
    PartialFile partial;
    if (!MayReplace(localPath) || !OpenPartial(partial, localPath, resumable)) {
        LogFormatted("FAILED TO OPEN %s FOR WRITE!", localPath.c_str());
        return ReplyNone;
    }
    // With how.resume the bytes already in localPath are the start. Otherwise an earlier partial
    // file is considered if the settings allow it, and the user has a say before it is continued.
    // In the remaining case the offset is 0 and everything is fetched.
    uint64_t offset = how.resume ? StartFromTarget(partial, localPath, facts, true, remoteName)
                      : resumable ? ResumeOffset(partial, facts, true, remoteName)
                                  : 0;
    if (offset > 0 && !how.resume && !AskToResume(partial, offset, remoteName))
        return ReplyNone;
    if (offset > 0)
        LogFormatted("resuming %s at %llu bytes", remoteName.c_str(), static_cast<unsigned long long>(offset));
    // Download writes to the descriptor, underneath the stream's buffer. Anything still buffered
    // has to go out first, or it would be written later, among the downloaded bytes.
    if (std::fflush(partial.Stream()) != 0) {
        LogFormatted("FAILED TO OPEN %s FOR WRITE!", localPath.c_str());
        return ReplyNone;
    }

    SftpResult result;
    {
        TransferShown shown(state_, TransferDirection::Receive, offset, facts.size.value_or(0));
        result = client_->Download(path, fileno(partial.Stream()), offset, [&](uint64_t bytes) { shown.Moved(bytes); },
                                   state_.cancelled);
        // A resume must end at exactly the size the server gave: anything
        // else is another file, or this one changed meanwhile.
        std::fseek(partial.Stream(), 0, SEEK_END);
        const off_t end = ftello(partial.Stream());
        if (result.ok() && offset > 0 && facts.size && end >= 0 && static_cast<uint64_t>(end) != *facts.size) {
            // Resuming at 400 of 1000 bytes and ending at 1200 comes here. Refused rather than
            // Failed, because Take would drop a session that is still working. A transfer from 0,
            // or one whose size is unknown, is not checked.
            result.status = SftpStatus::Refused;
            result.message = remoteName + ": " + std::to_string(end) + " bytes here where the server gave " +
                             std::to_string(*facts.size);
        }
        shown.Summary("Received", !result.ok());
    }
    return FinishReceive(partial, localPath, facts, Take(result), {resumable, offset > 0, how.resume}, remoteName);
}

ReplyClass SftpRemote::Send(const std::string &localPath, const std::string &remoteName,
                            const FileTransferRequest &how)
{
    if (!MayTransfer(how, remoteName))
        return ReplyNone;
    CommandDepthHold hold(state_);
    const LocalFile file(localPath);
    std::error_code ec;
    const uintmax_t size = fs::file_size(localPath, ec);
    if (file.fd() < 0 || ec) {
        LogFormatted("failed to open file %s (%u)", localPath.c_str(), static_cast<unsigned>(errno));
        return ReplyNone;
    }
    const std::string path = PathOf(remoteName);
    state_.transfer.fileName = LastPart(localPath);
    uint64_t offset = 0;
    if (how.resume) {
        // With 400 bytes on the server and 1000 here, sending goes on at 400. An empty, equally
        // long or longer copy there, or one that cannot be looked at, means sending from 0. Only
        // sizes are compared, not contents: that the bytes match is the caller's word.
        SftpEntry there;
        if (client_->Stat(path, there).ok() && there.size && *there.size > 0 && *there.size < size)
            offset = *there.size;
        else
            LogFormatted("%s cannot go on from the server's copy: sending it all", remoteName.c_str());
        if (offset > 0)
            LogFormatted("resuming %s at %llu bytes", remoteName.c_str(), static_cast<unsigned long long>(offset));
    }
    SftpResult result;
    {
        TransferShown shown(state_, TransferDirection::Send, offset, size);
        result = client_->Upload(file.fd(), path, offset, [&](uint64_t bytes) { shown.Moved(bytes); },
                                 state_.cancelled);
        shown.Summary("Sent", !result.ok());
    }
    const ReplyClass reply = Take(result);
    if (reply == ReplyCompletion && programSettings.keepSentTimes) {
        // When the local time cannot be read, the file keeps the time the server gave it and the
        // reply is still a success.
        const auto when = fs::last_write_time(localPath, ec);
        if (!ec) {
            using namespace std::chrono;
            // The file clock need not count from 1970, so to_sys converts it first. Fractions are
            // cut off: 12.7 seconds become 12.
            const auto seconds = duration_cast<std::chrono::seconds>(file_clock::to_sys(when).time_since_epoch()).count();
            // The result is not looked at: the file has arrived, and a refused time does not
            // change that. SetFileTime does not use Take either, so the last message remains the
            // upload's.
            SetFileTime(remoteName, seconds);
        }
    }
    return reply;
}

// Unlike over FTP, no server extension is needed: SFTP reads and writes each carry their own
// offset.
bool SftpRemote::CanResume(TransferDirection direction) const
{
    // A unique name is FTP's; SFTP writes the name it is given.
    return !(direction == TransferDirection::Send && programSettings.sendUnique);
}

RemoteFileFacts SftpRemote::FileFacts(const std::string &name)
{
    // The facts stay empty when there is no session, when the request fails, or when the server
    // states neither size nor time; a caller cannot tell these apart.
    RemoteFileFacts facts;
    SftpEntry entry;
    if (client_ && client_->Stat(PathOf(name), entry).ok()) {
        facts.size = entry.size;
        if (entry.mtime)
            facts.modified = static_cast<int64_t>(*entry.mtime);
    }
    return facts;
}

bool SftpRemote::SetFileTime(const std::string &name, int64_t secondsSinceEpoch)
{
    if (!client_)
        return false;
    const auto when = static_cast<std::time_t>(secondsSinceEpoch);
    // The access time and the modification time are set together, both to the same moment.
    return client_->SetTimes(PathOf(name), when, when).ok();
}
