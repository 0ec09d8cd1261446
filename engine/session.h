#pragma once
// A session: one connection to a server and everything known of it, and the
// reply classes.
//
// The program may hold several sessions at once; each operation takes the
// session it acts on. A session's own thread (the GUI thread or the worker of
// a transfer) and the GUI thread's Cancel and timer may touch it together; the
// fields they share are marked "shared".
#include "config/settings.h"
#include "engine/features.h"
#include "engine/host_types.h"
#include "engine/transfer_direction.h"
#include "platform/sockets.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The first digit of a reply code; 0 when there was no reply (no connection,
// nothing sent, no valid code). Completion (2) means success throughout.
enum ReplyClass : int {
    ReplyNone = 0,
    ReplyPreliminary = 1,  // 1xx
    ReplyCompletion = 2,   // 2xx
    ReplyIntermediate = 3, // 3xx
    ReplyTransient = 4,    // 4xx, also a dropped or timed-out connection (read as 421)
    ReplyPermanent = 5,    // 5xx
};

inline bool IsValidReplyCode(int code) { return code >= 100 && code <= 599; }

// The reply reader clears and uses the first kReplyLineArea bytes of replyLine;
// the transfer loops use the whole buffer for data blocks of up to 4096 bytes.
inline constexpr size_t kReplyLineArea = 2048;
inline constexpr size_t kReplyBufferSize = 4104;

inline constexpr const char *kUndecipherable = "undecipherable";
inline constexpr size_t kListingCacheMax = 19; // directories kept at most

// Remote listings fetched in this connection, kept as temporary files so that
// returning to a directory does not fetch it again. Flushed at each connection.
struct ListingCacheEntry {
    std::string remoteDir;   // the directory as the server named it
    std::string listingFile; // full path of the temporary file holding its listing
    bool fresh = false;      // fetched since the running series began (or since the last one)
};

struct ListingCache {
    std::vector<ListingCacheEntry> entries; // in the order they were fetched; at most kListingCacheMax
};

// The file transfer in progress on a session, as its progress display reads it.
struct TransferInProgress {
    // Shared: the direction of the data connection in progress, None between transfers.
    std::atomic<TransferDirection> direction{TransferDirection::None};
    std::string statusText; // the server's preliminary reply, for the status dialog
    std::string fileName;   // the file's name on this side of the transfer
    uint64_t offset = 0;    // where a resumed transfer starts
    // Shared: the size the server announced, 0 when none.
    std::atomic<int64_t> expectedSize{0};
    // Shared: bytes of the file in progress moved so far, as last reported.
    std::atomic<uint64_t> moved{0};
};

struct Session {
    Session() = default;
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Shared, the three sockets: the abort, Cancel and close paths of the GUI
    // thread read and close them while a worker may use them.
    std::atomic<int> controlSocket{kNoSocket}; // the control connection; set by the logon
    std::atomic<int> dataSocket{kNoSocket};    // data connection of the transfer or listing in progress
    std::atomic<int> listenSocket{kNoSocket};  // listener of an active-mode data connection
    int connected = 0;             // 1 once the logon has established the session
    // The profile this session logs on and runs with: its time-out, passive
    // mode, host type (the detection writes it). The window's session runs
    // with the window's profile; another session points at a copy it keeps.
    SessionProfile *profile = &currentProfile;

    // Shared. Operations in progress on the control connection (logon,
    // SendCommandLine, ReadReply, ReadReplyLine); non-zero means busy.
    std::atomic<int> commandDepth{0};
    // Shared. Set by the reply timer, a cancelled blocking call, a dropped
    // connection, Cancel and abort; cleared when each reply line is begun, at
    // logon and at the start of each transfer or listing.
    std::atomic<int> cancelled{0};
    // Shared. Cancel asks a multi-file or recursive transfer to stop after the current file.
    std::atomic<int> stopRequested{0};
    // Shared. Set when ABOR went out during a transfer (Cancel on the GUI
    // thread, a failed write on the worker): the server owes a reply to it
    // besides the transfer's own, and the transfer reads both.
    std::atomic<int> abortSent{0};

    int lastReplyCode = 0; // code of the current reply, 0 until one is read
    // The last reply line read, NUL-terminated, trailing blanks, CR and LF
    // removed; after ReadReply the final line of the reply.
    std::array<char, kReplyBufferSize> replyLine{};
    // Bytes received after the end of the last line (at most 81), read first by
    // the next ReadReplyLine; emptied by DrainControl.
    std::string pendingInput;
    int replyDepth = 0; // 1 while the first line of a reply is handled, more for later lines

    NetAddress serverAddress;   // peer of the last connection made by ConnectToHost
    NetAddress localAddress;    // local end of the control connection (the logon fills it)
    NetAddress dataPeerAddress; // peer of an accepted active-mode data connection
    int greetingDetection = 0;   // while 1, each reply line goes to the host type detection
    // Shared. Remaining ticks of this session's reply timer: the thread that
    // waits starts it, the window's timer counts it down on the GUI thread.
    std::atomic<uint32_t> timerTicks{0};
    char typeSent = 'A';         // transfer type last sent with TYPE; 'A' on each new connection
    // Shared. A series, listing or view holds the session; only through
    // SetTransferBusy / IsTransferBusy.
    std::atomic<int> transferBusy{0};

    // Shared. 1 while the control connection runs over TLS; the window's
    // status line reads it.
    std::atomic<int> encrypted{0};
    int dataProtected = 0;              // 1 after PROT P: data connections get TLS too
    std::string tlsHost;                // the name the server's certificate was checked against
    std::string certificateSha256;      // the control connection's certificate, hex

    ServerFeatures features;     // which commands the server is known to accept
    ServerExtensions extensions; // what FEAT said after the last logon
    TransferInProgress transfer;
    // Whether this session's transfers show in the status dialog and the
    // summary line; a queue's connections show in the queue's own window.
    bool reportShown = true;
    // Whether the program's automatic type (by extension) decides this
    // session's transfer types; off where the caller names the type itself
    // (listings, a queue's connections), so that no session changes the
    // program's mode for another.
    bool followAutoMode = true;
    // From the last PWD reply, or kUndecipherable when it named no quoted path.
    std::string remoteDir = kUndecipherable;
    std::string listingFile; // the listing being fetched or shown
    ListingCache listingCache;

    const char *ReplyText() const { return replyLine.data(); }
};

// Holds session.commandDepth raised for its lifetime, so that no way out
// of a command leaves the session marked busy. Release ends the hold early.
class CommandDepthHold {
public:
    explicit CommandDepthHold(Session &session) : session_(session) { ++session_.commandDepth; }
    ~CommandDepthHold() { Release(); }
    CommandDepthHold(const CommandDepthHold &) = delete;
    CommandDepthHold &operator=(const CommandDepthHold &) = delete;

    void Release()
    {
        if (held_) {
            --session_.commandDepth;
            held_ = false;
        }
    }

private:
    Session &session_;
    bool held_ = true;
};
