// Every option an options dialog writes is read back by the start-up reading
// (or, for the transfer log keys, by the dialog's own opening), and changing
// one option changes no other.
#include "config/option_keys.h"
#include "tests/support/settings_dialog_fixture.h"

#include <map>
#include <set>

namespace {

using Expected = std::map<std::string, std::string>; // key -> value read back, for the keys that change

// One edit made in an open dialog, with the keys that must read back differently afterwards. The
// map may not be empty, since Check names the case by its first key, and a key left out of it must
// read back as its default.
struct Change {
    std::function<void(WindowHandle)> act;
    Expected expected;
};

// Who does the saving: OK in Program Options, OK in Session Options (the profile's section), or
// Save as default in Session Options (the "_config_" section).
enum class Writer { ProgramOk, SessionOk, SessionDefault };

class OptionRoundTripTest : public SettingsDialogFixture {
protected:
    static std::string DefaultText(const OptionKey &o)
    {
        // Numeric defaults become decimal text, so that Check can compare text and numeric options
        // alike as strings.
        return o.value == OptionValue::Text ? std::string(o.defaultText) : std::to_string(o.defaultValue);
    }

    // Starts from an empty file and default settings for each change, so that nothing saved by the
    // previous case can pass for a result of this one.
    void Write(Writer writer, const Change &change)
    {
        UseIni("");
        programSettings = ProgramSettings{};
        // The assignment above wiped the path along with the other settings, and the savers need
        // it to find the file.
        programSettings.iniPath = iniPath_;
        currentProfile = SessionProfile{};
        currentProfile.name = "work";
        // The action is queued before the dialog opens, because the Show call returns only once
        // the dialog has closed. The captured references stay valid for the same reason.
        QueueDialogAction([&](WindowHandle d) {
            change.act(d);
            Click(d, writer == Writer::SessionDefault ? sesdlg::kSaveAsDefault : kIdOkButton);
            // Save as default leaves the dialog open. Cancel then closes it without also writing
            // the profile's section, so the values read back can come from "_config_" alone.
            if (writer == Writer::SessionDefault)
                Click(d, kIdCancelButton);
        });
        if (writer == Writer::ProgramOk)
            ShowProgramOptions(nullptr);
        else
            ShowSessionOptions(nullptr);
    }

    // A fresh run reads the file; the transfer log keys come in when the
    // Program Options dialog opens.
    void ReadBack()
    {
        // With the settings in memory wiped, a changed value can reach Check only through the
        // file.
        programSettings = ProgramSettings{};
        currentProfile = SessionProfile{};
        LoadSettings("-i " + iniPath_ + " -p work");
        // Opening is enough to read the log keys, and Cancel keeps this step from writing
        // anything.
        QueueDialogAction([](WindowHandle d) { Click(d, kIdCancelButton); });
        ShowProgramOptions(nullptr);
    }

    // Runs each change through Write and ReadBack, then compares the whole key table and not just
    // the changed key, which is how a side effect on another option shows up.
    void Check(Writer writer, const std::vector<Change> &changes)
    {
        std::set<std::string> covered;
        for (const Change &change : changes) {
            const std::string what = change.expected.begin()->first;
            Write(writer, change);
            ReadBack();
            for (const OptionKey &o : kOptionKeys) {
                const auto it = change.expected.find(o.key);
                const bool written = writer == Writer::ProgramOk ? WrittenByProgramOptions(o) : WrittenBySessionOptions(o);
                // A key counts as covered only if this writer really saves it, so naming a key
                // that belongs to the other dialog does not help.
                if (it != change.expected.end() && written)
                    covered.insert(o.key);
                const std::string expected = it != change.expected.end() ? it->second : DefaultText(o);
                EXPECT_EQ(OptionText(o, programSettings, currentProfile), expected)
                    << o.key << " after changing " << what << " (writer " << static_cast<int>(writer) << ")";
            }
        }
        // A key added to the table as written by this dialog fails here until some change names
        // it.
        for (const OptionKey &o : kOptionKeys) {
            const bool written = writer == Writer::ProgramOk ? WrittenByProgramOptions(o) : WrittenBySessionOptions(o);
            if (written) {
                EXPECT_TRUE(covered.count(o.key)) << o.key << " is written but no case changes it";
            }
        }
    }

    static std::function<void(WindowHandle)> Clicks(int id)
    {
        return [id](WindowHandle d) { Click(d, id); };
    }
    static std::function<void(WindowHandle)> Types(int id, std::string text)
    {
        // The text is captured by value because the function runs later, after the argument of
        // Types is gone.
        return [id, text](WindowHandle d) { Type(d, id, text); };
    }

    // The same changes through both savers of the Session Options dialog: into
    // the profile's section, and as the defaults in "_config_".
    static std::vector<Change> SessionChanges(bool hashComesBack)
    {
        using namespace sesdlg;
        // Check boxes start from their defaults, so one click flips them: DOUPDATE goes from 1 to
        // 0, STOU from 0 to 1. MODE holds the character code of the mode letter, hence 76 for 'L'.
        // Silence clears both sound keys, while beeps clear just usewave.
        return {
            {Clicks(kSendUnique), {{"STOU", "1"}}},
            {Clicks(kReceiveUnique), {{"RECU", "1"}}},
            {Clicks(kPassive), {{"PASVMODE", "1"}}},
            {Clicks(kAutoUpdate), {{"DOUPDATE", "0"}}},
            {Clicks(kShowTransferDialog), {{"HASH", hashComesBack ? "0" : "1"}}},
            {Clicks(kPromptForNames), {{"PROMPT", "1"}}},
            {Clicks(kSoundsNone), {{"BELL", "0"}, {"usewave", "0"}}},
            {Clicks(kSoundsBeeps), {{"usewave", "0"}}},
            {Clicks(kModeAuto), {{"AMODE", "1"}}},
            {Clicks(kModeL8), {{"MODE", "76"}}},
            {Clicks(kSortRemote), {{"SORTLBX", "1"}}},
            {Clicks(kLinksAsFiles), {{"VLINK", "0"}}},
            {Clicks(kUseFirewall), {{"FIREWALL", "1"}}},
        };
    }

    void SetUp() override
    {
        SettingsDialogFixture::SetUp();
        iniPath_ = UseIni("");
    }

    std::string iniPath_;
};

TEST_F(OptionRoundTripTest, ProgramOptionsComeBackEachOnItsOwn)
{
    using namespace progdlg;
    // The typed numbers lie inside the limits the dialog enforces (80 to 4096 for block sizes, 1
    // to 10 for parallel transfers), so they come back as typed. The font buttons have consecutive
    // ids, and their offset from the first is the value stored.
    Check(Writer::ProgramOk, {
                                 {Clicks(kAlternateLayout), {{"LAYOUT", "1"}}},
                                 {Clicks(kButtonsOnTop), {{"BONTOP", "1"}}},
                                 {Clicks(kFullDirInfo), {{"LONGDIR", "1"}}},
                                 {Clicks(kAutoSave), {{"AUTOSAVE", "1"}}},
                                 {Clicks(kVerifyDeletes), {{"VRFYDEL", "0"}}},
                                 {Clicks(kConnectOnStartup), {{"AUTOSTART", "0"}}},
                                 {Clicks(kDebugMessages), {{"VERBOSE", "1"}}},
                                 {Types(kViewer, "less -R"), {{"VIEWER", "less -R"}}},
                                 {Types(kMailAddress, "me@example.org"), {{"MAILADDR", "me@example.org"}}},
                                 {Clicks(kFontFirst + 3), {{"FONT", "3"}}},
                                 {Clicks(kScaleFonts), {{"SCALE", "1"}}},
                                 {Clicks(kDoubleClickLast), {{"DBLCLK", "2"}}},
                                 {Types(kReceiveBytes, "1000"), {{"RBP", "1000"}}},
                                 {Types(kSendBytes, "2000"), {{"SBP", "2000"}}},
                                 {Clicks(kLogTransfers), {{"dolog", "0"}}},
                                 {Clicks(kResumeTransfers), {{"RESUME", "0"}}},
                                 {Clicks(kKeepRemoteTimes), {{"KEEPTIME", "0"}}},
                                 {Clicks(kKeepSentTimes), {{"SENDTIME", "1"}}},
                                 {Types(kParallelTransfers, "5"), {{"PARALLEL", "5"}}},
                                 {Clicks(kBytesPerSecond), {{"tranrate", "1"}}},
                                 {Types(kLogFile, "other.log"), {{"logfile", "other.log"}}},
                             });
}

TEST_F(OptionRoundTripTest, SessionOptionsComeBackEachOnItsOwn)
{
    // Nothing reads HASH from a profile's section: only the default comes back.
    Check(Writer::SessionOk, SessionChanges(false));
    // HASH stays in the expected map in both runs so that it counts as covered; in the first it is
    // merely expected to keep its default of 1.
    Check(Writer::SessionDefault, SessionChanges(true));
}

} // namespace
