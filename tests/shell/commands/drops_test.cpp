// Drag and drop on the main window against pyftpdlib: between the two sides,
// from a file manager, and out to one; the drops arrive as the toolkit's own
// drag events.
#include "shell/window_session.h"
#include "commands_fixture.h"
#include "platform/file_urls.h"
#include "transfer/transfer_series.h"

#include <set>

namespace {

using namespace testsupport;

// Top-level names only: a directory counts as one name and its contents are not listed. The set
// removes the dependence on directory order.
std::set<std::string> Names(const fs::path &dir)
{
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Adds a server of its own, serving `root_`, to the window and local directory of the base
// fixture. Tests call Connect themselves, after putting files in `root_`, so that these exist when
// the remote side is first listed.
class DropsTest : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        // The files hold random bytes and are compared byte for byte, so the mode is 'I', FTP's
        // image type, which converts nothing.
        programSettings.transferMode = 'I';
        programSettings.autoMode = false;
        programSettings.promptForNames = false;
        programSettings.logTransfers = false;
    }
    void TearDown() override
    {
        // The worker must finish before the server it talks to is destroyed, and the base closes
        // the session only after that. The check is not fatal, so the cleanup runs even when the
        // wait times out.
        EXPECT_TRUE(WaitForTransferWorker(20000));
        server_.reset();
        CommandsTest::TearDown();
    }
    // The ASSERTs here only leave this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    void Connect()
    {
        server_ = std::make_unique<PyFtpServer>(root_.path(), "tester", "s3cret-Py7");
        ASSERT_NE(server_->Port(), 0) << "pyftpdlib did not start";
        SaveDemoProfile(server_->Port(), "tester", "s3cret-Py7");
        ConnectWithOk();
        Pump(3);
        ASSERT_EQ(windowSession.connected, 1);
    }
    // Both are asked because the session's busy state and the running worker are separate; a test
    // may set the first by hand with no worker.
    static bool Idle() { return !IsTransferBusy(windowSession) && !IsTransferWorkerRunning(); }
    // Waits (bounded) until done() holds and no transfer runs.
    template <class F> static bool Settle(F done)
    {
        // done() and Idle() must hold in the same poll. Idle alone would already be true before a
        // queued drop has started anything.
        return PumpUntil([&] { return done() && Idle(); }, 4000);
    }
    // Compares sizes only, which is cheap enough to poll; the tests compare contents afterwards.
    // With the error_code overload a file that has not arrived yet gives false instead of an
    // exception, and a partly written one fails on its size.
    bool OnServer(const std::string &name, const std::string &bytes) const
    {
        std::error_code ec;
        return fs::file_size(root_.path() / name, ec) == bytes.size() && !ec;
    }
    bool Here(const std::string &name, const std::string &bytes) const
    {
        std::error_code ec;
        return fs::file_size(local_.path() / name, ec) == bytes.size() && !ec;
    }

    // Declared before the server, so it is destroyed after it and the served directory outlives
    // the server.
    TempDir root_;
    std::unique_ptr<PyFtpServer> server_;
};

TEST_F(DropsTest, LocalFilesDroppedOnTheRemoteSideGoAsTheArrowSendsThem)
{
    // One file of many blocks and one of 3 bytes, from different seeds so that mixed-up contents
    // would show. "Two.BIN" also checks that the case of a name survives.
    const std::string first = RandomBytes(200000, 1), second = RandomBytes(3, 2);
    WriteFileBytes(local_.path() / "one.bin", first);
    WriteFileBytes(local_.path() / "Two.BIN", second);
    Touch("left.txt");
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The files were written after the window opened, so the list needs a refresh before they can
    // be selected.
    Click(kLocalRefresh);
    WindowHandle files = Row(kLocalFileList);
    ClickItems(files, {IndexOf(files, "one.bin"), IndexOf(files, "Two.BIN")});

    // Onto the side they came from: nothing, not even a word.
    const auto said = MessageHistory();
    // The drag itself succeeds; what must not happen is any effect, so the history is compared
    // with the copy taken above.
    EXPECT_TRUE(DragItems(files, Row(kLocalDirList)));
    Pump(4);
    EXPECT_EQ(MessageHistory(), said);
    EXPECT_EQ(Names(root_.path()), std::set<std::string>{});

    ASSERT_TRUE(DragItems(files, Row(kRemoteFileList)));
    ASSERT_TRUE(Settle([&] { return OnServer("one.bin", first) && OnServer("Two.BIN", second); }));
    EXPECT_EQ(ReadFileBytes(root_.path() / "one.bin"), first);
    EXPECT_EQ(ReadFileBytes(root_.path() / "Two.BIN"), second);
    EXPECT_EQ(Names(root_.path()), (std::set<std::string>{"one.bin", "Two.BIN"})) << "only the selection";
    // Polled separately because the bytes reaching the server does not mean that the remote list
    // has been redrawn.
    ASSERT_TRUE(PumpUntil([&] { return IndexOf(Row(kRemoteFileList), "Two.BIN") >= 0; }));
}

TEST_F(DropsTest, RemoteItemsDroppedOnTheLocalSideAreReceived)
{
    const std::string file = RandomBytes(70001, 3), inner = RandomBytes(999, 4);
    // "stays.bin" is never selected, so its absence on the local side shows that only the
    // selection was fetched.
    WriteFileBytes(root_.path() / "got.bin", file);
    WriteFileBytes(root_.path() / "stays.bin", "no");
    fs::create_directories(root_.path() / "tree" / "sub");
    WriteFileBytes(root_.path() / "tree" / "sub" / "inner.bin", inner);
    ASSERT_NO_FATAL_FAILURE(Connect());
    WindowHandle remoteFiles = Row(kRemoteFileList), remoteDirs = Row(kRemoteDirList);
    ClickItems(remoteFiles, {IndexOf(remoteFiles, "got.bin")});
    ASSERT_TRUE(DragItems(remoteFiles, Row(kLocalDirList)));
    ASSERT_TRUE(Settle([&] { return Here("got.bin", file); }));
    EXPECT_EQ(ReadFileBytes(local_.path() / "got.bin"), file);
    EXPECT_FALSE(fs::exists(local_.path() / "stays.bin"));

    // A directory dragged goes as a tree after the arrow's question, though a
    // file is still selected beside it.
    ClickItem(remoteDirs, IndexOf(remoteDirs, "tree"));
    // Guards the premise: with no file still selected, the drag below would not show that the list
    // dragged from decides what goes.
    ASSERT_GE(GetSelectedItems(remoteFiles, 5).size(), 1u);
    Reply(kIdYes);
    ASSERT_TRUE(DragItems(remoteDirs, Row(kLocalFileList)));
    // Waiting for the answered box first separates a question that never came from a tree that
    // never arrived.
    ASSERT_TRUE(Settle([&] { return boxes_ == 1; }));
    // Existence is enough here because Settle also requires that no transfer runs, so the file is
    // no longer being written.
    ASSERT_TRUE(Settle([&] { return fs::exists(local_.path() / "tree" / "sub" / "inner.bin"); }));
    EXPECT_EQ(ReadFileBytes(local_.path() / "tree" / "sub" / "inner.bin"), inner);
    EXPECT_EQ(CurrentDirectory(), local_.str()) << "the walk comes back";
}

TEST_F(DropsTest, AFileManagersFilesFromAnotherFolderAreSentByTheirPaths)
{
    TempDir elsewhere;
    const std::string loose = RandomBytes(123457, 5), deep = RandomBytes(4096, 6);
    // The blank and the "#" must be escaped in a file URL; an unescaped "#" would start a fragment
    // and cut the name to "a b".
    WriteFileBytes(elsewhere.path() / "a b#1.bin", loose);
    fs::create_directories(elsewhere.path() / "folder" / "in");
    WriteFileBytes(elsewhere.path() / "folder" / "in" / "deep.bin", deep);
    Touch("mine.txt");
    ASSERT_NO_FATAL_FAILURE(Connect());
    const std::string shown = CurrentDirectory();

    // Two entries that are no local file: another scheme, and a file URL that names another host.
    // Lines end in CR LF and "#" starts a comment, as the text/uri-list format has it.
    const std::string foreign = "http://example.org/page.html\r\nfile://elsewhere.example/x\r\n";
    const std::string uris = "# dragged from the desktop\r\n" +
                             UriListOf({(elsewhere.path() / "a b#1.bin").string(),
                                        (elsewhere.path() / "folder").string()}) +
                             foreign;
    // On the local side files of this machine have nowhere to go.
    EXPECT_TRUE(DropUriList(Row(kLocalFileList), uris));
    Pump(4);
    EXPECT_TRUE(Names(root_.path()).empty());

    // What is not a file here is named and left.
    ASSERT_TRUE(DropUriList(Row(kRemoteFileList), foreign));
    Pump(4);
    EXPECT_TRUE(LoggedContaining("http://example.org/page.html ignored: not a file on this machine"));
    EXPECT_TRUE(LoggedContaining("file://elsewhere.example/x ignored: not a file on this machine"));
    EXPECT_TRUE(Names(root_.path()).empty());

    Reply(kIdYes); // the trees' question
    // The mixed list goes through whole: the comment is skipped, the foreign entries do not stop
    // the others, and the file and the folder are both sent from a directory the window is not
    // showing.
    ASSERT_TRUE(DropUriList(Row(kRemoteDirList), uris));
    ASSERT_TRUE(Settle([&] { return OnServer("a b#1.bin", loose) && OnServer("folder/in/deep.bin", deep); }));
    // One question for the whole drop, and none for the loose file.
    EXPECT_EQ(boxes_, 1);
    EXPECT_EQ(ReadFileBytes(root_.path() / "a b#1.bin"), loose);
    EXPECT_EQ(ReadFileBytes(root_.path() / "folder" / "in" / "deep.bin"), deep);
    EXPECT_EQ(Names(root_.path()), (std::set<std::string>{"a b#1.bin", "folder"}));

    // The local side shows what it showed before.
    EXPECT_EQ(CurrentDirectory(), shown);
    EXPECT_GE(IndexOf(Row(kLocalFileList), "mine.txt"), 0);
    // "in" lies inside the dropped folder; finding it here would mean that the walk through that
    // folder had left the local list showing it.
    EXPECT_EQ(IndexOf(Row(kLocalDirList), "in"), -1);
}

TEST_F(DropsTest, DropsWhileATransferRunsAreRefusedAndSaidSo)
{
    WriteFileBytes(local_.path() / "l.bin", "local");
    // The same file is used as a file manager's drop, by its full path, and as an item in the
    // local list.
    const std::string outside = (local_.path() / "l.bin").string();
    WriteFileBytes(root_.path() / "r.bin", "remote");
    ASSERT_NO_FATAL_FAILURE(Connect());
    Click(kLocalRefresh);
    ClickItems(Row(kLocalFileList), {IndexOf(Row(kLocalFileList), "l.bin")});
    ClickItems(Row(kRemoteFileList), {IndexOf(Row(kRemoteFileList), "r.bin")});

    // Set by hand, so the refusal is tested with no real transfer to race against. The history is
    // cleared next so that only the refusals are counted.
    SetTransferBusy(windowSession, 1);
    ClearMessageHistoryForTesting();
    EXPECT_TRUE(DragItems(Row(kLocalFileList), Row(kRemoteFileList)));
    Pump(3);
    // One drop gives exactly one message. Three more follow, remote to local, URLs on the remote
    // list and files on the window itself, which makes the four checked below.
    EXPECT_EQ(MessageHistory(), std::vector<std::string>{kBusyDrop});
    ASSERT_TRUE(DragItems(Row(kRemoteFileList), Row(kLocalFileList)));
    ASSERT_TRUE(DropUriList(Row(kRemoteFileList), UriListOf({outside})));
    DropFiles(window_, {outside});
    Pump(4);
    EXPECT_EQ(MessageHistory(), std::vector<std::string>(4, kBusyDrop));
    // Also needed for the last step: Settle could never succeed while the session reads busy.
    SetTransferBusy(windowSession, 0);
    EXPECT_EQ(Names(root_.path()), std::set<std::string>{"r.bin"});
    EXPECT_EQ(ReadFileBytes(local_.path() / "l.bin"), "local");

    // The same drop goes once the transfer is over.
    ASSERT_TRUE(DropUriList(Row(kRemoteFileList), UriListOf({outside})));
    ASSERT_TRUE(Settle([&] { return OnServer("l.bin", "local"); }));
}

TEST_F(DropsTest, ADragOutOfTheLocalListsOffersTheirFilesByFullPath)
{
    Touch("plain.txt");
    Touch("UPPER.TXT");
    Touch("with space.txt");
    fs::create_directory(local_.path() / "sub dir");
    Click(kLocalRefresh);
    WindowHandle files = Row(kLocalFileList), dirs = Row(kLocalDirList);
    const int upper = IndexOf(files, "UPPER.TXT");
    ASSERT_GE(upper, 0);
    // An upper-case name and one with a blank: the offered URLs must keep the first as it is and
    // escape the second. "plain.txt" stays unselected and must not appear.
    ClickItems(files, {upper, IndexOf(files, "with space.txt")});
    EXPECT_EQ(DraggedUriList(files),
              UriListOf({(local_.path() / "UPPER.TXT").string(), (local_.path() / "with space.txt").string()}));

    std::vector<int> picked = {IndexOf(dirs, "sub dir")};
    // These entries are selected too when the list shows them, yet the check below expects "sub
    // dir" alone. The -1 test keeps a missing entry out of the selection.
    for (const char *entry : {"..", "[-/-]"})
        if (IndexOf(dirs, entry) >= 0)
            picked.push_back(IndexOf(dirs, entry));
    ClickItems(dirs, picked);
    EXPECT_EQ(DraggedUriList(dirs), UriListOf({(local_.path() / "sub dir").string()}));

    // Put straight into the list, so no server or logon is needed to have a remote item to drag.
    AddItem(Row(kRemoteFileList), "remote.txt");
    ClickItems(Row(kRemoteFileList), {0});
    EXPECT_EQ(DraggedUriList(Row(kRemoteFileList)), "") << "a remote file is not here to give";
}

} // namespace
