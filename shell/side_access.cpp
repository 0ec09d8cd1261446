/*
 * Turns requests from the window into calls on its local or remote side. The transfer calls all
 * work on WindowRemote(), and a TransferDirection picks the sending or the receiving function. The
 * series and tree starters also set the shared ctrlShiftHeld before they hand over.
 */
#include "shell/window_session.h"
#include "shell/side_access.h"

#include "config/settings.h"
#include "engine/remote_commands.h"
#include "transfer/directory_tree.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
#include "platform/process_start.h"
#include "transfer/transfer_series.h"
#include "transfer/view_execute.h"

#include <vector>

// A null list gives an empty name instead of reaching the listing code.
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

void ShowRawListingInViewer(const std::string &command)
{
    Session *ftp = WindowRemote().Ftp();
    // The session test must come first, as ftp is dereferenced next. Any reply other than
    // ReplyCompletion leaves the viewer unstarted.
    if (!ftp || ReceiveListing(*ftp, command) != ReplyCompletion)
        return;
    // The viewer's words as View takes them: a quoted path with blanks is one word.
    StartProgramOnFile(SplitCommandWords(programSettings.viewer), windowSession.listingFile);
}

void StartSeries(WindowHandle window, TransferDirection direction, bool ctrlShift)
{
    ctrlShiftHeld = ctrlShift ? 1 : 0;
    if (direction == TransferDirection::Send)
        StartSend(WindowRemote(), window);
    else
        StartReceive(WindowRemote(), window);
}

void TransferDirectoryTree(TransferDirection direction)
{
    // Cleared because the flag outlives a call: a value left by StartSeries would otherwise still
    // be set here.
    ctrlShiftHeld = 0;
    if (direction == TransferDirection::Send)
        SendDirectoryTree(WindowRemote());
    else
        ReceiveDirectoryTree(WindowRemote());
}

ReplyClass TransferOneFile(TransferDirection direction, const std::string &name, unsigned number, unsigned count, bool prompt)
{
    // Keeps at most kSeriesNameBuffer - 1 characters; shorter names pass unchanged.
    const std::string cut = name.substr(0, kSeriesNameBuffer - 1);
    return direction == TransferDirection::Send ? SendOneFile(WindowRemote(), cut, number, count, prompt)
                                                : ReceiveOneFile(WindowRemote(), cut, number, count, prompt);
}

// Waits only when AbortTransferWorker returns true; otherwise the result is true at once.
bool StopWorkerAndWait(int timeoutMs) { return !AbortTransferWorker(windowSession) || WaitForTransferWorker(timeoutMs); }
