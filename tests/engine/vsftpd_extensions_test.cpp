// What vsftpd offers beyond RFC 959 (EPSV, SIZE, MDTM, REST STREAM; no MLST)
// and what a binary receive makes of it: the data connection over EPSV, the
// exact size as the progress total, the server's modify time on the file,
// and a receive broken off elsewhere taken up with REST.
#include "tests/support/test_session.h"
#include "config/settings.h"
#include "cut_receive.h"
#include "engine/data_transfer.h"
#include "engine/session_extensions.h"
#include "engine/transfer_report.h"
#include "engine_fixture.h"
#include "tests/support/test_paths.h"
#include "tests/support/vsftpd_server.h"

#include <filesystem>
#include <random>
#include <set>
#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr time_t kServerTime = 1262347200; // 2010-01-01 12:00 UTC
constexpr const char *kServerMdtm = "20100101120000";
constexpr size_t kFileSize = 100000;
constexpr size_t kCut = kFileSize * 40 / 100;

time_t MTime(const fs::path &p)
{
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? st.st_mtime : 0;
}

class VsftpdExtensionsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        currentProfile.passive = true;
        // As on the command line with -resume: a partial is taken up unasked.
        commandLineMode = true;
        programSettings.resumeTransfers = true;
        programSettings.keepRemoteTimes = true;
        source = RandomBytes(kFileSize, 31);
        WriteFileBytes(userRoot.path() / "data.bin", source);
        utimbuf t{kServerTime, kServerTime};
        ASSERT_EQ(utime((userRoot.path() / "data.bin").c_str(), &t), 0);
        TransferReport report;
        report.summary = [this](Session &, const std::string &, int64_t bytes, uint32_t, uint32_t, bool) { lastCount = bytes; };
        SetTransferReport(std::move(report));
        if (const std::string why = server.Start(anonRoot.path(), userRoot.path()); !why.empty())
            GTEST_SKIP() << "vsftpd: " << why;
    }
    void TearDown() override
    {
        ForgetServerExtensions(testSession);
        commandLineMode = false;
        SetTransferReport({});
        EngineTest::TearDown();
        server.Stop();
    }

    int LogOn()
    {
        ResetTransferType(testSession);
        const int s = ConnectTo(static_cast<uint16_t>(server.port()));
        if (s == kNoSocket || ReadReply(testSession) != ReplyCompletion ||
            SendCommand(testSession, "USER %s", VsftpdServer::kUser) != ReplyIntermediate ||
            SendCommand(testSession, "PASS %s", VsftpdServer::kPassword) != ReplyCompletion)
            return kNoSocket;
        testSession.connected = 1;
        NoteServerExtensions(testSession);
        return s;
    }

    TempDir anonRoot, userRoot, local;
    VsftpdServer server;
    std::string source;
    int64_t lastCount = -1;
};

TEST_F(VsftpdExtensionsTest, APassiveReceiveGoesOverEpsvWithTheExactSizeAndTheServersTime)
{
    const int s = LogOn();
    ASSERT_NE(s, kNoSocket);
    const ServerExtensions &x = testSession.extensions;
    EXPECT_FALSE(x.mlst);
    EXPECT_TRUE(x.epsv);
    EXPECT_TRUE(x.eprt);
    EXPECT_TRUE(x.size);
    EXPECT_TRUE(x.mdtm);
    EXPECT_TRUE(x.restStream);
    EXPECT_FALSE(x.mfmt);
    EXPECT_FALSE(x.utf8);
    EXPECT_FALSE(x.authTls) << "no certificate was given, so no TLS is offered";
    // vsftpd 3 lists exactly these; the flags above follow from them.
    EXPECT_EQ(x.names, (std::set<std::string>{"EPRT", "EPSV", "MDTM", "PASV", "REST", "SIZE", "TVFS"}));
    EXPECT_TRUE(Logged("Server offers: EPSV EPRT SIZE MDTM REST"));
    EXPECT_FALSE(LoggedContaining("OPTS UTF8"));

    ClearLog();
    const fs::path got = local.path() / "got.bin";
    ASSERT_EQ(ReceiveFile(testSession, "RETR data.bin", got.string(), 'I'), ReplyCompletion);
    EXPECT_TRUE(Logged("EPSV"));
    EXPECT_FALSE(Logged("PASV")) << "the server offered EPSV";
    EXPECT_TRUE(LoggedContaining("Link-UPing to 127.0.0.1:"));
    EXPECT_TRUE(Logged("SIZE data.bin"));
    EXPECT_TRUE(Logged("MDTM data.bin"));
    EXPECT_EQ(testSession.transfer.expectedSize.load(), static_cast<int64_t>(kFileSize));
    EXPECT_EQ(lastCount, static_cast<int64_t>(kFileSize));
    EXPECT_TRUE(ReadFileBytes(got) == source) << "the received file differs from the source";
    EXPECT_EQ(MTime(got), kServerTime);
    EXPECT_TRUE(HiddenNames(local.path()).empty());
}

// The partial comes from another server that gave the same size and time as
// vsftpd does; vsftpd then moves only the rest.
TEST_F(VsftpdExtensionsTest, AReceiveCutElsewhereIsTakenUpWithRest)
{
    const fs::path target = local.path() / "got.bin";
    CutReceive({"data.bin", source, kCut, kServerMdtm}, target);
    EXPECT_EQ(lastCount, static_cast<int64_t>(kCut));
    const fs::path partial = local.path() / ".got.bin.part";
    ASSERT_TRUE(fs::is_regular_file(partial));
    ASSERT_EQ(fs::file_size(partial), kCut);

    ClearLog();
    lastCount = -1;
    const int s = LogOn();
    ASSERT_NE(s, kNoSocket);
    ASSERT_EQ(ReceiveFile(testSession, "RETR data.bin", target.string(), 'I'), ReplyCompletion);
    EXPECT_TRUE(Logged("REST " + std::to_string(kCut)));
    EXPECT_TRUE(Logged("resuming data.bin at " + std::to_string(kCut) + " bytes"));
    EXPECT_FALSE(LoggedContaining("starting over"));
    EXPECT_TRUE(Logged("EPSV"));
    // Only the rest came over the data connection, and the total said so.
    EXPECT_EQ(lastCount, static_cast<int64_t>(kFileSize - kCut));
    EXPECT_EQ(testSession.transfer.expectedSize.load(), static_cast<int64_t>(kFileSize - kCut));
    EXPECT_TRUE(ReadFileBytes(target) == source) << "the resumed file differs from the source";
    EXPECT_EQ(MTime(target), kServerTime);
    EXPECT_TRUE(HiddenNames(local.path()).empty());
}

} // namespace
