// Every kind of control that takes the keyboard focus shows that it has it,
// however the focus came there: the program moves it itself, so a mark the
// style keeps for the toolkit's own Tab handling would show on none of them.
#include "platform/ui/test_seams.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

namespace {

void StartLayer()
{
    static int argc = 1;
    static char name[] = "test_platform";
    static char *argv[] = {name, nullptr};
    StartWindowLayer(argc, argv);
}

struct Kind {
    const char *name;
    ControlClass controlClass;
    uint32_t style;
    const char *text;
};

TEST(FocusMarks, EachFocusableKindOfControlLooksDifferentWithTheFocus)
{
    StartLayer();
    using namespace ctlstyle;
    const Kind kinds[] = {
        {"push button", ControlClass::Button, kTabStop, "Press"},
        {"default button", ControlClass::Button, kTabStop | kDefaultButton, "OK"},
        {"check box", ControlClass::Button, kTabStop | kCheckBox, "Check"},
        {"radio button", ControlClass::Button, kTabStop | kRadioButton, "Radio"},
        {"drop-down list", ControlClass::ComboBox, kTabStop | kSorted, ""},
        {"empty list", ControlClass::ListBox, kTabStop, ""},
        {"entry field", ControlClass::Edit, kTabStop | kBorder, "text"},
    };
    WindowHandle window = CreateTopWindow("focus marks", {20, 20, 400, 360});
    ASSERT_NE(window, nullptr);
    // The focus waits on a control of its own while each one is drawn without it.
    WindowHandle elsewhere = CreateControl(window, ControlClass::Button, 1, "Elsewhere", kTabStop, {300, 10, 90, 24});
    std::vector<WindowHandle> controls;
    int y = 10;
    for (const Kind &k : kinds) {
        const int height = k.controlClass == ControlClass::ListBox ? 60 : 24;
        controls.push_back(CreateControl(window, k.controlClass, 100 + y, k.text, k.style, {10, y, 200, height}));
        y += height + 8;
    }
    ShowWindow(window, ShowMode::Normal);
    RaiseWindow(window);
    ProcessPendingEvents();
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(kinds[i].name);
        ASSERT_NE(controls[i], nullptr);
        SetFocus(elsewhere);
        ProcessPendingEvents();
        const std::vector<uint32_t> without = ControlPixels(controls[i]);
        SetFocus(controls[i]);
        ProcessPendingEvents();
        ASSERT_EQ(FocusedControl(window), controls[i]);
        const std::vector<uint32_t> with = ControlPixels(controls[i]);
        ASSERT_EQ(with.size(), without.size());
        EXPECT_NE(with, without) << "no focus mark";
    }
    DestroyWindow(window);
    ProcessPendingEvents();
}

} // namespace
