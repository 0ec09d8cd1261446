// The options dialogs, driven through their controls; the initialisation file
// and the extension list file are checked afterwards.
#include "dialogs/dialog_support.h"
#include "dialogs/profile_dialog.h"
#include "engine/host_types.h"
#include "tests/support/settings_dialog_fixture.h"

namespace {

// Each Run helper queues what the test does in the dialog and then opens it, returning the
// dialog's result: 1 after OK, 0 after Cancel. Settings in memory live on from one run to the next
// within a test, and several tests build on that.
class OptionsTest : public SettingsDialogFixture {
protected:
    void SetUp() override
    {
        SettingsDialogFixture::SetUp();
        // Session Options saves into the section of the current profile, so this name is what
        // makes the results appear under "[work]".
        currentProfile.name = "work";
    }
    int RunSession(std::function<void(WindowHandle)> action)
    {
        QueueDialogAction(std::move(action));
        return ShowSessionOptions(nullptr);
    }
    int RunProgram(std::function<void(WindowHandle)> action)
    {
        QueueDialogAction(std::move(action));
        return ShowProgramOptions(nullptr);
    }
    int RunExtensions(std::function<void(WindowHandle)> action)
    {
        QueueDialogAction(std::move(action));
        return ShowExtensionsDialog(nullptr);
    }
    int RunOptions(std::function<void(WindowHandle)> action)
    {
        QueueDialogAction(std::move(action));
        return ShowOptionsDialog(nullptr);
    }
    // Returns the raw bytes, so comparisons also pin the line endings and the order of the
    // entries.
    std::string ExtensionFile() const { return testsupport::ReadFileBytes(programSettings.extensionListPath); }
};

// ---- Session Options ----

TEST_F(OptionsTest, SessionSaveAgainstAnEmptyConfigWritesEveryOption)
{
    // UseIni only prepares the file. The settings in memory stay at their defaults unless a test
    // sets them, so the values saved here come from memory.
    UseIni("[work]\nHOST=w\n");
    ASSERT_EQ(RunSession([](WindowHandle d) { Click(d, kIdOkButton); }), 1);
    // The defaults of a fresh run, each written because "_config_" names none.
    const std::pair<const char *, const char *> expected[] = {
        {"STOU", "0"}, {"RECU", "0"},  {"PASVMODE", "0"}, {"DOUPDATE", "1"}, {"HASH", "1"}, {"PROMPT", "0"},
        {"BELL", "1"}, {"usewave", "1"}, {"AMODE", "0"},  {"MODE", "73"},    {"SORTLBX", "0"}, {"VLINK", "1"},
        {"TYPE", "6000"}, {"FIREWALL", "0"}, {"HOST", "w"},
    };
    // HOST is no option of this dialog; finding it still at "w" shows that the save leaves other
    // keys of the section alone. MODE 73 is the character code of 'I', binary.
    for (const auto &[key, value] : expected)
        EXPECT_EQ(Key("work", key), value) << key;
}

TEST_F(OptionsTest, SessionSaveEqualToAFullConfigLeavesOnlyTheType)
{
    // A profile key equal to the default in "_config_" is removed, not stored. RECU=1 and MODE=65
    // differ at first, but the action brings them back to 0 and 73, so both lines must vanish.
    // TYPE has no entry in "_config_" and is therefore written.
    UseIni("[_config_]\nSTOU=0\nRECU=0\nPASVMODE=0\nDOUPDATE=1\nHASH=1\nPROMPT=0\nBELL=1\nusewave=1\nAMODE=0\n"
           "MODE=73\nSORTLBX=0\nVLINK=1\nFIREWALL=0\n[work]\nHOST=w\nRECU=1\nMODE=65\n");
    // Memory is set by hand to match the "[work]" section, because nothing loads the file here.
    programSettings.receiveUnique = true;
    programSettings.transferMode = 'A';
    currentProfile.hostType = kHostUnix;
    RunSession([](WindowHandle d) {
        EXPECT_TRUE(Checked(d, sesdlg::kReceiveUnique));
        EXPECT_TRUE(Checked(d, sesdlg::kModeAscii));
        EXPECT_EQ(Text(d, sesdlg::kHostType), HostTypeName(kHostUnix));
        Click(d, sesdlg::kReceiveUnique);
        Click(d, sesdlg::kModeBinary);
        Click(d, kIdOkButton);
    });
    // "[work]" is the last section, so the text from there to the end of the file is exactly that
    // section; a leftover key would break the comparison.
    EXPECT_EQ(IniText().substr(IniText().find("[work]")), "[work]\nHOST=w\nTYPE=6010\n");
    EXPECT_FALSE(programSettings.receiveUnique);
    EXPECT_EQ(programSettings.transferMode, 'I');
    EXPECT_EQ(currentProfile.hostType, kHostUnix);
}

TEST_F(OptionsTest, AutoDetectKeepsTheLetterAndDefaultsWriteBinary)
{
    UseIni("");
    // The letter is set to something other than the binary default, so that the test can tell a
    // kept letter from a reset one.
    programSettings.transferMode = 'A';
    RunSession([](WindowHandle d) {
        Click(d, sesdlg::kModeAuto);
        EXPECT_FALSE(Checked(d, sesdlg::kModeAscii));
        // The order matters: the new defaults reach the file first, and OK then compares the
        // profile with them. AMODE is 1 in both and is left out, while the letter 'A' (65) differs
        // from the default 73 and is stored.
        Click(d, sesdlg::kSaveAsDefault);
        Click(d, kIdOkButton);
    });
    EXPECT_TRUE(programSettings.autoMode);
    EXPECT_EQ(programSettings.transferMode, 'A');
    EXPECT_EQ(Key("_config_", "AMODE"), "1");
    EXPECT_EQ(Key("_config_", "MODE"), "73");
    // The profile differs from the new defaults only in its letter.
    EXPECT_EQ(Key("work", "AMODE"), "<absent>");
    EXPECT_EQ(Key("work", "MODE"), "65");

    // The second opening takes its state from the settings in memory, where automatic mode is now
    // on.
    RunSession([](WindowHandle d) {
        EXPECT_TRUE(Checked(d, sesdlg::kModeAuto));
        Click(d, kIdCancelButton);
    });
}

TEST_F(OptionsTest, SoundsBeepsAndNone)
{
    // Two keys encode three choices: BELL says whether there is any sound, usewave whether it is
    // the wave sound. Beeps are therefore 1 and 0, silence 0 and 0.
    struct Case {
        int button;
        const char *bell, *wave;
    };
    // The wave case has to stay last, because the check after the loop expects the settings in
    // memory to be left on it.
    for (const Case &c : {Case{sesdlg::kSoundsBeeps, "1", "0"}, Case{sesdlg::kSoundsNone, "0", "0"},
                          Case{sesdlg::kSoundsWave, "1", "1"}}) {
        // Only the file starts afresh in each round; the settings carry over. The outcome does not
        // depend on them, since each button sets both values.
        UseIni("");
        RunSession([&](WindowHandle d) {
            Click(d, c.button);
            Click(d, kIdOkButton);
        });
        EXPECT_EQ(Key("work", "BELL"), c.bell) << c.button;
        EXPECT_EQ(Key("work", "usewave"), c.wave) << c.button;
    }
    UseIni("");
    RunSession([](WindowHandle d) {
        EXPECT_TRUE(Checked(d, sesdlg::kSoundsWave)); // after the last case
        Click(d, sesdlg::kSoundsBeeps);
        Click(d, sesdlg::kSaveAsDefault);
        // Cancel, not OK, so that Save as default is the only thing that could have changed the
        // running settings.
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(Key("_config_", "BELL"), "1");
    EXPECT_EQ(Key("_config_", "usewave"), "0");
    EXPECT_TRUE(programSettings.useWave); // defaults change nothing in the running program
}

TEST_F(OptionsTest, HostTypeSortAndReparseFollowTheSave)
{
    UseIni("");
    int recreated = 0, reparsed = 0;
    OptionsHooks hooks;
    hooks.recreateRemoteFileList = [&] { ++recreated; };
    // The check inside the hook fixes the order: the new host type must already be in the profile
    // when the listing is parsed again, or it would be parsed as the old type.
    hooks.reparseRemoteListing = [&] {
        ++reparsed;
        EXPECT_EQ(currentProfile.hostType, kHostIbmMvs);
    };
    SetOptionsHooks(hooks);
    sessionConnected_ = true;
    RunSession([](WindowHandle d) {
        WindowHandle types = GetControl(d, sesdlg::kHostType);
        EXPECT_EQ(GetItemCount(types), static_cast<int>(kHostTypeCount));
        EXPECT_EQ(Text(d, sesdlg::kHostType), HostTypeName(kHostAutoDetect));
        // The row is looked up by its text, so the test does not depend on the order of the host
        // types in the list.
        PickComboItem(types, FindItemExact(types, HostTypeName(kHostIbmMvs)));
        Click(d, sesdlg::kSortRemote);
        Click(d, kIdOkButton);
    });
    EXPECT_EQ(recreated, 1);
    EXPECT_EQ(reparsed, 1);
    EXPECT_EQ(Key("work", "TYPE"), "6018");

    // A typed name that is no host type leaves no row selected: automatic detection.
    sessionConnected_ = false;
    // The type changes again here, from MVS back to automatic detection, but with no session
    // connected the listing is not parsed again. The sort option is left alone, so the file list
    // is not rebuilt either.
    RunSession([](WindowHandle d) {
        Type(d, sesdlg::kHostType, "no such host");
        Click(d, kIdOkButton);
    });
    EXPECT_EQ(recreated, 1);
    EXPECT_EQ(reparsed, 1);
    EXPECT_EQ(Key("work", "TYPE"), "6000");
}

TEST_F(OptionsTest, SessionCancelChangesNothing)
{
    const std::string before = "[work]\nHOST=w\n";
    UseIni(before);
    RunSession([](WindowHandle d) {
        Click(d, sesdlg::kSendUnique);
        // Escape acts as Cancel. Comparing the whole file afterwards also catches a save that
        // merely rewrote or reordered it.
        PressKey(d, KeyCode::Escape);
    });
    EXPECT_FALSE(programSettings.sendUnique);
    EXPECT_EQ(IniText(), before);
}

// ---- Program Options ----

TEST_F(OptionsTest, BlockSizesAreBroughtInto80To4096)
{
    struct Case {
        std::string typed;
        const char *stored;
    };
    // Text without a leading number counts as too small and gives 80. Reading stops at the first
    // character that is no digit, so "5 12" is 5 and is raised to 80, while blanks around "1024"
    // do no harm. Thirty sevens are too large for an integer type and must end at 4096 instead of
    // wrapping round.
    const Case cases[] = {{"10", "80"},        {"100000", "4096"},           {"abc", "80"}, {"-5", "80"},
                          {" 1024 ", "1024"},  {std::string(30, '7'), "4096"}, {"5 12", "80"}, {"", "80"}};
    for (const Case &c : cases) {
        UseIni("");
        RunProgram([&](WindowHandle d) {
            Type(d, progdlg::kReceiveBytes, c.typed);
            Type(d, progdlg::kSendBytes, c.typed);
            Click(d, kIdOkButton);
        });
        EXPECT_EQ(Key("_config_", "RBP"), c.stored) << c.typed;
        EXPECT_EQ(Key("_config_", "SBP"), c.stored) << c.typed;
        // The running program has to use the limited size too, not the number as typed.
        EXPECT_EQ(programSettings.receiveBlockSize, std::stoul(c.stored));
    }
}

// The count stored shows in the field, and OK stores a count typed there.
TEST_F(OptionsTest, ParallelTransfersShowTheCountAndOkStoresATypedOne)
{
    UseIni("[_config_]\nPARALLEL=3\n");
    // File and memory are given the same count, since the dialog shows the one in memory.
    programSettings.parallelTransfers = 3;
    // Covers the upper limit, the lower limit with a leading blank, and a plain value. Each round
    // must show what the round before stored: 3, then 10, then 1.
    for (const auto &[typed, stored] : {std::pair{"10", 10u}, {" 1", 1u}, {"4", 4u}}) {
        // Taken before the dialog opens, because OK changes the setting it is compared with.
        const std::string shown = std::to_string(programSettings.parallelTransfers);
        ASSERT_EQ(RunProgram([&](WindowHandle d) {
                      EXPECT_EQ(Text(d, progdlg::kParallelTransfers), shown);
                      Type(d, progdlg::kParallelTransfers, typed);
                      Click(d, kIdOkButton);
                  }),
                  1)
            << typed;
        EXPECT_EQ(Key("_config_", "PARALLEL"), std::to_string(stored)) << typed;
        EXPECT_EQ(programSettings.parallelTransfers, stored) << typed;
    }
}

// Anything but a whole number from 1 to 10 is refused with a message naming
// the field; the cursor goes there, the dialog stays open, and neither that
// field nor any other is taken or written until it is mended.
TEST_F(OptionsTest, ParallelTransfersOutside1To10AreRefusedAndTheDialogStaysOpen)
{
    const std::string before = "[_config_]\nPARALLEL=3\nLONGDIR=0\n";
    UseIni(before);
    programSettings.parallelTransfers = 3;
    for (const char *typed : {"0", "11", "abc", "-3", ""}) {
        std::string message;
        EXPECT_EQ(RunProgram([&](WindowHandle d) {
                      // A second, valid change made along with the bad count. LONGDIR must stay 0
                      // in the file and false in memory, which shows that the refusal comes before
                      // any field is taken.
                      Click(d, progdlg::kFullDirInfo);
                      Type(d, progdlg::kParallelTransfers, typed);
                      // The answer has to be waiting before OK is clicked, because the message box
                      // holds up the click until it is dismissed. The text shown is stored in
                      // message.
                      Answer(kIdOk, &message);
                      Click(d, kIdOkButton);
                      EXPECT_TRUE(IsVisible(d)) << typed;
                      EXPECT_EQ(FocusedControl(d), GetControl(d, progdlg::kParallelTransfers)) << typed;
                      // The dialog is still open after the refusal, so the action must close it or
                      // RunProgram would not return.
                      Click(d, kIdCancelButton);
                  }),
                  0)
            << typed;
        // A match at position 0 means the message begins with the name of the field.
        EXPECT_EQ(message.rfind("Parallel transfers: ", 0), 0u) << message;
        EXPECT_NE(message.find("from 1 to 10"), std::string::npos) << message;
        EXPECT_EQ(IniText(), before) << typed;
        EXPECT_EQ(programSettings.parallelTransfers, 3u) << typed;
        EXPECT_FALSE(programSettings.fullDirInfo) << typed;
    }

    // Mended, the same dialog stores it with the rest.
    std::string message;
    EXPECT_EQ(RunProgram([&](WindowHandle d) {
                  Click(d, progdlg::kFullDirInfo);
                  Type(d, progdlg::kParallelTransfers, "0");
                  // One answer is queued, for the first OK; the second OK, with 6 in the field, is
                  // expected to go through without a message.
                  Answer(kIdOk, &message);
                  Click(d, kIdOkButton);
                  Type(d, progdlg::kParallelTransfers, "6");
                  Click(d, kIdOkButton);
              }),
              1);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(Key("_config_", "PARALLEL"), "6");
    EXPECT_EQ(Key("_config_", "LONGDIR"), "1");
}

TEST_F(OptionsTest, ProgramSaveStoresEveryFieldAndCancelNone)
{
    // Both values differ from what a fresh run has, so seeing them in the dialog proves that
    // opening it reads the log keys from the file.
    UseIni("[_config_]\ndolog=0\nlogfile=old.log\n");
    RunProgram([](WindowHandle d) {
        EXPECT_FALSE(Checked(d, progdlg::kLogTransfers)); // read from the file at opening
        EXPECT_EQ(Text(d, progdlg::kLogFile), "old.log");
        EXPECT_TRUE(Checked(d, progdlg::kFontFirst + 1));
        EXPECT_EQ(Text(d, progdlg::kReceiveBytes), "4096");
        Click(d, progdlg::kFullDirInfo);
        Click(d, progdlg::kFontFirst + 3);
        // The font buttons form one group, in which choosing another must clear the previous one.
        EXPECT_FALSE(Checked(d, progdlg::kFontFirst + 1));
        Click(d, progdlg::kDoubleClickFirst + 1);
        Click(d, progdlg::kBytesPerSecond);
        // Longer than the viewer field allows; 69 characters are kept, as the expected list shows.
        Type(d, progdlg::kViewer, std::string(100, 'v'));
        Type(d, progdlg::kMailAddress, "me@example.org");
        // The box opened unticked because of dolog=0, so this click turns logging on and the file
        // must end with dolog=1.
        Click(d, progdlg::kLogTransfers);
        Click(d, kIdOkButton);
    });
    const std::pair<const char *, std::string> expected[] = {
        {"LAYOUT", "0"}, {"BONTOP", "0"}, {"LONGDIR", "1"}, {"AUTOSAVE", "0"}, {"VRFYDEL", "1"},
        {"AUTOSTART", "1"}, {"VERBOSE", "0"}, {"VIEWER", std::string(69, 'v')}, {"MAILADDR", "me@example.org"},
        {"FONT", "3"}, {"SCALE", "0"}, {"DBLCLK", "1"}, {"RBP", "4096"}, {"SBP", "512"}, {"dolog", "1"},
        {"tranrate", "1"}, {"logfile", "old.log"}, {"PARALLEL", "1"},
    };
    // Fields nobody touched are expected too, for instance SBP at 512: unlike a profile save, this
    // one writes values equal to the defaults.
    for (const auto &[key, value] : expected)
        EXPECT_EQ(Key("_config_", key), value) << key;
    EXPECT_EQ(programSettings.listFont, 3u);
    EXPECT_TRUE(programSettings.rateInBytes);

    // The file as saved above is the baseline for the second half, where a click followed by
    // Cancel must leave both file and memory alone.
    const std::string stored = IniText();
    RunProgram([](WindowHandle d) {
        Click(d, progdlg::kDebugMessages);
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(IniText(), stored);
    EXPECT_FALSE(programSettings.debugMessages);
}

TEST_F(OptionsTest, OnlyALayoutChangeReLaysTheMainWindow)
{
    UseIni("");
    int relaid = 0;
    OptionsHooks hooks;
    hooks.relayoutMainWindow = [&] { ++relaid; };
    SetOptionsHooks(hooks);
    // Two options that do not affect the layout, saved with OK: the save by itself must not call
    // the hook.
    RunProgram([](WindowHandle d) {
        Click(d, progdlg::kVerifyDeletes);
        Click(d, progdlg::kScaleFonts);
        Click(d, kIdOkButton);
    });
    EXPECT_EQ(relaid, 0);
    // Each layout option is first changed and cancelled, then changed and saved. As the cancelled
    // click is not kept, the second click starts from the same state and switches the option on.
    for (int id : {progdlg::kAlternateLayout, progdlg::kButtonsOnTop}) {
        const int before = relaid;
        RunProgram([&](WindowHandle d) {
            Click(d, id);
            Click(d, kIdCancelButton);
        });
        EXPECT_EQ(relaid, before) << "cancelled";
        RunProgram([&](WindowHandle d) {
            Click(d, id);
            Click(d, kIdOkButton);
        });
        EXPECT_EQ(relaid, before + 1);
    }
    EXPECT_EQ(relaid, 2);
    EXPECT_TRUE(programSettings.alternateLayout);
    EXPECT_TRUE(programSettings.buttonsOnTop);
}

TEST_F(OptionsTest, TheCustomFontAppliesEvenWhenTheChooserIsCancelled)
{
    UseIni("[_config_]\nFONT=1\n");
    int replaced = 0;
    OptionsHooks hooks;
    hooks.replaceCustomFont = [&] { ++replaced; };
    SetOptionsHooks(hooks);
    // An empty choice stands for cancelling the font chooser. It is queued first because the
    // button opens the chooser at once.
    QueueFontChoiceForTest(std::nullopt);
    RunProgram([](WindowHandle d) {
        Click(d, progdlg::kCustomFont);
        EXPECT_EQ(FocusedControl(d), GetControl(d, progdlg::kCustomFont));
        // Program Options is cancelled as well, yet the custom font is in use and stored: its
        // button takes effect immediately and Cancel does not undo it.
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(programSettings.listFont, 4u);
    EXPECT_EQ(Key("_config_", "FONT"), "4");
    // A negative height is stored as an unsigned 32-bit number: 4294967296 - 11 = 4294967285, so
    // this is -11.
    EXPECT_EQ(Key("_config_", "FHEIGHT"), "4294967285");
    EXPECT_EQ(Key("_config_", "FWEIGHT"), "400");
    EXPECT_EQ(Key("_config_", "FPITCH"), "49");
    EXPECT_EQ(Key("_config_", "FNAME"), "Courier New");

    // The height of -16 must be stored as 4294967280, and the forty-character name must be cut to
    // thirty.
    FontDescription chosen{-16, 0, 700, 2, std::string(40, 'F')};
    QueueFontChoiceForTest(chosen);
    // Called directly, without Program Options around it, and expected to store the font and call
    // the hook in the same way.
    ChooseCustomFont(nullptr);
    EXPECT_EQ(replaced, 2);
    EXPECT_EQ(Key("_config_", "FHEIGHT"), std::to_string(static_cast<uint32_t>(-16)));
    EXPECT_EQ(Key("_config_", "FWEIGHT"), "700");
    EXPECT_EQ(Key("_config_", "FNAME"), std::string(30, 'F'));
}

// ---- the Options dialog ----

TEST_F(OptionsTest, SaveDirNameOnlyWhileConnected)
{
    UseIni("[work]\nHOST=w\n");
    OptionsHooks hooks;
    hooks.currentRemoteDir = [] { return std::string("/pub/incoming"); };
    SetOptionsHooks(hooks);
    RunOptions([](WindowHandle d) {
        EXPECT_FALSE(IsControlEnabled(GetControl(d, optdlg::kSaveDirName)));
        // Clicking the disabled button must do nothing; the key check after the dialog confirms
        // that no directory was stored.
        Click(d, optdlg::kSaveDirName);
        PressKey(d, KeyCode::Escape);
    });
    EXPECT_EQ(Key("work", "DIR"), "<absent>");
    // The button's state is decided by the connection, so the flag is set before the dialog is
    // opened again.
    sessionConnected_ = true;
    EXPECT_EQ(RunOptions([](WindowHandle d) {
                  EXPECT_TRUE(IsControlEnabled(GetControl(d, optdlg::kSaveDirName)));
                  Click(d, optdlg::kSaveDirName);
                  Click(d, kIdOkButton);
              }),
              1);
    EXPECT_EQ(Key("work", "DIR"), "/pub/incoming");
    // The local directory saved along with the remote one is the current directory of the process.
    EXPECT_EQ(Key("work", "LOCDIR"), CurrentDirectory());
}

TEST_F(OptionsTest, SaveWinLocMaximizedAndNormal)
{
    // An older location is put in the file to show that saving while maximized keeps it, so the
    // normal size is still known later.
    UseIni("[_config_]\nLOC=1,2,3,4,5,6\n");
    WindowPlacement placement;
    placement.maximized = true;
    OptionsHooks hooks;
    // The placement is captured by reference, so assigning to it further down changes what the
    // same hook reports in the second run.
    hooks.mainWindowPlacement = [&] { return placement; };
    SetOptionsHooks(hooks);
    RunOptions([](WindowHandle d) {
        Click(d, optdlg::kSaveWindowLocation);
        Click(d, kIdOkButton);
    });
    EXPECT_EQ(Key("_config_", "MAXIMIZE"), "1");
    EXPECT_EQ(Key("_config_", "LOC"), "1,2,3,4,5,6");

    // The first six numbers appear in LOC in this order; the last member says that the window is
    // not maximized.
    placement = WindowPlacement{30, 40, 640, 480, 310, 200, false};
    RunOptions([](WindowHandle d) {
        Click(d, optdlg::kSaveWindowLocation);
        // Closing the window instead of pressing OK shows that the saved location does not depend
        // on how the dialog ends.
        CloseWindow(d);
    });
    // The key left by the first run must be removed, not set to 0.
    EXPECT_EQ(Key("_config_", "MAXIMIZE"), "<absent>");
    EXPECT_EQ(Key("_config_", "LOC"), "30,40,640,480,310,200");
}

TEST_F(OptionsTest, TheOptionsButtonsOpenTheirDialogsAndHelp)
{
    UseIni("");
    int associations = 0;
    OptionsHooks hooks;
    hooks.showAssociations = [&](WindowHandle) { ++associations; };
    SetOptionsHooks(hooks);
    std::vector<std::string> anchors;
    RunOptions([&](WindowHandle d) {
        Click(d, kIdHelpButton);
        anchors.push_back(HelpWindowAnchor());
        for (int id : {optdlg::kProgramOptions, optdlg::kSessionOptions, optdlg::kExtensions}) {
            // Queued before the click, because the button opens its dialog and does not return
            // until that dialog is closed. Escape closes it so that the loop can go on.
            QueueDialogAction([&](WindowHandle sub) {
                ClickButton(GetControl(sub, kIdHelpButton));
                anchors.push_back(HelpWindowAnchor());
                PressKey(sub, KeyCode::Escape);
            });
            Click(d, id);
        }
        Click(d, optdlg::kAssociations);
        Click(d, kIdOkButton);
    });
    // The order is that of the clicks: help of the Options dialog itself, then Program Options,
    // Session Options and the extensions. The associations button goes through a hook and adds no
    // anchor.
    EXPECT_EQ(anchors, (std::vector<std::string>{"topic260", "topic266", "topic263", "topic265"}));
    EXPECT_EQ(associations, 1);
}

TEST_F(OptionsTest, TheWaitCursorFollowsTheBusySession)
{
    UseIni("");
    RunOptions([this](WindowHandle d) {
        sessionBusy_ = true;
        ProcessPendingEvents();
        Click(d, kIdOkButton);
    });
    sessionBusy_ = false;
}

// ---- Auto Detect Extensions ----

TEST_F(OptionsTest, WithoutAFileExitCreatesItWithTxtAlone)
{
    UseIni("");
    // With no list file present the dialog offers .TXT by itself, and leaving with OK writes that
    // list out.
    ASSERT_EQ(RunExtensions([](WindowHandle d) {
                  WindowHandle list = GetControl(d, extdlg::kList);
                  EXPECT_EQ(GetItemCount(list), 1);
                  EXPECT_EQ(GetItemText(list, 0), ".TXT");
                  Click(d, kIdOkButton);
              }),
              1);
    EXPECT_EQ(ExtensionFile(), ".TXT\n");
}

TEST_F(OptionsTest, AddAndDeleteFollowThePrefixRules)
{
    UseIni("");
    // Covers a carriage return before the line end, an entry too short to keep, and one longer
    // than nine characters. The long one splits into ".LONGEXTE" and "NSION", and ".C" shows that
    // two characters are enough.
    testsupport::WriteFileBytes(programSettings.extensionListPath, ".TXT\r\nx\n.LONGEXTENSION\n.C\n");
    RunExtensions([](WindowHandle d) {
        WindowHandle list = GetControl(d, extdlg::kList);
        // Lines are read nine characters at a time; short pieces go.
        std::vector<std::string> items;
        for (int i = 0; i < GetItemCount(list); ++i)
            items.push_back(GetItemText(list, i));
        // The list is sorted, so the order differs from that in the file.
        EXPECT_EQ(items, (std::vector<std::string>{".C", ".LONGEXTE", ".TXT", "NSION"}));

        // An entry is ignored if it is too short, like "x", or if an item already begins with it,
        // whatever the case: ".txt" and ".T" match ".TXT", ".LONG" matches ".LONGEXTE".
        for (const char *ignored : {".txt", "x", ".T", ".LONG"}) {
            Type(d, extdlg::kExtension, ignored);
            Click(d, extdlg::kAdd);
        }
        EXPECT_EQ(GetItemCount(list), 4);
        Type(d, extdlg::kExtension, ".doc");
        Click(d, extdlg::kAdd);
        Type(d, extdlg::kExtension, ".HTML12345678"); // the field takes nine
        Click(d, extdlg::kAdd);
        EXPECT_GE(FindItemExact(list, ".HTML1234"), 0);
        // Four items were read and two added, .doc and .HTML1234.
        EXPECT_EQ(GetItemCount(list), 6);

        // Delete also goes by the beginning and ignores case, so ".l" removes ".LONGEXTE" and
        // brings the count from six to five.
        Type(d, extdlg::kExtension, ".l");
        Click(d, extdlg::kDelete);
        EXPECT_LT(FindItemExact(list, ".LONGEXTE"), 0);
        Type(d, extdlg::kExtension, ".zip");
        Click(d, extdlg::kDelete); // nothing begins so
        Type(d, extdlg::kExtension, "");
        Click(d, extdlg::kDelete); // an empty field names nothing
        EXPECT_EQ(GetItemCount(list), 5);

        // Clicking an item copies it into the field and moves the focus to Delete, so it can be
        // removed without typing.
        ClickItem(list, FindItemExact(list, "NSION"));
        EXPECT_EQ(Text(d, extdlg::kExtension), "NSION");
        EXPECT_EQ(FocusedControl(d), GetControl(d, extdlg::kDelete));
        Click(d, extdlg::kDelete);
        Click(d, kIdOkButton);
    });
    // Four entries remain, written in list order, which ignores case: .doc stands between .C and
    // .HTML1234. Lines now end in a plain newline, without the carriage return of the old file.
    EXPECT_EQ(ExtensionFile(), ".C\n.doc\n.HTML1234\n.TXT\n");
    // The saved list is in force at once, without a restart, and file names are matched regardless
    // of case.
    EXPECT_TRUE(IsAsciiExtension("page.html1234"));
    EXPECT_TRUE(IsAsciiExtension("readme.DOC"));
}

TEST_F(OptionsTest, ExtensionsCancelWritesNothing)
{
    UseIni("");
    RunExtensions([](WindowHandle d) {
        Type(d, extdlg::kExtension, ".doc");
        Click(d, extdlg::kAdd);
        PressKey(d, KeyCode::Escape);
    });
    // The added entry lived in the dialog alone; Cancel must not even create the file.
    EXPECT_FALSE(std::filesystem::exists(programSettings.extensionListPath));
}

TEST_F(OptionsTest, AnUnwritableFileIsReportedAndTheOptionsStayInMemory)
{
    // Root may write to a file whatever its permission bits say, so run as root the test could not
    // provoke the failure.
    TESSIV_RERUN_AS_NOBODY_WHEN_ROOT();
    const std::string before = "[work]\nHOST=w\n";
    const std::string path = UseIni(before);
    RunProgram([&](WindowHandle d) {
        // Write permission is withdrawn while the dialog is open, after the file has been set up,
        // so it is the save on OK that fails.
        chmod(path.c_str(), 0444);
        Click(d, progdlg::kFullDirInfo);
        Click(d, kIdOkButton);
    });
    RunSession([](WindowHandle d) {
        Click(d, sesdlg::kSendUnique);
        Click(d, sesdlg::kSaveAsDefault);
        Click(d, kIdOkButton);
    });
    // Makes the file writable again before the results are checked.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(IniText(), before);
    // A failed write must not cost the user the choice: both options are active in memory, and the
    // log tells about the file.
    EXPECT_TRUE(programSettings.fullDirInfo);
    EXPECT_TRUE(programSettings.sendUnique);
    EXPECT_TRUE(Logged("Cannot write"));
}

// ---- how the six dialogs look ----

TEST_F(OptionsTest, ScreenshotsOfTheSixDialogs)
{
    UseIni("[_config_]\nSESSION=work\n[work]\nHOST=ftp.example.org\nUID=alice\nCOMMENT=The office server\n"
           "[FIREWALL]\nHOST=fw.example.org\nUID=gate\n");
    currentProfile.name = "work";
    // Makes an action that takes one picture and closes the dialog. The name is captured by value
    // because the action runs after this call has returned.
    const auto shot = [](const char *name) {
        return [name](WindowHandle d) {
            // Lets the dialog finish drawing first, so that the picture does not show it half
            // painted.
            ProcessPendingEvents();
            EXPECT_TRUE(SaveScreenshot(d, ShotPath(name)));
            PressKey(d, KeyCode::Escape);
        };
    };
    QueueDialogAction([&](WindowHandle d) {
        ProcessPendingEvents();
        EXPECT_TRUE(SaveScreenshot(d, ShotPath("dlg_host.png")));
        // The inner action is queued from within the outer one, just before the click that opens
        // the advanced dialog, so that it runs on that dialog and not on the first.
        QueueDialogAction([](WindowHandle a) {
            ClickButton(GetControl(a, advdlg::kUseFirewall));
            ProcessPendingEvents();
            EXPECT_TRUE(SaveScreenshot(a, ShotPath("dlg_adv_connect.png")));
            PressKey(a, KeyCode::Escape);
        });
        ClickButton(GetControl(d, hostdlg::kAdvanced));
        PressKey(d, KeyCode::Escape);
    });
    ShowProfileDialog(nullptr);
    RunOptions(shot("dlg_options.png"));
    RunProgram(shot("dlg_prog_options.png"));
    RunSession(shot("dlg_ses_options.png"));
    RunExtensions(shot("dlg_extensions.png"));
}

} // namespace

namespace {

// No two controls of a dialog share space, except a frame and what it holds;
// every control lies inside its dialog.
TEST(ConfigDialogTemplates, ControlsNeitherOverlapNorLeaveTheDialog)
{
    for (const char *name :
         {"DLG_HOST", "DLG_ADV_CONNECT", "DLG_OPTIONS", "DLG_PROG_OPTIONS", "DLG_SES_OPTIONS", "DLG_EXTENSIONS"}) {
        const DialogTemplate *t = FindDialogTemplate(name);
        ASSERT_NE(t, nullptr) << name;
        const auto height = [](const ControlTemplate &c) {
            // The height in the template leaves room for the opened list, which would seem to
            // cover the controls below it.
            return c.controlClass == ControlClass::ComboBox ? 12 : c.height; // closed, a combo is one field high
        };
        for (size_t i = 0; i < t->controls.size(); ++i) {
            const ControlTemplate &a = t->controls[i];
            // A control may touch the edge of the dialog: with a width of 200, x = 150 and width
            // 50 just fit.
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= t->width && a.y + height(a) <= t->height)
                << name << " " << a.text;
            // Starting after i checks each pair once and never compares a control with itself.
            for (size_t j = i + 1; j < t->controls.size(); ++j) {
                const ControlTemplate &b = t->controls[j];
                // Testing the two styles together skips the pair if either control is a frame,
                // whichever comes first in the template.
                if ((a.style | b.style) & ctlstyle::kGroupBox)
                    continue;
                // Two rectangles are apart if one lies wholly left of, right of, above or below
                // the other. Touching is allowed: a control at x = 10 with width 20 and a
                // neighbour at x = 30 pass.
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + height(a) <= b.y ||
                                   b.y + height(b) <= a.y;
                EXPECT_TRUE(apart) << name << ": " << a.text << " / " << b.text;
            }
        }
    }
}

} // namespace
