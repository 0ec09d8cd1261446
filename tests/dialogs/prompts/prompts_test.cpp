/*
 * Drives the prompts for a text, a password and a list entry, and the help that opens from them. A
 * prompt call blocks, so a test first queues the typing and the click that closes the dialog, then
 * makes the call and checks the outcome: 1 for confirmed, 0 for cancelled. A confirmed answer is
 * expected in promptAnswer and also in the caller's buffer where one was given. The help topic is
 * set before the call and is back at 0 after it, so it has to be set anew for the next prompt.
 */
#include "platform/ui/controls_extra.h"
#include "resources/dialogs.h"
#include "tests/dialogs/prompts/prompt_fixture.h"

#include <string>

namespace {

// The text and password prompts share this control id; the list prompt is reached through its
// combo instead.
WindowHandle Entry(WindowHandle dialog) { return GetControl(dialog, kIdPromptEdit); }

// A path as long as PATH_MAX allows, and more: the field takes kPromptAnswerMax
// characters and the answer as many bytes, cut there and never overflowed.
TEST_F(PromptTest, TypedAnswerIsCutToWhatAPathMayHold)
{
    std::string typed;
    // The alphabet repeats, so neighbouring characters differ and a lost or doubled one would
    // shift the rest and show in the comparison.
    for (size_t i = 0; i < kPromptAnswerMax + 100; ++i)
        typed += static_cast<char>('a' + i % 26);
    std::string buffer = "old";
    QueueDialogAction([&](WindowHandle dialog) {
        WindowHandle edit = Entry(dialog);
        // The field must have the focus as soon as the prompt opens, so that a user can type
        // without clicking first.
        EXPECT_EQ(FocusedControl(dialog), edit);
        TypeText(edit, typed); // the offered "old" is selected, so typing replaces it
        EXPECT_EQ(GetControlText(edit), typed.substr(0, kPromptAnswerMax)) << "the field takes no more";
        EXPECT_EQ(GetControlText(GetControl(dialog, kIdPromptLabel)), "Enter the name for host 7:");
        ClickButton(GetControl(dialog, kIdOkButton));
    });
    ASSERT_EQ(PromptForText(&buffer, "Enter the name for host %d:", 7), 1);
    EXPECT_EQ(buffer, typed.substr(0, kPromptAnswerMax));
    EXPECT_EQ(promptAnswer, buffer);
}

TEST_F(PromptTest, CutNeverSplitsACharacter)
{
    std::string typed;
    // That is some thirty bytes over the limit but only about a third as many characters, so the
    // field's character limit does not step in and the byte limit alone makes the cut.
    for (size_t i = 0; i < kPromptAnswerMax / 3 + 10; ++i)
        typed += "\xE2\x82\xAC"; // three bytes a character: the byte limit falls inside one
    QueueDialogAction([&](WindowHandle dialog) {
        TypeText(Entry(dialog), typed);
        ClickButton(GetControl(dialog, kIdOkButton));
    });
    ASSERT_EQ(PromptForText(nullptr, "Name:"), 1);
    // Integer division rounds down to whole characters: with a limit of 10, say, three characters
    // of nine bytes would stay and the tenth byte would go unused.
    EXPECT_EQ(promptAnswer, typed.substr(0, kPromptAnswerMax / 3 * 3));
}

// A 300-character path, typed, offered by the caller or from the list of
// directories, comes back whole from every prompt a path is asked in; the
// field shows a path of 60 characters without scrolling.
TEST_F(PromptTest, LongPathsPassWholeAndATypicalOneShowsWhole)
{
    std::string path;
    // Each part carries the length so far, as in "/directory0/directory11", so a piece dropped or
    // repeated in the middle would be noticed. The resize then trims the overshoot to exactly 300.
    while (path.size() < 300)
        path += "/directory" + std::to_string(path.size());
    path.resize(300);
    const std::string typical = "/home/someone/projects/website/public_html/images/2026/x.png";
    ASSERT_EQ(typical.size(), 60u);

    // Counts the fields wide enough for the typical path, one in the text prompt and one in the
    // list prompt, so 2 at the end also proves that both actions ran.
    int wideEnough = 0;
    QueueDialogAction([&](WindowHandle dialog) {
        WindowHandle edit = Entry(dialog);
        wideEnough += TextWidth(edit, typical) < GetControlRect(edit).width;
        SetControlText(edit, "");
        TypeText(edit, path);
        EXPECT_TRUE(SaveScreenshot(dialog, ShotPath("dlg_input.png")));
        ClickButton(GetControl(dialog, kIdOkButton));
    });
    std::string typed;
    ASSERT_EQ(PromptForText(&typed, "Enter new local directory name:"), 1);
    EXPECT_EQ(typed, path);

    std::string offered = path;
    // Confirms without typing, so the result can only be the text that was offered.
    QueueDialogAction([&](WindowHandle dialog) { ClickButton(GetControl(dialog, kIdOkButton)); });
    ASSERT_EQ(PromptForText(&offered, "Enter new name for \"%s\":", "x"), 1);
    EXPECT_EQ(offered, path) << "the caller's text is offered whole";

    QueueDialogAction([&](WindowHandle dialog) {
        WindowHandle combo = GetControl(dialog, kIdPromptCombo);
        wideEnough += TextWidth(combo, typical) < GetControlRect(combo).width;
        EXPECT_EQ(GetControlText(combo), path);
        // The entry starts with the plain path, which is not in the list, so an answer ending in
        // "/b" can only come from this pick. It is 302 characters long.
        PickComboItem(combo, FindItemExact(combo, path + "/b"));
        ClickButton(GetControl(dialog, kIdOkButton));
    });
    ASSERT_EQ(PromptFromList({path + "/a", path + "/b"}, path, "Enter remote directory name:"), 1);
    EXPECT_EQ(promptAnswer, path + "/b");
    EXPECT_EQ(wideEnough, 2);
}

TEST_F(PromptTest, CancelLeavesTheCallersBuffer)
{
    enum class Way { Button, Escape, CloseBox };
    for (Way way : {Way::Button, Way::Escape, Way::CloseBox}) {
        std::string buffer = "keep me";
        QueueDialogAction([&](WindowHandle dialog) {
            // The field is changed before cancelling; otherwise an unchanged buffer would prove
            // nothing.
            TypeText(Entry(dialog), "something else");
            if (way == Way::Button)
                ClickButton(GetControl(dialog, kIdCancelButton));
            else if (way == Way::Escape)
                PressKey(dialog, KeyCode::Escape);
            else
                CloseWindow(dialog);
        });
        // The cast lets the failure message print which way failed, as a scoped enum has no stream
        // output of its own.
        EXPECT_EQ(PromptForText(&buffer, "Name:"), 0) << static_cast<int>(way);
        EXPECT_EQ(buffer, "keep me");
    }
}

TEST_F(PromptTest, EnterInTheFieldConfirms)
{
    std::string buffer;
    QueueDialogAction([&](WindowHandle dialog) {
        TypeText(Entry(dialog), "ftp.example.org");
        // No button is clicked: the key alone has to close the dialog with 1.
        PressKey(dialog, KeyCode::Enter);
    });
    EXPECT_EQ(PromptForText(&buffer, "Host:"), 1);
    EXPECT_EQ(buffer, "ftp.example.org");
}

TEST_F(PromptTest, WithoutBufferTheFieldStartsEmptyAndAnswerStaysInPromptAnswer)
{
    // A leftover answer must not show up in the field when no buffer is passed, and the new answer
    // has to replace it.
    promptAnswer = "previous";
    QueueDialogAction([&](WindowHandle dialog) {
        EXPECT_EQ(GetControlText(Entry(dialog)), "");
        TypeText(Entry(dialog), "guest");
        ClickButton(GetControl(dialog, kIdOkButton));
    });
    EXPECT_EQ(PromptForText(nullptr, "User:"), 1);
    EXPECT_EQ(promptAnswer, "guest");
}

TEST_F(PromptTest, OfferedTextIsReturnedByteForByteWhenConfirmedUntouched)
{
    // The bytes E9 cannot be read as UTF-8 here, so a field that decodes them for display must
    // still give back the original text if nobody edited it.
    std::string buffer = "/home/r\xE9sum\xE9"; // Latin-1 bytes, not UTF-8
    QueueDialogAction([&](WindowHandle dialog) { ClickButton(GetControl(dialog, kIdOkButton)); });
    EXPECT_EQ(PromptForText(&buffer, "Directory:"), 1);
    EXPECT_EQ(buffer, "/home/r\xE9sum\xE9");
}

TEST_F(PromptTest, PasswordFieldHidesItsText)
{
    std::string password;
    QueueDialogAction([&](WindowHandle dialog) {
        TypeText(Entry(dialog), "s3cret!");
        std::string shown = DisplayedText(Entry(dialog));
        // Checked first, because an empty text would pass the search below without showing that
        // anything is masked.
        EXPECT_FALSE(shown.empty());
        // Looks for any single character of the password, not just the whole of it.
        EXPECT_EQ(shown.find_first_of("s3cret!"), std::string::npos) << shown;
        EXPECT_TRUE(SaveScreenshot(dialog, ShotPath("dlg_input_password.png")));
        ClickButton(GetControl(dialog, kIdOkButton));
    });
    ASSERT_EQ(PromptForPassword(&password, "Enter the password of user %s on host %s:", "anonymous", "ftp.tessivane.example.org"), 1);
    EXPECT_EQ(password, "s3cret!");
}

TEST_F(PromptTest, HelpOpensTheTopicThatWasSetAndTheTopicIsResetAfterwards)
{
    enum class Way { F1, F2, Button };
    for (Way way : {Way::F1, Way::F2, Way::Button}) {
        // Set again in each pass, since the prompt resets it to 0 when it ends.
        helpTopic = 80;
        std::string anchor;
        QueueDialogAction([&](WindowHandle dialog) {
            if (way == Way::Button)
                ClickButton(GetControl(dialog, kIdHelpButton));
            else
                PressKey(dialog, way == Way::F1 ? KeyCode::F1 : KeyCode::F2);
            // Read while the dialog is still open, which shows that help appears without closing
            // the prompt; only the Cancel click below ends it.
            anchor = HelpWindowAnchor();
            ClickButton(GetControl(dialog, kIdCancelButton));
        });
        std::string password;
        PromptForPassword(&password, "Password:");
        EXPECT_EQ(anchor, "topic80") << static_cast<int>(way);
        EXPECT_EQ(HelpWindowFile(), programSettings.helpPath);
        EXPECT_EQ(helpTopic, 0);
    }
}

TEST_F(PromptTest, ShowHelpOpensContentsUpToTenAndTopicsAbove)
{
    struct Case {
        int topic;
        const char *anchor;
    } cases[] = {{0, ""}, {5, ""}, {10, ""}, {11, "topic11"}, {180, "topic180"}, {0x10000 + 80, "topic80"}};
    for (const Case &c : cases) {
        ShowHelp(c.topic);
        EXPECT_EQ(HelpWindowAnchor(), c.anchor) << c.topic;
    }
}

TEST_F(PromptTest, HelpFileHasAPageForEveryPromptTopic)
{
    std::string html = testsupport::ReadFileBytes(testsupport::BinaryDir() / "TESSIV.HLP");
    // The closing quote is part of the search, so an anchor such as "topic800" would not pass for
    // topic 80.
    for (int topic : {80, 82, 85, 145, 180, 185, 270, 630, 640, 650, 700, 710})
        EXPECT_NE(html.find("name=\"topic" + std::to_string(topic) + "\""), std::string::npos) << topic;
}

TEST_F(PromptTest, DirectoryPromptOffersTheListedDirectoriesSortedAndTakesANewOne)
{
    QueueDialogAction([&](WindowHandle dialog) {
        WindowHandle combo = GetControl(dialog, kIdPromptCombo);
        // The current directory is shown in the entry but not added to the list, so only the three
        // passed names count.
        ASSERT_EQ(GetItemCount(combo), 3);
        EXPECT_EQ(GetItemText(combo, 0), "/Incoming");
        EXPECT_EQ(GetItemText(combo, 1), "/pub");
        EXPECT_EQ(GetItemText(combo, 2), "/usr/local");
        EXPECT_EQ(GetControlText(combo), "/pub/current");
        EXPECT_EQ(FocusedControl(dialog), combo);
        EXPECT_TRUE(SaveScreenshot(dialog, ShotPath("dlg_input1.png")));
        // The range 0 to -1 covers the whole text, as in Windows edit controls, so the typed path
        // replaces "/pub/current" instead of being joined to it.
        SelectEditText(combo, 0, -1);
        TypeText(combo, "/not/listed");
        PressKey(dialog, KeyCode::Enter);
    });
    helpTopic = 180;
    EXPECT_EQ(PromptFromList({"/usr/local", "/pub", "/Incoming"}, "/pub/current", "Enter remote directory name:"), 1);
    EXPECT_EQ(promptAnswer, "/not/listed");
    EXPECT_EQ(helpTopic, 0);
}

TEST_F(PromptTest, UnattendedPromptIsCancelledWithoutWaiting)
{
    // Nothing is queued in this test, so there is nobody to answer and all three calls have to
    // return 0 by themselves, the one with an empty list included.
    std::string buffer = "unchanged";
    helpTopic = 82;
    EXPECT_EQ(PromptForText(&buffer, "User:"), 0);
    EXPECT_EQ(PromptForPassword(&buffer, "Password:"), 0);
    EXPECT_EQ(PromptFromList({}, "/", "Directory:"), 0);
    EXPECT_EQ(buffer, "unchanged");
    EXPECT_EQ(helpTopic, 0);
}

TEST_F(PromptTest, EachPromptIsCentredOverTheMainWindow)
{
    mainWindow = CreateTopWindow("main", {100, 80, 500, 400});
    ShowWindow(mainWindow, ShowMode::Normal);
    Rect placed;
    QueueDialogAction([&](WindowHandle dialog) {
        // Recorded inside the action, because the dialog is gone once the prompt returns.
        placed = GetWindowRect(dialog);
        ClickButton(GetControl(dialog, kIdCancelButton));
    });
    PromptForText(nullptr, "Name:");
    // Placed while initialising, before the frame a shown window gets is known.
    Point centre = ClientToScreen(mainWindow, {250, 200});
    // Half the width is added to compare centres, since the dialog's size is not known here. The
    // tolerance of 3 pixels also absorbs the half pixel lost when an odd size is divided.
    EXPECT_NEAR(placed.x + placed.width / 2, centre.x, 3);
    EXPECT_NEAR(placed.y + placed.height / 2, centre.y, 3);
}

} // namespace
