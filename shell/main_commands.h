#pragma once
// What the main window does with its commands: the buttons, keys, list
// notifications and menu items of both sides, connect and disconnect, cancel
// and abort. Installed into mainWindowHooks.
#include "platform/ui/window.h"
#include "engine/file_side.h"

#include <string>
#include <vector>

// Command ids of the table (besides those of shell/main_window.h).
namespace cmd {
inline constexpr int kProfileOnly = 923;
inline constexpr int kLocalChangeDir = 933, kRemoteChangeDir = 934;
inline constexpr int kLocalMakeDir = 935, kRemoteMakeDir = 936;
inline constexpr int kLocalRemoveDir = 937, kRemoteRemoveDir = 938;
inline constexpr int kSend = 939, kReceive = 940;
inline constexpr int kLocalView = 941, kRemoteView = 942;
inline constexpr int kLocalRefresh = 943, kRemoteRefresh = 944;
inline constexpr int kLocalDelete = 945, kRemoteDelete = 946;
inline constexpr int kLocalRename = 947, kRemoteRename = 948;
inline constexpr int kLocalDirInfo = 949, kRemoteDirInfo = 950;
inline constexpr int kLocalExec = 9045, kRemoteExec = 9046;
inline constexpr int kMenuCwd = 1301, kMenuHelp = 1303, kMenuSyst = 1304, kMenuSite = 1305, kMenuList = 1306;
inline constexpr int kMakeRemoteDirPrompt = 1307, kMenuNlst = 1308, kMenuPwd = 1309, kMenuQuote = 1310;
inline constexpr int kMenuRetr = 1311, kRemoveRemoteDirPrompt = 1312, kMenuStor = 1314;
inline constexpr int kMenuConnect = 1320, kMenuDisconnect = 1321;
inline constexpr int kMenuAbout = 1500, kAbortIfBusy = 9032, kMenuAssociate = 1601;
inline constexpr int kAscii = 1851, kBinary = 1852, kAuto = 1853;
inline constexpr int kAsciiButton = 9029, kBinaryButton = 9030, kAutoButton = 9031;
inline constexpr int kOptions = 5130, kMenuOptions = 9036;
inline constexpr int kCancel = 9033, kHelp = 9041;
} // namespace cmd

inline constexpr const char *kNotConnectedDrop = "NOT Link-UPED!! File(s) ignored.";
inline constexpr const char *kBusyDrop = "Busy!! File(s) ignored.";
inline constexpr const char *kAbortingThread = "Aborting thread.";
inline constexpr const char *kConnectionLost = "The server closed the connection.";
inline constexpr const char *kQuitDuringTransfer = "A transfer is running. Quit anyway?";
// The connect button's two faces underline nothing: Alt+C is its key in both.
inline constexpr const char *kConnectLabel = "Link-UP";
inline constexpr const char *kDisconnectLabel = "LATER";
inline constexpr size_t kLocalMaskMax = 12;
inline constexpr size_t kRemoteMaskMax = 19;

// The masks as last read from their fields (the remote one belongs to the
// remote listing, which filters the file list by it).
extern std::string localMask;
extern std::string remoteMask;

// Sets mainWindowHooks (command, created, closing, listings, drops) and the
// hooks the options dialogs and the transfer type ask of the main window.
void InstallMainCommands();

// The procedure every control of the main window runs through first: the
// mask fields' focus and Enter, F1 and Ctrl+F1, Tab and Shift+Tab, the right button.
intptr_t TabProc(WindowHandle control, const Message &message);

// The command dispatcher; true when the command was one of the table's.
bool OnMainCommand(WindowHandle window, const Message &message);

void ChangeDirectory(FileSide side);
void MakeDirectory(FileSide side);
void RemoveDirectory(FileSide side);
void DeleteFiles(FileSide side);
void RenameFile(FileSide side);
void RefreshSide(FileSide side);
// kIdYes, kIdNo or kIdCancel.
int ConfirmDeletion(const std::string &name);
void ConnectCommand(int commandId);
// Logs on with currentProfile as it stands (after the profile dialog, or
// again after the server ended the session) and lists directory, else the
// profile's remote directory.
void LogOnWithProfile(int commandId, const std::string &directory);
// The server ended the session and the user has not yet said whether to log
// on again.
bool SessionMayComeBack();
void Disconnect();
// Closes the connection under the close guard and clears the remote side.
void CloseRemoteSession();
void AbortSession(int commandId);
void CancelCommand();
// 0 on success. A "X:" drive prefix is ignored: there are no drives here.
int ChangeLocalDirectory(const std::string &path);
// The mode radio buttons and check box from transferMode and autoMode.
void UpdateModeControls();
