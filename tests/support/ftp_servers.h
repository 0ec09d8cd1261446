#pragma once
// FTP servers for tests, on a free port of 127.0.0.1, stopped with the object.
//
// ScriptedFtpServer plays a script of steps on the first connection it accepts:
// what to send (whole, or in pieces with gaps), when to read a command, when to
// stay silent and when to close. It records every command line received, so a
// test can assert the exact transcript. New kinds of step (data connections
// with canned contents) are added to ServerStep::Kind and RunStep.
//
// PyFtpServer runs pyftpdlib over a directory, with anonymous and one user login.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ServerStep {
    enum class Kind { Send, ReadCommand, Pause, Close };
    Kind kind = Kind::Send;
    std::string bytes;    // Send: what goes out
    size_t pieceSize = 0; // Send: bytes per write, 0 = all at once
    int gapMs = 0;        // Send: pause between pieces; Pause: its length
};

ServerStep Send(std::string bytes);
// Each piece is written on its own and pushed out before the gap.
ServerStep SendInPieces(std::string bytes, size_t pieceSize, int gapMs);
// Waits (at most 10 s) for one command line from the client and records it.
ServerStep ReadCommand();
ServerStep Pause(int ms);
// Closes the connection: the client sees the end of the stream.
ServerStep Close();

class ScriptedFtpServer {
public:
    explicit ScriptedFtpServer(std::vector<ServerStep> script);
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer &) = delete;
    ScriptedFtpServer &operator=(const ScriptedFtpServer &) = delete;

    uint16_t Port() const { return port_; }
    // Command lines received so far, without their CR LF; also those that came after the script.
    std::vector<std::string> Transcript() const;
    // Every byte received from the client.
    std::string ReceivedBytes() const;
    // Waits until every step has run; false after timeoutMs.
    bool WaitScriptDone(int timeoutMs);
    void Stop();

private:
    void Serve();
    bool RunStep(int conn, const ServerStep &step);
    bool ReadLine(int conn, int timeoutMs);
    bool SleepMs(int ms); // false when stopping
    void RecordLines();

    std::vector<ServerStep> script_;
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
};

class PyFtpServer {
public:
    // Serves root; anonymous logins and user/password, both with full rights.
    PyFtpServer(const std::filesystem::path &root, const std::string &user, const std::string &password);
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
