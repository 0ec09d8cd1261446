// Series against vsftpd and pyftpdlib on a worker thread: three files with
// awkward names sent and received back, byte for byte, while the GUI thread
// keeps serving its events.
#include "tests/support/test_remote.h"
#include "tests/transfer/series/series_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/vsftpd_server.h"

#include <map>
#include <memory>

using namespace testsupport;
namespace fs = std::filesystem;

using SeriesServersTest = WithBothServers<SeriesTest>;

TEST_P(SeriesServersTest, ThreeFilesSentAndReceivedOnAWorker)
{
    std::vector<std::string> names = {"a b \"q\" it's.txt", "semi;$(touch x)`touch y`", "plain.bin"};
    if (Vsftpd())
        names[2] = "latin \xe9\xfe.bin"; // bytes that are no UTF-8 (0xFF is Telnet's IAC: never sent)
    std::map<std::string, std::string> contents;
    for (size_t i = 0; i < names.size(); ++i) {
        contents[names[i]] = RandomBytes(70000 + i * 1000, i + 5);
        WriteFileBytes(LocalDir() / names[i], contents[names[i]]);
    }
    LogOn();
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        currentProfile.passive = passive;
        for (const std::string &n : names)
            fs::remove(Root() / n);
        // As a refreshed list would show them: the server holds none of them now.
        ClearItems(remoteFiles_);
        SelectAll(localFiles_, names);
        StartSend(testRemote, window_);
        int repaints = 0;
        // The GUI thread stays free: it serves events while the worker sends.
        while (IsTransferWorkerRunning() && repaints < 100000) {
            ProcessPendingEvents();
            ++repaints;
        }
        FinishSeries();
        EXPECT_GT(repaints, 0);
        for (const std::string &n : names)
            EXPECT_TRUE(ReadFileBytes(Root() / n) == contents[n]) << n;
        EXPECT_TRUE(HeardCompleteSound());

        for (const std::string &n : names)
            fs::remove(LocalDir() / n);
        sounds_.clear();
        SelectAll(remoteFiles_, names);
        StartReceive(testRemote, window_);
        FinishSeries();
        for (const std::string &n : names)
            EXPECT_TRUE(ReadFileBytes(LocalDir() / n) == contents[n]) << n;
        EXPECT_TRUE(HeardCompleteSound());
        sounds_.clear();
    }
    EXPECT_EQ(refreshes_, 2);
    for (const fs::path &where : {LocalDir(), Root()}) {
        EXPECT_FALSE(fs::exists(where / "x"));
        EXPECT_FALSE(fs::exists(where / "y"));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SeriesServersTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "vsftpd" : "pyftpdlib"; });
