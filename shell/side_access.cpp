#include "shell/side_access.h"

#include "config/settings.h"
#include "engine/control.h"
#include "listing/local_listing.h"
#include "shell/dialog_helpers.h"

// The remote commands, the remote listing and the transfer series are built
// alongside; each part comes alive here as it arrives.
#if __has_include("engine/remote_commands.h") && __has_include("listing/remote_listing.h")
#include "engine/remote_commands.h"
#include "listing/remote_listing.h"
#define TESSIV_HAVE_REMOTE 1
#else
#define TESSIV_HAVE_REMOTE 0
#endif
#if __has_include("transfer/transfer_series.h") && __has_include("transfer/view_execute.h") && \
    __has_include("listing/directory_tree.h") && __has_include("platform/process_start.h")
#include "listing/directory_tree.h"
#include "platform/process_start.h"
#include "transfer/transfer_series.h"
#include "transfer/view_execute.h"
#define TESSIV_HAVE_SERIES 1
#else
#define TESSIV_HAVE_SERIES 0
#endif

#include <chrono>
#include <sstream>
#include <thread>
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

#if TESSIV_HAVE_REMOTE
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
#else
void ShowRemoteSide(WindowHandle dirList, WindowHandle fileList)
{
    if (sessionState.connected)
        return;
    for (WindowHandle list : {dirList, fileList})
        if (list)
            ClearItems(list);
}
void RefreshRemoteSide() {}
void FlushRemoteListings() {}
void ReparseRemoteListing() {}
std::string RemoteDirectoryNow() { return {}; }
ReplyClass RemoteChangeDirectory(const std::string &) { return ReplyNone; }
ReplyClass RemotePrintDirectory() { return ReplyNone; }
ReplyClass RemoteMakeDirectory(const std::string &) { return ReplyNone; }
ReplyClass RemoteRemoveDirectory(const std::string &) { return ReplyNone; }
ReplyClass RemoteDeleteFile(const std::string &) { return ReplyNone; }
ReplyClass RemoteRawCommand(const std::string &) { return ReplyNone; }
#endif

#if TESSIV_HAVE_SERIES
void ShowRawListingInViewer(const std::string &command)
{
#if TESSIV_HAVE_REMOTE
    if (ReceiveListing(sessionState.controlSocket, command) != ReplyCompletion)
        return;
    std::vector<std::string> words;
    std::istringstream viewer(programSettings.viewer);
    for (std::string word; viewer >> word;)
        words.push_back(word);
    StartProgramOnFile(std::move(words), listingFile);
#else
    (void)command;
#endif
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
bool StopWorkerAndWait(int timeoutMs)
{
    if (!AbortTransferWorker())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (IsTransferWorkerRunning()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Each wait of the worker ends on the cancel flag, but its next reply
        // read clears the flag: it is set again until the worker has ended.
        sessionState.cancelled = 1;
        sessionState.stopRequested = 1;
        ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WaitForTransferWorker(0);
}
void WaitForWorkerSeries()
{
    while (IsTransferWorkerRunning() && IsTransferBusy()) {
        ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
void SetSeriesRefreshHook(std::function<void()> hook) { SetRemoteRefreshHook(std::move(hook)); }
#else
void ShowRawListingInViewer(const std::string &) {}
void StartSeries(WindowHandle, bool, bool) {}
void TransferDirectoryTree(bool) {}
void ViewOrExecuteSide(WindowHandle, bool, bool) {}
void DirectoryInfoSide(WindowHandle, bool) {}
void ShowAssociations(WindowHandle) {}
ReplyClass TransferOneFile(bool, const std::string &, unsigned, unsigned, bool) { return ReplyNone; }
bool AbortWorker() { return false; }
bool StopWorkerAndWait(int) { return true; }
void WaitForWorkerSeries() {}
void SetSeriesRefreshHook(std::function<void()>) {}
#endif
