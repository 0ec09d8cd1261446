// EPSV over IPv4 when the server lists it: used first, PASV after a 5xx, and
// unusable replies refused without a hang.
#include "tests/support/test_session.h"
#include "engine/data_transfer.h"
#include "engine/session_extensions.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/test_paths.h"

#include "tests/engine/ipv6/ipv6_loopback.h"

#include <arpa/inet.h>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <thread>

using namespace testsupport;

namespace {

// Prepares a passive transfer with EPSV listed; tests that need it otherwise change epsv
// themselves. testSession is shared, so TearDown clears the flag and releases the data and
// listening sockets, while each test releases its own control socket.
class ExtendedPassiveTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        programSettings.autoMode = false;
        currentProfile.passive = true;
        // The same type as the tests pass to ReceiveFile, so no TYPE command comes before EPSV and
        // the scripts have no step for it.
        testSession.typeSent = 'I';
        testSession.extensions.epsv = true;
    }

    // Runs after a failed test too, so sockets left by an early return are released. The session
    // is tidied before the base class takes down its own part.
    void TearDown() override
    {
        testSession.extensions.epsv = false;
        testSession.dataSocket = ReleaseSocket(testSession.dataSocket);
        testSession.listenSocket = ReleaseSocket(testSession.listenSocket);
        testSession.connected = 0;
        EngineTest::TearDown();
    }

    int Attach(uint16_t port)
    {
        const int s = ConnectTo(port);
        testSession.connected = s != kNoSocket;
        return s;
    }

    std::string Path(const std::string &name) const { return (dir_.path() / name).string(); }

    TempDir dir_;
};

// Adds the part that is the same however the passive port was agreed. The data connection is
// accepted before RETR is expected, because the client connects first and then sends the command.
// It is closed before the 226, as the close is what ends the file.
Script ReceiveOfHello(Script script)
{
    return script.AcceptData()
        .Expect("RETR f").Reply("150 Opening BINARY mode data connection for f (5 bytes)")
        .SendData("hello").CloseData().Reply("226 done");
}

TEST_F(ExtendedPassiveTest, ListedEpsvIsAskedFirstAndPasvOtherwise)
{
    struct Case {
        bool listed;
        Script start;
    } cases[] = {
        {true, Script().Expect("EPSV").ReplyPassive("229 Entering Extended Passive Mode (|||{eport}|)")},
        // Any printable delimiter will do, as long as all four are the same.
        {true, Script().Expect("EPSV").ReplyPassive("229 ok (!!!{eport}!)")},
        {false, Script().Expect("PASV").ReplyPassive("227 Entering Passive Mode (127,0,0,1,{port})")},
    };
    for (const Case &c : cases) {
        ClearLog();
        testSession.extensions.epsv = c.listed;
        ScriptedFtpServer server(ReceiveOfHello(c.start));
        Attach(server.Port());
        EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("f"), 'I'), ReplyCompletion) << c.listed;
        EXPECT_EQ(ReadFileBytes(Path("f")), "hello");
        EXPECT_TRUE(server.ScriptFollowed());
        // A 229 reply carries a port and no address, so the host shown here has to come from the
        // control connection.
        EXPECT_TRUE(LoggedContaining("Link-UPing to 127.0.0.1:"));
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}

TEST_F(ExtendedPassiveTest, RefusedEpsvFallsBackToPasv)
{
    // Each refusal is a 5xx and is treated alike. The loop does not set epsv again, yet each round
    // expects EPSV first.
    for (const char *refusal : {"500 'EPSV': command not understood", "502 not implemented", "522 use (1)"}) {
        ClearLog();
        ScriptedFtpServer server(ReceiveOfHello(Script()
                                                    .Expect("EPSV").Reply(refusal)
                                                    .Expect("PASV").ReplyPassive("227 ok (127,0,0,1,{port})")));
        Attach(server.Port());
        EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("f"), 'I'), ReplyCompletion) << refusal;
        EXPECT_EQ(ReadFileBytes(Path("f")), "hello");
        EXPECT_TRUE(server.ScriptFollowed()) << refusal;
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}

// A 229 reply that names no usable port is no data connection: nothing is
// connected to, PASV is not asked (the server did answer), and the
// transfer goes on to active mode as after any unusable passive reply.
TEST_F(ExtendedPassiveTest, UnusableEpsvRepliesFailClearly)
{
    // Ports 0 and 70000 lie outside 1 to 65535, and the long row of nines overflows a signed
    // 64-bit integer. Others offer a real port in a wrong frame: mixed delimiters, digits as
    // delimiters, filled protocol and address fields, or no opening bracket. Each begins with 229,
    // so it counts as an answer and only its form makes it fail.
    const char *replies[] = {
        "229 Entering Extended Passive Mode (|||0|)",
        "229 Entering Extended Passive Mode (|||70000|)",
        "229 Entering Extended Passive Mode (|||99999999999999999999|)",
        "229 Entering Extended Passive Mode (|!|{eport}|)",
        "229 Entering Extended Passive Mode (|||{eport}!)",
        "229 Entering Extended Passive Mode (111{eport}1)",
        "229 Entering Extended Passive Mode (|1|127.0.0.1|{eport}|)",
        "229 Entering Extended Passive Mode |||{eport}|",
        "229 Entering Extended Passive Mode (|||-5|)",
        "229 garbage \x01\x7f",
        "229",
    };
    for (const char *reply : replies) {
        ClearLog();
        // The prefix stops before the two port numbers of PORT, which vary. Refusing active mode
        // as well ends the transfer, hence the ReplyNone below.
        ScriptedFtpServer server(Script()
                                     .Expect("EPSV").ReplyPassive(reply)
                                     .ExpectPrefix("PORT 127,0,0,1,").Reply("500 no active either"));
        Attach(server.Port());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("f"), 'I'), ReplyNone) << reply;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << reply;
        EXPECT_TRUE(LoggedContaining("bad EPSV reply: 229")) << reply;
        EXPECT_FALSE(LoggedContaining("Link-UPing to 127.0.0.1:")) << reply;
        EXPECT_TRUE(server.ScriptFollowed()) << reply;
        EXPECT_EQ(testSession.dataSocket, kNoSocket);
        // The socket opened to listen for PORT must be gone again once PORT is refused.
        EXPECT_EQ(testSession.listenSocket, kNoSocket);
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}

// A server on ::1 that greets and answers each command line with the reply
// of the first prefix it starts with ("500 ?" otherwise), for the IPv6
// exchanges the scripted server (IPv4 only) cannot have. Every wait is
// bounded; at most 20 commands.
class Ipv6ReplyServer {
public:
    // A failure leaves port_ at 0 and starts no thread; callers check Port() for that. Binding to
    // port 0 lets the system pick a free one, which getsockname reads back into sa. The thread
    // starts last, when port_ is set and lock_ and commands_ exist.
    explicit Ipv6ReplyServer(std::vector<std::pair<std::string, std::string>> answers) : answers_(std::move(answers))
    {
        listener_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_addr = in6addr_loopback;
        socklen_t len = sizeof sa;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
            ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
            return;
        port_ = ntohs(sa.sin6_port);
        thread_ = std::thread([this] { Serve(); });
    }
    // Joins before closing the socket that Serve uses. The client should close its connection
    // first, or this waits until a poll runs out after 10 seconds.
    ~Ipv6ReplyServer()
    {
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    uint16_t Port() const { return port_; }
    // Returns a copy made under the lock, as Serve may still be adding lines.
    std::vector<std::string> Commands()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return commands_;
    }

private:
    void Serve()
    {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return;
        const int conn = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            return;
        Send(conn, "220 ready");
        std::string pending;
        // n goes up only for a complete line, so the limit counts commands and not reads.
        for (int n = 0; n < 20;) {
            const size_t end = pending.find("\r\n");
            if (end == std::string::npos) {
                pollfd q{conn, POLLIN, 0};
                char buf[256];
                // A time-out and a closed connection both give 0 here and leave the loop the same
                // way.
                const ssize_t got = ::poll(&q, 1, 10000) > 0 ? ::recv(conn, buf, sizeof buf, 0) : 0;
                if (got <= 0)
                    break;
                pending.append(buf, static_cast<size_t>(got));
                continue;
            }
            // TCP may split or join lines. With "EPSV\r\nEPR" in pending, end is 4, the line is
            // "EPSV" and erasing 6 bytes leaves "EPR" to be completed by the next read.
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 2);
            ++n;
            {
                // Stored before the reply goes out, so a client that has its answer will find the
                // command in Commands().
                std::lock_guard<std::mutex> hold(lock_);
                commands_.push_back(line);
            }
            std::string reply = "500 ?";
            for (const auto &[prefix, answer] : answers_)
                if (line.rfind(prefix, 0) == 0) {
                    reply = answer;
                    break;
                }
            Send(conn, reply);
        }
        ::close(conn);
    }
    // MSG_NOSIGNAL keeps a client that has already closed from ending the test process with
    // SIGPIPE.
    static void Send(int conn, const std::string &reply)
    {
        const std::string line = reply + "\r\n";
        (void)!::send(conn, line.data(), line.size(), MSG_NOSIGNAL);
    }

    std::vector<std::pair<std::string, std::string>> answers_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    // Guards commands_ alone; answers_ and port_ are set before the thread starts and do not
    // change afterwards.
    std::mutex lock_;
    std::vector<std::string> commands_;
};

// Over IPv6 PASV cannot help: a refused or unusable EPSV is the end of
// passive mode, said so in the log, and PASV is never sent.
TEST_F(ExtendedPassiveTest, Ipv6WithoutUsableEpsvNeverSendsPasv)
{
    if (!HaveIpv6Loopback())
        GTEST_SKIP() << "no ::1 on this machine";
    testSession.extensions.epsv = false; // over IPv6 EPSV is asked all the same
    const std::pair<const char *, const char *> cases[] = {
        {"500 'EPSV': command not understood", "EPSV failed: passive mode over IPv6 needs it"},
        {"229 Entering Extended Passive Mode (|||0|)", "bad EPSV reply: 229 Entering Extended Passive Mode (|||0|)"},
    };
    for (const auto &[reply, message] : cases) {
        ClearLog();
        // Declared outside the block, so that the list outlives the server.
        std::vector<std::string> commands;
        {
            // Active mode is refused too, so the transfer ends without data. A PASV would get "500
            // ?" and show up as an extra command.
            Ipv6ReplyServer server({{"EPSV", reply}, {"EPRT ", "500 not here either"}});
            ASSERT_NE(server.Port(), 0);
            testSession.controlSocket = ConnectToHost(testSession, "::1", server.Port(), "tcp");
            const int ctl = testSession.controlSocket;
            ASSERT_NE(ctl, kNoSocket);
            testSession.connected = 1;
            // The greeting has to be read first, or it would be taken for the reply to EPSV.
            ASSERT_EQ(ReadReply(testSession), ReplyCompletion);
            EXPECT_EQ(ReceiveFile(testSession, "RETR f", Path("f"), 'I'), ReplyNone) << reply;
            EXPECT_TRUE(Logged(message)) << reply;
            // Closing here makes the server's recv return 0, so its thread ends and the destructor
            // need not wait for the time-out.
            testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
            commands = server.Commands();
        }
        ASSERT_EQ(commands.size(), 2u) << reply;
        EXPECT_EQ(commands[0], "EPSV");
        // Active mode next, announced the IPv6 way.
        EXPECT_EQ(commands[1].rfind("EPRT |2|::1|", 0), 0u) << commands[1];
    }
}

} // namespace
