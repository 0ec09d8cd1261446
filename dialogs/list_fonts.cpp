#include "dialogs/list_fonts.h"

#include "config/settings.h"
#include "config/settings_store.h"
#include "dialogs/dialog_helpers.h"

#include <optional>

namespace {

std::optional<FontChoice> customFont; // exists from CreateListFonts to DeleteFonts

FontChoice MakeCustomFont(const CustomFont &description)
{
    FontChoice font;
    font.applicationFont = false;
    font.height = description.height;
    font.width = description.width;
    font.weight = description.weight;
    // The low bits of pitch-and-family: 1 fixed, 2 variable, 0 the font's own.
    font.variablePitch = (description.pitchAndFamily & 0x03) != 1;
    font.faceName = description.faceName;
    return font;
}

void SetOnListWindows(const FontChoice &font)
{
    if (!mainWindow)
        return;
    for (int id : kListFontControls)
        if (WindowHandle control = GetControl(mainWindow, id))
            SetControlFont(control, font);
}

} // namespace

FontChoice ListFontFor(uint32_t listFont)
{
    FontChoice font;
    switch (listFont) {
    case 0: font.stock = StockFont::System; break;
    case 1: font.stock = StockFont::SystemFixed; break;
    case 2: font.stock = StockFont::Application; break;
    case 4:
        if (customFont)
            return *customFont;
        return MakeCustomFont(programSettings.customFont);
    default: font.stock = StockFont::Monospace; break;
    }
    return font;
}

void CreateListFonts()
{
    if (!customFont) {
        programSettings.listFont = static_cast<uint32_t>(ReadConfigInt(inikey::Font, 1));
        CustomFont &d = programSettings.customFont;
        d = CustomFont{};
        d.height = ReadConfigInt(inikey::FontHeight, -11);
        d.width = ReadConfigInt(inikey::FontWidth, 0);
        d.weight = ReadConfigInt(inikey::FontWeight, 400);
        d.pitchAndFamily = ReadConfigInt(inikey::FontPitch, 49) & 0xFF; // kept in one byte
        d.faceName = ReadConfigString(inikey::FontName, "Courier New", kFontFaceMax);
        customFont = MakeCustomFont(d);
    }
    ApplyListFont();
}

void ApplyListFont() { SetOnListWindows(ListFontFor(programSettings.listFont)); }

FontChoice SelectListFont(DrawContext &dc)
{
    FontChoice previous = dc.font;
    dc.font = ListFontFor(programSettings.listFont);
    return previous;
}

void ReplaceCustomFont()
{
    customFont = MakeCustomFont(programSettings.customFont);
    SetOnListWindows(*customFont);
}

void DeleteFonts()
{
    customFont.reset();
    DeleteScaledFont();
}
