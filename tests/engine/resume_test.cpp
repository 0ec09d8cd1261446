// A binary receive broken off midway, then taken up again: the first piece
// comes from a scripted server that closes the data connection after 40% of
// the file, the rest from a real server (pyftpdlib) over the same file, or
// from a scripted one that does not keep to what it said.
#include "tests/support/test_session.h"
#include "config/settings.h"
#include "engine/data_transfer.h"
#include "engine/session_extensions.h"
#include "engine/transfer_report.h"
#include "engine_fixture.h"
#include "cut_receive.h"
#include "platform/temp_files.h"
#include "platform/ui/test_seams.h"
#include "platform/ui/window.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/test_paths.h"

#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr time_t kServerTime = 1262347200; // 2010-01-01 12:00 UTC, as the scripted MDTM says
constexpr size_t kFileSize = 100000;
constexpr size_t kCut = kFileSize * 40 / 100;

class ResumeTest : public EngineTest {
protected:
    // The window's question is a message box: it needs the window layer.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_resume";
        static char *argv[] = {name, nullptr};
        StartWindowLayer(argc, argv);
    }
    void SetUp() override
    {
        EngineTest::SetUp();
        currentProfile.passive = true;
        // As on the command line, with -resume: no one is asked.
        commandLineMode = true;
        source = RandomBytes(kFileSize, 24);
        WriteFileBytes(root.path() / "data.bin", source);
        // What each receive counted coming over its data connection.
        TransferReport report;
        report.summary = [this](Session &, const std::string &, int64_t bytes, uint32_t, uint32_t, bool) { lastCount = bytes; };
        SetTransferReport(std::move(report));
    }
    void TearDown() override
    {
        ForgetServerExtensions(testSession);
        ClearDialogActions();
        commandLineMode = false;
        SetTransferReport({});
        programSettings.resumeTransfers = true;
        EngineTest::TearDown();
    }

    // The receive of data.bin into target, cut after kCut bytes by a server
    // that offers REST STREAM, SIZE and MDTM and gives the file's own facts.
    void CutReceive(const fs::path &target)
    {
        testsupport::CutReceive({"data.bin", source, kCut, "20100101120000"}, target);
        EXPECT_EQ(lastCount, static_cast<int64_t>(kCut));
    }

    TempDir root, local;
    std::string source;
    int64_t lastCount = -1;
};

TEST_F(ResumeTest, ACutReceiveGoesOnWhereItStoppedOnlyWhileTheRemoteFileIsTheSame)
{
    struct Case {
        const char *what;
        time_t serverTime;  // the real server's modify time of data.bin
        bool resumed;
    } cases[] = {
        {"same size and time", kServerTime, true},
        {"modified since", kServerTime + 3600, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClearLog();
        const fs::path target = local.path() / "got.bin";
        fs::remove(target);
        CutReceive(target);
        const fs::path partial = local.path() / ".got.bin.part";
        ASSERT_TRUE(fs::is_regular_file(partial));
        EXPECT_EQ(fs::file_size(partial), kCut);
        EXPECT_EQ(fs::status(partial).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

        utimbuf t{c.serverTime, c.serverTime};
        ASSERT_EQ(utime((root.path() / "data.bin").c_str(), &t), 0);
        PyFtpServer server{root.path(), "tester", "s3cret"};
        ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
        ClearLog();
        const int s = LogOnAsTester(server.Port());
        ASSERT_NE(s, kNoSocket);
        ASSERT_EQ(ReceiveFile(testSession, "RETR data.bin", target.string(), 'I'), ReplyCompletion);
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);

        EXPECT_TRUE(ReadFileBytes(target) == source) << "the received file differs from the source";
        EXPECT_TRUE(HiddenNames(local.path()).empty());
        if (c.resumed) {
            EXPECT_TRUE(Logged("REST " + std::to_string(kCut)));
            EXPECT_TRUE(Logged("resuming data.bin at " + std::to_string(kCut) + " bytes"));
            // Only the rest came over the data connection.
            EXPECT_EQ(lastCount, static_cast<int64_t>(kFileSize - kCut));
            EXPECT_EQ(testSession.transfer.expectedSize.load(), static_cast<int64_t>(kFileSize - kCut));
        } else {
            for (const std::string &line : Log())
                EXPECT_FALSE(line.starts_with("REST ")) << line;
            EXPECT_TRUE(Logged("data.bin changed on the server: starting over"));
            EXPECT_EQ(lastCount, static_cast<int64_t>(kFileSize));
        }
    }
}

// In the window a partial that could be resumed is the user's choice:
// resume it, receive the whole file over it, or leave it for later.
TEST_F(ResumeTest, TheWindowAsksWhetherToResumeOverwriteOrCancel)
{
    struct Case {
        const char *what;
        int answer;
        ReplyClass reply;
        int64_t count;     // bytes over the data connection; -1: none
        size_t partialAfter; // bytes left in the partial file
    } cases[] = {
        {"resume", kIdResume, ReplyCompletion, static_cast<int64_t>(kFileSize - kCut), 0},
        {"overwrite", kIdOverwrite, ReplyCompletion, static_cast<int64_t>(kFileSize), 0},
        {"cancel", kIdCancel, ReplyNone, -1, kCut},
    };
    const WindowHandle window = CreateTopWindow("Tessivane", Rect{0, 0, 400, 300});
    utimbuf t{kServerTime, kServerTime};
    ASSERT_EQ(utime((root.path() / "data.bin").c_str(), &t), 0);
    const fs::path target = local.path() / "got.bin";
    const fs::path partial = local.path() / ".got.bin.part";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(target);
        fs::remove(partial);
        CutReceive(target);
        commandLineMode = false;
        int asked = 0;
        QueueDialogAction([&](WindowHandle box) {
            ++asked;
            EXPECT_EQ(MessageBoxIcon(box), MessageIcon::Question);
            ClickButton(GetControl(box, c.answer));
        });
        PyFtpServer server{root.path(), "tester", "s3cret"};
        ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
        lastCount = -1;
        const int s = LogOnAsTester(server.Port());
        ASSERT_NE(s, kNoSocket);
        EXPECT_EQ(ReceiveFile(testSession, "RETR data.bin", target.string(), 'I'), c.reply);
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        commandLineMode = true;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(lastCount, c.count);
        if (c.reply == ReplyCompletion) {
            EXPECT_TRUE(ReadFileBytes(target) == source) << "the received file differs from the source";
        }
        EXPECT_EQ(fs::exists(partial) ? fs::file_size(partial) : 0, c.partialAfter);
    }
    DestroyWindow(window);
}

// A send that broke off leaves the server a beginning of the file (here
// put there as such a send leaves it); going on sends only the rest, and a
// remote file that is no shorter than the local one is sent again whole.
TEST_F(ResumeTest, ASendGoesOnFromTheServersSizeWhenTheRemoteFileIsShorter)
{
    struct Case {
        const char *what;
        size_t onServer;
        bool resumed;
    } cases[] = {
        {"cut at 40%", kCut, true},
        {"as long as the local file", kFileSize, false},
    };
    const fs::path mine = local.path() / "mine.bin";
    WriteFileBytes(mine, source);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string remote = source.substr(0, kCut);
        remote.resize(c.onServer, 'x');
        WriteFileBytes(root.path() / "up.bin", remote);
        PyFtpServer server{root.path(), "tester", "s3cret"};
        ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
        ClearLog();
        const int s = LogOnAsTester(server.Port());
        ASSERT_NE(s, kNoSocket);
        ASSERT_EQ(ResumeSendFile(testSession, "STOR up.bin", mine.string(), 'I'), ReplyCompletion);
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        EXPECT_TRUE(Logged("SIZE up.bin"));
        EXPECT_TRUE(ReadFileBytes(root.path() / "up.bin") == source) << "the stored file differs from the source";
        if (c.resumed) {
            EXPECT_TRUE(Logged("REST " + std::to_string(kCut)));
            EXPECT_EQ(lastCount, static_cast<int64_t>(kFileSize - kCut));
        } else {
            for (const std::string &line : Log())
                EXPECT_FALSE(line.starts_with("REST ")) << line;
            EXPECT_EQ(lastCount, static_cast<int64_t>(kFileSize));
        }
    }
}

// A resume counts only when the server took the offset (350) and the file
// ends exactly at the size it gave. A server that sends from the first byte
// after all, or too much, leaves a file that is not its own: the old target
// stays, and what came is no beginning a later receive could go on from.
TEST_F(ResumeTest, AResumeTheServerDoesNotKeepToFailsAndTheNextStartsOver)
{
    struct Case {
        const char *what;
        const char *restReply;
        std::string data; // what the server sends after RETR
    } cases[] = {
        {"350, then the whole file from its first byte", "350 Restarting at 40000", source},
        {"350, then 50 bytes past the end", "350 Restarting at 40000", source.substr(kCut) + std::string(50, 'x')},
        {"not 350, then the rest only", "200 REST done", source.substr(kCut)},
    };
    const WindowHandle window = CreateTopWindow("Tessivane", Rect{0, 0, 400, 300});
    const fs::path target = local.path() / "got.bin";
    for (const bool inWindow : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inWindow ? ", in the window" : ", on the command line"));
            fs::remove(target);
            CutReceive(target);
            WriteFileBytes(target, "old contents");
            commandLineMode = !inWindow;
            if (inWindow)
                QueueDialogAction([](WindowHandle box) { ClickButton(GetControl(box, kIdResume)); });
            ScriptedFtpServer server(FactsBeforeReceive({"data.bin", source, kCut, "20100101120000"})
                                         .Expect("PASV").ReplyPassive("227 Entering Passive Mode (127,0,0,1,{port})")
                                         .Expect("REST " + std::to_string(kCut)).Reply(c.restReply)
                                         .Expect("RETR data.bin").AcceptData().Reply("150 here it comes")
                                         .SendData(c.data).CloseData()
                                         .Reply("226 done"));
            ClearLog();
            const int s = LogOnAsTester(server.Port());
            ASSERT_NE(s, kNoSocket);
            EXPECT_NE(ReceiveFile(testSession, "RETR data.bin", target.string(), 'I'), ReplyCompletion);
            EXPECT_TRUE(server.ScriptFollowed(5000));
            testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
            commandLineMode = true;
            EXPECT_EQ(ReadFileBytes(target), "old contents");
            EXPECT_TRUE(HiddenNames(local.path()).empty());
            EXPECT_TRUE(Logged("the next receive of data.bin starts over"));
        }
    }
    DestroyWindow(window);
}

// The size SIZE or a machine listing gives is exact: more bytes than that
// are another file, as fewer are. (A size only read from the text of the
// preliminary reply may grow: see the transfer tests.)
// Only a resume must end at the server's size: a whole file that grew since
// its size was asked (a log, say) comes whole with what was added.
TEST_F(ResumeTest, AWholeReceiveLongerThanTheServersSizeComesWhole)
{
    const RemoteFileFacts listed{kFileSize, kServerTime};
    struct Case {
        const char *what;
        const RemoteFileFacts *listed;
    } cases[] = {
        {"size from SIZE", nullptr},
        {"size from the listing", &listed},
    };
    const fs::path target = local.path() / "got.bin";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(target, "old contents");
        // A listing fetched moments ago has said the facts: the server is not asked.
        Script script = c.listed ? LoggedOnInBinary() : FactsBeforeReceive({"data.bin", source, kCut, "20100101120000"});
        ScriptedFtpServer server(script.Expect("PASV").ReplyPassive("227 Entering Passive Mode (127,0,0,1,{port})")
                                     .Expect("RETR data.bin").AcceptData()
                                     .Reply("150 Opening BINARY mode data connection (100000 bytes)")
                                     .SendData(source + std::string(50, 'x')).CloseData()
                                     .Reply("226 done"));
        ClearLog();
        const int s = LogOnAsTester(server.Port());
        ASSERT_NE(s, kNoSocket);
        EXPECT_EQ(ReceiveFile(testSession, "RETR data.bin", target.string(), 'I', c.listed), ReplyCompletion);
        EXPECT_TRUE(server.ScriptFollowed(5000));
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        EXPECT_TRUE(ReadFileBytes(target) == source + std::string(50, 'x'));
        EXPECT_TRUE(HiddenNames(local.path()).empty());
    }
}

// A SIZE past 2^63-1 is no size: nothing is kept to resume against it, and
// the next receive takes the whole file without REST.
TEST_F(ResumeTest, ASizeNoFileCanHaveIsNoSize)
{
    const CutFile huge{"data.bin", source, kCut, "20100101120000", "18446744073709551615"};
    const fs::path target = local.path() / "got.bin";
    testsupport::CutReceive(huge, target);
    EXPECT_TRUE(HiddenNames(local.path()).empty());

    ScriptedFtpServer server(FactsBeforeReceive(huge)
                                 .Expect("PASV").ReplyPassive("227 Entering Passive Mode (127,0,0,1,{port})")
                                 .Expect("RETR data.bin").AcceptData().Reply("150 here it comes")
                                 .SendData(source).CloseData()
                                 .Reply("226 done"));
    const int s = LogOnAsTester(server.Port());
    ASSERT_NE(s, kNoSocket);
    EXPECT_EQ(ReceiveFile(testSession, "RETR data.bin", target.string(), 'I'), ReplyCompletion);
    EXPECT_TRUE(server.ScriptFollowed(5000));
    testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
    EXPECT_TRUE(ReadFileBytes(target) == source) << "the received file differs from the source";
}

TEST_F(ResumeTest, WithResumingOffACutReceiveLeavesNothingBehind)
{
    programSettings.resumeTransfers = false;
    CutReceive(local.path() / "got.bin");
    EXPECT_TRUE(HiddenNames(local.path()).empty());
}

// What lies under the kept partial's name, as lstat and a read see it.
struct Planted {
    bool there = false;
    std::string link;  // where a link points
    std::string bytes; // a file's contents, or those of the file a link names
    uid_t owner = 0;
    mode_t mode = 0;
    bool operator==(const Planted &) const = default;
};

Planted Look(const fs::path &p)
{
    Planted seen;
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0)
        return seen;
    seen.there = true;
    seen.owner = st.st_uid;
    seen.mode = st.st_mode;
    std::error_code ec;
    if (S_ISLNK(st.st_mode))
        seen.link = fs::read_symlink(p, ec).string();
    if (fs::exists(p, ec))
        seen.bytes = ReadFileBytes(p);
    return seen;
}

// Anyone who may write a shared folder can put a link or a file of their own
// under the kept partial's fixed name. Neither is followed, written or
// removed; receives there still work, only without resume.
TEST_F(ResumeTest, APlantedPartialIsLeftAloneAndTheReceiveGoesToAFileOfItsOwn)
{
    const fs::path target = local.path() / "got.bin";
    const fs::path planted = local.path() / ".got.bin.part";
    const fs::path elsewhere = local.path() / "elsewhere";
    struct Case {
        const char *what;
        std::function<void()> plant;
    } cases[] = {
        {"a link to a file", [&] {
             WriteFileBytes(elsewhere, "keep me");
             fs::create_symlink(elsewhere, planted);
         }},
        {"a link to nowhere", [&] { fs::create_symlink(local.path() / "nowhere", planted); }},
        {"a file of another user", [&] {
             WriteFileBytes(planted, "theirs");
             ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0) << "chown needs root";
             fs::permissions(planted, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
         }},
    };
    utimbuf t{kServerTime, kServerTime};
    ASSERT_EQ(utime((root.path() / "data.bin").c_str(), &t), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(local.path());
        fs::create_directory(local.path());
        c.plant();
        const Planted before = Look(planted);
        const Planted pointedBefore = Look(local.path() / "nowhere");
        ClearLog();

        // A receive that breaks off leaves nothing of its own behind either.
        CutReceive(target);
        EXPECT_TRUE(LoggedContaining("the resume file beside " + target.string() + " is not ours to use"));
        EXPECT_EQ(HiddenNames(local.path()), std::vector<std::string>{".got.bin.part"});

        PyFtpServer server{root.path(), "tester", "s3cret"};
        ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
        const int s = LogOnAsTester(server.Port());
        ASSERT_NE(s, kNoSocket);
        ASSERT_EQ(ReceiveFile(testSession, "RETR data.bin", target.string(), 'I'), ReplyCompletion);
        testSession.controlSocket = ReleaseSocket(testSession.controlSocket);
        EXPECT_TRUE(ReadFileBytes(target) == source) << "the received file differs from the source";
        EXPECT_EQ(HiddenNames(local.path()), std::vector<std::string>{".got.bin.part"});
        EXPECT_TRUE(Look(planted) == before) << "the planted " << c.what << " changed";
        EXPECT_TRUE(Look(local.path() / "nowhere") == pointedBefore);
        fs::remove(planted);
    }
}

TEST_F(ResumeTest, APartialThatIsALinkIsRefused)
{
    const fs::path elsewhere = local.path() / "elsewhere";
    WriteFileBytes(elsewhere, "keep me");
    fs::create_symlink(elsewhere, local.path() / ".got.bin.part");
    PartialFile partial;
    EXPECT_FALSE(partial.OpenKept((local.path() / "got.bin").string()));
    EXPECT_EQ(ReadFileBytes(elsewhere), "keep me");
}

} // namespace
