// A send from the window over a file the remote list shows asks first; where
// the copy there is shorter than the local file the question offers to go on
// from it. The size comes from the list the window already holds, and the
// answer decides what the server ends up with.
#include "tests/support/test_remote.h"
#include "engine/session_extensions.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
#include "resources/overwrite_dialog.h"
#include "tests/support/ftp_servers.h"
#include "tests/transfer/series/series_fixture.h"
#include "transfer/transfer_series.h"

#include <algorithm>
#include <filesystem>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr size_t kLocalSize = 90000;
constexpr size_t kCut = 37000;
// Enter, the default button.
constexpr int kEnter = 0;

class SeriesResumeTest : public SeriesTest {
protected:
    void SetUp() override
    {
        SeriesTest::SetUp();
        programSettings.soundsOn = false;
        programSettings.showTransferDialog = false;
        programSettings.autoMode = false;
        programSettings.sendUnique = false;
        programSettings.fullDirInfo = true;
    }
    void TearDown() override
    {
        programSettings.resumeTransfers = true;
        programSettings.transferMode = 'I';
        ForgetServerExtensions(testSession);
        SeriesTest::TearDown();
    }
    int Count(const std::string &prefix)
    {
        const auto lines = Log();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(prefix); }));
    }
};

TEST_F(SeriesResumeTest, ACopyOnTheServerAsksAndAShorterOneMayBeResumed)
{
    using namespace overwritedlg;
    struct Case {
        const char *what;
        size_t onServer; // bytes of the remote copy: the local file's beginning, then filler
        bool resumeSetting;
        char mode;
        int answer;   // the button pressed, or Enter
        bool offered; // Resume could be pressed
    } cases[] = {
        {"shorter, resume", kCut, true, 'I', kResume, true},
        {"shorter, overwrite", kCut, true, 'I', kOverwrite, true},
        {"shorter, cancel", kCut, true, 'I', kIdCancelButton, true},
        {"shorter, Enter skips", kCut, true, 'I', kEnter, true},
        {"as long", kLocalSize, true, 'I', kOverwrite, false},
        {"longer", kLocalSize + 500, true, 'I', kOverwrite, false},
        {"resume setting off", kCut, false, 'I', kOverwrite, false},
        {"ascii", kCut, true, 'A', kOverwrite, false},
    };
    // Text without line ends, so that an ASCII send stores it unchanged too.
    std::string local = RandomBytes(kLocalSize, 11);
    for (char &c : local)
        c = static_cast<char>('!' + static_cast<unsigned char>(c) % 90);
    WriteFileBytes(LocalDir() / "up.bin", local);
    WriteFileBytes(LocalDir() / "zz.bin", "the next file");

    TempDir root;
    PyFtpServer server(root.path(), "tester", "s3cret");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    ASSERT_NO_FATAL_FAILURE(LogOnNotingExtensions(server.Port()));
    ASSERT_TRUE(testSession.extensions.restStream && testSession.extensions.size);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string remote = local.substr(0, std::min(c.onServer, kLocalSize));
        remote.resize(c.onServer, '#');
        WriteFileBytes(root.path() / "up.bin", remote);
        fs::remove(root.path() / "zz.bin");
        RefreshRemoteDirectory(testSession);
        // The list states the copy's size: a box left out is then the rule's doing.
        std::string listed;
        ASSERT_EQ(GetItemCount(remoteFiles_), 1);
        ASSERT_GT(GetEntryName(remoteFiles_, 0, listed), 0u);
        ASSERT_EQ(listed, "up.bin");
        ASSERT_EQ(lastEntrySize, static_cast<int64_t>(c.onServer));
        programSettings.resumeTransfers = c.resumeSetting;
        programSettings.transferMode = c.mode;

        int asked = 0;
        bool offered = false;
        ClearDialogActions();
        QueueDialogAction([&](WindowHandle box) {
            ++asked;
            offered = IsControlEnabled(GetControl(box, overwritedlg::kResume));
            if (c.answer == kEnter)
                PressKey(box, KeyCode::Enter);
            else
                ClickButton(GetControl(box, c.answer));
        });
        ClearLog();
        SelectAll(localFiles_, {"up.bin", "zz.bin"});
        StartSend(testRemote, window_);
        FinishSeries();
        ClearDialogActions();

        EXPECT_EQ(asked, 1);
        EXPECT_EQ(offered, c.offered);
        // Only a resume asks the server: the question went by the list alone.
        EXPECT_EQ(Count("SIZE"), c.answer == overwritedlg::kResume ? 1 : 0);
        EXPECT_EQ(Count("REST"), c.answer == overwritedlg::kResume ? 1 : 0);
        if (c.answer == overwritedlg::kResume) {
            EXPECT_TRUE(Logged("REST " + std::to_string(kCut)));
        }
        if (c.answer == kIdCancelButton || c.answer == kEnter) {
            EXPECT_EQ(Count("STOR up.bin"), 0);
            EXPECT_TRUE(ReadFileBytes(root.path() / "up.bin") == remote) << "the server's copy changed";
        } else {
            EXPECT_TRUE(ReadFileBytes(root.path() / "up.bin") == local) << "the stored file differs from the local one";
        }
        if (c.answer == kIdCancelButton) {
            EXPECT_FALSE(fs::exists(root.path() / "zz.bin")) << "the series went on after a cancel";
        } else {
            EXPECT_EQ(ReadFileBytes(root.path() / "zz.bin"), "the next file");
        }
    }
}

} // namespace
