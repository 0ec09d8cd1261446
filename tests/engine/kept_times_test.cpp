// Exact sizes and kept modify times against a real server (pyftpdlib, which
// offers SIZE, MDTM and MFMT), and times at the ends of what a file can hold
// from a scripted one.
#include "tests/support/test_session.h"
#include "config/settings.h"
#include "cut_receive.h"
#include "engine/data_transfer.h"
#include "engine/session_extensions.h"
#include "engine_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/test_paths.h"

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr time_t kServerTime = 1262347200; // 2010-01-01 12:00 UTC
// This is 2011-03-13 07:06:40 UTC, far from both kServerTime and the present, so a file's date
// tells which source it came from.
constexpr time_t kLocalTime = 1300000000;

// A file that cannot be read gives 0, which equals none of the times expected here, so a missing
// file fails a check for a kept time.
time_t MTime(const fs::path &p)
{
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Pairs a real server on root with a hand-made logon. The settings it changes are global, so
// TearDown puts them back for the tests that follow.
class KeptTimesTest : public EngineTest {
protected:
    // The steps stop at the first unexpected reply: greeting, USER answered by a request for the
    // password, then PASS accepted. Only after that is the session marked connected and the server
    // asked for its extensions, which the transfers rely on for sizes and times.
    int LogOn()
    {
        const int s = ConnectTo(server.Port());
        if (s == kNoSocket || ReadReply(testSession) != ReplyCompletion || SendCommand(testSession, "USER tester") != ReplyIntermediate ||
            SendCommand(testSession, "PASS s3cret") != ReplyCompletion)
            return kNoSocket;
        testSession.connected = 1;
        NoteServerExtensions(testSession);
        currentProfile.passive = true;
        return s;
    }
    void TearDown() override
    {
        ForgetServerExtensions(testSession);
        programSettings.keepRemoteTimes = true;
        programSettings.keepSentTimes = false;
        EngineTest::TearDown();
    }
    // Must stay above server, whose initializer uses root.path(); members are built in this order
    // and destroyed in reverse.
    TempDir root, local;
    PyFtpServer server{root.path(), "tester", "s3cret"};
};

TEST_F(KeptTimesTest, ReceivedFileTakesTheServersTimeAndSizeAndSentFileGivesItsOwn)
{
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    WriteFileBytes(root.path() / "data file.bin", std::string(100000, 'd'));
    utimbuf t{kServerTime, kServerTime};
    // Dated after the content is written, since writing would set the modify time to now. The
    // space in the name checks that commands carry the whole name.
    utime((root.path() / "data file.bin").c_str(), &t);
    const int s = LogOn();
    ASSERT_NE(s, kNoSocket);
    // Without all three, the checks below would fail for what the server lacks and not for how the
    // client acts.
    ASSERT_TRUE(testSession.extensions.mdtm && testSession.extensions.mfmt && testSession.extensions.size);

    const fs::path got = local.path() / "got.bin";
    ASSERT_EQ(ReceiveFile(testSession, "RETR data file.bin", got.string(), 'I'), ReplyCompletion);
    EXPECT_TRUE(Logged("SIZE data file.bin"));
    EXPECT_EQ(testSession.transfer.expectedSize.load(), 100000);
    EXPECT_EQ(MTime(got), kServerTime);

    // Turned off: the file is as new as its arrival.
    programSettings.keepRemoteTimes = false;
    const fs::path fresh = local.path() / "fresh.bin";
    ASSERT_EQ(ReceiveFile(testSession, "RETR data file.bin", fresh.string(), 'I'), ReplyCompletion);
    EXPECT_NE(MTime(fresh), kServerTime);
    programSettings.keepRemoteTimes = true;

    const fs::path mine = local.path() / "mine.txt";
    WriteFileBytes(mine, "sent\n");
    utimbuf lt{kLocalTime, kLocalTime};
    utime(mine.c_str(), &lt);
    // Giving the server the local time costs a round trip per file: only when asked for.
    std::string command = "STOR plain copy.txt";
    ASSERT_EQ(SendFile(testSession, command, mine.string(), 'I'), ReplyCompletion);
    EXPECT_FALSE(Logged("MFMT"));
    // With keepSentTimes off, the copy has the time the server wrote it, though the local file is
    // dated 2011.
    EXPECT_NE(MTime(root.path() / "plain copy.txt"), kLocalTime);

    programSettings.keepSentTimes = true;
    command = "STOR sent copy.txt";
    ASSERT_EQ(SendFile(testSession, command, mine.string(), 'I'), ReplyCompletion);
    // MFMT takes UTC as year, month, day, hour, minute and second, so 1300000000 becomes
    // 20110313070640 whatever the time zone of the machine.
    EXPECT_TRUE(Logged("MFMT 20110313070640 sent copy.txt"));
    EXPECT_EQ(MTime(root.path() / "sent copy.txt"), kLocalTime);
}

class FarTimesTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        currentProfile.passive = true;
    }
    void TearDown() override
    {
        ForgetServerExtensions(testSession);
        EngineTest::TearDown();
    }
    static time_t Now() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }
    TempDir local;
};

// A modify time the library or the file system cannot hold is not set: the
// file keeps the time it arrived (year 9999 used to wrap around into 1901).
// Where they can (1890 on tmpfs, not on ext4) the file gets it exactly.
TEST_F(FarTimesTest, AServerTimeOutOfRangeLeavesTheFileTheTimeItArrived)
{
    // mayBeSet allows two outcomes: the exact time, or the arrival time with a log line. When it
    // is false, only the arrival time passes, even if the file was given exactly the server's
    // time.
    struct Case {
        const char *mdtm;
        time_t seconds;
        bool mayBeSet;
    } cases[] = {
        {"20100101120000", kServerTime, true},
        {"99991231235959", 253402300799, false},
        {"00010101000000", -62135596800, false},
        {"24500101000000", 15147388800, true},
        {"18900101000000", -2524521600, true},
    };
    const fs::path got = local.path() / "got.bin";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mdtm);
        const CutFile file{"data.bin", "some bytes", 0, c.mdtm};
        ScriptedFtpServer server(FactsBeforeReceive(file)
                                     .Expect("PASV").ReplyPassive("227 Entering Passive Mode (127,0,0,1,{port})")
                                     .Expect("RETR data.bin").AcceptData().Reply("150 here it comes")
                                     .SendData(file.bytes).CloseData()
                                     .Reply("226 done"));
        // Every case receives to the same path, so a "keeps the time it arrived" line from an
        // earlier case would otherwise satisfy the check for this one.
        ClearLog();
        const int s = LogOnAsTester(server.Port());
        ASSERT_NE(s, kNoSocket);
        // Before and after bracket the receive. The file left by the previous case is written
        // again, so a time that is not set shows up as one between these two.
        const time_t before = Now();
        ASSERT_EQ(ReceiveFile(testSession, "RETR data.bin", got.string(), 'I'), ReplyCompletion);
        const time_t after = Now();
        EXPECT_TRUE(server.ScriptFollowed(5000));
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        const time_t t = MTime(got);
        // The exact time was set, so no log line about keeping the arrival time is expected.
        if (c.mayBeSet && t == c.seconds)
            continue;
        // One second of slack on each side covers the rounding of clock and file times to whole
        // seconds.
        EXPECT_TRUE(t >= before - 1 && t <= after + 1) << "the file is dated " << t;
        EXPECT_TRUE(LoggedContaining(got.string() + " keeps the time it arrived"));
        EXPECT_TRUE(LoggedContaining(c.mdtm));
    }
}

} // namespace
