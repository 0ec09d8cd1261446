#include "shell/side_access.h"

#include "config/settings.h"
#include "engine/remote_commands.h"
#include "listing/directory_tree.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
#include "platform/process_start.h"
#include "transfer/transfer_series.h"
#include "transfer/view_execute.h"

#include <vector>

void ShowLocalSide(WindowHandle window)
{
    if (window)
        ShowLocalDirectory(window);
}

std::string LocalEntryName(WindowHandle list, int index)
{
    std::string name;
    if (list)
        GetLocalEntryName(list, index, name);
    return name;
}

std::string RemoteEntryName(WindowHandle list, int index)
{
    std::string name;
    if (list)
        GetEntryName(list, index, name);
    return name;
}

void ShowRemoteSide(WindowHandle, WindowHandle) { ShowRemoteDirectory(); }
void RefreshRemoteSide() { RefreshRemoteDirectory(); }
void FlushRemoteListings() { FlushListingCache(); }
void ReparseRemoteListing() { ParseRemoteListing(listingFile); }
std::string RemoteDirectoryNow() { return currentRemoteDir; }
ReplyClass RemoteChangeDirectory(const std::string &dir)
{
    return ChangeRemoteDirectory(sessionState.controlSocket, dir);
}
ReplyClass RemotePrintDirectory() { return PrintRemoteDirectory(sessionState.controlSocket); }
ReplyClass RemoteMakeDirectory(const std::string &name)
{
    return MakeRemoteDirectory(sessionState.controlSocket, name);
}
ReplyClass RemoteRemoveDirectory(const std::string &name)
{
    return RemoveRemoteDirectory(sessionState.controlSocket, name);
}
ReplyClass RemoteDeleteFile(const std::string &name) { return DeleteRemoteFile(sessionState.controlSocket, name); }
ReplyClass RemoteRawCommand(const std::string &command) { return SendRawCommand(sessionState.controlSocket, command); }

void ShowRawListingInViewer(const std::string &command)
{
    if (ReceiveListing(sessionState.controlSocket, command) != ReplyCompletion)
        return;
    // The viewer's words as View takes them: a quoted path with blanks is one word.
    StartProgramOnFile(SplitCommandWords(programSettings.viewer), listingFile);
}

void StartSeries(WindowHandle window, bool send, bool ctrlShift)
{
    ctrlShiftHeld = ctrlShift ? 1 : 0;
    if (send)
        StartSend(window);
    else
        StartReceive(window);
}

void TransferDirectoryTree(bool send)
{
    ctrlShiftHeld = 0;
    if (send)
        SendDirectoryTree();
    else
        ReceiveDirectoryTree();
}

void ViewOrExecuteSide(WindowHandle window, bool local, bool view)
{
    const FileSide side = local ? FileSide::Local : FileSide::Remote;
    if (view)
        ViewFile(window, side);
    else
        ExecuteFile(window, side);
}

void DirectoryInfoSide(WindowHandle window, bool local)
{
    ShowDirectoryInfo(window, local ? FileSide::Local : FileSide::Remote);
}

void ShowAssociations(WindowHandle owner) { ShowAssociationsDialog(owner); }

ReplyClass TransferOneFile(bool send, const std::string &name, unsigned number, unsigned count, bool prompt)
{
    const std::string cut = name.substr(0, kSeriesNameBuffer - 1);
    return send ? SendOneFile(cut, number, count, prompt) : ReceiveOneFile(cut, number, count, prompt);
}

bool AbortWorker() { return AbortTransferWorker(); }
bool StopWorkerAndWait(int timeoutMs) { return !AbortTransferWorker() || WaitForTransferWorker(timeoutMs); }
void SetSeriesRefreshHook(std::function<void()> hook) { SetRemoteRefreshHook(std::move(hook)); }
