#pragma once
// Drag and drop on the main window. Items dragged from one side's lists onto
// the other side go exactly as that side's arrow sends them; files another
// program drops on the remote side (or on the window itself) are sent into
// the remote directory shown, directories as whole trees. A drop on the side
// it came from does nothing; one while a transfer runs is refused and said so.
#include "platform/ui/window.h"

#include <string>
#include <vector>

// A Drop message of the main window.
void OnMainWindowDrop(const Message &drop);
// What a drag out of a local list offers other programs: the full paths of
// its selected files or directories (not ".." or the drive entries).
std::vector<std::string> LocalDragPaths(WindowHandle list);
// Sets mainWindowHooks.dropped and the window layer's drag hook.
void InstallDrops();
