#pragma once
// The few steps of the main window's commands that take more than one call
// into the listings and the transfer series.
#include "engine/session.h"
#include "engine/transfer_direction.h"
#include "platform/ui/window.h"

#include <functional>
#include <string>

// Local side.
// The name of a file list entry; local names as the disk has them.
std::string LocalEntryName(WindowHandle list, int index);
std::string RemoteEntryName(WindowHandle list, int index);

// Remote side.
// "LIST" or "NLST" into the listing file, shown in the viewer on success.
void ShowRawListingInViewer(const std::string &command);

// Transfers, view and execute.
void StartSeries(WindowHandle window, TransferDirection direction, bool ctrlShiftHeld);
void TransferDirectoryTree(TransferDirection direction);
// One file outside a series; number of count as the message shows it.
ReplyClass TransferOneFile(TransferDirection direction, const std::string &name, unsigned number, unsigned count, bool prompt);
// Asks a running worker to stop and waits (at most timeoutMs, serving what it
// asks of this thread) until it has ended, so that the control connection is
// free for this thread's QUIT. False when it is still running.
bool StopWorkerAndWait(int timeoutMs);
