// Side commands the server or this computer refuses: the reply or the
// system's reason in one message box per command, as text, and in the log.
#include "shell/window_session.h"
#include "commands_fixture.h"
#include "shell/command_refusals.h"

#include <functional>

namespace {

using namespace testsupport;

// Checks that a refused command ends in one warning box with the plain reason and that the reasons
// reach the log. Remote refusals come from a scripted server whose replies are fixed in advance,
// local ones from real files that make the system refuse. BoxesOf ties a test together: it
// prepares the selection and the answers, queues watchers for the boxes, sends the command and
// returns the texts shown. The queued dialog actions are used up in order, so prompts must be
// answered before boxes are watched, and leftovers are cleared before the next command.
class RefusalsTest : public CommandsTest {
protected:
    void SetUp() override
    {
        CommandsTest::SetUp();
        // With confirmation on, Delete would first ask. That question would use up a watcher and
        // be recorded as if it were a refusal.
        programSettings.verifyDeletes = false;
        programSettings.autoUpdateRemote = false; // no listing between the scripted commands
    }

    // Hands the message straight to the window procedure, so the handler has returned before
    // events are pumped and a caller can look at the result at once.
    void Command(int id)
    {
        Message m;
        m.kind = MessageKind::Command;
        m.id = id;
        WndProc(window_, m);
        Pump(2);
    }

    // The text of each message box the next action shows, answered with OK.
    void WatchBoxes(int count)
    {
        for (int i = 0; i < count; ++i)
            QueueDialogAction([this](WindowHandle box) {
                // The text is read before OK is clicked, while the box is still there to be asked.
                shown_.push_back(DisplayedText(box));
                EXPECT_EQ(MessageBoxIcon(box), MessageIcon::Warning);
                ClickButton(GetControl(box, kIdOk));
            });
    }

    // prepare selects and queues the prompts' answers; then the command is
    // sent as its button sends it, with room for two boxes after them. What
    // the boxes showed.
    std::vector<std::string> BoxesOf(const std::function<void()> &prepare, int commandId)
    {
        // Texts from an earlier command must not count for this one.
        shown_.clear();
        prepare();
        // Room for two although one is expected: a second box is then recorded too and fails the
        // comparison.
        WatchBoxes(2);
        Command(commandId);
        // Removes the watchers that found no box. They would otherwise take the first prompt of
        // the next command and press OK in it.
        ClearDialogActions();
        return shown_;
    }

    // Replaces the list with just these names and selects them all. The names need not exist on
    // the server, so a test can refuse a command for a name that was never listed.
    static void Select(WindowHandle list, const std::vector<std::string> &items)
    {
        ClearItems(list);
        std::vector<int> indices;
        for (const std::string &item : items)
            indices.push_back(AddItem(list, item));
        ClickItems(list, indices);
    }

    std::vector<std::string> shown_;
};

// The opening that a scripted session shares. The user u and password p must match the profile the
// test saves, or the script stops fitting at its second step.
Script Logon()
{
    return Script().Greet("220 scripted").Expect("USER u").Reply("331 password").Expect("PASS p").Reply("230 in");
}

using Boxes = std::vector<std::string>;

TEST_F(RefusalsTest, EachRefusedRemoteCommandShowsTheServersWordsOnceAsText)
{
    // A reply that a format or rich text would turn into something else.
    const std::string odd = "550 Permission denied %s%n <b>not bold</b>";
    // The script expects the commands in this order, so the blocks below must keep it; a new one
    // needs its lines at the matching place.
    ScriptedFtpServer server(Logon()
                                 .Expect("MKD new").Reply("550 Permission denied")
                                 .Expect("RMD old").Reply(odd)
                                 .Expect("CWD nowhere").Reply("550 No such directory")
                                 .Expect("RNFR a.txt").Reply("350 ready").Expect("RNTO b.txt").Reply("553 Name not allowed")
                                 .Expect("RNFR gone.txt").Reply("550 No such file")
                                 .Expect("DELE a.txt").Reply("550 a is locked")
                                 .Expect("DELE b.txt").Reply("250 deleted")
                                 .Expect("DELE c.txt").Reply("450 c is busy")
                                 .Expect("MKD fine").Reply("257 \"fine\" made"));
    SaveDemoProfile(server.Port(), "u", "p");
    QueueDialogAction([](WindowHandle d) { ClickButton(GetControl(d, kIdOkButton)); });
    Command(cmd::kMenuConnect);
    ASSERT_EQ(windowSession.connected, 1);
    WindowHandle dirs = Row(kRemoteDirList), files = Row(kRemoteFileList);

    EXPECT_EQ(BoxesOf([&] {
                  Answer("new");
              }, cmd::kRemoteMakeDir),
              Boxes{"MkDir was refused:\n\"new\": 550 Permission denied"});
    EXPECT_EQ(BoxesOf([&] {
                  Select(dirs, {"old"});
                  Reply(kIdYes); // RmDir asks whatever the setting
              }, cmd::kRemoteRemoveDir),
              Boxes{"RmDir was refused:\n\"old\": " + odd});
    EXPECT_EQ(BoxesOf([&] {
                  Select(dirs, {"nowhere"});
              }, cmd::kRemoteChangeDir),
              Boxes{"ChgDir was refused:\n\"nowhere\": 550 No such directory"});
    EXPECT_EQ(BoxesOf([&] {
                  // RNFR is accepted and RNTO refused, so the box names the new name. In the next
                  // case RNFR itself fails and the old name is shown.
                  Select(files, {"a.txt"});
                  Answer("b.txt");
              }, cmd::kRemoteRename),
              Boxes{"ReName was refused:\n\"b.txt\": 553 Name not allowed"});
    EXPECT_EQ(BoxesOf([&] {
                  Select(files, {"gone.txt"});
                  Answer("new.txt");
              }, cmd::kRemoteRename),
              Boxes{"ReName was refused:\n\"gone.txt\": 550 No such file"});
    // Three files, two refused: one box for the command.
    EXPECT_EQ(BoxesOf([&] {
                  // The refused names stand on both sides of one that succeeds: the first refusal
                  // does not end the command, b.txt is left out of the box, and the 450 counts as
                  // much as the 550.
                  Select(files, {"a.txt", "b.txt", "c.txt"});
              }, cmd::kRemoteDelete),
              Boxes{"Delete was refused for 2 names:\n\"a.txt\": 550 a is locked\n\"c.txt\": 450 c is busy"});
    EXPECT_EQ(BoxesOf([&] {
                  Answer("fine");
              }, cmd::kRemoteMakeDir),
              Boxes{}) << "a command that went through shows no box";

    // Confirms that the server met the whole script, including the last command, which shows no
    // box.
    EXPECT_TRUE(server.ScriptFollowed(5000));
    for (const std::string &reply : {std::string("550 Permission denied"), odd, std::string("450 c is busy")})
        EXPECT_TRUE(Logged(reply)) << "the log keeps the reply: " << reply;
}

TEST_F(RefusalsTest, LocalFailuresShowTheSystemsReasonOnceAndLogIt)
{
    // An existing directory makes MkDir fail, and one with a file inside makes RmDir fail.
    fs::create_directory(local_.path() / "here");
    fs::create_directory(local_.path() / "full");
    Touch("full/inside.txt");
    for (const char *name : {"a.txt", "b.txt", "c.txt", "taken.txt"})
        Touch(name);
    // The files were made behind the window's back, so the lists are reread before anything is
    // selected in them.
    Click(kLocalRefresh);
    WindowHandle dirs = Row(kLocalDirList), files = Row(kLocalFileList);

    EXPECT_EQ(BoxesOf([&] {
                  Answer("here");
              }, cmd::kLocalMakeDir),
              Boxes{"MkDir was refused:\n\"here\": File exists"});
    EXPECT_TRUE(Logged("MkDir \"here\": File exists"));
    EXPECT_EQ(BoxesOf([&] {
                  ClickItem(dirs, IndexOf(dirs, "full"));
                  Reply(kIdYes);
              }, cmd::kLocalRemoveDir),
              Boxes{"RmDir was refused:\n\"full\": Directory not empty"});
    // RmDir was confirmed with Yes and still must not clear the directory out.
    EXPECT_TRUE(fs::exists(local_.path() / "full/inside.txt"));
    EXPECT_EQ(BoxesOf([&] {
                  ClickItem(files, IndexOf(files, "a.txt"));
                  // The target exists. The rename has to be refused instead of replacing that
                  // file, which a plain system rename would do on POSIX.
                  Answer("taken.txt");
              }, cmd::kLocalRename),
              Boxes{"ReName was refused:\n\"taken.txt\": File exists"});
    // Two of three vanish before the delete reaches them: one box names both.
    EXPECT_EQ(BoxesOf([&] {
                  ClickItems(files, {IndexOf(files, "a.txt"), IndexOf(files, "b.txt"), IndexOf(files, "c.txt")});
                  // Removed after the selection and without a refresh, so the list still offers
                  // names that are gone when Delete gets to them.
                  fs::remove(local_.path() / "a.txt");
                  fs::remove(local_.path() / "c.txt");
              }, cmd::kLocalDelete),
              Boxes{"Delete was refused for 2 names:\n\"a.txt\": No such file or directory\n\"c.txt\": No such file "
                    "or directory"});
    // The file between the two failures was still deleted.
    EXPECT_FALSE(fs::exists(local_.path() / "b.txt"));
    EXPECT_EQ(BoxesOf([&] {
                  Answer("made");
              }, cmd::kLocalMakeDir),
              Boxes{});
    EXPECT_TRUE(fs::is_directory(local_.path() / "made"));
}

// A Delete over more names than a box lists counts the rest.
TEST_F(RefusalsTest, ManyRefusalsAreCountedBeyondWhatTheBoxLists)
{
    CommandRefusals refusals("Delete");
    // Thirteen names, f0 to f12. The box lists ten, f0 to f9, and counts the remaining 13 - 10 =
    // 3.
    for (int i = 0; i < 13; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        refusals.NoteLocal(name, std::make_error_code(std::errc::permission_denied));
    }
    // Queued before Show, because the box is answered while Show runs.
    WatchBoxes(1);
    refusals.Show();
    ClearDialogActions();
    const Boxes shown = shown_;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].starts_with("Delete was refused for 13 names:\n\"f0\": Permission denied\n")) << shown[0];
    // The search includes the quotes, so that "f1" could not be mistaken for the beginning of
    // "f10".
    EXPECT_NE(shown[0].find("\"f9\""), std::string::npos);
    EXPECT_EQ(shown[0].find("\"f10\""), std::string::npos);
    EXPECT_TRUE(shown[0].ends_with("... and 3 more (see the Message Log)")) << shown[0];
}

} // namespace
