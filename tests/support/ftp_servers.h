#pragma once
// FTP servers for tests, on a free port of 127.0.0.1, stopped with the object.
//
// ScriptedFtpServer plays a script of steps on the first connection it accepts:
// what to send (whole, or in pieces with gaps), when to read a command, when to
// stay silent and when to close. Scripts are written as the transcript they
// stand for, each expected command beside the reply that answers it:
//
//   Script()
//       .Greet("220 hi")
//       .Expect("USER anonymous").Reply("331 pw")
//       .ExpectPrefix("PASS ").Reply("230 ok")
//
// The server checks every expected command as it arrives and keeps what did
// not match; ScriptFollowed() reports it, expected line beside received line,
// and a server destroyed with a mismatch nobody asked about fails the test.
// It also records every command line received (Transcript()). New kinds of step
// (data connections with canned contents) are added to ServerStep::Kind and RunStep.
// Given a responder instead of a script, it reads command after command and
// plays the steps the responder gives for each: a server that answers by
// command, for exchanges too long or too open to write out.
//
// A FEAT that no step of a script expects is answered 502 and left out of the
// transcript, as a server without extensions would answer it.
//
// PyFtpServer runs pyftpdlib over a directory, with anonymous and one user login.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ServerStep {
    enum class Kind {
        Send, ReadCommand, Pause, Close,
        // Data connections: one at a time.
        PassiveListen, AcceptData, ConnectBack, SendData, ReceiveData, CloseData,
        UrgentInline, StopListening,
    };
    Kind kind = Kind::Send;
    std::string bytes;    // Send, SendData: what goes out; PassiveListen: the reply; ConnectBack: source address
    size_t pieceSize = 0; // Send, SendData: bytes per write, 0 = all at once
    int gapMs = 0;        // Send, SendData: pause between pieces; Pause: its length
    // ReadCommand: what the command line must be. None takes any line, and
    // takes no line at all (a client that closes) without complaint.
    enum class Match { None, Exact, Prefix, Any };
    Match match = Match::None;
    std::string expected; // Exact: the whole line; Prefix: how it starts (both without CR LF)
};

ServerStep Send(std::string bytes);
// Each piece is written on its own and pushed out before the gap.
ServerStep SendInPieces(std::string bytes, size_t pieceSize, int gapMs);
// Waits (at most 10 s) for one command line from the client and records it.
ServerStep ReadCommand();
ServerStep Pause(int ms);
// Closes the connection: the client sees the end of the stream.
ServerStep Close();

// Opens a data listener on 127.0.0.1 and sends reply, in which "{port}"
// becomes the listener's port as two numbers ("p1,p2"), and "{eport}" the
// port as one decimal number (an EPSV reply). The reply may name
// any address; the listener is on 127.0.0.1 all the same.
ServerStep PassiveListen(std::string reply);
// Waits (at most 10 s) for the client's data connection on that listener.
ServerStep AcceptData();
// Connects to the address of the last PORT command received, from
// sourceAddress (any 127.x.y.z; empty: 127.0.0.1). A connection the client
// turns away still counts as made; the next ConnectBack replaces it.
ServerStep ConnectBack(std::string sourceAddress = {});
ServerStep SendData(std::string bytes, size_t pieceSize = 0, int gapMs = 0);
// Reads the data connection until the client closes it (at most 10 s).
ServerStep ReceiveData();
ServerStep CloseData();
// From here on urgent bytes on the control connection (the end of an ABOR sent
// out of band) stay in the normal stream, as FTP servers keep them.
ServerStep UrgentInline();
// From here on no further connection is taken: a client's retry is refused at
// once instead of waiting in the backlog for a greeting that never comes.
ServerStep StopListening();

// A script written as the transcript: each Expect reads one command line and
// checks it, each Reply answers it. Every step kind stays reachable, by name or
// through Then, for the exchanges a transcript cannot show (pieces, gaps,
// silence, data connections).
class Script {
public:
    Script() = default;

    // Sent before any command: the greeting, or a preliminary reply.
    Script &Greet(const std::string &reply) { return Reply(reply); }
    Script &Greet(std::initializer_list<std::string> lines) { return Reply(lines); }
    // Reads one command line, which must be exactly command.
    Script &Expect(std::string command);
    // Reads one command line, which must start with prefix (arguments that vary).
    Script &ExpectPrefix(std::string prefix);
    // Reads one command line, whatever it says; a command must come all the same.
    Script &ExpectAny();
    // Sends text and CR LF. A multi-line reply is several lines in one text
    // ("230-Welcome\r\n230 in"), or one line each.
    Script &Reply(const std::string &text);
    Script &Reply(std::initializer_list<std::string> lines);
    // Sends the text and its CR LF in pieces of pieceSize bytes, gapMs apart.
    Script &ReplyInPieces(const std::string &text, size_t pieceSize, int gapMs);
    // Opens a data listener and replies; "{port}" in text becomes its port.
    Script &ReplyPassive(const std::string &text);
    // Bytes exactly as given, no CR LF added: half lines, bare LFs, garbage.
    Script &Raw(std::string bytes);
    Script &RawInPieces(std::string bytes, size_t pieceSize, int gapMs);
    Script &Pause(int ms);
    Script &Close();
    Script &AcceptData();
    Script &ConnectBack(std::string sourceAddress = {});
    Script &SendData(std::string bytes, size_t pieceSize = 0, int gapMs = 0);
    Script &ReceiveData();
    Script &CloseData();
    Script &UrgentInline();
    Script &StopListening();
    // Any step, or steps, as they are.
    Script &Then(ServerStep step);
    Script &Then(const std::vector<ServerStep> &steps);

    const std::vector<ServerStep> &Steps() const { return steps_; }
    operator std::vector<ServerStep>() const & { return steps_; }
    operator std::vector<ServerStep>() && { return std::move(steps_); }

private:
    std::vector<ServerStep> steps_;
};

// The steps that answer one command line (given without its CR LF); they run
// on the server's thread.
using Responder = std::function<std::vector<ServerStep>(const std::string &command)>;

class ScriptedFtpServer {
public:
    explicit ScriptedFtpServer(std::vector<ServerStep> script);
    // Answers up to maxCommands command lines, each awaited at most 10 s, then
    // closes the connection; WaitScriptDone waits for that end.
    // feat: whether FEAT reaches the responder or is answered 502 before it.
    enum class FeatReplies { Refused, Responder };
    ScriptedFtpServer(Responder responder, size_t maxCommands, FeatReplies feat = FeatReplies::Refused);
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer &) = delete;
    ScriptedFtpServer &operator=(const ScriptedFtpServer &) = delete;

    uint16_t Port() const { return port_; }
    // Command lines received so far, without their CR LF; also those that came after the script.
    std::vector<std::string> Transcript() const;
    // Every byte received from the client.
    std::string ReceivedBytes() const;
    // Every byte received on data connections.
    std::string DataReceived() const;
    // Waits until every step has run; false after timeoutMs.
    bool WaitScriptDone(int timeoutMs);
    // Waits (at most timeoutMs) for the script to end, then says whether every
    // expected command came as expected and, unless later commands are
    // allowed, no command came after the last one the script reads. On failure
    // it shows each expected line beside the one received. What it reports is
    // not reported again when the server goes.
    enum class LaterCommands { Refused, Allowed };
    ::testing::AssertionResult ScriptFollowed(int timeoutMs = 10000, LaterCommands later = LaterCommands::Refused);
    void Stop();

private:
    void Listen();
    void Serve();
    bool Respond(int conn); // false once the connection is to close
    bool RunStep(int conn, const ServerStep &step);
    bool ReadLine(int conn, int timeoutMs);
    bool ReadExpected(int conn, const ServerStep &step);
    bool Stopping() const;
    bool RunDataStep(const ServerStep &step);
    void CloseDataSockets();
    bool SleepMs(int ms); // false when stopping
    void RecordLines();
    // A FEAT no step of the script asks for (every client sends one after
    // its logon) is answered "502" at once and kept out of the transcript:
    // scripts written for a server without extensions stay as they are.
    bool AnswerFeatUnasked(int conn, const std::string &line);

    std::vector<ServerStep> script_;
    Responder responder_;
    size_t maxCommands_ = 0;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    std::condition_variable done_;
    bool scriptDone_ = false;
    std::string received_;
    size_t consumed_ = 0; // bytes of received_ already split into lines
    std::vector<std::string> transcript_;
    size_t linesRead_ = 0;                // command lines the script has read
    std::vector<std::string> mismatches_; // expected commands that did not come as expected
    size_t mismatchesReported_ = 0;
    int controlConn_ = -1;
    int dataListener_ = -1;
    int dataConn_ = -1;
    std::string dataReceived_;
    bool featScripted_ = false; // FEAT is the script's or the responder's to answer
};

class PyFtpServer {
public:
    // Serves root; anonymous logins and user/password, both with full rights.
    // options are more of the script's: "--host", "::1" to listen on IPv6;
    // "--tls", cert, key, "--tls-required" ...
    PyFtpServer(const std::filesystem::path &root, const std::string &user, const std::string &password,
                const std::vector<std::string> &options = {});
    ~PyFtpServer();
    PyFtpServer(const PyFtpServer &) = delete;
    PyFtpServer &operator=(const PyFtpServer &) = delete;

    // 0 when the server did not come up.
    uint16_t Port() const { return port_; }
    void Stop();

private:
    int pid_ = -1;
    int output_ = -1;
    uint16_t port_ = 0;
};

} // namespace testsupport
