// Directory trees both ways against vsftpd and pyftpdlib, compared byte for
// byte, and the walk's refusals: "..", names from the server that would lead
// out of the chosen directory, a directory that cannot be entered or made.
#include "engine/remote_commands.h"
#include "listing/directory_tree.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
#include "tests/series/series_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/vsftpd_server.h"

#include <cstring>
#include <map>
#include <memory>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Every file and directory below root: relative path -> contents ("<dir>" for a directory).
std::map<std::string, std::string> TreeOf(const fs::path &root)
{
    std::map<std::string, std::string> tree;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        tree[rel] = e.is_directory() ? std::string("<dir>") : ReadFileBytes(e.path());
    }
    return tree;
}

void MakeTree(const fs::path &root)
{
    fs::create_directories(root / "docs/img/deep");
    fs::create_directories(root / "docs/empty dir");
    WriteFileBytes(root / "docs/a", "file a\r\n");
    WriteFileBytes(root / "docs/b c.txt", "blank in the name");
    WriteFileBytes(root / "docs/img/c", "c");
    WriteFileBytes(root / "docs/img/deep/d e", "level three");
    std::string big(size_t{50} << 20, '\0');
    uint64_t x = 88172645463325252ull;
    for (size_t i = 0; i < big.size(); i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(&big[i], &x, 8);
    }
    WriteFileBytes(root / "docs/img/big.bin", big);
}

} // namespace

class TreeTest : public SeriesTest {
protected:
    void SetUp() override
    {
        SeriesTest::SetUp();
        useWorkerThreads = 0;
        programSettings.soundsOn = false;
        programSettings.showTransferDialog = false;
        currentRemoteDir = kUndecipherable;
    }

    WindowHandle List(int id) { return GetControl(window_, id); }

    void SelectOnly(WindowHandle list, const std::string &name)
    {
        for (int i = 0; i < GetItemCount(list); ++i)
            SetItemSelected(list, i, GetItemText(list, i) == name);
    }
};

class RealTreeTest : public WithBothServers<TreeTest> {
protected:
    void LogOn()
    {
        WithBothServers<TreeTest>::LogOn();
        sessionState.connected = 1;
    }
};

TEST_P(RealTreeTest, TreesRoundTripByteForByte)
{
    fs::remove_all(Root() / "docs");
    fs::remove_all(Root() / "back");
    MakeTree(Root());
    LogOn();
    ShowRemoteDirectory();
    const std::string startRemote = currentRemoteDir;
    ASSERT_NE(startRemote, kUndecipherable);
    SelectOnly(List(kIdRemoteDirList), "docs");

    EXPECT_EQ(ReceiveDirectoryTree(), kTreeAllSteps);
    EXPECT_EQ(TreeOf(LocalDir() / "docs"), TreeOf(Root() / "docs"));
    EXPECT_EQ(fs::current_path(), LocalDir());
    EXPECT_EQ(currentRemoteDir, startRemote);
    EXPECT_TRUE(Logged("[S] transfer directory complete"));
    EXPECT_EQ(IsTransferBusy(), 0);

    // Back to a fresh remote directory.
    ASSERT_EQ(MakeRemoteDirectory(sessionState.controlSocket, "back"), ReplyCompletion);
    ASSERT_EQ(ChangeRemoteDirectory(sessionState.controlSocket, "back"), ReplyCompletion);
    RefreshRemoteDirectory();
    const std::string backDir = currentRemoteDir;
    ShowLocalDirectory(window_);
    // Drive entries and ".." are there, but only docs is chosen.
    EXPECT_GE(FindItemExact(List(kIdLocalDirList), kRootDriveEntry), 0);
    SelectOnly(List(kIdLocalDirList), "docs");
    EXPECT_EQ(SendDirectoryTree(), kTreeAllSteps);
    EXPECT_EQ(TreeOf(Root() / "back/docs"), TreeOf(LocalDir() / "docs"));
    EXPECT_EQ(currentRemoteDir, backDir);
    EXPECT_EQ(fs::current_path(), LocalDir());

    // Whole-directory mode from the local docs: drive entries are never descended.
    fs::current_path(LocalDir() / "docs");
    ShowLocalDirectory(window_);
    ASSERT_EQ(MakeRemoteDirectory(sessionState.controlSocket, "whole"), ReplyCompletion);
    ASSERT_EQ(ChangeRemoteDirectory(sessionState.controlSocket, "whole"), ReplyCompletion);
    RefreshRemoteDirectory();
    EXPECT_EQ(SendDirectoryTree(), 0);
    EXPECT_EQ(TreeOf(Root() / "back/whole"), TreeOf(LocalDir() / "docs"));
    EXPECT_FALSE(fs::exists(Root() / "back/whole" / kRootDriveEntry));
    EXPECT_FALSE(fs::exists(Root() / "back/whole" / kHomeDriveEntry));
    fs::current_path(LocalDir());
}

INSTANTIATE_TEST_SUITE_P(Servers, RealTreeTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "vsftpd" : "pyftpdlib"; });

// Names the server gives that would lead out of the chosen directory are
// skipped; ".." first stops the walk before anything else.
TEST_F(TreeTest, UnsafeRemoteNamesAreNeverMadeOrEntered)
{
    WindowHandle dirs = List(kIdRemoteDirList);
    for (const char *n : {"..", "a/b", ".", "..\\up", "/abs"})
        AddItem(dirs, n);
    SelectOnly(dirs, "a/b");
    EXPECT_EQ(ReceiveDirectoryTree(), kTreeAllSteps);
    EXPECT_TRUE(Logged("[E] unsafe directory name skipped: a/b"));

    // Whole-directory mode over all of them: each is skipped, nothing is made.
    SelectOnly(dirs, "none");
    EXPECT_EQ(ReceiveDirectoryTree(), 0);
    for (const char *n : {"..\\up", "/abs", "."})
        EXPECT_TRUE(Logged(std::string("[E] unsafe directory name skipped: ") + n)) << n;
    EXPECT_TRUE(fs::is_empty(LocalDir()));
    EXPECT_EQ(fs::current_path(), LocalDir());
    EXPECT_FALSE(fs::exists(LocalDir().parent_path() / "b"));
}

TEST_F(TreeTest, DotDotSelectedFirstStopsTheWalk)
{
    WindowHandle remote = List(kIdRemoteDirList);
    for (const char *n : {"..", "zeta"})
        AddItem(remote, n);
    SetItemSelected(remote, 0, true);
    SetItemSelected(remote, 1, true);
    EXPECT_EQ(ReceiveDirectoryTree(), 0);
    EXPECT_TRUE(Logged("[E] can't go to .."));
    EXPECT_FALSE(fs::exists(LocalDir() / "zeta"));
}

// A local directory that cannot be made (a file has its name) is skipped.
TEST_F(TreeTest, LocalDirectoryThatCannotBeMade)
{
    WriteFileBytes(LocalDir() / "taken", "a file");
    WindowHandle dirs = List(kIdRemoteDirList);
    AddItem(dirs, "..");
    AddItem(dirs, "taken");
    SelectOnly(dirs, "taken");
    EXPECT_EQ(ReceiveDirectoryTree(), 0);
    EXPECT_TRUE(Logged("[E] failed to change to new ldir taken"));
    EXPECT_EQ(fs::current_path(), LocalDir());
}

// A remote directory refused: the local side goes back, mask 1 | 4.
TEST_F(TreeTest, RemoteDirectoryThatCannotBeEntered)
{
    ScriptedFtpServer server({ReadCommand(), Send("550 locked: Permission denied.\r\n")});
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    currentRemoteDir = "/start";
    WindowHandle dirs = List(kIdRemoteDirList);
    AddItem(dirs, "..");
    AddItem(dirs, "locked");
    SelectOnly(dirs, "locked");
    EXPECT_EQ(ReceiveDirectoryTree(), kTreeLocalEntered | kTreeLocalBack);
    EXPECT_TRUE(Logged("[E] failed to change to select dir locked"));
    EXPECT_TRUE(Logged("[S] changed back to orig ldir " + LocalDir().string()));
    EXPECT_EQ(fs::current_path(), LocalDir());
    ASSERT_TRUE(server.WaitScriptDone(5000));
    EXPECT_EQ(server.Transcript(), std::vector<std::string>{"CWD locked"});
}

// Without ".." at its head the first remote directory is taken for it.
TEST_F(TreeTest, WholeDirectoryModeSkipsTheFirstRemoteEntry)
{
    WindowHandle dirs = List(kIdRemoteDirList);
    AddItem(dirs, "first");
    AddItem(dirs, "a/b");
    EXPECT_EQ(ReceiveDirectoryTree(), 0);
    EXPECT_FALSE(fs::exists(LocalDir() / "first"));
    EXPECT_TRUE(Logged("[E] unsafe directory name skipped: a/b"));
}
