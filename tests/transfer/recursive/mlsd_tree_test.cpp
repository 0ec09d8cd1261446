// A whole tree received from a server that lists with MLSD (pyftpdlib),
// whose names hold blanks, ";", UTF-8 and bytes that are not UTF-8 at all:
// every file arrives under its own bytes with its own bytes, and nothing
// lands outside the chosen directory.
#include "tests/support/test_remote.h"
#include "engine/host_types.h"
#include "engine/session_extensions.h"
#include "listing/remote_listing.h"
#include "tests/support/ftp_servers.h"
#include "tests/transfer/series/series_fixture.h"
#include "transfer/directory_tree.h"
#include "transfer/transfer_series.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Whether this file system takes a name that is not UTF-8.
bool TakesByteName(const fs::path &file)
{
    // Opening creates the file, so a refused name fails here, the write then does nothing and the
    // result is false. On success the file stays and becomes part of the tree the test serves.
    std::ofstream out(file, std::ios::binary);
    out << "latin-1 name\n";
    return static_cast<bool>(out);
}

} // namespace

class MlsdTreeTest : public SeriesTest {
protected:
    void SetUp() override
    {
        SeriesTest::SetUp();
        useWorkerThreads = 0;
        programSettings.soundsOn = false;
        programSettings.showTransferDialog = false;
        // Both tests assert "/" after ShowRemoteDirectory, so the session starts from this marker
        // and the path has to be set along the way.
        testSession.remoteDir = kUndecipherable;
    }
    void TearDown() override
    {
        ForgetServerExtensions(testSession);
        SeriesTest::TearDown();
    }

    // Sets every row to the outcome of the comparison, which also clears earlier selections. A
    // name that is not in the list leaves nothing selected and reports no error.
    void SelectOnly(WindowHandle list, const std::string &name)
    {
        for (int i = 0; i < GetItemCount(list); ++i)
            SetItemSelected(list, i, GetItemText(list, i) == name);
    }

    // Matches whole log lines: "MLSD" counts the bare command, not one with a path after it. The
    // server's /, odd, sub dir and inner;1 make the four expected below.
    int CountLogged(const std::string &line)
    {
        const auto lines = Log();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
};

TEST_F(MlsdTreeTest, OddNamesArriveUnderTheirOwnBytesByteForByte)
{
    // Declared before the server, so it is destroyed after it: the served directory outlives the
    // server using it.
    TempDir root;
    const fs::path odd = root.path() / "odd";
    // In an MLSD line the name starts after the first blank, as in "type=dir; inner;1". Splitting
    // at the last ";" or at a later blank would cut these names short.
    fs::create_directories(odd / "sub dir" / "inner;1");
    // Holds NUL, CR, LF and the values above 127, so text conversion or stopping at a zero byte
    // would show. Written twice it makes a 512-byte file.
    std::string everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += static_cast<char>(i);
    WriteFileBytes(odd / "a b.txt", "blank in the name\r\nand a line end\n");
    WriteFileBytes(odd / "x;y.bin", everyByte + everyByte);
    // The literal is split because "e" is a hex digit: unsplit, the last escape would be read as
    // \x9fe.
    WriteFileBytes(odd / "gr\xc3\xbc\xc3\x9f" "e.txt", "UTF-8 name\n");
    WriteFileBytes(odd / "sub dir" / "inner;1" / "deep.bin", RandomBytes(300000, 5));
    // "été" in ISO 8859-1: a name that is no UTF-8.
    const bool byteName = TakesByteName(odd / "\xe9t\xe9.txt");
    if (!byteName)
        std::printf("this file system refuses names that are not UTF-8: that name is left out\n");

    PyFtpServer server(root.path(), "tester", "s3cret", {"--byte-names"});
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    ASSERT_NO_FATAL_FAILURE(LogOnNotingExtensions(server.Port()));
    // A server announces MLSD through the MLST line of its FEAT reply; without it the MLSD count
    // below would mean nothing.
    ASSERT_TRUE(testSession.extensions.mlst);

    // Other entries may already live in the parent directory, the served tree perhaps among them,
    // so its names are noted before the transfer and compared afterwards instead of expecting it
    // empty.
    const std::set<fs::path> besideBefore = [&] {
        std::set<fs::path> names;
        for (const auto &e : fs::directory_iterator(LocalDir().parent_path()))
            names.insert(e.path().filename());
        return names;
    }();
    ShowRemoteDirectory(testSession);
    ASSERT_EQ(testSession.remoteDir, "/");
    SelectOnly(GetControl(window_, kIdRemoteDirList), "odd");
    EXPECT_EQ(ReceiveDirectoryTree(testRemote), kTreeAllSteps);

    EXPECT_EQ(TreeOf(LocalDir() / "odd"), TreeOf(odd));
    if (byteName) {
        EXPECT_EQ(ReadFileBytes(LocalDir() / "odd" / "\xe9t\xe9.txt"), "latin-1 name\n");
    }
    // The walk listed each of the four directories with MLSD and never otherwise.
    EXPECT_EQ(CountLogged("MLSD"), 4);
    // Each directory's own listing gave its files' sizes and times.
    for (const std::string &line : Log())
        EXPECT_FALSE(line.starts_with("SIZE") || line.starts_with("MDTM")) << line;
    for (const std::string &line : Log())
        EXPECT_FALSE(line.starts_with("LIST") || line.starts_with("NLST")) << line;
    EXPECT_TRUE(Logged("[S] transfer directory complete"));
    // The walk has to end where it began, in the session's remote directory as well as in the
    // process's working directory.
    EXPECT_EQ(testSession.remoteDir, "/");
    EXPECT_EQ(fs::current_path(), LocalDir());

    // Nothing else came: not beside the tree, not beside the chosen directory.
    std::vector<std::string> local;
    for (const auto &e : fs::directory_iterator(LocalDir()))
        local.push_back(e.path().filename().string());
    EXPECT_EQ(local, std::vector<std::string>{"odd"});
    std::set<fs::path> besideAfter;
    for (const auto &e : fs::directory_iterator(LocalDir().parent_path()))
        besideAfter.insert(e.path().filename());
    EXPECT_EQ(besideAfter, besideBefore);
}

// Hostile names in an MLSD listing meet the rules every remote name meets:
// directories that lead elsewhere are never made or entered, files land in
// the chosen directory under their safe local form.
TEST_F(MlsdTreeTest, HostileNamesInAMachineListingStayInside)
{
    const char *passive = "227 Entering Passive Mode (127,0,0,1,{port})";
    // The "." entry is typed dir, not cdir, so its type alone does not rule it out. The sizes 4
    // and 3 match the "bad!" and "ok!" sent later.
    const std::string listing = "type=cdir;modify=20100101120000; /\r\n"
                                "type=pdir; ..\r\n"
                                "type=dir; ../up\r\n"
                                "type=dir; a/b\r\n"
                                "type=dir; .\r\n"
                                "type=file;size=4; ../evil.txt\r\n"
                                "type=file;size=3; ok.txt\r\n";
    // There is one MLSD and no CWD, so entering any listed directory would depart from the script.
    // RETR carries "../evil.txt" unchanged: only the local name is made safe, never the one the
    // server is asked for.
    ScriptedFtpServer server(Script()
                                 .Greet("220 hi")
                                 .Expect("USER tester").Reply("331 pw")
                                 .Expect("PASS s3cret").Reply("230 in")
                                 .Expect("FEAT").Reply({"211-Features:", " MLST type*;size*;modify*;", "211 End"})
                                 .Expect("PWD").Reply("257 \"/\" is current")
                                 .Expect("PASV").ReplyPassive(passive)
                                 .Expect("MLSD").AcceptData().Reply("150 listing")
                                 .SendData(listing).CloseData().Reply("226 done")
                                 .Expect("TYPE I").Reply("200 ok")
                                 .Expect("PASV").ReplyPassive(passive)
                                 .Expect("RETR ../evil.txt").AcceptData().Reply("150 here")
                                 .SendData("bad!").CloseData().Reply("226 done")
                                 .Expect("PASV").ReplyPassive(passive)
                                 .Expect("RETR ok.txt").AcceptData().Reply("150 here")
                                 .SendData("ok!").CloseData().Reply("226 done"));
    ASSERT_NO_FATAL_FAILURE(LogOnNotingExtensions(server.Port()));
    // The script holds no SYST exchange, so the session is marked as identified by hand.
    testSession.features.serverIdentified = true;
    ShowRemoteDirectory(testSession);
    ASSERT_EQ(testSession.remoteDir, "/");

    // Both files arrive, yet the result is 0 and not the kTreeAllSteps that the tree without
    // unsafe names gives.
    EXPECT_EQ(ReceiveDirectoryTree(testRemote), 0);
    EXPECT_TRUE(server.ScriptFollowed(5000, ScriptedFtpServer::LaterCommands::Allowed));
    // The "." entry is not looked for in the log; that it was not entered shows in the script's
    // single MLSD.
    for (const char *n : {"../up", "a/b"})
        EXPECT_TRUE(LoggedContaining(std::string("unsafe directory name skipped: ") + n)) << n;
    // Contents are collected instead of names, which leaves the exact safe form of "../evil.txt"
    // open. They are sorted because directory iteration has no fixed order.
    std::vector<std::string> files;
    for (const auto &e : fs::directory_iterator(LocalDir())) {
        EXPECT_TRUE(e.is_regular_file()) << e.path();
        files.push_back(ReadFileBytes(e.path()));
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"bad!", "ok!"}));
    EXPECT_EQ(ReadFileBytes(LocalDir() / "ok.txt"), "ok!");
    // Joined unchanged to the chosen directory, "../evil.txt" and "../up" would end up at exactly
    // these two paths.
    EXPECT_FALSE(fs::exists(LocalDir().parent_path() / "evil.txt"));
    EXPECT_FALSE(fs::exists(LocalDir().parent_path() / "up"));
    EXPECT_EQ(fs::current_path(), LocalDir());
}
