// Feeding the listing rules' entries into the remote lists. Kept apart from
// the retrieval: the rules name the host types their own way.
#include "config/settings.h"
#include "listing/remote_listing.h"
#include "listing/rules/listing_rules.h"
#include "platform/text_cut.h"
#include "platform/ui/window.h"
#include "shell/dialog_helpers.h"
#include "shell/message_log.h"

#include <algorithm>
#include <limits>
#include <vector>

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


void ParseRemoteListing(const std::string &path)
{
    ListingContext ctx;
    ctx.hostType = currentProfile.hostType;
    ctx.currentRemoteDir = currentRemoteDir;
    ctx.userId = currentProfile.userId;
    ctx.linksAsDirectories = programSettings.linksAsDirectories;
    ctx.today = TodayForListings();

    if (ctx.hostType != kHostTypeRsx)
        ClearRemoteDirectoryList();
    ClearRemoteFileList();
    if (WindowHandle files = RemoteControl(kIdRemoteFileList))
        SetListSorted(files, programSettings.sortRemoteList);

    std::vector<ListingEntry> entries;
    const bool opened = ParseListingFile(path, ctx, entries);
    for (const ListingEntry &entry : entries) {
        if (entry.kind == ListingEntryKind::File)
            AddRemoteFile(entry.name, entry.info, entry.size);
        else if (entry.name == "..")
            AddParentDirectoryEntry();
        else
            AddRemoteDirectory(entry.name);
    }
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
    if (name.empty() || !list)
        return;
    const std::string text = RemoteFileEntryText(name, info, programSettings.fullDirInfo);
    const int index = AddItem(list, text);
    if (index >= 0)
        SetItemData(list, index,
                    static_cast<int64_t>(std::min<uint64_t>(size, std::numeric_limits<int64_t>::max())));
    if (text.size() > widestRemoteEntry) {
        widestRemoteEntry = text.size();
        SetHorizontalExtent(list, TextWidth(list, text) + 12 * DialogBaseUnits().x);
    }
}
