// ShowRemoteDirectory and RefreshRemoteDirectory against a scripted server:
// the current directory from PWD replies, which listing command goes out for
// which server, the retry with the bare verb, and failed listings.
#include "remote_fixture.h"
#include "tests/support/ftp_servers.h"

namespace {

using namespace testsupport;

// An active-mode listing: PORT, the listing command, its data, completion.
std::vector<ServerStep> ListingSteps(const std::string &data)
{
    return {ReadCommand(), Send("200 PORT ok\r\n"), ReadCommand(), Send("150 here\r\n"),
            ConnectBack(),  SendData(data),         CloseData(),   Send("226 done\r\n")};
}

std::vector<ServerStep> Then(std::vector<ServerStep> first, const std::vector<ServerStep> &more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// The command lines other than PORT, which carries a port of the moment.
std::vector<std::string> CommandsSent(const ScriptedFtpServer &server)
{
    std::vector<std::string> sent;
    for (const std::string &line : server.Transcript())
        if (!line.starts_with("PORT "))
            sent.push_back(line);
    return sent;
}

const char *kLongListing = "total 8\r\n"
                           "drwxr-xr-x    2 0        0            4096 Jan 05  2026 pub\r\n"
                           "-rw-r--r--    1 0        0            1234 Dec 16 06:29 report.doc\r\n";

class ScriptedListingTest : public RemoteTest {
protected:
    void SetUp() override
    {
        RemoteTest::SetUp();
        currentProfile.passive = false;
        currentProfile.hostType = kHostUnix;
    }

    void Start(ScriptedFtpServer &server)
    {
        ASSERT_NE(ConnectTo(server.Port()), kNoSocket);
        sessionState.connected = 1;
    }
};

TEST_F(ScriptedListingTest, CurrentDirectoryFromEachFormOfPwdReply)
{
    const struct {
        const char *reply;
        const char *dir;
    } cases[] = {
        {"257 \"/pub/linux\" is the current directory", "/pub/linux"},
        {"257 '/home/ftp' is current", "/home/ftp"},
        {"257 current directory is /srv", "undecipherable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        ScriptedFtpServer server(Then({ReadCommand(), Send(std::string(c.reply) + "\r\n")}, ListingSteps(kLongListing)));
        Start(server);
        ShowRemoteDirectory();
        EXPECT_TRUE(server.WaitScriptDone(5000));
        EXPECT_EQ(currentRemoteDir, c.dir);
        EXPECT_EQ(GetControlText(history), c.dir);
        EXPECT_EQ(CommandsSent(server), (std::vector<std::string>{"PWD", "LIST -rtaFl"}));
        EXPECT_EQ(Items(dirs), (std::vector<std::string>{"..", "pub"}));
        EXPECT_EQ(Items(files), std::vector<std::string>{"report.doc"});
        sessionState.controlSocket = ReleaseSocket(sessionState.controlSocket);
    }
    // The undecipherable directory was listed but is never found in the cache.
    EXPECT_EQ(PrepareListingFile("/pub/linux"), 0);
    EXPECT_EQ(PrepareListingFile("undecipherable"), kNewListingSlot);
}

// A server that answers NLST with bare names (as proftpd does, whatever the
// arguments) would turn every directory into a file under the UNIX rules; a
// refresh of a UNIX-family server therefore asks with LIST.
TEST_F(ScriptedListingTest, UnixRefreshAsksWithListNotNlst)
{
    ScriptedFtpServer server(Then({ReadCommand(), Send("257 \"/\"\r\n")}, ListingSteps(kLongListing)));
    Start(server);
    RefreshRemoteDirectory();
    EXPECT_TRUE(server.WaitScriptDone(5000));
    EXPECT_EQ(CommandsSent(server), (std::vector<std::string>{"PWD", "LIST -rtaFl"}));
    EXPECT_EQ(Items(dirs), (std::vector<std::string>{"..", "pub"}));
}

TEST_F(ScriptedListingTest, OtherTypesRefreshWithNlstAndTakeBareNames)
{
    currentProfile.hostType = kHostChameleon;
    ScriptedFtpServer server(Then({ReadCommand(), Send("257 \"/\"\r\n")}, ListingSteps("pub\r\nreport.doc\r\n")));
    Start(server);
    RefreshRemoteDirectory();
    EXPECT_TRUE(server.WaitScriptDone(5000));
    EXPECT_EQ(CommandsSent(server), (std::vector<std::string>{"PWD", "NLST -rtaFl"}));
    EXPECT_EQ(Items(files), (std::vector<std::string>{"pub", "report.doc"}));
}

TEST_F(ScriptedListingTest, RefusedOptionsAreRetriedWithTheBareVerb)
{
    ScriptedFtpServer server(Then({ReadCommand(), Send("257 \"/\"\r\n"), ReadCommand(), Send("200 PORT ok\r\n"),
                                   ReadCommand(), Send("550 -rtaFl: No such file or directory\r\n")},
                                  ListingSteps(kLongListing)));
    Start(server);
    ShowRemoteDirectory();
    EXPECT_TRUE(server.WaitScriptDone(5000));
    EXPECT_EQ(CommandsSent(server), (std::vector<std::string>{"PWD", "LIST -rtaFl", "LIST"}));
    EXPECT_EQ(Items(files), std::vector<std::string>{"report.doc"});
    EXPECT_FALSE(LoggedContaining("DoDirList returned"));
}

TEST_F(ScriptedListingTest, FailedListingLeavesTheParentAlone)
{
    AddItem(files, "stale");
    ScriptedFtpServer server({ReadCommand(), Send("257 \"/locked\"\r\n"), ReadCommand(), Send("200 PORT ok\r\n"),
                              ReadCommand(), Send("550 denied\r\n"), ReadCommand(), Send("200 PORT ok\r\n"),
                              ReadCommand(), Send("550 denied\r\n")});
    Start(server);
    ShowRemoteDirectory();
    EXPECT_TRUE(server.WaitScriptDone(5000));
    EXPECT_EQ(CommandsSent(server), (std::vector<std::string>{"PWD", "LIST -rtaFl", "LIST"}));
    EXPECT_EQ(Items(dirs), std::vector<std::string>{".."});
    EXPECT_TRUE(Items(files).empty());
    EXPECT_TRUE(Logged("DoDirList returned 0"));
    EXPECT_EQ(IsTransferBusy(), 0);
}

TEST_F(ScriptedListingTest, CyberIsAskedForItsDirectoryOnlyOnRefresh)
{
    currentProfile.hostType = kHostCdcCyber;
    ScriptedFtpServer server(Then(ListingSteps("x\r\n"), Then({ReadCommand(), Send("257 \"/\"\r\n")},
                                                              ListingSteps("x\r\n"))));
    Start(server);
    ShowRemoteDirectory();
    RefreshRemoteDirectory();
    EXPECT_TRUE(server.WaitScriptDone(5000));
    EXPECT_EQ(CommandsSent(server), (std::vector<std::string>{"LIST -rtaFl", "PWD", "NLST -rtaFl"}));
}

} // namespace
