// A send from the window over a file the remote list shows shorter than the
// local one asks whether to go on from the server's copy. The size comes from
// the list the window already holds, and the answer decides what the server
// ends up with.
#include "engine/session_extensions.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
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
constexpr int kNoBox = 0;
// The box is left to its default, as Enter (or an unattended run) leaves it.
constexpr int kDefaultButton = -1;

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
        ForgetServerExtensions();
        SeriesTest::TearDown();
    }
    int Count(const std::string &prefix)
    {
        const auto lines = Log();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(prefix); }));
    }
};

TEST_F(SeriesResumeTest, AShorterCopyOnTheServerAsksResumeOverwriteOrCancel)
{
    struct Case {
        const char *what;
        size_t onServer; // bytes of the remote copy: the local file's beginning, then filler
        bool resumeSetting;
        char mode;
        int answer; // the button pressed; kNoBox: no box may come; kDefaultButton: none pressed
    } cases[] = {
        {"shorter, resume", kCut, true, 'I', kIdResume},
        {"shorter, overwrite", kCut, true, 'I', kIdOverwrite},
        {"shorter, cancel", kCut, true, 'I', kIdCancel},
        {"shorter, no button pressed", kCut, true, 'I', kDefaultButton},
        {"as long", kLocalSize, true, 'I', kNoBox},
        {"longer", kLocalSize + 500, true, 'I', kNoBox},
        {"resume setting off", kCut, false, 'I', kNoBox},
        {"ascii", kCut, true, 'A', kNoBox},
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
    ASSERT_TRUE(serverExtensions.restStream && serverExtensions.size);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string remote = local.substr(0, std::min(c.onServer, kLocalSize));
        remote.resize(c.onServer, '#');
        WriteFileBytes(root.path() / "up.bin", remote);
        fs::remove(root.path() / "zz.bin");
        RefreshRemoteDirectory();
        // The list states the copy's size: a box left out is then the rule's doing.
        std::string listed;
        ASSERT_EQ(GetItemCount(remoteFiles_), 1);
        ASSERT_GT(GetEntryName(remoteFiles_, 0, listed), 0u);
        ASSERT_EQ(listed, "up.bin");
        ASSERT_EQ(lastEntrySize, static_cast<int64_t>(c.onServer));
        programSettings.resumeTransfers = c.resumeSetting;
        programSettings.transferMode = c.mode;

        int asked = 0;
        ClearDialogActions();
        QueueDialogAction([&](WindowHandle box) {
            ++asked;
            EXPECT_EQ(MessageBoxIcon(box), MessageIcon::Question);
            if (c.answer != kDefaultButton)
                ClickButton(GetControl(box, c.answer == kNoBox ? kIdCancel : c.answer));
        });
        ClearLog();
        SelectAll(localFiles_, {"up.bin", "zz.bin"});
        StartSend(window_);
        FinishSeries();
        ClearDialogActions();

        EXPECT_EQ(asked, c.answer == kNoBox ? 0 : 1);
        // Only a resume asks the server: the box went by the list alone.
        EXPECT_EQ(Count("SIZE"), c.answer == kIdResume ? 1 : 0);
        EXPECT_EQ(Count("REST"), c.answer == kIdResume ? 1 : 0);
        if (c.answer == kIdResume) {
            EXPECT_TRUE(Logged("REST " + std::to_string(kCut)));
        }
        if (c.answer == kIdCancel) {
            EXPECT_EQ(Count("STOR"), 0);
            EXPECT_TRUE(ReadFileBytes(root.path() / "up.bin") == remote) << "the server's copy changed";
            EXPECT_FALSE(fs::exists(root.path() / "zz.bin")) << "the series went on after a cancel";
        } else {
            EXPECT_TRUE(ReadFileBytes(root.path() / "up.bin") == local) << "the stored file differs from the local one";
            EXPECT_EQ(ReadFileBytes(root.path() / "zz.bin"), "the next file");
        }
    }
}

} // namespace
