#pragma once
// Series of single-file transfers: every selected local file sent, or every
// selected remote file received, one after the other, each with its message,
// optional name prompt and transfer-log line. A series started from the main
// window runs on a worker thread when it can, else on the GUI thread.
//
// The worker never touches a widget itself: list boxes, prompts and the main
// window are reached through CallOnGuiThread, which waits for the GUI thread
// to run the call (the GUI thread never waits for the worker).
#include "dialogs/overwrite_prompt.h"
#include "engine/session_extensions.h"
#include "engine/session.h"
#include "remote/remote_session.h"
#include "platform/ui/window.h"
#include "resources/help_topics.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// Topics of the name prompts.
inline constexpr int kLocalNameHelpTopic = kHelpLocalFileName;
inline constexpr int kRemoteNameHelpTopic = kHelpRemoteFileName;
// At most this many selected entries make one series.
inline constexpr size_t kSeriesSelectionMax = 1024;
// Room for the name given to the other side, its terminator included.
inline constexpr size_t kSeriesNameBuffer = 144;

// Set by the main window when Ctrl or Shift was held as a send or receive
// started: the series then asks for names exactly when promptForNames says not to.
extern int ctrlShiftHeld;

// Start a series of the selected files of window's lists; nothing while a
// transfer is busy. With more than one parallel transfer the files join the
// window's queue instead (transfer/window_queue.h). With worker threads allowed it runs on a new worker. The
// last worker, aborted or not, is waited for first (a few seconds at most,
// events served); a series it does not make way for is not started.
void StartSend(RemoteSession &remote, WindowHandle window);
void StartReceive(RemoteSession &remote, WindowHandle window);
// The send series over files named by full path (dropped from another
// program), whatever directory the local side shows.
void StartSendPaths(RemoteSession &remote, WindowHandle window, std::vector<std::string> paths);

// The series themselves, on the calling thread. Both return 0 and leave the
// transfer-busy flag cleared. The caller has set it.
// paths: these files, by full path, instead of the local list's selection.
int SendSelectedFiles(RemoteSession &remote, WindowHandle window, const std::vector<std::string> *paths = nullptr);
int ReceiveSelectedFiles(RemoteSession &remote, WindowHandle window);

// One file; number of count is shown in the message ("0 of 0" for a file
// outside a series). The class of the transfer; 2 also for a prompt the user
// cancelled, 0 when the transfer could not start. listed: the remote file's
// facts from a listing fetched in this series, when there is one.
//
// In the window (not on the command line) a file that is there already, here
// for a receive or in the window's remote file list for a send, is asked
// about first (dialogs/overwrite_prompt.h): Overwrite; Resume, offered for a
// binary transfer with resumeTransfers on, a server that lists REST STREAM
// and SIZE, and a file there shorter than the one coming (a send also without
// sendUnique); Skip (Enter), which gives 2; Rename, which asks for another
// name and offers the first free "NAME (n)"; Cancel, which transfers nothing
// and gives 0, so the series ends. An answer given "for the rest of this
// series" stands for the later files of the series: Resume only for those
// that can be resumed, Rename as their first free name, unasked.
// A file numbered 0 or 1 begins a new series, unless a TreeSeries is open.
// listedSizes: the sizes the remote list showed as the series began, by name;
// without them the list is read for this file.
using ListedSizes = std::unordered_map<std::string, int64_t>;
ReplyClass SendOneFile(RemoteSession &remote, const std::string &localPath, unsigned number, unsigned count, bool prompt,
                       const ListedSizes *listedSizes = nullptr);
ReplyClass ReceiveOneFile(RemoteSession &remote, const std::string &remoteName, unsigned number, unsigned count, bool prompt,
                          const RemoteFileFacts *listed = nullptr);

// One side's view of a transfer's target: whether a name is taken there (and
// by what), and whether the transfer could go on from what is there.
struct TargetSide {
    bool onServer = false;
    int helpTopic = 0;
    std::function<std::optional<FileSizeAndTime>(const std::string &)> existing;
    std::function<bool(const FileSizeAndTime &there)> mayResume;
    FileSizeAndTime coming;
    bool inQueue = false; // the answer may hold for the rest of a queue, not a series
};
enum class TargetPlan { Write, Resume, Skip, Cancel };
// The answers that hold beyond the file they were given for: "for the rest"
// and a Cancel. A series keeps its own; a queue keeps one for its life.
struct TransferAnswers {
    std::optional<OverwriteChoice> forTheRest;
    bool cancelled = false;
};
// Whether the target name is free, and if not, what the user (or an answer
// given for the rest) says to do; name changes with a Rename.
TargetPlan PlanTarget(const TargetSide &side, std::string &name, TransferAnswers &answers);
// A local file's size and time; nothing when there is no file by that path.
std::optional<FileSizeAndTime> LocalFileFacts(const std::string &path);
// A list's size (0: not known) as facts.
FileSizeAndTime ListedFacts(int64_t listedSize);
// The selected entries of one of the window's file lists: names, and the
// sizes the list shows (0: not known).
struct SelectedEntry {
    std::string name;
    int64_t size = 0; // the list's item data, which the progress dialog reads
};
std::vector<SelectedEntry> SelectedListEntries(WindowHandle list, bool local);
// Files named by full path (dropped from another program), with their sizes.
std::vector<SelectedEntry> PathListEntries(const std::vector<std::string> &paths);
// A name cut to what kSeriesNameBuffer holds.
std::string CutToNameBuffer(std::string name);
// Whether a transfer started now asks for the name on the other side.
bool NamePromptWanted();
// Whether the program's settings and the server let a binary transfer go on
// from what is there, whatever the file.
bool TransferMayResume(const RemoteSession &remote, TransferDirection direction);
// Whether a file goes in binary by the program's mode (automatic by its name).
bool BinaryByName(const std::string &name);
// The sizes the window's remote file list shows, by name (no round trip).
ListedSizes WindowRemoteListSizes();
// The remote side refreshed through the main window's hook.
void RequestWindowRemoteRefresh();

// A directory tree is one series: while the outermost of these lives, the
// answers "for the rest of this series" and a Cancel hold for the files of
// every directory. Only the thread running the tree makes one.
class TreeSeries {
public:
    TreeSeries();
    ~TreeSeries();
    TreeSeries(const TreeSeries &) = delete;
    TreeSeries &operator=(const TreeSeries &) = delete;
};
// Whether the question over a file that is there already was answered
// Cancel in the series that runs (or last ran) on this thread's watch.
bool SeriesCancelled();

// How a send series asks the main window to refresh the remote side (command
// 944) once at least one file went; the series waits until it has run. The
// main window installs it; the hook runs on the GUI thread.
void SetRemoteRefreshHook(std::function<void()> hook);

// How the transfers bring the main window's buttons up to date after the busy
// state changed: the main window installs it; GUI thread only.
void SetButtonStatesHook(std::function<void()> hook);
void RefreshButtonStates();

// 1: a series runs on a worker thread; 0: on the calling thread (tests).
extern int useWorkerThreads;

// Whether a worker runs a series now.
bool IsTransferWorkerRunning();
// The abort and close paths: asks a running worker to stop (cancel flags set,
// its series ends at its next wait or file) and clears the transfer-busy flag
// at once, so the window is free again; the worker, when it ends, leaves the
// flag alone. The caller closes the sockets, which ends any wait. False when
// no worker ran.
bool AbortTransferWorker(Session &session);
// Processes the GUI thread's events until the worker has ended (at most
// timeoutMs) and joins it; true when it has. Only the GUI thread calls it.
bool WaitForTransferWorker(int timeoutMs);
// At exit, once the sockets are closed: stops a worker still running and
// waits for it as above. False, said in the log, when it has not ended; the
// process must then end without destroying the records the worker uses.
bool EndTransferWorkerForExit(Session &session, int timeoutMs);

// Tests: the next worker cannot be started, as when the system refuses a thread.
void FailNextWorkerStartForTesting();
