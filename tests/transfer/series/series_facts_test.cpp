// A receive series from a server that lists with MLSD takes each file's size
// and time from one listing fetched in the series, not from SIZE and MDTM per
// file; a listing from before the series is never trusted for them.
#include "tests/support/test_remote.h"
#include "engine/session_extensions.h"
#include "engine/transfer_report.h"
#include "listing/listing_cache.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
#include "resources/overwrite_dialog.h"
#include "tests/support/ftp_servers.h"
#include "tests/transfer/series/series_fixture.h"
#include "transfer/transfer_series.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr time_t kOldTime = 1262347200; // 2010-01-01 12:00 UTC
constexpr time_t kNewTime = 1400000000;

time_t MTime(const fs::path &p)
{
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
}

void WriteWithTime(const fs::path &p, const std::string &bytes, time_t when)
{
    WriteFileBytes(p, bytes);
    const utimbuf t{when, when};
    utime(p.c_str(), &t);
}

class SeriesFactsTest : public SeriesTest {
protected:
    void SetUp() override
    {
        SeriesTest::SetUp();
        programSettings.soundsOn = false;
        programSettings.showTransferDialog = false;
        programSettings.keepRemoteTimes = true;
        testSession.remoteDir = kUndecipherable;
    }
    void TearDown() override
    {
        ForgetServerExtensions(testSession);
        SeriesTest::TearDown();
    }
    int Count(const std::string &prefix)
    {
        const auto lines = Log();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(prefix); }));
    }
    void Receive(const std::vector<std::string> &names)
    {
        ClearLog();
        SelectAll(remoteFiles_, names);
        StartReceive(testRemote, window_);
        FinishSeries();
    }
};

TEST_F(SeriesFactsTest, OneListingInTheSeriesStandsInForSizeAndMdtm)
{
    TempDir root;
    const std::vector<std::string> names = {"one.bin", "two words.bin", "three;3.bin"};
    for (size_t i = 0; i < names.size(); ++i)
        WriteWithTime(root.path() / names[i], std::string(1000 * (i + 1), static_cast<char>('a' + i)), kOldTime);
    PyFtpServer server(root.path(), "tester", "s3cret");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    ASSERT_NO_FATAL_FAILURE(LogOnNotingExtensions(server.Port()));
    ASSERT_TRUE(testSession.extensions.mlst && testSession.extensions.size && testSession.extensions.mdtm);
    ShowRemoteDirectory(testSession);
    ASSERT_EQ(testSession.remoteDir, "/");

    // Changed after the window listed it: the series must not go by that listing.
    WriteWithTime(root.path() / "one.bin", std::string(1500, 'z'), kNewTime);

    Receive(names);
    EXPECT_EQ(Count("MLSD"), 1);
    EXPECT_EQ(Count("SIZE"), 0);
    EXPECT_EQ(Count("MDTM"), 0);
    for (const std::string &n : names) {
        EXPECT_EQ(ReadFileBytes(LocalDir() / n), ReadFileBytes(root.path() / n)) << n;
        EXPECT_EQ(MTime(LocalDir() / n), MTime(root.path() / n)) << n;
    }
    EXPECT_EQ(MTime(LocalDir() / "one.bin"), kNewTime);

    // One file alone is not worth a listing: it asks the server.
    WriteWithTime(root.path() / "two words.bin", std::string(700, 'y'), kOldTime + 60);
    // It is here from the series before: the window asks, the user overwrites.
    QueueDialogAction([](WindowHandle box) { ClickButton(GetControl(box, overwritedlg::kOverwrite)); });
    Receive({"two words.bin"});
    EXPECT_EQ(Count("MLSD"), 0);
    EXPECT_EQ(Count("SIZE two words.bin"), 1);
    EXPECT_EQ(Count("MDTM two words.bin"), 1);
    EXPECT_EQ(ReadFileBytes(LocalDir() / "two words.bin"), std::string(700, 'y'));
    EXPECT_EQ(MTime(LocalDir() / "two words.bin"), kOldTime + 60);
}

// The progress dialog of each file of a series takes that file's size from
// the list, though the series reads the list only once, as it starts.
TEST_F(SeriesFactsTest, EachFileOpensItsDialogWithItsOwnListedSize)
{
    TempDir root;
    const std::vector<std::pair<std::string, size_t>> files = {{"a.bin", 1000}, {"b.bin", 2500}, {"c.bin", 700}};
    for (const auto &[name, size] : files)
        WriteFileBytes(root.path() / name, std::string(size, 'x'));
    PyFtpServer server(root.path(), "tester", "s3cret");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    ASSERT_NO_FATAL_FAILURE(LogOnNotingExtensions(server.Port()));
    ShowRemoteDirectory(testSession);
    ASSERT_EQ(GetItemCount(remoteFiles_), 3);
    for (int i = 0; i < 3; ++i)
        SetItemSelected(remoteFiles_, i, true);

    // Noted as each dialog opens on the GUI thread, in the order of the calls.
    std::vector<int64_t> atOpen;
    const TransferReport installed = CurrentTransferReport();
    TransferReport noting = installed;
    noting.open = [&](Session &session, TransferDirection direction) {
        CallOnGuiThreadNoWait([&] { atOpen.push_back(lastEntrySize); });
        if (installed.open)
            installed.open(session, direction);
    };
    SetTransferReport(noting);
    lastEntrySize = 0;
    StartReceive(testRemote, window_);
    FinishSeries();
    SetTransferReport(installed);

    // The series' own listing of the directory opens a dialog first.
    ASSERT_EQ(atOpen.size(), 4u);
    EXPECT_EQ(std::vector<int64_t>(atOpen.begin() + 1, atOpen.end()), (std::vector<int64_t>{1000, 2500, 700}));
    for (const auto &[name, size] : files)
        EXPECT_EQ(ReadFileBytes(LocalDir() / name), std::string(size, 'x')) << name;
}

// A server that lists MLST but refuses the series' MLSD: each file asks
// SIZE and MDTM as it would without a listing, and the failed listing is
// not kept as the directory's.
TEST_F(SeriesFactsTest, ARefusedListingFallsBackToAskingEachFile)
{
    const char *passive = "227 Entering Passive Mode (127,0,0,1,{port})";
    Script script = Script()
                        .Greet("220 hi")
                        .Expect("USER tester").Reply("331 pw")
                        .Expect("PASS s3cret").Reply("230 in")
                        .Expect("FEAT").Reply({"211-Features:", " MLST type*;size*;modify*;", " SIZE", " MDTM", "211 End"})
                        .Expect("PASV").ReplyPassive(passive)
                        .Expect("MLSD").Reply("500 not today")
                        .Expect("TYPE I").Reply("200 ok");
    for (const std::string name : {"r1", "r2", "r3"})
        script.Expect("SIZE " + name).Reply("213 3")
            .Expect("MDTM " + name).Reply("213 20100101120000")
            .Expect("PASV").ReplyPassive(passive)
            .Expect("RETR " + name).AcceptData().Reply("150 here it comes")
            .SendData(name + "!").CloseData().Reply("226 done");
    ScriptedFtpServer server(script);
    ASSERT_NO_FATAL_FAILURE(LogOnNotingExtensions(server.Port()));
    ASSERT_TRUE(testSession.extensions.mlst);
    testSession.remoteDir = "/";

    Receive({"r1", "r2", "r3"});
    EXPECT_TRUE(server.ScriptFollowed());
    for (const std::string name : {"r1", "r2", "r3"}) {
        EXPECT_EQ(ReadFileBytes(LocalDir() / name), name + "!");
        EXPECT_EQ(MTime(LocalDir() / name), kOldTime);
    }
    EXPECT_TRUE(CachedDirectories(testSession).empty());
}

} // namespace

// A file here is replaced only when the user says so: Enter skips it, Cancel
// ends the series, Overwrite replaces it. The transfer log lists only the
// receives that went through.
TEST_F(SeriesFactsTest, AFileHereIsReplacedOnlyWhenTheUserSaysSo)
{
    TempDir root, settings;
    programSettings.iniPath = (settings.path() / "TESSIV.INI").string();
    WriteFileBytes(programSettings.iniPath, "[_config_]\n");
    programSettings.logTransfers = true;
    const fs::path transferLog = settings.path() / "TESSIV.LOG";
    WriteFileBytes(root.path() / "a.txt", "server a");
    WriteFileBytes(root.path() / "b.txt", "server b");
    PyFtpServer server(root.path(), "tester", "s3cret");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    ASSERT_NO_FATAL_FAILURE(LogOnNotingExtensions(server.Port()));
    ShowRemoteDirectory(testSession);

    const struct {
        const char *name;
        int answer; // 0: Enter
        const char *a, *b;
    } cases[] = {
        {"Enter skips", 0, "mine a", "mine b"},
        {"Cancel ends the series", kIdCancelButton, "mine a", "mine b"},
        {"Overwrite", overwritedlg::kOverwrite, "server a", "server b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(LocalDir() / "a.txt", "mine a");
        WriteFileBytes(LocalDir() / "b.txt", "mine b");
        std::vector<std::string> asked;
        for (int i = 0; i < 2; ++i)
            QueueDialogAction([&asked, answer = c.answer](WindowHandle box) {
                asked.push_back(GetControlText(box));
                if (answer != 0)
                    ClickButton(GetControl(box, answer));
                else
                    PressKey(box, KeyCode::Enter);
            });
        Receive({"a.txt", "b.txt"});
        ClearDialogActions();
        EXPECT_EQ(ReadFileBytes(LocalDir() / "a.txt"), c.a);
        EXPECT_EQ(ReadFileBytes(LocalDir() / "b.txt"), c.b);
        EXPECT_EQ(asked.size(), c.answer == kIdCancelButton ? 1u : 2u);
        EXPECT_EQ(Count("RETR"), c.answer == overwritedlg::kOverwrite ? 2 : 0);
        EXPECT_EQ(fs::exists(transferLog), c.answer == overwritedlg::kOverwrite);
    }
    const auto logLines = [&] {
        const std::string text = ReadFileBytes(transferLog);
        return std::count(text.begin(), text.end(), '\n');
    };
    EXPECT_EQ(logLines(), 2);

    // A receive that fails is no line in the log.
    fs::remove(LocalDir() / "a.txt");
    fs::remove(root.path() / "a.txt");
    Receive({"a.txt"});
    EXPECT_EQ(Count("RETR a.txt"), 1);
    EXPECT_FALSE(fs::exists(LocalDir() / "a.txt"));
    EXPECT_EQ(logLines(), 2);
}
