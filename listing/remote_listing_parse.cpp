// Feeding the listing rules' entries into the remote lists. Kept apart from
// the retrieval: the rules name the host types their own way.
#include "config/settings.h"
#include "engine/session_extensions.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
#include "rules/listing_rules.h"
#include "platform/text_cut.h"
#include "platform/ui/window.h"
#include "dialogs/dialog_helpers.h"
#include "log/message_log.h"

#include <algorithm>
#include <limits>
#include <vector>

std::string remoteMask;

namespace {

WindowHandle RemoteControl(int id) { return mainWindow ? GetControl(mainWindow, id) : nullptr; }

// Characters of the longest file entry since the remote file list was last cleared.
size_t widestRemoteEntry = 0;

} // namespace

void ClearRemoteDirectoryList()
{
    if (WindowHandle list = RemoteControl(kIdRemoteDirList))
        ClearItems(list);
}

void ClearRemoteFileList()
{
    if (WindowHandle list = RemoteControl(kIdRemoteFileList))
        ClearItems(list);
    widestRemoteEntry = 0;
}

// The ".." that lets the user climb out of any directory, even one whose listing failed.
void AddParentDirectoryEntry()
{
    if (WindowHandle list = RemoteControl(kIdRemoteDirList))
        AddItem(list, "..");
}


namespace {

int64_t ItemData(uint64_t size) { return static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX)); }

bool ShownByRemoteMask(std::string_view name) { return remoteMask.empty() || MatchesFileMask(name, remoteMask); }

// Sets the sideways scroll range for an entry longer than any before it.
void NoteEntryWidth(WindowHandle list, const std::string &text)
{
    if (text.size() <= widestRemoteEntry)
        return;
    widestRemoteEntry = text.size();
    SetHorizontalExtent(list, TextWidth(list, text) + 12 * DialogBaseUnits().x);
}

} // namespace

bool ReadListingEntries(const Session &session, const std::string &path, std::vector<ListingEntry> &entries)
{
    ListingContext ctx;
    ctx.hostType = session.profile->hostType;
    ctx.currentRemoteDir = session.remoteDir;
    ctx.userId = session.profile->userId;
    ctx.linksAsDirectories = programSettings.linksAsDirectories;
    ctx.today = TodayForListings();
    // The listings of a server that offers MLST were fetched with MLSD.
    return session.extensions.mlst ? ParseMlsdFile(path, ctx, entries) : ParseListingFile(path, ctx, entries);
}

void ShowRemoteEntries(const std::vector<ListingEntry> &entries, HostType hostType)
{
    if (hostType != kHostPdp11Rsx11m)
        ClearRemoteDirectoryList();
    ClearRemoteFileList();
    WindowHandle dirList = RemoteControl(kIdRemoteDirList);
    WindowHandle fileList = RemoteControl(kIdRemoteFileList);
    if (fileList)
        SetListSorted(fileList, programSettings.sortRemoteList);

    // The entries go in as AddRemoteDirectory and AddRemoteFile would add
    // them, but in one batch per list: a big directory fills in a blink.
    std::vector<NewItem> dirItems, fileItems;
    std::vector<ListRow> rows;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ListingEntry &entry = entries[i];
        if (entry.kind == ListingEntryKind::Directory) {
            // The leading ".." is the parent entry; any other "." or ".." adds nothing.
            const bool parent = i == 0 && entry.name == "..";
            if (parent || !(entry.name.empty() || entry.name == "." || entry.name == ".."))
                dirItems.push_back({entry.name, 0});
            continue;
        }
        if (entry.name.empty() || !ShownByRemoteMask(entry.name))
            continue;
        rows.push_back(RemoteRow(entry.name, entry.info));
        fileItems.push_back({std::string(), ItemData(entry.size)});
    }
    // Laid out together, so that every row's columns line up.
    std::vector<std::string> texts = LayOutRows(rows, programSettings.fullDirInfo);
    size_t widest = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        fileItems[i].text = CutRemoteEntry(std::move(texts[i]));
        if (fileItems[i].text.size() > fileItems[widest].text.size())
            widest = i;
    }
    if (fileList && !fileItems.empty())
        NoteEntryWidth(fileList, fileItems[widest].text);
    if (dirList)
        AddItems(dirList, std::move(dirItems));
    if (fileList)
        AddItems(fileList, std::move(fileItems));
}

void ParseRemoteListing(Session &session, const std::string &path)
{
    std::vector<ListingEntry> entries;
    const bool opened = ReadListingEntries(session, path, entries);
    ShowRemoteEntries(entries, session.profile->hostType);
    if (!opened)
        LogFormatted("couldn't open %s for read.", path.c_str());
}

void AddRemoteDirectory(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return;
    if (WindowHandle list = RemoteControl(kIdRemoteDirList))
        AddItem(list, name);
}

void AddRemoteFile(std::string_view name, const std::optional<std::string> &info, uint64_t size)
{
    WindowHandle list = RemoteControl(kIdRemoteFileList);
    if (name.empty() || !list || !ShownByRemoteMask(name))
        return;
    const std::string text = RemoteFileEntryText(name, info, programSettings.fullDirInfo);
    const int index = AddItem(list, text);
    if (index >= 0)
        SetItemData(list, index, ItemData(size));
    NoteEntryWidth(list, text);
}
