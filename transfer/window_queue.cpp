/*
 * Runs the main window's selected files and directory trees through one TransferQueue and shows
 * its progress in a modeless dialog. QueueSelectedFiles and QueueSelectedTrees build entries, let
 * AskOverTargets settle targets that exist already, and pass the rest to Enqueue, which starts a
 * queue or adds to the running one. The dialog's timer then calls RefreshQueueDialog, which
 * redraws the figures and passes a finished queue to ReportEnd. All of this shares the one static
 * state, whose queue object stays after its end so that failed files can be retried.
 * EndWindowQueue must succeed before the RemoteSession last used goes away, because state keeps a
 * plain pointer to it.
 */
#include "transfer/window_queue.h"

#include "config/settings.h"
#include "dialogs/dialog_helpers.h"
#include "engine/data_transfer.h"
#include "engine/session.h"
#include "listing/local_listing.h"
#include "listing/local_names.h"
#include "log/message_log.h"
#include "platform/system_dirs.h"
#include "platform/ui/controls_extra.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modeless.h"
#include "resources/control_ids.h"
#include "resources/dialogs.h"
#include "resources/queue_dialog.h"
#include "transfer/directory_tree.h"
#include "transfer/progress_text.h"
#include "transfer/queue_plan.h"
#include "transfer/transfer_progress.h"
#include "transfer/transfer_series.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kRefreshMs = 250;
// Bounds only the rows in the list box: with 1500 failures the list holds 1000 rows, while the
// label still says 1500.
constexpr size_t kFailedShownMax = 1000;

// What the window knows of its queue; GUI thread only.
struct WindowQueueState {
    std::unique_ptr<TransferQueue> queue;
    // A copy taken when the queue is made, so a later change of the window's profile does not
    // alter what MayQueueFor compares against.
    SessionProfile profile;           // what the queue's connections log on with
    // Not owned. Set by each Enqueue and cleared by EndWindowQueue.
    RemoteSession *remote = nullptr;  // the window's, whose lists are refreshed at the end
    TransferAnswers answers;          // "for the rest of the queue"
    WindowHandle dialog = nullptr;
    // Not the same as the queue's own finished flag: between the queue finishing and ReportEnd
    // getting through, this is still false and the queue counts as running.
    bool ended = true;                // its end was reported (or there is none)
    // These cover the whole life of the queue, not one transfer; both can be true when sends and
    // receives were added to the same queue.
    bool anySent = false, anyReceived = false;
    // Each connection's file and bytes at the last refresh, for its rate.
    struct Seen {
        std::string file;
        uint64_t bytes = 0;
        uint64_t rate = 0;
    };
    // Indexed by connection, in step with QueueProgress::connections.
    std::vector<Seen> seen;
    std::chrono::steady_clock::time_point seenAt;
    // How many failures the list box was last filled for. The largest size_t is a count that
    // cannot occur, so it forces a refill at the next refresh.
    size_t failedShown = static_cast<size_t>(-1);
};
WindowQueueState state;

// Only these four settings decide. Profiles that differ elsewhere share a queue, which goes on
// logging on with the profile it was made with.
bool SameServer(const SessionProfile &a, const SessionProfile &b)
{
    return a.protocol == b.protocol && a.host == b.host && a.port == b.port && a.userId == b.userId;
}

// Null when there is no main window, so callers must be ready for a null handle.
WindowHandle Control(int id) { return mainWindow ? GetControl(mainWindow, id) : nullptr; }

// Whether a transfer may be queued now: a queue to another server that
// still runs keeps it out. A new queue forgets the last one's answers.
bool MayQueueFor(const RemoteSession &remote)
{
    // The session must have a profile here; WindowQueueWanted checks that, so ask it first.
    const SessionProfile &profile = *remote.State().profile;
    if (state.queue && !state.ended) {
        if (SameServer(state.profile, profile))
            return true;
        ShowMessageBox(kWindowLabel,
                       "The queue to " + state.profile.host + " is still running. Wait for it, or cancel it, first.",
                       MessageButtons::Ok, MessageIcon::None);
        return false;
    }
    // Reached only when no queue is running. Transfers added to a running queue keep the answers
    // given so far.
    state.answers = {};
    return true;
}

// The question over a file that is there already, once per entry, as a
// series asks it: Skip leaves the entry out, Rename changes its target
// name, Resume marks it, Cancel leaves out this entry and the rest of this
// transfer. serverHas: what the server holds by full path, for sends.
void AskOverTargets(RemoteSession &remote, std::vector<QueueEntry> &entries, const ListedSizes &serverHas)
{
    // A cancel holds for one transfer only, while the other remembered answers stay for the rest
    // of the queue.
    state.answers.cancelled = false;
    std::vector<QueueEntry> kept;
    kept.reserve(entries.size());
    for (QueueEntry &e : entries) {
        if (state.answers.cancelled)
            break;
        // Directories pass without a question, since one that exists already is no conflict.
        if (e.directory) {
            kept.push_back(std::move(e));
            continue;
        }
        const bool sending = e.direction == TransferDirection::Send;
        // A reference into the entry, so the assignment after the switch changes the entry itself.
        // The target is the remote path for a send and the local path for a receive.
        std::string &target = sending ? e.remotePath : e.localPath;
        auto [dir, name] = SplitPath(target);
        TargetSide side;
        side.onServer = sending;
        side.inQueue = true;
        side.helpTopic = sending ? kRemoteNameHelpTopic : kLocalNameHelpTopic;
        if (sending) {
            side.coming = LocalFileFacts(e.localPath).value_or(FileSizeAndTime{});
            // Takes a bare name, because a new name offered for the file has to be checked in the
            // same target directory. It answers from the listing gathered earlier and sends
            // nothing to the server.
            side.existing = [&](const std::string &n) -> std::optional<FileSizeAndTime> {
                const auto found = serverHas.find(JoinedPath(dir, n));
                return found == serverHas.end() ? std::nullopt : std::optional(ListedFacts(found->second));
            };
        } else {
            // A size of 0 counts only if a listing stated it. Without factsKnown it means
            // "unknown", and an unknown size also rules out Resume below.
            side.coming.size = e.size > 0 || e.factsKnown ? std::optional(e.size) : std::nullopt;
            side.coming.modified = e.modified;
            side.existing = [&](const std::string &n) { return LocalFileFacts(JoinedPath(dir, n)); };
        }
        // Resume needs a type 'I' transfer, where byte counts on both sides correspond, and a
        // target that is a shorter, non-empty part. With 1000 bytes coming, 400 there may be
        // resumed; 0 or 1000 there may not.
        side.mayResume = [&](const FileSizeAndTime &there) {
            return e.type == 'I' && TransferMayResume(remote, e.direction) && there.size &&
                   *there.size > 0 && side.coming.size && *there.size < *side.coming.size;
        };
        // PlanTarget gets name itself and may change it, so the target is joined again from dir
        // and name afterwards. The continue statements below go on with the for loop and so drop
        // the entry.
        switch (PlanTarget(side, name, state.answers)) {
        case TargetPlan::Skip:
            LogFormatted("%s skipped: it is %s already", name.c_str(), sending ? "on the server" : "here");
            continue;
        case TargetPlan::Cancel: LogFormatted("cancelled"); continue;
        case TargetPlan::Resume: e.resume = true; break;
        case TargetPlan::Write: break;
        }
        target = JoinedPath(dir, name);
        kept.push_back(std::move(e));
    }
    // Needed after a cancel too: entries accepted before it still go into the queue, and those
    // left in the old vector may be moved from.
    entries = std::move(kept);
}

void RefreshQueueDialog();
intptr_t QueueDialogProc(WindowHandle dialog, const Message &message);

void OpenQueueDialog()
{
    if (state.dialog)
        return;
    if (const DialogTemplate *tmpl = FindDialogTemplate("DLG_QUEUE"))
        state.dialog = CreateModelessDialog(*tmpl, mainWindow, QueueDialogProc);
}

// Does nothing when no dialog is open. The handle is forgotten before the window is destroyed, so
// code that runs during the destruction finds no dialog to draw in.
void CloseQueueDialog()
{
    if (!state.dialog)
        return;
    WindowHandle dialog = state.dialog;
    state.dialog = nullptr;
    KillTimer(dialog, queuedlg::kTimer);
    DestroyModelessDialog(dialog);
}

// The entries go into the running queue, or into a new one.
void Enqueue(RemoteSession &remote, std::vector<QueueEntry> entries)
{
    // Only files count. A plan that holds nothing but directories, or one whose files were all
    // skipped, neither starts a queue nor joins one.
    size_t files = 0;
    for (const QueueEntry &e : entries)
        files += e.directory ? 0 : 1;
    if (files == 0)
        return;
    // An ended queue is replaced, and with it go its failed entries and the chance to retry them.
    // The dialog is closed first because it shows the old queue; OpenQueueDialog below makes a
    // fresh one.
    if (!state.queue || state.ended) {
        CloseQueueDialog();
        state.queue.reset();
        state.profile = *remote.State().profile;
        QueueOptions options;
        // Keeps the setting within 1 and kMaxParallelTransfers, so a setting of 0 still gives one
        // connection.
        options.connections = std::clamp(programSettings.parallelTransfers, 1u, kMaxParallelTransfers);
        options.logTransfers = programSettings.logTransfers;
        state.queue = std::make_unique<TransferQueue>(state.profile, options);
        state.ended = false;
        state.anySent = state.anyReceived = false;
        state.seen.clear();
        state.failedShown = static_cast<size_t>(-1);
        LogFormatted("A queue of %u connections to %s", options.connections, state.profile.host.c_str());
    }
    state.remote = &remote;
    // One call holds one direction, so the first entry speaks for all. front() is valid because at
    // least one file was counted above.
    const bool sending = entries.front().direction == TransferDirection::Send;
    (sending ? state.anySent : state.anyReceived) = true;
    LogFormatted("%zu file%s %s the queue", files, files == 1 ? "" : "s", sending ? "to send join" : "to receive join");
    state.queue->Add(std::move(entries));
    state.queue->Start();
    OpenQueueDialog();
    RefreshQueueDialog();
}

// The queue's end, reported once: the summary, the lists, the sound. It
// waits while the window's own session is in a command, so that nothing
// runs on that session from inside another of its waits.
void ReportEnd(const QueueProgress &p)
{
    // ended stays false on this return, so the next timer tick tries again.
    if (state.remote && state.remote->State().commandDepth.load() > 0)
        return;
    // Set before the lists are refreshed and the sound is played, so that a refresh arriving
    // meanwhile does not report the same end twice.
    state.ended = true;
    const uint32_t ms = static_cast<uint32_t>(p.seconds * 1000);
    LogFormatted("Queue %s: %zu of %zu files went through, %s in %s (%s)%s",
                 state.queue->Cancelled() ? "cancelled" : "ended", p.filesDone, p.files,
                 FormatSize(p.bytesDone).c_str(), FormatDuration(static_cast<uint64_t>(p.seconds)).c_str(),
                 FormatRate(p.bytesDone, ms, programSettings.rateInBytes).c_str(),
                 p.filesFailed ? (", " + std::to_string(p.filesFailed) + " failed").c_str() : "");
    // Skipped files never entered the queue, so they do not spoil a full success; one failed file
    // or a cancel does.
    const bool all = p.filesDone == p.files && !state.queue->Cancelled();
    if (programSettings.soundsOn)
        PlayEventSound(all ? EventSound::Complete : EventSound::Error);
    if (state.anyReceived && mainWindow)
        ShowLocalDirectory(mainWindow);
    if (state.anySent && programSettings.autoUpdateRemote && state.remote && state.remote->Connected())
        RequestWindowRemoteRefresh();
    // After a full success there is nothing left to act on and the dialog goes. Otherwise it stays
    // open for the failed list and Retry, and the button is renamed because QueueDialogProc now
    // closes the dialog with it.
    if (all) {
        CloseQueueDialog();
    } else if (state.dialog) {
        SetControlText(GetControl(state.dialog, kIdCancelButton), "Close");
    }
}

// Needs a queue; RefreshQueueDialog returns early without one. The Retry button is updated on
// every call, the list only when the number of failures has changed, which spares refilling it
// four times a second.
void ShowFailed(WindowHandle dialog)
{
    const std::vector<QueueEntryStatus> failed = state.queue->FailedEntries();
    // A cancelled queue goes on with Retry too.
    EnableControl(GetControl(dialog, queuedlg::kRetry), state.ended && (!failed.empty() || state.queue->Cancelled()));
    if (failed.size() == state.failedShown)
        return;
    state.failedShown = failed.size();
    WindowHandle list = GetControl(dialog, queuedlg::kFailed);
    ClearItems(list);
    for (size_t i = 0; i < failed.size() && i < kFailedShownMax; ++i) {
        const QueueEntry &e = failed[i].entry;
        AddItem(list, (e.direction == TransferDirection::Send ? e.localPath : e.remotePath) + ": " + failed[i].reason);
    }
    SetControlText(GetControl(dialog, queuedlg::kFailedLabel),
                   failed.empty() ? std::string("Failed: none") : "Failed: " + std::to_string(failed.size()));
}

void RefreshQueueDialog()
{
    if (!state.queue)
        return;
    // One snapshot serves the end report and the drawing, so the figures in both agree.
    const QueueProgress p = state.queue->Progress();
    if (p.finished && !state.ended)
        ReportEnd(p);
    // Read only after ReportEnd, which may have closed the dialog.
    if (WindowHandle dialog = state.dialog) {
        SetControlText(GetControl(dialog, queuedlg::kOverall), QueueOverallText(p, programSettings.rateInBytes));
        const auto now = std::chrono::steady_clock::now();
        // The time actually passed, not kRefreshMs: Enqueue and the buttons refresh as well,
        // between timer ticks.
        const double dt = std::chrono::duration<double>(now - state.seenAt).count();
        state.seen.resize(p.connections.size());
        WindowHandle list = GetControl(dialog, queuedlg::kConnections);
        ClearItems(list);
        for (size_t i = 0; i < p.connections.size(); ++i) {
            const QueueConnectionShown &c = p.connections[i];
            WindowQueueState::Seen &seen = state.seen[i];
            // Another file on this connection starts a new measurement; its rate stays 0, and so
            // unshown, until a later refresh. Below, the test that bytes did not shrink keeps the
            // unsigned subtraction from wrapping.
            if (c.file != seen.file) {
                seen = {c.file, 0, 0};
            } else if (dt > 0.05 && c.bytes >= seen.bytes) {
                // Smoothed over a few refreshes: a rate that jumps each quarter second says nothing.
                const auto now_rate = static_cast<uint64_t>(static_cast<double>(c.bytes - seen.bytes) / dt);
                // Three parts old rate to one part new: after 1000 bytes a second, a measured 2000
                // gives (3000 + 2000) / 4 = 1250. The first measurement is taken whole, so the
                // rate need not climb from 0.
                seen.rate = seen.rate == 0 ? now_rate : (seen.rate * 3 + now_rate) / 4;
            }
            seen.bytes = c.bytes;
            AddItem(list, QueueConnectionText(i, c, seen.rate, programSettings.rateInBytes));
        }
        state.seenAt = now;
        ShowFailed(dialog);
    }
}

intptr_t QueueDialogProc(WindowHandle dialog, const Message &message)
{
    switch (message.kind) {
    case MessageKind::Init:
        CenterDialog(dialog);
        // This timer drives the reporting as well as the drawing: without it, a queue that
        // finishes by itself would go unnoticed until another call refreshed the dialog.
        SetTimer(dialog, queuedlg::kTimer, kRefreshMs);
        EnableControl(GetControl(dialog, queuedlg::kRetry), false);
        return 0; // the keyboard focus stays in the main window
    case MessageKind::ControlColor:
        message.dc->brush = HandleDialogColor(dialog, message, *message.dc);
        return 1;
    case MessageKind::Timer:
        if (message.id == queuedlg::kTimer)
            RefreshQueueDialog();
        return 1;
    case MessageKind::Command:
        // The same queue object is started again. ended must be false before the refresh, so that
        // the new end is reported and Retry is disabled meanwhile; resetting failedShown makes the
        // list refill even if the number of failures is the same.
        if (message.id == queuedlg::kRetry && state.queue) {
            LogMessage("Queue: the failed files again");
            state.failedShown = static_cast<size_t>(-1);
            state.ended = false;
            SetControlText(GetControl(dialog, kIdCancelButton), "Cancel");
            state.queue->RetryFailed();
            state.queue->Start();
            RefreshQueueDialog();
            return 1;
        }
        if (message.id == kIdCancelButton) {
            // One button with two meanings. While the queue runs it cancels and the dialog stays
            // until the end is reported; after that it closes the dialog.
            if (state.queue && !state.ended) {
                LogMessage("Queue: cancelling");
                state.queue->Cancel();
                RefreshQueueDialog();
            } else {
                CloseQueueDialog();
            }
            return 1;
        }
        return 0;
    default: return 0;
    }
}

// Names only, without a path; empty when the list control is missing or nothing usable is
// selected. The parent entry ".." is left out, as sending it would take in the directory above.
std::vector<std::string> SelectedDirectories(TransferDirection direction)
{
    const bool sending = direction == TransferDirection::Send;
    std::vector<std::string> names;
    WindowHandle list = Control(sending ? kIdLocalDirList : kIdRemoteDirList);
    if (!list)
        return names;
    for (const int index : GetSelectedItems(list, kTreeSelectionMax)) {
        const std::string name = GetItemText(list, index);
        if (name.empty() || name == ".." || (sending && name.starts_with('[')))
            continue;
        if (!sending && !IsPlainDirectoryName(name)) {
            // A name from the server must not lead the local side out of the directory the user chose.
            LogFormatted("[E] unsafe directory name skipped: %s", name.c_str());
            continue;
        }
        names.push_back(name);
    }
    return names;
}

} // namespace

// Target paths are built on remoteDir, so a server directory that is empty or could not be read
// rules the queue out. So do unique names and name prompts, and a setting of one transfer at a
// time.
bool WindowQueueWanted(const RemoteSession &remote)
{
    const Session &session = remote.State();
    return programSettings.parallelTransfers > 1 && !commandLineMode && remote.Connected() && session.profile &&
           session.remoteDir != kUndecipherable && !session.remoteDir.empty() && !programSettings.sendUnique &&
           !programSettings.receiveUnique && !NamePromptWanted();
}

// False means only that there was nothing to send or receive. True means the request was dealt
// with, even if MayQueueFor refused it or every file was skipped. When paths is given, its files
// are used instead of the list selection.
bool QueueSelectedFiles(RemoteSession &remote, TransferDirection direction, const std::vector<std::string> *paths)
{
    const bool sending = direction == TransferDirection::Send;
    const std::vector<SelectedEntry> selected =
        paths ? PathListEntries(*paths) : SelectedListEntries(Control(sending ? kIdLocalFileList : kIdRemoteFileList), sending);
    if (selected.empty())
        return false;
    if (!MayQueueFor(remote))
        return true;
    Session &session = remote.State();
    const std::string here = CurrentDirectory();
    const std::string remoteDir = session.remoteDir;
    std::vector<QueueEntry> entries;
    ListedSizes serverHas;
    if (sending) {
        for (const auto &[name, size] : WindowRemoteListSizes())
            serverHas.emplace(JoinedPath(remoteDir, name), size);
        for (const SelectedEntry &s : selected) {
            QueueEntry e;
            e.direction = TransferDirection::Send;
            // Given paths are used as they stand, list names are joined to the current directory.
            // On the server only the last part counts: /home/u/a.txt sent to /pub becomes
            // /pub/a.txt.
            e.localPath = paths ? s.name : JoinedPath(here, s.name);
            e.remotePath = JoinedPath(remoteDir, CutToNameBuffer(LastPathPart(s.name)));
            // A negative size would turn into a huge unsigned number, so it becomes 0.
            e.size = s.size > 0 ? static_cast<uint64_t>(s.size) : 0;
            e.type = TransferTypeFor(e.localPath);
            entries.push_back(std::move(e));
        }
    } else {
        // One listing states the size and time of every file.
        const auto listed = remote.DirectoryFacts(selected.size() >= 3);
        for (const SelectedEntry &s : selected) {
            QueueEntry e;
            e.direction = TransferDirection::Receive;
            e.remotePath = JoinedPath(remoteDir, s.name);
            // The server chooses remote names; the safe form keeps them inside the current directory.
            e.localPath = JoinedPath(here, MakeLocalName(s.name, kSeriesNameBuffer, session.profile->hostType));
            e.size = s.size > 0 ? static_cast<uint64_t>(s.size) : 0;
            // A size from the listing replaces the one shown in the list box and marks the facts
            // as known, so that a stated 0 is told apart from an unknown size. Files without a
            // stated size keep the list's figure.
            if (const auto found = listed.find(s.name); found != listed.end() && found->second.size) {
                e.size = *found->second.size;
                e.modified = found->second.modified;
                e.factsKnown = true;
            }
            e.type = TransferTypeFor(s.name);
            entries.push_back(std::move(e));
        }
    }
    // The questions come before Enqueue, so nothing of this transfer starts until all of them are
    // answered.
    AskOverTargets(remote, entries, serverHas);
    Enqueue(remote, std::move(entries));
    return true;
}

// The return value means the same as for QueueSelectedFiles. The planning and listing run on the
// window's own session, and only the finished plan goes to the queue's connections.
bool QueueSelectedTrees(RemoteSession &remote, TransferDirection direction)
{
    const bool sending = direction == TransferDirection::Send;
    const std::vector<std::string> names = SelectedDirectories(direction);
    if (names.empty())
        return false;
    if (!MayQueueFor(remote))
        return true;
    Session &session = remote.State();
    const std::string here = CurrentDirectory();
    // A copy, not a reference: the walk below changes the server's directory, and this is the one
    // to return to.
    const std::string startRemote = session.remoteDir;
    QueuePlan plan;
    ListedSizes serverHas;
    if (sending) {
        std::set<fs::path> seen;
        for (const std::string &name : names)
            PlanLocalTree(fs::path(here) / name, JoinedPath(startRemote, name), seen, plan);
        // What the server holds already, from one listing of each directory that is there.
        for (const QueueEntry &e : plan.entries) {
            // A directory that cannot be entered adds nothing to serverHas, so files bound for it
            // are queued without a question. That is the usual case for a tree sent for the first
            // time.
            if (!e.directory || remote.ChangeDirectory(e.remotePath) != ReplyCompletion)
                continue;
            std::vector<RemoteEntry> listed;
            if (remote.List(listed) != ReplyCompletion)
                continue;
            for (const RemoteEntry &r : listed)
                if (r.kind != RemoteEntryKind::Directory)
                    serverHas.emplace(JoinedPath(e.remotePath, r.name), r.size ? static_cast<int64_t>(*r.size) : 0);
        }
    } else {
        std::set<std::string> seen;
        for (const std::string &name : names)
            PlanRemoteTree(remote, JoinedPath(startRemote, name), JoinedPath(here, name), seen, plan);
    }
    // The window's session walked the server's side: it goes back to the directory it shows.
    if (remote.ChangeDirectory(startRemote) == ReplyCompletion)
        remote.PrintDirectory();
    // Problems met while planning are logged but do not stop the transfer; whatever could be
    // planned is still queued.
    for (const std::string &problem : plan.problems)
        LogMessage(problem);
    // The type follows the source's name, before any renaming. It has to be set before
    // AskOverTargets, which offers Resume only for type 'I'.
    for (QueueEntry &e : plan.entries)
        if (!e.directory)
            e.type = TransferTypeFor(sending ? e.localPath : e.remotePath);
    AskOverTargets(remote, plan.entries, serverHas);
    Enqueue(remote, std::move(plan.entries));
    return true;
}

bool WindowQueueRunning() { return state.queue && !state.ended; }

// Closing the dialog first stops its timer, so the loop below cannot run into ReportEnd. On a
// timeout the queue object is kept, because its connections may still be using it; the caller gets
// false and may call again.
bool EndWindowQueue(int timeoutMs)
{
    CloseQueueDialog();
    if (!state.queue)
        return true;
    state.queue->Cancel();
    // The connections may be waiting on this thread (a prompt, a log line).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    // Each round waits briefly and then handles pending events, so connections that need this
    // thread can finish. The wait comes before the deadline test, so even a timeout of 0 gives the
    // queue one chance.
    while (!(ended = state.queue->Wait(10)) && std::chrono::steady_clock::now() < deadline)
        ProcessPendingEvents();
    if (!ended) {
        LogMessage("The queue's connections did not end.");
        return false;
    }
    state.queue.reset();
    state.ended = true;
    state.remote = nullptr;
    return true;
}

TransferQueue *WindowQueueForTesting() { return state.queue.get(); }

WindowHandle QueueDialogForTesting() { return state.dialog; }

// Two lines: the file counts, then the bytes with the total time once finished, or with the rate
// and an estimate while running.
std::string QueueOverallText(const QueueProgress &p, bool rateInBytes)
{
    std::string text = std::to_string(p.filesDone) + " of " + std::to_string(p.files) + " files";
    if (p.filesFailed)
        text += ", " + std::to_string(p.filesFailed) + " failed";
    // The cap of 4e9 stays below the uint32_t limit of about 4.29e9; converting a larger double
    // would be undefined.
    const uint32_t ms = static_cast<uint32_t>(std::min(p.seconds * 1000, 4e9));
    text += '\n';
    text += FormatSize(p.bytesDone);
    text += " of ";
    text += FormatSize(p.bytes);
    if (p.finished) {
        text += " in " + FormatDuration(static_cast<uint64_t>(p.seconds));
        return text;
    }
    text += ", " + FormatRate(p.bytesDone, ms, rateInBytes);
    // The estimate uses the average since the start. With 30 MB of 120 MB done in 10 seconds, that
    // is 3 MB a second, and the other 90 MB give 30 seconds left. The conditions avoid a division
    // by zero, an unsigned wrap and wild guesses in the first half second.
    if (p.bytesDone > 0 && p.bytes > p.bytesDone && p.seconds > 0.5) {
        const double perSecond = static_cast<double>(p.bytesDone) / p.seconds;
        text += ", " + FormatDuration(static_cast<uint64_t>(static_cast<double>(p.bytes - p.bytesDone) / perSecond)) +
                " left";
    }
    return text;
}

// Connections are numbered from 1 for the user. The total is left out when the size is 0, and the
// rate when none has been measured yet.
std::string QueueConnectionText(size_t index, const QueueConnectionShown &c, uint64_t bytesPerSecond, bool rateInBytes)
{
    std::string text = std::to_string(index + 1) + ": ";
    if (c.file.empty())
        return text + (c.open ? "waiting" : "not connected");
    text += c.file + "  " + FormatSize(c.bytes);
    if (c.size > 0)
        text += " of " + FormatSize(c.size);
    // Bytes per second are passed as that many bytes in 1000 ms, which lets FormatRate serve here
    // too.
    if (bytesPerSecond > 0)
        text += ", " + FormatRate(bytesPerSecond, 1000, rateInBytes);
    return text;
}
