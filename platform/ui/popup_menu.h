#pragma once
// A window's popup menu: built once, opened at the mouse; its items reach the
// window's procedure as Command messages (notification 0).
#include "platform/ui/window.h"

#include <optional>
#include <string>
#include <vector>

struct MenuEntry {
    int id = 0;       // the Command id; 0 with an empty text: a separator
    std::string text; // "&" marks the access key
    bool enabled = true;
    std::vector<MenuEntry> submenu; // not empty: a submenu titled text
};

// Replaces the window's popup menu. GUI thread.
void SetPopupMenu(WindowHandle window, const std::vector<MenuEntry> &entries);
// Opens it with the top of the menu at the screen point, centred across it,
// and returns at once; choosing an item later sends its command. Without a
// person to choose (unattended) the menu is only noted as opened.
void ShowPopupMenu(WindowHandle window, Point screen);

// Tests: the entries as the toolkit holds them (titles and ids read back),
// where the menu was last opened (the top-left corner, screen pixels), and a
// user choosing an item of it or of a submenu.
std::vector<MenuEntry> PopupMenuEntries(WindowHandle window);
std::optional<Point> PopupMenuOpenedAt(WindowHandle window);
void ChoosePopupMenuItem(WindowHandle window, int id);
