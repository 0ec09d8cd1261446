// A whole session over IPv6 against pyftpdlib on ::1: logon, listing,
// receive and send, passive (EPSV) and active (EPRT), every byte compared.
#include "tests/support/test_session.h"
#include "engine/data_transfer.h"
#include "tests/engine/ipv6/ipv6_loopback.h"
#include "tests/engine/logon/logon_fixture.h"

#include <memory>
#include <random>

using namespace testsupport;

namespace {

// Runs the one test twice, with the parameter choosing passive or active mode. The global session
// and profile carry the state: SetUp fills the profile, the logon and transfers work on the
// session, and the log shows which commands went out.
class Ipv6ServerTest : public LogonTest, public ::testing::WithParamInterface<bool> {
protected:
    // A skip or failed assertion here ends SetUp and the test body never runs, but TearDown still
    // does, so it must cope with server_ being null.
    void SetUp() override
    {
        LogonTest::SetUp();
        if (!HaveIpv6Loopback())
            GTEST_SKIP() << "no ::1 on this machine";
        server_ = std::make_unique<PyFtpServer>(root_.path(), "tester", "s3cret", std::vector<std::string>{"--host", "::1"});
        ASSERT_NE(server_->Port(), 0) << "pyftpdlib did not start on ::1";
        currentProfile.host = "[::1]";
        currentProfile.userId = "tester";
        currentProfile.password = "s3cret";
        currentProfile.passive = GetParam();
        programSettings.autoMode = false;
    }

    void TearDown() override
    {
        // Sockets and session are let go while the server is still running; the server stops last.
        // After a skip the final reset finds a null pointer and does nothing.
        testSession.dataSocket = ReleaseSocket(testSession.dataSocket);
        testSession.listenSocket = ReleaseSocket(testSession.listenSocket);
        LogonTest::TearDown();
        server_.reset();
    }

    size_t CountLogged(const std::string &prefix)
    {
        // rfind with position 0 can match only at the start of a line, so this counts lines that
        // begin with the prefix, not lines that merely contain it. Each match adds 1.
        size_t n = 0;
        for (const std::string &line : Log())
            n += line.rfind(prefix, 0) == 0;
        return n;
    }

    TempDir root_;
    TempDir local_;
    std::unique_ptr<PyFtpServer> server_;
};

TEST_P(Ipv6ServerTest, LogonListingReceiveAndSend)
{
    const bool passive = GetParam();
    const int ctl = LogonTo(server_->Port());
    ASSERT_NE(ctl, kNoSocket);
    EXPECT_EQ(testSession.connected, 1);
    EXPECT_TRUE(testSession.serverAddress.IsIpv6());
    EXPECT_TRUE(testSession.localAddress.IsIpv6());

    const std::string down = RandomBytes(300000, 7);
    WriteFileBytes(root_.path() / "down.bin", down);
    const std::string received = (local_.path() / "down.bin").string();
    EXPECT_EQ(ReceiveFile(testSession, "RETR down.bin", received, 'I'), ReplyCompletion) << testSession.ReplyText();
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes of binary data.
    EXPECT_TRUE(ReadFileBytes(received) == down);

    const std::string up = RandomBytes(200001, 8);
    const std::string sent = (local_.path() / "up.bin").string();
    WriteFileBytes(sent, up);
    std::string store = "STOR up.bin";
    EXPECT_EQ(SendFile(testSession, store, sent, 'I'), ReplyCompletion) << testSession.ReplyText();
    EXPECT_TRUE(ReadFileBytes(root_.path() / "up.bin") == up);

    // The listing comes last because it must name both files: down.bin put there directly and
    // up.bin stored by the session.
    const std::string listing = (local_.path() / "listing.txt").string();
    EXPECT_EQ(ReceiveFile(testSession, "LIST", listing, 'A'), ReplyCompletion) << testSession.ReplyText();
    const std::string names = ReadFileBytes(listing);
    EXPECT_NE(names.find("down.bin"), std::string::npos) << names;
    EXPECT_NE(names.find("up.bin"), std::string::npos) << names;

    // Three data connections, each asked for the IPv6 way; PASV and PORT
    // cannot name an IPv6 address and are never sent.
    if (passive) {
        // Three is RETR, STOR and LIST, one data connection each. Another transfer added above
        // changes these counts.
        EXPECT_EQ(CountLogged("EPSV"), 3u);
        EXPECT_EQ(CountLogged("Link-UPing to [::1]:"), 3u);
    } else {
        // The 2 is the protocol number EPRT uses for IPv6. The prefix stops before the port, which
        // differs on each connection.
        EXPECT_EQ(CountLogged("EPRT |2|::1|"), 3u);
        EXPECT_EQ(CountLogged("EPSV"), 0u);
        EXPECT_TRUE(LoggedContaining("accept from ::1 port"));
    }
    EXPECT_EQ(CountLogged("PASV"), 0u);
    EXPECT_EQ(CountLogged("PORT "), 0u);
    EXPECT_EQ(testSession.dataSocket, kNoSocket);
    EXPECT_EQ(testSession.listenSocket, kNoSocket);
}

INSTANTIATE_TEST_SUITE_P(Modes, Ipv6ServerTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // The names end up in the test names, so they must be unique and hold
                             // only letters, digits and underscores.
                             return std::string(info.param ? "PassiveEpsv" : "ActiveEprt");
                         });

} // namespace
