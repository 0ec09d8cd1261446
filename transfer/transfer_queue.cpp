#include "transfer/transfer_queue.h"

#include "engine/control.h"
#include "engine/session.h"
#include "log/message_log.h"
#include "remote/ftp_remote.h"
#include "remote/sftp_remote.h"
#include "transfer/transfer_progress.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdleWait = std::chrono::milliseconds(50);

// Worth another try: a connection that broke, timed out or was refused for
// now (4xx), as opposed to the server's refusal of the file itself.
bool Transient(const RemoteSession &remote, ReplyClass result)
{
    if (result == ReplyTransient)
        return true;
    if (result == ReplyPermanent)
        return false;
    return !(remote.ServerAnswered() && remote.LastMessage().starts_with('5'));
}

std::string NameOf(const QueueEntry &entry)
{
    return entry.direction == TransferDirection::Send ? entry.localPath : entry.remotePath;
}

std::string TargetOf(const QueueEntry &entry)
{
    return entry.direction == TransferDirection::Send ? entry.remotePath : entry.localPath;
}

} // namespace

// One connection: a session of its own, with its own copy of the profile.
struct TransferQueue::Connection {
    explicit Connection(const SessionProfile &p) : profile(p)
    {
        record.profile = &profile;
        // The queue's window shows its files; the single-file dialog stays shut.
        record.reportShown = false;
        record.followAutoMode = false;
        if (profile.protocol == ProfileProtocol::Sftp)
            remote = std::make_unique<SftpRemote>(record);
        else
            remote = std::make_unique<FtpRemote>(record);
    }
    ~Connection()
    {
        if (thread.joinable())
            thread.join();
    }

    SessionProfile profile;
    Session record;
    std::unique_ptr<RemoteSession> remote;
    std::thread thread;
    bool open = false;   // under the queue's lock
    bool ended = false;  // its thread has ended, under the queue's lock
    long entry = -1;     // in flight, under the queue's lock
    uint64_t doneBytes = 0; // of the entries this connection finished
};

TransferQueue::TransferQueue(const SessionProfile &profile, QueueOptions options)
    : profile_(profile), options_(options),
      limit_(std::clamp(options.connections, 1u, kMaxParallelTransfers))
{
}

TransferQueue::~TransferQueue()
{
    Cancel();
    Wait(30000);
    for (auto &c : connections_)
        if (c->thread.joinable())
            c->thread.join();
}

std::vector<QueueEntry> TransferQueue::Add(std::vector<QueueEntry> entries)
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<QueueEntry> left;
    for (QueueEntry &e : entries) {
        if (!e.directory) {
            const std::string target = TargetOf(e);
            if (!pendingTargets_.insert({e.direction, target}).second) {
                LogFormatted("%s is in the queue already: left out", target.c_str());
                left.push_back(std::move(e));
                continue;
            }
        }
        entries_.push_back({std::move(e), QueueEntryState::Waiting, 0, {}});
        waiting_.push_back(entries_.size() - 1);
    }
    // Directories before any file, in the order they were given (a parent
    // before its children): a file's directory is there when it goes.
    std::stable_partition(waiting_.begin(), waiting_.end(), [this](size_t i) { return entries_[i].entry.directory; });
    if (started_)
        StartConnectionsLocked();
    changed_.notify_all();
    return left;
}

void TransferQueue::Start()
{
    std::lock_guard<std::mutex> hold(lock_);
    if (!started_) {
        started_ = true;
        startedAt_ = Clock::now();
    }
    StartConnectionsLocked();
}

void TransferQueue::StartConnectionsLocked()
{
    // Opened only when there is work for them: no more than the entries waiting.
    size_t wanted = std::min<size_t>(limit_, running_ + waiting_.size());
    while (connections_.size() < wanted && !cancelled_) {
        const size_t index = connections_.size();
        connections_.push_back(std::make_unique<Connection>(profile_));
        ++running_;
        connections_.back()->thread = std::thread([this, index] { RunConnection(index); });
    }
    // A connection that ended (the limit, the queue ran dry) starts again for new work.
    for (size_t i = 0; i < connections_.size() && running_ < wanted && !cancelled_; ++i) {
        Connection &c = *connections_[i];
        if (c.ended && c.thread.joinable()) {
            c.thread.join();
            c.ended = false;
            ++running_;
            c.thread = std::thread([this, i] { RunConnection(i); });
        }
    }
}

bool TransferQueue::AnyWork() const
{
    if (!waiting_.empty())
        return true;
    return std::any_of(connections_.begin(), connections_.end(), [](const auto &c) { return c->entry >= 0; });
}

long TransferQueue::TakeNext()
{
    if (waiting_.empty())
        return -1;
    const size_t next = waiting_.front();
    // Nothing goes while a directory is being made: a file or a directory
    // below it would find no place yet.
    const bool dirRunning = std::any_of(connections_.begin(), connections_.end(), [this](const auto &c) {
        return c->entry >= 0 && entries_[static_cast<size_t>(c->entry)].entry.directory;
    });
    if (dirRunning)
        return -1;
    waiting_.pop_front();
    entries_[next].state = QueueEntryState::Running;
    return static_cast<long>(next);
}

void TransferQueue::Finish(size_t entry, QueueEntryState state, const std::string &reason)
{
    entries_[entry].state = state;
    entries_[entry].reason = reason;
    // Its target is free for another transfer again; a retry takes it anew.
    if (!entries_[entry].entry.directory)
        pendingTargets_.erase({entries_[entry].entry.direction, TargetOf(entries_[entry].entry)});
    changed_.notify_all();
}

void TransferQueue::RunConnection(size_t index)
{
    // The list may grow while this runs; the connection itself stays put.
    Connection *connection = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        connection = connections_[index].get();
    }
    Connection &c = *connection;
    InstallBlockingHook();
    // Staggered, so that a server is not met with every logon at once; a
    // queue that ran dry meanwhile needs no more connections.
    for (unsigned waited = 0; waited < index * options_.staggerMs && !cancelled_; waited += 5) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (waiting_.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    unsigned logonFailures = 0;
    for (;;) {
        long next = -1;
        {
            std::unique_lock<std::mutex> hold(lock_);
            for (;;) {
                if (cancelled_)
                    break;
                // Above the limit the server set, a connection leaves once
                // idle, and one not yet open stays shut.
                if (c.open ? open_ > limit_ : open_ >= limit_)
                    break;
                next = TakeNext();
                if (next >= 0 || !AnyWork())
                    break;
                changed_.wait_for(hold, kIdleWait);
            }
            if (next < 0)
                break;
            c.entry = next;
        }
        const size_t at = static_cast<size_t>(next);
        QueueEntryStatus status;
        {
            std::lock_guard<std::mutex> hold(lock_);
            status = entries_[at];
        }
        const QueueEntry &e = status.entry;

        if (!c.remote->Connected()) {
            c.record.cancelled = 0;
            const bool in = c.remote->LogOn(c.profile);
            std::lock_guard<std::mutex> hold(lock_);
            if (in) {
                c.open = true;
                ++open_;
                logonFailures = 0;
                // One that was on its way when another was refused is in:
                // the server takes that many.
                limit_ = std::max(limit_, std::min(open_, std::clamp(options_.connections, 1u, kMaxParallelTransfers)));
            } else {
                c.entry = -1;
                entries_[at].state = QueueEntryState::Waiting;
                waiting_.push_front(at);
                if (open_ > 0) {
                    // The server takes no more of us: fewer connections, no failed entry.
                    ++refused_;
                    limit_ = std::max(1u, std::min(limit_, open_));
                    if (refused_ >= kMaxRefusedLogons)
                        limit_ = std::max(1u, open_);
                    LogFormatted("%s refused a connection while %u are up (%s): going on with %u",
                                 c.profile.host.c_str(), open_, c.remote->LastMessage().c_str(), limit_);
                    changed_.notify_all();
                    break;
                }
                if (++logonFailures >= kQueueTries || cancelled_) {
                    // Nothing gets through: every entry that waits fails with the reason.
                    const std::string why = "Link-UP failed to " + c.profile.host + ": " + c.remote->LastMessage();
                    for (size_t w : waiting_)
                        Finish(w, QueueEntryState::Failed, why);
                    waiting_.clear();
                    break;
                }
            }
            if (!in) {
                std::this_thread::sleep_for(std::chrono::milliseconds(options_.retryWaitMs));
                continue;
            }
        }

        c.record.cancelled = 0;
        c.record.stopRequested = 0;
        FileTransferRequest how;
        how.type = e.type;
        how.resume = e.resume;
        RemoteFileFacts listed;
        if (e.factsKnown) {
            listed.size = e.size;
            listed.modified = e.modified;
            how.listed = &listed;
        }
        ReplyClass result = ReplyNone;
        std::string reason;
        if (e.directory && e.direction == TransferDirection::Send) {
            // "Already exists" counts as made: the files say whether it is there.
            result = c.remote->MakeDirectory(e.remotePath);
            if (result == ReplyPermanent || result == ReplyCompletion)
                result = ReplyCompletion;
        } else if (e.directory) {
            std::error_code ec;
            std::filesystem::create_directories(e.localPath, ec);
            result = ec ? ReplyPermanent : ReplyCompletion;
            reason = ec ? ec.message() : std::string();
        } else if (e.direction == TransferDirection::Receive) {
            result = c.remote->Receive(e.remotePath, e.localPath, how);
        } else {
            result = c.remote->Send(e.localPath, e.remotePath, how);
        }
        if (reason.empty() && result != ReplyCompletion)
            reason = c.remote->LastMessage();
        if (result == ReplyCompletion && !e.directory && options_.logTransfers) {
            std::lock_guard<std::mutex> hold(logLock_);
            AppendTransferLogPaths(c.record, e.direction, e.localPath, c.profile.host, e.remotePath);
        }

        bool retry = false;
        std::unique_lock<std::mutex> hold(lock_);
        c.entry = -1;
        if (result == ReplyCompletion) {
            c.doneBytes += e.size;
            Finish(at, QueueEntryState::Done, {});
        } else if (cancelled_) {
            // Waits again: a retry after the cancel takes it up.
            entries_[at].state = QueueEntryState::Waiting;
            waiting_.push_front(at);
        } else if (Transient(*c.remote, result) && ++entries_[at].tries < kQueueTries) {
            entries_[at].state = QueueEntryState::Waiting;
            waiting_.push_back(at);
            LogFormatted("%s: %s; trying again", NameOf(e).c_str(), reason.c_str());
            retry = true;
        } else {
            if (!Transient(*c.remote, result))
                ++entries_[at].tries;
            Finish(at, QueueEntryState::Failed, reason.empty() ? std::string("failed") : reason);
            LogFormatted("%s failed: %s", NameOf(e).c_str(), entries_[at].reason.c_str());
        }
        if (!c.remote->Connected() && c.open) {
            c.open = false;
            --open_;
        }
        hold.unlock();
        if (retry)
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.retryWaitMs));
    }
    if (c.remote->Connected())
        c.remote->Close(SessionClose::Disconnect);
    std::lock_guard<std::mutex> hold(lock_);
    if (c.open) {
        c.open = false;
        --open_;
    }
    c.entry = -1;
    c.ended = true; // Start may run it again
    --running_;
    changed_.notify_all();
}

void TransferQueue::Cancel()
{
    cancelled_ = true;
    std::lock_guard<std::mutex> hold(lock_);
    for (auto &c : connections_) {
        Session &s = c->record;
        s.stopRequested = 1;
        s.cancelled = 1;
        // A server busy receiving reads the control connection only when urged to.
        if (c->entry >= 0 && s.transfer.direction == TransferDirection::Send && s.dataSocket != kNoSocket &&
            c->remote->Ftp())
            SendUrgentAbort(s);
    }
    changed_.notify_all();
}

bool TransferQueue::Ended() const
{
    if (running_ > 0)
        return false;
    return cancelled_ || !AnyWork();
}

bool TransferQueue::Wait(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Ended() || (!cancelled_ && AnyWork())) {
        if (changed_.wait_until(hold, deadline) == std::cv_status::timeout)
            return Ended();
    }
    return true;
}

void TransferQueue::RetryFailed()
{
    std::lock_guard<std::mutex> hold(lock_);
    cancelled_ = false;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].state == QueueEntryState::Failed) {
            // Another transfer to its target joined meanwhile: that one goes, this one stays failed.
            if (!entries_[i].entry.directory &&
                !pendingTargets_.insert({entries_[i].entry.direction, TargetOf(entries_[i].entry)}).second)
                continue;
            entries_[i].state = QueueEntryState::Waiting;
            entries_[i].tries = 0;
            entries_[i].reason.clear();
            waiting_.push_back(i);
        }
    }
    refused_ = 0;
    limit_ = std::clamp(options_.connections, 1u, kMaxParallelTransfers);
    if (started_)
        StartConnectionsLocked();
    changed_.notify_all();
}

QueueProgress TransferQueue::Progress() const
{
    std::lock_guard<std::mutex> hold(lock_);
    QueueProgress p;
    p.files = entries_.size();
    for (const QueueEntryStatus &s : entries_) {
        if (s.entry.directory)
            --p.files;
        else
            p.bytes += s.entry.size;
        if (s.entry.directory)
            continue;
        if (s.state == QueueEntryState::Done)
            ++p.filesDone;
        if (s.state == QueueEntryState::Failed)
            ++p.filesFailed;
    }
    for (const auto &c : connections_) {
        p.bytesDone += c->doneBytes;
        QueueConnectionShown shown;
        shown.open = c->open;
        if (c->entry >= 0) {
            const QueueEntry &e = entries_[static_cast<size_t>(c->entry)].entry;
            shown.file = NameOf(e);
            shown.size = e.size;
            shown.bytes = c->record.transfer.moved.load();
            p.bytesDone += shown.bytes;
        }
        p.connections.push_back(std::move(shown));
    }
    p.seconds = started_ ? std::chrono::duration<double>(Clock::now() - startedAt_).count() : 0;
    p.limit = limit_;
    p.refusedLogons = refused_;
    p.finished = Ended();
    return p;
}

std::vector<QueueEntryStatus> TransferQueue::Entries() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return entries_;
}

std::vector<QueueEntryStatus> TransferQueue::FailedEntries() const
{
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<QueueEntryStatus> failed;
    for (const QueueEntryStatus &s : entries_)
        if (s.state == QueueEntryState::Failed)
            failed.push_back(s);
    return failed;
}
