#pragma once
// The one font of the main window's lists, chosen in the program options:
// four stock fonts or a custom one kept in the initialisation file. Held for
// the whole run; GUI thread only.
#include "platform/ui/window.h"
#include "resources/control_ids.h"

// The list-type windows of the main window that take the list font, by control id.
inline constexpr int kListFontControls[] = {kIdLocalDirList,  kIdLocalFileList, kIdRemoteDirList,    kIdRemoteFileList,
                                           kIdLocalMask,     kIdRemoteMask,    kIdLocalDirHistory, kIdRemoteDirHistory};

// Reads FONT and the custom font (first call only), creates the custom font, applies the choice.
void CreateListFonts();
// Sets the font of listFont on the eight list-type windows of the main window.
void ApplyListFont();
// Selects the font of listFont into dc, for measuring list texts; returns the font it replaced.
FontChoice SelectListFont(DrawContext &dc);
// Builds the custom font again from programSettings.customFont and applies it to the eight windows.
void ReplaceCustomFont();
// Releases the custom font and the scaled label font.
void DeleteFonts();

// The font a listFont value stands for (any value but 0..4 counts as 3).
FontChoice ListFontFor(uint32_t listFont);
