// The queue over several connections against real servers: files and trees
// both ways at four connections (pyftpdlib in clear, vsftpd over TLS with
// require_ssl_reuse, sshd over SFTP), a server that takes three connections
// at most met with eight, and a cancel in the middle.
#include "transfer/transfer_queue.h"

#include "engine/control.h"
#include "log/message_log.h"
#include "platform/tls.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/sshd_server.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_paths.h"
#include "tests/support/test_remote.h"
#include "tests/support/vsftpd_server.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

const fs::path &Certificates() { return TestCertificates(); }

// A tree of n files (some in subdirectories, sizes from 0 to about 1 MiB).
std::vector<std::string> MakeFiles(const fs::path &root, size_t n)
{
    // The names are relative to root, so the same list can be joined to the server's directory,
    // the local one and the one sent back.
    std::vector<std::string> names;
    fs::create_directories(root / "sub" / "deeper");
    for (size_t i = 0; i < n; ++i) {
        // The remainder by 3 spreads the files over three levels: file 0 lies in root, file 1 in
        // sub, file 2 in sub/deeper, file 3 in root again.
        const std::string dir = i % 3 == 0 ? "" : i % 3 == 1 ? "sub/" : "sub/deeper/";
        const std::string name = dir + "file " + std::to_string(i) + ".bin";
        // Every seventh file is empty, so that zero-length transfers are covered too. The others
        // have i * 37813 bytes modulo 1 MiB: file 1 gets 37813, file 29 gets 1096577 - 1048576 =
        // 48001.
        WriteFileBytes(root / name, RandomBytes(i % 7 == 0 ? 0 : (i * 37813) % (1 << 20), static_cast<unsigned>(i)));
        names.push_back(name);
    }
    return names;
}

// Entries for the tree below from, to the same places below to.
std::vector<QueueEntry> EntriesFor(TransferDirection direction, const fs::path &localRoot, const std::string &remoteRoot,
                                   const std::vector<std::string> &names, const fs::path &sizesFrom)
{
    std::vector<QueueEntry> entries;
    // Directories come first and the parent before its child, so that no entry stands ahead of the
    // directory it needs.
    for (const char *dir : {"sub", "sub/deeper"}) {
        QueueEntry e;
        e.direction = direction;
        e.directory = true;
        e.localPath = (localRoot / dir).string();
        e.remotePath = remoteRoot + "/" + dir;
        entries.push_back(e);
    }
    for (const std::string &name : names) {
        QueueEntry e;
        e.direction = direction;
        e.localPath = (localRoot / name).string();
        e.remotePath = remoteRoot + "/" + name;
        // Taken from the side that has the files: when receiving, those below localRoot do not
        // exist yet, and file_size throws for a missing file.
        e.size = fs::file_size(sizesFrom / name);
        entries.push_back(e);
    }
    return entries;
}

// Gives each test a fresh local directory and the same program settings. GoogleTest builds a new
// fixture object for each test, so nothing in local_ carries over, while programSettings is shared
// by the process and is set again in SetUp.
class TransferQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallBlockingHook();
        programSettings.soundsOn = false;
        programSettings.resumeTransfers = false;
        programSettings.keepRemoteTimes = false;
        programSettings.keepSentTimes = false;
        programSettings.iniPath = (local_.path() / "TESSIV.INI").string();
        ::setenv(kTrustFileVariable, (Certificates() / "ca.pem").c_str(), 1);
    }

    // Every file of names received from remoteRoot into local_/in, then sent
    // from there to remoteRoot/back, byte for byte, with n connections.
    void RoundTrip(const SessionProfile &profile, const fs::path &serverRoot, const std::string &remoteRoot,
                   unsigned n, const std::vector<std::string> &names)
    {
        const fs::path in = local_.path() / "in";
        QueueOptions options;
        options.connections = n;
        {
            // Each direction has a queue of its own inside a block, so the receiving queue is
            // destroyed before the files are compared and sent back.
            TransferQueue queue(profile, options);
            queue.Add(EntriesFor(TransferDirection::Receive, in, remoteRoot, names, serverRoot));
            queue.Start();
            ASSERT_TRUE(queue.Wait(120000));
            // The streamed reason is evaluated only when the expectation fails, so front() is not
            // reached with an empty list.
            EXPECT_TRUE(queue.FailedEntries().empty()) << queue.FailedEntries().front().reason;
            const QueueProgress p = queue.Progress();
            // The two directory entries from EntriesFor are not in this count: with 40 names 42
            // entries are added, and filesDone must be 40.
            EXPECT_EQ(p.filesDone, names.size());
            EXPECT_EQ(p.connections.size(), n) << "one connection per slot, opened as work came";
        }
        for (const std::string &name : names)
            EXPECT_TRUE(ReadFileBytes(in / name) == ReadFileBytes(serverRoot / name)) << name;

        {
            TransferQueue queue(profile, options);
            // EntriesFor begins at sub, so the directory back itself needs an entry, placed ahead
            // of everything that goes into it.
            QueueEntry back;
            back.direction = TransferDirection::Send;
            back.directory = true;
            back.remotePath = remoteRoot + "/back";
            std::vector<QueueEntry> entries{back};
            // The loop keeps the returned vector alive until it ends, so its elements can be moved
            // out one by one.
            for (QueueEntry &e : EntriesFor(TransferDirection::Send, in, remoteRoot + "/back", names, in))
                entries.push_back(std::move(e));
            queue.Add(std::move(entries));
            queue.Start();
            ASSERT_TRUE(queue.Wait(120000));
            EXPECT_TRUE(queue.FailedEntries().empty()) << queue.FailedEntries().front().reason;
        }
        for (const std::string &name : names)
            EXPECT_TRUE(ReadFileBytes(serverRoot / "back" / name) == ReadFileBytes(serverRoot / name)) << name;
    }

    TempDir local_;
};

TEST_F(TransferQueueTest, FilesAndTreesBothWaysAtFourConnectionsOnEachKindOfServer)
{
    {
        SCOPED_TRACE("pyftpdlib");
        TempDir root;
        const auto names = MakeFiles(root.path(), 40);
        PyFtpServer server(root.path(), "tester", "s3cret");
        ASSERT_NE(server.Port(), 0);
        // This server's root is the temporary directory itself, so an empty remoteRoot gives paths
        // such as /sub/deeper, and the files sent back go to /back.
        RoundTrip(LoopbackProfile(server.Port(), "tester", "s3cret"), root.path(), "", 4, names);
    }
    // MakeFiles gives the next server files with the same names and sizes. Copies left from this
    // round could make the comparison pass without a transfer.
    fs::remove_all(local_.path() / "in");
    {
        SCOPED_TRACE("vsftpd over TLS");
        TempDir anon, user;
        VsftpdServer vsftpd;
        const std::string problem = vsftpd.Start(
            anon.path(), user.path(),
            VsftpdTls{(Certificates() / "good.pem").string(), (Certificates() / "good.key").string(), false});
        ASSERT_EQ(problem, "");
        const auto names = MakeFiles(user.path(), 24);
        // The server's user writes there.
        const passwd *pw = getpwnam(VsftpdServer::kUser);
        ASSERT_NE(pw, nullptr);
        // Handing files to another user needs the privilege to do so; without it chown fails and
        // the test stops here. The iterator does not yield the top directory, which therefore gets
        // a chown of its own below.
        for (const auto &entry : fs::recursive_directory_iterator(user.path()))
            ASSERT_EQ(::chown(entry.path().c_str(), pw->pw_uid, pw->pw_gid), 0);
        ASSERT_EQ(::chown(user.path().c_str(), pw->pw_uid, pw->pw_gid), 0);
        SessionProfile profile = LoopbackProfile(static_cast<uint16_t>(vsftpd.port()), VsftpdServer::kUser,
                                            VsftpdServer::kPassword);
        profile.tls = TlsMode::ExplicitRequired;
        RoundTrip(profile, user.path(), user.str(), 4, names);
    }
    fs::remove_all(local_.path() / "in");
    {
        SCOPED_TRACE("sshd");
        SshdServer sshd;
        ASSERT_EQ(sshd.Start(), "");
        TempDir root;
        const auto names = MakeFiles(root.path(), 24);
        SessionProfile profile;
        profile.host = "127.0.0.1";
        profile.port = static_cast<uint32_t>(sshd.port());
        profile.protocol = ProfileProtocol::Sftp;
        profile.keyFile = sshd.clientKey().string();
        profile.hostKeyPin = sshd.hostFingerprint();
        RoundTrip(profile, root.path(), root.str(), 4, names);
    }
}

// Two connections writing one file would spoil it: a second entry with the
// target of one that waits is left out, directories are not.
TEST_F(TransferQueueTest, AnEntryForATargetAlreadyQueuedIsLeftOut)
{
    // The queue is never started, so nothing has to listen on port 1; the test looks at what Add
    // keeps and returns.
    TransferQueue queue(LoopbackProfile(1, "nobody", "x"), QueueOptions{});
    QueueEntry a;
    a.remotePath = "/d/a";
    a.localPath = "/tmp/in/a";
    QueueEntry sameTarget = a;
    sameTarget.remotePath = "/e/a";
    QueueEntry sent = a;
    sent.direction = TransferDirection::Send; // the other way: another target
    QueueEntry dir;
    dir.directory = true;
    dir.localPath = "/tmp/in";
    // Of the five entries Add keeps dir, a, sent and the second dir, which makes four, and hands
    // back sameTarget. That one differs from a in the remote path alone, and when receiving the
    // local path is the target.
    const std::vector<QueueEntry> left = queue.Add({dir, a, sameTarget, sent, dir});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].remotePath, "/e/a");
    EXPECT_EQ(queue.Entries().size(), 4u);
    EXPECT_EQ(queue.Add({a}).size(), 1u) << "still waiting";
}

TEST_F(TransferQueueTest, AServerThatTakesThreeConnectionsGetsEveryFileFromEight)
{
    TempDir root;
    const auto names = MakeFiles(root.path(), 60);
    // Replies held back a little, so that the connections overlap as over a real link.
    PyFtpServer server(root.path(), "tester", "s3cret", {"--max-cons", "3", "--reply-delay", "5"});
    ASSERT_NE(server.Port(), 0);
    QueueOptions options;
    // Eight slots against a limit of three force refusals, which the queue has to take as a lower
    // limit and not as failed files.
    options.connections = 8;
    TransferQueue queue(LoopbackProfile(server.Port(), "tester", "s3cret"), options);
    queue.Add(EntriesFor(TransferDirection::Receive, local_.path() / "in", "", names, root.path()));
    queue.Start();
    ASSERT_TRUE(queue.Wait(120000));
    EXPECT_TRUE(queue.FailedEntries().empty()) << queue.FailedEntries().front().reason;
    const QueueProgress p = queue.Progress();
    EXPECT_EQ(p.filesDone, names.size());
    EXPECT_LE(p.limit, 3u);
    // At least one refusal shows that the server's limit was really met; the upper bound keeps the
    // queue from trying again without end.
    EXPECT_GE(p.refusedLogons, 1u);
    EXPECT_LE(p.refusedLogons, kMaxRefusedLogons);
    for (const std::string &name : names)
        EXPECT_TRUE(ReadFileBytes(local_.path() / "in" / name) == ReadFileBytes(root.path() / name)) << name;
}

TEST_F(TransferQueueTest, ACancelMidQueueLeavesNoPartialFileInPlaceOfAnOldOneAndRetryFinishesIt)
{
    TempDir root;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("big" + std::to_string(i));
        WriteFileBytes(root.path() / names.back(), RandomBytes(24 << 20, static_cast<unsigned>(i)));
        WriteFileBytes(local_.path() / names.back(), "the old one");
    }
    PyFtpServer server(root.path(), "tester", "s3cret");
    ASSERT_NE(server.Port(), 0);
    QueueOptions options;
    options.connections = 4;
    TransferQueue queue(LoopbackProfile(server.Port(), "tester", "s3cret"), options);
    std::vector<QueueEntry> entries;
    for (const std::string &name : names) {
        QueueEntry e;
        e.remotePath = name;
        e.localPath = (local_.path() / name).string();
        e.size = 24u << 20;
        entries.push_back(e);
    }
    queue.Add(entries);
    queue.Start();
    // Cancelled as soon as files are coming in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const QueueProgress p = queue.Progress();
        size_t moving = 0;
        // A connection counts once it shows more than 1 MiB, so the cancel falls into a file's
        // data and not into the logon.
        for (const QueueConnectionShown &c : p.connections)
            moving += c.bytes > (1u << 20) ? 1 : 0;
        // The deadline only ends the polling. If nothing moved by then, the cancel and the checks
        // after it still run.
        if (moving >= 1 || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto cancelledAt = std::chrono::steady_clock::now();
    queue.Cancel();
    ASSERT_TRUE(queue.Wait(20000));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::seconds(5));
    size_t replaced = 0;
    for (const std::string &name : names) {
        const std::string now = ReadFileBytes(local_.path() / name);
        // Either the old file or the whole new one: never a part.
        if (now != "the old one") {
            EXPECT_TRUE(now == ReadFileBytes(root.path() / name)) << name;
            ++replaced;
        }
    }
    EXPECT_LT(replaced, names.size()) << "the cancel came too late to show anything";

    // The same queue object is used again: RetryFailed comes before Start, so that the entries cut
    // short are waiting again when the queue begins.
    queue.RetryFailed();
    queue.Start();
    ASSERT_TRUE(queue.Wait(120000));
    EXPECT_TRUE(queue.FailedEntries().empty());
    for (const std::string &name : names)
        EXPECT_TRUE(ReadFileBytes(local_.path() / name) == ReadFileBytes(root.path() / name)) << name;
}

} // namespace
