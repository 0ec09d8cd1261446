// The status dialog during a real 200 MiB receive from vsftpd, run on a worker
// thread as a transfer series runs, while the GUI thread keeps the dialog alive.
#include "config/settings.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "listing/local_listing.h"
#include "platform/ui/test_seams.h"
#include "dialogs/dialog_helpers.h"
#include "tests/support/test_paths.h"
#include "tests/support/vsftpd_server.h"
#include "transfer/transfer_progress.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

void StartLayer()
{
    static int argc = 1;
    static char name[] = "test_progress";
    static char *argv[] = {name, nullptr};
    StartWindowLayer(argc, argv);
}

void WriteZeroFile(const fs::path &p, size_t size)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(p.c_str(), "wb"), std::fclose);
    std::vector<char> chunk(1 << 20, 'x');
    for (size_t left = size; f && left > 0;) {
        const size_t n = std::min(left, chunk.size());
        std::fwrite(chunk.data(), 1, n, f.get());
        left -= n;
    }
}

int Count(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Depends on how fast the machine moves 200 MiB, so it is not part of the
// suite; run it by hand (--gtest_also_run_disabled_tests) for the picture.
TEST(RealTransfer, DISABLED_DialogShowsBarRateAndTimesDuringA200MiBReceive)
{
    StartLayer();
    TempDir anon, user, local;
    VsftpdServer vsftpd;
    const std::string problem = vsftpd.Start(anon.path(), user.path());
    ASSERT_EQ(problem, "");
    constexpr size_t kSize = size_t{200} << 20;
    WriteZeroFile(user.path() / "big.iso", kSize);

    programSettings.showTransferDialog = true;
    programSettings.rateInBytes = false;
    programSettings.receiveBlockSize = 4096;
    currentProfile.passive = true;
    currentProfile.timeout = 65;
    mainWindow = nullptr;
    savedStatusRect = {};
    lastEntrySize = 0;
    InstallBlockingHook();
    InstallTransferReport();
    sessionState.controlSocket = ConnectToHost("127.0.0.1", static_cast<unsigned>(vsftpd.port()), "tcp");
    ASSERT_NE(sessionState.controlSocket, kNoSocket);
    ASSERT_EQ(ReadReply(sessionState.controlSocket), ReplyCompletion);
    ASSERT_EQ(SendCommand(sessionState.controlSocket, "USER %s", VsftpdServer::kUser), ReplyIntermediate);
    ASSERT_EQ(SendCommand(sessionState.controlSocket, "PASS %s", VsftpdServer::kPassword), ReplyCompletion);
    sessionState.connected = 1;
    ResetTransferType();

    std::atomic<bool> done{false};
    std::atomic<int> result{0};
    const std::string target = (local.path() / "big.iso").string();
    std::thread worker([&] {
        InstallBlockingHook();
        result = ReceiveFile(sessionState.controlSocket, "RETR big.iso", target, 'I');
        done = true;
    });

    // The GUI thread keeps the dialog going, and holds the worker up once (its
    // next progress report waits for the GUI thread) so that the picture is
    // taken more than a second in, with elapsed time and time left.
    fs::create_directories("/tmp/shots");
    std::string shown;
    bool stalled = false, shot = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        ProcessPendingEvents();
        if (statusDialog && !shot) {
            const std::string text = GetControlText(GetControl(statusDialog, kIdProgressText));
            if (!text.empty() && !stalled) {
                stalled = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            } else if (Count(text, " : ") == 3) {
                shown = text;
                shot = SaveScreenshot(statusDialog, "/tmp/shots/progress.png");
                EXPECT_EQ(GetControlText(GetControl(statusDialog, kIdStatusText)).substr(0, 4), "150 ");
                EXPECT_EQ(expectedTransferSize, static_cast<int64_t>(kSize));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.join();
    EXPECT_EQ(result, ReplyCompletion);
    EXPECT_EQ(fs::file_size(target), kSize);
    EXPECT_EQ(statusDialog, nullptr) << "the receive closes its dialog";
    EXPECT_TRUE(shot) << "no progress text with elapsed time and time left was seen; last: " << shown;
    // "bytes : rate unit : m:ss : m:ss"
    EXPECT_NE(shown.find("bps : "), std::string::npos) << shown;
    sessionState.controlSocket = ReleaseSocket(sessionState.controlSocket);
    sessionState.connected = 0;
}

} // namespace
