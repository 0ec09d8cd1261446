#pragma once
// What the main window's commands reach of the listings, the remote commands
// and the transfer series: the commands see the main window's control
// handles and Side, these see the listings' FileSide and the control socket.
#include "engine/session_state.h"
#include "engine/transfer_direction.h"
#include "platform/ui/window.h"

#include <functional>
#include <string>

// Local side.
void ShowLocalSide(WindowHandle window);
// The name of a file list entry; local names as the disk has them.
std::string LocalEntryName(WindowHandle list, int index);
std::string RemoteEntryName(WindowHandle list, int index);

// Remote side. Show empties the remote lists while not connected.
void ShowRemoteSide(WindowHandle dirList, WindowHandle fileList);
void RefreshRemoteSide();
void FlushRemoteListings();
void ReparseRemoteListing();
std::string RemoteDirectoryNow();
ReplyClass RemoteChangeDirectory(const std::string &dir);
ReplyClass RemotePrintDirectory();
ReplyClass RemoteMakeDirectory(const std::string &name);
ReplyClass RemoteRemoveDirectory(const std::string &name);
ReplyClass RemoteDeleteFile(const std::string &name);
ReplyClass RemoteRawCommand(const std::string &command);
// "LIST" or "NLST" into the listing file, shown in the viewer on success.
void ShowRawListingInViewer(const std::string &command);

// Transfers, view and execute.
void StartSeries(WindowHandle window, TransferDirection direction, bool ctrlShiftHeld);
void TransferDirectoryTree(TransferDirection direction);
void ViewOrExecuteSide(WindowHandle window, bool local, bool view);
void DirectoryInfoSide(WindowHandle window, bool local);
void ShowAssociations(WindowHandle owner);
// One file outside a series; number of count as the message shows it.
ReplyClass TransferOneFile(TransferDirection direction, const std::string &name, unsigned number, unsigned count, bool prompt);
// Asks a running worker to stop; false when none ran.
bool AbortWorker();
// Asks a running worker to stop and waits (at most timeoutMs, serving what it
// asks of this thread) until it has ended, so that the control connection is
// free for this thread's QUIT. False when it is still running.
bool StopWorkerAndWait(int timeoutMs);
// How a send series asks the main window to refresh the remote side.
void SetSeriesRefreshHook(std::function<void()> hook);
