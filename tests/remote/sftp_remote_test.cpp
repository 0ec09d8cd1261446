// The remote operations over SFTP, against an sshd of the test's own: the
// host key rules, and files and directories through the protocol-neutral
// interface alone, as the window, the series and the walk use it.
#include "remote/sftp_remote.h"

#include "config/settings.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "engine/transfer_report.h"
#include "log/message_log.h"
#include "platform/ui/test_seams.h"
#include "resources/host_key_dialog.h"
#include "tests/support/log_lines.h"
#include "tests/support/sshd_server.h"
#include "tests/support/test_paths.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

// The generator's sequence is fixed by the standard, so a size and seed give the same bytes on
// every run and a failed comparison can be repeated.
std::string Bytes(size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(gen() & 0xff);
    return bytes;
}

// Gives the first line without its newline, or an empty string when the file cannot be opened.
// Callers put a host name before a public key line and add the "\n" themselves.
std::string Line(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

class SftpRemoteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One sshd serves the whole suite. The text Start() returns is kept in `problem`, and
        // SetUp() checks it before each test, so a failed start is reported by every test and not
        // just once.
        server = std::make_unique<SshdServer>();
        problem = server->Start();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test tries to log
        // on to a server that is not there.
        ASSERT_EQ(problem, "") << "sshd did not start";
        InstallBlockingHook();
        ClearMessageHistoryForTesting();
        // The sink holds `this`, so TearDown() has to replace it before the fixture and its log_
        // are destroyed. The lock covers lines that arrive on another thread while Logged()
        // searches.
        SetLogWindowSink([this](std::string_view text) {
            std::lock_guard<std::mutex> hold(logLock_);
            log_.emplace_back(text);
        });
        // The settings are global to the program. The path is saved here and put back in
        // TearDown(), or later tests would look beside a settings file in a deleted directory.
        savedIni_ = programSettings.iniPath;
        // Our known_hosts lives beside the settings file: the test's own.
        programSettings.iniPath = (config_.path() / "TESSIV.INI").string();
        programSettings.resumeTransfers = true;
        programSettings.keepRemoteTimes = true;
        profile_ = SessionProfile{};
        profile_.name = profile_.host = "127.0.0.1";
        profile_.port = static_cast<uint32_t>(server->port());
        profile_.keyFile = server->clientKey().string();
        profile_.timeout = 30;
    }

    void TearDown() override
    {
        // Closing comes first, while the log sink and the report still point into a live fixture.
        // Only then are the two hooks taken out.
        remote_.Close(SessionClose::Disconnect);
        SetTransferReport({});
        SetLogWindowSink({});
        commandLineMode = false;
        programSettings.iniPath = savedIni_;
    }

    // Acts on profile_ alone, so it must be called before LogOn(). With the pin in place the logon
    // needs neither a known_hosts entry nor a question to the user.
    void PinServer() { profile_.hostKeyPin = server->hostFingerprint(); }

    // Looks for `part` inside single logged texts. Words spread over two messages are not found.
    bool Logged(const std::string &part)
    {
        std::lock_guard<std::mutex> hold(logLock_);
        for (const std::string &line : log_)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    // A progress hook that acts once the receive has moved `after` bytes.
    void AfterBytes(uint64_t after, std::function<void()> act)
    {
        TransferReport report;
        // A std::function may be copied, and a plain captured bool would be copied with it. The
        // shared flag makes all copies agree that the action has run.
        auto done = std::make_shared<bool>(false);
        report.progress = [after, act = std::move(act), done](uint64_t bytes, uint32_t, uint32_t, uint64_t) {
            if (!*done && bytes >= after) {
                *done = true;
                // The flag is set before the action runs, so a progress report raised from within
                // it cannot start it a second time.
                act();
            }
        };
        SetTransferReport(report);
    }

    static inline std::unique_ptr<SshdServer> server;
    static inline std::string problem;
    TempDir config_, remoteRoot_, local_;
    SessionProfile profile_;
    Session state_;
    // Bound to state_ by reference, so state_ must stay declared above it: members are built in
    // this order and destroyed in the reverse one.
    SftpRemote remote_{state_};
    std::string savedIni_;
    std::mutex logLock_;
    std::vector<std::string> log_;
};

TEST_F(SftpRemoteTest, HostKeysAreTakenOnlyWhenKnownOrPinnedAndAChangedOneIsRefusedWithBothFingerprints)
{
    const fs::path own = config_.path() / "known_hosts";
    // known_hosts writes a host on a port other than 22 as "[host]:port". Without the brackets and
    // port the entry would not match this server.
    const std::string hostEntry = "[127.0.0.1]:" + std::to_string(server->port());
    // The second key pair stands for a different server identity. Its fingerprint serves as the
    // wrong pin, and its public key as the outdated known_hosts entry.
    ASSERT_TRUE(MakeKey(local_.path() / "other"));
    const std::string otherFingerprint = KeyFingerprint(local_.path() / "other.pub");
    struct Case {
        const char *what;
        std::string knownHosts; // our file's contents, none when empty
        std::string pin;
        bool logsOn;
        std::vector<std::string> said; // in the last message
    };
    // The refused cases must name the fingerprint the server really showed. Where another key was
    // expected, by pin or by file, its fingerprint must be in the message too, so that the user
    // can compare them.
    const Case cases[] = {
        {"unknown, nobody to ask", "", "", false, {server->hostFingerprint(), "not known", "ssh-ed25519"}},
        {"pinned in the profile", "", server->hostFingerprint(), true, {}},
        {"a pin of another key", "", otherFingerprint, false, {server->hostFingerprint(), otherFingerprint}},
        {"known from our file", hostEntry + " " + Line(server->hostPublicKey()) + "\n", "", true, {}},
        {"changed", hostEntry + " " + Line(local_.path() / "other.pub") + "\n", "", false,
         {"has changed", server->hostFingerprint(), otherFingerprint}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the file, so an entry from the case before cannot decide this
        // one. Removing a file that does not exist is no error.
        fs::remove(own);
        if (!c.knownHosts.empty())
            WriteFileBytes(own, c.knownHosts);
        profile_.hostKeyPin = c.pin;
        EXPECT_EQ(remote_.LogOn(profile_), c.logsOn) << remote_.LastMessage();
        EXPECT_EQ(remote_.Connected(), c.logsOn);
        for (const std::string &part : c.said)
            EXPECT_NE(remote_.LastMessage().find(part), std::string::npos) << remote_.LastMessage();
        // Nothing is ever written into known_hosts without the user's word.
        EXPECT_EQ(fs::exists(own) ? ReadFileBytes(own) : std::string(), c.knownHosts);
        // The object is used again for the next case, which must go through the host key check
        // from the start.
        remote_.Close(SessionClose::Disconnect);
    }
}

// "Once" holds for the run: another session to the server (a queue's
// connection) takes the same key unasked, and nothing is written.
TEST_F(SftpRemoteTest, AKeyTrustedOnceIsNotAskedAgainInTheRunAndIsKeptNowhere)
{
    static int argc = 1;
    static char name[] = "test_remote";
    static char *argv[] = {name, nullptr};
    StartWindowLayer(argc, argv);
    PretendAttendedForTesting(true);
    int asked = 0;
    // The action is queued before LogOn() because the question comes up inside that call, which
    // returns only after the button was clicked.
    QueueDialogAction([&](WindowHandle d) {
        ++asked;
        ClickButton(GetControl(d, hostkeydlg::kTrustOnce));
    });
    ASSERT_TRUE(remote_.LogOn(profile_)) << remote_.LastMessage();
    EXPECT_EQ(asked, 1);
    // A second remote with a state of its own shares nothing with the first through its objects,
    // so the answer has to be remembered for the whole process.
    Session otherState;
    SftpRemote other(otherState);
    SessionProfile copy = profile_;
    EXPECT_TRUE(other.LogOn(copy)) << other.LastMessage();
    EXPECT_EQ(asked, 1) << "not asked again";
    EXPECT_TRUE(Logged("trusted once in this run"));
    other.Close(SessionClose::Disconnect);
    // Both switches act beyond this fixture. Left on, they would let a later test answer dialogs
    // or count as attended.
    ClearDialogActions();
    PretendAttendedForTesting(false);
    EXPECT_FALSE(fs::exists(config_.path() / "known_hosts"));
}

TEST_F(SftpRemoteTest, FilesAndDirectoriesWithOddNamesGoBothWaysThroughTheInterface)
{
    PinServer();
    ASSERT_TRUE(remote_.LogOn(profile_)) << remote_.LastMessage();
    ASSERT_EQ(remote_.ChangeDirectory(remoteRoot_.str()), ReplyCompletion) << remote_.LastMessage();
    ASSERT_EQ(remote_.MakeDirectory("a dir; with blanks"), ReplyCompletion);
    ASSERT_EQ(remote_.ChangeDirectory("a dir; with blanks"), ReplyCompletion);
    ASSERT_EQ(remote_.PrintDirectory(), ReplyCompletion);
    EXPECT_EQ(state_.remoteDir, (remoteRoot_.path() / "a dir; with blanks").string());

    // The sizes 0, 1, 3145728 and 70000 cover no data, a single byte and transfers of many blocks.
    // The last name holds lone 0xe9 bytes, so names must pass through as bytes and not be
    // converted or rejected.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""},
        {"one byte", "x"},
        {"semi;colon \xc3\xa4\xe6\x96\x87.bin", Bytes(3 << 20, 1)}, // UTF-8
        {"latin \xe9t\xe9", Bytes(70000, 2)},                        // not UTF-8
    };
    FileTransferRequest how;
    how.type = 'A'; // goes as it is all the same, and the log says so
    for (const auto &[name, bytes] : files) {
        // The local name comes from the size, as in "out-70000", so the odd remote names are not
        // needed on this side. This works only while the sizes in the table differ.
        const fs::path out = local_.path() / ("out-" + std::to_string(bytes.size()));
        WriteFileBytes(out, bytes);
        ASSERT_EQ(remote_.Send(out.string(), name, how), ReplyCompletion) << name << ": " << remote_.LastMessage();
    }
    EXPECT_TRUE(Logged("SFTP moves bytes unchanged"));
    std::vector<RemoteEntry> entries;
    ASSERT_EQ(remote_.List(entries), ReplyCompletion);
    // An equal count also shows that "." and ".." are not among the entries.
    ASSERT_EQ(entries.size(), files.size());
    for (const auto &[name, bytes] : files) {
        const auto found =
            std::find_if(entries.begin(), entries.end(), [&](const RemoteEntry &e) { return e.name == name; });
        ASSERT_NE(found, entries.end()) << name;
        EXPECT_EQ(found->kind, RemoteEntryKind::File);
        EXPECT_EQ(found->size, std::optional<uint64_t>(bytes.size())) << name;
        EXPECT_TRUE(found->modified.has_value());
        EXPECT_EQ(found->permissions.size(), 9u) << found->permissions;
        // Reads the server's copy straight from disk. Comparing only what Receive() brings back
        // would miss a change that sending makes and receiving undoes.
        EXPECT_TRUE(ReadFileBytes(remoteRoot_.path() / "a dir; with blanks" / name) == bytes) << name;

        // The same target is used for each file, so from the second one on Receive() has to
        // replace an existing file, with shorter contents or longer.
        const fs::path back = local_.path() / "back";
        ASSERT_EQ(remote_.Receive(name, back.string(), how), ReplyCompletion) << name;
        EXPECT_TRUE(ReadFileBytes(back) == bytes) << name;
        EXPECT_EQ(remote_.FileFacts(name).size, std::optional<uint64_t>(bytes.size()));
    }

    bool fromRefused = false;
    EXPECT_EQ(remote_.Rename("one byte", "renamed", &fromRefused), ReplyCompletion);
    // The flag tells that the old name was the one refused. The refusal is an answer from the
    // server and not a lost connection, which the ServerAnswered() check below confirms.
    EXPECT_EQ(remote_.Rename("no such file", "other", &fromRefused), ReplyPermanent);
    EXPECT_TRUE(fromRefused);
    EXPECT_TRUE(remote_.ServerAnswered());
    EXPECT_EQ(remote_.ChangeDirectory("renamed"), ReplyPermanent) << "a file is no directory";
    EXPECT_EQ(remote_.RemoveDirectory("."), ReplyPermanent) << "not empty";
    for (const char *name : {"empty", "renamed"})
        EXPECT_EQ(remote_.DeleteFile(name), ReplyCompletion);
    EXPECT_EQ(remote_.DeleteFile(files[2].first), ReplyCompletion);
    EXPECT_EQ(remote_.DeleteFile(files[3].first), ReplyCompletion);
    // Goes back up before removing the directory. The remembered path must return to exactly the
    // root's path, with no ".." left in it.
    ASSERT_EQ(remote_.ChangeDirectory(".."), ReplyCompletion);
    EXPECT_EQ(state_.remoteDir, remoteRoot_.str());
    EXPECT_EQ(remote_.RemoveDirectory("a dir; with blanks"), ReplyCompletion);
    EXPECT_TRUE(fs::is_empty(remoteRoot_.path()));
}

TEST_F(SftpRemoteTest, AReceiveCutMidwayIsResumedFromWhatCameAndACancelLeavesTheSessionUsable)
{
    PinServer();
    // Large enough that what is already on its way when the hook acts (the
    // window the server may send ahead, a tenth of a second between reports)
    // is still far from the whole file.
    const std::string bytes = Bytes(size_t{192} << 20, 3);
    WriteFileBytes(remoteRoot_.path() / "big.bin", bytes);
    const fs::path target = local_.path() / "big.bin";
    ASSERT_TRUE(remote_.LogOn(profile_)) << remote_.LastMessage();
    ASSERT_EQ(remote_.ChangeDirectory(remoteRoot_.str()), ReplyCompletion);

    // The server's side of the session goes away midway.
    AfterBytes(8 << 20, [] { server->KillSessions(); });
    FileTransferRequest how;
    // Only inequality is checked, because the exact reply depends on how the connection's end is
    // noticed. The checks that follow pin down what must hold in any case.
    EXPECT_NE(remote_.Receive("big.bin", target.string(), how), ReplyCompletion);
    EXPECT_FALSE(fs::exists(target)) << "nothing in the target's place";
    EXPECT_TRUE(remote_.EndedByServer());
    const fs::path kept = local_.path() / ".big.bin.part";
    ASSERT_TRUE(fs::exists(kept)) << "what came is kept for a resume";
    const uintmax_t came = fs::file_size(kept);
    // The hook acts at 8388608 reported bytes or later, so at least that much must have been kept.
    // Less would mean that progress was reported for bytes that never reached the file.
    EXPECT_GE(came, uintmax_t{8} << 20);
    EXPECT_LT(came, bytes.size());

    SetTransferReport({});
    commandLineMode = true; // nobody asked whether to resume
    ASSERT_TRUE(remote_.LogOn(profile_)) << remote_.LastMessage();
    // A new logon does not carry on in the old directory, so it is set again before the relative
    // name "big.bin" is used.
    ASSERT_EQ(remote_.ChangeDirectory(remoteRoot_.str()), ReplyCompletion);
    ASSERT_EQ(remote_.Receive("big.bin", target.string(), how), ReplyCompletion) << remote_.LastMessage();
    // The offset in the log must equal the size of the kept part. This tells a real resume from a
    // fresh receive, which would end with the same contents.
    EXPECT_TRUE(Logged("resuming big.bin at " + std::to_string(came) + " bytes"));
    EXPECT_TRUE(ReadFileBytes(target) == bytes);
    EXPECT_FALSE(fs::exists(kept));

    // A cancel ends the receive soon, leaves the old file as it was, and the
    // session lists and receives again.
    WriteFileBytes(target, "the old one");
    // Sets the flag from inside the running Receive(). The test does not clear it afterwards, yet
    // the List() and Receive() below must succeed.
    AfterBytes(4 << 20, [this] { state_.cancelled = 1; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(remote_.Receive("big.bin", target.string(), how), ReplyTransient);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ReadFileBytes(target), "the old one");
    SetTransferReport({});
    std::vector<RemoteEntry> entries;
    ASSERT_EQ(remote_.List(entries), ReplyCompletion) << remote_.LastMessage();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "big.bin");
    // Takes away any part the cancelled receive kept, so the last one fetches the whole file
    // instead of resuming.
    fs::remove(kept);
    ASSERT_EQ(remote_.Receive("big.bin", target.string(), how), ReplyCompletion) << remote_.LastMessage();
    EXPECT_TRUE(ReadFileBytes(target) == bytes);
}

} // namespace
