// What the transfer loops cost around their socket calls: the local file
// moves in large pieces, and the progress follows the clock, not the blocks.
#include "tests/support/test_session.h"
#include "engine/transfer_report.h"
#include "tests/support/ftp_servers.h"
#include "tests/transfer/datatransfer/transfer_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const char *kPassiveReply = "227 Entering Passive Mode (127,0,0,1,{port})";

// The read and write system calls this process has made so far, all threads.
struct IoCalls {
    uint64_t reads = 0;
    uint64_t writes = 0;
};

std::optional<IoCalls> CountIoCalls()
{
    std::ifstream io("/proc/self/io");
    IoCalls calls;
    bool sawReads = false, sawWrites = false;
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "syscr:") {
            calls.reads = value;
            sawReads = true;
        } else if (key == "syscw:") {
            calls.writes = value;
            sawWrites = true;
        }
    }
    if (!sawReads || !sawWrites)
        return std::nullopt;
    return calls;
}

// The size of the partial file a receive of name is writing, or -1.
int64_t PartialFileSize(const fs::path &dir, const std::string &name)
{
    for (const auto &e : fs::directory_iterator(dir)) {
        const std::string file = e.path().filename().string();
        if (file.rfind("." + name + ".", 0) == 0 && file.ends_with(".part"))
            return static_cast<int64_t>(e.file_size());
    }
    return -1;
}

} // namespace

class LoopCostTest : public TransferTest {
protected:
    void SetUp() override
    {
        TransferTest::SetUp();
        currentProfile.passive = true;
        testSession.typeSent = 'I';
        installed_ = CurrentTransferReport();
    }

    void TearDown() override
    {
        SetTransferReport(installed_);
        TransferTest::TearDown();
    }

    // Counts the progress reports (all but the resets) and hands them on to
    // the installed report; see is called with each on the loop's thread.
    void WatchProgress(std::function<void(uint64_t bytes)> see = {})
    {
        TransferReport report = installed_;
        report.progress = [this, see = std::move(see), next = installed_.progress](uint64_t bytes, uint32_t start,
                                                                                   uint32_t now, uint64_t total) {
            if (bytes != 0) {
                reports_.push_back(bytes);
                if (see)
                    see(bytes);
            }
            if (next)
                next(bytes, start, now, total);
        };
        SetTransferReport(std::move(report));
    }

    ReplyClass Retrieve(const std::string &data, size_t pieceSize, int gapMs)
    {
        ScriptedFtpServer server(Script()
                                     .Expect("PASV").ReplyPassive(kPassiveReply).AcceptData()
                                     .Expect("RETR f").Reply("150 Opening")
                                     .SendData(data, pieceSize, gapMs).CloseData().Reply("226 done"));
        Attach(server.Port());
        const ReplyClass reply = ReceiveFile(testSession, "RETR f", Path("f"), 'I');
        EXPECT_TRUE(server.ScriptFollowed(5000));
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        return reply;
    }

    TransferReport installed_;
    std::vector<uint64_t> reports_;
};

// A read or write of the file per block made as many file system calls as
// socket calls: 2048 for 8 MiB received in blocks of 4096, 2048 read for
// 8 MiB sent through a 4 KiB stream buffer.
TEST_F(LoopCostTest, TheFileMovesInLargePieces)
{
    const auto start = CountIoCalls();
    if (!start)
        GTEST_SKIP() << "no /proc/self/io here";
    const std::string data = RandomBytes(size_t{8} << 20, 11);
    // A call per 32 KiB at most: what the turns of a slow run add stays far below.
    const uint64_t most = data.size() / (32 * 1024);

    programSettings.receiveBlockSize = 4096;
    EXPECT_EQ(Retrieve(data, 65536, 0), ReplyCompletion);
    const IoCalls received = *CountIoCalls();
    EXPECT_TRUE(ReadFileBytes(Path("f")) == data) << "the received file differs";
    EXPECT_LE(received.writes - start->writes, most);

    for (const uint32_t block : {512u, 4096u}) {
        programSettings.sendBlockSize = block;
        WriteFileBytes(Path("up"), data);
        ScriptedFtpServer server(Script()
                                     .Expect("PASV").ReplyPassive(kPassiveReply)
                                     .Expect("STOR up").AcceptData().Reply("150 go ahead")
                                     .ReceiveData().Reply("226 stored"));
        std::string command = "STOR up";
        const IoCalls before = *CountIoCalls();
        Attach(server.Port());
        EXPECT_EQ(SendFile(testSession, command, Path("up"), 'I'), ReplyCompletion) << block;
        const IoCalls after = *CountIoCalls();
        ASSERT_TRUE(server.ScriptFollowed(5000)) << block;
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        EXPECT_TRUE(server.DataReceived() == data) << "the sent file differs, block " << block;
        EXPECT_LE(after.reads - before.reads, most) << block;
    }
}

// A report per block cost more than the block on a fast link; a slow one
// must still show the count as it grows, with the data on disk by then.
TEST_F(LoopCostTest, ProgressFollowsTheClockAndTheDiskKeepsUp)
{
    WatchProgress();
    const std::string fast = RandomBytes(size_t{8} << 20, 12);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Retrieve(fast, 65536, 0), ReplyCompletion);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    ASSERT_FALSE(reports_.empty()) << "the first block is shown at once";
    // A turn every 20 ms, and the first block's.
    EXPECT_LE(reports_.size(), static_cast<size_t>(ms.count() / 20 + 2)) << ms.count() << " ms";

    // About 250 ms of data in 4096-byte pieces.
    std::vector<int64_t> onDisk;
    WatchProgress([&](uint64_t) { onDisk.push_back(PartialFileSize(dir_.path(), "f")); });
    reports_.clear();
    const std::string slow = RandomBytes(200000, 13);
    EXPECT_EQ(Retrieve(slow, 4096, 5), ReplyCompletion);
    EXPECT_TRUE(ReadFileBytes(Path("f")) == slow);
    ASSERT_GE(reports_.size(), 4u) << "the count stood still while the data came";
    for (size_t i = 0; i < reports_.size(); ++i) {
        EXPECT_EQ(onDisk[i], static_cast<int64_t>(reports_[i])) << "report " << i;
        if (i > 0) {
            EXPECT_GT(reports_[i], reports_[i - 1]) << "report " << i;
        }
    }
}
