#pragma once
// Data connections and the send and receive loops: one file (or one listing)
// per command, in the chosen transfer type, over a passive or an active data
// connection. Bytes are copied unchanged in every type; the type only decides
// the TYPE command and the word in the status text.
#include "engine/session_extensions.h"
#include "engine/session.h"
#include "engine/transfer_direction.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// 'A' ASCII, 'I' binary (image), 'L' local byte size 8.
using TransferType = char;

// Capacity of session.transfer.statusText in bytes, its terminator included.
inline constexpr size_t kTransferStatusTextSize = 512;
// Capacity of a quoted command, its terminator included.
inline constexpr size_t kQuotedCommandSize = 100;

// Set while the program runs a transfer from its command line: a local file
// that cannot be read is then also shown in a message box.
extern bool commandLineMode;

// How the engine tells the main window that automatic mode changed the
// transfer type: the window installs a hook that posts itself the command
// that redraws the transfer type buttons. The hook may be called from the
// worker thread of a transfer series.
void SetTransferTypeChangedHook(std::function<void()> hook);

// Milliseconds of a monotonic clock, wrapping; the transfer loops' ticks.
uint32_t TickCount();

// A new control connection starts in the server's initial type.
void ResetTransferType(Session &session);

// Store (STOR, or STOU with sendUnique) of localPath. The fourth character of
// command may change between "R" and "U". The class of the completion
// reply, or ReplyNone.
ReplyClass SendFile(Session &session, std::string &command, const std::string &localPath, TransferType type);
// A store that goes on with a send that broke off: "STOR name" in binary,
// when the server lists REST STREAM and SIZE and the remote file is shorter
// than localPath, sends REST <remote size> and only the rest of the file;
// otherwise (or when REST is refused) the whole file, as SendFile. Whether
// the remote file is a beginning of this one is the caller's word.
ReplyClass ResumeSendFile(Session &session, const std::string &command, const std::string &localPath,
                          TransferType type);
// RETR, LIST or NLST into localPath. An existing local file is left as it is
// until the server has agreed to send. listed: the file's facts from a listing
// fetched moments ago, when there is one. The class of the completion reply, or ReplyNone.
ReplyClass ReceiveFile(Session &session, const std::string &command, const std::string &localPath, TransferType type,
                       const RemoteFileFacts *listed = nullptr);
// A receive that goes on from what localPath already holds: "RETR name" in
// binary, when the server lists REST STREAM and the remote file is longer
// than localPath, sends REST <local size> and receives only the rest, put
// after a copy of the local bytes; otherwise (or when REST is refused) the
// whole file, as ReceiveFile. localPath is replaced only when all of it
// arrived. Whether the local file is a beginning of the remote one is the
// caller's word.
ReplyClass ResumeReceiveFile(Session &session, const std::string &command, const std::string &localPath,
                             TransferType type, const RemoteFileFacts *listed = nullptr);

// PASV, and XPSV when PASV is not understood; lastReplyCode / 100.
int RequestPassive(Session &session);
// A data connection to the port the server names, made to the control
// connection's peer; kNoSocket when there is none. EPSV asks for the port
// over IPv6, and over IPv4 when the server lists it (PASV after a 5xx);
// PASV otherwise.
int OpenPassiveData(Session &session);
// A listener on the control connection's local address, announced to the
// server with PORT over IPv4 and EPRT over IPv6; kNoSocket on failure.
int OpenActiveListener(Session &session);

// Sends the file over the data connection: 1 when it was opened and sent
// whole, 2 when the sending began but broke off, 0 when nothing was sent.
// With offset, the file is sent from that byte on.
int SendFileData(Session &session, int dataSocket, const std::string &localPath, uint64_t offset = 0);
// Receives the data connection into file: 1 when it arrived whole (at least
// exactSize bytes, unless that is -1; with noMore exactly that many), 2 when
// data came but not all of it, too much of it, or it could not be written, 0
// when none came. The data goes to file in pieces of up to 256 KiB; an
// unbuffered stream takes each in one write.
int ReceiveFileData(Session &session, int dataSocket, std::FILE *file, int64_t exactSize, bool noMore = false);

// "RETR name" becomes "RETR 'name'"; a result that would not fit in
// kQuotedCommandSize leaves the command unchanged.
std::string &QuoteCommandArgument(std::string &command);
