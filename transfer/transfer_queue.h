#pragma once
// A queue of files over several connections to one server: each file of a
// selection, a drop or a directory tree is an entry; up to N connections,
// each a session of its own with its own logon (and, with TLS, its own
// handshake and session store), take the entries in turn. Directories are
// made before the files that go into them. Connections are opened only when
// there is work for them, staggered, and kept for the queue's life.
//
// A connection or logon refused while others to the server are up (421,
// 530 "too many", a reset) lowers the queue's limit instead of failing an
// entry, and at most kMaxRefusedLogons such refusals are taken before no
// more connections are tried. A transient failure is tried again (once more,
// after a short wait, on a connection logged on anew when it was lost); the
// rest end as failed entries with their reason.
//
// The queue's own threads run the connections; nothing of it touches a
// widget. Its progress is read with Progress from any thread.
#include "config/settings.h"
#include "engine/transfer_direction.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The Program Options' limit, so that every count the user can set is one the queue takes.
inline constexpr unsigned kMaxParallelTransfers = kMaxParallelTransferSetting;
inline constexpr unsigned kMaxRefusedLogons = 6;
inline constexpr unsigned kQueueTries = 2;

struct QueueEntry {
    TransferDirection direction = TransferDirection::Receive;
    // The file's path on the server: from its root ("/d/a"), or from the
    // directory a logon leads to.
    std::string remotePath;
    std::string localPath; // the file's path here
    uint64_t size = 0;     // bytes when known, 0 when not
    // A directory to be made on the receiving side before any file.
    bool directory = false;
    // A receive's size (and time, when given) are the server's own exact
    // word, from a listing moments ago: the server is not asked again.
    bool factsKnown = false;
    // The transfer type, chosen when the entry is made ('I' binary, 'A' ASCII).
    char type = 'I';
    // Go on from what the receiving side holds already (the user's answer).
    bool resume = false;
    std::optional<int64_t> modified; // seconds since 1970 UTC
};

enum class QueueEntryState { Waiting, Running, Done, Failed };

struct QueueEntryStatus {
    QueueEntry entry;
    QueueEntryState state = QueueEntryState::Waiting;
    unsigned tries = 0;
    std::string reason; // a failed entry's: the server's words or what went wrong
};

struct QueueConnectionShown {
    bool open = false;   // logged on
    std::string file;    // the entry in flight, empty when none
    uint64_t bytes = 0;  // of that entry so far
    uint64_t size = 0;   // of that entry, 0 when not known
};

struct QueueProgress {
    size_t files = 0, filesDone = 0, filesFailed = 0;
    uint64_t bytes = 0, bytesDone = 0; // bytesDone counts what the connections moved so far
    double seconds = 0;                // since the queue started
    unsigned limit = 0;                // connections the server is taken to allow now
    unsigned refusedLogons = 0;
    bool finished = false;
    std::vector<QueueConnectionShown> connections;
};

struct QueueOptions {
    unsigned connections = 2; // 1 to kMaxParallelTransfers
    // Between the logons of two connections, so that a server is not met
    // with all of them at once.
    unsigned staggerMs = 20;
    // Before an entry that failed transiently is tried again.
    unsigned retryWaitMs = 300;
    // A line per file that went through, into the transfer log.
    bool logTransfers = true;
};

class TransferQueue {
public:
    // profile: each connection logs on with a copy of it (its protocol,
    // host, logon and security); it is read only here.
    TransferQueue(const SessionProfile &profile, QueueOptions options);
    // Cancels what still runs and waits for the connections to end.
    ~TransferQueue();
    TransferQueue(const TransferQueue &) = delete;
    TransferQueue &operator=(const TransferQueue &) = delete;

    // More entries, also while the queue runs: they join it. A file whose
    // target is that of one waiting or in flight is left out and returned:
    // two connections writing one file would spoil it.
    std::vector<QueueEntry> Add(std::vector<QueueEntry> entries);
    // Starts the connections the entries call for.
    void Start();
    // Stops everything: each connection's transfer is aborted, its session
    // left sound; entries not done stay waiting (or failed, if they failed).
    void Cancel();
    // True once every entry is done or failed, or the queue was cancelled
    // and its connections have stopped; waits at most timeoutMs.
    bool Wait(int timeoutMs);
    // The failed entries go back into the queue, their tries anew.
    void RetryFailed();

    QueueProgress Progress() const;
    std::vector<QueueEntryStatus> Entries() const;
    std::vector<QueueEntryStatus> FailedEntries() const;
    bool Cancelled() const { return cancelled_.load(); }

private:
    struct Connection;

    void RunConnection(size_t index);
    // The next entry this connection may take (its index), or -1 when none
    // is ready; directories first, files only once no directory waits.
    long TakeNext();
    bool AnyWork() const;
    void Finish(size_t entry, QueueEntryState state, const std::string &reason);
    void StartConnectionsLocked();
    bool Ended() const;

    const SessionProfile profile_;
    const QueueOptions options_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<QueueEntryStatus> entries_;
    std::deque<size_t> waiting_;
    // The targets of the files waiting or in flight, by direction.
    std::set<std::pair<TransferDirection, std::string>> pendingTargets_;
    std::vector<std::unique_ptr<Connection>> connections_;
    unsigned limit_;
    unsigned refused_ = 0;
    unsigned running_ = 0; // connection threads that have not ended
    unsigned open_ = 0;    // connections logged on
    bool started_ = false;
    std::atomic<bool> cancelled_{false};
    std::chrono::steady_clock::time_point startedAt_;
    std::mutex logLock_;
};
