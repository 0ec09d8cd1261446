#include "dialogs/dialog_helpers.h"

#include "config/settings.h"
#include "resources/dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>

WindowHandle mainWindow = nullptr;
int layoutUnit = 0;

namespace {

// The scaled label font and the layout unit it was made for.
std::optional<FontChoice> scaledFont;
int scaledFontUnit = 0;

// a * b / c rounded to the nearest integer, halves away from zero; c is never 0 here.
int MulDiv(int a, int b, int c)
{
    int64_t product = static_cast<int64_t>(a) * b;
    int64_t quotient = product / c, remainder = product % c;
    if (2 * std::abs(remainder) >= std::abs(static_cast<int64_t>(c)))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(quotient);
}

} // namespace

void CenterDialog(WindowHandle dialog)
{
    Rect own = GetWindowRect(dialog);
    bool mainMinimized = mainWindow && IsMinimized(mainWindow);
    Rect reference = (mainWindow && !mainMinimized && IsVisible(mainWindow)) ? GetClientRect(mainWindow) : GetDesktopRect();
    Point centre{reference.width / 2, reference.height / 2};
    // A hidden main window still gives its client origin: the desktop's half
    // size is then taken from there.
    if (mainWindow && !mainMinimized)
        centre = ClientToScreen(mainWindow, centre);
    int x = std::max(0, centre.x - own.width / 2);
    int y = std::max(0, centre.y - own.height / 2);
    MoveWindow(dialog, {x, y, own.width, own.height});
}

std::optional<Color> HandleDialogColor(WindowHandle, const Message &message, DrawContext &dc)
{
    switch (message.controlClass) {
    case ControlClass::Button:
    case ControlClass::Static:
        SelectScaledFont(dc);
        dc.textBackground = SystemButtonFaceColor();
        return SystemButtonFaceColor();
    case ControlClass::Dialog:
        return SystemButtonFaceColor();
    default:
        return std::nullopt;
    }
}

bool CommonCase(WindowHandle dialog, const Message &message, int helpTopicNumber, intptr_t &result,
                std::optional<int> helpButtonTopic)
{
    switch (message.kind) {
    case MessageKind::Command:
        if (message.id != kIdHelpButton)
            return false;
        ShowHelp(helpButtonTopic.value_or(helpTopicNumber));
        result = 1;
        return true;
    case MessageKind::ControlColor:
        message.dc->brush = HandleDialogColor(dialog, message, *message.dc);
        result = 1;
        return true;
    case MessageKind::Key:
        ShowHelp(helpTopicNumber);
        result = 1;
        return true;
    default:
        return false;
    }
}

intptr_t AnswerDialog(WindowHandle dialog, const Message &message, const DialogAnswers &answers)
{
    if (intptr_t result = 0; CommonCase(dialog, message, answers.helpTopic, result, answers.helpButtonTopic))
        return result;
    switch (message.kind) {
    case MessageKind::Init:
        answers.open(dialog);
        return 1;
    case MessageKind::Command:
        answers.command(dialog, message);
        return 1;
    default:
        return 0;
    }
}

void SelectScaledFont(DrawContext &dc)
{
    const int u = layoutUnit;
    const int s = DialogBaseUnits().y;
    const bool scale = programSettings.scaleFonts && s != u;
    if (!scaledFont || u != scaledFontUnit) {
        scaledFont.reset();
        scaledFontUnit = u;
        if (scale) {
            FontChoice font;
            font.applicationFont = false;
            font.height = -MulDiv(u, dc.logicalDpiY, 140);
            font.width = 0;
            font.variablePitch = true;
            scaledFont = font;
            dc.font = font;
            return;
        }
    } else if (scale) {
        dc.font = *scaledFont;
        return;
    }
    dc.font = FontChoice{};
}

void DeleteScaledFont() { scaledFont.reset(); }

void ShowHelp(int topic)
{
    if (topic == 0)
        topic = 10;
    std::string anchor = topic <= 10 ? std::string() : "topic" + std::to_string(topic & 0xFFFF);
    ShowHelpWindow(mainWindow, programSettings.helpPath, anchor);
}

void RememberInCombo(WindowHandle combo, std::string_view text)
{
    if (!text.empty() && FindItemExact(combo, text) < 0)
        AddItem(combo, text);
    int index = text.empty() ? -1 : FindItemPrefix(combo, text);
    if (index >= 0)
        SelectItem(combo, index);
    else
        SetControlText(combo, text);
}
