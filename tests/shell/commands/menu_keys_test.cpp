// The popup menu, the keys every control of the main window shares (Tab,
// F1, Enter in the mask fields, the underlined letters, ">" and "<") and the
// temporary files the window keeps.
#include "shell/window_session.h"
#include "listing/remote_listing.h"
#include "platform/ui/popup_menu.h"
#include "transfer/transfer_series.h"
#include "transfer/view_execute.h"

#include "commands_fixture.h"

#include <cctype>
#include <map>

namespace {

using namespace testsupport;

// Drives the main window as a user would, by menu items, keys and mouse, and checks the outcome in
// the controls, the session, the message log and the files on disk. A test that needs a server
// starts one over a temporary directory, saves a profile with its port, connects, acts, and pumps
// events until the effect shows. Session, settings, masks and log are shared by the whole process,
// so a test sets or clears what it relies on before it acts. The menu tree is compared as a flat
// table in which a depth stands for the nesting.
struct Flat {
    int depth;
    int id;
    std::string text;
    bool enabled;
};

// Walks the tree parent first: an entry goes out, then its submenu one level deeper, before the
// next sibling. The flat list therefore still fixes the shape; "&Connection" at depth 0 followed
// by "&Link-UP" at depth 1 can only mean that the second lies inside the first.
void Flatten(const std::vector<MenuEntry> &entries, int depth, std::vector<Flat> &out)
{
    for (const MenuEntry &e : entries) {
        out.push_back({depth, e.id, e.text, e.enabled});
        Flatten(e.submenu, depth + 1, out);
    }
}

TEST_F(CommandsTest, PopupMenuHoldsItsItemsInOrder)
{
    std::vector<Flat> got;
    Flatten(PopupMenuEntries(window_), 0, got);
    // The rows stand in the order Flatten produces, so a new menu item needs its row at the same
    // place here. Id 0 marks the entries that carry no command: the disabled title, the separators
    // with their empty text and the two submenu headings.
    const std::vector<Flat> want = {
        {0, 0, "FTP Menu", false}, {0, 0, "", true},
        {0, 0, "&Connection", true}, {1, 1320, "&Link-UP", true}, {1, 1321, "LA&TER", true}, {1, 0, "", true},
        {1, 9042, "Q&UiT", true},
        {0, 0, "&FTP Commands", true}, {1, 1301, "CWD", true}, {1, 1309, "PWD", true}, {1, 1303, "HELP", true},
        {1, 1304, "SYST", true}, {1, 1305, "SITE", true}, {1, 1310, "QUOTE", true}, {1, 0, "", true},
        {1, 1306, "LIST", true}, {1, 1308, "NLST", true}, {1, 0, "", true}, {1, 1311, "RETR", true},
        {1, 1314, "STOR", true},
        {0, 1601, "&Associate...", true}, {0, 9036, "F i &x-ME..", true}, {0, 5557, "&Show log...", true},
        {0, 9041, "v3.34b", true}, {0, 1500, "32-BiT", true},
    };
    // Stops the test on a different length, because the loop below indexes both lists by the
    // length of this one.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].depth, want[i].depth);
        EXPECT_EQ(got[i].id, want[i].id);
        EXPECT_EQ(got[i].text, want[i].text);
        EXPECT_EQ(got[i].enabled, want[i].enabled);
    }
}

TEST_F(CommandsTest, RightButtonOpensTheMenuAtTheMouseOverTheWindowAndOverAControl)
{
    MouseOnWindow(window_, MouseAction::RightRelease, {5, 5});
    const auto onWindow = PopupMenuOpenedAt(window_);
    ASSERT_TRUE(onWindow.has_value());
    // The menu's position is in screen coordinates while the mouse point is relative to the
    // window, so the point is converted before the two are compared.
    const ::Point windowPoint = ClientToScreen(window_, {5, 5});
    EXPECT_EQ(onWindow->y, windowPoint.y);
    EXPECT_LT(onWindow->x, windowPoint.x); // centred across the mouse

    // Over a control the position is the control's own.
    WindowHandle list = Row(kLocalFileList);
    MouseOnWindow(list, MouseAction::RightRelease, {10, 10});
    const auto onList = PopupMenuOpenedAt(window_);
    ASSERT_TRUE(onList.has_value());
    EXPECT_EQ(onList->y, ClientToScreen(list, {10, 10}).y);
    // Both positions are asked of the main window. Were the second still that of the first menu,
    // this would show it.
    EXPECT_NE(onList->y, onWindow->y);
}

// Menu commands are sent first with the busy mark set by hand, then without it. No transfer runs;
// the mark alone must hold a command back.
TEST_F(CommandsTest, MenuCommandsReachTheServerAndWaitWhileATransferRuns)
{
    TempDir root;
    PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0);
    SaveDemoProfile(server.Port(), "tester", "s3cret-Py7");
    ConnectWithOk();
    ASSERT_EQ(windowSession.connected, 1);

    ClearMessageHistoryForTesting();
    SetTransferBusy(windowSession, 1);
    ChoosePopupMenuItem(window_, cmd::kMenuSyst);
    // The mark stays up while events are pumped, so a command that is still waiting in the queue
    // meets it. Cleared at once, the mark could be gone before the command is handled.
    Pump(5);
    SetTransferBusy(windowSession, 0);
    EXPECT_FALSE(Logged("SYST"));

    ChoosePopupMenuItem(window_, cmd::kMenuSyst);
    // 215 is the reply code a server gives to SYST, so this proves the round trip and not just
    // that the command was sent.
    EXPECT_TRUE(PumpUntil([] { return LoggedContaining("215"); }));

    // SITE asks for its text first; Cancel sends nothing.
    QueueDialogAction([](WindowHandle prompt) { ClickButton(GetControl(prompt, kIdCancelButton)); });
    ChoosePopupMenuItem(window_, cmd::kMenuSite);
    Pump(5);
    EXPECT_FALSE(LoggedContaining("SITE"));

    // The space in the name shows that CWD sends the whole answer as one argument; PWD then
    // reports the directory the server really entered.
    fs::create_directory(root.path() / "sub dir");
    Answer("sub dir");
    ChoosePopupMenuItem(window_, cmd::kMenuCwd);
    EXPECT_TRUE(PumpUntil([] { return LoggedContaining("CWD sub dir"); }));
    ChoosePopupMenuItem(window_, cmd::kMenuPwd);
    EXPECT_TRUE(PumpUntil([] { return LoggedContaining("/sub dir"); }));

    ChoosePopupMenuItem(window_, cmd::kMenuDisconnect);
    EXPECT_TRUE(PumpUntil([] { return windowSession.connected == 0; }));
    EXPECT_EQ(GetControlText(Row(kConnectButton)), kConnectLabel);
}

TEST_F(CommandsTest, TabAndShiftTabWalkTheUsableControlsAndWrap)
{
    // The walk starts from the connect button, which must hold the focus when the window has just
    // opened.
    ASSERT_EQ(FocusedControl(window_), Row(kConnectButton));
    // The test does not name the control that comes next, so the order may change. It asks that
    // Tab moves on to an enabled one and that Shift+Tab returns from there.
    PressKey(window_, KeyCode::Tab);
    WindowHandle next = FocusedControl(window_);
    ASSERT_NE(next, Row(kConnectButton));
    EXPECT_TRUE(IsControlEnabled(next));
    PressKey(window_, KeyCode::BackTab);
    EXPECT_EQ(FocusedControl(window_), Row(kConnectButton));

    // Not connected: the remote column is disabled and Shift+Tab from the
    // connect button passes over it to the last usable local control.
    ASSERT_FALSE(IsControlEnabled(Row(kRemoteDirInfo)));
    PressKey(window_, KeyCode::BackTab);
    WindowHandle back = FocusedControl(window_);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(IsControlEnabled(back));
    EXPECT_NE(back, Row(kRemoteDirInfo));

    // Past the last control of the ring to the first.
    SetFocus(Row(kExitButton));
    Pump(2);
    // The exit button ends the ring and the local directory list begins it. A control added after
    // the one or before the other changes this expectation.
    PressKey(window_, KeyCode::Tab);
    EXPECT_EQ(FocusedControl(window_), Row(kLocalDirList));
}

// Alt with a letter a control underlines must do what that control does, and
// so no two controls may underline one letter. The keys go the keyboard's
// whole way, where a button's own mnemonic would answer too.
TEST_F(MainWindowTest, EachUnderlinedLetterIsUniqueAndItsAltKeyReachesItsControl)
{
    std::vector<int> commands;
    // Installed before the window opens. Returning true keeps the recorded command from running,
    // so Alt with the letter of Q&UiT does not close the window in the middle of the loop.
    mainWindowHooks.command = [&](WindowHandle, const Message &m) {
        if (m.kind == MessageKind::Command)
            commands.push_back(m.id);
        return true; // recorded, not run
    };
    WindowHandle window = Open(900, 600);
    RaiseWindow(window);
    Pump(5);
    // Every button as it is shown, and the connect button's other face.
    std::vector<std::pair<std::string, int>> labels;
    for (int row = 0; row < kMainControlCount; ++row)
        if (std::string_view(MainControlTable[row].className) == "BUTTON")
            labels.emplace_back(GetControlText(Row(row)), MainControlTable[row].controlId);
    // The connect button shows one of two captions at a time under the same id. The table loop
    // above saw the present one; this adds the other, so that its letter is checked for clashes
    // too.
    labels.emplace_back(kDisconnectLabel, MainControlTable[kConnectButton].controlId);

    std::map<char, std::string> underlined;
    for (const auto &[text, id] : labels) {
        const size_t amp = text.find('&');
        // A label without "&", or with "&" as its last character, underlines nothing and is passed
        // over.
        if (amp == std::string::npos || amp + 1 >= text.size())
            continue;
        // Upper case makes "&u" and "&U" the same letter. The cast to unsigned char is needed
        // because toupper is undefined for negative values, which a plain char can hold.
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[amp + 1])));
        SCOPED_TRACE(text);
        // emplace does not replace an existing entry, so on a clash seen->second is the label that
        // had the letter first and the message can name both.
        const auto [seen, fresh] = underlined.emplace(letter, text);
        EXPECT_TRUE(fresh) << "shares " << letter << " with " << seen->second;
        SetFocus(Row(kLocalMask));
        Pump(2);
        // Emptied after the focus move, so that what is compared below came from the key and not
        // from an earlier letter or from the move itself.
        commands.clear();
        TypeKey(window, letter, true);
        // Ends as soon as a command arrives. If none comes within the limit, the list stays empty
        // and the comparison below fails.
        PumpUntil([&] { return !commands.empty(); }, 60);
        EXPECT_EQ(commands, std::vector<int>{id}) << "Alt+" << letter;
    }
    EXPECT_EQ(underlined.size(), 2u) << "Sho&Log and Q&UiT";
}

// ">" needs Shift on most keyboards, and Shift held turns on the name prompt:
// a key starts the transfer as it is; only a click with Ctrl or Shift asks.
TEST_F(CommandsTest, TypedGreaterThanSendsWithoutAPromptAndACtrlClickAsks)
{
    TempDir root;
    PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0);
    SaveDemoProfile(server.Port(), "tester", "s3cret-Py7");
    Touch("keyed.txt", "typed");
    Touch("clicked.txt", "clicked");
    ConnectWithOk();
    ASSERT_EQ(windowSession.connected, 1);
    ASSERT_FALSE(programSettings.promptForNames);
    // The file can exist on the server before the transfer has wound up, so the waits below also
    // ask that the busy mark is down and the worker has ended.
    auto idle = [] { return !IsTransferBusy(windowSession) && !IsTransferWorkerRunning(); };
    Click(kLocalRefresh);
    WindowHandle local = Row(kLocalFileList);
    ASSERT_GE(IndexOf(local, "clicked.txt"), 0);
    int prompts = 0;

    // No prompt is expected. One that appears all the same is counted and cancelled, so the count
    // below tells what went wrong.
    QueueDialogAction([&](WindowHandle prompt) {
        ++prompts;
        ClickButton(GetControl(prompt, kIdCancelButton));
    });
    ClickItem(local, IndexOf(local, "keyed.txt"));
    // The key is typed while a text field has the focus, the place where ">" could end up as text
    // instead of starting the transfer.
    SetFocus(Row(kLocalMask));
    Pump(2);
    TypeKey(window_, '>', false, true);
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(root.path() / "keyed.txt") && idle(); }));
    EXPECT_EQ(prompts, 0);
    // The mask is unchanged, so the key was taken as a command and did not also reach the field.
    EXPECT_EQ(GetControlText(Row(kLocalMask)), "*.*");
    // The cancelling action was never used. Left in the queue it would come before the answer
    // queued next and cancel the prompt that is wanted.
    ClearDialogActions();

    Answer("renamed.txt");
    ClickItem(local, IndexOf(local, "clicked.txt"));
    // Ctrl is held around the click and let go after it. Without the release the modifier would
    // still count as pressed for what follows.
    HoldModifierKeys(window_, true, false, true);
    Click(kSendArrow);
    HoldModifierKeys(window_, true, false, false);
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(root.path() / "renamed.txt") && idle(); }));
    // The file went out under the answered name alone; a second copy under its own name would mean
    // that the answer was not put in place of it.
    EXPECT_FALSE(fs::exists(root.path() / "clicked.txt"));
}

TEST_F(CommandsTest, F1OpensTheContentsAndCtrlF1TheControlsOwnTopic)
{
    programSettings.helpPath = "TESSIV.HLP";
    PressKey(window_, KeyCode::F1);
    EXPECT_EQ(HelpWindowFile(), "TESSIV.HLP");
    // Plain F1 opens the file without an anchor even though a control has the focus; with Ctrl the
    // anchor comes from the focused control.
    EXPECT_EQ(HelpWindowAnchor(), "");
    SetFocus(Row(kOptionsButton));
    Pump(2);
    PressKey(window_, KeyCode::F1, true);
    EXPECT_EQ(HelpWindowAnchor(), "topic260");
    CloseHelpWindow();
    Pump(3);
}

TEST_F(CommandsTest, MaskFieldsTakeTheirTextOnFocusLossAndEnter)
{
    Touch("a.txt");
    Touch("b.dat");
    WindowHandle localField = Row(kLocalMask);
    WindowHandle remoteField = Row(kRemoteMask);

    SetFocus(localField);
    Pump(2);
    // Changing the text alone does not store it; the mask is taken over when the focus leaves,
    // which the next step causes.
    SetControlText(localField, "");
    SetFocus(remoteField); // the local field loses the focus empty
    Pump(2);
    EXPECT_EQ(localMask, "*.*");
    SetControlText(remoteField, "");
    // A value that the empty field cannot produce, so the check below proves that losing the focus
    // wrote the mask.
    remoteMask = "old";
    SetFocus(localField);
    Pump(2);
    EXPECT_EQ(remoteMask, ""); // an empty remote mask stays empty

    SetControlText(localField, "*.txt");
    // The focus has been in the local field since the step above. Enter stores the mask and also
    // rereads the list, which is why one of the two files is left in it.
    PressKey(window_, KeyCode::Enter);
    EXPECT_EQ(localMask, "*.txt");
    EXPECT_EQ(Items(Row(kLocalFileList)).size(), 1u);
    EXPECT_EQ(IndexOf(Row(kLocalFileList), "a.txt"), 0);

    // Longer than the field's 12 characters: cut.
    SetControlText(localField, "abcdefghijklmnop");
    PressKey(window_, KeyCode::Enter);
    // Of the 16 letters the first 12, a to l, remain.
    EXPECT_EQ(localMask, "abcdefghijkl");
}

TEST_F(CommandsTest, TheListingAndViewFilesLiveAsLongAsTheWindow)
{
    // The fixture's window has already made its files elsewhere. It is closed so that a new one
    // makes them while TMPDIR points at a directory this test can look into.
    CloseWindow(window_);
    Pump(3);
    TempDir tmp;
    setenv("TMPDIR", tmp.str().c_str(), 1);
    window_ = Open(800, 500);
    unsetenv("TMPDIR");
    // Copies, because the names are needed after the window has closed and the globals may no
    // longer hold them.
    const std::string dir = windowSession.listingFile, view = viewFile;
    EXPECT_EQ(fs::path(dir).parent_path(), tmp.path());
    EXPECT_EQ(fs::path(dir).filename().string().rfind("DIR", 0), 0u);
    EXPECT_EQ(fs::path(view).filename().string().rfind("DSP", 0), 0u);
    EXPECT_TRUE(fs::exists(dir));
    EXPECT_TRUE(fs::exists(view));
    CloseWindow(window_);
    Pump(3);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(fs::exists(view));
}

} // namespace

namespace {

// Picking an entry in the history changes what the box shows before the program can refuse. While
// busy the pick must send nothing and the box must return to the real directory.
TEST_F(CommandsTest, RemoteHistoryChosenWhileBusyKeepsTheCurrentDirectory)
{
    TempDir root;
    fs::create_directory(root.path() / "docs");
    PyFtpServer server(root.path(), "tester", "s3cret-Py7");
    ASSERT_NE(server.Port(), 0);
    SaveDemoProfile(server.Port(), "tester", "s3cret-Py7");
    ConnectWithOk();
    ASSERT_EQ(windowSession.connected, 1);
    WindowHandle dirs = Row(kRemoteDirList);
    ClickItem(dirs, IndexOf(dirs, "docs"), true);
    ASSERT_TRUE(PumpUntil([] { return windowSession.remoteDir == "/docs"; }));
    WindowHandle history = Row(kRemoteDirHistory);
    const int rootEntry = FindItemExact(history, "/");
    ASSERT_GE(rootEntry, 0);

    // Entering docs has already logged its own CWD, which would spoil the check below.
    ClearMessageHistoryForTesting();
    SetTransferBusy(windowSession, 1);
    PickComboItem(history, rootEntry);
    Pump(5);
    SetTransferBusy(windowSession, 0);
    EXPECT_FALSE(LoggedContaining("CWD"));
    EXPECT_EQ(windowSession.remoteDir, "/docs");
    EXPECT_EQ(GetItemText(history, GetSelectedItem(history)), "/docs");

    // The same pick works once the mark is down, so it was the mark that stopped it before and not
    // the way the entry is picked.
    PickComboItem(history, rootEntry); // not busy: it goes there
    EXPECT_TRUE(PumpUntil([] { return windowSession.remoteDir == "/"; }));
}

} // namespace
