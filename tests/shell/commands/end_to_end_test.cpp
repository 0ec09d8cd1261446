// Whole sessions as a user runs them: the real main window, driven by the
// messages its clicks and keys send, against pyftpdlib and vsftpd, with the
// results checked on the server's disk, the local disk and the transfer log.
#include "shell/window_session.h"
#include "commands_fixture.h"
#include "listing/remote_listing.h"
#include "resources/overwrite_dialog.h"
#include "shell/side_access.h"
#include "tests/support/vsftpd_server.h"
#include "transfer/transfer_series.h"
#include "transfer/window_queue.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace testsupport;

// The two server programs the parameterised sessions run against. The value reaches
// ServerUnderTest through GetParam() and decides there which process is started, and in
// START_SERVER whether a failed start skips the test or fails it.
enum class ServerKind { Pyftpdlib, Vsftpd };

// Gives the suffix gtest appends to each parameterised test's name. Such a suffix may hold only
// letters, digits and underscores and must differ between the parameters, so a new ServerKind
// needs its own branch here.
std::string KindName(const testing::TestParamInfo<ServerKind> &info)
{
    return info.param == ServerKind::Pyftpdlib ? "Pyftpdlib" : "Vsftpd";
}

// A receive writes a hidden partial file beside its target until it is
// complete: the bytes come to whichever of the two exists.
std::vector<fs::path> TargetAndPartial(const fs::path &dir, const std::string &name)
{
    // For "big.bin" this accepts "big.bin" itself and names such as ".big.bin.part" or
    // ".big.bin.7.part". The dot before "part" may serve both as the end of the prefix and as the
    // start of the suffix. The size test keeps file.size() - 5 from wrapping on short names. A
    // directory that can't be opened sets ec and gives an empty result.
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        const std::string file = e.path().filename().string();
        if (file == name || (file.rfind("." + name + ".", 0) == 0 && file.size() > 5 &&
                             file.compare(file.size() - 5, 5, ".part") == 0))
            found.push_back(e.path());
    }
    return found;
}

uintmax_t BytesArriving(const fs::path &dir, const std::string &name)
{
    uintmax_t bytes = 0;
    std::error_code ec;
    for (const fs::path &p : TargetAndPartial(dir, name))
        bytes += fs::file_size(p, ec);
    return bytes;
}

// Bytes of every value, CR and LF among them: only a binary transfer keeps them.
std::string Bytes(size_t size, unsigned seed)
{
    // A linear congruential generator modulo 2^32, so the same seed gives the same bytes on each
    // run and a failure can be repeated. Size 0 gives an empty string, which the send test uses
    // for its empty file.
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char &c : bytes) {
        x = x * 1103515245u + 12345u;
        // Bits 23 to 30 of x become the byte; bit 31 is cut off by the cast to char. The low bits
        // of such a generator repeat quickly (the lowest one merely alternates), so taking them
        // would give a short, regular pattern in which a lost or doubled block could go unnoticed.
        c = static_cast<char>(x >> 23);
    }
    return bytes;
}

// Puts a message history or transcript on one line for a failure message. Each entry is followed
// by " | ", the last one too, and an empty list gives an empty string.
std::string Joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + " | ";
    return text;
}

// One server of either kind over a fresh directory.
class ServerUnderTest {
public:
    // Only notes the kind. The directories exist from here on, so tests can Put files and MakeDir
    // before Start, and the server finds them in place for its first listing. Port(), User() and
    // Password() mean nothing until Start has run.
    explicit ServerUnderTest(ServerKind kind) : kind_(kind) {}

    // Empty when it runs, else why not.
    std::string Start()
    {
        if (kind_ == ServerKind::Pyftpdlib) {
            user_ = "tester";
            password_ = "s3cret-Py7";
            // The credentials are set before the server is made because it takes them in its
            // constructor. Port 0 is its sign that it did not come up, which the line after next
            // turns into the error text.
            py_ = std::make_unique<PyFtpServer>(root_.path(), user_, password_);
            port_ = py_->Port();
            return port_ ? std::string() : "pyftpdlib did not start";
        }
        // vsftpd's user and password are constants of its helper, so a test must ask User() and
        // Password() rather than assume the pyftpdlib pair. The port is copied even when Start
        // reports an error; callers look at the returned text first.
        user_ = VsftpdServer::kUser;
        password_ = VsftpdServer::kPassword;
        vs_ = std::make_unique<VsftpdServer>();
        const std::string error = vs_->Start(anon_.path(), root_.path());
        port_ = static_cast<uint16_t>(vs_->port());
        return error;
    }
    void Stop()
    {
        py_.reset();
        vs_.reset();
    }
    // A file on the server's disk.
    void Put(const std::string &name, const std::string &bytes) const { WriteFileBytes(root_.path() / name, bytes); }
    // A directory the server's user may write into.
    void MakeDir(const std::string &name) const
    {
        fs::create_directory(root_.path() / name);
        // create_directory is subject to the process's umask, which usually takes write permission
        // from others. Setting the permissions afterwards isn't, so a server process under another
        // account can write here as well.
        fs::permissions(root_.path() / name, fs::perms::all);
    }
    fs::path Path(const std::string &name) const { return root_.path() / name; }
    const fs::path &Root() const { return root_.path(); }
    uint16_t Port() const { return port_; }
    const std::string &User() const { return user_; }
    const std::string &Password() const { return password_; }

private:
    ServerKind kind_;
    // Declared before the servers on purpose: members are destroyed in reverse order, so a server
    // is gone before the directory it serves is removed.
    TempDir anon_, root_;
    std::unique_ptr<PyFtpServer> py_;
    std::unique_ptr<VsftpdServer> vs_;
    uint16_t port_ = 0;
    std::string user_, password_;
};

// The fixture under all session tests: it adds a transfer log and fixed transfer settings to the
// window that CommandsTest provides, and the helpers to connect, send commands and read the
// results. Server-specific fixtures build on it and must call its SetUp and TearDown from their
// own.
class SessionBase : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        logPath_ = logs_.path() / "transfers.log";
        // The log file is named through the configuration, the way the program learns of it, and
        // logTransfers below turns the logging on. Both are set after the base SetUp, so they are
        // not lost to anything it initialises.
        UseIni("[_config_]\nlogfile=" + logPath_.string() + "\n");
        programSettings.logTransfers = true;
        // Binary is the type the scripted servers wait for as "TYPE I", and it keeps the CR and LF
        // bytes made by Bytes() intact. A test that wants another type changes it while running.
        programSettings.transferMode = 'I';
        programSettings.autoMode = false;
        programSettings.promptForNames = false;
    }
    void TearDown() override
    {
        // A worker left running would reach into the next test's window.
        EXPECT_TRUE(WaitForTransferWorker(20000));
        // Reached even if the wait above failed, because EXPECT_TRUE does not return. The base
        // fixture is taken down in either case.
        CommandsTest::TearDown();
    }

    // No transfer runs, none is left on a worker.
    static bool Idle() { return !IsTransferBusy(windowSession) && !IsTransferWorkerRunning(); }
    // Waits (bounded) until done() holds and no transfer runs.
    template <class F> static bool Settle(F done) { return PumpUntil([&] { return done() && Idle(); }, 4000); }

    // Needs a started server, since the port is 0 before that. The profile is saved first because
    // the connect dialog is merely confirmed with OK. Nothing is checked here: callers assert
    // windowSession.connected themselves.
    void ConnectTo(const ServerUnderTest &server)
    {
        SaveDemoProfile(server.Port(), server.User(), server.Password());
        ConnectWithOk();
        Pump(3);
    }
    // The command a click or key sends; a list's notification.
    void Command(int id, int notification = 0)
    {
        // The message goes straight to the window procedure instead of through a control, so it
        // arrives whatever state a button or list is in. That lets tests send commands while a
        // transfer runs or a list is empty. The handler has finished when WndProc returns; Pump
        // then deals with what it posted.
        Message m;
        m.kind = MessageKind::Command;
        m.id = id;
        m.notification = notification;
        WndProc(window_, m);
        Pump(2);
    }
    // Any prompt or message box that opens is counted and cancelled.
    void CountDialogs(int count)
    {
        // One action is queued per expected dialog. Actions left over would cancel later dialogs
        // too, so a test that queues more than it uses calls ClearDialogActions before it goes on.
        for (int i = 0; i < count; ++i)
            QueueDialogAction([this](WindowHandle d) {
                ++dialogs_;
                CloseWindow(d);
            });
    }
    std::vector<std::string> LogLines() const
    {
        // Read anew from disk on each call, so lines written since the last call are seen. A last
        // line without a line end still counts, and an empty file gives no lines.
        std::vector<std::string> lines;
        std::istringstream in(ReadFileBytes(logPath_));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Log lines for this name in this direction ("-->" sent, "<--" received).
    int LogCount(const std::string &arrow, const std::string &name) const
    {
        // A line counts when it holds the arrow with the local address and ends in a blank plus
        // the name. For "one.bin" the last 8 characters must be " one.bin", so "xone.bin" is not
        // taken for it. The size test comes before the compare because the start position would
        // wrap on a line shorter than that. Case matters, as in "Drop2.BIN".
        int n = 0;
        for (const std::string &line : LogLines())
            n += line.find(" " + arrow + " 127.0.0.1 ") != std::string::npos &&
                 line.size() > name.size() && line.compare(line.size() - name.size() - 1, std::string::npos, " " + name) == 0;
        return n;
    }
    // The first item whose text ends in suffix, or -1. Useful where the front of a path depends on
    // the server, as with a start directory that isn't "/".
    static int IndexEndingWith(WindowHandle list, const std::string &suffix)
    {
        for (int i = 0; i < GetItemCount(list); ++i) {
            const std::string text = GetItemText(list, i);
            if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), std::string::npos, suffix) == 0)
                return i;
        }
        return -1;
    }
    static std::set<std::string> Names(const fs::path &dir)
    {
        // A set compares equal whatever order the directory is read in, so two snapshots can be
        // held against each other. Subdirectories are included by name but not entered. A missing
        // directory throws here, which gtest reports as a failure.
        std::set<std::string> names;
        for (const auto &e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }

    // The log has a directory of its own, so it doesn't turn up in the local list or in
    // Names(local_.path()), which some tests expect to be empty or unchanged.
    TempDir logs_;
    fs::path logPath_;
    // Raised by the actions CountDialogs queues. Dialogs answered through other queued actions are
    // not counted here.
    int dialogs_ = 0;
};

// Starts the test's server; vsftpd may be missing here, pyftpdlib must run.
#define START_SERVER()                                                                                                 \
    do {                                                                                                               \
        const std::string why = server_->Start();                                                                      \
        if (!why.empty()) {                                                                                            \
            if (GetParam() == ServerKind::Vsftpd)                                                                      \
                GTEST_SKIP() << why;                                                                                   \
            FAIL() << why;                                                                                             \
        }                                                                                                              \
    } while (0)

class EndToEndTest : public SessionBase, public testing::WithParamInterface<ServerKind> {
protected:
    void SetUp() override
    {
        SessionBase::SetUp();
        // Made but not started: the tests fill the server's directory first where they need to,
        // and START_SERVER must stand in the test body because its skip and its failure return
        // from the enclosing function.
        server_ = std::make_unique<ServerUnderTest>(GetParam());
    }
    void TearDown() override
    {
        // The base goes first: it waits for the worker, which may still be talking to the server.
        // Stopping the server before that would turn an orderly end into a broken connection.
        SessionBase::TearDown();
        server_.reset();
    }
    void Connect()
    {
        ConnectTo(*server_);
        // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, without which they would carry on unconnected.
        ASSERT_EQ(windowSession.connected, 1);
    }

    std::unique_ptr<ServerUnderTest> server_;
};

TEST_P(EndToEndTest, BrowseWithDoubleClicksAndTheHistoryDropDown)
{
    // Longer than the drop-down once kept: a path picked there is taken whole.
    const std::string pub = "pub-" + std::string(76, 'd');
    server_->MakeDir(pub);
    server_->Put(pub + "/inside.txt", "inside");
    server_->Put("top.txt", "top");
    START_SERVER();
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The start directory depends on the server, so it is read and not assumed. Paths below it are
    // built with a case for "/", since "/" + "/" + pub would give a double slash that remoteDir
    // does not have.
    const std::string top = windowSession.remoteDir;
    WindowHandle dirs = Row(kRemoteDirList), files = Row(kRemoteFileList);
    ASSERT_GE(IndexOf(files, "top.txt"), 0);

    ClickItem(dirs, IndexOf(dirs, pub), true);
    ASSERT_TRUE(PumpUntil([&] { return IndexOf(files, "inside.txt") >= 0; }));
    EXPECT_EQ(windowSession.remoteDir, top == "/" ? "/" + pub : top + "/" + pub);
    // The file of the directory just left must be gone: the new listing replaces the old rows and
    // isn't added to them.
    EXPECT_EQ(IndexOf(files, "top.txt"), -1);

    ClickItem(dirs, IndexOf(dirs, ".."), true);
    ASSERT_TRUE(PumpUntil([&] { return IndexOf(files, "top.txt") >= 0; }));
    EXPECT_EQ(windowSession.remoteDir, top);

    // Both directories are in the history; choosing one goes there.
    WindowHandle history = Row(kRemoteDirHistory);
    // The name is 80 characters long and its path longer still. The suffix "/" + pub is found only
    // if the drop-down holds that end of the path uncut.
    const int pubItem = IndexEndingWith(history, "/" + pub);
    ASSERT_GE(pubItem, 0);
    PickComboItem(history, pubItem);
    ASSERT_TRUE(PumpUntil([&] { return IndexOf(files, "inside.txt") >= 0; })) << Joined(Items(history)) << Joined(MessageHistory());
    EXPECT_EQ(windowSession.remoteDir, top == "/" ? "/" + pub : top + "/" + pub);
    PickComboItem(history, IndexOf(history, top));
    ASSERT_TRUE(PumpUntil([&] { return IndexOf(files, "top.txt") >= 0; }));
    EXPECT_EQ(windowSession.remoteDir, top);
}

TEST_P(EndToEndTest, ReceiveWithTheArrowADoubleClickAndTheLessThanKey)
{
    // The sizes run from a single byte to several hundred thousand, and each file has a seed of
    // its own, so content that lands under the wrong name shows up. "stays.bin" is there to prove
    // that unselected files are left alone.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"one.bin", Bytes(300000, 1)}, {"two.bin", Bytes(1, 2)}, {"three.bin", Bytes(70001, 3)},
        {"four.bin", Bytes(4096, 4)}, {"stays.bin", Bytes(10, 5)}};
    for (const auto &[name, bytes] : files)
        server_->Put(name, bytes);
    START_SERVER();
    ASSERT_NO_FATAL_FAILURE(Connect());
    WindowHandle list = Row(kRemoteFileList);
    // The size is compared as well as the name, so a file that is merely there does not end the
    // wait. The contents are compared once at the end of the test, with no transfer running.
    auto arrived = [this](const std::string &name, const std::string &bytes) {
        return fs::exists(local_.path() / name) && fs::file_size(local_.path() / name) == bytes.size();
    };

    ClickItems(list, {IndexOf(list, "one.bin"), IndexOf(list, "two.bin")});
    Click(kReceiveArrow);
    ASSERT_TRUE(Settle([&] { return arrived("one.bin", files[0].second) && arrived("two.bin", files[1].second); }));

    ClickItem(list, IndexOf(list, "three.bin"), true);
    ASSERT_TRUE(Settle([&] { return arrived("three.bin", files[2].second); }));

    // "<" typed into the mask field starts a receive and is not typed there.
    ClickItem(list, IndexOf(list, "four.bin"));
    SetFocus(Row(kRemoteMask));
    // The mask is read before the key and compared after the receive: had "<" been handled as
    // text, it would stand in the field.
    const std::string mask = GetControlText(Row(kRemoteMask));
    TypeAccelerator(window_, '<', false);
    ASSERT_TRUE(Settle([&] { return arrived("four.bin", files[3].second); }));
    EXPECT_EQ(GetControlText(Row(kRemoteMask)), mask);

    for (const auto &[name, bytes] : files) {
        if (name == "stays.bin") {
            EXPECT_FALSE(fs::exists(local_.path() / name)) << "never selected";
            continue;
        }
        EXPECT_EQ(ReadFileBytes(local_.path() / name), bytes) << name;
        EXPECT_EQ(LogCount("<--", name), 1) << name;
        EXPECT_GE(IndexOf(Row(kLocalFileList), name), 0) << name << " is listed here";
    }
    // Four received files, four lines. This catches entries the per-name counts above would miss,
    // such as one for "stays.bin" or a line in the other direction.
    EXPECT_EQ(LogLines().size(), 4u);
}

TEST_P(EndToEndTest, SendWithTheArrowAndTheGreaterThanKey)
{
    START_SERVER();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.bin", Bytes(250000, 7)}, {"b.bin", Bytes(0, 8)}, {"c.bin", Bytes(999, 9)}};
    for (const auto &[name, bytes] : files)
        WriteFileBytes(local_.path() / name, bytes);
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The files were written after SetUp had put up the window, so the local list is read again
    // before rows are looked up in it. Otherwise IndexOf could give -1 and the clicks would select
    // nothing.
    Click(kLocalRefresh);
    WindowHandle local = Row(kLocalFileList);
    ASSERT_GE(IndexOf(local, "c.bin"), 0);
    // For the empty "b.bin" this holds as soon as the server has created it. Settle also waits for
    // the transfer to end, so the test does not run ahead of the send.
    auto landed = [this](const std::string &name, const std::string &bytes) {
        return fs::exists(server_->Path(name)) && fs::file_size(server_->Path(name)) == bytes.size();
    };

    ClickItems(local, {IndexOf(local, "a.bin"), IndexOf(local, "b.bin")});
    Click(kSendArrow);
    ASSERT_TRUE(Settle([&] { return landed("a.bin", files[0].second) && landed("b.bin", files[1].second); }));

    ClickItem(local, IndexOf(local, "c.bin"));
    SetFocus(Row(kLocalMask));
    TypeAccelerator(window_, '>', false);
    ASSERT_TRUE(Settle([&] { return landed("c.bin", files[2].second); }));
    // The mask still has the value it started with, so ">" was taken as a command although the
    // field had the focus.
    EXPECT_EQ(GetControlText(Row(kLocalMask)), "*.*");

    for (const auto &[name, bytes] : files) {
        EXPECT_EQ(ReadFileBytes(server_->Path(name)), bytes) << name;
        EXPECT_EQ(LogCount("-->", name), 1) << name;
        EXPECT_GE(IndexOf(Row(kRemoteFileList), name), 0) << name << " listed after the send";
    }
}

TEST_P(EndToEndTest, DroppedFilesGoUpOnlyWhileConnected)
{
    START_SERVER();
    const std::string first = Bytes(123456, 11), second = Bytes(77, 12);
    WriteFileBytes(local_.path() / "drop1.bin", first);
    WriteFileBytes(local_.path() / "Drop2.BIN", second);
    WriteFileBytes(local_.path() / "late.bin", "late");
    ASSERT_NO_FATAL_FAILURE(Connect());

    DropFiles(window_, {(local_.path() / "drop1.bin").string(), (local_.path() / "Drop2.BIN").string()});
    // Waits for the second dropped file to be listed, not merely to exist on the server: the
    // listing follows the send. The mixed-case name checks that the case reaches both server and
    // log unchanged.
    ASSERT_TRUE(PumpUntil([&] { return IndexOf(Row(kRemoteFileList), "Drop2.BIN") >= 0; }));
    EXPECT_EQ(ReadFileBytes(server_->Path("drop1.bin")), first);
    EXPECT_EQ(ReadFileBytes(server_->Path("Drop2.BIN")), second);
    EXPECT_EQ(LogCount("-->", "Drop2.BIN"), 1);

    // The same button connects and disconnects. The drop that follows must be refused with a
    // message and leave nothing on the server.
    Click(kConnectButton);
    ASSERT_EQ(windowSession.connected, 0);
    DropFiles(window_, {(local_.path() / "late.bin").string()});
    Pump(4);
    EXPECT_TRUE(Logged(kNotConnectedDrop));
    EXPECT_FALSE(fs::exists(server_->Path("late.bin")));

    ConnectWithOk();
    ASSERT_EQ(windowSession.connected, 1) << "connects again after the disconnect";
    EXPECT_GE(IndexOf(Row(kRemoteFileList), "drop1.bin"), 0);
}

// With three parallel transfers the arrows, a tree and a drop go through the
// queue: the window is never busy, the lists and the log follow once each
// queue ends, and quitting while one runs asks first.
TEST_P(EndToEndTest, WithParallelTransfersTheArrowsATreeAndADropGoThroughTheQueue)
{
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) {
        names.push_back("q" + std::to_string(i) + ".bin");
        server_->Put(names.back(), Bytes(20000 + 5000 * static_cast<size_t>(i), 40 + static_cast<unsigned>(i)));
    }
    fs::create_directories(local_.path() / "up" / "inner");
    WriteFileBytes(local_.path() / "up" / "a.bin", Bytes(120000, 60));
    WriteFileBytes(local_.path() / "up" / "inner" / "b.bin", Bytes(3, 61));
    WriteFileBytes(local_.path() / "dropped.bin", Bytes(7777, 62));
    START_SERVER();
    ASSERT_NO_FATAL_FAILURE(Connect());
    programSettings.parallelTransfers = 3;
    // Passive, as new profiles are: the queue's connections copy the window's profile.
    currentProfile.passive = true;
    auto queueEnded = [this] { return PumpUntil([] { return !WindowQueueRunning(); }, 30000); };

    WindowHandle remoteFiles = Row(kRemoteFileList);
    std::vector<int> rows;
    for (const std::string &n : names)
        rows.push_back(IndexOf(remoteFiles, n));
    std::sort(rows.begin(), rows.end());
    ClickItems(remoteFiles, rows);
    Click(kReceiveArrow);
    EXPECT_TRUE(Idle()) << "the queue leaves the window free";
    ASSERT_TRUE(queueEnded());
    for (const std::string &n : names) {
        EXPECT_TRUE(ReadFileBytes(local_.path() / n) == ReadFileBytes(server_->Path(n))) << n;
        EXPECT_EQ(LogCount("<--", n), 1) << n;
        EXPECT_GE(IndexOf(Row(kLocalFileList), n), 0) << n << " is listed here";
    }

    // A tree from the local directory list, after the question.
    WindowHandle localDirs = Row(kLocalDirList);
    ASSERT_GE(IndexOf(localDirs, "up"), 0);
    ClickItem(localDirs, IndexOf(localDirs, "up"));
    Reply(kIdYes);
    Click(kSendArrow);
    EXPECT_EQ(boxes_, 1);
    ASSERT_TRUE(queueEnded());
    EXPECT_TRUE(ReadFileBytes(server_->Path("up/a.bin")) == ReadFileBytes(local_.path() / "up" / "a.bin"));
    EXPECT_TRUE(ReadFileBytes(server_->Path("up/inner/b.bin")) == ReadFileBytes(local_.path() / "up" / "inner" / "b.bin"));
    ASSERT_TRUE(PumpUntil([&] { return IndexOf(Row(kRemoteDirList), "up") >= 0; })) << "the remote side refreshed";

    DropFiles(window_, {(local_.path() / "dropped.bin").string()});
    ASSERT_TRUE(PumpUntil([&] { return LogCount("-->", "dropped.bin") == 1; }, 30000));
    ASSERT_TRUE(queueEnded());
    EXPECT_TRUE(ReadFileBytes(server_->Path("dropped.bin")) == ReadFileBytes(local_.path() / "dropped.bin"));
    EXPECT_EQ(LogCount("-->", "dropped.bin"), 1);
    EXPECT_TRUE(EndWindowQueue(5000));
    programSettings.parallelTransfers = 1;
}

TEST_P(EndToEndTest, RenameDeleteAndDirectoriesOnTheServer)
{
    // Each file holds its own name. After the rename, "new.txt" containing "old.txt" shows that it
    // is the same file and not a new one.
    for (const char *name : {"old.txt", "d1.txt", "d2.txt", "d3.txt"})
        server_->Put(name, name);
    START_SERVER();
    ASSERT_NO_FATAL_FAILURE(Connect());
    WindowHandle files = Row(kRemoteFileList), dirs = Row(kRemoteDirList);

    ClickItem(files, IndexOf(files, "old.txt"));
    // The answer is queued before the click, because the prompt opens and is answered while the
    // click is being handled. Queued afterwards, it would find no prompt.
    Answer("new.txt");
    Click(kRemoteRename);
    EXPECT_EQ(ReadFileBytes(server_->Path("new.txt")), "old.txt");
    EXPECT_FALSE(fs::exists(server_->Path("old.txt")));
    EXPECT_GE(IndexOf(files, "new.txt"), 0);

    // No on the second of three skips it; Cancel on the second stops before the third.
    auto selectThree = [&] {
        // The two servers may list in different orders, so the rows are looked up and sorted, and
        // the names are returned in list order. That is the order the questions come in, which is
        // what ties the second reply to names[1].
        std::vector<int> rows = {IndexOf(files, "d1.txt"), IndexOf(files, "d2.txt"), IndexOf(files, "d3.txt")};
        std::sort(rows.begin(), rows.end());
        ClickItems(files, rows);
        std::vector<std::string> inListOrder;
        for (int row : rows)
            inListOrder.push_back(RemoteEntryName(files, row));
        return inListOrder;
    };
    auto names = selectThree();
    // Yes, No, Yes: the first and third names go, the second stays, and three boxes are counted.
    Reply(kIdYes);
    Reply(kIdNo);
    Reply(kIdYes);
    Click(kRemoteDelete);
    EXPECT_EQ(boxes_, 3);
    EXPECT_FALSE(fs::exists(server_->Path(names[0])));
    EXPECT_TRUE(fs::exists(server_->Path(names[1])));
    EXPECT_FALSE(fs::exists(server_->Path(names[2])));
    EXPECT_EQ(IndexOf(files, names[0]), -1) << "the list follows the server";

    // Only the two deleted files are put back; names[1] is still there. The names are then taken
    // again from the refreshed list, as the rows may have changed.
    server_->Put(names[0], "again");
    server_->Put(names[2], "again");
    Click(kRemoteRefresh);
    names = selectThree();
    boxes_ = 0;
    Reply(kIdYes);
    // Yes, then Cancel: two boxes, the first file gone, and the other two kept. A Cancel handled
    // like a No would bring up a third box.
    Reply(kIdCancel);
    Click(kRemoteDelete);
    EXPECT_EQ(boxes_, 2);
    EXPECT_FALSE(fs::exists(server_->Path(names[0])));
    EXPECT_TRUE(fs::exists(server_->Path(names[1])));
    EXPECT_TRUE(fs::exists(server_->Path(names[2])));

    Answer("made");
    Click(kRemoteMakeDir);
    EXPECT_TRUE(fs::is_directory(server_->Path("made")));
    ASSERT_GE(IndexOf(dirs, "made"), 0) << "listed after the make";
    // First No, which must leave the directory alone, then the row is selected again and Yes
    // removes it, both on the disk and in the list.
    ClickItem(dirs, IndexOf(dirs, "made"));
    Reply(kIdNo);
    Click(kRemoteRemoveDir);
    EXPECT_TRUE(fs::is_directory(server_->Path("made")));
    ClickItem(dirs, IndexOf(dirs, "made"));
    Reply(kIdYes);
    Click(kRemoteRemoveDir);
    EXPECT_FALSE(fs::exists(server_->Path("made")));
    EXPECT_EQ(IndexOf(dirs, "made"), -1);
}

TEST_P(EndToEndTest, ViewARemoteFileWithTheViewer)
{
    server_->Put("notes.txt", "viewed text");
    START_SERVER();
    // The viewer copies the file it is given where the test reads it.
    TempDir seen;
    // With "cp -t" the target directory comes first, so the file name the program puts after the
    // command becomes the source.
    programSettings.viewer = "cp -t " + seen.str();
    ASSERT_NO_FATAL_FAILURE(Connect());
    WindowHandle files = Row(kRemoteFileList);
    ClickItem(files, IndexOf(files, "notes.txt"));
    Click(kRemoteView);
    ASSERT_TRUE(PumpUntil([&] { return !Names(seen.path()).empty(); }, 2000)) << "the viewer never ran";
    // The name of the viewed copy is up to the program, so whatever single file turns up in the
    // directory is taken.
    const fs::path copy = seen.path() / *Names(seen.path()).begin();
    // cp creates the file before it has written it, so the directory entry alone is not enough.
    // "viewed text" is 11 bytes long; the comparison waits for that size.
    ASSERT_TRUE(PumpUntil([&] { return fs::file_size(copy) >= 11; }, 1000));
    EXPECT_EQ(ReadFileBytes(copy), "viewed text");
    EXPECT_TRUE(Idle());
}

TEST_P(EndToEndTest, TheRawListingGoesToAViewerWhosePathIsQuoted)
{
    server_->Put("listed.txt", "x");
    START_SERVER();
    // A directory with a blank: only a viewer split as View splits it names it whole.
    TempDir seen;
    const fs::path into = seen.path() / "raw listing";
    fs::create_directory(into);
    programSettings.viewer = "cp -t \"" + into.string() + "\"";
    ASSERT_NO_FATAL_FAILURE(Connect());
    for (const int id : {cmd::kMenuList, cmd::kMenuNlst}) {
        // Emptied before each command. Otherwise the file from the first listing would satisfy the
        // wait for the second, and a viewer that was not started would go unnoticed.
        for (const std::string &old : Names(into))
            fs::remove(into / old);
        Command(id);
        ASSERT_TRUE(PumpUntil([&] { return !Names(into).empty(); }, 2000)) << id << ": the viewer never ran";
        const fs::path copy = into / *Names(into).begin();
        // Read repeatedly until the name appears, since the copy may still be empty when first
        // seen. Both the long listing and the plain name list contain the name, so one test serves
        // both commands.
        EXPECT_TRUE(PumpUntil([&] { return ReadFileBytes(copy).find("listed.txt") != std::string::npos; }, 1000))
            << id;
    }
    EXPECT_TRUE(Idle());
}

TEST_P(EndToEndTest, CancelLongTransfersThenListDisconnectAndReconnect)
{
    // 256 << 20 is 268,435,456 bytes, large enough for the transfer to be still under way when the
    // cancel arrives.
    constexpr uintmax_t kBig = 256u << 20;
    {
        // resize_file needs a file that exists. The temporary stream creates it and closes it at
        // the end of the statement.
        std::ofstream(server_->Path("big.bin")).flush();
        fs::resize_file(server_->Path("big.bin"), kBig); // sparse: quick to make, slow enough to read
    }
    START_SERVER();
    ASSERT_NO_FATAL_FAILURE(Connect());
    WindowHandle files = Row(kRemoteFileList);
    ClickItem(files, IndexOf(files, "big.bin"));
    Click(kReceiveArrow);
    // The cancel must hit a running transfer, so the test waits for bytes on the disk, which come
    // to the hidden partial file first.
    ASSERT_TRUE(PumpUntil([&] { return BytesArriving(local_.path(), "big.bin") > 0; }));
    TypeAccelerator(window_, 'N', true); // Alt+N
    ASSERT_TRUE(PumpUntil(Idle, 4000)) << "the transfer did not stop";
    // No big.bin: at most the partial file a later receive resumes from
    // (both servers offer REST STREAM, SIZE and MDTM).
    EXPECT_FALSE(fs::exists(local_.path() / "big.bin")) << "a cancelled receive leaves no file";
    // The loop body may run once or not at all: a partial file is allowed but not required. Under
    // any other name a later receive could not find it to resume from.
    for (const fs::path &left : TargetAndPartial(local_.path(), "big.bin"))
        EXPECT_EQ(left.filename(), ".big.bin.part");
    // The button still offers to disconnect: cancelling ends the transfer, not the session.
    EXPECT_EQ(GetControlText(Row(kConnectButton)), kDisconnectLabel);

    // The session goes on: a fresh listing shows what the server has now.
    server_->Put("after.txt", "after");
    Click(kRemoteRefresh);
    EXPECT_TRUE(PumpUntil([&] { return IndexOf(files, "after.txt") >= 0; })) << "listing after the cancel"
                                                                             << Joined(MessageHistory());

    // A long send, stopped with the Cancel button.
    {
        std::ofstream(local_.path() / "up.bin").flush();
        fs::resize_file(local_.path() / "up.bin", kBig);
    }
    Click(kLocalRefresh);
    WindowHandle local = Row(kLocalFileList);
    ClickItem(local, IndexOf(local, "up.bin"));
    Click(kSendArrow);
    const fs::path sent = server_->Path("up.bin");
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(sent) && fs::file_size(sent) > 0; }));
    Click(kCancelButton);
    ASSERT_TRUE(PumpUntil(Idle, 4000)) << "the send did not stop";
    // A size below the full one shows that the send was cut short and had not simply finished
    // before the button was pressed.
    EXPECT_LT(fs::file_size(sent), kBig);
    server_->Put("later.txt", "later");
    Click(kRemoteRefresh);
    EXPECT_TRUE(PumpUntil([&] { return IndexOf(files, "later.txt") >= 0; })) << "listing after the cancelled send"
                                                                             << Joined(MessageHistory());

    Click(kConnectButton);
    EXPECT_EQ(windowSession.connected, 0);
    // Disconnecting empties the remote list, so what is found after the reconnect must come from
    // the new session.
    EXPECT_EQ(GetItemCount(files), 0);
    ConnectWithOk();
    ASSERT_EQ(windowSession.connected, 1);
    EXPECT_GE(IndexOf(Row(kRemoteFileList), "after.txt"), 0); // the connect makes this list anew
}

// Runs every EndToEndTest once per server. gtest combines tests and parameters when it
// initialises, so the mask test further down the file, past this line, is included as well.
INSTANTIATE_TEST_SUITE_P(Servers, EndToEndTest, testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd), KindName);

// Bad input against pyftpdlib: its root is "/", so ".." has somewhere not to go.
class BadInputTest : public SessionBase {
protected:
    void StartAndConnect()
    {
        // Start returns an empty text on success. Here a missing pyftpdlib is a failure and not a
        // skip, and the assertion prints the reason.
        ASSERT_EQ(server_.Start(), "");
        ConnectTo(server_);
        ASSERT_EQ(windowSession.connected, 1);
    }
    // The next PromptFromList gets this answer and OK.
    static void AnswerInList(const std::string &text)
    {
        // The text is captured by value because the action runs later, when the prompt opens, and
        // the caller's string may be a temporary that is gone by then.
        QueueDialogAction([text](WindowHandle prompt) {
            WindowHandle combo = GetControl(prompt, kIdPromptCombo);
            SetControlText(combo, text);
            ClickButton(GetControl(prompt, kIdOkButton));
        });
    }

    // A member of the fixture and not of the test body, so it is destroyed after TearDown has
    // waited for the worker.
    ServerUnderTest server_{ServerKind::Pyftpdlib};
};

TEST_F(BadInputTest, RemoteCommandsWhileBusyAreIgnored)
{
    server_.MakeDir("pub");
    server_.Put("f.txt", "f");
    WriteFileBytes(local_.path() / "l.txt", "l");
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    WindowHandle files = Row(kRemoteFileList), dirs = Row(kRemoteDirList);
    // A remote file, a directory and a local file are selected first, so that each command has
    // something to work on. Without that, a command could do nothing for lack of a selection and
    // the test would pass for the wrong reason.
    ClickItem(files, IndexOf(files, "f.txt"));
    ClickItem(dirs, IndexOf(dirs, "pub"));
    ClickItem(Row(kLocalFileList), IndexOf(Row(kLocalFileList), "l.txt"));
    const auto history = MessageHistory();
    const auto onServer = Names(server_.Root());
    const auto here = Names(local_.path());

    // Only the flag is set; no transfer runs. The session stays busy for as long as the test
    // needs, with no race against a real transfer's end.
    SetTransferBusy(windowSession, 1);
    // Fifteen commands follow, twelve from the loop and three list notifications. Thirty actions
    // leave room for two dialogs from each, so an unwanted dialog is counted and closed instead of
    // blocking the test.
    CountDialogs(30);
    for (int id : {cmd::kRemoteChangeDir, cmd::kRemoteMakeDir, cmd::kRemoteRemoveDir, cmd::kRemoteView,
                   cmd::kRemoteExec, cmd::kRemoteRefresh, cmd::kRemoteDelete, cmd::kRemoteRename, cmd::kSend,
                   cmd::kReceive, cmd::kMenuConnect, kCmdConnect})
        Command(id);
    Command(kIdRemoteDirList, kNotifyDoubleClicked);
    Command(kIdRemoteFileList, kNotifyDoubleClicked);
    Command(kIdRemoteDirHistory, kNotifySelectionChanged);
    Pump(4);
    EXPECT_EQ(MessageHistory(), history) << "nothing sent, nothing said";
    // A drop is refused too, and says why.
    DropFiles(window_, {(local_.path() / "l.txt").string()});
    Pump(4);
    SetTransferBusy(windowSession, 0);
    // The unused cancelling actions must go before the prompt at the end of this test, or the
    // first of them would cancel it in place of the queued answer.
    ClearDialogActions();

    EXPECT_EQ(dialogs_, 0) << "no prompt, no question";
    // The expected history is the one from before plus the refusal of the drop. Comparing whole
    // histories catches any further message or command sent.
    auto refused = history;
    refused.push_back(kBusyDrop);
    EXPECT_EQ(MessageHistory(), refused) << "nothing sent";
    EXPECT_EQ(Names(server_.Root()), onServer);
    EXPECT_EQ(Names(local_.path()), here);
    EXPECT_EQ(windowSession.remoteDir, "/");
    EXPECT_EQ(windowSession.connected, 1);

    // Free again, the same button works.
    Answer("made");
    Click(kRemoteMakeDir);
    EXPECT_TRUE(fs::is_directory(server_.Path("made")));
}

TEST_F(BadInputTest, DoubleClicksOnEmptyListsAndOnDotDotAtTheRoot)
{
    server_.MakeDir("pub");
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    WindowHandle files = Row(kRemoteFileList), dirs = Row(kRemoteDirList);
    ASSERT_EQ(GetItemCount(files), 0);
    ASSERT_EQ(GetItemCount(Row(kLocalFileList)), 0);

    // With nothing selected a transfer asks for a name; cancelled, nothing goes.
    CountDialogs(2);
    // There is no row to click in an empty list, so the notification is sent by itself. Settle
    // with a condition that is already true then just waits for the session to be idle.
    Command(kIdRemoteFileList, kNotifyDoubleClicked);
    ASSERT_TRUE(Settle([] { return true; }));
    Command(kIdLocalFileList, kNotifyDoubleClicked);
    ASSERT_TRUE(Settle([] { return true; }));
    EXPECT_EQ(dialogs_, 2);
    EXPECT_TRUE(Names(local_.path()).empty());
    EXPECT_EQ(Names(server_.Root()), std::set<std::string>{"pub"});
    // The count stays at 2 after this: viewing with nothing selected opens no prompt, unlike a
    // transfer.
    programSettings.doubleClickAction = 1; // view: nothing to view
    Command(kIdRemoteFileList, kNotifyDoubleClicked);
    EXPECT_EQ(dialogs_, 2);

    // Done twice, so the second round starts from whatever the first left behind. The row is
    // looked up again each time because the list may have been rebuilt.
    for (int i = 0; i < 2; ++i) {
        const int up = IndexOf(dirs, "..");
        ASSERT_GE(up, 0);
        ClickItem(dirs, up, true);
        Pump(4);
        EXPECT_EQ(windowSession.remoteDir, "/");
        EXPECT_GE(IndexOf(dirs, "pub"), 0);
    }
    EXPECT_EQ(windowSession.connected, 1);
}

TEST_F(BadInputTest, OddNamesTypedIntoPrompts)
{
    server_.MakeDir("sub");
    server_.Put("f.txt", "f");
    server_.Put("g.txt", "g");
    ASSERT_NO_FATAL_FAILURE(StartAndConnect());
    WindowHandle files = Row(kRemoteFileList);

    const std::string longName(80, 'm');
    // A path into a missing directory, the parent, blanks, the root and an 80-character name. Only
    // the last must succeed; the others may fail, and the test goes on with the same connection.
    for (const std::string &name : {std::string("a/b"), std::string(".."), std::string("   "), std::string("/"), longName}) {
        Answer(name);
        Click(kRemoteMakeDir);
    }
    EXPECT_TRUE(fs::is_directory(server_.Path(longName))) << "a prompt takes a long name whole";
    // Checks what exists and not what was answered: besides the files set up above and the long
    // name, only a directory whose name is all blanks is accepted, as a server may take that name.
    for (const std::string &name : Names(server_.Root()))
        EXPECT_TRUE(name == "sub" || name == "f.txt" || name == "g.txt" || name == longName ||
                    name.find_first_not_of(' ') == std::string::npos)
            << "made: \"" << name << "\"";

    // A rename stays inside the server's root, or goes into a directory named.
    ClickItem(files, IndexOf(files, "f.txt"));
    // Names a place two levels above the root. Where the file ends up inside the root is left
    // open; the checks below look in the parent and grandparent directories, where it must not
    // appear.
    Answer("../../escape.txt");
    Click(kRemoteRename);
    ClickItem(files, IndexOf(files, "g.txt"));
    Answer("sub/moved.txt");
    Click(kRemoteRename);
    EXPECT_EQ(ReadFileBytes(server_.Path("sub/moved.txt")), "g");
    EXPECT_FALSE(fs::exists(server_.Root().parent_path() / "escape.txt")) << "nothing outside the server's root";
    EXPECT_FALSE(fs::exists(server_.Root().parent_path().parent_path() / "escape.txt"));

    // Directories typed into the change prompt.
    AnswerInList("../../..");
    Click(kRemoteChangeDir);
    EXPECT_EQ(windowSession.remoteDir, "/");
    AnswerInList(std::string(80, 'q'));
    Click(kRemoteChangeDir);
    EXPECT_EQ(windowSession.remoteDir, "/");
    AnswerInList("sub/");
    Click(kRemoteChangeDir);
    EXPECT_EQ(windowSession.remoteDir, "/sub");
    EXPECT_GE(IndexOf(files, "moved.txt"), 0);
    EXPECT_EQ(windowSession.connected, 1);
}

// A deadlock on the GUI thread never returns to the test: this ends the
// process with a message rather than leave it hanging.
class Watchdog {
public:
    // The thread starts inside the initialiser list and uses the lock, the condition and the flag
    // at once. They are declared before thread_ and so are ready by then; moving thread_ up would
    // let it touch members not yet constructed.
    explicit Watchdog(int seconds)
        : thread_([this, seconds] {
              std::unique_lock<std::mutex> hold(lock_);
              // With the predicate, a spurious wake-up goes back to waiting, and a flag set before
              // the wait began is noticed. False comes back only when the time is up and finished_
              // is still unset.
              if (!done_.wait_for(hold, std::chrono::seconds(seconds), [this] { return finished_; })) {
                  std::fprintf(stderr, "hung for %d s beside a transfer on the worker\n", seconds);
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            // The flag changes under the lock, so the change can't fall between the thread's test
            // of it and its going to sleep, where the notification would be lost. The join is
            // needed because destroying a joinable std::thread terminates the program.
            std::lock_guard<std::mutex> hold(lock_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// The logon of a scripted server as the demonstration profile makes it.
Script Logon()
{
    // User and password must match what the tests pass to SaveDemoProfile, "u" and "p". The result
    // is a script to be continued, so each test appends the commands it expects next.
    return Script().Greet("220 scripted").Expect("USER u").Reply("331 password").Expect("PASS p").Reply("230 in");
}

// A scripted server for exact command sequences: logon, then one receive of
// "big.bin" whose data comes slowly; what follows is given by the test.
Script LogonAndSlowReceive(size_t dataBytes, int gapMs)
{
    // PORT is matched by its prefix because its argument holds a port that differs between runs;
    // ConnectBack uses it for the data connection. With 1 << 20 bytes in pieces of 4096 there are
    // 256 pieces, and gaps of 20 ms stretch them over some five seconds. Neither the data
    // connection nor the reply is ended here; the caller's script does that.
    return Logon()
        .Expect("TYPE I").Reply("200 type")
        .ExpectPrefix("PORT ").Reply("200 port")
        .Expect("RETR big.bin").Reply("150 opening")
        .ConnectBack().SendData(std::string(dataBytes, 'x'), 4096, gapMs);
}

class ScriptedSessionTest : public SessionBase {
protected:
    // Connects without a listing (the menu's Link-UP) and starts the receive.
    void ConnectAndReceive(ScriptedFtpServer &server)
    {
        SaveDemoProfile(server.Port(), "u", "p");
        // Queued before the command, which opens the connect dialog. No listing follows this way
        // of connecting, so the script can go from the logon straight to TYPE I.
        QueueDialogAction([](WindowHandle d) { ClickButton(GetControl(d, kIdOkButton)); });
        Command(cmd::kMenuConnect);
        ASSERT_EQ(windowSession.connected, 1);
        WindowHandle files = Row(kRemoteFileList);
        // The row is put in by hand, since without a listing the list is empty. The receive takes
        // the name from the row, and the script waits for exactly that name.
        AddItem(files, "big.bin");
        ClickItem(files, 0);
        Click(kReceiveArrow);
        ASSERT_TRUE(PumpUntil([this] { return BytesArriving(local_.path(), "big.bin") > 0; }))
            << "the receive did not start";
        // A transfer that had already ended would make the tests built on this meaningless, so the
        // busy state is required as well as bytes on the disk.
        ASSERT_TRUE(IsTransferBusy(windowSession));
    }
};

// Ending the session while a transfer runs on the worker: the close box,
// Q&UiT and the popup menu's LA&TER (all of which take the abort path; the
// first two once the quit question is answered Yes).
enum class EndWay { CloseBox, ExitCommand, DisconnectMenu };

class EndDuringTransferTest : public ScriptedSessionTest, public testing::WithParamInterface<EndWay> {};


TEST_P(EndDuringTransferTest, StopsTheWorkerSendsQuitAndDoesNotHang)
{
    // Whatever comes first after the data began (an abort, or QUIT itself), QUIT must come.
    ScriptedFtpServer server(LogonAndSlowReceive(1 << 20, 20).ExpectAny().Reply("221 bye"));
    ASSERT_NO_FATAL_FAILURE(ConnectAndReceive(server));
    const auto start = std::chrono::steady_clock::now();
    // Started once the transfer is running and before the way out is tried. Sixty seconds lies
    // well above the limit of ten checked below, so it comes into play only when the GUI thread
    // does not return at all.
    Watchdog watchdog(60);
    const EndWay way = GetParam();
    // Only the two ways that close the program ask the quit question. An action queued for the
    // disconnect menu would stay in the queue and answer the next dialog, the one that connects
    // again.
    if (way != EndWay::DisconnectMenu)
        QueueDialogAction([](WindowHandle box) { ClickButton(GetControl(box, kIdYes)); });
    if (way == EndWay::CloseBox)
        CloseWindow(window_);
    else
        Command(way == EndWay::ExitCommand ? kCmdExit : cmd::kMenuDisconnect);
    EXPECT_TRUE(PumpUntil(Idle, 2000)) << "the worker did not end";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(IsTransferBusy(windowSession));
    EXPECT_EQ(windowSession.controlSocket, kNoSocket);
    EXPECT_TRUE(Logged(kAbortingThread));
    EXPECT_TRUE(server.WaitScriptDone(5000));
    const auto transcript = server.Transcript();
    // The transcript is searched as a whole because something else, such as an abort, may come
    // before QUIT.
    EXPECT_NE(std::find(transcript.begin(), transcript.end(), "QUIT"), transcript.end()) << Joined(transcript);
    EXPECT_TRUE(TargetAndPartial(local_.path(), "big.bin").empty()) << "an ended receive leaves no file";

    if (way != EndWay::DisconnectMenu) {
        EXPECT_EQ(mainWindow, nullptr) << "the window is gone";
        // The close ended the message loop, and that quit stays noted until a loop
        // starts; one of the test's own takes it, so later dialogs of this process run.
        Pump(5);
        // Posting a quit here makes sure the loop below returns. The test then ends, as there is
        // no window left for the checks that follow.
        PostQuitMessage(0);
        RunMessageLoop();
        return;
    }
    // Still there, disconnected, and ready to connect again.
    EXPECT_EQ(GetControlText(Row(kConnectButton)), kConnectLabel);
    EXPECT_EQ(GetItemCount(Row(kRemoteFileList)), 0);
    // A real server for the second connect, since the scripted one has played its script. It
    // serves the local directory, which is enough for a logon and a listing.
    PyFtpServer again(local_.path(), "tester", "s3cret-Py7");
    ASSERT_NE(again.Port(), 0);
    SaveDemoProfile(again.Port(), "tester", "s3cret-Py7");
    ConnectWithOk();
    EXPECT_EQ(windowSession.connected, 1);
}

std::string EndWayName(const testing::TestParamInfo<EndWay> &info)
{
    switch (info.param) {
    case EndWay::CloseBox: return "CloseBox";
    case EndWay::ExitCommand: return "ExitCommand";
    default: return "DisconnectMenu";
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, EndDuringTransferTest,
                         testing::Values(EndWay::CloseBox, EndWay::ExitCommand, EndWay::DisconnectMenu), EndWayName);

// Alt+X, the close box and QUiT during a transfer ask first, No being what
// Enter gives. No leaves the transfer running; Yes ends it as FuckiT does and
// then the window: the file that was here before stays as it was.
TEST_F(ScriptedSessionTest, QuitDuringATransferAsksAndYesEndsItKeepingTheOldFile)
{
    // 22 bytes that must survive. The receive is allowed to overwrite, so only the way it is ended
    // decides whether they do.
    const std::string old = "the file that was here";
    WriteFileBytes(local_.path() / "big.bin", old);
    ScriptedFtpServer server(LogonAndSlowReceive(1 << 20, 20).ExpectAny().Reply("221 bye"));
    SaveDemoProfile(server.Port(), "u", "p");
    QueueDialogAction([](WindowHandle d) { ClickButton(GetControl(d, kIdOkButton)); });
    Command(cmd::kMenuConnect);
    ASSERT_EQ(windowSession.connected, 1);
    AddItem(Row(kRemoteFileList), "big.bin");
    ClickItem(Row(kRemoteFileList), 0);
    QueueDialogAction([](WindowHandle box) { ClickButton(GetControl(box, overwritedlg::kOverwrite)); });
    Click(kReceiveArrow);
    // Unlike BytesArriving this leaves out "big.bin" itself. The old file's 22 bytes would make
    // that count positive before anything had arrived, which is also why the shared
    // ConnectAndReceive isn't used here.
    auto partialBytes = [this] {
        uintmax_t bytes = 0;
        std::error_code ec;
        for (const fs::path &p : TargetAndPartial(local_.path(), "big.bin"))
            if (p.filename() != "big.bin")
                bytes += fs::file_size(p, ec);
        return bytes;
    };
    ASSERT_TRUE(PumpUntil([&] { return partialBytes() > 0; })) << "the receive did not start";
    Watchdog watchdog(60);

    std::vector<std::string> asked;
    // Queues one reply to the quit question and records the text shown. Pressing Enter instead of
    // clicking No tests which button is the default. The list is captured by reference and must
    // outlive the queued actions; the reply is captured by value.
    auto answer = [&asked](bool yes) {
        QueueDialogAction([&asked, yes](WindowHandle box) {
            asked.push_back(DisplayedText(box));
            if (yes)
                ClickButton(GetControl(box, kIdYes));
            else
                PressKey(box, KeyCode::Enter);
        });
    };
    answer(false);
    TypeKey(window_, 'X', true);
    answer(false);
    CloseWindow(window_);
    // Two questions with the same text, from the key and from the close box. The window's
    // survival, checked next, shows that Enter meant No.
    ASSERT_EQ(asked, (std::vector<std::string>{kQuitDuringTransfer, kQuitDuringTransfer}));
    ASSERT_NE(mainWindow, nullptr);
    // Growth beyond a size taken after both questions proves that the transfer is still running,
    // and not just that its partial file is still there.
    const uintmax_t before = partialBytes();
    EXPECT_TRUE(PumpUntil([&] { return partialBytes() > before; })) << "the transfer went on after No";
    EXPECT_TRUE(IsTransferBusy(windowSession));

    answer(true);
    Click(kExitButton);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(mainWindow, nullptr) << "the window is gone";
    EXPECT_TRUE(PumpUntil(Idle, 2000)) << "the worker did not end";
    EXPECT_EQ(ReadFileBytes(local_.path() / "big.bin"), old);
    EXPECT_EQ(TargetAndPartial(local_.path(), "big.bin"), std::vector<fs::path>{local_.path() / "big.bin"})
        << "no partial file is left";
    EXPECT_TRUE(server.WaitScriptDone(5000));
    // As above: the quit the close noted is taken by a loop of the test's own.
    Pump(5);
    PostQuitMessage(0);
    RunMessageLoop();
}

// A popup command to the server while the worker holds the connection is
// let go: the transfer keeps the connection and gets its own final reply.
TEST_F(ScriptedSessionTest, PopupCommandDuringAWorkerTransferIsIgnored)
{
    ScriptedFtpServer server(LogonAndSlowReceive(200000, 5).CloseData().Reply("226 done"));
    ASSERT_NO_FATAL_FAILURE(ConnectAndReceive(server));
    // Cleared before the command, so a "PWD" found below can only come from it and not from the
    // connect.
    ClearMessageHistoryForTesting();
    {
        Watchdog watchdog(60);
        Command(cmd::kMenuPwd);
    }
    EXPECT_TRUE(PumpUntil(Idle, 2000));
    // The full 200,000 bytes under the final name. Together with "226 done" in the history this
    // shows that the popup command took neither the connection nor the reply from the worker.
    EXPECT_EQ(fs::file_size(local_.path() / "big.bin"), 200000u) << "the transfer went on to its end";
    EXPECT_TRUE(server.WaitScriptDone(5000));
    const auto history = MessageHistory();
    EXPECT_EQ(std::find(history.begin(), history.end(), "PWD"), history.end()) << Joined(history);
    EXPECT_NE(std::find(history.begin(), history.end(), "226 done"), history.end()) << Joined(history);
}

// The logon of a scripted server, then TYPE I and PORT agreed to.
Script LogonTypeAndPort() { return Logon().Expect("TYPE I").Reply("200 type").ExpectPrefix("PORT ").Reply("200 port"); }

// The reply timer ticks on the window's timer, on the GUI thread, while the
// worker waits for the reply.
class WorkerTimeOutTest : public ScriptedSessionTest {
protected:
    void TearDown() override
    {
        // The period is set through a free function and so outlasts the fixture. Putting it back
        // here also covers a test that left early on a failed ASSERT.
        SetReplyTimerPeriodForTesting(0);
        ScriptedSessionTest::TearDown();
    }
};

// A server that falls silent in the middle of a reply is given up when the
// time-out runs out, not when it at last closes the connection.
TEST_F(WorkerTimeOutTest, SilenceInAReplyEndsTheWorkerSeriesAtTheTimeOut)
{
    // The hyphen after 150 opens a reply of several lines, which ends with a line starting "150 "
    // and a blank. That line does not come, so the client keeps waiting inside the reply. The
    // pause of 15 seconds is far longer than the time-out under test.
    ScriptedFtpServer server(LogonTypeAndPort().Expect("RETR big.bin").Reply("150-first line").Pause(15000).Close());
    SaveDemoProfile(server.Port(), "u", "p");
    QueueDialogAction([](WindowHandle d) { ClickButton(GetControl(d, kIdOkButton)); });
    Command(cmd::kMenuConnect);
    ASSERT_EQ(windowSession.connected, 1);
    // Shortened after the connect, so the logon isn't held to a limit of 100 ms.
    SetReplyTimerPeriodForTesting(50);
    currentProfile.timeout = 10; // two ticks: 100 ms of silence
    WindowHandle files = Row(kRemoteFileList);
    AddItem(files, "big.bin");
    ClickItem(files, 0);
    ClearMessageHistoryForTesting();
    const auto start = std::chrono::steady_clock::now();
    Click(kReceiveArrow);
    EXPECT_TRUE(IsTransferWorkerRunning()) << "the series runs on the worker";
    EXPECT_TRUE(PumpUntil(Idle, 800)) << "the series still waits: " << Joined(MessageHistory());
    // Four seconds is well short of the server's pause of fifteen, so the end can't have come from
    // the server closing the connection. The last check of this test confirms that the script is
    // still in its pause.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_FALSE(IsTransferBusy(windowSession));
    EXPECT_TRUE(Logged("Timer cancelled blocking call")) << Joined(MessageHistory());
    EXPECT_TRUE(Logged("150-first line"));
    EXPECT_FALSE(server.WaitScriptDone(0)) << "the server has not closed yet";
}

// The mode buttons work while a series runs; a change applies from the next
// file on, and the file in flight keeps the type it started with.
TEST_F(ScriptedSessionTest, TypeChangedDuringAFileAppliesToTheNextFile)
{
    // 61,440 bytes in pieces of 4096 are 15 pieces; at 40 ms apart the first file takes about 0.6
    // seconds, time enough to press the mode button.
    const std::string slow(60 * 1024, 's');
    // The order of the script is the heart of the test: TYPE A must come after the first file's
    // final reply and before the second file's PORT. A change applied at once or not at all would
    // break the sequence, which ScriptFollowed reports.
    ScriptedFtpServer server(LogonTypeAndPort()
                                 .Expect("RETR one.bin").Reply("150 first")
                                 .ConnectBack().SendData(slow, 4096, 40).CloseData().Reply("226 done")
                                 .Expect("TYPE A").Reply("200 type")
                                 .ExpectPrefix("PORT ").Reply("200 port")
                                 .Expect("RETR two.bin").Reply("150 second")
                                 .ConnectBack().SendData("second").CloseData().Reply("226 done"));
    SaveDemoProfile(server.Port(), "u", "p");
    QueueDialogAction([](WindowHandle d) { ClickButton(GetControl(d, kIdOkButton)); });
    Command(cmd::kMenuConnect);
    ASSERT_EQ(windowSession.connected, 1);
    WindowHandle files = Row(kRemoteFileList);
    AddItem(files, "one.bin");
    AddItem(files, "two.bin");
    SetItemSelected(files, 0, true);
    SetItemSelected(files, 1, true);
    Click(kReceiveArrow);
    ASSERT_TRUE(PumpUntil([this] {
        return fs::exists(local_.path() / "one.bin") && fs::file_size(local_.path() / "one.bin") > 0;
    })) << "the first file did not start";
    ASSERT_TRUE(IsTransferBusy(windowSession));
    Command(cmd::kAsciiButton);
    EXPECT_EQ(programSettings.transferMode, 'A');
    EXPECT_TRUE(PumpUntil(Idle, 2000));
    EXPECT_TRUE(server.ScriptFollowed(5000));
    EXPECT_EQ(ReadFileBytes(local_.path() / "one.bin"), slow);
    // "second" has no line ends, so it is the same in either type. That the type changed is shown
    // by the script, not by the contents.
    EXPECT_EQ(ReadFileBytes(local_.path() / "two.bin"), "second");
}

// Where the server goes away: in a listing, or in a transfer.
struct DropCase {
    // The suffix of the test's name, passed to gtest by the lambda in the instantiation below, so
    // letters and digits only.
    const char *what;
    // True drops the connection during the listing that follows a connect, false during a receive.
    bool listing;
};

class ServerDropsTest : public ScriptedSessionTest, public testing::WithParamInterface<DropCase> {};

TEST_P(ServerDropsTest, TheWindowStaysUsableAndConnectsAgain)
{
    std::unique_ptr<ScriptedFtpServer> server;
    if (GetParam().listing) {
        // The commands are those of a connect with a listing, in the order they are sent. The data
        // breaks off in the middle of the second line and no final reply follows, so the client
        // has half a line and a listing that was not completed.
        server = std::make_unique<ScriptedFtpServer>(
            Logon()
                .Expect("PWD").Reply("257 \"/\" is current")
                .Expect("SYST").Reply("215 UNIX Type: L8")
                .Expect("HELP").Reply("214 help")
                .ExpectPrefix("PORT ").Reply("200 port")
                .Expect("LIST -rtaFl").Reply("150 listing")
                .ConnectBack()
                .SendData("drwxr-xr-x 2 u g 4096 Jan 1 2020 pub\r\n-rw-r--r-- 1 u g 5 Jan")
                .Pause(100).CloseData().Close());
        SaveDemoProfile(server->Port(), "u", "p");
        ConnectWithOk();
    } else {
        // The data connection and then the control connection close after 200,000 bytes, with no
        // 226 in between: the receive is left without its final reply.
        server = std::make_unique<ScriptedFtpServer>(LogonAndSlowReceive(200000, 5).Pause(100).CloseData().Close());
        ASSERT_NO_FATAL_FAILURE(ConnectAndReceive(*server));
    }
    EXPECT_TRUE(server->WaitScriptDone(10000)) << Joined(server->Transcript());
    EXPECT_TRUE(PumpUntil(Idle, 4000));
    Pump(10);
    // The next command notices the server is gone and ends the session.
    Click(kLocalRefresh);
    EXPECT_EQ(GetControlText(Row(kConnectButton)), kConnectLabel);
    EXPECT_EQ(windowSession.connected, 0);
    EXPECT_TRUE(Logged(kConnectionLost));
    EXPECT_EQ(windowSession.controlSocket, kNoSocket);

    // A fresh server on another port. Connecting to it shows that nothing from the dropped
    // session, neither a socket nor a busy state, stands in the way.
    PyFtpServer again(local_.path(), "tester", "s3cret-Py7");
    ASSERT_NE(again.Port(), 0);
    SaveDemoProfile(again.Port(), "tester", "s3cret-Py7");
    ConnectWithOk();
    EXPECT_EQ(windowSession.connected, 1) << "Link-UP works again";
    EXPECT_EQ(GetControlText(Row(kConnectButton)), kDisconnectLabel);
}

INSTANTIATE_TEST_SUITE_P(Drops, ServerDropsTest,
                         testing::Values(DropCase{"InAListing", true}, DropCase{"InATransfer", false}),
                         [](const testing::TestParamInfo<DropCase> &info) { return std::string(info.param.what); });

// ---- the options dialogs on the real window, with the commands' own wiring ----

} // namespace

namespace mainlayout {
// gtest finds this by argument-dependent lookup, which searches the namespace of the type. That is
// why the unnamed namespace is closed and opened again around it. Without it a failed comparison
// would print the rectangle as raw bytes.
static void PrintTo(const Rect &r, std::ostream *os) { *os << "{" << r.x << "," << r.y << " " << r.w << "x" << r.h << "}"; }
} // namespace mainlayout

namespace {

// Where a control of the main window stands, in the window's client pixels.
mainlayout::Rect PlacedIn(WindowHandle window, WindowHandle control)
{
    // Both positions are taken in screen pixels and subtracted: a control at x 130 in a window
    // whose client area begins at 100 stands at 30. The result can then be compared directly with
    // what ComputeLayout returns.
    const ::Rect r = GetWindowRect(control);
    const ::Point origin = ClientToScreen(window, {0, 0});
    return {r.x - origin.x, r.y - origin.y, r.width, r.height};
}

// Drags a split line of the window with the mouse from one point to another.
void DragSplit(WindowHandle window, ::Point from, ::Point to)
{
    // Press on the line, move, release at the end point, as a hand would. The start must lie on
    // the split line, so callers take one coordinate from SplitX or SplitY and the other from a
    // point beside a list.
    MouseOnWindow(window, MouseAction::Press, from);
    MouseOnWindow(window, MouseAction::Move, to);
    MouseOnWindow(window, MouseAction::Release, to);
}

TEST_F(CommandsTest, ALayoutChangeSavedInProgramOptionsReLaysTheWindowAndResetsTheSplits)
{
    connectedOnce = true; // from then on a new arrangement brings the splits back to their defaults
    const int y = CurrentMainLayout().controls[kLocalDirList].y + 5;
    DragSplit(window_, {SplitX, y}, {SplitX - 90, y});
    const ::Rect client = GetClientRect(window_);
    // Computes the layout the window should have now, from its size and the current settings. No
    // split is filled in, so the default splits are what comes out. It is called again after each
    // change, since the settings are read at the time of the call.
    auto expected = [&] {
        LayoutInput in;
        in.clientWidth = client.width;
        in.clientHeight = client.height;
        in.baseX = DialogBaseUnits().x;
        in.baseY = DialogBaseUnits().y;
        in.alternate = programSettings.alternateLayout;
        in.buttonsOnTop = programSettings.buttonsOnTop;
        return ComputeLayout(in);
    };
    const MainLayout standard = expected();
    // The drag must really have moved something. If the splits were still at their defaults, the
    // test could not tell a reset from doing nothing.
    ASSERT_NE(PlacedIn(window_, Row(kLocalFileList)), standard.controls[kLocalFileList]) << "the split was dragged";

    const int rows[] = {kLocalDirList, kLocalFileList, kRemoteDirList, kRemoteFileList,
                        kLocalChangeDir, kRemoteRefresh, kConnectButton, kExitButton};
    // The boxes add up: the first round turns on the alternate layout, the second puts the buttons
    // on top in addition. Both settings are therefore on at the end.
    for (int box : {progdlg::kAlternateLayout, progdlg::kButtonsOnTop}) {
        const std::map<int, mainlayout::Rect> before = [&] {
            std::map<int, mainlayout::Rect> placed;
            for (int row : rows)
                placed[row] = PlacedIn(window_, Row(row));
            return placed;
        }();
        // Two dialogs, one inside the other. The click on the program options opens the second,
        // which takes the second queued action; the outer OK is pressed after that one has closed.
        // The actions must be queued in the order the dialogs open.
        QueueDialogAction([](WindowHandle options) {
            ClickButton(GetControl(options, optdlg::kProgramOptions));
            ClickButton(GetControl(options, kIdOkButton));
        });
        QueueDialogAction([box](WindowHandle program) {
            ClickButton(GetControl(program, box));
            ClickButton(GetControl(program, kIdOkButton));
        });
        Click(kOptionsButton);
        Pump(5);
        const MainLayout now = expected();
        EXPECT_TRUE(IsVisible(window_)) << box;
        EXPECT_EQ(SplitX, now.splitX) << box;
        EXPECT_EQ(SplitY, now.splitY) << box;
        int moved = 0;
        for (int row : rows) {
            const mainlayout::Rect placed = PlacedIn(window_, Row(row));
            EXPECT_EQ(placed, now.controls[row]) << "box " << box << ", row " << row;
            // Counts the controls that differ from their place before the change. If none did, the
            // comparison with the expected layout would also pass for an option without effect.
            moved += placed != before.at(row);
        }
        EXPECT_GT(moved, 0) << box;
    }
    EXPECT_TRUE(programSettings.alternateLayout);
    EXPECT_TRUE(programSettings.buttonsOnTop);
}

TEST_F(CommandsTest, SaveWinLocStoresTheSplitsWhereTheyWereDragged)
{
    const MainLayout &l = CurrentMainLayout();
    const int y = l.controls[kLocalDirList].y + 5;
    DragSplit(window_, {SplitX, y}, {SplitX - 70, y});
    const int x = l.controls[kLocalFileList].x + 10;
    DragSplit(window_, {x, SplitY}, {x, SplitY + 40});
    const int splitX = SplitX, splitY = SplitY;
    // The dragged values must differ from those already in the settings. Otherwise the old values
    // written again would look like a correct save.
    ASSERT_NE(splitX, programSettings.windowPlacement.splitX);
    ASSERT_NE(splitY, programSettings.windowPlacement.splitY);

    QueueDialogAction([](WindowHandle options) {
        ClickButton(GetControl(options, optdlg::kSaveWindowLocation));
        ClickButton(GetControl(options, kIdOkButton));
    });
    Click(kOptionsButton);
    const ::Rect r = GetWindowRect(window_);
    const std::string loc = ReadConfigString("LOC", "", 80);
    // Six numbers in this order: left, top, width, height, then the two splits. Third and fourth
    // are a size and not the right and bottom edges.
    EXPECT_EQ(loc, std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                       std::to_string(r.height) + "," + std::to_string(splitX) + "," + std::to_string(splitY));
}

TEST_P(EndToEndTest, TheRemoteMaskShowsOnlyTheFilesThatMatchIt)
{
    // Chosen for the edges of "*.txt": "TWO.TXT" matches in another case, "txt" has no dot, and
    // "four.txt.gz" has the ending only in the middle. The directory "dir.dat" would be hidden if
    // the mask applied to directories.
    for (const char *name : {"one.txt", "TWO.TXT", "three.dat", "txt", "four.txt.gz"})
        server_->Put(name, "x");
    server_->MakeDir("dir.dat");
    START_SERVER();
    ASSERT_NO_FATAL_FAILURE(Connect());
    WindowHandle files = Row(kRemoteFileList), dirs = Row(kRemoteDirList), field = Row(kRemoteMask);
    ASSERT_GE(IndexOf(files, "three.dat"), 0);
    // The field must have the focus when Enter arrives, because the key goes to the main window.
    // The text is set after the focus and the pumping, so handling the focus change can't
    // overwrite it.
    auto apply = [&](const std::string &mask) {
        SetFocus(field);
        Pump(2);
        SetControlText(field, mask);
        PressKey(window_, KeyCode::Enter);
    };
    auto names = [&] {
        std::set<std::string> shown;
        for (int i = 0; i < GetItemCount(files); ++i)
            shown.insert(RemoteEntryName(files, i));
        return shown;
    };

    apply("*.txt");
    ASSERT_TRUE(Settle([&] { return IndexOf(files, "three.dat") < 0; })) << Joined(Items(files));
    EXPECT_EQ(names(), (std::set<std::string>{"one.txt", "TWO.TXT"}));
    EXPECT_GE(IndexOf(dirs, "dir.dat"), 0) << "directories are not filtered";

    // A directory's cached listing is shown under the mask as well.
    ClickItem(dirs, IndexOf(dirs, "dir.dat"), true);
    // Inside the directory its own name is no longer listed, which is the sign that the change is
    // complete; its return shows the same for the way back.
    ASSERT_TRUE(Settle([&] { return IndexOf(dirs, "dir.dat") < 0; }));
    ClickItem(dirs, IndexOf(dirs, ".."), true);
    ASSERT_TRUE(Settle([&] { return IndexOf(dirs, "dir.dat") >= 0; }));
    EXPECT_EQ(names(), (std::set<std::string>{"one.txt", "TWO.TXT"}));

    // An empty mask hides nothing: all five files are back, including the one without a dot.
    apply("");
    ASSERT_TRUE(Settle([&] { return IndexOf(files, "three.dat") >= 0; }));
    EXPECT_EQ(names(), (std::set<std::string>{"one.txt", "TWO.TXT", "three.dat", "txt", "four.txt.gz"}));
    // Each "?" stands for exactly one character, so five must come before the dot. "three.dat"
    // fits; "one.txt" has three, and in "four.txt.gz" the fifth character is the dot, with "t"
    // where the mask wants one.
    apply("?????.*");
    ASSERT_TRUE(Settle([&] { return IndexOf(files, "one.txt") < 0; }));
    EXPECT_EQ(names(), (std::set<std::string>{"three.dat"}));
}

} // namespace
