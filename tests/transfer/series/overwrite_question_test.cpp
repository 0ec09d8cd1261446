// The question over a file that is there already, here for a receive and on
// the server for a send, answered button by button against pyftpdlib: what
// each answer leaves on both sides, what goes over the wire, and the answer
// given for the rest of a series.
#include "tests/support/test_remote.h"
#include "dialogs/overwrite_prompt.h"
#include "engine/session_extensions.h"
#include "listing/remote_listing.h"
#include "platform/ui/controls_extra.h"
#include "resources/overwrite_dialog.h"
#include "tests/support/ftp_servers.h"
#include "tests/transfer/series/series_fixture.h"
#include "transfer/transfer_series.h"

#include <algorithm>
#include <filesystem>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr size_t kWhole = 60000;
constexpr size_t kHalf = 25000;

// An answer: a button of the dialog, Enter or Escape.
constexpr int kEnter = 0;
constexpr int kEscape = -1;

struct Seen {
    std::string text;
    bool resumeOffered = false;
};

class OverwriteQuestionTest : public SeriesTest {
protected:
    void SetUp() override
    {
        SeriesTest::SetUp();
        programSettings.soundsOn = false;
        programSettings.showTransferDialog = false;
        programSettings.autoMode = false;
        programSettings.sendUnique = false;
        programSettings.resumeTransfers = true;
        programSettings.transferMode = 'I';
        server_ = std::make_unique<PyFtpServer>(root_.path(), "tester", "s3cret");
        ASSERT_NE(server_->Port(), 0) << "pyftpdlib did not start";
        ASSERT_NO_FATAL_FAILURE(LogOnNotingExtensions(server_->Port()));
        ASSERT_TRUE(testSession.extensions.restStream && testSession.extensions.size);
    }
    void TearDown() override
    {
        ForgetServerExtensions(testSession);
        SeriesTest::TearDown();
        server_.reset();
    }

    int Count(const std::string &prefix)
    {
        const auto lines = Log();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(prefix); }));
    }

    // The next question: what it showed is noted; the box is ticked when
    // forTheRest, then the answer given.
    void Answer(int button, bool forTheRest = false)
    {
        QueueDialogAction([this, button, forTheRest](WindowHandle dialog) {
            seen_.push_back({GetControlText(GetControl(dialog, overwritedlg::kText)),
                             IsControlEnabled(GetControl(dialog, overwritedlg::kResume))});
            if (forTheRest)
                ClickButton(GetControl(dialog, overwritedlg::kForTheRest));
            if (button == kEnter)
                PressKey(dialog, KeyCode::Enter);
            else if (button == kEscape)
                PressKey(dialog, KeyCode::Escape);
            else
                ClickButton(GetControl(dialog, button));
        });
    }

    // The names in the list in the order given, each with the size the
    // server's listing would give it, all selected.
    void Receive(const std::vector<std::string> &names)
    {
        ClearLog();
        ClearItems(remoteFiles_);
        for (const std::string &n : names) {
            std::error_code ec;
            const auto size = fs::file_size(There(n), ec);
            SetItemData(remoteFiles_, AddItem(remoteFiles_, n), ec ? 0 : static_cast<int64_t>(size));
        }
        for (int i = 0; i < GetItemCount(remoteFiles_); ++i)
            SetItemSelected(remoteFiles_, i, true);
        StartReceive(testRemote, window_);
        FinishSeries();
        ClearDialogActions();
    }

    void Send(const std::vector<std::string> &names)
    {
        RefreshRemoteDirectory(testSession); // the send goes by what the list shows
        ClearLog();
        SelectAll(localFiles_, names);
        StartSend(testRemote, window_);
        FinishSeries();
        ClearDialogActions();
    }

    fs::path Here(const std::string &name) const { return LocalDir() / name; }
    fs::path There(const std::string &name) const { return root_.path() / name; }

    TempDir root_;
    std::unique_ptr<PyFtpServer> server_;
    std::vector<Seen> seen_;
};

// Every answer both ways. The file there already holds the first half of the
// other one, but its first bytes changed: after a resume they are still the
// changed ones, so only the missing bytes went over the wire.
TEST_F(OverwriteQuestionTest, EachAnswerBothWays)
{
    const std::string whole = RandomBytes(kWhole, 5);
    std::string half = whole.substr(0, kHalf);
    half.replace(0, 4, "MINE");
    std::string resumed = whole;
    resumed.replace(0, 4, "MINE");

    const struct {
        const char *what;
        bool send;
        int button;
        // What the old name holds afterwards, and whether "a (1).bin" then holds the whole file.
        const std::string &after;
        bool renamed;
    } cases[] = {
        {"receive, Enter skips", false, kEnter, half, false},
        {"receive, Overwrite", false, overwritedlg::kOverwrite, whole, false},
        {"receive, Resume", false, overwritedlg::kResume, resumed, false},
        {"receive, Rename", false, overwritedlg::kRename, half, true},
        {"receive, Escape cancels", false, kEscape, half, false},
        {"send, Enter skips", true, kEnter, half, false},
        {"send, Overwrite", true, overwritedlg::kOverwrite, whole, false},
        {"send, Resume", true, overwritedlg::kResume, resumed, false},
        {"send, Rename", true, overwritedlg::kRename, half, true},
        {"send, Cancel", true, kIdCancelButton, half, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *n : {"a.bin", "a (1).bin", "b.bin"}) {
            fs::remove(Here(n));
            fs::remove(There(n));
        }
        // a.bin is on both sides, the target's copy the changed half; b.bin only at the source.
        const fs::path target = c.send ? There("a.bin") : Here("a.bin");
        const fs::path source = c.send ? Here("a.bin") : There("a.bin");
        WriteFileBytes(target, half);
        WriteFileBytes(source, whole);
        WriteFileBytes(c.send ? Here("b.bin") : There("b.bin"), "next file");
        seen_.clear();
        Answer(c.button);
        if (c.button == overwritedlg::kRename)
            AnswerPrompt(std::string("a (1).bin"));
        if (c.send)
            Send({"a.bin", "b.bin"});
        else
            Receive({"a.bin", "b.bin"});

        ASSERT_EQ(seen_.size(), 1u);
        EXPECT_TRUE(seen_[0].text.starts_with(c.send ? "a.bin is on the server already." : "a.bin is here already."))
            << seen_[0].text;
        EXPECT_NE(seen_[0].text.find(std::to_string(kHalf) + " bytes"), std::string::npos) << seen_[0].text;
        EXPECT_NE(seen_[0].text.find(std::to_string(kWhole) + " bytes"), std::string::npos) << seen_[0].text;
        EXPECT_TRUE(seen_[0].resumeOffered);
        EXPECT_TRUE(ReadFileBytes(target) == c.after) << "what the old name holds";
        EXPECT_EQ(fs::exists(c.send ? There("a (1).bin") : Here("a (1).bin")), c.renamed);
        if (c.renamed) {
            ASSERT_EQ(offered_.size(), 1u);
            EXPECT_EQ(offered_.back(), "a (1).bin") << "the first free name is offered";
            EXPECT_TRUE(ReadFileBytes(c.send ? There("a (1).bin") : Here("a (1).bin")) == whole);
        }
        EXPECT_EQ(Count("REST"), c.button == overwritedlg::kResume ? 1 : 0);
        if (c.button == overwritedlg::kResume) {
            EXPECT_TRUE(Logged("REST " + std::to_string(kHalf)));
        }
        const std::string verb = c.send ? "STOR " : "RETR ";
        const bool cancelled = c.button == kIdCancelButton || c.button == kEscape;
        EXPECT_EQ(Count(verb + "a"), c.button != kEnter && !cancelled ? 1 : 0);
        // Cancel ends the series; Enter leaves this one and goes on.
        EXPECT_EQ(Count(verb + "b.bin"), cancelled ? 0 : 1);
        EXPECT_EQ(fs::exists(c.send ? There("b.bin") : Here("b.bin")), !cancelled);
        offered_.clear();
    }
}

// "for the rest of this series" asks once for two files there already;
// Resume stands only for a later file that can be resumed, and one that
// cannot is asked about.
TEST_F(OverwriteQuestionTest, AnAnswerForTheRestOfTheSeries)
{
    const std::string whole = RandomBytes(kWhole, 9);
    const std::string half = whole.substr(0, kHalf);
    const struct {
        const char *what;
        bool send;
        int button;
        int asked;         // questions in all: a third file, as long as its source, cannot be resumed
        int transfers;     // RETR or STOR of the three files there already
        bool renamed;      // one file took the name typed, the two others their first free names, unasked
    } cases[] = {
        {"receive, Overwrite", false, overwritedlg::kOverwrite, 1, 3, false},
        {"send, Skip", true, overwritedlg::kSkip, 1, 0, false},
        {"receive, Rename", false, overwritedlg::kRename, 1, 3, true},
        {"send, Resume", true, overwritedlg::kResume, 2, 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &e : fs::directory_iterator(LocalDir()))
            fs::remove(e.path());
        for (const auto &e : fs::directory_iterator(root_.path()))
            fs::remove(e.path());
        const auto target = [&](const std::string &n) { return c.send ? There(n) : Here(n); };
        const auto source = [&](const std::string &n) { return c.send ? Here(n) : There(n); };
        for (const char *n : {"c.bin", "d.bin", "e.bin"}) {
            WriteFileBytes(source(n), whole);
            WriteFileBytes(target(n), n == std::string("e.bin") ? std::string(kWhole, 'e') : half);
        }
        seen_.clear();
        Answer(c.button, true);
        if (c.button == overwritedlg::kRename)
            AnswerPrompt(std::string("typed.bin"));
        // Asked about e.bin, which cannot be resumed: Enter skips it.
        Answer(kEnter);
        if (c.send)
            Send({"c.bin", "d.bin", "e.bin"});
        else
            Receive({"c.bin", "d.bin", "e.bin"});

        EXPECT_EQ(static_cast<int>(seen_.size()), c.asked);
        EXPECT_EQ(prompts_.size(), c.button == overwritedlg::kRename ? 1u : 0u) << "later names need no prompt";
        const std::string verb = c.send ? "STOR " : "RETR ";
        EXPECT_EQ(Count(verb), c.transfers);
        for (const char *n : {"c.bin", "d.bin"}) {
            const std::string expected =
                c.button == overwritedlg::kOverwrite || c.button == overwritedlg::kResume ? whole : half;
            EXPECT_TRUE(ReadFileBytes(target(n)) == expected) << n;
        }
        // The series goes in the server's order: the first file asked about
        // took the name typed, the two after it their first free names.
        int freeNames = 0;
        for (const char *n : {"c (1).bin", "d (1).bin", "e (1).bin"})
            freeNames += fs::exists(target(n)) ? 1 : 0;
        EXPECT_EQ(freeNames, c.renamed ? 2 : 0);
        EXPECT_EQ(fs::exists(target("typed.bin")), c.renamed);
        if (c.button == overwritedlg::kResume) {
            EXPECT_EQ(Count("REST " + std::to_string(kHalf)), 2);
            EXPECT_FALSE(seen_.back().resumeOffered);
            EXPECT_TRUE(seen_.back().text.starts_with("e.bin is on the server already.")) << seen_.back().text;
        }
        prompts_.clear();
        offered_.clear();
    }
}

// Resume is offered by the resume rules only: a file there that is not
// shorter, an ASCII transfer or resumes turned off leave it out.
TEST_F(OverwriteQuestionTest, ResumeOnlyWhereTheRulesAllowIt)
{
    const struct {
        const char *what;
        size_t there;
        char mode;
        bool resumeSetting;
        bool offered;
    } cases[] = {
        {"shorter", 10, 'I', true, true},
        {"as long", 40, 'I', true, false},
        {"longer", 50, 'I', true, false},
        {"empty", 0, 'I', true, false},
        {"ascii", 10, 'A', true, false},
        {"resumes off", 10, 'I', false, false},
    };
    WriteFileBytes(There("f.bin"), std::string(40, 's'));
    WriteFileBytes(Here("g.bin"), std::string(40, 'l'));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        programSettings.transferMode = c.mode;
        programSettings.resumeTransfers = c.resumeSetting;
        WriteFileBytes(Here("f.bin"), std::string(c.there, 'h'));
        WriteFileBytes(There("g.bin"), std::string(c.there, 't'));
        seen_.clear();
        Answer(kEnter);
        Receive({"f.bin"});
        Answer(kEnter);
        Send({"g.bin"});
        ASSERT_EQ(seen_.size(), 2u);
        EXPECT_EQ(seen_[0].resumeOffered, c.offered) << "receive";
        EXPECT_EQ(seen_[1].resumeOffered, c.offered) << "send";
        EXPECT_EQ(Count("STOR"), 0);
    }
}

// The name a rename gives must be a plain name here and there: one with a
// separator or ".." goes back to the question.
TEST_F(OverwriteQuestionTest, ARenameToNoPlainNameAsksAgain)
{
    WriteFileBytes(There("h.bin"), "server");
    WriteFileBytes(Here("h.bin"), "mine");
    for (const char *bad : {"../h.bin", "sub/h.bin", ".."}) {
        Answer(overwritedlg::kRename);
        AnswerPrompt(std::string(bad));
    }
    Answer(overwritedlg::kRename);
    AnswerPrompt(std::string("h2.bin"));
    Receive({"h.bin"});
    EXPECT_EQ(seen_.size(), 4u);
    EXPECT_EQ(ReadFileBytes(Here("h.bin")), "mine");
    EXPECT_EQ(ReadFileBytes(Here("h2.bin")), "server");
    EXPECT_FALSE(fs::exists(LocalDir().parent_path() / "h.bin"));
}

TEST(OverwriteQuestionText, NamesBothFilesAndWhatIsKnownOfThem)
{
    OverwriteQuestion q;
    q.name = "x.txt";
    q.there.size = 12;
    q.coming.size = 30;
    q.coming.modified = 0;
    const std::string receive = OverwriteQuestionText(q);
    EXPECT_TRUE(receive.starts_with("x.txt is here already.\n")) << receive;
    EXPECT_NE(receive.find("Here: 12 bytes\n"), std::string::npos) << receive;
    EXPECT_NE(receive.find("On the server: 30 bytes, 19"), std::string::npos) << receive;
    q.onServer = true;
    q.there = {};
    const std::string send = OverwriteQuestionText(q);
    EXPECT_TRUE(send.starts_with("x.txt is on the server already.\n")) << send;
    EXPECT_NE(send.find("On the server: size and time not known\n"), std::string::npos) << send;
}

} // namespace
