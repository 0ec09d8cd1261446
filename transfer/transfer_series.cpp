#include "transfer/transfer_series.h"

#include "config/settings.h"
#include "config/settings_store.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "listing/local_listing.h"
#include "listing/local_names.h"
#include "listing/remote_listing.h"
#include "platform/sockets.h"
#include "log/message_log.h"
#include "dialogs/dialog_helpers.h"
#include "dialogs/overwrite_prompt.h"
#include "dialogs/prompts.h"
#include "transfer/directory_tree.h"
#include "transfer/transfer_progress.h"
#include "transfer/window_queue.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

int ctrlShiftHeld = 0;

int useWorkerThreads = 1;

namespace {

constexpr unsigned kFilesWorthAListing = 3;

std::function<void()> remoteRefreshHook;
std::function<void()> buttonStatesHook;
bool failNextWorkerStart = false;
// How long a new series waits for the last worker to end. An aborted one ends
// at its next wait slice; only a step outside the sockets can hold it longer.
constexpr int kLastWorkerWaitMs = 5000;

// The worker of the last series started on one. A worker that was aborted
// must no longer clear the busy flag, which by then may belong to a new
// series. It is never let go: the next series and the exit wait for it.
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> running;
    std::shared_ptr<std::atomic<bool>> abandoned;

    // The exit path has waited for the worker by now. One still running here
    // would go on into the destructors of the records it uses, and a join
    // could wait for ever on a GUI thread that no longer serves it: it gets
    // a short while, and if it has not ended the process ends at once.
    ~Worker()
    {
        if (!thread.joinable())
            return;
        if (running && running->load()) {
            if (abandoned)
                abandoned->store(true);
            for (int i = 0; i < 200 && running->load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (running->load()) {
                std::fputs("transfer worker still running at exit\n", stderr);
                std::fflush(nullptr);
                std::_Exit(EXIT_FAILURE);
            }
        }
        thread.join();
    }
};
Worker worker;
std::mutex workerLock; // guards `worker` against the GUI thread's own re-entrant calls

// Set on a worker thread: its own "abandoned" flag.
thread_local std::shared_ptr<std::atomic<bool>> thisWorkerAbandoned;

bool Abandoned() { return thisWorkerAbandoned && thisWorkerAbandoned->load(); }

void EndSeriesBusy(Session &session)
{
    if (!Abandoned())
        SetTransferBusy(session, 0);
}

WindowHandle ListOf(WindowHandle window, int id)
{
    WindowHandle list = nullptr;
    if (window)
        CallOnGuiThread([&] { list = GetControl(window, id); });
    return list;
}

// The selected entries' names and sizes, read in one turn of the GUI thread:
// a wait for it per file would hold each file up while the window repaints.
// The selection itself was always taken once, as the series starts.
std::vector<SelectedEntry> SelectedEntries(WindowHandle list, bool local)
{
    std::vector<SelectedEntry> entries;
    if (!list)
        return entries;
    CallOnGuiThread([&] {
        const int64_t kept = lastEntrySize;
        for (const int index : GetSelectedItems(list, kSeriesSelectionMax)) {
            SelectedEntry e;
            if (local)
                GetLocalEntryName(list, index, e.name);
            else
                GetEntryName(list, index, e.name);
            e.size = lastEntrySize;
            entries.push_back(std::move(e));
        }
        lastEntrySize = kept;
    });
    return entries;
}

// Files named by full path, with their sizes as the local list would show them.
std::vector<SelectedEntry> PathEntries(const std::vector<std::string> &paths)
{
    std::vector<SelectedEntry> entries;
    for (const std::string &path : paths) {
        if (entries.size() == kSeriesSelectionMax)
            break;
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        entries.push_back({path, error ? 0 : static_cast<int64_t>(size)});
    }
    return entries;
}

// What reading the entry on the GUI thread did for the progress dialog, in
// order with the dialog's opening and without a wait.
void NoteEntrySize(int64_t size)
{
    CallOnGuiThreadNoWait([size] { lastEntrySize = size; });
}

bool AskForName(int topic, std::string &answer, const char *format, const std::string &argument)
{
    int confirmed = 0;
    CallOnGuiThread([&] {
        helpTopic = topic;
        confirmed = PromptForText(&answer, format, argument.c_str());
    });
    return confirmed == 1;
}

bool AskForName(int topic, std::string &answer, const char *text)
{
    int confirmed = 0;
    CallOnGuiThread([&] {
        helpTopic = topic;
        confirmed = PromptForText(&answer, "%s", text);
    });
    return confirmed == 1;
}

void AddToLocalList(WindowHandle window, const std::string &name)
{
    if (WindowHandle list = ListOf(window, kIdLocalFileList))
        CallOnGuiThread([&] { AddItem(list, name); });
}

void RefreshLocalSide(WindowHandle window)
{
    if (window)
        CallOnGuiThread([&] { ShowLocalDirectory(window); });
}

void RequestRemoteRefresh()
{
    if (remoteRefreshHook)
        CallOnGuiThread(remoteRefreshHook);
}

void PlayCompleteSound()
{
    if (programSettings.soundsOn)
        PlayEventSound(EventSound::Complete);
}

bool PromptFlag() { return programSettings.promptForNames != (ctrlShiftHeld != 0); }

// The last path component: after the last "\", or after the last "/" when
// there is no "\".
std::string LastComponent(const std::string &path)
{
    size_t cut = path.rfind('\\');
    if (cut == std::string::npos)
        cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string CutName(std::string name)
{
    if (name.size() >= kSeriesNameBuffer)
        name.resize(kSeriesNameBuffer - 1);
    return name;
}

void RunOnWorker(const std::function<int(WindowHandle)> &series, WindowHandle window)
{
    bool started = false;
    {
        std::lock_guard<std::mutex> hold(workerLock);
        if (worker.thread.joinable())
            worker.thread.join(); // ended: StartSeries waited for it
        auto running = std::make_shared<std::atomic<bool>>(true);
        auto abandoned = std::make_shared<std::atomic<bool>>(false);
        if (!failNextWorkerStart) {
            try {
                worker.thread = std::thread([series, window, running, abandoned] {
                    thisWorkerAbandoned = abandoned;
                    // An abort ends whatever wait the worker is in, a reply
                    // the server may never send included; the sockets stay
                    // open for the GUI thread's QUIT.
                    SetThreadEventPump([] {
                        if (Abandoned())
                            CancelBlockingCall();
                        return false;
                    });
                    series(window);
                    running->store(false);
                });
                worker.running = running;
                worker.abandoned = abandoned;
                started = true;
            } catch (const std::system_error &) {
            }
        }
        failNextWorkerStart = false;
    }
    // The flag is set already; a series that cannot have its own thread runs here.
    if (!started) {
        LogMessage("[E] no worker thread, transfer runs here");
        series(window);
    }
}

// Never two series on the one session: the last worker, aborted or finishing
// its last steps, may still be running. It is waited for with the GUI
// thread's events served, since it may itself be waiting for this thread.
bool LastWorkerEnded()
{
    if (!IsTransferWorkerRunning() || WaitForTransferWorker(kLastWorkerWaitMs))
        return true;
    LogMessage("The last transfer has not ended yet; nothing started.");
    return false;
}

void StartSeries(Session &session, const std::function<int(WindowHandle)> &series, WindowHandle window)
{
    MarkListingsStale(session);
    if (!LastWorkerEnded()) {
        SetTransferBusy(session, 0); // the caller set it for this series
        return;
    }
    if (useWorkerThreads) {
        RunOnWorker(series, window);
    } else {
        series(window);
    }
}

// The sizes the window's remote file list shows, by name. The list is the
// last one of the current directory: reading it costs no round trip.
// With only set, just that name is looked for.
ListedSizes RemoteListSizes(const std::string *only = nullptr)
{
    ListedSizes sizes;
    CallOnGuiThread([&] {
        WindowHandle list = mainWindow ? GetControl(mainWindow, kIdRemoteFileList) : nullptr;
        if (!list)
            return;
        // The progress dialog reads the entry a send took from the local list.
        const int64_t kept = lastEntrySize;
        std::string entry;
        for (int i = 0, n = GetItemCount(list); i < n; ++i) {
            if (only && !GetItemText(list, i).starts_with(*only))
                continue;
            if (GetEntryName(list, i, entry) > 0 && (!only || entry == *only)) {
                sizes.emplace(entry, lastEntrySize);
                if (only)
                    break;
            }
        }
        lastEntrySize = kept;
    });
    return sizes;
}

// Whether a binary send may ask to resume at all, whatever the file.
bool SendMayResume(const RemoteSession &remote)
{
    return programSettings.resumeTransfers && remote.CanResume(TransferDirection::Send);
}

// A receive goes on from the file here by the same rules a send goes on
// from the server's copy by.
bool ReceiveMayResume(const RemoteSession &remote)
{
    return programSettings.resumeTransfers && remote.CanResume(TransferDirection::Receive);
}

bool Binary(const std::string &name)
{
    return programSettings.autoMode ? !IsAsciiExtension(name) : programSettings.transferMode != 'A';
}

// The answers of the question over an existing file that hold beyond the
// file they were given for. Only the thread running the series touches them.
TransferAnswers seriesAnswers;
int treeSeriesDepth = 0;

// The first file of a series (or a file outside one) starts with no answers
// given; a tree is one series across its directories.
void BeginFile(unsigned number)
{
    if (number <= 1 && treeSeriesDepth == 0)
        seriesAnswers = {};
}

// "NAME (1)", "NAME (2)", ... before the extension, which keeps the file's
// type for automatic mode and the viewers: the first that is not taken.
std::string FirstFreeName(const std::string &name, const TargetSide &side)
{
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos)
        dot = name.size();
    constexpr int kTries = 999;
    for (int n = 1; n <= kTries; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")" + name.substr(dot);
        std::string stem = name.substr(0, dot);
        if (stem.size() + suffix.size() >= kSeriesNameBuffer)
            stem.resize(kSeriesNameBuffer - 1 > suffix.size() ? kSeriesNameBuffer - 1 - suffix.size() : 0);
        const std::string candidate = CutName(stem + suffix);
        if (!side.existing(candidate))
            return candidate;
    }
    return name;
}

} // namespace

std::vector<SelectedEntry> SelectedListEntries(WindowHandle list, bool local) { return SelectedEntries(list, local); }

std::vector<SelectedEntry> PathListEntries(const std::vector<std::string> &paths) { return PathEntries(paths); }

std::string CutToNameBuffer(std::string name) { return CutName(std::move(name)); }

bool NamePromptWanted() { return PromptFlag(); }

bool TransferMayResume(const RemoteSession &remote, TransferDirection direction)
{
    return direction == TransferDirection::Send ? SendMayResume(remote) : ReceiveMayResume(remote);
}

bool BinaryByName(const std::string &name) { return Binary(name); }

ListedSizes WindowRemoteListSizes() { return RemoteListSizes(); }

void RequestWindowRemoteRefresh() { RequestRemoteRefresh(); }

// A rename changes name and is checked again: the new name may be taken too.
TargetPlan PlanTarget(const TargetSide &side, std::string &name, TransferAnswers &answers)
{
    // Each round either ends or follows a rename; a user who renames onto
    // taken names again and again is asked at most this often.
    constexpr int kRounds = 16;
    for (int round = 0; round < kRounds; ++round) {
        const std::optional<FileSizeAndTime> there = side.existing(name);
        if (!there)
            return TargetPlan::Write;
        const bool resumable = side.mayResume(*there);
        OverwriteChoice choice = OverwriteChoice::Cancel;
        bool prompt = true;
        const auto &rest = answers.forTheRest;
        // A file that cannot be resumed is asked about, whatever the rest was to do.
        if (rest && (*rest != OverwriteChoice::Resume || resumable)) {
            choice = *rest;
            prompt = false;
        } else {
            OverwriteQuestion question;
            question.name = name;
            question.onServer = side.onServer;
            question.there = *there;
            question.coming = side.coming;
            question.mayResume = resumable;
            question.helpTopic = side.helpTopic;
            question.inQueue = side.inQueue;
            const OverwriteAnswer answer = AskOverwrite(question);
            choice = answer.choice;
            if (answer.forTheRest && choice != OverwriteChoice::Cancel)
                answers.forTheRest = choice;
        }
        switch (choice) {
        case OverwriteChoice::Overwrite: return TargetPlan::Write;
        case OverwriteChoice::Resume: return resumable ? TargetPlan::Resume : TargetPlan::Write;
        case OverwriteChoice::Skip: return TargetPlan::Skip;
        case OverwriteChoice::Cancel: answers.cancelled = true; return TargetPlan::Cancel;
        case OverwriteChoice::Rename: break;
        }
        std::string renamed = FirstFreeName(name, side);
        if (prompt) {
            // Cancelling the name goes back to the question.
            if (!AskForName(side.helpTopic, renamed, "Enter a new name for %s:", name))
                continue;
            renamed = CutName(renamed);
            if (!IsPlainDirectoryName(renamed)) {
                LogFormatted("[E] not a file name here: %s", renamed.c_str());
                continue;
            }
        }
        name = renamed;
    }
    LogFormatted("%s skipped: no free name was given", name.c_str());
    return TargetPlan::Skip;
}

std::optional<FileSizeAndTime> LocalFileFacts(const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status))
        return std::nullopt;
    FileSizeAndTime facts;
    if (fs::is_regular_file(status)) {
        if (const uintmax_t size = fs::file_size(path, ec); !ec)
            facts.size = size;
        if (const auto when = fs::last_write_time(path, ec); !ec)
            facts.modified = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::file_clock::to_sys(when).time_since_epoch())
                                 .count();
    }
    return facts;
}

FileSizeAndTime ListedFacts(int64_t listedSize)
{
    FileSizeAndTime facts;
    // The list holds 0 where it knows no size.
    if (listedSize > 0)
        facts.size = static_cast<uint64_t>(listedSize);
    return facts;
}

ReplyClass SendOneFile(RemoteSession &remote, const std::string &localPath, unsigned number, unsigned count, bool prompt,
                       const ListedSizes *listedSizes)
{
    Session &session = remote.State();
    BeginFile(number);
    std::string remoteName = CutName(LastComponent(localPath));
    if (prompt) {
        if (!AskForName(kRemoteNameHelpTopic, remoteName, "Enter remote file name for %s:", localPath)) {
            LogFormatted("cancelled");
            return ReplyCompletion;
        }
        remoteName = CutName(remoteName);
    }
    // The type is taken once per file: a mode button pressed meanwhile
    // changes the next file, not the one in flight.
    const TransferType type = programSettings.transferMode;
    TargetPlan plan = TargetPlan::Write;
    // With a unique name the server never writes over its copy.
    if (!commandLineMode && !programSettings.sendUnique) {
        const ListedSizes own = listedSizes ? ListedSizes{} : RemoteListSizes(&remoteName);
        const ListedSizes &listed = listedSizes ? *listedSizes : own;
        const std::string firstName = remoteName;
        TargetSide side;
        side.onServer = true;
        side.helpTopic = kRemoteNameHelpTopic;
        side.coming = LocalFileFacts(localPath).value_or(FileSizeAndTime{});
        side.existing = [&](const std::string &name) -> std::optional<FileSizeAndTime> {
            // What the window's list shows: a series asks the server nothing extra per file.
            if (listedSizes) {
                const auto found = listed.find(name);
                return found == listed.end() ? std::nullopt : std::optional(ListedFacts(found->second));
            }
            const ListedSizes one = name == firstName ? own : RemoteListSizes(&name);
            const auto found = one.find(name);
            return found == one.end() ? std::nullopt : std::optional(ListedFacts(found->second));
        };
        // Nothing tells whether the server's bytes are this file's start:
        // that is the user's word, offered where a send that broke off would leave them.
        side.mayResume = [&](const FileSizeAndTime &there) {
            return Binary(localPath) && SendMayResume(remote) && there.size && side.coming.size &&
                   *there.size < *side.coming.size;
        };
        plan = PlanTarget(side, remoteName, seriesAnswers);
    }
    switch (plan) {
    case TargetPlan::Skip:
        LogFormatted("%s skipped: it is on the server already", remoteName.c_str());
        return ReplyCompletion;
    case TargetPlan::Cancel:
        // Nothing sent, and the series ends here.
        LogFormatted("cancelled");
        return ReplyNone;
    case TargetPlan::Write:
    case TargetPlan::Resume: break;
    }
    LogFormatted("sending %s as %s (%u of %u)", localPath.c_str(), remoteName.c_str(), number, count);
    FileTransferRequest how;
    how.type = type;
    how.resume = plan == TargetPlan::Resume;
    const ReplyClass result = remote.Send(localPath, remoteName, how);
    if (result == ReplyCompletion && programSettings.logTransfers)
        AppendTransferLog(session, TransferDirection::Send, localPath, session.profile->host, session.remoteDir, remoteName);
    return result;
}

namespace {

// In the window a received file never replaces one here unasked: a clicked
// link, a stray double click or a server's choice of name would otherwise
// overwrite what the user has. A script asked for the file by name and gets it.
ReplyClass ReceiveFileAs(RemoteSession &remote, const std::string &remoteName, unsigned number, unsigned count, bool prompt,
                         const RemoteFileFacts *listed, int64_t listedSize)
{
    Session &session = remote.State();
    BeginFile(number);
    // The server chooses remote names; the safe form keeps them inside the current directory.
    std::string localName = MakeLocalName(remoteName, kSeriesNameBuffer, session.profile->hostType);
    if (prompt) {
        if (!AskForName(kLocalNameHelpTopic, localName, "Enter local file name for %s:", remoteName)) {
            LogFormatted("cancelled");
            return ReplyCompletion;
        }
        localName = CutName(localName);
    }
    TargetPlan plan = TargetPlan::Write;
    if (!commandLineMode) {
        TargetSide side;
        side.helpTopic = kLocalNameHelpTopic;
        side.coming = ListedFacts(listedSize);
        if (listed) {
            if (listed->size)
                side.coming.size = listed->size;
            side.coming.modified = listed->modified;
        }
        side.existing = LocalFileFacts;
        side.mayResume = [&](const FileSizeAndTime &there) {
            return Binary(remoteName) && ReceiveMayResume(remote) && there.size && *there.size > 0 && side.coming.size &&
                   *there.size < *side.coming.size;
        };
        plan = PlanTarget(side, localName, seriesAnswers);
    }
    switch (plan) {
    case TargetPlan::Skip:
        LogFormatted("%s skipped: it is here already", localName.c_str());
        return ReplyCompletion;
    case TargetPlan::Cancel:
        // Nothing received, and the series ends here.
        LogFormatted("cancelled");
        return ReplyNone;
    case TargetPlan::Write:
    case TargetPlan::Resume: break;
    }
    session.transfer.expectedSize = 0;
    const TransferType type = programSettings.transferMode; // once per file, as for a send
    LogFormatted("receiving %s as %s (%u of %u)", remoteName.c_str(), localName.c_str(), number, count);
    FileTransferRequest how;
    how.type = type;
    how.resume = plan == TargetPlan::Resume;
    how.listed = listed;
    const ReplyClass result = remote.Receive(remoteName, localName, how);
    // The log lists what went through, not what was tried.
    if (result == ReplyCompletion && programSettings.logTransfers)
        AppendTransferLog(session, TransferDirection::Receive, localName, session.profile->host, session.remoteDir, remoteName);
    return result;
}

} // namespace

ReplyClass ReceiveOneFile(RemoteSession &remote, const std::string &remoteName, unsigned number, unsigned count, bool prompt,
                          const RemoteFileFacts *listed)
{
    return ReceiveFileAs(remote, remoteName, number, count, prompt, listed, 0);
}

TreeSeries::TreeSeries()
{
    if (treeSeriesDepth++ == 0)
        seriesAnswers = {};
}

TreeSeries::~TreeSeries() { --treeSeriesDepth; }

bool SeriesCancelled() { return seriesAnswers.cancelled; }

int SendSelectedFiles(RemoteSession &remote, WindowHandle window, const std::vector<std::string> *paths)
{
    Session &session = remote.State();
    session.stopRequested = 0;
    InstallBlockingHook();
    const bool prompt = PromptFlag();
    const std::vector<SelectedEntry> selected =
        paths ? PathEntries(*paths) : SelectedEntries(ListOf(window, kIdLocalFileList), true);
    const unsigned n = static_cast<unsigned>(selected.size());

    if (n > 0) {
        // The remote list is read once for the series, not once per file.
        const ListedSizes remoteSizes = RemoteListSizes();
        bool anyWent = false;
        unsigned done = 0;
        for (unsigned i = 0; i < n; ++i) {
            NoteEntrySize(selected[i].size);
            const ReplyClass result = SendOneFile(remote, selected[i].name, i + 1, n, prompt, &remoteSizes);
            if (result != ReplyCompletion)
                break;
            anyWent = true;
            ++done;
            if (session.stopRequested || Abandoned())
                break;
        }
        EndSeriesBusy(session);
        if (Abandoned())
            return 0;
        if (anyWent && programSettings.autoUpdateRemote)
            RequestRemoteRefresh();
        if (done == n)
            PlayCompleteSound();
        return 0;
    }

    std::string answer;
    if (!AskForName(kLocalNameHelpTopic, answer, "Enter local file name:")) {
        EndSeriesBusy(session);
        return 0;
    }
    const ReplyClass result = SendOneFile(remote, answer, 1, 1, prompt);
    EndSeriesBusy(session);
    if (result == ReplyCompletion && !Abandoned()) {
        if (programSettings.autoUpdateRemote)
            RequestRemoteRefresh();
        PlayCompleteSound();
    }
    return 0;
}

int ReceiveSelectedFiles(RemoteSession &remote, WindowHandle window)
{
    Session &session = remote.State();
    session.stopRequested = 0;
    InstallBlockingHook();
    const bool prompt = PromptFlag();
    const std::vector<SelectedEntry> selected = SelectedEntries(ListOf(window, kIdRemoteFileList), false);
    const unsigned n = static_cast<unsigned>(selected.size());

    if (n > 0) {
        // One listing states the size and time of every file: from three
        // files on it costs fewer round trips than SIZE and MDTM for each.
        const auto listed = remote.DirectoryFacts(n >= kFilesWorthAListing);
        unsigned done = 0;
        for (unsigned i = 0; i < n; ++i) {
            const std::string &name = selected[i].name;
            NoteEntrySize(selected[i].size);
            const auto facts = listed.find(name);
            const ReplyClass result = ReceiveFileAs(remote, name, i + 1, n, prompt,
                                                    facts == listed.end() ? nullptr : &facts->second, selected[i].size);
            if (result != ReplyCompletion || session.cancelled)
                break;
            ++done;
            AddToLocalList(window, name);
            if (session.stopRequested || Abandoned())
                break;
        }
        if (!Abandoned()) {
            RefreshLocalSide(window);
            if (done == n)
                PlayCompleteSound();
        }
    } else {
        std::string answer;
        if (AskForName(kRemoteNameHelpTopic, answer, "Enter remote file name:")) {
            const ReplyClass result = ReceiveOneFile(remote, answer, 1, 1, prompt);
            if (result == ReplyCompletion && !Abandoned()) {
                std::string typed;
                CallOnGuiThread([&] { typed = promptAnswer; });
                AddToLocalList(window, typed);
                PlayCompleteSound();
            }
        }
    }
    EndSeriesBusy(session);
    return 0;
}

void StartSend(RemoteSession &remote, WindowHandle window)
{
    Session &session = remote.State();
    if (IsTransferBusy(session))
        return;
    if (WindowQueueWanted(remote) && QueueSelectedFiles(remote, TransferDirection::Send))
        return;
    SetTransferBusy(session, 1);
    StartSeries(session, [&remote](WindowHandle w) { return SendSelectedFiles(remote, w); }, window);
    RefreshButtonStates();
}

void StartReceive(RemoteSession &remote, WindowHandle window)
{
    Session &session = remote.State();
    RefreshButtonStates();
    if (IsTransferBusy(session))
        return;
    if (WindowQueueWanted(remote) && QueueSelectedFiles(remote, TransferDirection::Receive))
        return;
    SetTransferBusy(session, 1);
    StartSeries(session, [&remote](WindowHandle w) { return ReceiveSelectedFiles(remote, w); }, window);
}

void StartSendPaths(RemoteSession &remote, WindowHandle window, std::vector<std::string> paths)
{
    Session &session = remote.State();
    if (IsTransferBusy(session) || paths.empty())
        return;
    if (WindowQueueWanted(remote) && QueueSelectedFiles(remote, TransferDirection::Send, &paths))
        return;
    SetTransferBusy(session, 1);
    StartSeries(
        session, [&remote, paths = std::move(paths)](WindowHandle w) { return SendSelectedFiles(remote, w, &paths); },
        window);
    RefreshButtonStates();
}

void SetRemoteRefreshHook(std::function<void()> hook) { remoteRefreshHook = std::move(hook); }

void SetButtonStatesHook(std::function<void()> hook) { buttonStatesHook = std::move(hook); }

void RefreshButtonStates()
{
    if (buttonStatesHook)
        buttonStatesHook();
}

bool IsTransferWorkerRunning()
{
    std::lock_guard<std::mutex> hold(workerLock);
    return worker.running && worker.running->load();
}

bool AbortTransferWorker(Session &session)
{
    std::lock_guard<std::mutex> hold(workerLock);
    if (!worker.running || !worker.running->load())
        return false;
    worker.abandoned->store(true);
    session.cancelled = 1;
    session.stopRequested = 1;
    SetTransferBusy(session, 0);
    return true;
}

bool EndTransferWorkerForExit(Session &session, int timeoutMs)
{
    AbortTransferWorker(session);
    if (WaitForTransferWorker(timeoutMs))
        return true;
    LogMessage("The transfer thread did not end.");
    return false;
}

bool WaitForTransferWorker(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (IsTransferWorkerRunning()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::lock_guard<std::mutex> hold(workerLock);
    if (worker.thread.joinable())
        worker.thread.join();
    return true;
}

void FailNextWorkerStartForTesting() { failNextWorkerStart = true; }
