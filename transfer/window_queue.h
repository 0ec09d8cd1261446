#pragma once
// The window's transfer queue. With more than one parallel transfer chosen,
// the files of a selection, a drop or a directory tree become entries of one
// queue whose own connections move them, while the window's session stays
// free for browsing, listings and commands; a transfer started while the
// queue runs joins it. The question over a file that is there already is
// asked once per entry as it is queued, "for the rest of the queue" holding
// for every later entry of the queue.
//
// One progress window shows the queue: files and bytes with rate and time
// left, a line per connection, Cancel (every connection's transfer aborted,
// its session left sound), the failed files with Retry. The summary, the
// refreshed lists and the completion sound come once, when the queue ends.
// GUI thread only.
#include "engine/transfer_direction.h"
#include "platform/ui/window.h"
#include "remote/remote_session.h"
#include "transfer/transfer_queue.h"

#include <string>
#include <vector>

// Whether a transfer started now in the window goes to the queue: more than
// one parallel transfer, a session whose directory is known by its path,
// and no option that wants the series (unique names, the name prompt).
bool WindowQueueWanted(const RemoteSession &remote);
// The selected files of the source side's file list (or, for a send, the
// files named by full path) queued; false when there was nothing to queue
// from, and the series should take the transfer.
bool QueueSelectedFiles(RemoteSession &remote, TransferDirection direction,
                        const std::vector<std::string> *paths = nullptr);
// The selected directories of the source side's directory list queued as
// whole trees; false when none was selected.
bool QueueSelectedTrees(RemoteSession &remote, TransferDirection direction);
// Whether the queue has work left (its end not yet reported).
bool WindowQueueRunning();
// Cancels the queue, waits for its connections at most timeoutMs (events
// served) and lets it go, progress window included. True when it ended.
bool EndWindowQueue(int timeoutMs);

// Tests: the queue (null when none) and its progress window (null when shut).
TransferQueue *WindowQueueForTesting();
WindowHandle QueueDialogForTesting();
// The progress window's figures as text, made from a queue's progress.
std::string QueueOverallText(const QueueProgress &progress, bool rateInBytes);
std::string QueueConnectionText(size_t index, const QueueConnectionShown &connection, uint64_t bytesPerSecond,
                                bool rateInBytes);
