#include "transfer/directory_tree.h"

#include "engine/control.h"
#include "engine/remote_commands.h"
#include "engine/file_side.h"
#include "engine/transfer_direction.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
#include "dialogs/dialog_helpers.h"
#include "log/message_log.h"
#include "transfer/transfer_series.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;


WindowHandle Control(int id) { return mainWindow ? GetControl(mainWindow, id) : nullptr; }

bool ChangeLocalDirectory(const std::string &path)
{
    std::error_code error;
    fs::current_path(path, error);
    return !error;
}

std::string LocalDirectoryNow()
{
    std::error_code error;
    fs::path now = fs::current_path(error);
    return error ? std::string() : now.string();
}

void ShowLocalSide()
{
    if (mainWindow)
        ShowLocalDirectory(mainWindow);
}

struct OpenDirectory {
    std::string remote, local;
};

// One walk over one session.
struct Walk {
    RemoteSession &remote;
    TransferDirection direction;
    // The directories the walk is inside, outermost first: a directory being
    // copied holds the one it was entered from here until it is left again,
    // so the count is its depth less one.
    std::vector<OpenDirectory> open;
};

class EnteredFrom {
public:
    EnteredFrom(Walk &walk, const std::string &remote, const std::string &local) : walk_(walk)
    {
        walk_.open.push_back({remote, local});
    }
    ~EnteredFrom() { walk_.open.pop_back(); }
    EnteredFrom(const EnteredFrom &) = delete;
    EnteredFrom &operator=(const EnteredFrom &) = delete;

private:
    Walk &walk_;
};

bool AlreadyInside(const Walk &walk, std::string OpenDirectory::*side, const std::string &path)
{
    return std::any_of(walk.open.begin(), walk.open.end(), [&](const OpenDirectory &open) { return open.*side == path; });
}

void LogLoopSkipped(const std::string &name, const std::string &path)
{
    LogFormatted("directory %s skipped: it leads back to %s", name.c_str(), path.c_str());
}

int WalkTree(Walk &walk);

// One selected directory: made on the receiving side, entered on both,
// copied whole, and left again on both.
int CopySelectedDirectory(Walk &walk, const std::string &name, const std::string &startRemote,
                          const std::string &startLocal)
{
    RemoteSession &remote = walk.remote;
    const Session &session = remote.State();
    const TransferDirection direction = walk.direction;
    // Skipping leaves the mask whole: the siblings still go.
    if (walk.open.size() >= static_cast<size_t>(kMaxTreeDepth)) {
        LogFormatted("directory %s skipped: more than %d levels deep", name.c_str(), kMaxTreeDepth);
        return kTreeAllSteps;
    }
    const EnteredFrom entered(walk, startRemote, startLocal);

    int mask = 0;
    bool made = false;
    if (direction == TransferDirection::Send) {
        // A link back up would be sent again inside itself without end.
        std::error_code error;
        const fs::path real = fs::canonical(name, error);
        if (!error && AlreadyInside(walk, &OpenDirectory::local, real.string())) {
            LogLoopSkipped(name, real.string());
            return kTreeAllSteps;
        }
        (void)remote.MakeDirectory(name);
    } else {
        std::error_code ignored;
        made = fs::create_directory(name, ignored);
    }

    if (!ChangeLocalDirectory(name)) {
        LogFormatted("[E] failed to change to new ldir %s", name.c_str());
        return mask;
    }
    ShowLocalSide();
    mask |= kTreeLocalEntered;

    bool loop = false;
    if (remote.ChangeDirectory(name) != ReplyCompletion) {
        LogFormatted("[E] failed to change to select dir %s", name.c_str());
    } else {
        // A receive asks the server where it now is.
        remote.ShowDirectory(direction == TransferDirection::Receive);
        mask |= kTreeRemoteEntered;
        loop = direction == TransferDirection::Receive && session.remoteDir != kUndecipherable &&
               AlreadyInside(walk, &OpenDirectory::remote, session.remoteDir);
        if (loop) {
            LogLoopSkipped(name, session.remoteDir);
        } else {
            (void)WalkTree(walk); // the refilled lists have nothing selected
            LogFormatted("[S] transfer directory complete");
        }
        if (remote.ChangeDirectory(startRemote) == ReplyCompletion) {
            // New directories exist there after a send.
            remote.ShowDirectory(direction == TransferDirection::Send);
            mask |= kTreeRemoteBack;
            LogFormatted("[S] changed back to orig dir %s", startRemote.c_str());
        } else {
            LogFormatted("[E] failed to return to orig dir %s", startRemote.c_str());
        }
    }

    if (!ChangeLocalDirectory(startLocal)) {
        LogFormatted("[E] failed to return to orig ldir %s", startLocal.c_str());
    } else {
        mask |= kTreeLocalBack;
        if (loop && made) {
            // Nothing came into it; a skipped directory leaves no trace.
            std::error_code ignored;
            fs::remove(fs::path(startLocal) / name, ignored);
        }
        ShowLocalSide();
        LogFormatted("[S] changed back to orig ldir %s", startLocal.c_str());
    }
    return mask;
}

int WalkTree(Walk &walk)
{
    RemoteSession &remote = walk.remote;
    Session &session = remote.State();
    const TransferDirection direction = walk.direction;
    session.stopRequested = 0;
    const std::string startRemote = session.remoteDir;
    const std::string startLocal = LocalDirectoryNow();
    const bool sending = direction == TransferDirection::Send;
    WindowHandle dirList = Control(DirListId(SourceSide(direction)));
    WindowHandle fileList = Control(FileListId(SourceSide(direction)));
    if (!dirList)
        return 0;
    const std::vector<int> selected = GetSelectedItems(dirList, kTreeSelectionMax);

    if (!selected.empty()) {
        int mask = 0;
        for (int index : selected) {
            mask = 0;
            const std::string name = index < GetItemCount(dirList) ? GetItemText(dirList, index) : std::string();
            if (name.empty()) {
                LogFormatted("[E] failed to get sel dir name");
            } else if (name == "..") {
                LogFormatted("[E] can't go to ..");
            } else if (!sending && !IsPlainDirectoryName(name)) {
                // A name from the server must not lead the local side out of
                // the directory the user chose; the other directories still go.
                LogFormatted("[E] unsafe directory name skipped: %s", name.c_str());
                mask = kTreeAllSteps;
            } else {
                mask = CopySelectedDirectory(walk, name, startRemote, startLocal);
            }
            if (mask != kTreeAllSteps || SeriesCancelled())
                break;
        }
        return mask;
    }

    // The whole directory: its files first, then each subdirectory.
    if (fileList && GetItemCount(fileList) > 0 && !SeriesCancelled()) {
        for (int i = 0; i < GetItemCount(fileList); ++i)
            SetItemSelected(fileList, i, true);
        SetTransferBusy(session, 1);
        if (sending)
            SendSelectedFiles(remote, mainWindow);
        else
            ReceiveSelectedFiles(remote, mainWindow);
    }
    // A Cancel for a file that was there already ends the whole tree.
    if (SeriesCancelled())
        return 0;
    // The remote list is taken to begin with ".."; the local one shows it
    // wherever it sorts, beside the drive entries.
    for (int i = sending ? 0 : 1; i < GetItemCount(dirList); ++i) {
        const std::string entry = GetItemText(dirList, i);
        if (sending && (entry.rfind('[', 0) == 0 || entry == ".."))
            continue;
        for (int j = 0; j < GetItemCount(dirList); ++j)
            SetItemSelected(dirList, j, false);
        SetItemSelected(dirList, i, true);
        const int mask = WalkTree(walk);
        if (mask != kTreeAllSteps || session.cancelled || session.stopRequested || SeriesCancelled())
            break;
    }
    return 0;
}

} // namespace

bool IsPlainDirectoryName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

int SendDirectoryTree(RemoteSession &remote)
{
    const TreeSeries series;
    Walk walk{remote, TransferDirection::Send, {}};
    return WalkTree(walk);
}

int ReceiveDirectoryTree(RemoteSession &remote)
{
    MarkListingsStale(remote.State());
    const TreeSeries series;
    Walk walk{remote, TransferDirection::Receive, {}};
    return WalkTree(walk);
}
