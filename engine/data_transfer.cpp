#include "engine/data_transfer.h"
#include "engine/partial_receive.h"

#include "rules/host_type_codes.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "engine/announced_size.h"
#include "engine/control.h"
#include "engine/features.h"
#include "engine/secure_session.h"
#include "engine/session_extensions.h"
#include "engine/transfer_report.h"
#include "platform/coarse_clock.h"
#include "platform/temp_files.h"
#include "platform/text_cut.h"
#include "platform/ui/message_box.h"
#include "log/message_log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

bool commandLineMode = false;

namespace {



std::function<void()> typeChangedHook;

constexpr int kCommandNotUnderstood = 500;
constexpr int kRestartAccepted = 350;
constexpr int kFileUnavailable = 550;
constexpr uint32_t kMinBlockSize = 80;
constexpr uint32_t kMaxBlockSize = 4096;
// The loops hand the interface, the progress report and the reply timer a
// turn at most this often: a turn per block would cost more than the block
// itself on a fast link. With the coarse clock's steps a turn comes every
// 20-30 ms, so a window on the same thread still repaints over 30 times a second.
constexpr uint32_t kInterfaceTurnMs = 20;
constexpr uint32_t kTimerRestartMs = 10;
// The loops read and write the local file in pieces of this size: one file
// system call for 64 socket calls of the largest block, more of smaller ones.
// A write error still shows within this many bytes or one turn.
constexpr size_t kFileBufferSize = 256 * 1024;

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void PlayErrorSound()
{
    if (programSettings.soundsOn)
        ReportSound(EventSound::Error);
}

uint32_t BlockSize(uint32_t configured)
{
    return configured < kMinBlockSize ? kMinBlockSize : configured > kMaxBlockSize ? kMaxBlockSize : configured;
}

void SetStatusText(Session &session, std::string_view text)
{
    session.transfer.statusText.assign(CutText(text, kTransferStatusTextSize - 1));
}

void CloseDataSocket(Session &session)
{
    session.dataSocket = ReleaseSocket(session.dataSocket);
    if (session.dataSocket != kNoSocket)
        session.dataSocket = CancelAndReleaseSocket(session, session.dataSocket);
}

// Steps shared by the two transfer commands; false when the transfer must not start.
bool BeginTransfer(Session &session, TransferDirection direction, std::string_view nameForType, TransferType &type)
{
    session.lastReplyCode = 0;
    if (session.controlSocket == kNoSocket) {
        LogMessage("no ctrl_skt, ignored");
        return false;
    }
    if (session.commandDepth > 0) {
        LogMessage("command in process, ignored");
        return false;
    }
    session.transfer.direction = direction;
    if (programSettings.autoMode && session.followAutoMode) {
        type = IsAsciiExtension(nameForType) ? 'A' : 'I';
        programSettings.transferMode = type;
        const int connection = session.controlSocket;
        if (typeChangedHook)
            typeChangedHook();
        // The hook runs the window's code: a transfer abandoned meanwhile
        // must not speak on a connection the session was given since.
        if (session.controlSocket != connection) {
            session.transfer.direction = TransferDirection::None;
            return false;
        }
    }
    if (type != session.typeSent) {
        if (type == 'L')
            SendCommand(session, "TYPE L 8");
        else
            SendCommand(session, "TYPE %c", type);
        session.typeSent = type;
    }
    return true;
}

void ReportUnreadable(const std::string &localPath)
{
    const unsigned error = static_cast<unsigned>(errno);
    const std::string text = "failed to open file " + localPath + " (" + std::to_string(error) + ")";
    LogMessage(text);
    PlayErrorSound();
    if (commandLineMode)
        ShowMessageBox("Tessivane=>", text, MessageButtons::Ok);
}

// A store replaces the server's copy the moment it begins: a local file that
// cannot be read must not get that far.
bool LocalFileReadable(const std::string &localPath)
{
    if (FilePtr file(std::fopen(localPath.c_str(), "rb")); file)
        return true;
    ReportUnreadable(localPath);
    return false;
}

// Accepts the data connection the server makes after its preliminary reply.
// Only the control connection's peer may connect: anyone else could
// otherwise slip a file in or read one out. Others are turned away and the
// wait goes on, bounded by the reply timer.
bool AcceptDataConnection(Session &session)
{
    NetAddress server;
    const bool serverKnown = SocketPeerAddress(session.controlSocket, server) == 0;
    StartReplyTimer(session);
    for (;;) {
        NetAddress peer;
        const int data = SocketAccept(session.listenSocket, peer);
        if (data == kNoSocket) {
            const int error = SocketLastError();
            StopReplyTimer(session);
            ReportSocketError("accept", error);
            session.listenSocket = CancelAndReleaseSocket(session, session.listenSocket);
            return false;
        }
        if (serverKnown && peer.SameHost(server)) {
            StopReplyTimer(session);
            session.dataSocket = data;
            session.dataPeerAddress = peer;
            session.listenSocket = CancelAndReleaseSocket(session, session.listenSocket);
            LogFormatted("[%u] accept from %s port %u", static_cast<unsigned>(data), peer.Text().c_str(),
                         static_cast<unsigned>(peer.port));
            return true;
        }
        LogFormatted("data connection from %s port %u refused: not the server", peer.Text().c_str(),
                     static_cast<unsigned>(peer.port));
        SocketClose(data);
    }
}

ReplyClass SendStoreCommand(Session &session, std::string &command)
{
    ReplyClass c = SendCommand(session, "%s", command.c_str());
    if (c == ReplyPermanent && session.lastReplyCode == kCommandNotUnderstood && command.size() > 3 &&
        command[3] == 'U' && programSettings.sendUnique) {
        command[3] = 'R';
        c = SendCommand(session, "%s", command.c_str());
    }
    return c;
}

// The size the preliminary reply names exactly, in binary types only: in
// ASCII the server counts its own line ends. -1 when there is none.
int64_t TakeStatusText(Session &session)
{
    SetStatusText(session, session.ReplyText());
    session.transfer.expectedSize = ExpectedSizeFromStatusText(session.transfer.statusText);
    return session.typeSent == 'A' ? -1 : ExactSizeFromStatusText(session.transfer.statusText);
}

// A completion reply that came without a preliminary one: the server moved
// no data, whatever its text says, so nothing was transferred.
ReplyClass WithoutData(ReplyClass reply)
{
    if (reply != ReplyCompletion)
        return reply;
    LogMessage("The server answered without opening the data connection: nothing was transferred");
    return ReplyNone;
}

// The completion reply counts only when the data did: a server may say 226
// after a connection that broke off, or after fewer bytes than it announced.
ReplyClass AfterData(Session &session, ReplyClass reply, bool dataComplete)
{
    if (reply != ReplyCompletion || dataComplete)
        return reply;
    // After the user's cancel a server may still say 2xx (to the abort, or
    // for what it took): the transfer did not go through, and did not fail.
    LogMessage(session.stopRequested ? "The transfer was cancelled before all the data went"
                                          : "The data did not arrive whole: the transfer failed");
    return ReplyNone;
}

// One number of a PASV reply: digits only, 0..255, blanks around it allowed.
bool ReadAddressByte(const std::string &text, size_t &at, unsigned &value)
{
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return false;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        if (value > 255)
            return false;
    }
    while (at < text.size() && text[at] == ' ')
        ++at;
    return true;
}

bool ReadPassiveNumbers(const std::string &text, size_t at, unsigned (&n)[6])
{
    for (int i = 0; i < 6; ++i) {
        if (!ReadAddressByte(text, at, n[i]))
            return false;
        if (i < 5) {
            if (at >= text.size() || text[at] != ',')
                return false;
            ++at;
        }
    }
    return true;
}

// Keeps the interface alive, the progress shown and the reply timer fresh
// while data flows. Each block costs a look at the coarse clock; everything
// else waits for the clock to move on, so a fast link pays nothing per block.
class LoopTurns {
public:
    LoopTurns(Session &session, uint32_t start)
        : session_(session), start_(start), lastTick_(CoarseTickCount() - 1), lastTimerRestart_(lastTick_ + 1)
    {
        StartReplyTimer(session_);
    }
    ~LoopTurns() { StopReplyTimer(session_); }
    LoopTurns(const LoopTurns &) = delete;
    LoopTurns &operator=(const LoopTurns &) = delete;

    // After each block: true when the clock says a turn is due. The reply
    // timer is kept fresh here.
    bool Due()
    {
        const uint32_t now = CoarseTickCount();
        if (now == lastTick_)
            return false;
        lastTick_ = now;
        if (now - lastTimerRestart_ >= kTimerRestartMs) {
            StartReplyTimer(session_);
            lastTimerRestart_ = now;
        }
        // The first block shows at once, however short the transfer.
        return !reported_ || now - lastTurn_ >= kInterfaceTurnMs;
    }

    // The turn: the progress report and whatever waits for the interface.
    // total: the size the report shows beside the count.
    void Take(uint64_t bytes, uint64_t total)
    {
        reported_ = true;
        lastTurn_ = lastTick_;
        // The report's times are exact: the coarse clock may lag the start.
        ReportProgress(session_, bytes, start_, TickCount(), total);
        // Everything waiting, as long as there is something.
        for (int i = 0; i < 256 && BlockingHook(); ++i) {
        }
    }

private:
    Session &session_;
    const uint32_t start_;
    uint32_t lastTick_;
    uint32_t lastTurn_ = 0;
    uint32_t lastTimerRestart_;
    bool reported_ = false;
};

void AbortOnWriteError(Session &session, bool sendAbort)
{
    if (sendAbort)
        SendUrgentAbort(session);
    session.cancelled = 1;
    LogMessage("File error on WRITE! Aborted");
}

// How a transfer command goes over its data connection.
struct DataCommand {
    // Sends the command; active when the server is to connect to our listener.
    std::function<ReplyClass(bool active)> send;
    // Moves the data over the open connection; true when it went whole.
    std::function<bool(int dataSocket)> transfer;
    // A receive says in the log when it waits for the completion line of an
    // active connection.
    bool logCompletionWait = false;
};

std::string RemoteNameOf(const std::string &command)
{
    return command.size() > 5 ? command.substr(5) : command;
}

// The name at the end of a path: the status display names the file, not its folders.
std::string LastPartOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

// REST before the receive; false (and the partial emptied) when the server
// will not start there. Only 350 says that it will: after any other reply
// nobody knows where the data is going to start.
bool AskRestart(Session &session, PartialFile &partial, uint64_t offset, const std::string &command)
{
    SendCommand(session, "REST %llu", static_cast<unsigned long long>(offset));
    if (session.lastReplyCode == kRestartAccepted) {
        LogFormatted("resuming %s at %llu bytes", RemoteNameOf(command).c_str(),
                     static_cast<unsigned long long>(offset));
        return true;
    }
    LogFormatted("%s cannot be resumed here: starting over", RemoteNameOf(command).c_str());
    partial.StartOver();
    return false;
}

// The data connection and the command that uses it: passive when the profile
// asks for it and the server names a port, active otherwise. The data moves
// only after a preliminary reply. The class of the completion reply, which
// counts only when the data went whole, or ReplyNone.
ReplyClass RunDataCommand(Session &session, const DataCommand &command)
{
    if (session.profile->passive) {
        session.dataSocket = OpenPassiveData(session);
        if (session.dataSocket != kNoSocket) {
            const ReplyClass c = command.send(false);
            bool complete = false;
            if (c == ReplyPreliminary && SecureDataConnection(session, session.dataSocket))
                complete = command.transfer(session.dataSocket);
            CloseDataSocket(session);
            if (c != ReplyPreliminary)
                return WithoutData(c);
            return AfterData(session, WithAbortReply(session, ReadReply(session)), complete);
        }
    }

    session.listenSocket = OpenActiveListener(session);
    if (session.listenSocket == kNoSocket) {
        PlayErrorSound();
        return ReplyNone;
    }
    if (command.send(true) != ReplyPreliminary) {
        session.listenSocket = CancelAndReleaseSocket(session, session.listenSocket);
        PlayErrorSound();
        return ReplyNone;
    }
    if (!AcceptDataConnection(session))
        return ReplyNone;
    const bool complete = SecureDataConnection(session, session.dataSocket) && command.transfer(session.dataSocket);
    CloseDataSocket(session);
    if (command.logCompletionWait)
        LogFormatted("[%u] looking for completion line", static_cast<unsigned>(session.controlSocket));
    return AfterData(session, WithAbortReply(session, ReadReply(session)), complete);
}

} // namespace

void SetTransferTypeChangedHook(std::function<void()> hook) { typeChangedHook = std::move(hook); }

uint32_t TickCount()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void ResetTransferType(Session &session) { session.typeSent = 'A'; }

ReplyClass SendFile(Session &session, std::string &command, const std::string &localPath, TransferType type)
{
    if (!BeginTransfer(session, TransferDirection::Send, localPath, type) || !LocalFileReadable(localPath))
        return ReplyNone;
    if (programSettings.sendUnique && command.size() > 3 && command[3] == 'R')
        command[3] = 'U';
    const ReplyClass reply = RunDataCommand(session, {
        .send = [&](bool) { return SendStoreCommand(session, command); },
        .transfer = [&](int dataSocket) { return SendFileData(session, dataSocket, localPath) == 1; },
    });
    if (reply == ReplyCompletion)
        GiveLocalTime(session, command, localPath);
    return reply;
}

ReplyClass ResumeSendFile(Session &session, const std::string &command, const std::string &localPath,
                          TransferType type)
{
    if (!BeginTransfer(session, TransferDirection::Send, localPath, type) || !LocalFileReadable(localPath))
        return ReplyNone;
    const std::string name = RemoteNameOf(command);
    uint64_t offset = 0;
    std::error_code ec;
    const uintmax_t localSize = std::filesystem::file_size(localPath, ec);
    if (!ec && command.starts_with("STOR ") && session.typeSent != 'A' && session.extensions.restStream) {
        const RemoteFileFacts remote = AskRemoteFileFacts(session, name, true, false);
        if (remote.size && *remote.size > 0 && *remote.size < localSize)
            offset = *remote.size;
        else
            LogFormatted("%s cannot go on from the server's copy: sending it all", name.c_str());
    }
    std::string store = command;
    const ReplyClass reply = RunDataCommand(session, {
        .send = [&](bool) {
            // REST goes right before the command it moves.
            if (offset > 0) {
                if (SendCommand(session, "REST %llu", static_cast<unsigned long long>(offset)) ==
                    ReplyIntermediate) {
                    LogFormatted("resuming %s at %llu bytes", name.c_str(), static_cast<unsigned long long>(offset));
                } else {
                    LogFormatted("%s cannot be resumed here: starting over", name.c_str());
                    offset = 0;
                }
            }
            return SendStoreCommand(session, store);
        },
        .transfer = [&](int dataSocket) { return SendFileData(session, dataSocket, localPath, offset) == 1; },
    });
    if (reply == ReplyCompletion)
        GiveLocalTime(session, store, localPath);
    return reply;
}

namespace {

ReplyClass Receive(Session &session, const std::string &command, const std::string &localPath, TransferType type,
                   const RemoteFileFacts *listed, bool fromTarget)
{
    if (!BeginTransfer(session, TransferDirection::Receive, command, type))
        return ReplyNone;
    // The data goes to a file of its own and replaces the user's file only
    // when it arrived whole: a refusal, a broken connection or a short file
    // leaves the old one as it was. A binary receive may keep that file
    // after a failure, to be taken up again where it broke off. One that
    // goes on from the file here starts from a copy of it, and leaves
    // nothing behind: the file itself is the next try's start.
    bool resumable = !fromTarget && programSettings.resumeTransfers && session.typeSent != 'A';
    PartialFile partial;
    if (!MayReplace(localPath) || !OpenPartial(partial, localPath, resumable)) {
        LogFormatted("FAILED TO OPEN %s FOR WRITE!", localPath.c_str());
        return ReplyNone;
    }
    // The receive loop gathers large pieces itself; a stream buffer as well
    // would only split each of its writes in two.
    std::setvbuf(partial.Stream(), nullptr, _IONBF, 0);
    session.transfer.expectedSize = 0;
    session.transfer.fileName = command.starts_with("RETR ") ? LastPartOf(RemoteNameOf(command)) : command;
    session.transfer.offset = 0;
    const RemoteFileFacts facts = AskFactsBeforeReceive(session, command, listed);
    const std::string remoteName = RemoteNameOf(command);
    uint64_t offset = fromTarget ? StartFromTarget(partial, localPath, facts,
                                                   session.extensions.restStream && session.typeSent != 'A', remoteName)
                     : resumable ? ResumeOffset(partial, facts, session.extensions.restStream, remoteName)
                                 : 0;
    // Going on from the file here was the user's answer already.
    if (offset > 0 && !fromTarget && !AskToResume(partial, offset, remoteName))
        return ReplyNone;
    int64_t exactSize = -1;
    // A receive that asked for REST may have got bytes from anywhere in the
    // file: what it leaves is no beginning a later receive can trust.
    bool restAsked = false;
    const auto send = [&](bool active) {
        // REST goes right before the command it moves, as the servers want.
        restAsked = offset > 0;
        if (offset > 0 && !AskRestart(session, partial, offset, command))
            offset = 0;
        session.transfer.offset = offset;
        ReplyClass c = SendCommand(session, "%s", command.c_str());
        if (active && session.lastReplyCode == kFileUnavailable && session.profile->hostType == kHostIbmMvsKnet) {
            std::string quoted = command;
            c = SendCommand(session, "%s", QuoteCommandArgument(quoted).c_str());
        }
        if (c == ReplyPreliminary) {
            exactSize = TakeStatusText(session);
            UseAskedSize(session, facts, exactSize);
            // What comes is the rest only; servers differ in what their
            // 150 says of it, the size asked before does not. A resume
            // needs that size, and starts short of it.
            if (offset > 0) {
                exactSize = static_cast<int64_t>(*facts.size - offset);
                session.transfer.expectedSize = exactSize;
            }
        }
        return c;
    };
    const ReplyClass reply = RunDataCommand(session, {
        .send = send,
        .transfer =
            // A resume takes exactly the rest: more is another file's bytes
            // after ours (a REST the server did not keep to, say). A whole
            // file that grew since its size was asked comes whole.
            [&](int dataSocket) { return ReceiveFileData(session, dataSocket, partial.Stream(), exactSize, offset > 0) == 1; },
        .logCompletionWait = true,
    });

    return FinishReceive(partial, localPath, facts, reply, {resumable, restAsked, fromTarget}, remoteName);
}

} // namespace

ReplyClass ReceiveFile(Session &session, const std::string &command, const std::string &localPath,
                       TransferType type, const RemoteFileFacts *listed)
{
    return Receive(session, command, localPath, type, listed, false);
}

ReplyClass ResumeReceiveFile(Session &session, const std::string &command, const std::string &localPath,
                             TransferType type, const RemoteFileFacts *listed)
{
    return Receive(session, command, localPath, type, listed, true);
}

int RequestPassive(Session &session)
{
    if (SendCommand(session, "PASV") == ReplyPermanent && session.lastReplyCode == kCommandNotUnderstood)
        SendCommand(session, "XPSV");
    return session.lastReplyCode / 100;
}

namespace {

// The port of a PASV reply (PASV, or XPSV when PASV is not understood); 0
// when there is none. announced gets the address the reply names.
unsigned PassivePort(Session &session, std::string &announced)
{
    if (RequestPassive(session) != ReplyCompletion)
        return 0;
    std::string text = session.ReplyText();
    if (const size_t close = text.find(')'); close != std::string::npos)
        text.erase(close);
    size_t start = text.find('(');
    if (start != std::string::npos) {
        ++start;
    } else {
        for (size_t i = 4; i < text.size(); ++i)
            if (text[i] >= '0' && text[i] <= '9') {
                start = i;
                break;
            }
    }
    if (start == std::string::npos) {
        LogFormatted("unable to parse info %s", text.c_str());
        return 0;
    }
    // Each number 0..255 and a port that can be connected to; anything else
    // (a sign, a number too large, one missing) is a reply we cannot use.
    unsigned n[6] = {};
    if (!ReadPassiveNumbers(text, start, n) || n[4] * 256 + n[5] == 0) {
        LogFormatted("bad address in %s", text.c_str() + start);
        return 0;
    }
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, "%u.%u.%u.%u", n[0], n[1], n[2], n[3]);
    announced = numbers;
    return n[4] * 256 + n[5];
}

// The port of an EPSV reply (RFC 2428). Over IPv6 PASV cannot name an
// address at all, so a refused EPSV ends passive mode there; over IPv4 the
// server listed EPSV, and a 5xx (EPSV after all not known, or refused behind
// a translating router) leaves PASV to try. 0 when there is no port;
// fallBack says whether PASV is still to be asked.
unsigned ExtendedPassivePort(Session &session, bool ipv6, bool &fallBack)
{
    fallBack = false;
    const ReplyClass c = SendCommand(session, "EPSV");
    if (c == ReplyCompletion) {
        if (const auto port = ParseEpsvReply(session.ReplyText()))
            return *port;
        LogFormatted("bad EPSV reply: %s", session.ReplyText());
        return 0;
    }
    if (c == ReplyPermanent && !ipv6) {
        fallBack = true;
        return 0;
    }
    if (ipv6)
        LogMessage("EPSV failed: passive mode over IPv6 needs it");
    return 0;
}

} // namespace

int OpenPassiveData(Session &session)
{
    // The address in a reply is the server's word only: a data connection
    // made to it could be aimed at any host. Connect where the control
    // connection goes, to the port the server named.
    NetAddress server;
    if (SocketPeerAddress(session.controlSocket, server) != 0) {
        ReportSocketError("getpeername", SocketLastError());
        return kNoSocket;
    }
    unsigned dataPort = 0;
    bool tryPasv = true;
    std::string announced;
    if (server.IsIpv6() || session.extensions.epsv)
        dataPort = ExtendedPassivePort(session, server.IsIpv6(), tryPasv);
    if (tryPasv) {
        dataPort = PassivePort(session, announced);
        if (dataPort != 0 && announced != server.Text())
            LogFormatted("PASV address %s ignored, using %s", announced.c_str(), server.Text().c_str());
    }
    if (dataPort == 0)
        return kNoSocket;

    LogFormatted("Link-UPing to %s:%u", server.BracketedText().c_str(), dataPort);
    const int data = ConnectToHost(session, server.Text(), dataPort, "tcp");
    if (data == kNoSocket) {
        ReportSocketError("Link-UP", SocketLastError());
        return kNoSocket;
    }
    LogFormatted("[%u] Link-UP to %s port %u", static_cast<unsigned>(data), session.serverAddress.Text().c_str(),
                 static_cast<unsigned>(session.serverAddress.port));
    return data;
}

int OpenActiveListener(Session &session)
{
    // The listener takes the control connection's own address (and so its
    // family): the server reaches us there, and no other network needs to
    // see an open port.
    NetAddress control;
    if (SocketLocalAddress(session.controlSocket, control) != 0) {
        LogFormatted("failed getsockname: %s", SocketErrorText(SocketLastError()).c_str());
        return kNoSocket;
    }
    const int listener = SocketOpen(control.family, true, 6);
    if (listener == kNoSocket) {
        LogFormatted("failed to create socket: %s", SocketErrorText(SocketLastError()).c_str());
        return kNoSocket;
    }
    LogFormatted("[%u] going to listen %s port %u", static_cast<unsigned>(listener), session.localAddress.Text().c_str(),
                 static_cast<unsigned>(session.localAddress.port));
    const auto fail = [listener](const char *format) {
        LogFormatted(format, SocketErrorText(SocketLastError()).c_str());
        ReleaseSocket(listener);
        return kNoSocket;
    };
    session.localAddress = control;
    session.localAddress.port = 0;
    if (SocketBind(listener, session.localAddress) != 0)
        return fail("failed bind: %s");
    if (SocketLocalAddress(listener, session.localAddress) != 0)
        return fail("failed getsockname: %s");
    if (SocketListen(listener, 1) != 0)
        return fail("failed listen: %s");

    const unsigned port = session.localAddress.port;
    ReplyClass c = ReplyNone;
    if (session.localAddress.IsIpv6()) {
        // PORT can only name an IPv4 address. Over IPv4 PORT stays, EPRT
        // listed or not: every server knows it, and EPRT would say no more.
        const std::string argument = FormatEprtArgument(session.localAddress.Text(), static_cast<uint16_t>(port));
        c = argument.empty() ? ReplyNone : SendCommand(session, "EPRT %s", argument.c_str());
    } else {
        const uint8_t *a = session.localAddress.bytes.data();
        c = SendCommand(session, "PORT %u,%u,%u,%u,%u,%u", a[0], a[1], a[2], a[3], (port >> 8) & 0xFF,
                        port & 0xFF);
    }
    if (c != ReplyCompletion) {
        LogFormatted("[%u] port cmd failed.", static_cast<unsigned>(listener));
        ReleaseSocket(listener);
        return kNoSocket;
    }
    LogFormatted("[%u] listener %s port %u", static_cast<unsigned>(listener), session.localAddress.Text().c_str(), port);
    return listener;
}

std::string &QuoteCommandArgument(std::string &command)
{
    size_t at = command.find(' ');
    if (at == std::string::npos)
        at = command.size();
    while (at < command.size() && command[at] == ' ')
        ++at;
    std::string quoted = command.substr(0, at) + "'" + command.substr(at) + "'";
    if (quoted.size() < kQuotedCommandSize)
        command = std::move(quoted);
    return command;
}

int SendFileData(Session &session, int dataSocket, const std::string &localPath, uint64_t offset)
{
    if (dataSocket == kNoSocket || !session.connected)
        return 0;
    ++session.commandDepth;
    session.transfer.direction = TransferDirection::Send;
    session.cancelled = 0;
    uint64_t sent = 0;

    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(localPath, ec);
    const bool sizeKnown = !ec;
    const char *word = session.typeSent == 'A' ? "ASCII" : "BINARY";
    std::string status = std::string("Sending ") + word + " file " + localPath;
    if (sizeKnown)
        status += " (" + std::to_string(size) + " bytes)";
    SetStatusText(session, status);
    session.transfer.fileName = LastPartOf(localPath);
    session.transfer.offset = offset;
    ReportOpen(session, TransferDirection::Send);
    ReportProgress(session, 0, 0, 0, 0);

    int result = 0;
    FilePtr file(std::fopen(localPath.c_str(), "rb"));
    if (file && offset > 0 && fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        file.reset();
    if (!file) {
        ReportUnreadable(localPath);
    } else {
        // The file comes in large reads straight into a buffer of our own and
        // goes out from there block by block.
        std::setvbuf(file.get(), nullptr, _IONBF, 0);
        const auto buffer = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
        const size_t blockSize = BlockSize(programSettings.sendBlockSize);
        // Whole blocks only, so that every send but the file's last is a full one.
        const size_t readSize = kFileBufferSize / blockSize * blockSize;
        const uint64_t total = sizeKnown && size > offset ? size - offset : 0;
        bool failed = false;
        const uint32_t start = TickCount();
        // Small blocks would otherwise each become a segment of their own,
        // and on a fast link the per-segment work costs more than the copy.
        SocketSetCork(dataSocket, true);
        {
            LoopTurns turns(session, start);
            size_t have = 0, at = 0;
            // After ABOR the server is done with this file, whether it has
            // read the ABOR yet or not.
            while (!session.cancelled && !session.abortSent) {
                if (at == have) {
                    have = std::fread(buffer.get(), 1, readSize, file.get());
                    at = 0;
                    if (have == 0) {
                        failed = std::ferror(file.get()) != 0;
                        break;
                    }
                }
                const size_t n = std::min(blockSize, have - at);
                if (SendAll(dataSocket, buffer.get() + at, n) != static_cast<long>(n)) {
                    failed = true;
                    break;
                }
                at += n;
                sent += n;
                if (turns.Due())
                    turns.Take(sent, total);
            }
        }
        SocketSetCork(dataSocket, false);
        const uint32_t end = TickCount();
        file.reset();
        // A connection that broke off, or a file that could not be read to
        // its end, is no complete transfer.
        failed = failed || session.cancelled || session.abortSent;
        // A server that reads ABOR only after the data (as many do) must not
        // take the data's end for the file's: the connection is reset.
        if (session.abortSent)
            SocketResetOnClose(dataSocket);
        // The server learns at once that the file is complete and answers
        // while the summary is shown, instead of after it.
        if (!failed)
            SocketShutdownSend(dataSocket);
        ReportSummary(session, "Transmitted", static_cast<int64_t>(sent), start, end, failed);
        result = failed ? 2 : 1;
    }
    --session.commandDepth;
    ReportProgress(session, 0, 0, 0, 0);
    ReportClose(session);
    return result;
}

int ReceiveFileData(Session &session, int dataSocket, std::FILE *file, int64_t exactSize, bool noMore)
{
    if (dataSocket == kNoSocket || !session.connected)
        return 0;
    ++session.commandDepth;
    session.transfer.direction = TransferDirection::Receive;
    StopReplyTimer(session);
    session.cancelled = 0;
    ReportOpen(session, TransferDirection::Receive);
    ReportProgress(session, 0, 0, 0, 0);
    uint64_t received = 0;
    bool writeFailed = !file;

    // Blocks come straight into a buffer of our own, which goes to the file
    // whenever another block might not fit.
    const auto buffer = std::make_unique_for_overwrite<char[]>(kFileBufferSize);
    size_t filled = 0;
    const auto writeOut = [&] {
        const bool written = file && std::fwrite(buffer.get(), 1, filled, file) == filled;
        filled = 0;
        return written;
    };
    const size_t blockSize = BlockSize(programSettings.receiveBlockSize);
    long got = 0;
    int receiveError = 0;
    const uint32_t start = TickCount();
    {
        // The server may fall silent with the connection open; the reply
        // timer ends such a wait as it ends a silent reply.
        LoopTurns turns(session, start);
        while (!session.cancelled) {
            got = SocketReceive(dataSocket, buffer.get() + filled, blockSize);
            if (got <= 0) {
                if (got < 0)
                    receiveError = SocketLastError();
                break;
            }
            filled += static_cast<size_t>(got);
            received += static_cast<size_t>(got);
            // What came goes to the file by the next turn at the latest: on a
            // slow link the partial file still grows as the data comes.
            const bool turn = turns.Due();
            if (!file || ((turn || kFileBufferSize - filled < blockSize) && !writeOut())) {
                writeFailed = true;
                AbortOnWriteError(session, true);
            }
            if (turn)
                turns.Take(received, static_cast<uint64_t>(session.transfer.expectedSize.load(std::memory_order_relaxed)));
        }
    }
    const uint32_t end = TickCount();
    // What is still buffered can fail too. The data has all come by then, so
    // there is nothing left to abort: an ABOR now would only add a reply that
    // nobody reads.
    if (file && !writeFailed && (!writeOut() || std::fflush(file) != 0)) {
        writeFailed = true;
        AbortOnWriteError(session, false);
    }

    if (got < 0) {
        ReportSocketError("recv", receiveError);
        if (received == 0) {
            PlayErrorSound();
            --session.commandDepth;
            ReportProgress(session, 0, 0, 0, 0);
            ReportClose(session);
            return 0;
        }
    }
    // Fewer bytes than announced is a file cut short, whatever the server
    // says next. More is kept, unless the caller says no more may come: a
    // file that grows while it is sent, a log say, comes whole with what was
    // added.
    const bool cutShort = exactSize >= 0 && received < static_cast<uint64_t>(exactSize);
    const bool overlong = noMore && exactSize >= 0 && received > static_cast<uint64_t>(exactSize);
    if (cutShort && !session.cancelled && !writeFailed)
        LogFormatted("Only %llu of the %lld bytes announced came", static_cast<unsigned long long>(received),
                     static_cast<long long>(exactSize));
    if (overlong && !session.cancelled && !writeFailed)
        LogFormatted("%llu bytes came where the server gave %lld", static_cast<unsigned long long>(received),
                     static_cast<long long>(exactSize));
    const bool failed = writeFailed || session.cancelled || got < 0 || cutShort || overlong;
    ReportSummary(session, "Received", static_cast<int64_t>(received), start, end, failed);
    if (session.cancelled) {
        SocketShutdownReceive(dataSocket);
        LogMessage("You MAY have to press Cancel and/or Close this Connection.");
    }
    --session.commandDepth;
    ReportProgress(session, 0, 0, 0, 0);
    ReportClose(session);
    return failed ? 2 : 1;
}

