// ShowRemoteDirectory and RefreshRemoteDirectory against a scripted server:
// the current directory from PWD replies, which listing command goes out for
// which server, the retry with the bare verb, and failed listings.
#include "tests/support/test_session.h"
#include "remote_fixture.h"
#include "tests/support/ftp_servers.h"

namespace {

using namespace testsupport;

// An active-mode listing: PORT (its port is of the moment), the listing
// command, its data, completion.
Script Listing(Script script, const std::string &command, const std::string &data)
{
    return script.ExpectPrefix("PORT ").Reply("200 PORT ok")
        .Expect(command).Reply("150 here")
        .ConnectBack().SendData(data).CloseData().Reply("226 done");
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
        testSession.connected = 1;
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
        ScriptedFtpServer server(Listing(Script().Expect("PWD").Reply(c.reply), "LIST -rtaFl", kLongListing));
        Start(server);
        ShowRemoteDirectory(testSession);
        EXPECT_TRUE(server.ScriptFollowed(5000));
        EXPECT_EQ(testSession.remoteDir, c.dir);
        EXPECT_EQ(GetControlText(history), c.dir);
        EXPECT_EQ(Items(dirs), (std::vector<std::string>{"..", "pub"}));
        EXPECT_EQ(Items(files), std::vector<std::string>{"report.doc"});
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
    // The undecipherable directory was listed but is never found in the cache.
    EXPECT_EQ(PrepareListingFile(testSession, "/pub/linux"), 0);
    EXPECT_EQ(PrepareListingFile(testSession, "undecipherable"), kNewListingSlot);
}

// A server that answers NLST with bare names (as proftpd does, whatever the
// arguments) would turn every directory into a file under the UNIX rules; a
// refresh of a UNIX-family server therefore asks with LIST.
TEST_F(ScriptedListingTest, UnixRefreshAsksWithListNotNlst)
{
    ScriptedFtpServer server(Listing(Script().Expect("PWD").Reply("257 \"/\""), "LIST -rtaFl", kLongListing));
    Start(server);
    RefreshRemoteDirectory(testSession);
    EXPECT_TRUE(server.ScriptFollowed(5000));
    EXPECT_EQ(Items(dirs), (std::vector<std::string>{"..", "pub"}));
}

TEST_F(ScriptedListingTest, OtherTypesRefreshWithNlstAndTakeBareNames)
{
    currentProfile.hostType = kHostChameleon;
    ScriptedFtpServer server(
        Listing(Script().Expect("PWD").Reply("257 \"/\""), "NLST -rtaFl", "pub\r\nreport.doc\r\n"));
    Start(server);
    RefreshRemoteDirectory(testSession);
    EXPECT_TRUE(server.ScriptFollowed(5000));
    EXPECT_EQ(Items(files), (std::vector<std::string>{"pub", "report.doc"}));
}

// Once refused, the options are not offered again on this connection: the
// refresh goes out with the bare verb at once. A new logon asks again.
TEST_F(ScriptedListingTest, RefusedOptionsAreRetriedWithTheBareVerbAndNotOfferedAgain)
{
    Script first = Listing(Script()
                               .Expect("PWD").Reply("257 \"/\"")
                               .ExpectPrefix("PORT ").Reply("200 PORT ok")
                               .Expect("LIST -rtaFl").Reply("550 -rtaFl: No such file or directory"),
                           "LIST", kLongListing);
    ScriptedFtpServer server(Listing(first.Expect("PWD").Reply("257 \"/\""), "LIST", kLongListing));
    Start(server);
    ShowRemoteDirectory(testSession);
    EXPECT_EQ(Items(files), std::vector<std::string>{"report.doc"});
    RefreshRemoteDirectory(testSession);
    EXPECT_TRUE(server.ScriptFollowed(5000));
    EXPECT_EQ(Items(files), std::vector<std::string>{"report.doc"});
    EXPECT_FALSE(LoggedContaining("DoDirList returned"));

    NoteLogonComplete(testSession, kHostUnix);
    EXPECT_FALSE(testSession.features.listingOptionsRefused);
}

TEST_F(ScriptedListingTest, FailedListingLeavesTheParentAlone)
{
    AddItem(files, "stale");
    ScriptedFtpServer server(Script()
                                 .Expect("PWD").Reply("257 \"/locked\"")
                                 .ExpectPrefix("PORT ").Reply("200 PORT ok")
                                 .Expect("LIST -rtaFl").Reply("550 denied")
                                 .ExpectPrefix("PORT ").Reply("200 PORT ok")
                                 .Expect("LIST").Reply("550 denied"));
    Start(server);
    ShowRemoteDirectory(testSession);
    EXPECT_TRUE(server.ScriptFollowed(5000));
    EXPECT_EQ(Items(dirs), std::vector<std::string>{".."});
    EXPECT_TRUE(Items(files).empty());
    EXPECT_TRUE(Logged("DoDirList returned 0"));
    EXPECT_EQ(IsTransferBusy(testSession), 0);
}

TEST_F(ScriptedListingTest, CyberIsAskedForItsDirectoryOnlyOnRefresh)
{
    currentProfile.hostType = kHostCdcCyber;
    ScriptedFtpServer server(
        Listing(Listing(Script(), "LIST -rtaFl", "x\r\n").Expect("PWD").Reply("257 \"/\""), "NLST -rtaFl", "x\r\n"));
    Start(server);
    ShowRemoteDirectory(testSession);
    RefreshRemoteDirectory(testSession);
    EXPECT_TRUE(server.ScriptFollowed(5000));
}

} // namespace
