// EPSV over IPv4 when the server lists it: used first, PASV after a 5xx, and
// unusable replies refused without a hang.
#include "engine/data_transfer.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/test_paths.h"

#include <chrono>

using namespace testsupport;

namespace {

class ExtendedPassiveTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        programSettings.autoMode = false;
        currentProfile.passive = true;
        sessionState.typeSent = 'I';
        sessionState.epsvListed = true;
    }

    void TearDown() override
    {
        sessionState.epsvListed = false;
        sessionState.dataSocket = ReleaseSocket(sessionState.dataSocket);
        sessionState.listenSocket = ReleaseSocket(sessionState.listenSocket);
        sessionState.connected = 0;
        EngineTest::TearDown();
    }

    int Attach(uint16_t port)
    {
        const int s = ConnectTo(port);
        sessionState.connected = s != kNoSocket;
        return s;
    }

    std::string Path(const std::string &name) const { return (dir_.path() / name).string(); }

    TempDir dir_;
};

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
        sessionState.epsvListed = c.listed;
        ScriptedFtpServer server(ReceiveOfHello(c.start));
        const int ctl = Attach(server.Port());
        EXPECT_EQ(ReceiveFile(ctl, "RETR f", Path("f"), 'I'), ReplyCompletion) << c.listed;
        EXPECT_EQ(ReadFileBytes(Path("f")), "hello");
        EXPECT_TRUE(server.ScriptFollowed());
        EXPECT_TRUE(LoggedContaining("Link-UPing to 127.0.0.1:"));
        sessionState.controlSocket = ReleaseSocket(sessionState.controlSocket);
    }
}

TEST_F(ExtendedPassiveTest, RefusedEpsvFallsBackToPasv)
{
    for (const char *refusal : {"500 'EPSV': command not understood", "502 not implemented", "522 use (1)"}) {
        ClearLog();
        ScriptedFtpServer server(ReceiveOfHello(Script()
                                                    .Expect("EPSV").Reply(refusal)
                                                    .Expect("PASV").ReplyPassive("227 ok (127,0,0,1,{port})")));
        const int ctl = Attach(server.Port());
        EXPECT_EQ(ReceiveFile(ctl, "RETR f", Path("f"), 'I'), ReplyCompletion) << refusal;
        EXPECT_EQ(ReadFileBytes(Path("f")), "hello");
        EXPECT_TRUE(server.ScriptFollowed()) << refusal;
        sessionState.controlSocket = ReleaseSocket(sessionState.controlSocket);
    }
}

// A 229 reply that names no usable port is no data connection: nothing is
// connected to, PASV is not asked (the server did answer), and the
// transfer goes on to active mode as after any unusable passive reply.
TEST_F(ExtendedPassiveTest, UnusableEpsvRepliesFailClearly)
{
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
        ScriptedFtpServer server(Script()
                                     .Expect("EPSV").ReplyPassive(reply)
                                     .ExpectPrefix("PORT 127,0,0,1,").Reply("500 no active either"));
        const int ctl = Attach(server.Port());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReceiveFile(ctl, "RETR f", Path("f"), 'I'), ReplyNone) << reply;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << reply;
        EXPECT_TRUE(LoggedContaining("bad EPSV reply: 229")) << reply;
        EXPECT_FALSE(LoggedContaining("Link-UPing to 127.0.0.1:")) << reply;
        EXPECT_TRUE(server.ScriptFollowed()) << reply;
        EXPECT_EQ(sessionState.dataSocket, kNoSocket);
        EXPECT_EQ(sessionState.listenSocket, kNoSocket);
        sessionState.controlSocket = ReleaseSocket(sessionState.controlSocket);
    }
}

} // namespace
