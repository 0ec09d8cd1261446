// ftpclient run as a script would run it: a separate process, no display,
// one transfer named on its command line, the outcome in its exit status.
#include "tests/support/ftp_servers.h"
#include "tests/support/sshd_server.h"
#include "tests/support/test_paths.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string output; // standard output and error
};

using Environment = std::vector<std::pair<std::string, std::string>>;

Outcome RunClient(const fs::path &dir, const std::vector<std::string> &args, unsigned alarmSeconds = 60,
                  const Environment &environment = {})
{
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], 1);
        dup2(pipeFd[1], 2);
        close(pipeFd[0]);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        for (const auto &[name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        const std::string exe = (BinaryDir() / "ftpclient").string();
        std::vector<char *> argv{const_cast<char *>(exe.c_str())};
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        alarm(alarmSeconds); // a hang fails the test instead of the suite
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFd[1]);
    Outcome out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFd[0], buffer, sizeof buffer)) > 0)
        out.output.append(buffer, static_cast<size_t>(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

class FtpclientProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(serverRoot_.path() / "pub");
        WriteFileBytes(serverRoot_.path() / "pub" / "readme.txt", "line\r\nline\n\rend");
        server_ = std::make_unique<PyFtpServer>(serverRoot_.path(), "user", "secret");
        ASSERT_NE(server_->Port(), 0);
        WriteIni(server_->Port());
    }

    void WriteIni(int port)
    {
        std::ofstream ini(client_.path() / "TESSIV.INI");
        ini << "[_config_]\nMAILADDR=me@example.invalid\nAUTOSTART=0\n[srv]\nHOST=127.0.0.1\nPORT=" << port << "\n";
    }

    TempDir serverRoot_, client_;
    std::unique_ptr<PyFtpServer> server_;
};

TEST_F(FtpclientProcess, ReceivesIntoTheCurrentDirectoryAndExitsZero)
{
    const Outcome out = RunClient(client_.path(), {"srv:/pub/readme.txt"});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(ReadFileBytes(client_.path() / "readme.txt"), "line\r\nline\n\rend");
    EXPECT_NE(out.output.find("receiving /pub/readme.txt from 127.0.0.1 as readme.txt"), std::string::npos)
        << out.output;
    EXPECT_EQ(out.output.find("me@example.invalid"), std::string::npos) << "the password was shown";
}

TEST_F(FtpclientProcess, SendsWithLocalFirstAndReceivesUnderALocalName)
{
    WriteFileBytes(client_.path() / "up.bin", std::string("\0\x01\xff data", 8));
    Outcome out = RunClient(client_.path(), {"local:up.bin", "srv:/pub/up.bin"});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(ReadFileBytes(serverRoot_.path() / "pub" / "up.bin"), std::string("\0\x01\xff data", 8));

    out = RunClient(client_.path(), {"srv:/pub/readme.txt", "local:copy.txt"});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(ReadFileBytes(client_.path() / "copy.txt"), "line\r\nline\n\rend");
}

// -resume in a send: the server holds the start the broken send left, and
// only the rest goes after REST; binary, as resuming is.
TEST_F(FtpclientProcess, ResumedSendSendsOnlyWhatTheServerLacks)
{
    std::string whole(100000, '\0');
    for (size_t i = 0; i < whole.size(); ++i)
        whole[i] = static_cast<char>(i * 7 + 3);
    WriteFileBytes(client_.path() / "big.bin", whole);
    WriteFileBytes(serverRoot_.path() / "pub" / "big.bin", whole.substr(0, 40000));
    const Outcome out = RunClient(client_.path(), {"local:big.bin", "srv:/pub/big.bin", "-resume"});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_NE(out.output.find("REST 40000"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("Transmitted 60000 bytes"), std::string::npos) << out.output;
    EXPECT_EQ(ReadFileBytes(serverRoot_.path() / "pub" / "big.bin"), whole);
}

// Several sources and trees in one run over several connections: every
// file byte for byte, exit 0 only when all went, the failed ones named on
// standard error.
TEST_F(FtpclientProcess, SeveralFilesAndTreesBothWaysOverSeveralConnections)
{
    const fs::path pub = serverRoot_.path() / "pub";
    // Passive, as new profiles are: the test server's active connections are
    // its own to make, and it is slow to make several at once.
    {
        std::ofstream ini(client_.path() / "TESSIV.INI", std::ios::app);
        ini << "PASVMODE=1\n";
    }
    fs::create_directories(pub / "tree" / "sub dir");
    WriteFileBytes(pub / "one.bin", std::string(70000, '\x01'));
    for (int i = 0; i < 12; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        WriteFileBytes(pub / "tree" / (i % 2 ? "sub dir" : "") / name, std::string(1000 * i, static_cast<char>('a' + i)));
    }
    Outcome out = RunClient(client_.path(), {"srv:/pub/one.bin", "srv:/pub/readme.txt", "-r", "srv:/pub/tree",
                                             "local:got/", "-P", "3"});
    ASSERT_EQ(out.status, 0) << out.output.substr(out.output.size() > 3000 ? out.output.size() - 3000 : 0);
    EXPECT_NE(out.output.find("EPSV"), std::string::npos) << "the profile's passive mode was not taken";
    EXPECT_TRUE(TreeOf(client_.path() / "got" / "tree") == TreeOf(pub / "tree"));
    EXPECT_EQ(ReadFileBytes(client_.path() / "got" / "one.bin"), ReadFileBytes(pub / "one.bin"));
    EXPECT_EQ(ReadFileBytes(client_.path() / "got" / "readme.txt"), ReadFileBytes(pub / "readme.txt"));
    EXPECT_NE(out.output.find("with 3 connections"), std::string::npos) << out.output;

    out = RunClient(client_.path(), {"-r", "-P", "2", "local:got/tree", "local:got/one.bin", "srv:/pub/up/"});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_TRUE(TreeOf(pub / "up" / "tree") == TreeOf(pub / "tree"));
    EXPECT_EQ(ReadFileBytes(pub / "up" / "one.bin"), ReadFileBytes(pub / "one.bin"));

    out = RunClient(client_.path(), {"srv:/pub/one.bin", "srv:/pub/nothing-here", "local:again/"});
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("failed: /pub/nothing-here: 550"), std::string::npos) << out.output;
    EXPECT_EQ(ReadFileBytes(client_.path() / "again" / "one.bin"), ReadFileBytes(pub / "one.bin"));

    for (const auto &[args, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"srv:/pub/a", "-P", "11", "local:x/"}, "-P takes a number of connections from 1 to 10"},
             {{"srv:/pub/a", "other:/pub/b", "local:x/"}, "All sources come from one host"},
             {{"srv:/pub/a", "srv:/pub/b"}, "one local:DIR/"}}) {
        out = RunClient(client_.path(), args);
        EXPECT_EQ(out.status, 1) << out.output;
        EXPECT_NE(out.output.find(says), std::string::npos) << out.output;
    }
}

// A profile whose host is the bracketed IPv6 loopback literal reaches a
// server on ::1, in active (EPRT) and passive (EPSV) mode.
TEST(FtpclientProcessIpv6, ProfileHostInBracketsReceivesAndSends)
{
    TempDir serverRoot, client;
    {
        const int probe = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_addr = in6addr_loopback;
        const bool bound = probe >= 0 && bind(probe, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
        if (probe >= 0)
            close(probe);
        if (!bound)
            GTEST_SKIP() << "no ::1 on this machine";
    }
    fs::create_directories(serverRoot.path() / "pub");
    const std::string bytes("\0\x01\xff over IPv6\r\n", 16);
    WriteFileBytes(serverRoot.path() / "pub" / "six.bin", bytes);
    PyFtpServer server(serverRoot.path(), "user", "secret", {"--host", "::1"});
    ASSERT_NE(server.Port(), 0);
    for (const int passive : {0, 1}) {
        SCOPED_TRACE(passive);
        {
            std::ofstream ini(client.path() / "TESSIV.INI");
            ini << "[_config_]\nMAILADDR=me@example.invalid\nAUTOSTART=0\n[six]\nHOST=[::1]\nPORT=" << server.Port()
                << "\nPASVMODE=" << passive << "\n";
        }
        fs::remove(client.path() / "six.bin");
        Outcome out = RunClient(client.path(), {"six:/pub/six.bin"});
        EXPECT_EQ(out.status, 0) << out.output;
        EXPECT_TRUE(ReadFileBytes(client.path() / "six.bin") == bytes);

        const std::string name = passive ? "up-passive.bin" : "up-active.bin";
        WriteFileBytes(client.path() / name, bytes + name);
        out = RunClient(client.path(), {"local:" + name, "six:/pub/" + name});
        EXPECT_EQ(out.status, 0) << out.output;
        EXPECT_TRUE(ReadFileBytes(serverRoot.path() / "pub" / name) == bytes + name);
    }
}

TEST_F(FtpclientProcess, FailuresExitOneAndSayWhy)
{
    Outcome out = RunClient(client_.path(), {"srv:/pub/missing.txt"});
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("Transfer failed for /pub/missing.txt from 127.0.0.1"), std::string::npos)
        << out.output;

    out = RunClient(client_.path(), {"no-colon-at-all"});
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("Syntax: NORVEX host:full_path"), std::string::npos) << out.output;

    // Nobody listens: the first try and three more, then the box text.
    server_->Stop();
    out = RunClient(client_.path(), {"srv:/pub/readme.txt"});
    EXPECT_EQ(out.status, 1) << out.output;
    size_t tries = 0;
    for (size_t at = out.output.find("Connection to 127.0.0.1 failed"); at != std::string::npos;
         at = out.output.find("Connection to 127.0.0.1 failed", at + 1))
        ++tries;
    EXPECT_EQ(tries, 4u) << out.output;
    EXPECT_NE(out.output.find("Link-UP failed to 127.0.0.1"), std::string::npos) << out.output;
    EXPECT_FALSE(fs::exists(client_.path() / "readme.txt"));
}

// ---- hostile servers ----

// A profile "srv" that is also the session, so that its passive mode and
// short time-out apply to the command-line transfer.
void WriteHostileIni(const fs::path &dir, uint16_t port)
{
    std::ofstream ini(dir / "TESSIV.INI");
    ini << "[_config_]\nMAILADDR=me@example.invalid\nAUTOSTART=0\nSESSION=srv\n[srv]\nHOST=127.0.0.1\nPORT=" << port
        << "\nPASVMODE=1\nTIMEOUT=5\n";
}

// Anonymous logon, then the client's CWD into the file is refused; TYPE and
// PASV are answered and the data listener is open. Retries are refused.
Script UpToTransferCommand(const std::string &greeting = "220 hostile\r\n")
{
    return Script()
        .StopListening()
        .Raw(greeting)
        .Expect("USER anonymous").Reply("331 pw")
        .Expect("PASS me@example.invalid").Reply("230 in")
        .Expect("CWD /pub/file.bin").Reply("550 not a directory")
        .Expect("TYPE I").Reply("200 type")
        .Expect("PASV").ReplyPassive("227 Entering Passive Mode (127,0,0,1,{port})")
        .Expect("RETR /pub/file.bin");
}

std::vector<ServerStep> Then(std::vector<ServerStep> script, const std::vector<ServerStep> &more)
{
    script.insert(script.end(), more.begin(), more.end());
    return script;
}

long SecondsSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
}

class HostileServer : public ::testing::Test {
protected:
    Outcome Run(std::vector<ServerStep> script, const std::vector<std::string> &args)
    {
        ScriptedFtpServer server(std::move(script));
        WriteHostileIni(dir_.path(), server.Port());
        const auto start = std::chrono::steady_clock::now();
        Outcome out = RunClient(dir_.path(), args);
        seconds_ = SecondsSince(start);
        transcript_ = server.Transcript();
        return out;
    }

    // Nothing but the files the test put there: no partial file left behind.
    std::vector<std::string> FilesInDir() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir_.path()))
            if (e.path().filename() != "TESSIV.INI" && e.path().filename() != "xdg")
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir_;
    long seconds_ = 0;
    std::vector<std::string> transcript_;
};

// The user's file must survive every receive that did not complete, and the
// outcome must say failure: a short file is no transfer, whatever the server says.
TEST_F(HostileServer, AReceiveThatDidNotCompleteLeavesTheOldFileAndFails)
{
    const std::string old = "precious old contents";
    const std::string announced = "150 Opening BINARY mode data connection for file.bin (1000000 bytes)\r\n";
    struct Case {
        const char *name;
        std::vector<ServerStep> tail;
    };
    const std::vector<Case> cases = {
        {"426 after 7 bytes", {Send(announced), AcceptData(), SendData("7 bytes"), CloseData(), Send("426 broken\r\n")}},
        {"226 after 7 bytes", {Send(announced), AcceptData(), SendData("7 bytes"), CloseData(), Send("226 done\r\n")}},
        {"control closed after 7 bytes", {Send(announced), AcceptData(), SendData("7 bytes"), CloseData(), Close()}},
        {"226 without a preliminary reply", {Send("226 nothing to send\r\n")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir_.path() / "file.bin", old);
        const Outcome out = Run(Then(UpToTransferCommand(), c.tail), {"srv:/pub/file.bin"});
        EXPECT_EQ(out.status, 1) << out.output;
        EXPECT_EQ(ReadFileBytes(dir_.path() / "file.bin"), old);
        EXPECT_EQ(FilesInDir(), std::vector<std::string>{"file.bin"});
        EXPECT_EQ(out.output.find("succeeded"), std::string::npos) << out.output;
        EXPECT_NE(out.output.find("Transfer failed for /pub/file.bin"), std::string::npos) << out.output;
        ASSERT_FALSE(transcript_.empty());
        EXPECT_EQ(transcript_[std::min<size_t>(5, transcript_.size() - 1)], "RETR /pub/file.bin");
        EXPECT_LT(seconds_, 20);
    }
}

TEST_F(HostileServer, ACompleteReceiveReplacesTheOldFile)
{
    WriteFileBytes(dir_.path() / "file.bin", "precious old contents");
    const Outcome out =
        Run(Then(UpToTransferCommand(), {Send("150 Opening BINARY mode data connection (7 bytes)\r\n"), AcceptData(),
                                         SendData("7 bytes"), CloseData(), Send("226 done\r\n")}),
            {"srv:/pub/file.bin"});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(ReadFileBytes(dir_.path() / "file.bin"), "7 bytes");
    EXPECT_EQ(FilesInDir(), std::vector<std::string>{"file.bin"});
}

// A NUL in what was read ahead ends its line and nothing more: the logon
// goes on at once instead of waiting for bytes that were already there.
TEST_F(HostileServer, ANulInBufferedInputDoesNotStallTheLogon)
{
    using namespace std::string_literals;
    std::vector<ServerStep> script = UpToTransferCommand("220-welcome\r\n220-x\0y\r\n220 ready\r\n"s);
    script = Then(script, {Send("150 Opening BINARY mode data connection (7 bytes)\r\n"), AcceptData(),
                           SendData("7 bytes"), CloseData(), Send("226 done\r\n")});
    const Outcome out = Run(script, {"srv:/pub/file.bin"});
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_EQ(ReadFileBytes(dir_.path() / "file.bin"), "7 bytes");
    EXPECT_LT(seconds_, 5);
}

TEST_F(HostileServer, AStoreAnsweredWithoutAPreliminaryReplyFails)
{
    WriteFileBytes(dir_.path() / "up.bin", "data to send");
    const Script script = Script()
                              .StopListening()
                              .Greet("220 hostile")
                              .Expect("USER anonymous").Reply("331 pw")
                              .Expect("PASS me@example.invalid").Reply("230 in")
                              .Expect("TYPE I").Reply("200 type")
                              .Expect("PASV").ReplyPassive("227 Entering Passive Mode (127,0,0,1,{port})")
                              .Expect("STOR /pub/up.bin").Reply("226 stored, allegedly");
    const Outcome out = Run(script, {"local:up.bin", "srv:/pub/up.bin"});
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("Transfer failed for /pub/up.bin"), std::string::npos) << out.output;
    EXPECT_EQ(transcript_, (std::vector<std::string>{"USER anonymous", "PASS me@example.invalid", "TYPE I", "PASV",
                                                     "STOR /pub/up.bin"}));
}

// A server that keeps talking is cut off as one that keeps silent is.
TEST_F(HostileServer, AReplyThatNeverEndsEndsTheRun)
{
    std::string endless;
    for (int i = 0; i < 10050; ++i)
        endless += "120-line " + std::to_string(i) + "\r\n";
    std::string endlessPassword;
    for (int i = 0; i < 10050; ++i)
        endlessPassword += "331-line " + std::to_string(i) + "\r\n";
    std::string waits;
    for (int i = 0; i < 10050; ++i)
        waits += "120 wait " + std::to_string(i) + "\r\n";
    struct Case {
        const char *name;
        std::vector<ServerStep> script;
    };
    const std::vector<Case> cases = {
        {"multi-line greeting", {StopListening(), Send(endless)}},
        {"1xx greetings one after another", {StopListening(), Send(waits)}},
        {"multi-line reply to USER", {StopListening(), Send("220 hi\r\n"), ReadCommand(), Send(endlessPassword)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = Run(c.script, {"srv:/pub/file.bin"});
        EXPECT_EQ(out.status, 1) << out.output.substr(out.output.size() > 2000 ? out.output.size() - 2000 : 0);
        EXPECT_NE(out.output.find("The server's reply went on past 10000 lines"), std::string::npos);
        EXPECT_LT(seconds_, 20);
        EXPECT_FALSE(fs::exists(dir_.path() / "file.bin"));
    }
}

// A server that says whatever it likes, to a client whose only screen is the terminal.
class HostileServerProcess : public ::testing::Test {
protected:
    void WriteIni(uint16_t port)
    {
        std::ofstream ini(client_.path() / "TESSIV.INI");
        ini << "[_config_]\nMAILADDR=me@example.invalid\nAUTOSTART=0\n[srv]\nHOST=127.0.0.1\nPORT=" << port << "\n";
    }

    TempDir client_;
};

// The first raw byte a terminal would act on: C0 but LF and TAB, DEL, and
// anything in 0x80..0x9F (no text these tests send legitimately holds such a
// byte, not even inside a UTF-8 character).
std::string RawControlIn(const std::string &output)
{
    for (const char c : output) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F || (b >= 0x80 && b <= 0x9F))
            return "byte " + std::to_string(b);
    }
    return {};
}

TEST_F(HostileServerProcess, ServerTextReachesTheTerminalOnlyInVisibleForm)
{
    // The payload rides in the greeting (echoed from the log) and in the reply
    // that fails the transfer (echoed again, and shown in the closing box).
    struct Case {
        const char *what;
        std::string payload;
        std::string visible; // as the terminal must show it; empty: nothing survives to show
    };
    const Case cases[] = {
        {"retitles the terminal", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"clears the screen", "hi\x1b[2J", "hi\\x1b[2J"},
        {"overwrites the line", "nothing sent\rtransfer succeeded", "nothing sent\\x0dtransfer succeeded"},
        {"lone 8-bit CSI", "x\x9b" "31m", "x\\x9b" "31m"},
        {"C1 CSI as UTF-8", "x\xc2\x9b" "31m", "x\\xc2\\x9b" "31m"},
        {"DEL", "rub\x7fout", "rub\\x7fout"},
        // The reply line ends at the NUL; what follows it comes as a line of its own.
        {"NUL", std::string("cut\0\x1b[2J", 7), ""},
        {"UTF-8 text stays text", "caf\xc3\xa9 \xce\xa9 \xe4\xb8\xad\tok", "caf\xc3\xa9 \xce\xa9 \xe4\xb8\xad\tok"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ServerStep> script = {Send("220 " + c.payload + "\r\n"), ReadCommand(), Send("230 in\r\n")};
        // CWD, TYPE, then PASV or PORT (and the other after PASV fails): each refused.
        for (int i = 0; i < 5; ++i) {
            script.push_back(ReadCommand());
            script.push_back(Send("550 " + c.payload + "\r\n"));
        }
        ScriptedFtpServer server(script);
        WriteIni(server.Port());

        const Outcome out = RunClient(client_.path(), {"srv:/pub/file.txt"}, 20);
        EXPECT_EQ(out.status, 1) << out.output;
        EXPECT_EQ(RawControlIn(out.output), "") << out.output;
        if (!c.visible.empty()) {
            EXPECT_NE(out.output.find("220 " + c.visible), std::string::npos) << out.output;
            EXPECT_NE(out.output.find("Tessivane=>: 550 " + c.visible), std::string::npos) << out.output;
        }
    }
}

TEST_F(HostileServerProcess, PathThatIsADirectoryEndsTheRunWithoutAWindow)
{
    ScriptedFtpServer server({Send("220 hi\r\n"), ReadCommand(), Send("230 in\r\n"), ReadCommand(),
                              Send("250 that is a directory\r\n"), ReadCommand(), Send("221 bye\r\n")});
    WriteIni(server.Port());

    const auto start = std::chrono::steady_clock::now();
    const Outcome out = RunClient(client_.path(), {"srv:/pub/file.txt"}, 10);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_NE(out.output.find("/pub/file.txt is a directory on 127.0.0.1"), std::string::npos) << out.output;
    const std::vector<std::string> transcript = server.Transcript();
    ASSERT_FALSE(transcript.empty());
    EXPECT_EQ(transcript.back(), "QUIT");
    EXPECT_FALSE(fs::exists(client_.path() / "file.txt"));
}

// sftp:// on the command line, headless: an unknown host key ends it with
// the fingerprint on standard error and nothing fetched; a profile named
// like the host brings its pin and key; the user's usual key in ~/.ssh
// serves without a profile once the key is known.
TEST(FtpclientProcessSftp, HostKeysDecideAndKeysLogOnBothWays)
{
    SshdServer sshd;
    ASSERT_EQ(sshd.Start(), "") << "sshd did not start";
    TempDir home, client, remote;
    const std::string bytes("\0\x01\xff over SSH\n", 13);
    WriteFileBytes(remote.path() / "get me.bin", bytes);
    const std::string port = std::to_string(sshd.port());
    const std::string url = "sftp://127.0.0.1:" + port + remote.str() + "/get%20me.bin";
    const Environment env{{"HOME", home.str()}, {"SSH_AUTH_SOCK", ""}};
    {
        std::ofstream ini(client.path() / "TESSIV.INI");
        ini << "[_config_]\nMAILADDR=me@example.invalid\nAUTOSTART=0\n";
    }

    Outcome out = RunClient(client.path(), {url}, 60, env);
    EXPECT_EQ(out.status, 1) << out.output;
    EXPECT_NE(out.output.find("is not known: ssh-ed25519 " + sshd.hostFingerprint()), std::string::npos)
        << out.output;
    EXPECT_FALSE(fs::exists(client.path() / "get me.bin"));

    // The profile of that host: its pin and its key file.
    {
        std::ofstream ini(client.path() / "TESSIV.INI", std::ios::app);
        ini << "[127.0.0.1]\nHOST=127.0.0.1\nPROTOCOL=SFTP\nHOSTKEY=" << sshd.hostFingerprint()
            << "\nKEYFILE=" << sshd.clientKey().string() << "\n";
    }
    out = RunClient(client.path(), {url}, 60, env);
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_TRUE(ReadFileBytes(client.path() / "get me.bin") == bytes);
    out = RunClient(client.path(), {"local:get me.bin", "sftp://127.0.0.1:" + port + remote.str() + "/sent.bin"}, 60, env);
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_TRUE(ReadFileBytes(remote.path() / "sent.bin") == bytes);

    // No profile: the key from ~/.ssh, the host key from ~/.ssh/known_hosts.
    fs::remove(client.path() / "get me.bin");
    {
        std::ofstream ini(client.path() / "TESSIV.INI");
        ini << "[_config_]\nMAILADDR=me@example.invalid\nAUTOSTART=0\n";
    }
    fs::create_directories(home.path() / ".ssh");
    fs::copy_file(sshd.clientKey(), home.path() / ".ssh" / "id_ed25519");
    std::string key;
    {
        std::ifstream pub(sshd.hostPublicKey());
        std::getline(pub, key);
    }
    WriteFileBytes(home.path() / ".ssh" / "known_hosts", "[127.0.0.1]:" + port + " " + key + "\n");
    out = RunClient(client.path(), {url}, 60, env);
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_TRUE(ReadFileBytes(client.path() / "get me.bin") == bytes);
    EXPECT_FALSE(fs::exists(client.path() / "xdg" / "tessivane" / "known_hosts")) << "nothing trusted unasked";
}

} // namespace
