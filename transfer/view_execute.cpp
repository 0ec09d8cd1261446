#include "transfer/view_execute.h"
#include "transfer/transfer_series.h"

#include "config/settings.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "listing/local_listing.h"
#include "listing/local_names.h"
#include "listing/remote_listing.h"
#include "platform/process_start.h"
#include "platform/profile_file.h"
#include "platform/system_dirs.h"
#include "platform/temp_files.h"
#include "platform/ui/controls_extra.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "resources/associate_dialog.h"
#include "resources/dialogs.h"
#include "dialogs/dialog_helpers.h"
#include "log/message_log.h"
#include "dialogs/prompts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <vector>

// Where a viewed remote file is received. It stays empty until the first remote view creates the
// file, and later views use the same path again.
std::string viewFile;

namespace {

constexpr size_t kRemoteCommandMax = 255; // "RETR " and the name

std::string Lower(std::string text)
{
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A relative name that begins with "-" would be read as an option.
std::string AsArgument(const std::string &path)
{
    if (!path.empty() && path[0] == '-')
        return "./" + path;
    return path;
}

// How long View and Exec wait to learn whether the program they started could
// open the file: an opener that finds no application for it ends within this,
// with a failure status. A program still running then counts as a success.
constexpr int kOpenCheckMs = 1000;

std::string WhyNotOpened(const WatchedStart &start)
{
    const std::string program = start.program.empty() ? std::string("no program") : start.program;
    // A nonzero error is a system error number: the program never started, so there is no exit
    // status to show.
    if (start.error != 0)
        return program + ": " + std::generic_category().message(start.error);
    return program + " ended with status " + std::to_string(start.status);
}

// The log line and the message box of a file that nothing opened; the name
// and the reason are text, never a format.
void ReportNotOpened(const char *caption, const std::string &name, const WatchedStart &start)
{
    const std::string text = "Nothing could open " + name + ": " + WhyNotOpened(start);
    LogMessage(text);
    ShowMessageBox(caption, text, MessageButtons::Ok, MessageIcon::Warning);
}

// The viewer of Program Options (or the desktop's opener) on file; shownName
// names it to the user when nothing opens it.
void RunViewer(const std::string &file, const std::string &shownName)
{
    const WatchedStart start =
        StartWatchedProgramOnFile(SplitCommandWords(programSettings.viewer), AsArgument(file), kOpenCheckMs);
    if (start.Failed())
        ReportNotOpened("View", shownName, start);
}

// Without a window there is no list, and the callers then return before doing anything.
WindowHandle ListOf(WindowHandle window, int id) { return window ? GetControl(window, id) : nullptr; }

// The extension: the text after the first "." of the file's own name.
std::string ExtensionOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The directory part is already gone, so dots in it do not count: "/a.b/x.tar.gz" gives
    // "tar.gz", ".profile" gives "profile" and "/a.b/README" gives an empty extension.
    const size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The whole extension has to match, in either case: "EXE" does, but "1.exe", taken from
// "setup.1.exe", does not.
bool IsProgramExtension(const std::string &extension)
{
    const std::string e = Lower(extension);
    return e == "exe" || e == "com" || e == "bat" || e == "pif";
}

void ViewOrExecuteLocal(WindowHandle window, bool view)
{
    WindowHandle list = ListOf(window, kIdLocalFileList);
    if (!list)
        return;
    std::string name;
    // A result of 0 means there is no name to work with. The name is passed on as the list gives
    // it, so one without a "/" is taken from the current directory.
    if (GetLocalEntryName(list, GetCaretItem(list), name) == 0)
        return;
    if (view)
        RunViewer(name, name);
    else
        ExecuteByAssociation(window, name);
}

void ViewOrExecuteRemote(RemoteSession &remote, WindowHandle window, bool view)
{
    Session &session = remote.State();
    WindowHandle list = ListOf(window, kIdRemoteFileList);
    if (!list || IsTransferBusy(session) || GetSelectedItems(list, 1).empty())
        return;
    std::string name;
    GetEntryName(list, GetCaretItem(list), name);
    SetTransferBusy(session, 1);
    // The name as far as a command holding it can take it.
    std::string remoteName = name;
    if (remoteName.size() + 5 > kRemoteCommandMax)
        remoteName.resize(kRemoteCommandMax - 5);
    FileTransferRequest how;
    if (view) {
        if (viewFile.empty())
            viewFile = CreateTemporaryFile(kViewFilePrefix);
        const bool savedAuto = programSettings.autoMode;
        programSettings.autoMode = false;
        how.type = 'A';
        if (!viewFile.empty() && remote.Receive(remoteName, viewFile, how) == ReplyCompletion)
            RunViewer(viewFile, name);
        programSettings.autoMode = savedAuto;
    } else {
        // The name comes from the server: only its safe local form names the file here.
        const std::string path = TemporaryDirectory() + "/" + MakeLocalName(name, kLocalNameMax + 1, session.profile->hostType);
        LogFormatted("receiving %s as %s", name.c_str(), path.c_str());
        how.type = 'I';
        if (remote.Receive(remoteName, path, how) == ReplyCompletion)
            ExecuteByAssociation(window, path);
    }
    if (window)
        ShowLocalDirectory(window);
    SetTransferBusy(session, 0);
}

void ViewOrExecute(RemoteSession &remote, WindowHandle window, FileSide side, bool view)
{
    if (side == FileSide::Local)
        ViewOrExecuteLocal(window, view);
    else
        ViewOrExecuteRemote(remote, window, view);
    if (mainWindow)
        RefreshButtonStates();
}

// Where "^" stands the file goes in; a "^" right after other text joins it
// to that word. Without "^" the file is one more word.
void RunAssociation(const std::string &association, const std::string &path)
{
    WatchedStart start;
    const size_t caret = association.find('^');
    const std::string before = caret == std::string::npos ? association : association.substr(0, caret);
    std::vector<std::string> words = SplitCommandWords(before);
    // For the path /t/a.txt, "edit ^.txt" has a space before the caret, so the file becomes a word
    // of its own; "show -f^" is joined and gives "show" with "-f/t/a.txt". What follows the caret
    // is not used.
    const bool joined = caret != std::string::npos && !words.empty() && !before.empty() && before.back() != ' ' &&
                        before.back() != '\t';
    if (!joined || words.size() == 1) {
        // "prog^" is the program with the file after it: the first word is the program.
        start = StartWatchedProgramOnFile(words, AsArgument(path), kOpenCheckMs);
    } else {
        // The path needs no "./" here: it follows other text in the word, so a leading "-" of its
        // own cannot begin an option.
        words.back() += path;
        start = StartWatchedProgram(words, kOpenCheckMs);
        // ENOENT means the named program does not exist; the empty word list then drops the
        // association and leaves the file to the default opener.
        if (start.error == ENOENT)
            start = StartWatchedProgramOnFile({}, AsArgument(path), kOpenCheckMs);
    }
    if (start.Failed())
        ReportNotOpened("Exec", path, start);
}

void ShowProgramFor(WindowHandle dialog, const std::string &extension)
{
    SetControlText(GetControl(dialog, assocdlg::kProgram), ReadAssociation(extension));
}

std::string CutTo(std::string text, size_t max)
{
    if (text.size() > max)
        text.resize(max);
    return text;
}

// Stores the pair from the two fields and ends the dialog with 1 only when it was written; an
// empty field ends it with 0 and changes nothing. For the extension "txt", "edit" is stored as
// "edit ^.txt", and "edit ^.doc" becomes "edit ^.txt".
void ClickOk(WindowHandle dialog)
{
    promptAnswer = GetControlText(GetControl(dialog, assocdlg::kExtension), kAssociationExtensionMax);
    std::string program = GetControlText(GetControl(dialog, assocdlg::kProgram), kAssociationProgramMax);
    if (promptAnswer.empty() || program.empty()) {
        EndDialog(dialog, 0);
        return;
    }
    const size_t caret = program.find('^');
    if (caret == std::string::npos)
        program += " ^." + promptAnswer;
    else if (program.find(promptAnswer) == std::string::npos)
        program = program.substr(0, caret) + "^." + promptAnswer;
    EndDialog(dialog, WriteProfileString(AssociationsPath(), kAssociationSection, promptAnswer, program) ? 1 : 0);
}

bool ListHasPrefix(WindowHandle list, const std::string &text)
{
    const std::string wanted = Lower(text);
    for (int i = 0; i < GetItemCount(list); ++i)
        if (Lower(GetItemText(list, i)).starts_with(wanted))
            return true;
    return false;
}

void FillAssociateDialog(WindowHandle dialog)
{
    WindowHandle extensions = GetControl(dialog, assocdlg::kExtension);
    WindowHandle programs = GetControl(dialog, assocdlg::kProgram);
    LimitControlText(extensions, kAssociationExtensionMax);
    LimitControlText(programs, kAssociationProgramMax);
    SetControlText(extensions, promptAnswer);
    const std::string path = AssociationsPath();
    for (const std::string &key : ListProfileKeys(path, kAssociationSection)) {
        const std::string value = ReadAssociation(key);
        // A key with no value names no program, so neither list shows it.
        if (value.empty())
            continue;
        AddItem(extensions, Lower(key));
        // Program paths keep their case: names on this system differ by it.
        const std::string program = value.substr(0, value.find(' '));
        if (!ListHasPrefix(programs, program))
            AddItem(programs, program);
    }
    // Set again once the items are in, so the field ends up showing the extension that was asked
    // about.
    SetControlText(extensions, promptAnswer);
}

} // namespace

std::string AssociationsPath()
{
    const std::string dir = ConfigDirectory();
    return dir.empty() ? std::string() : dir + "/associations.ini";
}

// An empty result stands for no association, whether the key, the extension or the configuration
// directory is lacking.
std::string ReadAssociation(const std::string &extension)
{
    const std::string path = AssociationsPath();
    if (path.empty() || extension.empty())
        return {};
    return ReadProfileString(path, kAssociationSection, extension, "", kAssociationValueMax + 1);
}

void ViewFile(RemoteSession &remote, WindowHandle window, FileSide side) { ViewOrExecute(remote, window, side, true); }

void ExecuteFile(RemoteSession &remote, WindowHandle window, FileSide side) { ViewOrExecute(remote, window, side, false); }

void ShowDirectoryInfo(const Session &session, WindowHandle /*window*/, FileSide side)
{
    if (side == FileSide::Remote) {
        // The remote side shows the listing already received, so nothing is fetched; without a
        // connection or a listing nothing happens.
        if (session.connected && !session.listingFile.empty())
            RunViewer(session.listingFile, session.listingFile);
        return;
    }
    // Each call writes a new report file, unlike remote views, which share viewFile.
    const std::string report = CreateTemporaryFile(kViewFilePrefix);
    if (!report.empty() && WriteLocalDirectoryText(report))
        RunViewer(report, report);
}

void ExecuteByAssociation(WindowHandle owner, const std::string &path)
{
    const std::string extension = ExtensionOf(path);
    if (IsProgramExtension(extension)) {
        // Looked up in PATH only when the name has a "/": a file here is run from here.
        (void)StartDetachedProgram({path.find('/') == std::string::npos ? "./" + path : path});
        return;
    }
    std::string association = ReadAssociation(extension);
    if (association.empty()) {
        // The desktop's own choice first; the table is asked only when that
        // finds nothing, and only an extension can be given a program.
        const WatchedStart desktop = StartWatchedProgram({FallbackOpener(), AsArgument(path)}, kOpenCheckMs);
        if (!desktop.Failed())
            return;
        if (extension.empty()) {
            ReportNotOpened("Exec", path, desktop);
            return;
        }
        // Only logged, without a message box, because the dialog that follows already asks the
        // user what to do.
        LogMessage("Nothing could open " + path + ": " + WhyNotOpened(desktop));
        // The dialog fills its extension field from this.
        promptAnswer = extension;
        if (ShowAssociationsDialog(owner) == 0)
            return;
        // Read back under the file's own extension, since the user may have saved a program for a
        // different one; in that case nothing is run.
        association = ReadAssociation(extension);
        if (association.empty())
            return;
    }
    RunAssociation(association, path);
}

int ShowAssociationsDialog(WindowHandle owner)
{
    const intptr_t result = RunDialog(associateDialog, owner, NV_AssociateMsgProc);
    // Any result other than 1 counts as nothing saved, so callers need to test only for 0.
    return result == 1 ? 1 : 0;
}

intptr_t NV_AssociateMsgProc(WindowHandle dialog, const Message &message)
{
    if (intptr_t result = 0; CommonCase(dialog, message, kAssociateHelpTopic, result))
        return result;
    switch (message.kind) {
    case MessageKind::Init:
        CenterDialog(dialog);
        FillAssociateDialog(dialog);
        return 1;
    case MessageKind::Command:
        switch (message.id) {
        case assocdlg::kExtension:
            // Leaving the field takes the typed extension and picking an item takes that item;
            // both then show the program saved for it, or an empty field when there is none.
            if (message.notification == kNotifyKillFocus) {
                promptAnswer = GetControlText(GetControl(dialog, assocdlg::kExtension), kAssociationExtensionMax);
                ShowProgramFor(dialog, promptAnswer);
            } else if (message.notification == kNotifySelectionChanged) {
                WindowHandle extensions = GetControl(dialog, assocdlg::kExtension);
                promptAnswer = CutTo(GetItemText(extensions, GetSelectedItem(extensions)), kAssociationExtensionMax);
                ShowProgramFor(dialog, promptAnswer);
            }
            return 1;
        case kIdOkButton:
            ClickOk(dialog);
            return 1;
        case kIdCancelButton:
            EndDialog(dialog, 0);
            return 1;
        case assocdlg::kBrowse:
            BrowseForProgram(dialog);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

void BrowseForProgram(WindowHandle dialog)
{
    const std::optional<std::string> chosen = ChooseFileToOpen(
        dialog, "Browse", {{"Programs", "*.exe;*.pif;*.com;*.bat"}, {"All Files", "*"}},
        CutTo(ConfigDirectory(), 143));
    // A cancelled choice leaves the program field as it was. A chosen path only fills the field;
    // it is stored when OK is clicked.
    if (chosen)
        SetControlText(GetControl(dialog, assocdlg::kProgram), *chosen);
}
