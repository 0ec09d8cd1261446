// Listings fetched from real servers (vsftpd, pyftpdlib) into the remote
// lists, the cache in front of them, and the listing commands each server gets.
#include "tests/support/test_session.h"
#include "engine/remote_commands.h"
#include "remote_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/vsftpd_server.h"

#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// A directory like the ones users list: blanks in names, a link, an old file,
// one beyond 4 GiB (sparse), subdirectories.
void FillServerRoot(const fs::path &root)
{
    fs::create_directories(root / "pub");
    fs::create_directories(root / "My Folder");
    WriteFileBytes(root / "read me.txt", "hello\n");
    WriteFileBytes(root / "report.doc", std::string(1234, 'r'));
    WriteFileBytes(root / "old.txt", "");
    // Value-initialised, then both times are set, because utime() writes the access and the
    // modification time together.
    utimbuf old{};
    old.actime = old.modtime = 757382400; // 1994-01-01
    utime((root / "old.txt").c_str(), &old);
    {
        WriteFileBytes(root / "big.iso", "");
        // Growing the file sets its length without writing the data. 5,000,000,000 is above 2^32 =
        // 4,294,967,296, so a size cut to 32 bits would come out as 705,032,704 and fail the check
        // in ExpectServerRootEntries().
        fs::resize_file(root / "big.iso", 5000000000ull);
    }
    // The target is relative to the link, so it still resolves when a server presents root as its
    // "/".
    fs::create_symlink("pub", root / "bin");
    // The modes are set outright so that the umask of the test run doesn't decide what the
    // server's user may read. Both is_directory() and chmod() follow the link "bin", so pub gets
    // 0755 through it as well, not 0644.
    for (const auto &entry : fs::recursive_directory_iterator(root))
        chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    // The iterator yields what lies below root but not root itself.
    chmod(root.c_str(), 0755);
}

class RealListingTest : public RemoteTest {
protected:
    // Logs on and marks the session established, as the logon does.
    bool LogOn(uint16_t port, const char *user, const char *password)
    {
        // The greeting has to be read before USER goes out, otherwise it would be taken for the
        // reply to USER and each later reply would be off by one.
        const int s = ConnectTo(port);
        if (s == kNoSocket || ReadReply(testSession) != ReplyCompletion)
            return false;
        // PASS goes out only when USER gets an intermediate reply.
        if (SendCommand(testSession, "USER %s", user) == ReplyIntermediate && SendCommand(testSession, "PASS %s", password) != ReplyCompletion)
            return false;
        // ShowRemoteDirectory() empties the remote lists instead of fetching while this is 0.
        testSession.connected = 1;
        return true;
    }

    // Compares whole log lines, so a count of "LIST" leaves out "LIST -rtaFl" and the two can be
    // checked separately.
    int CountSent(const std::string &command)
    {
        int n = 0;
        for (const std::string &line : Log())
            n += line == command;
        return n;
    }

    void ExpectServerRootEntries()
    {
        // "bin" is a symbolic link and is still expected among the directories, under the settings
        // that SetUp() resets.
        EXPECT_EQ(Items(dirs), (std::vector<std::string>{"..", "bin", "My Folder", "pub"}));
        // The file list keeps the order in which entries arrive, which differs between servers, so
        // only the presence of each name is checked.
        const auto names = Items(files);
        for (const char *name : {"read me.txt", "report.doc", "old.txt", "big.iso"})
            EXPECT_TRUE(std::find(names.begin(), names.end(), name) != names.end()) << name << " missing";
        const int big = FindItemExact(files, "big.iso");
        // Stops here if the item is missing, before a negative index is used for its size.
        ASSERT_GE(big, 0);
        EXPECT_EQ(GetItemData(files, big), 5000000000);
        EXPECT_EQ(GetItemData(files, FindItemExact(files, "report.doc")), 1234);
    }

    // The tree being served, kept apart from the fixture's tmp, where the listing files are
    // written.
    TempDir root;
};

TEST_F(RealListingTest, VsftpdListingIsFetchedOnceThenTakenFromTheCache)
{
    FillServerRoot(root.path());
    TempDir userRoot;
    VsftpdServer server;
    // Start() returns an empty string on success and otherwise the reason, which turns into a
    // skip: a machine that can't run vsftpd doesn't fail the suite.
    const std::string why = server.Start(root.path(), userRoot.path());
    if (!why.empty())
        GTEST_SKIP() << "vsftpd: " << why;
    currentProfile.passive = true;
    currentProfile.hostType = kHostUnix;
    ASSERT_TRUE(LogOn(static_cast<uint16_t>(server.port()), "anonymous", "guest@example.org"));

    ShowRemoteDirectory(testSession);
    EXPECT_EQ(testSession.remoteDir, "/");
    EXPECT_EQ(GetControlText(history), "/");
    ExpectServerRootEntries();
    ShowRemoteDirectory(testSession);
    ExpectServerRootEntries();
    // Still one LIST after two calls: the second was filled from the file kept by the first.
    EXPECT_EQ(CountSent("LIST -rtaFl"), 1);
    EXPECT_TRUE(LoggedContaining("from cache slot 0"));
    EXPECT_EQ(testSession.listingCache.entries.size(), 1u);

    // A refresh fetches again, with the long form the UNIX rules read.
    RefreshRemoteDirectory(testSession);
    EXPECT_EQ(CountSent("LIST -rtaFl"), 2);
    EXPECT_EQ(CountSent("NLST -rtaFl"), 0);
    ExpectServerRootEntries();
    // The refreshed listing takes the place of the old entry for "/", so the cache doesn't grow.
    EXPECT_EQ(testSession.listingCache.entries.size(), 1u);
    EXPECT_EQ(IsTransferBusy(testSession), 0);
}

TEST_F(RealListingTest, PyftpdlibRefusesTheOptionsAndIsAskedWithTheBareVerb)
{
    FillServerRoot(root.path());
    PyFtpServer server(root.path(), "tester", "s3cret");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    currentProfile.passive = true;
    currentProfile.hostType = kHostUnix;
    ASSERT_TRUE(LogOn(server.Port(), "tester", "s3cret"));

    ShowRemoteDirectory(testSession);
    // The refused form and its retry are each sent once. The retry has to fill the lists
    // completely, and the refusal must not be logged as a failed listing.
    EXPECT_EQ(CountSent("LIST -rtaFl"), 1);
    EXPECT_EQ(CountSent("LIST"), 1);
    ExpectServerRootEntries();
    EXPECT_FALSE(LoggedContaining("DoDirList returned"));
}

TEST_F(RealListingTest, RefreshOfANonUnixTypeKeepsNlstAndChangesOfDirectoryRelist)
{
    FillServerRoot(root.path());
    WriteFileBytes(root.path() / "pub" / "inner.txt", "x");
    PyFtpServer server(root.path(), "tester", "s3cret");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    currentProfile.passive = true;
    currentProfile.hostType = kHostChameleon;
    ASSERT_TRUE(LogOn(server.Port(), "tester", "s3cret"));

    ASSERT_EQ(ChangeRemoteDirectory(testSession, "pub"), ReplyCompletion);
    RefreshRemoteDirectory(testSession);
    // The same refusal and retry as with LIST, but the verb stays NLST because the host type is
    // not of the UNIX family.
    EXPECT_EQ(CountSent("NLST -rtaFl"), 1);
    EXPECT_EQ(CountSent("NLST"), 1);
    EXPECT_EQ(testSession.remoteDir, "/pub");
    // Chameleon's rules take a bare name for a file.
    EXPECT_EQ(Items(files), std::vector<std::string>{"inner.txt"});
    EXPECT_EQ(Items(dirs), std::vector<std::string>{".."});
}

TEST_F(RealListingTest, TypedListCommandFillsTheListingFile)
{
    FillServerRoot(root.path());
    PyFtpServer server(root.path(), "tester", "s3cret");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    currentProfile.passive = true;
    // Both start as true so that a setting left switched off by the listing would show at the end.
    programSettings.autoMode = true;
    programSettings.soundsOn = true;
    ASSERT_TRUE(LogOn(server.Port(), "tester", "s3cret"));
    // Gives the session a listing file first, since the typed LIST writes its data to
    // testSession.listingFile.
    PrepareListingFile(testSession, "/");
    EXPECT_EQ(SendRawCommand(testSession, "LIST"), ReplyCompletion);
    EXPECT_NE(ReadFileBytes(testSession.listingFile).find("report.doc"), std::string::npos);
    EXPECT_EQ(testSession.typeSent, 'A');
    // The settings a listing switches off come back.
    EXPECT_TRUE(programSettings.autoMode);
    EXPECT_TRUE(programSettings.soundsOn);
}

} // namespace
