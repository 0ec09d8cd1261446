// The local side's commands through the main window's buttons, lists and prompts.
#include "shell/window_session.h"
#include "commands_fixture.h"

namespace {

// Each name or answer is queued before the click that opens its prompt or box. The rows are looked
// up again by name after every step that may refill the list, because an index from before would
// point at whatever stands there now.
TEST_F(CommandsTest, MakeEnterLeaveAndRemoveALocalDirectory)
{
    Answer("sub");
    Click(kLocalMakeDir);
    ASSERT_TRUE(fs::is_directory(local_.path() / "sub"));
    WindowHandle dirs = Row(kLocalDirList);
    // IndexOf gives -1 for a name that is not listed. The index is asserted here because the
    // double click below needs a real row.
    const int sub = IndexOf(dirs, "sub");
    ASSERT_GE(sub, 0) << "the new directory is listed";

    ClickItem(dirs, sub, true);
    Pump(2);
    EXPECT_EQ(fs::path(CurrentDirectory()), local_.path() / "sub");
    ClickItem(dirs, IndexOf(dirs, ".."), true);
    Pump(2);
    EXPECT_EQ(fs::path(CurrentDirectory()), local_.path());

    // No keeps it, Yes removes it.
    ClickItem(dirs, IndexOf(dirs, "sub"));
    Reply(kIdNo);
    Click(kLocalRemoveDir);
    // The count is 1 although a name was also asked for above, so boxes_ counts confirmations and
    // not name prompts.
    EXPECT_EQ(boxes_, 1);
    EXPECT_TRUE(fs::exists(local_.path() / "sub"));
    ClickItem(dirs, IndexOf(dirs, "sub"));
    Reply(kIdYes);
    Click(kLocalRemoveDir);
    EXPECT_FALSE(fs::exists(local_.path() / "sub"));
    EXPECT_EQ(IndexOf(dirs, "sub"), -1);
}

// The queued replies are used up in list order, one for each selected file, so which file gets
// which answer rests on a.txt, b.txt and c.txt being rows 0, 1 and 2.
TEST_F(CommandsTest, DeleteAsksForEachFileNoSkipsCancelStops)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        Touch(name);
    Click(kLocalRefresh);
    WindowHandle files = Row(kLocalFileList);
    ASSERT_EQ(GetItemCount(files), 3);

    ClickItems(files, {0, 1, 2});
    Reply(kIdYes);
    Reply(kIdNo);
    Reply(kIdYes);
    Click(kLocalDelete);
    EXPECT_EQ(boxes_, 3);
    EXPECT_FALSE(fs::exists(local_.path() / "a.txt"));
    EXPECT_TRUE(fs::exists(local_.path() / "b.txt"));
    EXPECT_FALSE(fs::exists(local_.path() / "c.txt"));

    // b.txt survived the first round, so putting back the other two gives the same three rows
    // again.
    for (const char *name : {"a.txt", "c.txt"})
        Touch(name);
    Click(kLocalRefresh);
    ClickItems(files, {0, 1, 2});
    // boxes_ keeps counting through the whole test, so it is set back to measure the second round
    // alone.
    boxes_ = 0;
    Reply(kIdYes);
    // Yes removes a.txt and Cancel arrives at b.txt. c.txt is never asked about, which leaves two
    // files and two rows.
    Reply(kIdCancel);
    Click(kLocalDelete);
    EXPECT_EQ(boxes_, 2) << "nothing asked after Cancel";
    EXPECT_FALSE(fs::exists(local_.path() / "a.txt"));
    EXPECT_TRUE(fs::exists(local_.path() / "b.txt"));
    EXPECT_TRUE(fs::exists(local_.path() / "c.txt"));
    EXPECT_EQ(GetItemCount(files), 2);
}

TEST_F(CommandsTest, ConfirmationAnswers)
{
    // The action must be queued first, because ConfirmDeletion returns only once its box has been
    // answered. This one presses the box's own Cancel button.
    QueueDialogAction([](WindowHandle box) { ClickButton(GetControl(box, kIdCancel)); });
    EXPECT_EQ(ConfirmDeletion("x y.txt"), kIdCancel);
    Reply(kIdNo);
    EXPECT_EQ(ConfirmDeletion("x y.txt"), kIdNo);
}

TEST_F(CommandsTest, RenameKeepsAnExistingFileAndTakesANewName)
{
    // Each file holds different text, so reading one back shows whether a rename moved it or wrote
    // over it.
    Touch("old.txt", "old");
    Touch("other.txt", "other");
    Click(kLocalRefresh);
    WindowHandle files = Row(kLocalFileList);
    ClickItem(files, IndexOf(files, "old.txt"));
    Answer("other.txt");
    Click(kLocalRename);
    EXPECT_EQ(testsupport::ReadFileBytes(local_.path() / "other.txt"), "other") << "never over another file";
    EXPECT_TRUE(fs::exists(local_.path() / "old.txt"));

    ClickItem(files, IndexOf(files, "old.txt"));
    Answer("new.txt");
    Click(kLocalRename);
    EXPECT_EQ(testsupport::ReadFileBytes(local_.path() / "new.txt"), "old");
    EXPECT_GE(IndexOf(files, "new.txt"), 0);
    EXPECT_EQ(IndexOf(files, "old.txt"), -1);
}

TEST_F(CommandsTest, BadNamesInPromptsLeaveEverythingAsItWas)
{
    const auto before = Items(Row(kLocalDirList));
    // One name already exists, one has parents that do not, and one is 300 characters long, beyond
    // the usual limit of 255. The single space is a legal file name.
    for (const std::string &name : std::vector<std::string>{"..", "no/such/dir", " ", std::string(300, 'n')}) {
        Answer(name);
        Click(kLocalMakeDir);
    }
    // A name longer than a file name may be is refused like the others; only the blank one was made.
    std::vector<std::string> made;
    // The iterator leaves out "." and "..", so an entry found here was made by one of the prompts.
    for (const auto &e : fs::directory_iterator(local_.path()))
        made.push_back(e.path().filename().string());
    EXPECT_EQ(made, std::vector<std::string>{" "});

    // A typed directory that does not exist leaves the current one.
    Answer("/no/such/place");
    Click(kLocalChangeDir);
    EXPECT_EQ(fs::path(CurrentDirectory()), local_.path());
}

TEST_F(CommandsTest, DoubleClicksOnEmptyListsAndDriveEntries)
{
    WindowHandle files = Row(kLocalFileList);
    ASSERT_EQ(GetItemCount(files), 0);
    // Index -1 stands for a double click that hits no row, the only kind an empty list can get.
    ClickItem(files, -1, true);
    ClickItem(Row(kRemoteFileList), -1, true);
    ClickItem(Row(kRemoteDirList), -1, true);
    Pump(2);

    WindowHandle dirs = Row(kLocalDirList);
    const int root = IndexOf(dirs, "[-/-]");
    ASSERT_GE(root, 0);
    ClickItem(dirs, root, true);
    Pump(2);
    EXPECT_EQ(CurrentDirectory(), "/");
    // ".." at the root stays at the root.
    const int up = IndexOf(dirs, "..");
    // The list may or may not offer ".." at the root. The check below holds either way.
    if (up >= 0) {
        ClickItem(dirs, up, true);
        Pump(2);
    }
    EXPECT_EQ(CurrentDirectory(), "/");
    // This does nothing if the home directory is already there; otherwise the double click would
    // have nowhere to go.
    fs::create_directories(std::getenv("HOME"));
    const int home = IndexOf(dirs, "[-~-]");
    ASSERT_GE(home, 0);
    ClickItem(dirs, home, true);
    Pump(2);
    EXPECT_EQ(fs::path(CurrentDirectory()), fs::path(std::getenv("HOME")));
}

TEST_F(CommandsTest, ModeButtonsAndTheirControls)
{
    Click(kAsciiMode);
    EXPECT_EQ(programSettings.transferMode, 'A');
    EXPECT_TRUE(IsButtonChecked(Row(kAsciiMode)));
    EXPECT_FALSE(IsButtonChecked(Row(kBinaryMode)));
    Click(kAutoMode);
    EXPECT_TRUE(programSettings.autoMode);
    EXPECT_TRUE(IsButtonChecked(Row(kAutoMode)));
    // Binary is clicked while automatic mode is on, so this one click has to set the transfer mode
    // and also clear both the automatic setting and its button.
    Click(kBinaryMode);
    EXPECT_EQ(programSettings.transferMode, 'I');
    EXPECT_FALSE(programSettings.autoMode);
    EXPECT_TRUE(IsButtonChecked(Row(kBinaryMode)));
    EXPECT_FALSE(IsButtonChecked(Row(kAutoMode)));
}

TEST_F(CommandsTest, GreaterThanInTheMaskFieldAsksAboutDirectoriesAndNoDoesNothing)
{
    fs::create_directory(local_.path() / "d1");
    fs::create_directory(local_.path() / "d2");
    Click(kLocalRefresh);
    WindowHandle dirs = Row(kLocalDirList);
    ClickItem(dirs, IndexOf(dirs, "d1"));
    Reply(kIdNo);
    // The key is typed with the focus in the mask field, where '>' could also be taken as text.
    // The single box counted below shows that it acts as a command.
    SetFocus(Row(kLocalMask));
    TypeAccelerator(window_, '>', false);
    Pump(4);
    EXPECT_EQ(boxes_, 1);
    EXPECT_EQ(programSettings.showTransferDialog, true);
}

TEST_F(CommandsTest, DroppedFilesWhileNotConnectedAreIgnored)
{
    Touch("drop.txt");
    DropFiles(window_, {(local_.path() / "drop.txt").string()});
    Pump(4);
    EXPECT_TRUE(Logged(kNotConnectedDrop));
}

// Names are acted on as they are on disk: DATA.TXT beside data.txt is its own file.
TEST_F(CommandsTest, AnAllCapitalsNameIsDeletedAsOnDisk)
{
    Touch("DATA.TXT", "capitals");
    Touch("data.txt", "lower");
    Click(kLocalRefresh);
    WindowHandle files = Row(kLocalFileList);
    // Comparing the whole list proves that both names exist side by side, which takes a file
    // system that tells capitals from small letters.
    ASSERT_EQ(Items(files), (std::vector<std::string>{"DATA.TXT", "data.txt"}));
    ClickItem(files, IndexOf(files, "DATA.TXT"));
    Reply(kIdYes);
    Click(kLocalDelete);
    EXPECT_EQ(boxes_, 1);
    EXPECT_FALSE(fs::exists(local_.path() / "DATA.TXT"));
    EXPECT_EQ(testsupport::ReadFileBytes(local_.path() / "data.txt"), "lower");
    EXPECT_EQ(Items(files), std::vector<std::string>{"data.txt"});
}

// What another program does in the shown directory shows without ReList,
// the selection staying on its files; a transfer keeps the list as it is.
TEST_F(CommandsTest, TheLocalListFollowsTheDiskWhileShown)
{
    for (const char *name : {"a.txt", "keep.txt", "gone.txt"})
        Touch(name);
    Click(kLocalRefresh);
    WindowHandle files = Row(kLocalFileList);
    ClickItems(files, {IndexOf(files, "keep.txt")});
    // The row is looked up afresh at each call, so the lambda can be polled while the list
    // changes.
    auto listed = [&](const std::string &name) { return IndexOf(files, name) >= 0; };

    Touch("new.txt");
    fs::remove(local_.path() / "gone.txt");
    EXPECT_TRUE(PumpUntil([&] { return listed("new.txt") && !listed("gone.txt"); }));
    EXPECT_EQ(Items(files), (std::vector<std::string>{"a.txt", "keep.txt", "new.txt"}));
    // keep.txt moves from row 2 to row 1 once gone.txt has left, so the selection has to follow
    // the name and not the row number.
    EXPECT_EQ(GetSelectedItems(files, 10), std::vector<int>{IndexOf(files, "keep.txt")});

    // Scrolled down a long list, it stays where it was.
    for (int i = 0; i < 80; ++i)
        Touch("many" + std::to_string(100 + i) + ".txt");
    ASSERT_TRUE(PumpUntil([&] { return listed("many179.txt"); }));
    SetTopItem(files, IndexOf(files, "many150.txt"));
    Pump(2);
    ASSERT_EQ(GetTopItem(files), IndexOf(files, "many150.txt"));
    Touch("a0.txt"); // listed above it
    ASSERT_TRUE(PumpUntil([&] { return listed("a0.txt"); }));
    // many150.txt moves from row 52 to row 53 when a0.txt comes in above it, so keeping the old
    // top index would show the wrong file.
    EXPECT_EQ(GetTopItem(files), IndexOf(files, "many150.txt"));

    // What the user is typing into the mask and history fields stays there,
    // and the list keeps the mask it was filled by.
    SetControlText(Row(kLocalMask), "many1*");
    SetControlText(Row(kLocalDirHistory), "/half/typed");
    // b.txt does not match the typed "many1*", so it can only be listed if the update ignores the
    // text in the field.
    Touch("b.txt");
    ASSERT_TRUE(PumpUntil([&] { return listed("b.txt"); }));
    EXPECT_EQ(GetControlText(Row(kLocalMask)), "many1*");
    EXPECT_EQ(GetControlText(Row(kLocalDirHistory)), "/half/typed");
    // The mask is put back so that the half-typed one plays no part in the refresh and directory
    // change below.
    SetControlText(Row(kLocalMask), "*.*");

    // Another directory shown: the watch follows it, and the old one is let be.
    fs::create_directory(local_.path() / "sub");
    Click(kLocalRefresh);
    ClickItem(Row(kLocalDirList), IndexOf(Row(kLocalDirList), "sub"), true);
    Pump(2);
    ASSERT_EQ(GetItemCount(files), 0);
    // This goes into the parent directory, and before inner.txt, so a watch still on the old
    // directory would have had the earlier chance to list it.
    Touch("not-here.txt");
    testsupport::WriteFileBytes(local_.path() / "sub" / "inner.txt", "x");
    EXPECT_TRUE(PumpUntil([&] { return listed("inner.txt"); }));
    EXPECT_FALSE(listed("not-here.txt"));

    SetTransferBusy(windowSession, 1);
    testsupport::WriteFileBytes(local_.path() / "sub" / "during.txt", "x");
    // The wait is derived from kLocalWatchMs, so it grows with the watch interval: 1000 would give
    // 600.
    Pump(3 * kLocalWatchMs / 5);
    EXPECT_FALSE(listed("during.txt")) << "not while a transfer runs";
    SetTransferBusy(windowSession, 0);
    // Nothing more is written after the transfer ends, so the change made during it has to be
    // picked up late and not lost.
    EXPECT_TRUE(PumpUntil([&] { return listed("during.txt"); }));
}

} // namespace

TEST_F(CommandsTest, TheDirectoryStructureQuestionShowsAQuestionIconAndDeletionNone)
{
    fs::create_directory(local_.path() / "tree");
    Touch("gone.txt");
    Click(kLocalRefresh);
    WindowHandle dirs = Row(kLocalDirList);
    ClickItem(dirs, IndexOf(dirs, "tree"));
    std::vector<std::pair<std::string, MessageIcon>> seen;
    auto record = [&](int button) {
        // button is captured by value because record has returned by the time the box opens. seen
        // outlives the action and is shared by reference.
        QueueDialogAction([&, button](WindowHandle box) {
            seen.emplace_back(GetWindowTitle(box), MessageBoxIcon(box));
            // The entry is added before this check, so a size of 1 means the first box, the
            // directory question.
            if (seen.size() == 1)
                SaveScreenshot(box, ShotPath("directory_structures_question.png"));
            ClickButton(GetControl(box, button));
        });
    };
    record(kIdNo);
    Message send;
    send.kind = MessageKind::Command;
    send.id = cmd::kSend;
    WndProc(window_, send); // the arrow, which stays disabled while not connected
    Pump(2);

    ClickItem(Row(kLocalFileList), IndexOf(Row(kLocalFileList), "gone.txt"));
    record(kIdNo);
    Click(kLocalDelete);
    // This stops the test if either box failed to appear, since both entries are read below.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, MessageIcon::Question) << seen[0].first;
    EXPECT_EQ(seen[1].second, MessageIcon::None) << seen[1].first;
    EXPECT_TRUE(fs::exists(local_.path() / "gone.txt"));
}

TEST_F(CommandsTest, TheLocalDirectoryListIsToldWhenItGainsAndLosesTheFocus)
{
    WindowHandle dirs = Row(kLocalDirList);
    // The focus starts outside the list, so the first check sees a real inactive state before the
    // list gains it.
    SetFocus(Row(kLocalMask));
    Pump(2);
    EXPECT_FALSE(ListShownActive(dirs));
    SetFocus(dirs);
    Pump(2);
    EXPECT_TRUE(ListShownActive(dirs));
    // The file list follows the directory list in the tab order, so one BackTab from here leads
    // back.
    SetFocus(Row(kLocalFileList));
    Pump(2);
    EXPECT_FALSE(ListShownActive(dirs));
    PressKey(window_, KeyCode::BackTab); // back along the tab order, into the directory list
    Pump(2);
    EXPECT_EQ(FocusedControl(window_), dirs);
    EXPECT_TRUE(ListShownActive(dirs));
    EXPECT_FALSE(ListShownActive(Row(kLocalFileList))) << "only the directory list is told";
}
