/*
 * Copies directory trees between the local side and the server, working from what the window's
 * list controls show. Walking and copying call each other: the walk copies the selected
 * directories or, with none selected, transfers the shown files and then selects the
 * subdirectories one at a time and walks again. The copy makes and enters a directory, refills the
 * lists so that nothing is selected, and walks there. The current directories and the lists are
 * shared by all levels, so a directory has to be left on both sides before the next one is taken.
 */
#include "listing/directory_tree.h"

#include "engine/control.h"
#include "engine/remote_commands.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
#include "shell/dialog_helpers.h"
#include "shell/message_log.h"
#include "transfer/transfer_series.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Direction { Send, Receive };

WindowHandle Control(int id) { return mainWindow ? GetControl(mainWindow, id) : nullptr; }

// Moves the current directory of the whole process, so relative names used afterwards start from
// there. The error_code overload reports a failure instead of throwing.
bool ChangeLocalDirectory(const std::string &path)
{
    std::error_code error;
    fs::current_path(path, error);
    return !error;
}

// Empty on failure; the later attempt to return there then fails and is logged.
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

int WalkTree(Direction direction);

// One selected directory: made on the receiving side, entered on both,
// copied whole, and left again on both.
int CopySelectedDirectory(Direction direction, const std::string &name, const std::string &startRemote,
                          const std::string &startLocal)
{
    int mask = 0;
    const int socket = sessionState.controlSocket;
    // The result of making the directory is dropped on both sides, since it may exist already;
    // whether it can be entered decides below.
    if (direction == Direction::Send) {
        (void)MakeRemoteDirectory(socket, name);
    } else {
        std::error_code ignored;
        fs::create_directory(name, ignored);
    }

    // The local side goes first: if it fails, the remote side has not moved, nothing needs
    // undoing, and the zero mask ends the caller's loop.
    if (!ChangeLocalDirectory(name)) {
        LogFormatted("[E] failed to change to new ldir %s", name.c_str());
        return mask;
    }
    ShowLocalSide();
    mask |= kTreeLocalEntered;

    if (ChangeRemoteDirectory(socket, name) != ReplyCompletion) {
        LogFormatted("[E] failed to change to select dir %s", name.c_str());
    } else {
        if (direction == Direction::Send)
            ShowRemoteDirectory();
        else
            RefreshRemoteDirectory();
        mask |= kTreeRemoteEntered;
        (void)WalkTree(direction); // the refilled lists have nothing selected
        LogFormatted("[S] transfer directory complete");
        if (ChangeRemoteDirectory(sessionState.controlSocket, startRemote) == ReplyCompletion) {
            // New directories exist there after a send.
            if (direction == Direction::Send)
                RefreshRemoteDirectory();
            else
                ShowRemoteDirectory();
            mask |= kTreeRemoteBack;
            LogFormatted("[S] changed back to orig dir %s", startRemote.c_str());
        } else {
            LogFormatted("[E] failed to return to orig dir %s", startRemote.c_str());
        }
    }

    // Runs even when the remote directory could not be entered, because the local side has moved
    // by now.
    if (!ChangeLocalDirectory(startLocal)) {
        LogFormatted("[E] failed to return to orig ldir %s", startLocal.c_str());
    } else {
        mask |= kTreeLocalBack;
        ShowLocalSide();
        LogFormatted("[S] changed back to orig ldir %s", startLocal.c_str());
    }
    return mask;
}

// Returns the step mask of the last directory taken when something was selected, and 0 after a
// whole directory, whatever happened inside it.
int WalkTree(Direction direction)
{
    sessionState.stopRequested = 0;
    const std::string startRemote = currentRemoteDir;
    const std::string startLocal = LocalDirectoryNow();
    const bool sending = direction == Direction::Send;
    WindowHandle dirList = Control(sending ? kIdLocalDirList : kIdRemoteDirList);
    WindowHandle fileList = Control(sending ? kIdLocalFileList : kIdRemoteFileList);
    if (!dirList)
        return 0;
    const std::vector<int> selected = GetSelectedItems(dirList, kTreeSelectionMax);

    if (!selected.empty()) {
        int mask = 0;
        // The indexes date from before the first copy, and copying refills the list; an index past
        // the new end gives an empty name, which ends the loop.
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
                // Counts as complete so that the check below moves on to the next directory; the
                // two cases above leave 0 and stop.
                mask = kTreeAllSteps;
            } else {
                mask = CopySelectedDirectory(direction, name, startRemote, startLocal);
            }
            if (mask != kTreeAllSteps)
                break;
        }
        return mask;
    }

    // The whole directory: its files first, then each subdirectory.
    if (fileList && GetItemCount(fileList) > 0) {
        for (int i = 0; i < GetItemCount(fileList); ++i)
            SetItemSelected(fileList, i, true);
        SetTransferBusy(1);
        if (sending)
            SendSelectedFiles(mainWindow);
        else
            ReceiveSelectedFiles(mainWindow);
    }
    // The remote list is taken to begin with ".."; the local one shows it
    // wherever it sorts, beside the drive entries.
    for (int i = sending ? 0 : 1; i < GetItemCount(dirList); ++i) {
        const std::string entry = GetItemText(dirList, i);
        if (sending && (entry.rfind('[', 0) == 0 || entry == ".."))
            continue;
        // A single selection makes the nested walk copy just entry i. That copy refills the list,
        // so the count is read again on each pass.
        for (int j = 0; j < GetItemCount(dirList); ++j)
            SetItemSelected(dirList, j, false);
        SetItemSelected(dirList, i, true);
        const int mask = WalkTree(direction);
        // The mask tells only whether the directory was entered and left; a stop or cancel deeper
        // down shows in the session's flags.
        if (mask != kTreeAllSteps || sessionState.cancelled || sessionState.stopRequested)
            break;
    }
    return 0;
}

} // namespace

bool IsPlainDirectoryName(const std::string &name)
{
    // The backslash is refused as well as the slash: "a/b" and "..\x" fail, while "a..b" passes.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

int SendDirectoryTree() { return WalkTree(Direction::Send); }

int ReceiveDirectoryTree() { return WalkTree(Direction::Receive); }
