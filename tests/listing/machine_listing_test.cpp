// Listings of a server that offers MLST: fetched with MLSD and read by the
// MLSD rule whatever the host type, names kept byte for byte.
#include "tests/support/test_session.h"
#include "engine/remote_commands.h"
#include "engine/session_extensions.h"
#include "remote_fixture.h"
#include "tests/support/ftp_servers.h"

#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

class MachineListingTest : public RemoteTest {
protected:
    bool LogOnAndAsk(uint16_t port)
    {
        const int s = ConnectTo(port);
        if (s == kNoSocket || ReadReply(testSession) != ReplyCompletion)
            return false;
        if (SendCommand(testSession, "USER tester") != ReplyIntermediate || SendCommand(testSession, "PASS s3cret") != ReplyCompletion)
            return false;
        testSession.connected = 1;
        NoteServerExtensions(testSession);
        return testSession.extensions.mlst;
    }
    void TearDown() override
    {
        ForgetServerExtensions(testSession);
        RemoteTest::TearDown();
    }
    TempDir root;
};

TEST_F(MachineListingTest, PyftpdlibTreeWithBlanksSemicolonsAndUtf8IsListedByMlsdWhateverTheHostType)
{
    fs::create_directories(root.path() / "sub dir;x");
    WriteFileBytes(root.path() / "two  blanks.txt", "12345");
    WriteFileBytes(root.path() / "semi;colon=.txt", std::string(70000, 's'));
    WriteFileBytes(root.path() / "gr\xC3\xBC\xC3\x9F" "e.txt", "");
    utimbuf old{};
    old.actime = old.modtime = 757382400; // 1994-01-01
    utime((root.path() / "two  blanks.txt").c_str(), &old);
    PyFtpServer server(root.path(), "tester", "s3cret");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    currentProfile.passive = true;
    // A kind whose own rule would read nothing of these lines.
    currentProfile.hostType = kHostChameleon;
    ASSERT_TRUE(LogOnAndAsk(server.Port()));

    RefreshRemoteDirectory(testSession);
    EXPECT_TRUE(Logged("MLSD"));
    EXPECT_FALSE(LoggedContaining("LIST"));
    EXPECT_FALSE(LoggedContaining("NLST"));
    EXPECT_EQ(Items(dirs), (std::vector<std::string>{"..", "sub dir;x"}));
    const auto names = Items(files);
    for (const char *name : {"two  blanks.txt", "semi;colon=.txt", "gr\xC3\xBC\xC3\x9F" "e.txt"})
        EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end()) << name << " missing";
    EXPECT_EQ(GetItemData(files, FindItemExact(files, "semi;colon=.txt")), 70000);
    EXPECT_EQ(GetItemData(files, FindItemExact(files, "two  blanks.txt")), 5);

    // The cache holds the MLSD text and is read the same way.
    ShowRemoteDirectory(testSession);
    EXPECT_EQ(Items(dirs), (std::vector<std::string>{"..", "sub dir;x"}));
    EXPECT_EQ(Items(files).size(), 3u);
}

} // namespace
