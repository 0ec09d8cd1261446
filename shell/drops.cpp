#include "shell/window_session.h"
#include "shell/drops.h"

#include "dialogs/dialog_helpers.h"
#include "engine/control.h"
#include "engine/file_side.h"
#include "engine/session.h"
#include "listing/local_listing.h"
#include "log/message_log.h"
#include "platform/file_urls.h"
#include "platform/system_dirs.h"
#include "resources/control_ids.h"
#include "shell/main_commands.h"
#include "shell/main_window.h"
#include "shell/side_access.h"
#include "transfer/transfer_series.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Set while a drop is handled: its questions and trees serve events, and a
// second drop must not start beside it.
bool handlingDrop = false;

std::optional<FileSide> SideOfList(int id)
{
    if (id == kIdLocalDirList || id == kIdLocalFileList)
        return FileSide::Local;
    if (id == kIdRemoteDirList || id == kIdRemoteFileList)
        return FileSide::Remote;
    return std::nullopt;
}

WindowHandle List(int id) { return mainWindow ? GetControl(mainWindow, id) : nullptr; }

void Unselect(WindowHandle list)
{
    if (!list)
        return;
    for (const int index : GetSelectedItems(list, static_cast<size_t>(GetItemCount(list))))
        SetItemSelected(list, index, false);
}

// The arrow of a side, as its button sends it.
void PressArrow(FileSide from)
{
    Message arrow;
    arrow.kind = MessageKind::Command;
    arrow.id = from == FileSide::Local ? cmd::kSend : cmd::kReceive;
    arrow.notification = kNotifyClicked;
    WndProc(mainWindow, arrow);
}

// Whether the drop may go on: a session, and nothing else under way on it.
bool MayTransfer()
{
    const Session &s = windowSession;
    if (!s.connected) {
        LogMessage(kNotConnectedDrop);
        return false;
    }
    if (handlingDrop || IsTransferBusy(windowSession) || IsTransferWorkerRunning() || s.commandDepth > 0) {
        LogMessage(kBusyDrop);
        return false;
    }
    return true;
}

// Items dragged from one side's list onto the other side.
void DropBetweenSides(FileSide from, int sourceList)
{
    // What was dragged is what goes: dragged directories go as trees even
    // when files of that side are selected too, as the arrow takes files first.
    if (sourceList == DirListId(from))
        Unselect(List(FileListId(from)));
    PressArrow(from);
}

// Directories of one folder, sent as the arrow sends selected directories
// (with its question). The local side shows that folder meanwhile and comes
// back to the one it showed.
void SendDirectories(const fs::path &parent, const std::vector<std::string> &names)
{
    const std::string shown = CurrentDirectory();
    std::error_code same;
    const bool elsewhere = !fs::equivalent(parent, shown, same);
    if (elsewhere && !ChangeCurrentDirectory(parent.string())) {
        LogFormatted("Cannot open %s: its directories are not sent.", parent.string().c_str());
        return;
    }
    ShowLocalDirectory(mainWindow);
    WindowHandle dirs = List(kIdLocalDirList);
    Unselect(dirs);
    Unselect(List(kIdLocalFileList));
    bool any = false;
    for (const std::string &name : names) {
        const int index = dirs ? FindItemExact(dirs, name) : -1;
        if (index < 0) {
            LogFormatted("Directory %s is not listed: it is not sent.", name.c_str());
            continue;
        }
        SetItemSelected(dirs, index, true);
        any = true;
    }
    if (any)
        DropBetweenSides(FileSide::Local, kIdLocalDirList);
    if (elsewhere && ChangeCurrentDirectory(shown))
        ShowLocalDirectory(mainWindow);
    UpdateButtonStates();
}

// Files and directories another program dropped: into the remote directory shown.
void SendDropped(const std::string &uriList)
{
    const DroppedUris dropped = ParseFileUriList(uriList);
    for (const std::string &entry : dropped.refused)
        LogFormatted("Dropped %s ignored: not a file on this machine.", entry.c_str());
    if (dropped.cut)
        LogFormatted("Only the first %zu dropped entries are taken.", kDroppedUrisMax);

    std::vector<std::string> files;
    // Directories by folder, in the order they came: each folder one question.
    std::vector<std::pair<fs::path, std::vector<std::string>>> folders;
    for (const std::string &path : dropped.paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (fs::is_regular_file(status)) {
            files.push_back(path);
        } else if (fs::is_directory(status)) {
            fs::path dir = fs::path(path).lexically_normal();
            if (!dir.has_filename())
                dir = dir.parent_path();
            fs::path parent = dir.parent_path();
            if (dir.filename().empty() || parent == dir) {
                LogFormatted("Directory %s is not sent: it has no folder above it.", path.c_str());
                continue;
            }
            auto folder = std::find_if(folders.begin(), folders.end(), [&](const auto &f) { return f.first == parent; });
            if (folder == folders.end())
                folder = folders.insert(folders.end(), {parent, {}});
            folder->second.push_back(dir.filename().string());
        } else {
            LogFormatted("Dropped %s ignored: no file or directory there.", path.c_str());
        }
    }
    for (const auto &[parent, names] : folders)
        SendDirectories(parent, names);
    if (!files.empty()) {
        ctrlShiftHeld = 0;
        StartSendPaths(WindowRemote(), mainWindow, std::move(files));
    }
}

class DropHold {
public:
    DropHold() { handlingDrop = true; }
    ~DropHold() { handlingDrop = false; }
    DropHold(const DropHold &) = delete;
    DropHold &operator=(const DropHold &) = delete;
};

} // namespace

void OnMainWindowDrop(const Message &drop)
{
    if (!mainWindow)
        return;
    const std::optional<FileSide> target = SideOfList(drop.id);
    if (drop.notification != 0) {
        const std::optional<FileSide> from = SideOfList(drop.notification);
        // Onto its own side, or onto no side at all: nothing to do.
        if (!from || !target || *from == *target || !MayTransfer())
            return;
        const DropHold hold;
        DropBetweenSides(*from, drop.notification);
        return;
    }
    // Files here already have nowhere to go on this side.
    if (target == FileSide::Local || !MayTransfer())
        return;
    const DropHold hold;
    SendDropped(drop.text);
}

std::vector<std::string> LocalDragPaths(WindowHandle list)
{
    std::vector<std::string> paths;
    if (!list || !mainWindow || GetControl(mainWindow, GetControlId(list)) != list)
        return paths;
    const int id = GetControlId(list);
    if (id != kIdLocalFileList && id != kIdLocalDirList)
        return paths;
    const fs::path here = CurrentDirectory();
    // Reading an entry notes its size for the progress dialog of a series
    // that may be running now.
    const int64_t kept = lastEntrySize;
    for (const int index : GetSelectedItems(list, kSeriesSelectionMax)) {
        const std::string name = id == kIdLocalFileList ? LocalEntryName(list, index) : GetItemText(list, index);
        if (name.empty() || name == ".." || name == kRootDriveEntry || name == kHomeDriveEntry)
            continue;
        paths.push_back((here / name).string());
    }
    lastEntrySize = kept;
    return paths;
}

void InstallDrops()
{
    mainWindowHooks.dropped = OnMainWindowDrop;
    SetDragPathsHook(LocalDragPaths);
}
