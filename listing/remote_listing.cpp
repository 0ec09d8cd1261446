#include "listing/remote_listing.h"

#include "config/settings.h"
#include "engine/control.h"
#include "engine/remote_commands.h"
#include "engine/host_types.h"
#include "engine/session_extensions.h"
#include "listing/listing_cache.h"
#include "platform/temp_files.h"
#include "platform/text_cut.h"
#include "platform/ui/window.h"
#include "rules/listing_rules.h"
#include "dialogs/dialog_helpers.h"
#include "log/message_log.h"

#include <algorithm>


namespace {

constexpr const char *kListingPrefix = "DIR";
constexpr const char *kListingArguments = " -rtaFl";

WindowHandle RemoteControl(int id) { return mainWindow ? GetControl(mainWindow, id) : nullptr; }

// Listing files are only ever the temporary files made here; a name of three
// characters or fewer was never one of them.
void DeleteListingFile(const std::string &path)
{
    if (path.size() > 3)
        RemoveFile(path);
}

// The UNIX-family rules read only the long form that LIST gives; some servers
// answer NLST with bare names whatever its arguments.
bool NeedsLongListing(uint32_t hostType)
{
    switch (hostType) {
    case kHostAutoDetect:
    case kHostUnisysExos:
    case kHostUnix:
    case kHostSunSolaris:
    case kHostSkyNet:
    case kHostWftpd:
        return true;
    default:
        return false;
    }
}

// The listing command with its arguments; a server that refuses it (some take
// "-rtaFl" for a path) is asked again with the bare verb, and from then on this
// connection asks with the bare verb only, saving a round trip per listing.
ReplyClass FetchListing(Session &session, const char *verb)
{
    session.cancelled = 0;
    if (session.features.listingOptionsRefused)
        return ReceiveListing(session, verb);
    ReplyClass result = ReceiveListing(session, std::string(verb) + kListingArguments);
    if (result != ReplyCompletion && session.lastReplyCode / 100 == 5 && !session.cancelled) {
        result = ReceiveListing(session, verb);
        if (result == ReplyCompletion)
            session.features.listingOptionsRefused = true;
    }
    return result;
}

void ForgetCachedListing(Session &session, const std::string &file)
{
    auto &entries = session.listingCache.entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const ListingCacheEntry &entry) { return entry.listingFile == file; });
    if (found == entries.end())
        return;
    DeleteListingFile(found->listingFile);
    entries.erase(found);
}

void MarkFetched(Session &session, const std::string &file)
{
    for (ListingCacheEntry &entry : session.listingCache.entries)
        if (entry.listingFile == file)
            entry.fresh = true;
}

// A server that offers MLST states each entry's facts in one form of its
// own, whatever its kind: no options, no guessing at columns.
ReplyClass FetchMachineListing(Session &session)
{
    session.cancelled = 0;
    return ReceiveListing(session, "MLSD");
}

ServerCommandPort EngineCommandPort(Session &session)
{
    ServerCommandPort port;
    port.sendCommand = [&session](std::string_view command) {
        return static_cast<int>(SendCommand(session, "%.*s", static_cast<int>(command.size()),
                                            command.data()));
    };
    port.sendCommandLine = [&session](std::string_view line) {
        std::string text(line);
        return SendCommandLine(session, text) < 0 ? -1 : 0;
    };
    port.readReplyLine = [&session] { return ReadReplyLine(session); };
    port.replyLine = [&session] { return std::string(session.ReplyText()); };
    return port;
}

void ListRemoteDirectory(Session &session, bool refresh)
{
    if (IsTransferBusy(session))
        return;
    SetTransferBusy(session, 1);
    if (session.profile->hostType != kHostPdp11Rsx11m)
        ClearRemoteDirectoryList();
    ClearRemoteFileList();

    if (!session.connected) {
        ClearRemoteDirectoryList();
        if (WindowHandle history = RemoteControl(kIdRemoteDirHistory))
            RememberInCombo(history, "");
        SetTransferBusy(session, 0);
        return;
    }

    session.remoteDir = kUndecipherable;
    // A CDC Cyber server is not asked when the listing may come from the cache.
    if (refresh || session.profile->hostType != kHostCdcCyber) {
        if (PrintRemoteDirectory(session) == ReplyCompletion)
            session.remoteDir = RemoteDirFromReply(session.ReplyText());
    }
    if (WindowHandle history = RemoteControl(kIdRemoteDirHistory))
        RememberInCombo(history, session.remoteDir);
    if (!session.features.serverIdentified) {
        // The remote buttons follow session.features when the main window next updates them.
        (void)IdentifyServer(session, EngineCommandPort(session));
    }

    const int slot = PrepareListingFile(session, session.remoteDir);
    ReplyClass result = ReplyCompletion;
    if (refresh || slot == kNewListingSlot)
        result = session.extensions.mlst ? FetchMachineListing(session)
                 : refresh            ? FetchListing(session, NeedsLongListing(session.profile->hostType) ? "LIST" : "NLST")
                                      : FetchListing(session, "LIST");
    else
        LogFormatted("Listing of %s from cache slot %d: %s", session.remoteDir.c_str(), slot, session.listingFile.c_str());

    if (result == ReplyCompletion) {
        if (refresh || slot == kNewListingSlot)
            MarkFetched(session, session.listingFile);
        ParseRemoteListing(session, session.listingFile);
    } else {
        if (session.profile->hostType != kHostPdp11Rsx11m) {
            ClearRemoteDirectoryList();
            AddParentDirectoryEntry();
        }
        ClearRemoteFileList();
        LogFormatted("DoDirList returned %u", static_cast<unsigned>(result));
    }
    SetTransferBusy(session, 0);
}

} // namespace

std::string RemoteDirFromReply(std::string_view replyLine)
{
    size_t open = replyLine.find('"');
    if (open == std::string_view::npos)
        open = replyLine.find('\'');
    if (open == std::string_view::npos)
        return kUndecipherable;
    std::string_view path = CutText(replyLine.substr(open + 1), kRemoteDirMax);
    size_t close = path.find('"');
    if (close == std::string_view::npos)
        close = path.find('\'');
    return std::string(path.substr(0, close));
}

ListRow RemoteRow(std::string_view name, const std::optional<std::string> &info)
{
    ListRow row{std::string(name), std::nullopt, std::nullopt};
    if (info) {
        row.facts = ReadNormalisedInfo(*info);
        if (!row.facts)
            row.text = *info;
    }
    return row;
}

std::string CutRemoteEntry(std::string text)
{
    if (text.size() > kRemoteEntryMax)
        text.resize(CutText(text, kRemoteEntryMax).size());
    return text;
}

std::string RemoteFileEntryText(std::string_view name, const std::optional<std::string> &info, bool fullDirInfo)
{
    return CutRemoteEntry(LayOutRows({RemoteRow(name, info)}, fullDirInfo).front());
}

int PrepareListingFile(Session &session, const std::string &remoteDir)
{
    auto &entries = session.listingCache.entries;
    if (remoteDir != kUndecipherable) {
        for (size_t slot = 0; slot < entries.size(); ++slot)
            if (entries[slot].remoteDir == remoteDir) {
                session.listingFile = entries[slot].listingFile;
                return static_cast<int>(slot);
            }
    }
    while (entries.size() >= kListingCacheMax) {
        DeleteListingFile(entries.front().listingFile);
        entries.erase(entries.begin());
    }
    session.listingFile = CreateTemporaryFile(kListingPrefix);
    if (session.listingFile.empty())
        LogFormatted("can't create a listing file in %s", TemporaryDirectory().c_str());
    else
        entries.push_back({remoteDir, session.listingFile});
    return kNewListingSlot;
}

void MarkListingsStale(Session &session)
{
    for (ListingCacheEntry &entry : session.listingCache.entries)
        entry.fresh = false;
}

void ShowListedDirectory(const Session &session, const std::vector<ListingEntry> &entries)
{
    if (WindowHandle history = RemoteControl(kIdRemoteDirHistory))
        RememberInCombo(history, session.remoteDir);
    ShowRemoteEntries(entries, kHostAutoDetect);
}

ReplyClass FetchDirectoryEntries(Session &session, std::vector<ListingEntry> &entries)
{
    entries.clear();
    session.remoteDir = kUndecipherable;
    if (PrintRemoteDirectory(session) == ReplyCompletion)
        session.remoteDir = RemoteDirFromReply(session.ReplyText());
    if (!session.features.serverIdentified)
        (void)IdentifyServer(session, EngineCommandPort(session));
    PrepareListingFile(session, session.remoteDir);
    if (session.listingFile.empty())
        return ReplyNone;
    const ReplyClass result = session.extensions.mlst ? FetchMachineListing(session) : FetchListing(session, "LIST");
    if (result != ReplyCompletion) {
        // What came of it is no listing to show: the next visit fetches anew.
        ForgetCachedListing(session, session.listingFile);
        return result;
    }
    MarkFetched(session, session.listingFile);
    return ReadListingEntries(session, session.listingFile, entries) ? result : ReplyNone;
}

std::map<std::string, RemoteFileFacts> CurrentDirectoryFacts(Session &session, bool fetchIfStale)
{
    std::map<std::string, RemoteFileFacts> facts;
    if (!session.extensions.mlst || session.remoteDir == kUndecipherable)
        return facts;
    const auto &entries = session.listingCache.entries;
    const auto cached = std::find_if(entries.begin(), entries.end(), [&session](const ListingCacheEntry &entry) {
        return entry.remoteDir == session.remoteDir;
    });
    std::string file;
    if (cached != entries.end() && cached->fresh) {
        file = cached->listingFile;
    } else {
        if (!fetchIfStale)
            return facts;
        // Fetched into the directory's own cache slot: the lists show the
        // same listing when the series ends.
        PrepareListingFile(session, session.remoteDir);
        if (session.listingFile.empty())
            return facts;
        if (FetchMachineListing(session) != ReplyCompletion) {
            // What came of it is no listing to show: the next visit fetches anew.
            ForgetCachedListing(session, session.listingFile);
            return facts;
        }
        file = session.listingFile;
        MarkFetched(session, file);
    }
    ListingContext ctx;
    ctx.hostType = session.profile->hostType;
    ctx.currentRemoteDir = session.remoteDir;
    ctx.today = TodayForListings();
    std::vector<ListingEntry> listed;
    if (!ParseMlsdFile(file, ctx, listed))
        return facts;
    for (const ListingEntry &entry : listed) {
        if (entry.kind != ListingEntryKind::File)
            continue;
        RemoteFileFacts known;
        if (entry.sizeExact)
            known.size = entry.size;
        known.modified = entry.modified;
        facts[entry.name] = known;
    }
    return facts;
}

void FlushListingCache(Session &session)
{
    for (const ListingCacheEntry &entry : session.listingCache.entries)
        DeleteListingFile(entry.listingFile);
    session.listingCache.entries.clear();
    if (WindowHandle history = RemoteControl(kIdRemoteDirHistory))
        ClearItems(history);
}

void ShowRemoteDirectory(Session &session) { ListRemoteDirectory(session, false); }

void RefreshRemoteDirectory(Session &session) { ListRemoteDirectory(session, true); }

