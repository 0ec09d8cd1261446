/*
 * Exercises the shared dialog helpers: centring, remembered combo entries, scaled fonts, control
 * colours, message boxes, sorted lists, underlined letters and text limits. A dialog holds its
 * caller while it is shown, so a test queues an action first, opens the dialog after that, and the
 * action makes its checks from inside. WithControl wraps this pattern for tests of a single
 * control. Some tests also set program-wide state such as mainWindow or layoutUnit, so the order
 * of steps within their loops matters.
 */
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_box.h"
#include "resources/associate_dialog.h"
#include "resources/dialogs.h"
#include "tests/dialogs/prompts/prompt_fixture.h"

#include <cctype>
#include <cmath>
#include <map>

namespace {

using DialogHelpersTest = PromptTest;

// Runs a dialog with no procedure and hands its control id to body while it is shown.
void WithControl(const DialogTemplate &dialog, int id, const std::function<void(WindowHandle)> &body)
{
    // Set only once body has returned. Without it a dialog that never ran the queued action would
    // let a test pass with none of its checks made.
    bool ran = false;
    QueueDialogAction([&](WindowHandle d) {
        body(GetControl(d, id));
        ran = true;
    });
    RunDialog(dialog, nullptr, nullptr);
    EXPECT_TRUE(ran);
}

TEST_F(DialogHelpersTest, CenterDialogPlacement)
{
    // Read at run time, so the expected points hold for whatever screen the test runs on.
    Rect desktop = GetDesktopRect();
    struct Case {
        const char *what;
        std::optional<ShowMode> main; // none: no main window
        Rect dialog;
        Point expected; // top-left; from the main window's client origin when main is shown
        // When set, expected counts from the main window's client origin and is converted to
        // screen coordinates before the comparison. In the first case 500 x 400 halves to 250,
        // 200; less half the dialog, 100 and 50, that gives 150, 150.
        bool relativeToMain;
    } cases[] = {
        {"over the visible main window", ShowMode::Normal, {0, 0, 200, 100}, {250 - 100, 200 - 50}, true},
        {"no main window: desktop", std::nullopt, {0, 0, 200, 100}, {desktop.width / 2 - 100, desktop.height / 2 - 50}, false},
        {"minimized: desktop", ShowMode::Minimized, {0, 0, 200, 100}, {desktop.width / 2 - 100, desktop.height / 2 - 50}, false},
        {"hidden: desktop half size from the client origin", ShowMode::Hidden, {0, 0, 200, 100},
         {desktop.width / 2 - 100, desktop.height / 2 - 50}, true},
        {"larger than the screen: at 0", std::nullopt, {0, 0, desktop.width * 2, desktop.height * 3}, {0, 0}, false},
    };
    for (const Case &c : cases) {
        if (c.main) {
            mainWindow = CreateTopWindow("main", {120, 90, 500, 400});
            ShowWindow(mainWindow, *c.main);
        }
        WindowHandle dialog = CreateTopWindow("dialog", c.dialog);
        CenterDialog(dialog);
        Point expected = c.expected;
        // Has to happen while the main window still exists, as it is destroyed at the end of the
        // same pass.
        if (c.relativeToMain)
            expected = ClientToScreen(mainWindow, expected);
        // The oversized dialog would get width / 2 - width, a negative left edge; the expected 0
        // shows that the position is held at the screen's corner.
        Rect placed = GetWindowRect(dialog);
        EXPECT_EQ(placed.x, expected.x) << c.what;
        EXPECT_EQ(placed.y, expected.y) << c.what;
        EXPECT_EQ(placed.width, c.dialog.width) << c.what;
        DestroyWindow(dialog);
        if (mainWindow)
            DestroyWindow(mainWindow);
        // Cleared so that a following case without a main window really runs without one, and no
        // pass works with a destroyed handle.
        mainWindow = nullptr;
    }
}

TEST_F(DialogHelpersTest, RememberInComboAddsOnceAndSelects)
{
    WithControl(*FindDialogTemplate("DLG_INPUT1"), kIdPromptCombo, [](WindowHandle combo) {
        RememberInCombo(combo, "/pub/b");
        RememberInCombo(combo, "/pub/a");
        // A failed ASSERT leaves only this lambda, not the whole test; WithControl still sets its
        // flag and goes on.
        ASSERT_EQ(GetItemCount(combo), 2);
        EXPECT_EQ(GetItemText(combo, GetSelectedItem(combo)), "/pub/a");
        EXPECT_EQ(GetControlText(combo), "/pub/a");

        RememberInCombo(combo, "/pub/b"); // already there: selected, not added again
        EXPECT_EQ(GetItemCount(combo), 2);
        EXPECT_EQ(GetItemText(combo, GetSelectedItem(combo)), "/pub/b");
        EXPECT_EQ(DisplayedText(combo), "/pub/b");

        RememberInCombo(combo, "/PUB/B"); // names differ by case on this system
        EXPECT_EQ(GetItemCount(combo), 3);

        RememberInCombo(combo, ""); // only the entry text is cleared
        EXPECT_EQ(GetItemCount(combo), 3);
        EXPECT_EQ(GetControlText(combo), "");

        // The byte E9 alone is not valid UTF-8. Such a name has to come back byte for byte, both
        // from the list and from the entry text.
        const std::string latin1 = "/home/caf\xE9";
        RememberInCombo(combo, latin1);
        EXPECT_EQ(GetItemText(combo, FindItemExact(combo, latin1)), latin1);
        EXPECT_EQ(GetControlText(combo), latin1);
    });
}

TEST_F(DialogHelpersTest, ScaledLabelFont)
{
    // The units under test are taken relative to the dialog base unit: a unit equal to it needs no
    // scaled font, a smaller one does, provided scaleFonts is on. The s - 3 case stands twice so
    // that choosing the same size again is covered before the size changes to s - 5.
    const int s = DialogBaseUnits().y;
    struct Case {
        bool scaleFonts;
        int unit;
        bool scaled;
    } cases[] = {{false, s - 3, false}, {true, s, false}, {true, s - 3, true}, {true, s - 3, true}, {true, s - 5, true}};
    for (const Case &c : cases) {
        programSettings.scaleFonts = c.scaleFonts;
        layoutUnit = c.unit;
        DrawContext dc;
        dc.logicalDpiY = 96;
        SelectScaledFont(dc);
        EXPECT_EQ(!dc.font.applicationFont, c.scaled) << c.unit;
        if (c.scaled) {
            // The height is negative and rounded to the nearest whole number: a unit of 14 gives
            // 14 * 96 / 140 = 9.6, so -10.
            EXPECT_EQ(dc.font.height, -static_cast<int>(std::lround(c.unit * 96 / 140.0))) << c.unit;
        }
    }
    DeleteScaledFont();
    layoutUnit = 0;
}

TEST_F(DialogHelpersTest, DialogColorGivesLabelsAndButtonsTheButtonFace)
{
    struct Case {
        ControlClass cls;
        bool brush;
    } cases[] = {{ControlClass::Static, true}, {ControlClass::Button, true}, {ControlClass::Dialog, true},
                 {ControlClass::Edit, false}, {ControlClass::ListBox, false}, {ControlClass::ComboBox, false}};
    for (const Case &c : cases) {
        Message m;
        m.kind = MessageKind::ControlColor;
        m.controlClass = c.cls;
        DrawContext dc;
        m.dc = &dc;
        // An empty result means the helper leaves the control's colours alone, which is what edit
        // fields, list boxes and combo boxes expect here.
        EXPECT_EQ(HandleDialogColor(nullptr, m, dc).has_value(), c.brush) << static_cast<int>(c.cls);
    }
}

TEST_F(DialogHelpersTest, MessageBoxAnswersItselfUnattendedOrAsATestClicks)
{
    // With no action queued the box answers Yes by itself and writes title and text to stderr,
    // hence the capture around the call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox("Tessivane", "No profile named work.", MessageButtons::YesNo), kIdYes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tessivane: No profile named work.\n");

    QueueDialogAction([](WindowHandle box) { ClickButton(GetControl(box, kIdNo)); });
    EXPECT_EQ(ShowMessageBox("Tessivane", "Delete?", MessageButtons::YesNoCancel), kIdNo);
    QueueDialogAction([](WindowHandle box) { ClickButton(GetControl(box, kIdCancel)); });
    EXPECT_EQ(ShowMessageBox("Tessivane", "Go on?", MessageButtons::OkCancel), kIdCancel);
}

TEST_F(DialogHelpersTest, SortedListKeepsBytesAndItemData)
{
    const DialogTemplate listDialog{"TEST_LIST", "List", 100, 80,
                                    {{ControlClass::ListBox, 100, "", ctlstyle::kSorted, 4, 4, 90, 60},
                                     {ControlClass::Edit, 101, "", ctlstyle::kTabStop, 4, 66, 90, 12}}};
    WithControl(listDialog, 100, [](WindowHandle list) {
        AddItem(list, "zeta");
        int raw = AddItem(list, "\xFF\xFE raw");
        AddItem(list, "Alpha");
        // Looked up by text because positions move: "zeta" was added at 0 and stands at 1 once
        // "Alpha" is sorted in before it.
        SetItemData(list, FindItemExact(list, "zeta"), 4096);
        EXPECT_EQ(GetItemText(list, 0), "Alpha");
        EXPECT_EQ(GetItemText(list, 1), "zeta");
        EXPECT_EQ(raw, 1); // after "zeta" when added; "Alpha" came before both later
        EXPECT_EQ(GetItemText(list, 2), "\xFF\xFE raw");
        EXPECT_EQ(GetItemData(list, 1), 4096);
        SelectItem(list, 2);
        EXPECT_EQ(GetSelectedItem(list), 2);
        ClearItems(list);
        EXPECT_EQ(GetItemCount(list), 0);
        EXPECT_EQ(GetSelectedItem(list), -1);
    });
}

// Alt and an underlined letter reaches one control of a dialog only when no
// other control of it underlines that letter too.
TEST(DialogTemplates, NoTwoControlsOfADialogUnderlineOneLetter)
{
    std::vector<const DialogTemplate *> dialogs{&associateDialog};
    for (const char *name : {"DLG_INPUT", "DLG_INPUT_PASSWORD", "DLG_INPUT1", "DLG_ABORT", "DLG_ABOUT",
                             "DLG_CERTIFICATE", "DLG_ADV_CONNECT", "DLG_OPTIONS", "DLG_PROG_OPTIONS",
                             "DLG_SES_OPTIONS", "DLG_EXTENSIONS", "DLG_HOST", "DLG_OVERWRITE", "DLG_HOSTKEY"}) {
        // Checked for null at once, since the loop below dereferences every pointer in the list.
        dialogs.push_back(FindDialogTemplate(name));
        ASSERT_NE(dialogs.back(), nullptr) << name;
    }
    for (const DialogTemplate *dialog : dialogs) {
        SCOPED_TRACE(dialog->name);
        std::map<char, std::string> underlined;
        for (const ControlTemplate &c : dialog->controls) {
            const std::string text = c.text ? c.text : "";
            const size_t amp = text.find('&');
            // Skips texts with no ampersand or with one as the last character, where no letter
            // follows to be underlined.
            if (amp == std::string::npos || amp + 1 >= text.size())
                continue;
            // Upper case makes "&Open" and "F&older" clash on O. The cast to unsigned char is
            // needed because toupper is undefined for negative values.
            const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[amp + 1])));
            // emplace keeps an entry that is already there and returns it, so the failure message
            // can name both controls.
            const auto [seen, fresh] = underlined.emplace(letter, text);
            EXPECT_TRUE(fresh) << text << " and " << seen->second << " both underline " << letter;
        }
    }
}

TEST_F(DialogHelpersTest, TextLimitStopsTyping)
{
    WithControl(*FindDialogTemplate("DLG_INPUT"), kIdPromptEdit, [](WindowHandle edit) {
        // Of the ten characters typed the first five stay and the rest are dropped.
        LimitControlText(edit, 5);
        TypeText(edit, "0123456789");
        EXPECT_EQ(GetControlText(edit), "01234");
    });
}

} // namespace
