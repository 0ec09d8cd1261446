/*
 * Plays FTP servers for tests: one runs a scripted or computed control dialogue on loopback from
 * its own thread, the other launches a Python server as a child process. Script calls collect
 * steps in order; Serve accepts a single client and hands each step to RunStep, which passes the
 * data-channel kinds on to RunDataStep. The transcript, received bytes and mismatches are shared
 * with the test thread under lock_, while the sockets belong to the server thread until Stop has
 * joined it. Stop writes to a pipe that the server's polls also watch, so waits end early.
 * ScriptFollowed reports what went wrong, and the destructor reports mismatches nobody asked
 * about.
 */
#include "tests/support/ftp_servers.h"

#include "tests/support/test_paths.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait for ever". Callers treat 0 as timed
// out.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// send may take only part of the bytes, so the loop advances until all are gone. MSG_NOSIGNAL
// turns a write to a closed connection into a false return; otherwise SIGPIPE would end the whole
// test process.
bool WriteAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// A pieceSize of 0 means the bytes go out in one piece. gapMs is the wait between pieces, or the
// whole wait for a Pause step.
ServerStep Step(ServerStep::Kind kind, std::string bytes, size_t pieceSize, int gapMs)
{
    ServerStep step;
    step.kind = kind;
    step.bytes = std::move(bytes);
    step.pieceSize = pieceSize;
    step.gapMs = gapMs;
    return step;
}

} // namespace

ServerStep Send(std::string bytes) { return Step(ServerStep::Kind::Send, std::move(bytes), 0, 0); }
ServerStep SendInPieces(std::string bytes, size_t pieceSize, int gapMs)
{
    return Step(ServerStep::Kind::Send, std::move(bytes), pieceSize, gapMs);
}
ServerStep ReadCommand() { return Step(ServerStep::Kind::ReadCommand, {}, 0, 0); }
ServerStep Pause(int ms) { return Step(ServerStep::Kind::Pause, {}, 0, ms); }
ServerStep Close() { return Step(ServerStep::Kind::Close, {}, 0, 0); }
// The reply is a template: {port} or {eport} in it is filled in when the step runs, because the
// port is not known before the bind.
ServerStep PassiveListen(std::string reply) { return Step(ServerStep::Kind::PassiveListen, std::move(reply), 0, 0); }
ServerStep AcceptData() { return Step(ServerStep::Kind::AcceptData, {}, 0, 0); }
// The bytes field carries the source address here, not a payload. Empty means 127.0.0.1.
ServerStep ConnectBack(std::string sourceAddress)
{
    return Step(ServerStep::Kind::ConnectBack, std::move(sourceAddress), 0, 0);
}
ServerStep SendData(std::string bytes, size_t pieceSize, int gapMs)
{
    return Step(ServerStep::Kind::SendData, std::move(bytes), pieceSize, gapMs);
}
ServerStep ReceiveData() { return Step(ServerStep::Kind::ReceiveData, {}, 0, 0); }
ServerStep UrgentInline() { return Step(ServerStep::Kind::UrgentInline, {}, 0, 0); }
ServerStep CloseData() { return Step(ServerStep::Kind::CloseData, {}, 0, 0); }
ServerStep StopListening() { return Step(ServerStep::Kind::StopListening, {}, 0, 0); }

namespace {

ServerStep Reading(ServerStep::Match match, std::string expected)
{
    ServerStep step = ReadCommand();
    step.match = match;
    step.expected = std::move(expected);
    return step;
}

std::string Quoted(const std::string &line) { return '"' + line + '"'; }

std::string Describe(const ServerStep &step)
{
    switch (step.match) {
    case ServerStep::Match::Exact:
        return Quoted(step.expected);
    case ServerStep::Match::Prefix:
        return Quoted(step.expected) + "...";
    default:
        return "a command";
    }
}

// rfind with position 0 tests only the start of the line, so the prefix "RETR " accepts "RETR
// a.txt". The comparison is case-sensitive, and an empty prefix accepts every line.
bool Matches(const ServerStep &step, const std::string &line)
{
    switch (step.match) {
    case ServerStep::Match::Exact:
        return line == step.expected;
    case ServerStep::Match::Prefix:
        return line.rfind(step.expected, 0) == 0;
    default:
        return true;
    }
}

} // namespace

// The command is given without its line ending, since ReadLine strips CR and LF before the
// comparison.
Script &Script::Expect(std::string command) { return Then(Reading(ServerStep::Match::Exact, std::move(command))); }
Script &Script::ExpectPrefix(std::string prefix)
{
    return Then(Reading(ServerStep::Match::Prefix, std::move(prefix)));
}
Script &Script::ExpectAny() { return Then(Reading(ServerStep::Match::Any, {})); }
Script &Script::Reply(const std::string &text) { return Then(Send(text + "\r\n")); }
// The lines become one Send step, so {"211-Features", "211 End"} goes out as "211-Features\r\n211
// End\r\n" in a single write rather than a step per line.
Script &Script::Reply(std::initializer_list<std::string> lines)
{
    std::string bytes;
    for (const std::string &line : lines)
        bytes += line + "\r\n";
    return Then(Send(std::move(bytes)));
}
Script &Script::ReplyInPieces(const std::string &text, size_t pieceSize, int gapMs)
{
    return Then(SendInPieces(text + "\r\n", pieceSize, gapMs));
}
Script &Script::ReplyPassive(const std::string &text) { return Then(PassiveListen(text + "\r\n")); }
// No line ending is added, so a test can send a partial or malformed reply.
Script &Script::Raw(std::string bytes) { return Then(Send(std::move(bytes))); }
Script &Script::RawInPieces(std::string bytes, size_t pieceSize, int gapMs)
{
    return Then(SendInPieces(std::move(bytes), pieceSize, gapMs));
}
// The namespace is spelled out because a plain Pause would find this member function instead of
// the free one. The same holds for the other steps named alike.
Script &Script::Pause(int ms) { return Then(testsupport::Pause(ms)); }
Script &Script::Close() { return Then(testsupport::Close()); }
Script &Script::AcceptData() { return Then(testsupport::AcceptData()); }
Script &Script::ConnectBack(std::string sourceAddress)
{
    return Then(testsupport::ConnectBack(std::move(sourceAddress)));
}
Script &Script::SendData(std::string bytes, size_t pieceSize, int gapMs)
{
    return Then(testsupport::SendData(std::move(bytes), pieceSize, gapMs));
}
Script &Script::ReceiveData() { return Then(testsupport::ReceiveData()); }
Script &Script::CloseData() { return Then(testsupport::CloseData()); }
Script &Script::UrgentInline() { return Then(testsupport::UrgentInline()); }
Script &Script::StopListening() { return Then(testsupport::StopListening()); }
Script &Script::Then(ServerStep step)
{
    steps_.push_back(std::move(step));
    return *this;
}
Script &Script::Then(const std::vector<ServerStep> &steps)
{
    steps_.insert(steps_.end(), steps.begin(), steps.end());
    return *this;
}

ScriptedFtpServer::ScriptedFtpServer(std::vector<ServerStep> script) : script_(std::move(script))
{
    // A script that names FEAT in an Expect or ExpectPrefix gets to see it. ExpectAny does not
    // count: without a named FEAT the server answers that command itself, and it never reaches a
    // step. This must be settled before Listen starts the thread that reads the flag.
    for (const ServerStep &step : script_)
        if (step.kind == ServerStep::Kind::ReadCommand && step.match != ServerStep::Match::None &&
            step.match != ServerStep::Match::Any && step.expected.rfind("FEAT", 0) == 0)
            featScripted_ = true;
    Listen();
}

// The responder is called with each command line and returns the steps to run for it, for at most
// maxCommands commands. FEAT reaches it only when feat is FeatReplies::Responder.
ScriptedFtpServer::ScriptedFtpServer(Responder responder, size_t maxCommands, FeatReplies feat)
    : responder_(std::move(responder)), maxCommands_(maxCommands), featScripted_(feat == FeatReplies::Responder)
{
    Listen();
}

// Binding to port 0 lets the kernel pick a free port, which getsockname then reports. The socket
// is listening before the constructor returns, so a client may connect at once and wait in the
// backlog until the thread accepts it.
void ScriptedFtpServer::Listen()
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&sa), &len) != 0 ||
        ::pipe2(stopPipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("scripted server cannot listen");
    port_ = ntohs(sa.sin_port);
    // Started last, because Serve uses the listener and the stop pipe from its first line.
    thread_ = std::thread([this] { Serve(); });
}

ScriptedFtpServer::~ScriptedFtpServer()
{
    // Joins the thread first; after that the mismatches and sockets can be used here without the
    // lock.
    Stop();
    // A test that never asked still fails on a command that was not the one expected.
    for (size_t i = mismatchesReported_; i < mismatches_.size(); ++i)
        ADD_FAILURE() << "scripted server on port " << port_ << ": " << mismatches_[i];
    CloseDataSockets();
    if (listener_ >= 0)
        ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

// The byte is never read back, so the pipe stays readable and every later poll on it returns at
// once too. The joinable test makes a second call do nothing.
void ScriptedFtpServer::Stop()
{
    if (!thread_.joinable())
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t w = ::write(stopPipe_[1], &byte, 1);
    thread_.join();
}

std::vector<std::string> ScriptedFtpServer::Transcript() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return transcript_;
}

// The raw stream, line endings included. Unlike the transcript it also holds any FEAT the server
// answered by itself.
std::string ScriptedFtpServer::ReceivedBytes() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
}

std::string ScriptedFtpServer::DataReceived() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return dataReceived_;
}

void ScriptedFtpServer::CloseDataSockets()
{
    if (dataConn_ >= 0)
        ::close(dataConn_);
    if (dataListener_ >= 0)
        ::close(dataListener_);
    dataConn_ = dataListener_ = -1;
}

// Returns false to end the dialogue, which makes Serve close the control connection.
bool ScriptedFtpServer::RunDataStep(const ServerStep &step)
{
    switch (step.kind) {
    case ServerStep::Kind::PassiveListen: {
        if (dataListener_ >= 0)
            ::close(dataListener_);
        dataListener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        if (dataListener_ < 0 || ::bind(dataListener_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
            ::listen(dataListener_, 4) != 0 ||
            ::getsockname(dataListener_, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
            return false;
        const unsigned port = ntohs(sa.sin_port);
        std::string reply = step.bytes;
        // The port goes in as high and low byte: 50000 becomes "195,80", since 195 * 256 + 80 =
        // 50000. {eport} gets the plain number. Only the first occurrence of each is replaced.
        const size_t at = reply.find("{port}");
        if (at != std::string::npos)
            reply.replace(at, 6, std::to_string(port >> 8) + "," + std::to_string(port & 0xFF));
        if (const size_t e = reply.find("{eport}"); e != std::string::npos)
            reply.replace(e, 7, std::to_string(port));
        // Sent only after listen has succeeded, so a client that connects as soon as it reads the
        // reply finds the port open.
        return WriteAll(controlConn_, reply.data(), reply.size());
    }
    case ServerStep::Kind::AcceptData: {
        // Waits up to 10 s for the client. A stop wakes the poll as well, and with no connection
        // pending the step then fails.
        pollfd p[2] = {{dataListener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (dataListener_ < 0 || ::poll(p, 2, 10000) <= 0 || !(p[0].revents & POLLIN))
            return false;
        if (dataConn_ >= 0)
            ::close(dataConn_);
        dataConn_ = ::accept4(dataListener_, nullptr, nullptr, SOCK_CLOEXEC);
        return dataConn_ >= 0;
    }
    case ServerStep::Kind::ConnectBack: {
        std::string portLine;
        {
            // Each match overwrites the last, so the most recent PORT command wins. It must
            // already have been read by an earlier step.
            std::lock_guard<std::mutex> hold(lock_);
            for (const std::string &line : transcript_)
                if (line.rfind("PORT ", 0) == 0)
                    portLine = line;
        }
        unsigned n[6] = {};
        // With no PORT line the string is empty, sscanf does not return 6, and the step fails.
        if (std::sscanf(portLine.c_str(), "PORT %u,%u,%u,%u,%u,%u", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6)
            return false;
        if (dataConn_ >= 0)
            ::close(dataConn_);
        dataConn_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!step.bytes.empty())
            ::inet_pton(AF_INET, step.bytes.c_str(), &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(n[4] * 256 + n[5]));
        to.sin_addr.s_addr = htonl((n[0] << 24) | (n[1] << 16) | (n[2] << 8) | n[3]);
        // The bind comes before connect so the client sees the chosen source address; its port is
        // left at 0 for the kernel to pick.
        return dataConn_ >= 0 && ::bind(dataConn_, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0 &&
               ::connect(dataConn_, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }
    case ServerStep::Kind::SendData: {
        const size_t piece = step.pieceSize ? step.pieceSize : std::max<size_t>(step.bytes.size(), 1);
        // Ten bytes with a piece size of 4 go out as 4, 4 and 2, with a gap before each piece but
        // the first.
        for (size_t at = 0; at < step.bytes.size(); at += piece) {
            if (at > 0 && step.gapMs > 0 && !SleepMs(step.gapMs))
                return false;
            // A client may close the data connection early (an abort); the script goes on.
            if (!WriteAll(dataConn_, step.bytes.data() + at, std::min(piece, step.bytes.size() - at)))
                return true;
        }
        return true;
    }
    case ServerStep::Kind::ReceiveData: {
        // The 10 s cover the whole upload, not each read. The client ends it by closing the data
        // connection.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            pollfd p[2] = {{dataConn_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            const int left = RemainingMs(deadline);
            if (left == 0 || ::poll(p, 2, left) <= 0 || (p[1].revents & POLLIN))
                return false;
            char buf[65536];
            const ssize_t n = ::recv(dataConn_, buf, sizeof buf, 0);
            if (n <= 0)
                return true; // closed, or reset by a client that gave up
            std::lock_guard<std::mutex> hold(lock_);
            dataReceived_.append(buf, static_cast<size_t>(n));
        }
    }
    // Keeps an urgent byte in the ordinary stream. Without this option recv would leave it out,
    // and it would be absent from received_.
    case ServerStep::Kind::UrgentInline: {
        const int one = 1;
        return ::setsockopt(controlConn_, SOL_SOCKET, SO_OOBINLINE, &one, sizeof one) == 0;
    }
    case ServerStep::Kind::CloseData:
        if (dataConn_ >= 0)
            ::close(dataConn_);
        dataConn_ = -1;
        return true;
    default:
        return false;
    }
}

// The predicate covers a script that ended before the call as well as spurious wake-ups. Returns
// false when the time runs out first.
bool ScriptedFtpServer::WaitScriptDone(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(lock_);
    return done_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return scriptDone_; });
}

::testing::AssertionResult ScriptedFtpServer::ScriptFollowed(int timeoutMs, LaterCommands later)
{
    // Must come before the lock below: WaitScriptDone takes the same mutex, which cannot be locked
    // twice by one thread.
    const bool done = WaitScriptDone(timeoutMs);
    std::lock_guard<std::mutex> hold(lock_);
    std::string problems;
    for (const std::string &mismatch : mismatches_)
        problems += "\n  " + mismatch;
    // Marks these as reported so the destructor does not repeat them. Mismatches added later still
    // fail the test there.
    mismatchesReported_ = mismatches_.size();
    if (!done)
        problems += "\n  the script had not ended after " + std::to_string(timeoutMs) + " ms";
    // linesRead_ counts the lines taken by steps; lines beyond it were recorded after the script.
    // With 3 read and 5 in the transcript, commands 4 and 5 are listed.
    for (size_t i = linesRead_; later == LaterCommands::Refused && i < transcript_.size(); ++i)
        problems += "\n  command " + std::to_string(i + 1) + ": " + Quoted(transcript_[i]) + " came after the script";
    if (problems.empty())
        return ::testing::AssertionSuccess();
    std::string sent;
    for (const std::string &line : transcript_)
        sent += "\n    " + line;
    return ::testing::AssertionFailure() << "the client did not follow the script:" << problems
                                         << "\n  commands received:" << (sent.empty() ? " none" : sent);
}

// A poll with no wait that leaves the byte in the pipe, so asking does not use up the stop signal.
bool ScriptedFtpServer::Stopping() const
{
    pollfd p{stopPipe_[0], POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Reads one command line and holds it against what the step expects.
bool ScriptedFtpServer::ReadExpected(int conn, const ServerStep &step)
{
    const bool read = ReadLine(conn, 10000);
    // When the test itself stops the server, a missing command is not the client's mistake and is
    // not recorded.
    if (step.match == ServerStep::Match::None || (!read && Stopping()))
        return read;
    std::lock_guard<std::mutex> hold(lock_);
    // ReadLine has already counted a line it got. If it got none, one is added to name the awaited
    // command: after two commands, the missing one is number 3.
    const std::string which = "command " + std::to_string(linesRead_ + (read ? 0 : 1)) + ": expected " + Describe(step);
    if (!read)
        mismatches_.push_back(which + ", got none (closed, or nothing within 10 s)");
    else if (!Matches(step, transcript_.back()))
        mismatches_.push_back(which + ", got " + Quoted(transcript_.back()));
    // A wrong command does not end the script. Later steps still run, so the client keeps getting
    // replies and the mismatch is reported afterwards.
    return read;
}

// Sleeps by polling the stop pipe: a time-out means the full wait has passed and gives true, while
// a stop cuts it short and gives false.
bool ScriptedFtpServer::SleepMs(int ms)
{
    pollfd p{stopPipe_[0], POLLIN, 0};
    return ::poll(&p, 1, ms) == 0;
}

// Splits what has come in into command lines (lock_ held).
void ScriptedFtpServer::RecordLines()
{
    size_t lf;
    // An unfinished line stays in received_ behind consumed_ until its LF arrives.
    while ((lf = received_.find('\n', consumed_)) != std::string::npos) {
        std::string line = received_.substr(consumed_, lf - consumed_);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        consumed_ = lf + 1;
        if (AnswerFeatUnasked(controlConn_, line))
            continue;
        // linesRead_ is left alone here; that is how ScriptFollowed tells these later commands
        // from the ones a step read.
        transcript_.push_back(std::move(line));
    }
}

// Reads until one more command line is complete. False on close, stop or time-out.
bool ScriptedFtpServer::AnswerFeatUnasked(int conn, const std::string &line)
{
    // True means the line was answered here and callers leave it out of the transcript, so a
    // client that probes with FEAT does not upset the script's order or numbering.
    if (featScripted_ || line != "FEAT" || conn < 0)
        return false;
    static constexpr char kNotKnown[] = "502 Command not implemented.\r\n";
    WriteAll(conn, kNotKnown, sizeof kNotKnown - 1);
    return true;
}

// Looks in the buffer before the socket, since one recv may bring several commands. After "USER
// a\r\nPASS b\r\n" the first call returns with USER a and the second finds PASS b without polling.
// The lock is dropped before the poll so the test thread can read the records meanwhile.
bool ScriptedFtpServer::ReadLine(int conn, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            const size_t lf = received_.find('\n', consumed_);
            if (lf != std::string::npos) {
                std::string line = received_.substr(consumed_, lf - consumed_);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                consumed_ = lf + 1;
                // The deadline is not renewed for a FEAT answered here.
                if (AnswerFeatUnasked(conn, line))
                    continue;
                transcript_.push_back(std::move(line));
                ++linesRead_;
                return true;
            }
        }
        pollfd p[2] = {{conn, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int left = RemainingMs(deadline);
        if (left == 0 || ::poll(p, 2, left) <= 0 || (p[1].revents & POLLIN))
            return false;
        char buf[4096];
        const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        std::lock_guard<std::mutex> hold(lock_);
        received_.append(buf, static_cast<size_t>(n));
    }
}

// False ends the dialogue, whether through an error, a stop or a Close step.
bool ScriptedFtpServer::RunStep(int conn, const ServerStep &step)
{
    switch (step.kind) {
    case ServerStep::Kind::Send: {
        // Empty bytes give a piece of 0, but the loop then never runs, so it cannot spin.
        const size_t piece = step.pieceSize ? step.pieceSize : step.bytes.size();
        for (size_t at = 0; at < step.bytes.size(); at += piece) {
            if (at > 0 && step.gapMs > 0 && !SleepMs(step.gapMs))
                return false;
            if (!WriteAll(conn, step.bytes.data() + at, std::min(piece, step.bytes.size() - at)))
                return false;
        }
        return true;
    }
    case ServerStep::Kind::ReadCommand:
        return ReadExpected(conn, step);
    case ServerStep::Kind::Pause:
        return SleepMs(step.gapMs);
    // The socket itself is closed by Serve, once it sees the false.
    case ServerStep::Kind::Close:
        return false;
    case ServerStep::Kind::StopListening:
        ::close(listener_);
        // Keeps the destructor from closing the same number again, which may belong to another
        // descriptor by then.
        listener_ = -1;
        return true;
    default:
        return RunDataStep(step);
    }
}

// Returns false on every path, so the connection is closed after maxCommands_ commands even if
// nothing failed.
bool ScriptedFtpServer::Respond(int conn)
{
    for (size_t n = 0; n < maxCommands_; ++n) {
        if (!ReadLine(conn, 10000))
            return false;
        std::string command;
        {
            // Copied in its own scope because RunStep may need the same lock, for example in a
            // ReceiveData step.
            std::lock_guard<std::mutex> hold(lock_);
            command = transcript_.back();
        }
        for (const ServerStep &step : responder_(command))
            if (!RunStep(conn, step))
                return false;
    }
    return false;
}

void ScriptedFtpServer::Serve()
{
    pollfd p[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    int conn = -1;
    if (::poll(p, 2, 30000) > 0 && (p[0].revents & POLLIN))
        conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn >= 0) {
        controlConn_ = conn;
        // Sends each small piece at once; otherwise the kernel could hold pieces back and join
        // them, undoing the split a step asked for.
        const int one = 1;
        ::setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        bool open = true;
        if (responder_)
            open = Respond(conn);
        // An empty or fully played script leaves the connection open, and the loop further down
        // goes on recording.
        for (const ServerStep &step : script_)
            if (!(open = RunStep(conn, step)))
                break;
        {
            std::lock_guard<std::mutex> hold(lock_);
            scriptDone_ = true;
        }
        done_.notify_all();
        // Keep listening to the client (recording what it sends) until it
        // closes or the test stops the server.
        while (open) {
            pollfd q[2] = {{conn, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (::poll(q, 2, 30000) <= 0 || (q[1].revents & POLLIN))
                break;
            char buf[4096];
            const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> hold(lock_);
            received_.append(buf, static_cast<size_t>(n));
            RecordLines();
        }
        ::close(conn);
    }
    // Also reached when no client came within 30 s, so a waiting test is released.
    std::lock_guard<std::mutex> hold(lock_);
    scriptDone_ = true;
    done_.notify_all();
}

// Does not throw when the pipe, the fork or the start-up fails; port_ is then simply not set here.
PyFtpServer::PyFtpServer(const std::filesystem::path &root, const std::string &user, const std::string &password,
                         const std::vector<std::string> &options)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    const std::string script = (SourceDir() / "tests/servers/pyftpd_server.py").string();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        std::vector<const char *> argv = {"/usr/bin/python3", script.c_str(), root.c_str(), user.c_str(), password.c_str()};
        for (const std::string &option : options)
            argv.push_back(option.c_str());
        argv.push_back(nullptr);
        ::execv(argv[0], const_cast<char **>(argv.data()));
        // Reached only if execv fails. _exit skips the exit handlers and buffered output that the
        // child inherited from the test process.
        _exit(127);
    }
    ::close(out[1]);
    // The server announces its port on its first line.
    std::string line;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Ends on a full line, on end of file when the child exits early, or at the 20 s deadline. The
    // first line may arrive in several reads.
    while (pid_ > 0 && line.find('\n') == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        const int left = RemainingMs(deadline);
        if (left == 0 || ::poll(&p, 1, left) <= 0)
            break;
        char buf[64];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    output_ = out[0]; // kept open: the server must not die writing to it
    // For "PORT 2121\n" the text from offset 5 is "2121\n", and stoi stops at the newline, giving
    // 2121.
    if (line.rfind("PORT ", 0) == 0)
        port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
}

PyFtpServer::~PyFtpServer() { Stop(); }

void PyFtpServer::Stop()
{
    // The guard matters beyond a repeated call: kill with -1 or 0 would signal many processes
    // instead of one child.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // The child has been reaped by now, so its number may be reused and must not be signalled
    // again.
    pid_ = -1;
    ::close(output_);
    output_ = -1;
}

} // namespace testsupport
