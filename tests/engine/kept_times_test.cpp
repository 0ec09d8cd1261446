// Exact sizes and kept modify times against a real server (pyftpdlib, which
// offers SIZE, MDTM and MFMT).
#include "config/settings.h"
#include "engine/data_transfer.h"
#include "engine/session_extensions.h"
#include "engine_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/test_paths.h"

#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr time_t kServerTime = 1262347200; // 2010-01-01 12:00 UTC
constexpr time_t kLocalTime = 1300000000;

class KeptTimesTest : public EngineTest {
protected:
    int LogOn()
    {
        const int s = ConnectTo(server.Port());
        if (s == kNoSocket || ReadReply(s) != ReplyCompletion || SendCommand(s, "USER tester") != ReplyIntermediate ||
            SendCommand(s, "PASS s3cret") != ReplyCompletion)
            return kNoSocket;
        sessionState.connected = 1;
        NoteServerExtensions(s);
        currentProfile.passive = true;
        return s;
    }
    void TearDown() override
    {
        ForgetServerExtensions();
        programSettings.keepRemoteTimes = true;
        programSettings.keepSentTimes = false;
        EngineTest::TearDown();
    }
    static time_t MTime(const fs::path &p)
    {
        struct stat st {};
        return stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
    }
    TempDir root, local;
    PyFtpServer server{root.path(), "tester", "s3cret"};
};

TEST_F(KeptTimesTest, ReceivedFileTakesTheServersTimeAndSizeAndSentFileGivesItsOwn)
{
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    WriteFileBytes(root.path() / "data file.bin", std::string(100000, 'd'));
    utimbuf t{kServerTime, kServerTime};
    utime((root.path() / "data file.bin").c_str(), &t);
    const int s = LogOn();
    ASSERT_NE(s, kNoSocket);
    ASSERT_TRUE(serverExtensions.mdtm && serverExtensions.mfmt && serverExtensions.size);

    const fs::path got = local.path() / "got.bin";
    ASSERT_EQ(ReceiveFile(s, "RETR data file.bin", got.string(), 'I'), ReplyCompletion);
    EXPECT_TRUE(Logged("SIZE data file.bin"));
    EXPECT_EQ(expectedTransferSize.load(), 100000);
    EXPECT_EQ(MTime(got), kServerTime);

    // Turned off: the file is as new as its arrival.
    programSettings.keepRemoteTimes = false;
    const fs::path fresh = local.path() / "fresh.bin";
    ASSERT_EQ(ReceiveFile(s, "RETR data file.bin", fresh.string(), 'I'), ReplyCompletion);
    EXPECT_NE(MTime(fresh), kServerTime);
    programSettings.keepRemoteTimes = true;

    const fs::path mine = local.path() / "mine.txt";
    WriteFileBytes(mine, "sent\n");
    utimbuf lt{kLocalTime, kLocalTime};
    utime(mine.c_str(), &lt);
    // Giving the server the local time costs a round trip per file: only when asked for.
    std::string command = "STOR plain copy.txt";
    ASSERT_EQ(SendFile(s, command, mine.string(), 'I'), ReplyCompletion);
    EXPECT_FALSE(Logged("MFMT"));
    EXPECT_NE(MTime(root.path() / "plain copy.txt"), kLocalTime);

    programSettings.keepSentTimes = true;
    command = "STOR sent copy.txt";
    ASSERT_EQ(SendFile(s, command, mine.string(), 'I'), ReplyCompletion);
    EXPECT_TRUE(Logged("MFMT 20110313070640 sent copy.txt"));
    EXPECT_EQ(MTime(root.path() / "sent copy.txt"), kLocalTime);
}

} // namespace
