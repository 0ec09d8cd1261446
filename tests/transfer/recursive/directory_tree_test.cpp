// Directory trees both ways against vsftpd and pyftpdlib, compared byte for
// byte, and the walk's refusals: "..", names from the server that would lead
// out of the chosen directory, a directory that cannot be entered or made;
// and trees without end, from a scripted server and through a local link.
#include "tests/support/test_remote.h"
#include "transfer/transfer_series.h"
#include "engine/remote_commands.h"
#include "transfer/directory_tree.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
#include "resources/overwrite_dialog.h"
#include "tests/transfer/series/series_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/vsftpd_server.h"
#include "tests/support/sshd_server.h"
#include "remote/sftp_remote.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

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
        testSession.remoteDir = kUndecipherable;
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
        testSession.connected = 1;
    }
};

TEST_P(RealTreeTest, TreesRoundTripByteForByte)
{
    fs::remove_all(Root() / "docs");
    fs::remove_all(Root() / "back");
    MakeTree(Root());
    LogOn();
    ShowRemoteDirectory(testSession);
    const std::string startRemote = testSession.remoteDir;
    ASSERT_NE(startRemote, kUndecipherable);
    SelectOnly(List(kIdRemoteDirList), "docs");

    EXPECT_EQ(ReceiveDirectoryTree(testRemote), kTreeAllSteps);
    EXPECT_EQ(TreeOf(LocalDir() / "docs"), TreeOf(Root() / "docs"));
    EXPECT_EQ(fs::current_path(), LocalDir());
    EXPECT_EQ(testSession.remoteDir, startRemote);
    EXPECT_TRUE(Logged("[S] transfer directory complete"));
    EXPECT_EQ(IsTransferBusy(testSession), 0);

    // Back to a fresh remote directory.
    ASSERT_EQ(MakeRemoteDirectory(testSession, "back"), ReplyCompletion);
    ASSERT_EQ(ChangeRemoteDirectory(testSession, "back"), ReplyCompletion);
    RefreshRemoteDirectory(testSession);
    const std::string backDir = testSession.remoteDir;
    ShowLocalDirectory(window_);
    // Drive entries and ".." are there, but only docs is chosen.
    EXPECT_GE(FindItemExact(List(kIdLocalDirList), kRootDriveEntry), 0);
    SelectOnly(List(kIdLocalDirList), "docs");
    EXPECT_EQ(SendDirectoryTree(testRemote), kTreeAllSteps);
    EXPECT_EQ(TreeOf(Root() / "back/docs"), TreeOf(LocalDir() / "docs"));
    EXPECT_EQ(testSession.remoteDir, backDir);
    EXPECT_EQ(fs::current_path(), LocalDir());

    // Whole-directory mode from the local docs: drive entries are never descended.
    fs::current_path(LocalDir() / "docs");
    ShowLocalDirectory(window_);
    ASSERT_EQ(MakeRemoteDirectory(testSession, "whole"), ReplyCompletion);
    ASSERT_EQ(ChangeRemoteDirectory(testSession, "whole"), ReplyCompletion);
    RefreshRemoteDirectory(testSession);
    EXPECT_EQ(SendDirectoryTree(testRemote), 0);
    EXPECT_EQ(TreeOf(Root() / "back/whole"), TreeOf(LocalDir() / "docs"));
    EXPECT_FALSE(fs::exists(Root() / "back/whole" / kRootDriveEntry));
    EXPECT_FALSE(fs::exists(Root() / "back/whole" / kHomeDriveEntry));
    fs::current_path(LocalDir());
}

INSTANTIATE_TEST_SUITE_P(Servers, RealTreeTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "vsftpd" : "pyftpdlib"; });

// The same walk over SFTP: a tree with blanks, ";", UTF-8 and non-UTF-8
// names both ways, through the window's lists and the remote interface alone.
TEST_F(TreeTest, TreesRoundTripOverSftpWithOddNames)
{
    SshdServer sshd;
    ASSERT_EQ(sshd.Start(), "") << "sshd did not start";
    TempDir remoteRoot;
    const fs::path tree = remoteRoot.path() / "odd; tree";
    fs::create_directories(tree / "sub dir \xc3\xa4\xe6\x96\x87" / "latin \xe9t\xe9");
    fs::create_directories(tree / "empty");
    WriteFileBytes(tree / "a;b c.txt", "blank and semicolon");
    WriteFileBytes(tree / "sub dir \xc3\xa4\xe6\x96\x87" / "gr\xc3\xbc\xc3\x9f" "e", "utf-8");
    WriteFileBytes(tree / "sub dir \xc3\xa4\xe6\x96\x87" / "latin \xe9t\xe9" / "\xff\xfe raw", std::string(3 << 20, 'q'));
    WriteFileBytes(tree / "zero", "");

    SessionProfile profile;
    profile.host = "127.0.0.1";
    profile.port = static_cast<uint32_t>(sshd.port());
    profile.keyFile = sshd.clientKey().string();
    profile.hostKeyPin = sshd.hostFingerprint();
    // The logon points the program's session at this profile: back to the
    // program's own when it goes, or the next test reads a dead one.
    struct PointBack {
        ~PointBack() { testSession.profile = &currentProfile; }
    } pointBack;
    SftpRemote sftp(testSession);
    ASSERT_TRUE(sftp.LogOn(profile)) << sftp.LastMessage();
    ASSERT_EQ(sftp.ChangeDirectory(remoteRoot.str()), ReplyCompletion);
    sftp.ShowDirectory(true);
    SelectOnly(List(kIdRemoteDirList), "odd; tree");
    EXPECT_EQ(ReceiveDirectoryTree(sftp), kTreeAllSteps);
    EXPECT_EQ(TreeOf(LocalDir() / "odd; tree"), TreeOf(tree));
    EXPECT_EQ(testSession.remoteDir, remoteRoot.str());
    EXPECT_EQ(fs::current_path(), LocalDir());

    ASSERT_EQ(sftp.MakeDirectory("back"), ReplyCompletion);
    ASSERT_EQ(sftp.ChangeDirectory("back"), ReplyCompletion);
    sftp.ShowDirectory(true);
    ShowLocalDirectory(window_);
    SelectOnly(List(kIdLocalDirList), "odd; tree");
    EXPECT_EQ(SendDirectoryTree(sftp), kTreeAllSteps);
    EXPECT_EQ(TreeOf(remoteRoot.path() / "back" / "odd; tree"), TreeOf(tree));
    EXPECT_EQ(IsTransferBusy(testSession), 0);
    sftp.Close(SessionClose::Disconnect);
}

// Names the server gives that would lead out of the chosen directory are
// skipped; ".." first stops the walk before anything else.
// A tree received over files that are here already asks for each of them,
// as a series does; an answer for the rest holds in every directory of the
// tree, and Cancel ends the walk with both sides back where they started.
TEST_F(TreeTest, ATreeReceivedOverFilesHereAsks)
{
    TempDir root;
    fs::create_directories(root.path() / "t/sub");
    WriteFileBytes(root.path() / "t/one", "server one");
    WriteFileBytes(root.path() / "t/two", "server two");
    WriteFileBytes(root.path() / "t/sub/three", "server three");
    PyFtpServer server(root.path(), "tester", "s3cret");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    // What this server offers must not outlive the test.
    struct Forget {
        ~Forget() { ForgetServerExtensions(testSession); }
    } forget;
    ASSERT_NO_FATAL_FAILURE(LogOnNotingExtensions(server.Port()));
    testSession.connected = 1;
    ShowRemoteDirectory(testSession);
    const std::string startRemote = testSession.remoteDir;
    ASSERT_EQ(startRemote, "/");

    constexpr int kEnter = 0;
    const struct {
        const char *what;
        int button;
        bool forTheRest;
        int asked;
        const char *prefix; // what the three files hold afterwards: "mine" or "server"
    } cases[] = {
        {"Enter skips each", kEnter, false, 3, "mine"},
        {"Overwrite for the rest", overwritedlg::kOverwrite, true, 1, "server"},
        {"Cancel ends the walk", kIdCancelButton, false, 1, "mine"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(LocalDir() / "t");
        fs::create_directories(LocalDir() / "t/sub");
        for (const char *n : {"one", "two", "sub/three"})
            WriteFileBytes(LocalDir() / "t" / n, std::string("mine ") + fs::path(n).filename().string());
        int asked = 0;
        for (int i = 0; i < 3; ++i)
            QueueDialogAction([&, i](WindowHandle dialog) {
                ++asked;
                if (i == 0 && c.forTheRest)
                    ClickButton(GetControl(dialog, overwritedlg::kForTheRest));
                if (c.button == kEnter)
                    PressKey(dialog, KeyCode::Enter);
                else
                    ClickButton(GetControl(dialog, c.button));
            });
        ClearLog();
        SelectOnly(List(kIdRemoteDirList), "t");
        ReceiveDirectoryTree(testRemote);
        ClearDialogActions();

        EXPECT_EQ(asked, c.asked);
        for (const char *n : {"one", "two", "sub/three"})
            EXPECT_EQ(ReadFileBytes(LocalDir() / "t" / n),
                      std::string(c.prefix) + " " + fs::path(n).filename().string());
        // Cancelled, the walk never goes down into sub.
        EXPECT_EQ(LoggedContaining("CWD sub"), c.button != kIdCancelButton);
        EXPECT_EQ(fs::current_path(), LocalDir());
        EXPECT_EQ(testSession.remoteDir, startRemote);
        EXPECT_EQ(IsTransferBusy(testSession), 0);
    }
}

TEST_F(TreeTest, UnsafeRemoteNamesAreNeverMadeOrEntered)
{
    WindowHandle dirs = List(kIdRemoteDirList);
    for (const char *n : {"..", "a/b", ".", "..\\up", "/abs"})
        AddItem(dirs, n);
    SelectOnly(dirs, "a/b");
    EXPECT_EQ(ReceiveDirectoryTree(testRemote), kTreeAllSteps);
    EXPECT_TRUE(Logged("[E] unsafe directory name skipped: a/b"));

    // Whole-directory mode over all of them: each is skipped, nothing is made.
    SelectOnly(dirs, "none");
    EXPECT_EQ(ReceiveDirectoryTree(testRemote), 0);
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
    EXPECT_EQ(ReceiveDirectoryTree(testRemote), 0);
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
    EXPECT_EQ(ReceiveDirectoryTree(testRemote), 0);
    EXPECT_TRUE(Logged("[E] failed to change to new ldir taken"));
    EXPECT_EQ(fs::current_path(), LocalDir());
}

// A remote directory refused: the local side goes back, mask 1 | 4.
TEST_F(TreeTest, RemoteDirectoryThatCannotBeEntered)
{
    ScriptedFtpServer server(Script().Expect("CWD locked").Reply("550 locked: Permission denied."));
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    testSession.remoteDir = "/start";
    WindowHandle dirs = List(kIdRemoteDirList);
    AddItem(dirs, "..");
    AddItem(dirs, "locked");
    SelectOnly(dirs, "locked");
    EXPECT_EQ(ReceiveDirectoryTree(testRemote), kTreeLocalEntered | kTreeLocalBack);
    EXPECT_TRUE(Logged("[E] failed to change to select dir locked"));
    EXPECT_TRUE(Logged("[S] changed back to orig ldir " + LocalDir().string()));
    EXPECT_EQ(fs::current_path(), LocalDir());
    ASSERT_TRUE(server.ScriptFollowed(5000));
}

// Without ".." at its head the first remote directory is taken for it.
TEST_F(TreeTest, WholeDirectoryModeSkipsTheFirstRemoteEntry)
{
    WindowHandle dirs = List(kIdRemoteDirList);
    AddItem(dirs, "first");
    AddItem(dirs, "a/b");
    EXPECT_EQ(ReceiveDirectoryTree(testRemote), 0);
    EXPECT_FALSE(fs::exists(LocalDir() / "first"));
    EXPECT_TRUE(Logged("[E] unsafe directory name skipped: a/b"));
}

// ---- trees without end ----

namespace {

constexpr size_t kServerCommandCap = 3000;

// Depth below the top of an absolute path the walk goes back to: "/t" is 0,
// "/t/d/d" is 2.
int DepthOf(const std::string &path) { return static_cast<int>(std::count(path.begin(), path.end(), '/')) - 1; }

std::vector<ServerStep> DataReply(const std::string &data)
{
    return {AcceptData(), Send("150 here it comes\r\n"), SendData(data), CloseData(), Send("226 done\r\n")};
}

// A server on which every CWD and MKD succeeds and whose directories "d"
// never end: each holds the directories "d" and "e" and the file "f"; an "e"
// holds the file "g" alone. What PWD answers in a "d" is pwdAt(its depth),
// in an "e" that of its parent and "/e". The state is the server thread's own.
Responder EndlessTree(std::function<std::string(int depth)> pwdAt)
{
    struct Where {
        int depth = 0;
        bool inE = false;
    };
    auto where = std::make_shared<Where>();
    return [where, pwdAt](const std::string &command) -> std::vector<ServerStep> {
        const std::string verb = command.substr(0, command.find(' '));
        const std::string argument = verb.size() < command.size() ? command.substr(verb.size() + 1) : "";
        if (verb == "CWD") {
            where->depth = argument.rfind('/', 0) == 0 ? DepthOf(argument) : where->depth + 1;
            where->inE = argument == "e";
            return {Send("250 CWD command successful.\r\n")};
        }
        if (verb == "PWD") {
            const std::string path = where->inE ? pwdAt(where->depth - 1) + "/e" : pwdAt(where->depth);
            return {Send("257 \"" + path + "\" is the current directory.\r\n")};
        }
        if (verb == "MKD")
            return {Send("257 \"" + argument + "\" created.\r\n")};
        if (verb == "TYPE")
            return {Send("200 Type set.\r\n")};
        if (verb == "SYST")
            return {Send("215 UNIX Type: L8\r\n")};
        if (verb == "PASV")
            return {PassiveListen("227 Entering Passive Mode (127,0,0,1,{port})\r\n")};
        if (verb == "LIST" && where->inE)
            return DataReply("-rw-r--r--   1 ftp      ftp             5 Jan  1 12:00 g\r\n");
        if (verb == "LIST")
            return DataReply("drwxr-xr-x   2 ftp      ftp          4096 Jan  1 12:00 d\r\n"
                             "drwxr-xr-x   2 ftp      ftp          4096 Jan  1 12:00 e\r\n"
                             "-rw-r--r--   1 ftp      ftp             5 Jan  1 12:00 f\r\n");
        if (verb == "RETR")
            return DataReply("small");
        if (verb == "STOR")
            return {AcceptData(), Send("150 go ahead\r\n"), ReceiveData(), Send("226 stored\r\n")};
        return {Send("502 Command not implemented.\r\n")};
    };
}

// How many directories "d" are nested below root.
int NestedLevels(fs::path at)
{
    int levels = 0;
    while (fs::is_directory(at / "d"))
        at /= "d", ++levels;
    return levels;
}

int CountContaining(const std::vector<std::string> &lines, const std::string &part)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string &l) { return l.find(part) != std::string::npos; }));
}

// Lines in a file; 0 when there is none.
int LineCount(const fs::path &file)
{
    if (!fs::exists(file))
        return 0;
    const std::string text = ReadFileBytes(file);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string Repeat(const std::string &piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

class EndlessTreeTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        currentProfile.timeout = 10;
        // The skip must reach a user who has the debug messages off.
        programSettings.debugMessages = false;
        programSettings.logTransfers = true;
        fs::create_directory(Path("config"));
        programSettings.iniPath = Path("config/TESSIV.INI");
        WriteFileBytes(programSettings.iniPath, "[_config_]\ndolog=1\n");
    }

    void TearDown() override
    {
        programSettings.iniPath.clear();
        TreeTest::TearDown();
    }

    // A case's own local directory, made current.
    fs::path EnterCaseDirectory(const std::string &name)
    {
        const fs::path dir = LocalDir() / name;
        fs::create_directory(dir);
        fs::current_path(dir);
        return dir;
    }

    // Transfer logs below root, and how many files were received there.
    static std::vector<std::string> LogsBelow(const fs::path &root, int &files)
    {
        std::vector<std::string> logs;
        files = 0;
        for (const auto &e : fs::recursive_directory_iterator(root)) {
            if (e.path().filename() == "TESSIV.LOG")
                logs.push_back(e.path().string());
            else
                files += e.is_regular_file();
        }
        return logs;
    }
};

// Receiving from a server whose tree never ends: a PWD that keeps growing
// meets the depth limit, one that repeats meets the loop check at once, one
// that comes back to the starting directory after two levels meets it there.
// Each time the walk goes on with the skipped directory's sibling "e", ends by
// itself back where it began, and says each skip in one line.
TEST_F(EndlessTreeTest, ReceiveEndsAtTheDepthLimitOrTheFirstRepeat)
{
    const struct {
        const char *name;
        std::function<std::string(int)> pwdAt;
        int levels;
        std::vector<std::string> skipLines;
        std::string siblingAfterSkip; // a file received after the skip
    } cases[] = {
        {"grows", [](int depth) { return "/t" + Repeat("/d", depth); }, 64,
         {"directory d skipped: more than 64 levels deep", "directory e skipped: more than 64 levels deep"},
         Repeat("d/", 63) + "e/g"},
        {"same", [](int) { return std::string("/loop"); }, 0, {"directory d skipped: it leads back to /loop"}, ""},
        {"cycles", [](int depth) { return "/t" + Repeat("/d", depth % 3); }, 2,
         {"directory d skipped: it leads back to /t"}, "d/d/e/g"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        fs::remove(Path("config/TESSIV.LOG"));
        const fs::path here = EnterCaseDirectory(c.name);
        ScriptedFtpServer server(EndlessTree(c.pwdAt), kServerCommandCap);
        ASSERT_NE(Attach(server.Port()), kNoSocket);
        RefreshRemoteDirectory(testSession);
        const std::string start = testSession.remoteDir;
        ASSERT_EQ(start, c.pwdAt(0));
        SelectOnly(List(kIdRemoteDirList), "d");

        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(ReceiveDirectoryTree(testRemote), kTreeAllSteps);
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
        EXPECT_LT(server.Transcript().size(), kServerCommandCap) << "the walk ran on until the server gave up";

        EXPECT_EQ(NestedLevels(here), c.levels);
        EXPECT_EQ(CountContaining(Log(), "skipped"), static_cast<int>(c.skipLines.size()));
        for (const std::string &line : c.skipLines)
            EXPECT_TRUE(Logged(line)) << line;
        if (!c.siblingAfterSkip.empty()) {
            EXPECT_EQ(ReadFileBytes(here / c.siblingAfterSkip), "small");
        }
        EXPECT_EQ(fs::current_path(), here);
        EXPECT_EQ(testSession.remoteDir, start);
        // One log line a received file, beside the settings and nowhere else.
        int files = 0;
        const std::vector<std::string> strayLogs = LogsBelow(here, files);
        EXPECT_TRUE(strayLogs.empty()) << strayLogs.size() << " logs among the received, as " << strayLogs.front();
        EXPECT_EQ(LineCount(Path("config/TESSIV.LOG")), files);
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}

// Sending obeys the same limit, and a local directory that is one the walk
// is already inside (a link back up) is not entered again.
TEST_F(EndlessTreeTest, SendEndsAtTheDepthLimitOrALinkBackUp)
{
    const fs::path deep = EnterCaseDirectory("deep");
    fs::create_directories(deep / Repeat("d/", 70));
    WriteFileBytes(deep / Repeat("d/", 64) / "f", "level 64");
    const fs::path looping = EnterCaseDirectory("looping");
    fs::create_directories(looping / "up");
    fs::create_directory_symlink(".", looping / "up" / "loop");
    WriteFileBytes(looping / "up" / "f", "in up");

    const struct {
        fs::path dir;
        const char *selected;
        int made;
        std::string skipLine;
    } cases[] = {
        {deep, "d", 64, "directory d skipped: more than 64 levels deep"},
        {looping, "up", 1, "directory loop skipped: it leads back to " + fs::canonical(looping / "up").string()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir.filename().string());
        ClearLog();
        fs::current_path(c.dir);
        ScriptedFtpServer server(EndlessTree([](int depth) { return "/t" + Repeat("/d", depth); }), kServerCommandCap);
        ASSERT_NE(Attach(server.Port()), kNoSocket);
        RefreshRemoteDirectory(testSession);
        ShowLocalDirectory(window_);
        SelectOnly(List(kIdLocalDirList), c.selected);
        // Every directory of this server lists an "f" of its own: the send asks, once.
        int asked = 0;
        QueueDialogAction([&](WindowHandle dialog) {
            ++asked;
            ClickButton(GetControl(dialog, overwritedlg::kOverwrite));
        });

        EXPECT_EQ(SendDirectoryTree(testRemote), kTreeAllSteps);
        ClearDialogActions();
        EXPECT_EQ(asked, 1);
        const std::vector<std::string> said = server.Transcript();
        EXPECT_LT(said.size(), kServerCommandCap) << "the walk ran on until the server gave up";
        EXPECT_EQ(CountContaining(said, "MKD "), c.made);
        EXPECT_EQ(CountContaining(said, "STOR f"), 1);
        EXPECT_EQ(CountContaining(Log(), "skipped"), 1);
        EXPECT_TRUE(Logged(c.skipLine));
        EXPECT_EQ(fs::current_path(), c.dir);
        EXPECT_EQ(testSession.remoteDir, "/t");
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}
