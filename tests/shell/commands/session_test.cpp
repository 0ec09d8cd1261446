// Connecting through the profile dialog, disconnecting and the busy rule,
// against real servers.
#include "shell/window_session.h"
#include "engine/secure_session.h"
#include "listing/local_listing.h"
#include "shell/side_access.h"
#include "transfer/transfer_series.h"

#include "commands_fixture.h"
#include "tests/support/vsftpd_server.h"

namespace {

using namespace testsupport;

// Follows a session from the profile dialog to its end and checks that the connect button, the
// title, the lists and the log agree with the session state. Most tests save a profile for a
// server they start on the spot, connect through the dialog and then click, post a command or take
// the server away. Steps that finish later are awaited by pumping events until the state changes.
// The session and its settings are global, so the order of the steps within a test matters: what
// one leaves behind is the starting point of the next.
TEST_F(CommandsTest, ConnectDisconnectAndConnectAgainWithPyftpdlib)
{
    TempDir root;
    PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0) << "pyftpdlib did not start";
    SaveDemoProfile(server.Port(), "tester", "s3cret-Py7");

    ConnectWithOk();
    ASSERT_NE(windowSession.controlSocket, kNoSocket);
    EXPECT_EQ(windowSession.connected, 1);
    EXPECT_EQ(GetControlText(Row(kConnectButton)), kDisconnectLabel);
    EXPECT_TRUE(connectedOnce);

    // The same button connects and disconnects; the session state decides which, and the caption
    // follows it.
    Click(kConnectButton); // while connected: disconnects
    EXPECT_EQ(windowSession.controlSocket, kNoSocket);
    EXPECT_EQ(windowSession.connected, 0);
    EXPECT_EQ(GetControlText(Row(kConnectButton)), kConnectLabel);
    EXPECT_EQ(GetWindowTitle(window_), "Tessivane");
    EXPECT_TRUE(Logged("QUIT"));

    // A second session in the same window shows that the first one left nothing behind that blocks
    // a new logon.
    ConnectWithOk();
    EXPECT_EQ(windowSession.connected, 1);
}

TEST_F(CommandsTest, CancelledProfileDialogConnectsNothing)
{
    // Cancel must leave no socket open and the caption as it was.
    QueueDialogAction([](WindowHandle d) { ClickButton(GetControl(d, kIdCancelButton)); });
    Click(kConnectButton);
    EXPECT_EQ(windowSession.controlSocket, kNoSocket);
    EXPECT_EQ(GetControlText(Row(kConnectButton)), kConnectLabel);
}

TEST_F(CommandsTest, RetriesMakeThatManyMoreAttempts)
{
    // A port nobody listens on: every attempt fails at once.
    uint16_t port = 0;
    {
        // The server is started just to learn a port that was free. It ends with this block, and
        // the number is used after nobody listens there any more.
        TempDir root;
        PyFtpServer server(root.path(), "u", "p");
        port = server.Port();
    }
    ASSERT_NE(port, 0);
    // The 2 is the number of retries after the first attempt, hence 1 + 2 = 3 failure lines below.
    SaveDemoProfile(port, "u", "p", 2);
    ConnectWithOk();
    EXPECT_EQ(windowSession.connected, 0);
    int attempts = 0;
    // The comparison adds 1 for a matching line and 0 for others; the whole line has to match.
    for (const std::string &line : MessageHistory())
        attempts += line == "Connection to 127.0.0.1 failed";
    EXPECT_EQ(attempts, 3);
}

TEST_F(CommandsTest, RemoteRenameWithVsftpdAndTheBusyRule)
{
    TempDir anon, user;
    std::ofstream(user.path() / "before.txt") << "content";
    VsftpdServer server;
    const std::string error = server.Start(anon.path(), user.path());
    // Without a vsftpd that starts there is nothing to test, so the test is skipped with the
    // reason and does not fail.
    if (!error.empty())
        GTEST_SKIP() << error;
    SaveDemoProfile(static_cast<uint16_t>(server.port()), VsftpdServer::kUser, VsftpdServer::kPassword);
    ConnectWithOk();
    ASSERT_EQ(windowSession.connected, 1);

    // What the identification of the listing would have found.
    windowSession.features.renameEnabled = windowSession.features.deleteEnabled = true;
    WindowHandle files = Row(kRemoteFileList);
    // The name is added by hand if the listing did not bring it, since the test is about the
    // rename and not about reading listings.
    if (IndexOf(files, "before.txt") < 0)
        AddItem(files, "before.txt");
    const int index = IndexOf(files, "before.txt");

    // While a transfer is busy the remote side ignores its commands.
    SetTransferBusy(windowSession, 1);
    ClickItem(files, index);
    // An answer for a prompt that should not appear. If the busy rule broke, the rename would go
    // ahead and show in the log as RNFR. Unused, it is cleared so that the later rename does not
    // receive "never.txt".
    Answer("never.txt");
    Click(kRemoteRename);
    ClearDialogActions();
    // On a live session this click would disconnect, so a session that is still connected proves
    // that it was ignored.
    Click(kConnectButton);
    SetTransferBusy(windowSession, 0);
    EXPECT_EQ(windowSession.connected, 1) << "the connect button does nothing while busy";
    EXPECT_FALSE(LoggedContaining("RNFR"));

    // The position is looked up again in case the list has changed since the first attempt.
    ClickItem(files, IndexOf(files, "before.txt"));
    Answer("after.txt");
    Click(kRemoteRename);
    EXPECT_TRUE(fs::exists(user.path() / "after.txt"));
    EXPECT_FALSE(fs::exists(user.path() / "before.txt"));

    // A name the server does not have: RNFR fails, no RNTO goes out.
    ClearMessageHistoryForTesting();
    // The name exists in the list alone, so the server has to refuse RNFR. The log was cleared
    // first because the successful rename left its own RNTO there.
    AddItem(files, "missing.txt");
    ClickItem(files, IndexOf(files, "missing.txt"));
    Answer("x.txt");
    Click(kRemoteRename);
    EXPECT_TRUE(LoggedContaining("RNFR missing.txt"));
    EXPECT_FALSE(LoggedContaining("RNTO"));
}

TEST_F(CommandsTest, ServerGoneMidSessionLeavesTheWindowUsable)
{
    TempDir root;
    uint16_t port = 0;
    {
        // The server lives in this block; leaving it ends the server while the window still
        // believes it is connected.
        PyFtpServer server(root.path(), "tester", "s3cret-Py7");
        ASSERT_NE(server.Port(), 0);
        port = server.Port();
        SaveDemoProfile(port, "tester", "s3cret-Py7");
        ConnectWithOk();
        ASSERT_EQ(windowSession.connected, 1);
    }
    // The server is gone: the next command notices, and the session ends.
    Click(kRemoteRefresh);
    EXPECT_TRUE(Logged(kConnectionLost));
    EXPECT_EQ(windowSession.connected, 0);
    EXPECT_EQ(GetControlText(Row(kConnectButton)), kConnectLabel);
    // Names from a lost session must not stay on offer.
    EXPECT_EQ(GetItemCount(Row(kRemoteFileList)), 0);
    // The new server may get another port, so the profile is saved again before connecting.
    PyFtpServer again(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(again.Port(), 0);
    SaveDemoProfile(again.Port(), "tester", "s3cret-Py7");
    ConnectWithOk();
    EXPECT_EQ(windowSession.connected, 1) << "Link-UP works again";
}

// A session the server ends while the window waits shows as ended within a
// second, unclicked; the next remote command offers to log on again and goes
// on where the user was, or does nothing when declined.
TEST_F(CommandsTest, ASessionTheServerEndsShowsAtOnceAndTheNextCommandOffersToLogOnAgain)
{
    TempDir root;
    fs::create_directory(root.path() / "docs");
    std::ofstream(root.path() / "docs" / "in-docs.txt") << "x";
    // Held by pointer so that the loop below can end the server and bring it back at a moment of
    // its choosing.
    auto server = std::make_unique<PyFtpServer>(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server->Port(), 0);
    SaveDemoProfile(server->Port(), "tester", "s3cret-Py7");
    ConnectWithOk();
    ASSERT_EQ(windowSession.connected, 1);
    // Changes the directory on the session directly; the refresh that follows brings the window up
    // to date with it.
    ASSERT_EQ(ChangeRemoteDirectory(windowSession, "docs"), ReplyCompletion);
    Click(kRemoteRefresh);
    ASSERT_EQ(windowSession.remoteDir, "/docs");
    // The title has to differ now, or finding the bare program name after the loss would prove
    // nothing.
    EXPECT_NE(GetWindowTitle(window_), "Tessivane");

    // The order matters: the pass that logs on again leaves a live session for the second one to
    // lose. Turned round, the second pass would begin without a session.
    for (const bool again : {true, false}) {
        SCOPED_TRACE(again ? "Link-UP again" : "declined");
        server.reset(); // the server ends the session; nothing is clicked
        // Nothing is clicked here, so the window has to notice the loss by itself while events are
        // pumped.
        ASSERT_TRUE(PumpUntil([] { return windowSession.connected == 0; }, 600));
        EXPECT_TRUE(Logged(kConnectionLost));
        EXPECT_EQ(GetWindowTitle(window_), "Tessivane");
        EXPECT_EQ(GetControlText(Row(kConnectButton)), kConnectLabel);

        server = std::make_unique<PyFtpServer>(root.path(), "tester", "s3cret-Py7");
        ASSERT_NE(server->Port(), 0);
        // The restarted server may listen on another port. The profile in use is changed directly,
        // because the offer to log on again does not go through the profile dialog.
        currentProfile.port = server->Port(); // the same server, back
        // The count before the click, so that exactly one question is asked for in either pass,
        // whatever boxes came earlier.
        const int asked = boxes_;
        Reply(again ? kIdYes : kIdNo);
        Click(kRemoteRefresh);
        EXPECT_EQ(boxes_, asked + 1);
        EXPECT_EQ(windowSession.connected, again ? 1 : 0);
        if (again) {
            // A new logon starts in the server's root, so /docs here means that the program went
            // back to where the user was.
            EXPECT_EQ(windowSession.remoteDir, "/docs");
            EXPECT_GE(IndexOf(Row(kRemoteFileList), "in-docs.txt"), 0);
        }
    }
    // Declined once, it is not asked again.
    Click(kRemoteRefresh);
    EXPECT_EQ(windowSession.connected, 0);
}

} // namespace

namespace {

// The encryption mark belongs to encrypted sessions only: a clear-text one
// shows the host alone.
TEST_F(CommandsTest, AClearTextSessionCarriesNoEncryptionMark)
{
    TempDir root;
    PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0);
    SaveDemoProfile(server.Port(), "tester", "s3cret-Py7");
    ConnectWithOk();
    ASSERT_EQ(windowSession.connected, 1);
    const std::string title = GetWindowTitle(window_);
    // The host must be there, so the missing mark below is not simply the result of an empty
    // title.
    EXPECT_NE(title.find("127.0.0.1"), std::string::npos) << title;
    EXPECT_FALSE(SessionEncrypted(windowSession));
    EXPECT_EQ(title.find("[TLS]"), std::string::npos) << title;
    EXPECT_FALSE(LoggedContaining("Encrypted session"));
}

TEST_F(CommandsTest, BrowseIntoARemoteDirectoryAndBackAndPictureTheWindow)
{
    TempDir root;
    fs::create_directory(root.path() / "pub");
    std::ofstream(root.path() / "pub" / "inside.txt") << "inside";
    std::ofstream(root.path() / "top.txt") << "top";
    Touch("local.txt");
    PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0);
    SaveDemoProfile(server.Port(), "tester", "s3cret-Py7");
    ConnectWithOk();
    ASSERT_EQ(windowSession.connected, 1);
    Pump(5);
    WindowHandle dirs = Row(kRemoteDirList);
    WindowHandle files = Row(kRemoteFileList);
    ASSERT_GE(IndexOf(dirs, "pub"), 0);
    EXPECT_GE(IndexOf(files, "top.txt"), 0);
    fs::create_directories("/tmp/shots");
    EXPECT_TRUE(SaveScreenshot(window_, "/tmp/shots/connected.png"));

    // The last argument makes this a double click, which enters the directory; a single one would
    // just select it.
    ClickItem(dirs, IndexOf(dirs, "pub"), true);
    Pump(5);
    EXPECT_GE(IndexOf(Row(kRemoteFileList), "inside.txt"), 0);
    // The list now shows the contents of pub, so the position of ".." is looked up afresh.
    ClickItem(Row(kRemoteDirList), IndexOf(Row(kRemoteDirList), ".."), true);
    Pump(5);
    EXPECT_GE(IndexOf(Row(kRemoteFileList), "top.txt"), 0);
}

} // namespace

namespace {

TEST_F(CommandsTest, CommandLineDirectoryLeavesTheWindowOpenOnALiveConnection)
{
    testsupport::TempDir root;
    fs::create_directory(root.path() / "docs");
    std::ofstream(root.path() / "readme.txt") << "hello";
    testsupport::PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0);
    SaveDemoProfile(server.Port(), "tester", "s3cret-Py7");
    // Only a window someone can see is left open on a directory.
    struct Attended {
        // Set and reset by an object, so the setting is undone even when a failed ASSERT leaves
        // the test early.
        Attended() { PretendAttendedForTesting(true); }
        ~Attended() { PretendAttendedForTesting(false); }
    } attended;

    // Posted and not called: the command runs from the event loop, so the test has to wait for the
    // listing. The text gives a profile and, after the colon, a directory on its server.
    PostCommand(window_, kCmdCommandLineTransfer, "demo:/");
    ASSERT_TRUE(PumpUntil([&] { return GetItemCount(Row(kRemoteFileList)) > 0; }));
    EXPECT_EQ(windowSession.connected, 1);
    EXPECT_NE(mainWindow, nullptr);
    EXPECT_EQ(GetControlText(Row(kConnectButton)), kDisconnectLabel);
    EXPECT_GE(IndexOf(Row(kRemoteDirList), "docs"), 0);

    Click(kConnectButton); // and it disconnects
    EXPECT_EQ(windowSession.connected, 0);
    EXPECT_EQ(GetControlText(Row(kConnectButton)), kConnectLabel);
}

// A link from the desktop opens the window on the link's folder with its file
// selected and receives nothing: crafted paths write no file anywhere.
TEST_F(CommandsTest, ALinkOpensItsFolderWithTheFileSelectedAndWritesNothing)
{
    testsupport::TempDir root;
    fs::create_directories(root.path() / "pub" / "sub");
    std::ofstream(root.path() / "pub" / ".bashrc") << "the server's";
    std::ofstream(root.path() / "pub" / "readme.txt") << "hello";
    testsupport::PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0);
    // A local file with the same name as the first link's target. Its contents are compared at the
    // end, so a received copy would show.
    Touch(".bashrc", "mine");
    programSettings.mailAddress = "me@example.invalid";
    struct Attended {
        Attended() { PretendAttendedForTesting(true); }
        ~Attended() { PretendAttendedForTesting(false); }
    } attended;
    const std::string base = "ftp://127.0.0.1:" + std::to_string(server.Port());
    const fs::path victim = local_.path() / "victim";
    // A link to a file opens its folder and selects the file, and one to a directory opens that
    // directory with nothing selected. The last two try to slip in a local target, one as a path
    // element, the other behind encoded spaces (%20) as if it were a further command line word;
    // both must end in the root with nothing selected.
    const struct {
        std::string url, folder, selected;
    } cases[] = {
        {base + "/pub/.bashrc", "/pub", ".bashrc"},
        {base + "/pub/readme.txt", "/pub", "readme.txt"},
        {base + "/pub/sub", "/pub/sub", ""},
        {base + "/pub/x/local:" + victim.string(), "/", ""},
        {base + "/pub/readme.txt%20local:" + victim.string() + "%20-ascii", "/", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        // Cleared for each link, so that the checks for RETR and for the user name speak of this
        // link and not of the one before.
        ClearMessageHistoryForTesting();
        PostCommand(window_, kCmdOpenLink, c.url);
        // The session was ended after the previous link, so being connected here means a new
        // logon; the listing must have arrived as well before the selection can be read.
        ASSERT_TRUE(PumpUntil([this] { return windowSession.connected && GetItemCount(Row(kRemoteDirList)) > 0; }))
            << testing::PrintToString(MessageHistory());
        Pump(4);
        EXPECT_EQ(windowSession.remoteDir, c.folder);
        EXPECT_NE(mainWindow, nullptr);
        EXPECT_EQ(GetControlText(Row(kConnectButton)), kDisconnectLabel);
        std::vector<std::string> selected;
        for (int i : GetSelectedItems(Row(kRemoteFileList), 10))
            selected.push_back(RemoteEntryName(Row(kRemoteFileList), i));
        EXPECT_EQ(selected, c.selected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.selected});
        // RETR is the FTP command that fetches a file, so its absence shows that the file was
        // selected and not received.
        EXPECT_FALSE(LoggedContaining("RETR"));
        EXPECT_TRUE(Logged("USER anonymous"));
        // The next link must start without a session, as the wait above relies on it.
        Click(kConnectButton); // disconnects
        ASSERT_EQ(windowSession.connected, 0);
    }
    EXPECT_EQ(ReadFileBytes(local_.path() / ".bashrc"), "mine");
    EXPECT_FALSE(fs::exists(victim));
}

} // namespace

namespace {

TEST_F(CommandsTest, TransfersOnTheWorkerTouchNoWindowFromTheirThread)
{
    testsupport::TempDir root;
    std::ofstream(root.path() / "there.txt") << "from the server\n";
    testsupport::PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0);
    SaveDemoProfile(server.Port(), "tester", "s3cret-Py7");
    programSettings.promptForNames = false;
    Touch("here.txt", "from the desk\n");
    // The local list is reread because here.txt was made after the window opened.
    ShowLocalDirectory(window_);
    ConnectWithOk();
    ASSERT_EQ(windowSession.connected, 1);
    // Warnings from opening and connecting are dropped, so that those collected below belong to
    // the transfers.
    ClearToolkitWarnings();

    ClickItems(Row(kLocalFileList), {IndexOf(Row(kLocalFileList), "here.txt")});
    Click(kSendArrow);
    // Waits for the worker to end as well as for the busy mark, so that the second transfer does
    // not start while the first is winding up.
    ASSERT_TRUE(PumpUntil([] { return IsTransferBusy(windowSession) == 0 && !IsTransferWorkerRunning(); }));
    ClickItems(Row(kRemoteFileList), {IndexOf(Row(kRemoteFileList), "there.txt")});
    Click(kReceiveArrow);
    ASSERT_TRUE(PumpUntil([] { return IsTransferBusy(windowSession) == 0 && !IsTransferWorkerRunning(); }));
    Pump(5);

    EXPECT_TRUE(fs::exists(root.path() / "here.txt"));
    EXPECT_TRUE(fs::exists(local_.path() / "there.txt"));
    // The toolkit's own warnings are the evidence for a window touched from the wrong thread; each
    // one is reported as a failure with its text.
    for (const std::string &warning : ToolkitWarnings())
        ADD_FAILURE() << warning;
}

} // namespace
