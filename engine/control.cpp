#include "engine/control.h"

#include "rules/host_type_codes.h"
#include "config/settings.h"
#include "log/message_log.h"

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

ReceiveFunction receiveFunction;
// The bounds of the reply the calling thread is reading, so that a line the
// server drips out byte by byte is cut off too.
thread_local const ReplyBounds *readingWithin = nullptr;
thread_local std::vector<std::string> *collectedLines = nullptr;

bool PastDeadline(const ReplyBounds *bounds)
{
    return bounds && bounds->timed && std::chrono::steady_clock::now() >= bounds->deadline;
}
// Every logon installs it, and sessions on several threads log on at once.
std::mutex bannerLock;
std::function<void(Session &, const char *)> bannerLineHandler;

std::function<void(Session &, const char *)> BannerLineHandler()
{
    std::lock_guard<std::mutex> hold(bannerLock);
    return bannerLineHandler;
}


bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

long ReceiveSome(int socket, char *buffer, size_t length)
{
    return receiveFunction ? receiveFunction(socket, buffer, length) : SocketReceive(socket, buffer, length);
}

// A password must never reach the log. Leading blanks are skipped too: a
// server may take " PASS secret" as well.
bool IsPasswordCommand(std::string_view command)
{
    size_t i = 0;
    while (i < command.size() && command[i] == ' ')
        ++i;
    return command.size() - i >= 5 && EqualsIgnoringCase(command.substr(i, 5), "PASS ");
}

// The decimal number in the first three characters of the line, after leading
// blanks; 0 when there is none.
int ReplyCodeOf(const char *line)
{
    size_t i = 0;
    while (i < 3 && line[i] != '\0' && std::isspace(static_cast<unsigned char>(line[i])))
        ++i;
    int code = 0;
    for (; i < 3 && IsDigit(line[i]); ++i)
        code = code * 10 + (line[i] - '0');
    return code;
}

// Takes the start of the line from pendingInput. True when it held a whole
// line (up to and with its LF): no read is needed then.
bool TakePendingInput(Session &session, char *line, size_t &count)
{
    std::string &pending = session.pendingInput;
    // A NUL is taken like any byte: it ends the text of its line, but the
    // line, and what is left for the next one, end at the LF.
    size_t i = 0;
    while (i < pending.size() && i < kReadChunk && pending[i] != '\n')
        line[count++] = pending[i++];
    if (i < pending.size() && pending[i] == '\n') {
        line[count++] = '\n';
        pending.erase(0, i + 1);
        return true;
    }
    pending.clear();
    return false;
}

} // namespace

bool IsDottedAddress(std::string_view host)
{
    if (host.empty() || !IsDigit(host[0]))
        return false;
    const size_t dot = host.find('.');
    return dot != std::string_view::npos && dot + 1 < host.size() && IsDigit(host[dot + 1]);
}

int ConnectToHost(Session &session, const std::string &host, unsigned port, const std::string &protocol)
{
    LogMessage("- -");
    NetAddress &server = session.serverAddress;
    server = NetAddress{};

    // A dotted address is taken as it is, never looked up as a name; any
    // other host is an IPv6 literal ("::1", "[::1]") or a name, which may
    // give several addresses of both families.
    std::vector<NetAddress> addresses;
    NetAddress literal;
    if (ParseNumericAddress(host, literal))
        addresses.assign(1, literal);
    else if (IsDottedAddress(host) || !LookupHostAddresses(host, addresses))
        addresses.clear();
    if (addresses.empty()) {
        LogFormatted("can't get \"%s\" host entry", host.c_str());
        return kNoSocket;
    }
    for (NetAddress &a : addresses)
        a.port = static_cast<uint16_t>(port);

    // TCP is 6 wherever it is listed; looking it up would read the protocols
    // file again for every data connection.
    constexpr int kTcp = 6;
    int protocolNumber = kTcp;
    if (!EqualsIgnoringCase(protocol, "TCP") && !LookupProtocolNumber(protocol, protocolNumber)) {
        LogFormatted("can't get \"%s\" protocol entry", protocol.c_str());
        return kNoSocket;
    }

    // Each address in the resolver's order, as a user expects when one family
    // is unreachable from here; every attempt is a cancellable wait.
    ConnectAttemptHooks hooks;
    hooks.starting = [](const NetAddress &a) { LogFormatted("Link-UPing to %s ...", a.Text().c_str()); };
    hooks.failed = [&host](const NetAddress &, int error) {
        const std::string reason = SocketErrorText(error);
        LogFormatted("can't Link-UP to %s - %s", host.c_str(), reason.c_str());
    };
    size_t reached = 0;
    const int socket = SocketConnectFirst(addresses, protocol != "udp", protocolNumber, reached, hooks);
    if (socket == kNoSocket)
        return kNoSocket;
    server = addresses[reached];
    LogFormatted("Link-UPed to %s port %u", server.Text().c_str(), static_cast<unsigned>(server.port));
    return socket;
}

ReplyClass SendCommand(Session &session, const char *format, ...)
{
    session.lastReplyCode = 0;
    char buffer[kCommandBufferSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A cut command would be a different command (a shorter file name to
    // delete, say): one that does not fit is not sent at all.
    if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
        LogMessage("Command too long, not sent");
        return ReplyNone;
    }
    std::string command(buffer, static_cast<size_t>(n));
    LogMessage(IsPasswordCommand(command) ? std::string_view("PASS xxxxxx") : std::string_view(command));
    if (session.controlSocket == kNoSocket) {
        LogMessage("Not Link-UPed");
        return ReplyNone;
    }
    if (SendCommandLine(session, command) == -1)
        return ReplyNone;
    return ReadReply(session);
}

long SendCommandLine(Session &session, std::string &text)
{
    if (session.controlSocket == kNoSocket)
        return -1;
    if (session.commandDepth > 0) {
        // Normally a command of the other thread; let it finish first.
        LogMessage("[x] cmd in progress, yielding");
        while (session.commandDepth > 0 && !session.cancelled) {
            // The other thread may be waiting for this one (a worker's call to
            // the GUI thread): it is served meanwhile, or both would wait for ever.
            BlockingHook();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (session.cancelled)
            return -1;
    }
    TrimTrailingBlanks(text);
    // A line break inside the text (from a file name or typed text) would
    // make the server see a second command of the sender's choosing.
    if (text.find_first_of("\r\n") != std::string::npos) {
        LogMessage("Command holds a line break, not sent");
        return -1;
    }
    // Byte 255 is Telnet's IAC, which the server's Telnet layer takes for the
    // start of a Telnet command (IAC IP, IAC DM) inside the line.
    if (text.find('\xFF') != std::string::npos) {
        LogMessage("Command holds a Telnet IAC byte (255), not sent");
        return -1;
    }
    ++session.commandDepth;
    const std::string line = text + "\r\n";
    const long sent = SendAll(session.controlSocket, line.data(), line.size());
    --session.commandDepth;
    return sent;
}

long SendAll(int socket, const char *bytes, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const long n = SocketSend(socket, bytes + done, length - done);
        if (n <= 0) {
            ReportSocketError("send", SocketLastError());
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

int ReadReplyLine(Session &session)
{
    if (session.controlSocket == kNoSocket)
        return 0;
    ++session.commandDepth;
    StopReplyTimer(session);
    session.cancelled = 0;
    char *line = session.replyLine.data();
    std::memset(line, 0, kReplyLineArea);
    size_t count = 0;

    if (!TakePendingInput(session, line, count)) {
        StartReplyTimer(session);
        long got = 1;
        int error = 0;
        // The bound keeps a line within 1023 characters whatever the server
        // sends; the rest of a longer line arrives as the next line.
        while (count < kLineReadBound && !session.cancelled) {
            got = ReceiveSome(session.controlSocket, line + count, kReadChunk);
            if (got <= 0) {
                error = SocketLastError();
                break;
            }
            StopReplyTimer(session);
            if (PastDeadline(readingWithin)) {
                session.cancelled = 1;
                break;
            }
            const size_t n = static_cast<size_t>(got);
            line[count + n] = '\0';
            size_t end = 0;
            while (end < n && line[count + end] != '\n')
                ++end;
            if (end < n) {
                // The LF ends the line; what follows in the piece is kept for
                // the next call.
                if (end + 1 < n)
                    session.pendingInput.assign(line + count + end + 1, n - end - 1);
                count += end + 1;
                break;
            }
            count += n;
            StartReplyTimer(session);
        }
        StopReplyTimer(session);
        if (got <= 0) {
            // A closed connection says nothing more than the empty line.
            if (got < 0)
                ReportSocketError("rl-recv", error);
            line[count] = '\0';
            --session.commandDepth;
            session.cancelled = 1;
            return kLostReplyCode;
        }
    }
    line[count] = '\0';
    int code = ReplyCodeOf(line);
    if (session.cancelled)
        code = kLostReplyCode;
    TrimTrailingBlanks(line);
    --session.commandDepth;
    return code;
}

ReplyBounds StartReplyBounds(const Session &session)
{
    ReplyBounds bounds;
    const uint64_t ticks = session.profile->timeout / 5;
    bounds.timed = ticks > 0;
    bounds.deadline = std::chrono::steady_clock::now() + 2 * ticks * std::chrono::milliseconds(ReplyTimerPeriodMs());
    return bounds;
}

ReplyClass ReadReply(Session &session)
{
    ReplyBounds bounds = StartReplyBounds(session);
    return ReadReply(session, bounds);
}

ReplyClass ReadReply(Session &session, ReplyBounds &bounds)
{
    if (session.controlSocket == kNoSocket)
        return ReplyNone;
    const ReplyBounds *outer = readingWithin;
    readingWithin = &bounds;
    // One pass per line; each line holds a level of both depths until the
    // whole reply is read, as the nesting of the lines of a reply does.
    int levels = 0;
    for (;;) {
        ++session.commandDepth;
        ++session.replyDepth;
        ++levels;
        int code = ReadReplyLine(session);
        bool more = !IsValidReplyCode(code) || session.replyLine[3] == '-';
        LogMessage(session.ReplyText());
        if (collectedLines)
            collectedLines->emplace_back(session.ReplyText());
        if (++bounds.lines > kMaxReplyLines) {
            LogFormatted("The server's reply went on past %d lines: the connection is taken as lost", kMaxReplyLines);
            session.cancelled = 1;
        } else if (PastDeadline(&bounds)) {
            LogMessage("The server's reply did not end in time: the connection is taken as lost");
            session.cancelled = 1;
        }
        if (session.cancelled) {
            code = kLostReplyCode;
            session.lastReplyCode = kLostReplyCode;
            more = false;
        }
        const bool firstLine = session.replyDepth == 1;
        if ((firstLine || session.lastReplyCode == 0) && IsValidReplyCode(code))
            session.lastReplyCode = code;
        if (session.greetingDetection && session.profile->hostType == kHostAutoDetect)
            if (const auto handler = BannerLineHandler())
                handler(session, session.ReplyText());
        if (session.cancelled)
            break;
        // Lines with other codes inside a multi-line reply are text; the reply
        // ends only with the first line's code followed by something other than "-".
        if (!more && !(session.lastReplyCode > 0 && !firstLine && code != session.lastReplyCode))
            break;
    }
    session.replyDepth -= levels;
    session.commandDepth -= levels;
    readingWithin = outer;
    return IsValidReplyCode(session.lastReplyCode) ? static_cast<ReplyClass>(session.lastReplyCode / 100) : ReplyNone;
}

ReplyLineCollector::ReplyLineCollector() : outer_(collectedLines) { collectedLines = &lines_; }

ReplyLineCollector::~ReplyLineCollector() { collectedLines = outer_; }

bool SendUrgentAbort(Session &session)
{
    if (session.controlSocket == kNoSocket)
        return false;
    // Noted before it goes: the worker may read the transfer's reply the
    // moment the server has it.
    session.abortSent = 1;
    if (SocketSendUrgent(session.controlSocket, "ABOR\r\n", 6) == 6)
        return true;
    session.abortSent = 0;
    return false;
}

ReplyClass WithAbortReply(Session &session, ReplyClass transferReply)
{
    // A lost connection has nothing more to say.
    if (!session.abortSent.exchange(0) || session.controlSocket == kNoSocket || session.lastReplyCode == kLostReplyCode)
        return transferReply;
    // 225 answers the abort itself (the data connection was closed already,
    // nothing was going on): no reply to the transfer follows it, and
    // waiting for one would only run into the reply timer.
    if (session.lastReplyCode == 225)
        return transferReply;
    const auto firstLine = session.replyLine;
    const int firstCode = session.lastReplyCode;
    const ReplyClass second = ReadReply(session);
    if (transferReply == ReplyCompletion && second != ReplyCompletion)
        return second;
    session.replyLine = firstLine;
    session.lastReplyCode = firstCode;
    return transferReply;
}

void DrainControl(Session &session)
{
    session.pendingInput.clear();
    if (session.controlSocket == kNoSocket || !SocketHasInput(session.controlSocket))
        return;
    char discard[kReadChunk];
    ReceiveSome(session.controlSocket, discard, sizeof discard);
}

void TrimTrailingBlanks(char *text)
{
    size_t n = std::strlen(text);
    while (n > 0 && std::strchr(" \t\r\n", text[n - 1]))
        text[--n] = '\0';
}

void TrimTrailingBlanks(std::string &text)
{
    const size_t keep = text.find_last_not_of(" \t\r\n");
    text.erase(keep == std::string::npos ? 0 : keep + 1);
}

void SetBannerLineHandler(std::function<void(Session &session, const char *line)> handler)
{
    std::lock_guard<std::mutex> hold(bannerLock);
    bannerLineHandler = std::move(handler);
}

void SetReceiveFunction(ReceiveFunction receive) { receiveFunction = std::move(receive); }
