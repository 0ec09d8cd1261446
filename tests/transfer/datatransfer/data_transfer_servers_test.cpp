// Whole files through real servers (vsftpd and pyftpdlib), passive and
// active, anonymous and with a user: every byte must arrive as it was.
#include "tests/support/test_session.h"
#include "tests/support/both_servers.h"
#include "tests/transfer/datatransfer/transfer_fixture.h"

#include <cstdio>
#include <filesystem>
#include <memory>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Sends and receives whole files between the test session and two live FTP servers, then compares
// the bytes on both sides. One pair of servers lives in the pointer below for a whole test suite,
// and RootFor lets a test plant or inspect files directly in a server's directory. A test picks
// passive or active in currentProfile, calls LogOn, and then runs SendFile and ReceiveFile on the
// shared testSession. Small files are compared byte by byte, the 200 MiB ones by digest. The
// cancel and failure tests also check what stays behind: old local files, sockets and unread
// replies.
std::unique_ptr<BothServers> servers;

enum class Server { Vsftpd, Pyftpdlib };

struct Arrangement {
    Server server;
    bool passive;
    bool anonymous;
};

// Serves both as the test name suffix and as part of file names, so it has to be unique for each
// arrangement and purely alphanumeric, as GoogleTest demands. {Vsftpd, false, true} gives
// "vsftpdActiveAnonymous".
std::string Name(const Arrangement &s)
{
    return std::string(s.server == Server::Vsftpd ? "vsftpd" : "pyftpdlib") + (s.passive ? "Passive" : "Active") +
           (s.anonymous ? "Anonymous" : "User");
}

// A digest of a file read in large pieces, so that 200 MiB need not sit in memory.
uint64_t FileDigest(const fs::path &p)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(p.c_str(), "rb"), std::fclose);
    // A file that cannot be opened yields 0 instead of failing here; the caller's comparison has
    // to catch it.
    if (!f)
        return 0;
    std::vector<unsigned char> buf(1 << 20);
    uint64_t h = 1469598103934665603ull, length = 0;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) {
        // The xor comes before the multiplication for each byte, so the result depends on the
        // order of the bytes as well as on their values.
        for (size_t i = 0; i < n; ++i)
            h = (h ^ buf[i]) * 1099511628211ull;
        length += n;
    }
    return h ^ (length * 0x9E3779B97F4A7C15ull);
}

// The same size and seed give the same bytes, so two calls can plant equal files on both sides
// without a copy. Data goes out in chunks of 65536 words of 8 bytes, 512 KiB each: 8 MiB takes 16
// rounds.
void WriteRandomFile(const fs::path &p, size_t size, uint64_t seed)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(p.c_str(), "wb"), std::fclose);
    std::mt19937_64 gen(seed);
    std::vector<uint64_t> chunk(1 << 16);
    while (size > 0) {
        for (uint64_t &w : chunk)
            w = gen();
        // The last chunk is cut to what is left, so the file gets the exact size even when that is
        // no multiple of 512 KiB.
        const size_t n = std::min(size, chunk.size() * sizeof(uint64_t));
        std::fwrite(chunk.data(), 1, n, f.get());
        size -= n;
    }
}

} // namespace

class RealServerTest : public TransferTest {
protected:
    // GoogleTest runs this once per suite, and the derived parameterized suites each get their own
    // run. Tests within a suite share the servers and therefore the files in their roots.
    static void SetUpTestSuite() { servers = std::make_unique<BothServers>(); }
    static void TearDownTestSuite() { servers.reset(); }

    void SetUp() override
    {
        TransferTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test tries to log on
        // to a server that did not start.
        ASSERT_EQ(servers->vsftpdProblem, "");
        ASSERT_NE(servers->py->Port(), 0);
    }

    // Where the server keeps what this login reads and writes.
    static fs::path RootFor(Server server, bool anonymous)
    {
        // pyftpdlib has one directory for both logins, vsftpd a separate one for each.
        if (server == Server::Pyftpdlib)
            return servers->pyRoot.path();
        return anonymous ? servers->vsAnon.path() : servers->vsUser.path();
    }

    // Connects and logs on; the control socket, or kNoSocket.
    int LogOn(Server server, bool anonymous)
    {
        const uint16_t port = server == Server::Vsftpd ? static_cast<uint16_t>(servers->vsftpd.port())
                                                       : servers->py->Port();
        const int ctl = Attach(port);
        // The greeting has to be read before USER goes out, or USER would take it for its own
        // answer.
        if (ctl == kNoSocket || ReadReply(testSession) != ReplyCompletion)
            return kNoSocket;
        const std::string user = anonymous ? "anonymous" : server == Server::Vsftpd ? VsftpdServer::kUser : kPyUser;
        const std::string password = anonymous ? "guest@example.com"
                                               : server == Server::Vsftpd ? VsftpdServer::kPassword : kPyPassword;
        ReplyClass c = SendCommand(testSession, "USER %s", user.c_str());
        // A password is sent only when the server asks for one; if USER alone completes the login,
        // c already holds the success.
        if (c == ReplyIntermediate)
            c = SendCommand(testSession, "PASS %s", password.c_str());
        // Some tests log on several times with the same testSession, so the transfer type is reset
        // for each new connection.
        ResetTransferType(testSession);
        return c == ReplyCompletion ? ctl : kNoSocket;
    }
};

class TransferMatrixTest : public RealServerTest, public ::testing::WithParamInterface<Arrangement> {};

TEST_P(TransferMatrixTest, FilesArriveByteForByte)
{
    const Arrangement setup = GetParam();
    currentProfile.passive = setup.passive;
    const int ctl = LogOn(setup.server, setup.anonymous);
    ASSERT_NE(ctl, kNoSocket);
    const fs::path root = RootFor(setup.server, setup.anonymous);
    // vsftpd lets anonymous users read only.
    const bool canStore = !(setup.server == Server::Vsftpd && setup.anonymous);
    // The empty file needs a data connection that carries nothing, the single byte is far below a
    // block, and 1 MiB spans many blocks.
    for (size_t size : {size_t{0}, size_t{1}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const std::string tag = Name(setup) + "-" + std::to_string(size);
        const std::string bytes = RandomBytes(size, size + 11);

        // Written straight into the server's directory, so the download is tested without relying
        // on an upload.
        WriteFileBytes(root / ("down-" + tag), bytes);
        const std::string local = Path("down-" + tag);
        EXPECT_EQ(ReceiveFile(testSession, "RETR down-" + tag, local, 'I'), ReplyCompletion) << ReplyText();
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print up to 1 MiB of random bytes on
        // a mismatch.
        EXPECT_TRUE(ReadFileBytes(local) == bytes);
        // rfind with position 0 tests for a prefix. The wording has no singular: one byte must
        // give "Received 1 bytes".
        EXPECT_EQ(LastSummary().rfind("Received " + std::to_string(size) + " bytes", 0), 0u) << LastSummary();

        if (!canStore)
            continue;
        WriteFileBytes(Path("up-" + tag), bytes);
        std::string cmd = "STOR up-" + tag;
        EXPECT_EQ(SendFile(testSession, cmd, Path("up-" + tag), 'I'), ReplyCompletion) << ReplyText();
        EXPECT_TRUE(ReadFileBytes(root / ("up-" + tag)) == bytes);
        EXPECT_EQ(LastSummary().rfind("Transmitted " + std::to_string(size) + " bytes", 0), 0u) << LastSummary();
    }
    // Whatever the mode, neither the data socket nor the listening socket may outlive its
    // transfer.
    EXPECT_EQ(testSession.dataSocket, kNoSocket);
    EXPECT_EQ(testSession.listenSocket, kNoSocket);
    EXPECT_FALSE(HeardErrorSound());
}

INSTANTIATE_TEST_SUITE_P(Servers, TransferMatrixTest,
                         ::testing::Values(Arrangement{Server::Vsftpd, true, true}, Arrangement{Server::Vsftpd, false, true},
                                           Arrangement{Server::Vsftpd, true, false}, Arrangement{Server::Vsftpd, false, false},
                                           Arrangement{Server::Pyftpdlib, true, true},
                                           Arrangement{Server::Pyftpdlib, false, true},
                                           Arrangement{Server::Pyftpdlib, true, false},
                                           Arrangement{Server::Pyftpdlib, false, false}),
                         [](const ::testing::TestParamInfo<Arrangement> &info) { return Name(info.param); });

// 200 MiB each way, once per server: vsftpd passive, pyftpdlib active.
TEST_F(RealServerTest, LargeFilesBothWays)
{
    // Raises the fixture's 512, so 200 MiB goes out in 51200 blocks instead of 409600.
    programSettings.sendBlockSize = 4096;
    constexpr size_t kSize = size_t{200} << 20;
    const fs::path source = Path("large");
    WriteRandomFile(source, kSize, 42);
    const uint64_t digest = FileDigest(source);
    for (Server server : {Server::Vsftpd, Server::Pyftpdlib}) {
        SCOPED_TRACE(server == Server::Vsftpd ? "vsftpd" : "pyftpdlib");
        currentProfile.passive = server == Server::Vsftpd;
        const int ctl = LogOn(server, false);
        ASSERT_NE(ctl, kNoSocket);
        const fs::path root = RootFor(server, false);
        std::string cmd = "STOR large";
        EXPECT_EQ(SendFile(testSession, cmd, source.string(), 'I'), ReplyCompletion) << ReplyText();
        // The stored copy is checked before it is fetched back, so a failure shows which direction
        // changed the data.
        EXPECT_EQ(FileDigest(root / "large"), digest);
        const fs::path back = Path("large.back");
        EXPECT_EQ(ReceiveFile(testSession, "RETR large", back.string(), 'I'), ReplyCompletion) << ReplyText();
        EXPECT_EQ(FileDigest(back), digest);
        EXPECT_EQ(fs::file_size(back), kSize);
        // Both copies go before the next server's turn, which keeps the disk use to about three
        // files of 200 MiB: source, stored and fetched.
        fs::remove(root / "large");
        fs::remove(back);
        // Ends this server's control connection; the next round logs on to the other server with
        // the same session.
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}

// No line-end conversion in either type and either direction.
TEST_F(RealServerTest, TextKeepsItsLineEnds)
{
    // Mixes CRLF, lone LF and lone CR, also at the very end, so adding or dropping either
    // character anywhere would show.
    const std::string text = "dos\r\nunix\nmac\rend\r\n\n\r";
    const int ctl = LogOn(Server::Vsftpd, false);
    ASSERT_NE(ctl, kNoSocket);
    const fs::path root = RootFor(Server::Vsftpd, false);
    WriteFileBytes(root / "server.txt", text);
    WriteFileBytes(Path("local.txt"), text);
    for (bool passive : {true, false})
        for (char type : {'I', 'A'}) {
            SCOPED_TRACE(std::string(1, type) + (passive ? " passive" : " active"));
            currentProfile.passive = passive;
            EXPECT_EQ(ReceiveFile(testSession, "RETR server.txt", Path("got.txt"), type), ReplyCompletion);
            EXPECT_EQ(ReadFileBytes(Path("got.txt")), text);
            std::string cmd = "STOR sent.txt";
            EXPECT_EQ(SendFile(testSession, cmd, Path("local.txt"), type), ReplyCompletion);
            EXPECT_EQ(ReadFileBytes(root / "sent.txt"), text);
            // The types alternate from round to round, so this shows that the session really
            // switched and did not stay with the first one.
            EXPECT_EQ(testSession.typeSent, type);
        }
}

TEST_F(RealServerTest, FullDiskAbortsTheReceive)
{
    currentProfile.passive = true;
    const int ctl = LogOn(Server::Vsftpd, false);
    ASSERT_NE(ctl, kNoSocket);
    // Written before the limit below applies, since that limit covers every file this process
    // writes and 8 MiB would exceed it.
    WriteRandomFile(RootFor(Server::Vsftpd, false) / "big", size_t{8} << 20, 5);
    WriteFileBytes(Path("big"), "old contents");
    ReplyClass c = ReplyNone;
    {
        // The receive hits the limit after 1 MiB of 8. The scope ends right after it, so the
        // checks run without the limit.
        FileSizeLimit full(1 << 20);
        c = ReceiveFile(testSession, "RETR big", Path("big"), 'I');
    }
    EXPECT_NE(c, ReplyCompletion);
    EXPECT_EQ(ReadFileBytes(Path("big")), "old contents");
    EXPECT_TRUE(Logged("File error on WRITE! Aborted"));
    EXPECT_TRUE(Logged("You MAY have to press Cancel and/or Close this Connection."));
    EXPECT_NE(LastSummary().find("transfer failed"), std::string::npos) << LastSummary();
}

TEST_F(RealServerTest, MissingRemoteFileLeavesTheLocalOne)
{
    for (bool passive : {true, false}) {
        currentProfile.passive = passive;
        const int ctl = LogOn(Server::Pyftpdlib, true);
        ASSERT_NE(ctl, kNoSocket);
        WriteFileBytes(Path("kept"), "mine");
        const ReplyClass c = ReceiveFile(testSession, "RETR no-such-file", Path("kept"), 'I');
        // The modes differ in what the caller sees: passive returns the class of the server's
        // refusal, active returns no reply class at all.
        EXPECT_EQ(c, passive ? ReplyPermanent : ReplyNone);
        EXPECT_EQ(ReadFileBytes(Path("kept")), "mine");
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    }
}

// Cancel midway, as the status dialog's Cancel does it (ABOR for a send, the
// cancel flag for a receive): the server's every reply to it is read, so the
// same session then lists and moves files with each command reading its own
// answer.
class CancelMidwayTest : public RealServerTest, public ::testing::WithParamInterface<Arrangement> {};

TEST_P(CancelMidwayTest, LeavesTheSessionSound)
{
    const Arrangement setup = GetParam();
    currentProfile.passive = setup.passive;
    programSettings.sendBlockSize = 4096;
    const int ctl = LogOn(setup.server, false);
    ASSERT_NE(ctl, kNoSocket);
    const fs::path root = RootFor(setup.server, false);
    const std::string tag = Name(setup);
    constexpr size_t kSize = size_t{64} << 20;
    // Same size and seed on both sides: the local file is for the cancelled send, the server's for
    // the cancelled receive.
    WriteRandomFile(Path("big"), kSize, 9);
    WriteRandomFile(root / ("big-" + tag), kSize, 9);
    const std::string small = RandomBytes(70000, 4);
    WriteFileBytes(Path("small"), small);

    const TransferReport shown = CurrentTransferReport();
    for (const bool sending : {true, false}) {
        SCOPED_TRACE(sending ? "send" : "receive");
        TransferReport report = shown;
        bool cancelled = false;
        // Captures this round's locals by reference, so the installed report must be put back
        // before the round ends.
        report.progress = [&](uint64_t bytes, uint32_t start, uint32_t now, uint64_t total) {
            if (shown.progress)
                shown.progress(bytes, start, now, total);
            // Acts once, at the first report of 1 MiB or more; with 64 MiB to move, most of the
            // file is still outstanding.
            if (cancelled || bytes < (1u << 20))
                return;
            cancelled = true;
            if (sending)
                EXPECT_TRUE(SendUrgentAbort(testSession));
            else
                testSession.cancelled = 1;
        };
        SetTransferReport(report);
        std::string cmd = "STOR cut-" + tag;
        const ReplyClass c = sending ? SendFile(testSession, cmd, Path("big"), 'I')
                                     : ReceiveFile(testSession, "RETR big-" + tag, Path("cut"), 'I');
        SetTransferReport(shown);
        EXPECT_TRUE(cancelled);
        EXPECT_NE(c, ReplyCompletion);
        EXPECT_FALSE(fs::exists(Path("cut")));

        // Each command now reads its own answer.
        ASSERT_EQ(SendCommand(testSession, "SIZE big-%s", tag.c_str()), ReplyCompletion) << ReplyText();
        EXPECT_EQ(std::string(ReplyText()), "213 " + std::to_string(kSize));
        ASSERT_EQ(ReceiveFile(testSession, "NLST", Path("names"), 'A'), ReplyCompletion) << ReplyText();
        EXPECT_NE(ReadFileBytes(Path("names")).find("big-" + tag), std::string::npos);
        cmd = "STOR small-" + tag;
        ASSERT_EQ(SendFile(testSession, cmd, Path("small"), 'I'), ReplyCompletion) << ReplyText();
        EXPECT_TRUE(ReadFileBytes(root / ("small-" + tag)) == small);
        ASSERT_EQ(ReceiveFile(testSession, "RETR small-" + tag, Path("back"), 'I'), ReplyCompletion) << ReplyText();
        EXPECT_TRUE(ReadFileBytes(Path("back")) == small);
        EXPECT_EQ(SendCommand(testSession, "NOOP"), ReplyCompletion);
        // The exact code matters, because a leftover 226 would pass the class check above.
        EXPECT_EQ(testSession.lastReplyCode, 200);
    }
    EXPECT_EQ(testSession.abortSent, 0);
    fs::remove(root / ("big-" + tag));
    // The server may or may not have kept the cut upload; fs::remove merely returns false when
    // there is nothing to remove.
    fs::remove(root / ("cut-" + tag));
}

// User logins only: the test sends files, which vsftpd refuses to anonymous users, and it passes
// false to LogOn anyway.
INSTANTIATE_TEST_SUITE_P(Servers, CancelMidwayTest,
                         ::testing::Values(Arrangement{Server::Vsftpd, true, false},
                                           Arrangement{Server::Vsftpd, false, false},
                                           Arrangement{Server::Pyftpdlib, true, false},
                                           Arrangement{Server::Pyftpdlib, false, false}),
                         [](const ::testing::TestParamInfo<Arrangement> &info) { return Name(info.param); });
