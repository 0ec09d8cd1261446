#pragma once
// The options dialog (DLG_OPTIONS) and the dialogs it opens: program options
// (DLG_PROG_OPTIONS), session options (DLG_SES_OPTIONS) and the ASCII
// extension list (DLG_EXTENSIONS); and the custom list font chooser.
#include "config/settings.h"
#include "platform/ui/window.h"

#include <functional>
#include <string>

// What the options dialogs ask of the main window. The main window installs
// them when it is created; an empty one is skipped.
struct OptionsHooks {
    // The layout flags changed: hide the window, forget its last size, lay the
    // controls out again and show it normally.
    std::function<void()> relayoutMainWindow;
    // "SORTLBX" changed: the remote file list is made again sorted or unsorted.
    std::function<void()> recreateRemoteFileList;
    // While connected, after Session Options "Save": the remote lists again
    // from the listing file, under the current profile's host type.
    std::function<void()> reparseRemoteListing;
    // The custom font description changed: the lists show it at once.
    std::function<void()> replaceCustomFont;
    // "&Associations...": the associations dialog.
    std::function<void(WindowHandle owner)> showAssociations;
    // The remote current directory of the connection.
    std::function<std::string()> currentRemoteDir;
    // The main window's rectangle (screen pixels), split positions and
    // maximized state; without it the main window handle is asked.
    std::function<WindowPlacement()> mainWindowPlacement;
};
void SetOptionsHooks(OptionsHooks hooks);

// What "Save Win Loc" does: the main window's place, size and splits (or
// that it is maximized) into the settings file.
void SaveMainWindowLocation();

// Each runs its dialog modally and returns what it closed with.
int ShowOptionsDialog(WindowHandle owner);    // always 1
int ShowProgramOptions(WindowHandle owner);   // 1 Save, 0 Cancel
int ShowSessionOptions(WindowHandle owner);   // 1 Save, 0 Cancel
int ShowExtensionsDialog(WindowHandle owner); // 1 Exit (list stored), 0 Cancel

// The extension list file into a list, and a list into the file.
void LoadExtensionList(WindowHandle list);
void SaveExtensionList(WindowHandle list);

// The font chooser for the custom list font. Whatever the user does there,
// the list font becomes the custom font, its description is stored in
// "_config_" and the lists show it.
void ChooseCustomFont(WindowHandle owner);

// Dialog procedures.
intptr_t NV_OptionsMsgProc(WindowHandle dialog, const Message &message);
intptr_t ProgramOptionsMsgProc(WindowHandle dialog, const Message &message);
intptr_t SessionOptionsMsgProc(WindowHandle dialog, const Message &message);
intptr_t ExtensionsMsgProc(WindowHandle dialog, const Message &message);
