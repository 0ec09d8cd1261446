// Receives, sends, listings and directory commands against a real sshd.
#include "tests/sftp/sftp_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <sys/stat.h>
#include <utime.h>

namespace fs = std::filesystem;
using namespace sftptest;
using testsupport::SshdServer;

namespace {

// Each test gets a fresh session and a folder named after it below the server's, so files from one
// test do not meet those of another.
class SftpSession : public SshdSuite {
protected:
    void SetUp() override
    {
        SshdSuite::SetUp();
        // GTEST_SKIP in the base SetUp returns from that function alone; without this check the
        // code below would go on with a server that did not start.
        if (IsSkipped())
            return;
        root_ = server_->dir() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(root_ / "remote");
        fs::create_directories(root_ / "local");
        ASSERT_EQ(Open(s_, OptionsFor(*server_), KeyOnly(*server_)), "");
    }
    void TearDown() override
    {
        // TearDown also runs after a skip, when root_ is still empty. The error_code form keeps a
        // failed removal from throwing.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    SftpResult Receive(const fs::path &remote, const fs::path &local, uint64_t offset = 0,
                       const SftpClient::Progress &progress = {}, std::atomic<int> *cancel = nullptr)
    {
        // At offset 0 old contents are dropped; at any other offset they must stay, because the
        // bytes before it are the part already received.
        Fd fd(::open(local.c_str(), O_WRONLY | O_CREAT | (offset == 0 ? O_TRUNC : 0), 0644));
        // Download takes its cancel flag by reference, so a caller without one gets a local flag
        // that stays 0.
        std::atomic<int> none{0};
        return s_.sftp->Download(remote.string(), fd.fd, offset, progress, cancel ? *cancel : none);
    }
    SftpResult Send(const fs::path &local, const fs::path &remote, uint64_t offset = 0)
    {
        Fd fd(::open(local.c_str(), O_RDONLY));
        std::atomic<int> none{0};
        return s_.sftp->Upload(fd.fd, remote.string(), offset, {}, none);
    }

    fs::path root_;
    Session s_;
};

TEST_F(SftpSession, BothWaysWholeAtEverySize)
{
    // 64 MiB keeps the window full for many rounds; 1 B and 0 B end at once;
    // a size off the block size ends in a short read.
    for (const uint64_t size : {uint64_t{0}, uint64_t{1}, uint64_t{255 * 1024 + 7}, uint64_t{64} << 20}) {
        SCOPED_TRACE(size);
        const fs::path source = root_ / "remote" / "source.bin", received = root_ / "local" / "received.bin";
        const fs::path local = root_ / "local" / "sent.bin", arrived = root_ / "remote" / "arrived.bin";
        // Different seeds give the two files different contents, so a mix-up between the received
        // and the sent file shows in the hashes.
        WriteRandom(source, size, size + 1);
        WriteRandom(local, size, size + 2);
        // Starting from 0 lets the empty file pass whether or not progress is called for it; for
        // the other sizes the last report has to equal the full size.
        uint64_t reported = 0;
        const SftpResult r = Receive(source, received, 0, [&](uint64_t n) { reported = n; });
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(HashOf(received), HashOf(source));
        EXPECT_EQ(reported, size);
        const SftpResult w = Send(local, arrived);
        ASSERT_TRUE(w.ok()) << w.message;
        EXPECT_EQ(HashOf(arrived), HashOf(local));
    }
    // A send over a longer file truncates it; one at an offset keeps what is before.
    const fs::path small = root_ / "local" / "small.bin", target = root_ / "remote" / "arrived.bin";
    WriteRandom(small, 1000, 9);
    ASSERT_TRUE(Send(small, target).ok());
    EXPECT_EQ(fs::file_size(target), 1000u);
    // The offset counts in both files: bytes 400 to 999 of small go to the same place in target.
    // Sending from the start of small instead would make target 1400 bytes long and change the
    // hash.
    ASSERT_TRUE(Send(small, target, 400).ok());
    EXPECT_EQ(HashOf(target), HashOf(small));
}

TEST_F(SftpSession, RefusalsLeaveTheSessionGoing)
{
    const fs::path local = root_ / "local" / "x.bin";
    // Receive opens the local file before it asks the server, so x.bin exists, empty, even though
    // this is refused.
    const SftpResult missing = Receive(root_ / "remote" / "no such file", local);
    EXPECT_EQ(missing.status, SftpStatus::Refused);
    EXPECT_EQ(missing.serverCode, kSftpNoSuchFile);
    EXPECT_NE(missing.message.find("no such file"), std::string::npos) << missing.message;
    WriteRandom(local, 10);
    const SftpResult intoNowhere = Send(local, root_ / "remote" / "no dir" / "x");
    EXPECT_EQ(intoNowhere.status, SftpStatus::Refused);
    std::vector<SftpEntry> entries;
    EXPECT_EQ(s_.sftp->ListDirectory((root_ / "nothing").string(), entries).status, SftpStatus::Refused);
    // Success here, after three refusals on the same session, is what shows that a refusal does
    // not break it.
    EXPECT_TRUE(s_.sftp->ListDirectory((root_ / "remote").string(), entries).ok());
}

TEST_F(SftpSession, NamesComeBackByteForByte)
{
    const fs::path dir = root_ / "remote" / "tree";
    // The literal before "e" is split because a hex escape takes in all hex digits that follow,
    // and e is one. The name with \xe9\xff is not valid UTF-8, so it survives only if names are
    // handled as plain bytes.
    const std::vector<std::string> names = {"with blank", " leading", "semi;colon", "gr\xc3\xbc\xc3\x9f" "e",
                                            "\xe6\x97\xa5\xe6\x9c\xac", "latin1-\xe9\xff", "-dash", "a\\b"};
    ASSERT_TRUE(s_.sftp->MakeDirectory(dir.string()).ok());
    std::map<std::string, std::pair<SftpEntryKind, uint64_t>> expected;
    for (size_t i = 0; i < names.size(); ++i) {
        const fs::path p = dir / names[i];
        // Indexes 2 and 5 become directories, the others files of 0, 100, 300, 400, 600 and 700
        // bytes, so a size given to the wrong name is noticed.
        if (i % 3 == 2) {
            ASSERT_TRUE(s_.sftp->MakeDirectory(p.string(), 0750).ok()) << names[i];
            expected[names[i]] = {SftpEntryKind::Directory, 0};
        } else {
            WriteRandom(p, i * 100, i);
            expected[names[i]] = {SftpEntryKind::File, i * 100};
        }
    }
    // The link points at a file in the same folder; being listed as Link shows that the listing
    // does not follow it.
    fs::create_symlink("with blank", dir / "link");
    expected["link"] = {SftpEntryKind::Link, 0};

    std::vector<SftpEntry> entries;
    const SftpResult r = s_.sftp->ListDirectory(dir.string(), entries);
    ASSERT_TRUE(r.ok()) << r.message;
    std::map<std::string, std::pair<SftpEntryKind, uint64_t>> listed;
    for (const SftpEntry &e : entries) {
        // A file without a size becomes the largest uint64_t, since 0 would pass for the empty
        // first file. Other kinds are set to 0 because their sizes depend on the filesystem.
        listed[e.name] = {e.kind, e.kind == SftpEntryKind::File ? e.size.value_or(~0ull) : 0};
        EXPECT_TRUE(e.mtime.has_value()) << e.name;
        if (e.name == names[2]) {
            // Index 2 was made with mode 0750: 7 is rwx, 5 is r-x and 0 is ---.
            EXPECT_EQ(e.permissionsText, "rwxr-x---");
        }
    }
    EXPECT_EQ(listed, expected); // "." and ".." left out
    // Each name works as a path again, the odd ones too.
    for (const std::string &n : names) {
        SftpEntry e;
        EXPECT_TRUE(s_.sftp->Stat((dir / n).string(), e).ok()) << n;
    }
}

TEST_F(SftpSession, DirectoryCommands)
{
    const fs::path dir = root_ / "remote";
    ASSERT_TRUE(s_.sftp->MakeDirectory((dir / "d").string()).ok());
    EXPECT_EQ(s_.sftp->MakeDirectory((dir / "d").string()).status, SftpStatus::Refused);
    WriteRandom(dir / "d" / "f", 5);
    EXPECT_EQ(s_.sftp->RemoveDirectory((dir / "d").string()).status, SftpStatus::Refused); // not empty
    // Moving f out also empties d, which the successful RemoveDirectory further down relies on.
    ASSERT_TRUE(s_.sftp->Rename((dir / "d" / "f").string(), (dir / "g").string()).ok());
    EXPECT_TRUE(fs::exists(dir / "g"));
    // The modification time comes first, then the access time; two different values make a swap
    // visible in stat.
    ASSERT_TRUE(s_.sftp->SetTimes((dir / "g").string(), 1000000000, 1100000000).ok());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "g").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
    EXPECT_EQ(st.st_atime, 1100000000);
    SftpEntry e;
    ASSERT_TRUE(s_.sftp->Stat((dir / "g").string(), e).ok());
    EXPECT_EQ(e.kind, SftpEntryKind::File);
    EXPECT_EQ(e.size, 5u);
    EXPECT_EQ(e.mtime, 1000000000);
    fs::create_symlink("g", dir / "l");
    // With false as the last argument the link itself is described, not the file g it points to.
    ASSERT_TRUE(s_.sftp->Stat((dir / "l").string(), e, false).ok());
    EXPECT_EQ(e.kind, SftpEntryKind::Link);
    ASSERT_TRUE(s_.sftp->Remove((dir / "g").string()).ok());
    EXPECT_EQ(s_.sftp->Remove((dir / "g").string()).status, SftpStatus::Refused);
    ASSERT_TRUE(s_.sftp->RemoveDirectory((dir / "d").string()).ok());
    std::string resolved;
    // remote/./.. resolves to root_. The comparison needs the path of the server's folder to be
    // free of symlinks itself, as they would be resolved too.
    ASSERT_TRUE(s_.sftp->RealPath((dir / "." / "..").string(), resolved).ok());
    EXPECT_EQ(resolved, root_.string());
}

TEST_F(SftpSession, ReceiveCutMidwayResumesFromItsOffset)
{
    const fs::path source = root_ / "remote" / "big.bin", received = root_ / "local" / "big.bin";
    WriteRandom(source, uint64_t{64} << 20, 5);
    uint64_t reached = 0;
    bool cut = false;
    const SftpResult r = Receive(source, received, 0, [&](uint64_t n) {
        reached = n;
        // The sessions are killed from inside the progress callback, once 8 MiB of the 64 are
        // reported. cut stays false while KillSessions returns 0, so a later report tries again.
        if (!cut && n >= (uint64_t{8} << 20))
            cut = server_->KillSessions() > 0;
    });
    ASSERT_TRUE(cut);
    EXPECT_EQ(r.status, SftpStatus::Failed) << r.message;
    EXPECT_TRUE(s_.sftp->Broken());
    std::vector<SftpEntry> entries;
    // A broken session answers Failed, where a refusal by the server would be Refused.
    EXPECT_EQ(s_.sftp->ListDirectory(root_.string(), entries).status, SftpStatus::Failed);
    ASSERT_LT(reached, uint64_t{64} << 20);

    // What arrived is a whole prefix: resumed from its end the file is whole.
    fs::resize_file(received, reached);
    Session again;
    ASSERT_EQ(Open(again, OptionsFor(*server_), KeyOnly(*server_)), "");
    // Receive is not used because it works on s_, which is broken by now. No O_TRUNC, so the
    // prefix stays.
    Fd fd(::open(received.c_str(), O_WRONLY));
    std::atomic<int> none{0};
    const SftpResult resumed = again.sftp->Download(source.string(), fd.fd, reached, {}, none);
    ASSERT_TRUE(resumed.ok()) << resumed.message;
    EXPECT_EQ(HashOf(received), HashOf(source));
}

TEST_F(SftpSession, CancelEndsSoonAndTheSessionGoesOn)
{
    const fs::path source = root_ / "remote" / "big.bin", received = root_ / "local" / "big.bin";
    WriteRandom(source, uint64_t{64} << 20, 6);
    for (const bool receive : {true, false}) {
        SCOPED_TRACE(receive ? "receive" : "send");
        std::atomic<int> cancel{0};
        auto cancelledAt = std::chrono::steady_clock::now();
        const auto progress = [&](uint64_t n) {
            // The check for 0 makes this happen once, so later reports cannot move cancelledAt
            // forward and make the cancel look faster than it was.
            if (cancel.load() == 0 && n >= (uint64_t{4} << 20)) {
                cancel.store(1);
                cancelledAt = std::chrono::steady_clock::now();
            }
        };
        SftpResult r;
        if (receive) {
            r = Receive(source, received, 0, progress, &cancel);
        } else {
            // Called directly because Send takes neither a progress callback nor a cancel flag.
            Fd fd(::open(source.c_str(), O_RDONLY));
            r = s_.sftp->Upload(fd.fd, (root_ / "remote" / "up.bin").string(), 0, progress, cancel);
        }
        const auto took = std::chrono::steady_clock::now() - cancelledAt;
        EXPECT_EQ(r.status, SftpStatus::Cancelled) << r.message;
        EXPECT_LT(took, std::chrono::seconds(1));
        // The replies still on their way are passed over: a listing and a
        // whole receive on the same session find only their own.
        std::vector<SftpEntry> entries;
        const SftpResult listed = s_.sftp->ListDirectory((root_ / "remote").string(), entries);
        ASSERT_TRUE(listed.ok()) << listed.message;
        EXPECT_FALSE(entries.empty());
        // Receive truncates the file at offset 0, so nothing from the cancelled round can help the
        // hash match.
        ASSERT_TRUE(Receive(source, received).ok());
        EXPECT_EQ(HashOf(received), HashOf(source));
    }
}

// The one call that comes from another thread: a read waiting for data that
// will not come returns soon after it, and so does every read or write after.
TEST_F(SftpSession, CancelFromAnotherThreadEndsABlockedRead)
{
    char buffer[64];
    // Nothing has been asked of the server, so the read below has no data to expect and is still
    // waiting when the cancel comes after 200 ms.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        s_.ssh.Cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    const long n = s_.ssh.Read(buffer, sizeof buffer, 10000);
    const auto took = std::chrono::steady_clock::now() - started;
    canceller.join();
    EXPECT_EQ(n, SshConnection::kCancelled);
    // The other thread may begin its sleep before the clock is read, so the wait can measure a
    // little under 200 ms. The upper bound is far below the read's own timeout of 10000 ms.
    EXPECT_GE(took, std::chrono::milliseconds(150));
    EXPECT_LT(took, std::chrono::milliseconds(600));
    EXPECT_EQ(s_.ssh.Write("x", 1), -1);
    std::vector<SftpEntry> entries;
    // Unlike the cancel flag of a transfer, this cancel ends the whole connection, so the SFTP
    // client on top of it fails too.
    EXPECT_EQ(s_.sftp->ListDirectory(root_.string(), entries).status, SftpStatus::Failed);
}

} // namespace
