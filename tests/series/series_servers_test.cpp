// Series against vsftpd and pyftpdlib on a worker thread: three files with
// awkward names sent and received back, byte for byte, while the GUI thread
// keeps serving its events.
#include "tests/series/series_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/vsftpd_server.h"

#include <map>
#include <memory>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr const char *kPyUser = "pyuser";
constexpr const char *kPyPassword = "py-secret-1";

// The directories are declared before the servers, so they are destroyed after them and neither
// server outlives the tree it serves.
struct Servers {
    TempDir vsAnon, vsUser, pyRoot;
    VsftpdServer vsftpd;
    std::string vsftpdProblem;
    std::unique_ptr<PyFtpServer> py;
    Servers()
    {
        // The constructor can't fail a test, so the outcome is kept as text; LogOn demands that it
        // be empty, for either parameter.
        vsftpdProblem = vsftpd.Start(vsAnon.path(), vsUser.path());
        py = std::make_unique<PyFtpServer>(pyRoot.path(), kPyUser, kPyPassword);
    }
};
// Built once for the suite and shared by both parameter runs, so what one test leaves on a server
// is still there for the next.
Servers *servers = nullptr;

} // namespace

class SeriesServersTest : public SeriesTest, public ::testing::WithParamInterface<bool> {
protected:
    static void SetUpTestSuite()
    {
        // This static method hides the base's, so the base's has to be called by hand.
        SeriesTest::SetUpTestSuite();
        servers = new Servers;
    }
    static void TearDownTestSuite()
    {
        delete servers;
        servers = nullptr;
    }
    bool Vsftpd() const { return GetParam(); }
    // The vsftpd logon is as kUser, not anonymous, hence vsUser and not vsAnon.
    fs::path Root() const { return Vsftpd() ? servers->vsUser.path() : servers->pyRoot.path(); }

    void LogOn()
    {
        ASSERT_EQ(servers->vsftpdProblem, "");
        const uint16_t port = Vsftpd() ? static_cast<uint16_t>(servers->vsftpd.port()) : servers->py->Port();
        const int ctl = Attach(port);
        ASSERT_NE(ctl, kNoSocket);
        ASSERT_EQ(ReadReply(ctl), ReplyCompletion);
        ASSERT_EQ(SendCommand(ctl, "USER %s", Vsftpd() ? VsftpdServer::kUser : kPyUser), ReplyIntermediate);
        ASSERT_EQ(SendCommand(ctl, "PASS %s", Vsftpd() ? VsftpdServer::kPassword : kPyPassword), ReplyCompletion);
        ResetTransferType();
    }
};

TEST_P(SeriesServersTest, ThreeFilesSentAndReceivedOnAWorker)
{
    // Quotes, spaces and shell syntax: if a name ever reached a shell, its touch commands would
    // create x and y, which the end of the test looks for.
    std::vector<std::string> names = {"a b \"q\" it's.txt", "semi;$(touch x)`touch y`", "plain.bin"};
    if (Vsftpd())
        names[2] = "latin \xe9\xff.bin"; // bytes that are no UTF-8
    std::map<std::string, std::string> contents;
    for (size_t i = 0; i < names.size(); ++i) {
        // Sizes are 70000, 71000 and 72000 with different contents, so two files swapped by
        // mistake would not compare equal.
        contents[names[i]] = RandomBytes(70000 + i * 1000, i + 5);
        WriteFileBytes(LocalDir() / names[i], contents[names[i]]);
    }
    LogOn();
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        currentProfile.passive = passive;
        // Copies from the passive pass would let the active pass succeed without sending anything.
        for (const std::string &n : names)
            fs::remove(Root() / n);
        SelectAll(localFiles_, names);
        StartSend(window_);
        int repaints = 0;
        // The GUI thread stays free: it serves events while the worker sends.
        while (IsTransferWorkerRunning() && repaints < 100000) {
            ProcessPendingEvents();
            ++repaints;
        }
        FinishSeries();
        // At least one round proves that StartSend returned while the worker was still running.
        EXPECT_GT(repaints, 0);
        for (const std::string &n : names)
            EXPECT_TRUE(ReadFileBytes(Root() / n) == contents[n]) << n;
        EXPECT_TRUE(HeardCompleteSound());

        // With the local files gone, only a real receive can bring them back; contents still holds
        // the expected bytes.
        for (const std::string &n : names)
            fs::remove(LocalDir() / n);
        // The receive must sound its own completion, not be credited with the send's.
        sounds_.clear();
        SelectAll(remoteFiles_, names);
        StartReceive(window_);
        FinishSeries();
        for (const std::string &n : names)
            EXPECT_TRUE(ReadFileBytes(LocalDir() / n) == contents[n]) << n;
        EXPECT_TRUE(HeardCompleteSound());
        sounds_.clear();
    }
    // Two passes ran four series, two sends and two receives, and the total must be 2.
    EXPECT_EQ(refreshes_, 2);
    for (const fs::path &where : {LocalDir(), Root()}) {
        EXPECT_FALSE(fs::exists(where / "x"));
        EXPECT_FALSE(fs::exists(where / "y"));
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SeriesServersTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "vsftpd" : "pyftpdlib"; });
