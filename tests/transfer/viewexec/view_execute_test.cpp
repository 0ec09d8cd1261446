// Viewing, running and associations, with a viewer, an associated program
// and a desktop opener that are test scripts recording the arguments they
// got: the exact bytes of every name arrive as one argument and nothing
// else runs.
#include "tests/support/test_remote.h"
#include "platform/process_start.h"
#include "platform/profile_file.h"
#include "platform/system_dirs.h"
#include "platform/temp_files.h"
#include "platform/ui/controls_extra.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/test_seams.h"
#include "resources/associate_dialog.h"
#include "resources/dialogs.h"
#include "dialogs/dialog_helpers.h"
#include "dialogs/prompts.h"
#include "log/message_log.h"
#include "tests/dialogs/prompts/prompt_fixture.h"
#include "tests/support/ftp_servers.h"
#include "tests/transfer/datatransfer/transfer_fixture.h"
#include "transfer/view_execute.h"

#include <chrono>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The arguments are static because the window layer is handed their addresses and may go on using
// them after this call returns. They have the shape main gets: a writable name and a closing null
// pointer.
void StartLayer()
{
    static int argc = 1;
    static char name[] = "test_viewexec";
    static char *argv[] = {name, nullptr};
    StartWindowLayer(argc, argv);
}

// Writes its arguments, each ended by a NUL, to $RECORD_DIR/<its name>.<pid>.
const char *kRecorder = "#!/bin/sh\n"
                        "out=\"$RECORD_DIR/$(basename \"$0\").$$\"\n"
                        "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\n"
                        "mv \"$out.part\" \"$out\"\n";

// The recorder, then the exit status given.
std::string RecorderExiting(int status) { return std::string(kRecorder) + "exit " + std::to_string(status) + "\n"; }

// The execute bit is set after the write, since a script without it cannot be started by name.
// Tests call this again on an existing path to give the same program another exit status.
void WriteScript(const fs::path &p, const std::string &text)
{
    WriteFileBytes(p, text);
    chmod(p.c_str(), 0755);
}

// Undoes the recorder's format: "a\0b c\0" gives {"a", "b c"}. Empty arguments survive as empty
// strings, no bytes at all mean a start without arguments, and a tail with no closing NUL is
// dropped.
std::vector<std::string> SplitNul(const std::string &bytes)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') {
            out.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

} // namespace

// Fixture that puts recorder scripts in place of the viewer, the associated program and the
// desktop's opener, and works inside a scratch "local" directory. A test selects or names a file,
// calls the code, then reads what was started through Starts.
class ViewExecuteTest : public TransferTest {
protected:
    // Runs once before the first SetUp, which already creates windows and so needs the window
    // layer up.
    static void SetUpTestSuite() { StartLayer(); }

    void SetUp() override
    {
        TransferTest::SetUp();
        ClearDialogActions();
        for (const char *d : {"bin", "records", "config", "local"})
            fs::create_directory(Path(d));
        // The three scripts have the same text; the recorder files its record under its own base
        // name, which is how Starts tells them apart.
        for (const char *s : {"viewer", "assoc", "opener"})
            WriteScript(Path("bin") / fs::path(s), kRecorder);
        // Started programs inherit the environment, so this is how the recorders learn where to
        // write.
        setenv("RECORD_DIR", Path("records").c_str(), 1);
        SetConfigDirectoryForTest(Path("config"));
        SetFallbackOpenerForTesting(Path("bin/opener"));
        // The setting carries an option as well as a program, so a test also sees that the two are
        // split: "--read-only" must arrive as an argument of its own.
        programSettings.viewer = Path("bin/viewer") + " --read-only";
        previous_ = fs::current_path();
        // Tests use bare relative names from here on. It also means that a "touch x" run by a
        // shell by mistake would leave its file where the tests look for it.
        fs::current_path(Path("local"));
        window_ = CreateTopWindow("viewexec", {30, 30, 500, 300});
        mainWindow = window_;
        localFiles_ = CreateControl(window_, ControlClass::ListBox, 927, "", 0, {0, 0, 200, 200});
        remoteFiles_ = CreateControl(window_, ControlClass::ListBox, 931, "", 0, {250, 0, 200, 200});
        viewFile.clear();
    }

    void TearDown() override
    {
        // Actions still queued may hold references to locals of a test that has ended, so they are
        // dropped before anything else happens.
        ClearDialogActions();
        DestroyWindow(window_);
        mainWindow = nullptr;
        // The settings, the current directory and the busy flag belong to the process, not to the
        // fixture, so each is put back here or it would leak into the next test.
        fs::current_path(previous_);
        SetConfigDirectoryForTest("");
        SetFallbackOpenerForTesting("");
        // Filled when a test viewed a remote file; that file lies outside what the test wrote
        // itself, so it is removed by name.
        if (!viewFile.empty())
            fs::remove(viewFile);
        viewFile.clear();
        SetTransferBusy(testSession, 0);
        TransferTest::TearDown();
    }

    // The arguments of each start of program (viewer, assoc, opener), in the
    // order they were recorded; waits up to timeoutMs for `expected` starts.
    std::vector<std::vector<std::string>> Starts(const std::string &program, size_t expected, int timeoutMs = 5000)
    {
        // A started program runs on its own, so its record may appear after the call under test
        // has returned; hence the polling up to a deadline.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::vector<std::vector<std::string>> found;
            for (const auto &e : fs::directory_iterator(Path("records"))) {
                const std::string n = e.path().filename().string();
                // The recorder writes to a ".part" file and renames it, so a name without ".part"
                // is a finished record. The dot after the program's name keeps "viewer" from
                // matching a longer name that merely begins that way.
                if (n.rfind(program + ".", 0) == 0 && n.find(".part") == std::string::npos) {
                    found.push_back(SplitNul(ReadFileBytes(e.path())));
                    // Removed once read, or the next pass would count the same start again.
                    fs::remove(e.path());
                }
            }
            taken_[program].insert(taken_[program].end(), found.begin(), found.end());
            // Returns what there is on success and on time-out alike, so callers must check the
            // size. It may also hold more than expected. With 0 expected, the first pass returns
            // at once.
            if (taken_[program].size() >= expected || std::chrono::steady_clock::now() > end) {
                auto all = taken_[program];
                // Emptied so that the next call for this program counts from zero.
                taken_[program].clear();
                return all;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // No program of ours started within a short wait.
    void ExpectNothingStarted()
    {
        // An absence cannot be polled for, so a stray program gets 300 ms to leave its record
        // before one look. A surplus start that an earlier Starts did not wait for is caught here
        // as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const char *p : {"viewer", "assoc", "opener"})
            EXPECT_TRUE(Starts(p, 0, 0).empty()) << p;
    }

    // Writes the entry straight to the associations file, past the dialog, so that a test can
    // store values as they are, including empty or useless ones. The ASSERT leaves this helper,
    // not the calling test.
    void Associate(const std::string &extension, const std::string &value)
    {
        ASSERT_TRUE(WriteProfileString(AssociationsPath(), kAssociationSection, extension, value));
    }

    // ViewFile and ExecuteFile are given a side but no file name; the selected line tells them
    // which file is meant. The list is cleared first so that this name is its one entry.
    void Caret(WindowHandle list, const std::string &name)
    {
        ClearItems(list);
        SelectItem(list, AddItem(list, name));
    }

    std::string Bin(const std::string &name) { return Path("bin/" + name); }

    WindowHandle window_ = nullptr, localFiles_ = nullptr, remoteFiles_ = nullptr;
    fs::path previous_;
    // Starts already read and deleted from the records directory but not yet returned, by program.
    // It keeps them across the polling passes of one Starts call.
    std::map<std::string, std::vector<std::vector<std::string>>> taken_;
};

// Names that break if they pass through a shell, are split at spaces or are treated as text:
// quotes, a semicolon, a line break, bytes that are not UTF-8. "$(touch x)" and "`touch y`" would
// leave files x and y behind if a shell evaluated them, and "-dash.txt" could be taken for an
// option.
const std::vector<std::string> &HostileNames()
{
    static const std::vector<std::string> names = {
        "plain.txt", "a b.txt", "q\"uote's.txt", "semi;colon.txt", "$(touch x).txt", "`touch y`.txt",
        "new\nline.txt", "\xff\xfe latin.txt", "-dash.txt"};
    return names;
}

TEST_F(ViewExecuteTest, LocalViewGivesTheViewerTheExactName)
{
    for (const std::string &name : HostileNames()) {
        SCOPED_TRACE(name);
        WriteFileBytes(name, "content");
        Caret(localFiles_, name);
        ViewFile(testRemote, window_, FileSide::Local);
        const auto starts = Starts("viewer", 1);
        ASSERT_EQ(starts.size(), 1u);
        // A leading dash would make the viewer read the name as an option, so "-dash.txt" is
        // expected as "./-dash.txt", which names the same file.
        const std::string expected = name[0] == '-' ? "./" + name : name;
        EXPECT_EQ(starts[0], (std::vector<std::string>{"--read-only", expected}));
    }
    // No shell evaluated the "touch" commands held in two of the names.
    EXPECT_FALSE(fs::exists("x"));
    EXPECT_FALSE(fs::exists("y"));
    // A name without a dot is given as it is: "name." would name another file here.
    WriteFileBytes("README", "r");
    Caret(localFiles_, "README");
    ViewFile(testRemote, window_, FileSide::Local);
    EXPECT_EQ(Starts("viewer", 1), (std::vector<std::vector<std::string>>{{"--read-only", "README"}}));
}

// The caret stands for the file's name without its extension: "-o ^.txt" with f.txt gives "-o" and
// "f.txt". Without a caret the whole name is added as the last argument. The name is put in after
// the value has been split, so the spaces and quotes in the second case stay within one argument,
// while quotes in the value itself group "two words".
TEST_F(ViewExecuteTest, AssociationsAndTheirCaretRule)
{
    Associate("txt", Bin("assoc") + " -o ^.txt");
    Associate("dat", Bin("assoc"));
    Associate("joi", Bin("assoc") + " --in=^.joi");
    Associate("quo", "\"" + Bin("assoc") + "\" \"two words\" ^.quo");
    struct Case {
        std::string file;
        std::vector<std::string> args;
    } cases[] = {
        {"f.txt", {"-o", "f.txt"}},
        {"semi;$(touch x) \"q\".txt", {"-o", "semi;$(touch x) \"q\".txt"}},
        {"d.dat", {"d.dat"}},
        {"j.joi", {"--in=j.joi"}},
        {"w.quo", {"two words", "w.quo"}},
        {"arch.tar.txt", {"arch.tar.txt"}}, // "tar.txt" has no association: the desktop's opener
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ExecuteByAssociation(window_, c.file);
        // The extension runs from the first dot, so the entry for "txt" must not catch this file;
        // the second check shows that the associated program stayed out of it.
        if (c.file == "arch.tar.txt") {
            EXPECT_EQ(Starts("opener", 1), (std::vector<std::vector<std::string>>{c.args}));
            ExpectNothingStarted();
            continue;
        }
        const auto starts = Starts("assoc", 1);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0], c.args);
    }
    EXPECT_FALSE(fs::exists("x"));
}

// Empty, "^" alone, a missing program, no extension: the desktop's opener
// gets the file, and nothing else runs.
TEST_F(ViewExecuteTest, BrokenAssociationsRunNothingElse)
{
    Associate("car", "^");
    Associate("mis", "/no/such/program ^.mis");
    Associate("emp", "");
    for (const std::string name : {"c.car", "m y.mis", "e.emp", "README", "trailing."}) {
        SCOPED_TRACE(name);
        ExecuteByAssociation(window_, name);
        EXPECT_EQ(Starts("opener", 1), (std::vector<std::vector<std::string>>{{name}}));
    }
    // One wait after the loop covers the five names together, since a late start from any of them
    // would still be on record.
    ExpectNothingStarted();
}

// An upper-case extension and a space in the name must not stop the file from being run. The
// record is filed under the script's base name, so Starts is asked for "run me.EXE" here.
TEST_F(ViewExecuteTest, ProgramFilesRunThemselves)
{
    WriteScript("run me.EXE", kRecorder);
    ExecuteByAssociation(window_, "run me.EXE");
    EXPECT_EQ(Starts("run me.EXE", 1).size(), 1u);
    // A program file of that name found in PATH is never taken for one here.
    ExecuteByAssociation(window_, "absent.bat");
    // The desktop's opener is among the programs checked: a missing program file is not handed on
    // to it.
    ExpectNothingStarted();
}

TEST_F(ViewExecuteTest, NoAssociationAsksAndTheAnswerIsUsedAtOnce)
{
    // The replacement still records its arguments before it exits with 4, so the test can show
    // that it was tried before the question came up.
    WriteScript(Bin("opener"), RecorderExiting(4)); // the desktop has nothing for it
    // Queued before the call because the dialog has to be answered while ExecuteByAssociation is
    // still running; the answer is already stored and used when it returns.
    QueueDialogAction([&](WindowHandle dialog) {
        EXPECT_EQ(GetControlText(GetControl(dialog, assocdlg::kExtension)), "new");
        SetControlText(GetControl(dialog, assocdlg::kProgram), Bin("assoc"));
        ClickButton(GetControl(dialog, kIdOkButton));
    });
    ExecuteByAssociation(window_, "file.new");
    // The typed program had no caret, so the dialog added " ^.new" before storing it.
    EXPECT_EQ(ReadAssociation("new"), Bin("assoc") + " ^.new");
    EXPECT_EQ(Starts("assoc", 1), (std::vector<std::vector<std::string>>{{"file.new"}}));
    EXPECT_EQ(Starts("opener", 1), (std::vector<std::vector<std::string>>{{"file.new"}})) << "asked first";
}

// A program without a caret gets " ^." and the extension; a bare caret gets the extension alone,
// so "/opt/w ^" becomes "/opt/w ^.abc"; a value that already has the full form is stored
// untouched. With either field empty, OK stores nothing and the result is 0.
TEST_F(ViewExecuteTest, AssociateDialogStoresTheCaretForm)
{
    struct Case {
        std::string extension, program, stored;
        int result;
    } cases[] = {
        {"doc", "/opt/Writer", "/opt/Writer ^.doc", 1},
        {"abc", "/opt/w ^", "/opt/w ^.abc", 1},
        {"xyz", "/opt/w ^.xyz -q", "/opt/w ^.xyz -q", 1},
        {"", "/opt/w", "", 0},
        {"zzz", "", "", 0},
        {"long", "/opt/long", "/opt/long ^.lon", 1}, // the extension field takes 3 characters
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension + " " + c.program);
        // The dialog fills its extension field from promptAnswer and also writes to it, so a value
        // left by the previous case would carry over.
        promptAnswer.clear();
        QueueDialogAction([&](WindowHandle dialog) {
            SetControlText(GetControl(dialog, assocdlg::kExtension), c.extension);
            SetControlText(GetControl(dialog, assocdlg::kProgram), c.program);
            ClickButton(GetControl(dialog, kIdOkButton));
        });
        EXPECT_EQ(ShowAssociationsDialog(window_), c.result);
        // Looks under the shortened key, because "long" is cut to "lon" by the field and stored
        // that way.
        EXPECT_EQ(ReadAssociation(c.extension.substr(0, 3)), c.stored);
    }
}

// The extension list is sorted, in lower case, and leaves out "nil", whose program is empty. The
// program list drops options and carets and then duplicates, so the two /opt/Edit entries appear
// once.
TEST_F(ViewExecuteTest, AssociateDialogListsAndFollowsTheExtension)
{
    Associate("TXT", "/opt/Edit ^.txt");
    Associate("log", "/opt/Edit -r ^.log");
    Associate("png", "/opt/view ^.png");
    Associate("nil", "");
    promptAnswer = "png";
    std::vector<std::string> extensions, programs;
    std::string shownAfterPick, browsed;
    QueueOpenFileAnswerForTest(std::string("/Opt/Chosen Program"));
    QueueDialogAction([&](WindowHandle dialog) {
        WindowHandle ext = GetControl(dialog, assocdlg::kExtension);
        WindowHandle prog = GetControl(dialog, assocdlg::kProgram);
        for (int i = 0; i < GetItemCount(ext); ++i)
            extensions.push_back(GetItemText(ext, i));
        for (int i = 0; i < GetItemCount(prog); ++i)
            programs.push_back(GetItemText(prog, i));
        EXPECT_EQ(GetControlText(ext), "png");
        // Choosing another extension must bring up its full stored value, options and caret
        // included, not the short form from the program list.
        PickComboItem(ext, FindItemExact(ext, "log"));
        shownAfterPick = GetControlText(prog);
        ClickButton(GetControl(dialog, assocdlg::kBrowse));
        browsed = GetControlText(prog);
        ClickButton(GetControl(dialog, kIdCancelButton));
    });
    EXPECT_EQ(ShowAssociationsDialog(window_), 0);
    EXPECT_EQ(extensions, (std::vector<std::string>{"log", "png", "txt"}));
    EXPECT_EQ(programs, (std::vector<std::string>{"/opt/Edit", "/opt/view"}));
    EXPECT_EQ(shownAfterPick, "/opt/Edit -r ^.log");
    // The picked extension stays in promptAnswer although the dialog was cancelled.
    EXPECT_EQ(promptAnswer, "log");
    EXPECT_EQ(browsed, "/Opt/Chosen Program");
}

TEST_F(ViewExecuteTest, AssociateDialogShowsTheProgramListUnderItsFieldAndAClickChoosesFromIt)
{
    Associate("txt", "/opt/Edit ^.txt");
    Associate("png", "/opt/view ^.png");
    promptAnswer = "txt";
    // Both flags start opposite to what is expected, so the test fails if the queued action never
    // runs.
    bool shown = false, extensionShown = true;
    std::string chosen;
    QueueDialogAction([&](WindowHandle dialog) {
        WindowHandle prog = GetControl(dialog, assocdlg::kProgram);
        shown = ComboListAlwaysShown(prog);
        extensionShown = ComboListAlwaysShown(GetControl(dialog, assocdlg::kExtension));
        // The picture is saved for a person to look at; nothing here compares it.
        SaveScreenshot(dialog, ShotPath("associate_simple_combo.png"));
        ClickItem(prog, FindItemExact(prog, "/opt/view"));
        chosen = GetControlText(prog);
        ClickButton(GetControl(dialog, kIdCancelButton));
    });
    EXPECT_EQ(ShowAssociationsDialog(window_), 0);
    EXPECT_TRUE(shown) << "the program list stands open under its field";
    EXPECT_FALSE(extensionShown) << "the extension keeps its drop-down list";
    EXPECT_EQ(chosen, "/opt/view");
}

// A remote view comes in ASCII into the view file whatever the mode; a
// remote run goes into the temporary directory under the safe local name.
TEST_F(ViewExecuteTest, RemoteViewAndExecute)
{
    programSettings.autoMode = true;
    programSettings.transferMode = 'I';
    // The session counts as already in binary, so the "TYPE A" in the script can come only from
    // the view's own demand for ASCII. That leaves ASCII as the last type sent, which is why the
    // run that follows has to send "TYPE I" first.
    testSession.typeSent = 'I';
    const char *pasv = "227 Entering Passive Mode (127,0,0,1,{port})";
    ScriptedFtpServer server(Script()
                                 .Expect("TYPE A").Reply("200 Type A")
                                 .Expect("PASV").ReplyPassive(pasv)
                                 .Expect("RETR blob.bin").AcceptData().Reply("150 here")
                                 .SendData("\x01\x02 binary").CloseData().Reply("226 done")
                                 .Expect("TYPE I").Reply("200 Type I")
                                 .Expect("PASV").ReplyPassive(pasv)
                                 .Expect("RETR ../../up/evil.dat").AcceptData().Reply("150 here")
                                 .SendData("run").CloseData().Reply("226 done"));
    currentProfile.passive = true;
    ASSERT_NE(Attach(server.Port()), kNoSocket);
    Associate("dat", Bin("assoc") + " ^.dat");

    Caret(remoteFiles_, "blob.bin");
    ViewFile(testRemote, window_, FileSide::Remote);
    const auto views = Starts("viewer", 1);
    ASSERT_EQ(views.size(), 1u);
    // SetUp cleared viewFile, so a path in it was set by this view, and the viewer must have been
    // given that same path.
    EXPECT_EQ(views[0], (std::vector<std::string>{"--read-only", viewFile}));
    EXPECT_EQ(ReadFileBytes(viewFile), "\x01\x02 binary");
    // The view forces ASCII for itself but must leave the user's automatic mode on.
    EXPECT_TRUE(programSettings.autoMode);

    Caret(remoteFiles_, "../../up/evil.dat");
    ExecuteFile(testRemote, window_, FileSide::Remote);
    const auto runs = Starts("assoc", 1);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 1u);
    const fs::path received = runs[0][0];
    // The server is asked for the full "../../up/evil.dat", yet the local file must lie directly
    // in the temporary directory: the dots and slashes of a remote name may not choose where it
    // lands.
    EXPECT_EQ(received.parent_path(), fs::path(TemporaryDirectory()));
    EXPECT_EQ(ReadFileBytes(received), "run");
    // The fixture cleans up viewFile but not a file fetched to be run.
    fs::remove(received);
    ASSERT_TRUE(server.ScriptFollowed(5000));
    EXPECT_EQ(IsTransferBusy(testSession), 0);
}

TEST_F(ViewExecuteTest, DirectoryInfoOfBothSides)
{
    WriteFileBytes("listed.txt", "x");
    ShowDirectoryInfo(testSession, window_, FileSide::Local);
    const auto local = Starts("viewer", 1);
    ASSERT_EQ(local.size(), 1u);
    // The option from the viewer setting comes first and the report's path second, which is why
    // the report is read from index 1.
    ASSERT_EQ(local[0].size(), 2u);
    const std::string report = ReadFileBytes(local[0][1]);
    EXPECT_NE(report.find(" Directory of"), std::string::npos);
    EXPECT_NE(report.find("listed.txt"), std::string::npos);
    fs::remove(local[0][1]);

    // Without a connection there is no remote directory to report, so no viewer may start.
    testSession.connected = 0;
    ShowDirectoryInfo(testSession, window_, FileSide::Remote);
    ExpectNothingStarted();
}

namespace {

// What the message boxes of a call said, each answered with OK.
struct BoxWatch {
    std::vector<std::string> texts;
    // Each queued action keeps a pointer to this object, so the object must outlive them. An
    // action whose box never appears stays queued and has to be dropped with ClearDialogActions
    // before another dialog could run it.
    void Expect(int boxes)
    {
        for (int i = 0; i < boxes; ++i)
            QueueDialogAction([this](WindowHandle box) {
                texts.push_back(DisplayedText(box));
                EXPECT_EQ(MessageBoxIcon(box), MessageIcon::Warning);
                ClickButton(GetControl(box, kIdOk));
            });
    }
};

std::vector<std::string> LinesWith(const std::string &piece)
{
    std::vector<std::string> found;
    for (const std::string &line : MessageHistory())
        if (line.find(piece) != std::string::npos)
            found.push_back(line);
    return found;
}

} // namespace

// A viewer that ends at once with a failure status, or none that can be
// started, is told in a box and the log; one that opens the file, in silence.
TEST_F(ViewExecuteTest, AViewerThatOpensNothingIsReported)
{
    WriteFileBytes("seen.txt", "x");
    Caret(localFiles_, "seen.txt");
    struct Case {
        std::string viewer;
        int status;           // of the viewer script; -1: none is started
        std::string reason;   // what the box says after the name; empty: no box
    } cases[] = {
        {"viewer", 0, ""},
        {"viewer", 3, "viewer ended with status 3"},
        {"", -1, "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        ClearMessageHistoryForTesting();
        // Drops the action left by the silent case, which points to a BoxWatch that ended with the
        // previous round.
        ClearDialogActions();
        if (c.status >= 0) {
            WriteScript(Bin("viewer"), RecorderExiting(c.status));
            programSettings.viewer = Bin("viewer");
        } else {
            // The desktop's opener is made to be missing too, so that it cannot open the file in
            // the viewer's place.
            programSettings.viewer = Bin("absent");
            SetFallbackOpenerForTesting(Path("bin/absent-opener"));
        }
        BoxWatch boxes;
        // Queued even where no box is expected: an unwanted box then gets answered and recorded,
        // and the check for empty texts fails, instead of the test hanging on it.
        boxes.Expect(1);
        ViewFile(testRemote, window_, FileSide::Local);
        if (c.status >= 0) {
            EXPECT_EQ(Starts("viewer", 1).size(), 1u);
        }
        const auto logged = LinesWith("Nothing could open");
        if (c.reason.empty()) {
            EXPECT_TRUE(boxes.texts.empty());
            EXPECT_TRUE(logged.empty());
            continue;
        }
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(boxes.texts[0].starts_with("Nothing could open seen.txt: ")) << boxes.texts[0];
        EXPECT_NE(boxes.texts[0].find(c.reason), std::string::npos) << boxes.texts[0];
        // The log must hold the box's text word for word, and once.
        EXPECT_EQ(logged, (std::vector<std::string>{boxes.texts[0]}));
    }
    ClearDialogActions();
}

// Exec of a file without an association: the desktop's xdg-open, found in
// PATH and given the name as its one argument, first; only when it finds
// nothing (status 4) is a program asked for, and the log says why.
TEST_F(ViewExecuteTest, ExecWithoutAnAssociationOffersTheDesktopsChoiceFirst)
{
    SetFallbackOpenerForTesting("");
    fs::create_directory(Path("path"));
    // Copied into a string at once, since the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The scratch directory goes first so that its xdg-open hides an installed one. The old PATH
    // stays behind it because the recorder itself needs basename and mv.
    setenv("PATH", (Path("path") + ":" + oldPath).c_str(), 1);
    const std::string name = "semi;$(touch x) one.odd";
    for (int status : {0, 4}) {
        SCOPED_TRACE(status);
        ClearMessageHistoryForTesting();
        WriteScript(Path("path/xdg-open"), RecorderExiting(status));
        int asked = 0;
        QueueDialogAction([&](WindowHandle dialog) {
            ++asked;
            EXPECT_EQ(GetControlText(GetControl(dialog, assocdlg::kExtension)), "odd");
            ClickButton(GetControl(dialog, kIdCancelButton));
        });
        ExecuteByAssociation(window_, name);
        // With status 0 no dialog comes up and the action is still queued, holding a reference to
        // this round's counter, so it must go before the next round.
        ClearDialogActions();
        EXPECT_EQ(Starts("xdg-open", 1), (std::vector<std::vector<std::string>>{{name}}));
        // Status 0 means the desktop took the file: no question and no log line. Status 4 brings
        // exactly one of each, and cancelling the question starts nothing more.
        EXPECT_EQ(asked, status == 0 ? 0 : 1);
        EXPECT_EQ(LinesWith("Nothing could open").size(), status == 0 ? 0u : 1u);
    }
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_FALSE(fs::exists("x"));
    ExpectNothingStarted();
}
