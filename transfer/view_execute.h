#pragma once
// Viewing and running files of either side, the directory information view,
// and the table of programs associated with file extensions.
//
// Programs are started without a shell; a file name always reaches the
// program as one argument, whatever bytes it holds. Each is watched for a
// moment: one that cannot be started, or that ends at once with a failure
// status (an opener that finds no application), gets the file nowhere, and the
// user is told so in a message box and the log ("Nothing could open NAME: ...").
#include "engine/session.h"
#include "remote/remote_session.h"
#include "engine/file_side.h"
#include "platform/ui/window.h"
#include "resources/help_topics.h"

#include <string>

inline constexpr int kAssociateHelpTopic = kHelpAssociations;
inline constexpr const char *kAssociationSection = "Extensions";
inline constexpr size_t kAssociationValueMax = 255;
inline constexpr size_t kAssociationExtensionMax = 3;
inline constexpr size_t kAssociationProgramMax = 78;
inline constexpr const char *kViewFilePrefix = "DSP";

// The temporary file a remote view is received into; the main window makes
// it when it is created and removes it when it closes. Made on first use
// when it is empty.
extern std::string viewFile;

// The association table: associations.ini in the configuration folder.
std::string AssociationsPath();
// The association of an extension (without its dot), "" when none.
std::string ReadAssociation(const std::string &extension);

// The file with the caret in the side's file list, in the viewer or run.
// A remote file is received first (the view into viewFile in ASCII, a run
// into the temporary directory). Nothing for the remote side while a
// transfer is busy.
void ViewFile(RemoteSession &remote, WindowHandle window, FileSide side);
void ExecuteFile(RemoteSession &remote, WindowHandle window, FileSide side);
// The full listing of the side's current directory in the viewer.
void ShowDirectoryInfo(const Session &session, WindowHandle window, FileSide side);

// Runs a program file ("exe", "com", "bat", "pif") itself, or opens a data
// file with the program associated with its extension. Without an association
// the desktop's opener (xdg-open) gets the file, and only when that fails is
// a program for the extension asked for.
void ExecuteByAssociation(WindowHandle owner, const std::string &path);

// DLG_ASSOCIATE on its own, starting at the extension in promptAnswer; 1 when
// an association was written.
int ShowAssociationsDialog(WindowHandle owner);
intptr_t NV_AssociateMsgProc(WindowHandle dialog, const Message &message);
// The "&Browse..." button: a program chosen in the open-file dialog.
void BrowseForProgram(WindowHandle dialog);
