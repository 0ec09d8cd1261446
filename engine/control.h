#pragma once
// The control connection: connecting, sending command lines, reading replies,
// the reply time-out, closing sockets and socket error texts.
//
// Every step is reported through LogMessage; texts beginning with "[" are debug texts.
#include "engine/session.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Replies are read in pieces of at most kReadChunk bytes; a line is ended after
// kLineReadBound bytes, so with the last piece it never exceeds 1023 characters.
inline constexpr size_t kReadChunk = 82;
inline constexpr size_t kLineReadBound = 942;
// A formatted command and its terminating NUL must fit in this many bytes.
inline constexpr size_t kCommandBufferSize = 292;
// Code of a reply that never came: dropped connection, time-out, cancel.
inline constexpr int kLostReplyCode = 421;

// A host given as a dotted address: a digit first, a ".", and a digit right after the first ".".
bool IsDottedAddress(std::string_view host);
// The connected socket, or kNoSocket. port in host byte order; protocol normally "tcp".
int ConnectToHost(Session &session, const std::string &host, unsigned port, const std::string &protocol);

// Sends one command line and reads its whole reply; ReplyNone when nothing was
// sent. User text and file names go in as arguments, never as the format.
ReplyClass SendCommand(Session &session, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Sends text plus CR LF; text loses its trailing blanks. Bytes sent, or -1 when
// nothing was sent. A text holding a CR or LF before its end is never sent.
long SendCommandLine(Session &session, std::string &text);
// Bytes that went out.
long SendAll(int socket, const char *bytes, size_t length);
// Reads one line into replyLine; its code, 0 when it has none, 421 after a failure or cancel.
int ReadReplyLine(Session &session);
// A reply, or a run of replies read as one (the 1xx replies of a greeting),
// ends within kMaxReplyLines lines and within twice the reply time-out; past
// either the connection counts as lost, as a silent one does. Only silence
// restarts the reply timer, so without these a server that keeps talking
// would keep the client waiting for ever.
inline constexpr int kMaxReplyLines = 10000;
struct ReplyBounds {
    int lines = 0;
    bool timed = false; // false when the profile's time-out means no limit
    std::chrono::steady_clock::time_point deadline;
};
// Bounds that start now, from the profile's time-out.
ReplyBounds StartReplyBounds(const Session &session);
// Reads a complete single- or multi-line reply; the class of its code.
ReplyClass ReadReply(Session &session);
// The same within bounds shared with other replies.
ReplyClass ReadReply(Session &session, ReplyBounds &bounds);
// While one lives, every line of the replies its thread reads is also kept
// here, as replyLine holds it (a FEAT or MLST reply is read line by line
// this way). Bounded as the replies are.
class ReplyLineCollector {
public:
    ReplyLineCollector();
    ~ReplyLineCollector();
    ReplyLineCollector(const ReplyLineCollector &) = delete;
    ReplyLineCollector &operator=(const ReplyLineCollector &) = delete;
    const std::vector<std::string> &Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    std::vector<std::string> *outer_;
};
// ABOR as urgent data, for a server busy moving data that reads the control
// connection only when urged to; notes that a reply to it is owed. Whether
// it went out.
bool SendUrgentAbort(Session &session);
// After a transfer's own reply: when ABOR went out during it, reads the reply
// owed to ABOR as well (servers send 426 and 226, or 226 and 225, in either
// order), so that the next command reads its own answer. The transfer's
// class, or the other reply's when only that one says it failed; the reply
// text is the one the class came from.
ReplyClass WithAbortReply(Session &session, ReplyClass transferReply);
// Discards what the server sent that nobody waits for: pendingInput, and one
// read of what is already waiting.
void DrainControl(Session &session);
// kNoSocket when closed (store it back), else the socket unchanged.
int ReleaseSocket(int socket);
// As ReleaseSocket, after cancelling the calling thread's blocking call.
int CancelAndReleaseSocket(Session &session, int socket);

std::string SocketErrorText(int error);
// Logs "name: text", or the text alone when name is null or empty.
void ReportSocketError(const char *operation, int error);

// The reply timer: ticks of kReplyTimerPeriodMs, the profile's timeout / 5 of
// them. Only silence counts: every piece received restarts it.
inline constexpr unsigned kReplyTimerId = 20;
inline constexpr unsigned kReplyTimerPeriodMs = 5000;
// Each session has a timer of its own: one session's silence ends only its
// own wait, on the thread that started the timer.
void StartReplyTimer(Session &session);
void StopReplyTimer(Session &session);
// A session that ends leaves the timer's list whatever it was doing.
void ForgetReplyTimer(Session &session);
// What the window's timer calls on each tick, for every session whose
// timer runs; other ids are ignored.
void ReplyTimerTick(unsigned timerId);
// Runs and stops the timer that calls ReplyTimerTick(kReplyTimerId) every
// periodMs. The main window installs one with its own timer. Without one the
// engine keeps a clock of its own, ticked by BlockingHook during waits.
using ReplyTimerDriver = std::function<void(bool run, unsigned periodMs)>;
void SetReplyTimerDriver(ReplyTimerDriver driver);
// Tests shorten the tick period here; 0 restores kReplyTimerPeriodMs.
void SetReplyTimerPeriodForTesting(unsigned periodMs);
// The length of one tick now in force.
unsigned ReplyTimerPeriodMs();

// Takes one pending event of the calling thread, if its pump has one; true
// when one was handled. Also ticks the engine's own reply timer clock.
bool BlockingHook();
// Makes BlockingHook the calling thread's hook for socket waits.
void InstallBlockingHook();
// How the calling thread takes one pending event (the window layer gives the
// GUI thread one that processes UI events). Threads without one only wait.
void SetThreadEventPump(std::function<bool()> pump);

// Removes trailing spaces, tabs, CR and LF in place.
void TrimTrailingBlanks(char *text);
void TrimTrailingBlanks(std::string &text);

void SetTransferBusy(Session &session, int value);
int IsTransferBusy(const Session &session);

// Where each reply line goes while greetingDetection is set and the session's
// host type is automatic; the host type detection installs itself here.
void SetBannerLineHandler(std::function<void(Session &session, const char *line)> handler);

// Where the reply reader takes its bytes from; the default is SocketReceive.
// Tests and the fuzz target give it scripted bytes; an empty function restores it.
using ReceiveFunction = std::function<long(int socket, char *buffer, size_t length)>;
void SetReceiveFunction(ReceiveFunction receive);
