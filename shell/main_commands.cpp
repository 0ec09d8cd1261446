#include "shell/window_session.h"
#include "shell/main_commands.h"

// Before the window headers: both name a Rect.
#include "transfer/transfer_progress.h"

#include "dialogs/dialog_support.h"
#include "dialogs/list_fonts.h"
#include "dialogs/options_dialogs.h"
#include "dialogs/profile_dialog.h"
#include "config/settings.h"
#include "engine/control.h"
#include "engine/data_transfer.h"
#include "engine/logon.h"
#include "engine/remote_commands.h"
#include "engine/session.h"
#include "engine/host_types.h"
#include "engine/secure_session.h"
#include "listing/listing_cache.h"
#include "listing/local_listing.h"
#include "listing/remote_listing.h"
#include "platform/sockets.h"
#include "platform/system_dirs.h"
#include "platform/temp_files.h"
#include "platform/text_cut.h"
#include "platform/ui/controls_extra.h"
#include "platform/ui/message_box.h"
#include "platform/ui/popup_menu.h"
#include "shell/about_box.h"
#include "shell/command_refusals.h"
#include "shell/drops.h"
#include "dialogs/dialog_helpers.h"
#include "resources/help_topics.h"
#include "shell/log_window.h"
#include "shell/main_window.h"
#include "log/message_log.h"
#include "dialogs/prompts.h"
#include "shell/side_access.h"
#include "shell/startup.h"
#include "transfer/transfer_series.h"
#include "transfer/view_execute.h"
#include "transfer/window_queue.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

using namespace mainlayout;

std::string localMask = "*.*";

namespace {

constexpr const char *kTitle = "Tessivane";
constexpr const char *kEncryptedMark = "[TLS]";
constexpr const char *kSshMark = "[SFTP]";
// The most files one DeleteFiles call takes from the selection; with 1500 selected, 1024 are gone
// through and the rest need a second command.
constexpr size_t kMaxSelected = 1024;
// How long an abort or the close waits for a stopped worker to end.
constexpr int kWorkerStopMs = 5000;

// Set while a disconnect or abort closes the sockets: a second one meanwhile does nothing.
bool closeGuard = false;
// The server ended the window's session (an idle time-out, say): the next
// command on the remote side offers to log on again, where the user was.
bool sessionLost = false;
// The remote directory at the moment the loss was noticed. It has a meaning only while sessionLost
// is set, and OfferToLogOnAgain hands it to the new logon as the place to start.
std::string lostDirectory;

// The listing file named at window creation; the listing cache names its own
// files later, and this one is removed at close.
std::string creationListingFile;

// May be null when the row has no window, which is why the functions that read or set a field test
// the result first.
WindowHandle Control(int row) { return liveControls[row].window; }

int FileListRow(FileSide side) { return side == FileSide::Local ? kLocalFileList : kRemoteFileList; }
int DirListRow(FileSide side) { return side == FileSide::Local ? kLocalDirList : kRemoteDirList; }

bool HasSelection(WindowHandle list) { return list && !GetSelectedItems(list, 1).empty(); }

// The text of the item with the caret, or of the first selected one.
std::string CaretText(WindowHandle list)
{
    // The caret wins over the selection: with the caret on item 3 and only item 5 selected, the
    // text of item 3 is returned. An empty string means there was neither.
    int index = GetCaretItem(list);
    if (index < 0) {
        const std::vector<int> selected = GetSelectedItems(list, 1);
        if (selected.empty())
            return {};
        index = selected.front();
    }
    return GetItemText(list, index);
}

// File names come from the listings' own readers, while directory names are taken as plain item
// text by CaretText. Keep the two apart: an index of a file list belongs here.
std::string EntryName(FileSide side, int index)
{
    WindowHandle list = Control(FileListRow(side));
    return side == FileSide::Local ? LocalEntryName(list, index) : RemoteEntryName(list, index);
}

void ShowLocal()
{
    if (mainWindow)
        ShowLocalDirectory(mainWindow);
}

// With emptyIsAll an empty field becomes "*.*", as when the user leaves the field or presses Enter
// in it. The commands that pass false keep the empty text, and RefreshSide makes the same
// replacement on its own.
void ReadLocalMask(bool emptyIsAll)
{
    if (WindowHandle field = Control(kLocalMask))
        localMask = GetControlText(field, kLocalMaskMax);
    if (emptyIsAll && localMask.empty())
        localMask = "*.*";
}

void ReadRemoteMask()
{
    if (WindowHandle field = Control(kRemoteMask))
        remoteMask = GetControlText(field, kRemoteMaskMax);
}

void SetConnectLabel(const char *text)
{
    if (WindowHandle button = Control(kConnectButton))
        SetControlText(button, text);
}

void ArrowCursor()
{
    if (mainWindow)
        SetWindowCursor(mainWindow, CursorShape::Arrow);
}

bool Busy() { return IsTransferBusy(windowSession) != 0; }

void ShowRemote() { WindowRemote().ShowDirectory(false); }

void RefreshRemote() { WindowRemote().ShowDirectory(true); }

// The drive entries of the local directory list: "[-/-]" the root, "[-~-]" home.
bool ChangeToDriveEntry(const std::string &entry)
{
    // The third character decides below, so anything shorter is refused. "[-~-]" has '~' there and
    // leads to HOME, or to "/" when HOME is unset or empty; "[-/-]" leads to "/".
    if (entry.size() < 3)
        return false;
    std::string target = "/";
    if (entry[2] == '~') {
        const char *home = std::getenv("HOME");
        target = home && *home ? home : "/";
    }
    return ChangeCurrentDirectory(target);
}

// Every drive entry begins so.
bool IsDriveEntry(const std::string &text) { return text.rfind("[-", 0) == 0; }

void PlaySoundIfOn(EventSound sound)
{
    if (programSettings.soundsOn)
        PlayEventSound(sound);
}

// Starting a send or receive: a directory structure when only directories are selected.
// fromKey: ">", "<", Alt+S or Alt+R, typed with Shift on most keyboards, so
// only a click with Ctrl or Shift held turns the name prompt around.
void StartTransfer(TransferDirection direction, bool fromKey = false)
{
    if (Busy())
        return;
    WindowHandle files = Control(FileListRow(SourceSide(direction)));
    WindowHandle dirs = Control(DirListRow(SourceSide(direction)));
    if (!HasSelection(files) && HasSelection(dirs)) {
        if (ShowMessageBox(kWindowLabel, "Do you want to transfer the selected directory structures?",
                           MessageButtons::YesNo, MessageIcon::Question) != kIdYes)
            return;
        // The queue reports and sounds once, at its end.
        if (WindowQueueWanted(WindowRemote()) && QueueSelectedTrees(WindowRemote(), direction))
            return;
        ProgramSettings &p = programSettings;
        const bool dialog = p.showTransferDialog, sounds = p.soundsOn, prompt = p.promptForNames;
        p.showTransferDialog = p.soundsOn = p.promptForNames = false;
        TransferDirectoryTree(direction);
        p.showTransferDialog = dialog;
        p.soundsOn = sounds;
        p.promptForNames = prompt;
        PlaySoundIfOn(EventSound::Complete);
        return;
    }
    StartSeries(mainWindow, direction, !fromKey && IsCtrlOrShiftHeld());
    ArrowCursor();
}

void ViewOrExecute(FileSide side, bool view)
{
    if (view)
        ViewFile(WindowRemote(), mainWindow, side);
    else
        ExecuteFile(WindowRemote(), mainWindow, side);
    ArrowCursor();
}

void ChooseLocalHistory()
{
    WindowHandle combo = Control(kLocalDirHistory);
    if (!combo)
        return;
    const std::string text(CutText(GetItemText(combo, GetSelectedItem(combo)), kPromptAnswerMax));
    // A path that cannot be entered leaves the list as it was, while a drive entry is followed by
    // a new listing whether or not the change worked.
    if (IsDriveEntry(text))
        ChangeToDriveEntry(text);
    else if (ChangeLocalDirectory(text) != 0)
        return;
    ShowLocal();
}

void ChooseRemoteHistory()
{
    WindowHandle combo = Control(kRemoteDirHistory);
    if (!combo)
        return;
    if (Busy()) {
        // The list cannot be kept from opening; what it shows goes back to the directory still current.
        RememberInCombo(combo, windowSession.remoteDir);
        return;
    }
    promptAnswer = CutText(GetItemText(combo, GetSelectedItem(combo)), kPromptAnswerMax);
    CommandRefusals refusals("ChgDir");
    if (const ReplyClass reply = WindowRemote().ChangeDirectory(promptAnswer); reply == ReplyCompletion)
        ShowRemote();
    else if (refusals.NoteReply(reply, promptAnswer))
        refusals.Show();
}

// The local directory list's focus changes, passed on as notifications of the list.
constexpr int kNotifyListFocusGained = 5;
constexpr int kNotifyListFocusLost = 6;

// Builds the message the list would have sent itself, so that a focus change seen by TabProc takes
// the same path through ListNotification, including the update of the buttons.
Message FocusNotification(int notification)
{
    Message m;
    m.kind = MessageKind::Command;
    m.id = kIdLocalDirList;
    m.notification = notification;
    return m;
}

void UpdateSideButtons(int listId)
{
    // Meant for the four list ids; the default branch stands for the remote file list, so a new
    // list needs a case of its own.
    switch (listId) {
    case kIdLocalDirList: UpdateLocalDirectoryButtons(); break;
    case kIdLocalFileList: UpdateLocalFileButtons(); break;
    case kIdRemoteDirList: UpdateRemoteDirectoryButtons(); break;
    default: UpdateRemoteFileButtons(); break;
    }
}

void ListNotification(const Message &m)
{
    // The local directory list is told when it becomes the active list and when it stops being it.
    if (m.id == kIdLocalDirList && (m.notification == kNotifyListFocusGained || m.notification == kNotifyListFocusLost))
        SetListActive(Control(kLocalDirList), m.notification == kNotifyListFocusGained);
    // A mere change of selection or focus only lets the buttons of that list follow. A double
    // click acts first and updates the buttons at the end, when the lists may hold something else.
    if (m.notification != kNotifyDoubleClicked) {
        UpdateSideButtons(m.id);
        return;
    }
    // For file lists, 0 transfers the file, 1 views it and another value does nothing. Directory
    // lists ignore the setting: a double click there changes directory.
    const uint32_t action = programSettings.doubleClickAction;
    switch (m.id) {
    case kIdLocalDirList: ReadLocalMask(false); ChangeDirectory(FileSide::Local); break;
    case kIdRemoteDirList:
        if (!Busy()) {
            ReadRemoteMask();
            ChangeDirectory(FileSide::Remote);
        }
        break;
    case kIdLocalFileList:
        if (action == 0)
            StartTransfer(TransferDirection::Send);
        else if (action == 1)
            ViewOrExecute(FileSide::Local, true);
        break;
    case kIdRemoteFileList:
        // No busy test is needed here because StartTransfer makes it itself; the view below has to
        // ask for it.
        if (action == 0)
            StartTransfer(TransferDirection::Receive);
        else if (action == 1 && !Busy())
            ViewOrExecute(FileSide::Remote, true);
        break;
    default: break;
    }
    UpdateSideButtons(m.id);
}

void MenuRemoteCommand(int commandId)
{
    std::string answer;
    // The commands only FTP has go to an FTP session alone.
    Session *ftp = WindowRemote().Ftp();
    switch (commandId) {
    case cmd::kMenuHelp:
        if (ftp)
            SendCommand(*ftp, "HELP");
        break;
    case cmd::kMenuSyst:
        if (ftp)
            SendCommand(*ftp, "SYST");
        break;
    case cmd::kMenuList: ShowRawListingInViewer("LIST"); break;
    case cmd::kMenuNlst: ShowRawListingInViewer("NLST"); break;
    case cmd::kMenuPwd:
        if (ftp)
            PrintRemoteDirectory(*ftp);
        else
            WindowRemote().PrintDirectory();
        break;
    case cmd::kMenuCwd:
        helpTopic = kHelpChangeDirectory;
        if (PromptForText(&answer, "Enter remote directory name:")) {
            CommandRefusals refusals("ChgDir");
            if (refusals.NoteReply(WindowRemote().ChangeDirectory(answer), answer))
                refusals.Show();
        }
        break;
    case cmd::kMenuSite:
        helpTopic = kHelpSite;
        if (ftp && PromptForText(&answer, "Enter SITE string:"))
            SendCommand(*ftp, "SITE %s", answer.c_str());
        break;
    case cmd::kMakeRemoteDirPrompt:
        helpTopic = kHelpRemoteDirectoryName;
        if (PromptForText(&answer, "Enter remote directory name:")) {
            CommandRefusals refusals("MkDir");
            if (refusals.NoteReply(WindowRemote().MakeDirectory(answer), answer))
                refusals.Show();
        }
        break;
    case cmd::kRemoveRemoteDirPrompt:
        helpTopic = kHelpRemoteDirectoryName;
        if (PromptForText(&answer, "Enter remote directory name:")) {
            CommandRefusals refusals("RmDir");
            if (refusals.NoteReply(WindowRemote().RemoveDirectory(answer), answer))
                refusals.Show();
        }
        break;
    case cmd::kMenuQuote:
        helpTopic = kHelpQuote;
        if (ftp && PromptForText(&answer, "Enter command for remote host:"))
            SendRawCommand(*ftp, answer);
        break;
    case cmd::kMenuRetr:
        helpTopic = kHelpRemoteFileName;
        if (PromptForText(&answer, "Enter remote file name:"))
            TransferOneFile(TransferDirection::Receive, answer, 0, 0, true);
        break;
    case cmd::kMenuStor:
        helpTopic = kHelpLocalFileName;
        if (PromptForText(&answer, "Enter local file name:"))
            TransferOneFile(TransferDirection::Send, answer, 0, 0, true);
        break;
    default: break;
    }
}

std::vector<MenuEntry> FtpMenuEntries()
{
    const MenuEntry separator;
    auto item = [](int id, const char *text) { return MenuEntry{id, text, true, {}}; };
    // What only FTP has is offered to an FTP session alone.
    const bool ftp = WindowRemote().Ftp() != nullptr;
    auto ftpItem = [ftp](int id, const char *text) { return MenuEntry{id, text, ftp, {}}; };
    // A menu's underlined letters are its own: they clash with no key of the window.
    MenuEntry connection{0, "&Connection", true,
                         {item(cmd::kMenuConnect, "&Link-UP"), item(cmd::kMenuDisconnect, "LA&TER"),
                          separator, item(kCmdExit, "Q&UiT")}};
    MenuEntry commands{0, "&FTP Commands", true,
                       {item(cmd::kMenuCwd, "CWD"), item(cmd::kMenuPwd, "PWD"), ftpItem(cmd::kMenuHelp, "HELP"),
                        ftpItem(cmd::kMenuSyst, "SYST"), ftpItem(cmd::kMenuSite, "SITE"),
                        ftpItem(cmd::kMenuQuote, "QUOTE"), separator, ftpItem(cmd::kMenuList, "LIST"),
                        ftpItem(cmd::kMenuNlst, "NLST"), separator,
                        item(cmd::kMenuRetr, "RETR"), item(cmd::kMenuStor, "STOR")}};
    return {MenuEntry{0, "FTP Menu", false, {}},
            separator,
            connection,
            commands,
            item(cmd::kMenuAssociate, "&Associate..."),
            item(cmd::kMenuOptions, "F i &x-ME.."),
            item(kCmdShowLog, "&Show log..."),
            item(cmd::kHelp, "v3.34b"),
            item(cmd::kMenuAbout, "32-BiT")};
}

// Gives -1 for a window that is not one of the main controls. The handle must not be null, since a
// row without a window would match it.
int RowOf(WindowHandle control)
{
    for (int row = 0; row < kMainControlCount; ++row)
        if (liveControls[row].window == control)
            return row;
    return -1;
}

void MoveFocusAlongTabOrder(int row, bool backwards)
{
    // The order is built on the first call and kept. Rows whose control is missing, hidden or
    // disabled stay false in usable, so NextTabStop can pass over them; when it finds no stop, the
    // focus stays where it is.
    static const std::vector<int> order = TabOrderList();
    std::array<bool, kMainControlCount> usable{};
    for (int r = 0; r < kMainControlCount; ++r)
        if (WindowHandle c = liveControls[r].window)
            usable[r] = IsControlVisible(c) && IsControlEnabled(c);
    const int next = NextTabStop(order, row, backwards, usable);
    if (next >= 0 && liveControls[next].window)
        SetFocus(liveControls[next].window);
}

void ShowOptions()
{
    ShowOptionsDialog(mainWindow);
    ApplyListFont();
    // Posted and not called, so the mode buttons are set from the window's queue once this command
    // has been taken up.
    PostCommand(mainWindow, kCmdUpdateModeButtons);
}

} // namespace

void UpdateModeControls()
{
    // Types 'I' and 'L' both show as binary. The auto button is independent of them: with type 'A'
    // and autoMode on, the ASCII and the auto button are both checked.
    const char mode = programSettings.transferMode;
    if (WindowHandle b = Control(kAsciiMode))
        CheckButton(b, mode == 'A');
    if (WindowHandle b = Control(kBinaryMode))
        CheckButton(b, mode == 'I' || mode == 'L');
    if (WindowHandle b = Control(kAutoMode))
        CheckButton(b, programSettings.autoMode);
}

intptr_t TabProc(WindowHandle control, const Message &m)
{
    const int row = RowOf(control);
    if (row < 0)
        return 0;
    switch (m.kind) {
    case MessageKind::FocusLost:
        if (row == kRemoteMask)
            ReadRemoteMask();
        else if (row == kLocalMask)
            ReadLocalMask(true);
        else if (row == kLocalDirList)
            ListNotification(FocusNotification(kNotifyListFocusLost));
        return 0;
    case MessageKind::FocusGained:
        if (row == kLocalDirList)
            ListNotification(FocusNotification(kNotifyListFocusGained));
        return 0;
    case MessageKind::Key:
        switch (m.key) {
        case KeyCode::F1: ShowHelp(m.ctrl ? MainControlTable[row].helpContext : 0); return 1;
        case KeyCode::Tab:
        case KeyCode::BackTab: MoveFocusAlongTabOrder(row, m.shift || m.key == KeyCode::BackTab); return 1;
        case KeyCode::Enter:
            if (row == kRemoteMask) {
                ReadRemoteMask();
                // The worker's transfer owns the control connection meanwhile.
                if (!Busy())
                    RefreshRemote();
                SetFocus(control);
            } else if (row == kLocalMask) {
                ReadLocalMask(true);
                ShowLocal();
            }
            return 0;
        default: return 0;
        }
    case MessageKind::RightButtonUp:
        if (mainWindowHooks.popupMenu)
            mainWindowHooks.popupMenu(ClientToScreen(control, {m.x, m.y}));
        return 1;
    default: return 0;
    }
}

// Returns 0 when the directory was changed and -1 when not. "c:/tmp" is entered as "/tmp", while
// "c:" alone leaves nothing and fails before the current directory is touched. The test looks only
// at the second character, so "a:b" is entered as "b".
int ChangeLocalDirectory(const std::string &path)
{
    std::string target = path;
    // A drive letter means nothing here; the rest of the path still does.
    if (target.size() >= 2 && target[1] == ':')
        target.erase(0, 2);
    if (target.empty())
        return -1;
    return ChangeCurrentDirectory(target) ? 0 : -1;
}

// Returns the id of the button pressed. RemoveDirectory treats No and Cancel alike; DeleteFiles
// tells them apart, as Cancel there ends the whole run.
int ConfirmDeletion(const std::string &name)
{
    return ShowMessageBox("Verify Deletion", "Are you sure you want to delete \"" + name + "\"?",
                          MessageButtons::YesNoCancel);
}

void ChangeDirectory(FileSide side)
{
    WindowHandle list = Control(DirListRow(side));
    if (side == FileSide::Remote) {
        CommandRefusals refusals("ChgDir");
        if (HasSelection(list)) {
            const std::string name = CaretText(list);
            if (const ReplyClass reply = WindowRemote().ChangeDirectory(name); reply == ReplyCompletion)
                ShowRemote();
            else
                refusals.NoteReply(reply, name);
        } else {
            helpTopic = kHelpChangeDirectory;
            const std::string initial = windowSession.remoteDir;
            if (PromptFromList(CachedDirectories(windowSession), initial, "Enter remote directory name:")) {
                const std::string name = promptAnswer;
                if (const ReplyClass reply = WindowRemote().ChangeDirectory(name); reply == ReplyCompletion)
                    ShowRemote();
                else
                    refusals.NoteReply(reply, name);
            }
        }
        refusals.Show();
    } else if (HasSelection(list)) {
        const std::string text = CaretText(list);
        if (IsDriveEntry(text)) {
            ChangeToDriveEntry(text);
            ShowLocal();
        } else if (ChangeCurrentDirectory(text)) {
            ShowLocal();
        }
    } else {
        helpTopic = kHelpChangeDirectory;
        std::string answer;
        if (PromptForText(&answer, "Enter local directory name:")) {
            ChangeLocalDirectory(answer);
            ShowLocal();
        }
    }
    UpdateButtonStates();
}

void MakeDirectory(FileSide side)
{
    helpTopic = kHelpMakeDirectory;
    std::string answer;
    CommandRefusals refusals("MkDir");
    if (side == FileSide::Remote) {
        if (PromptForText(&answer, "Enter new remote directory name:")) {
            const ReplyClass reply = WindowRemote().MakeDirectory(answer);
            if (reply == ReplyCompletion && programSettings.autoUpdateRemote)
                RefreshRemote();
            refusals.NoteReply(reply, answer);
        }
    } else if (PromptForText(&answer, "Enter new local directory name:")) {
        std::error_code ec;
        if (!std::filesystem::create_directory(answer, ec) && !answer.empty())
            refusals.NoteLocal(answer, ec ? ec : std::make_error_code(std::errc::file_exists));
        ShowLocal();
    }
    refusals.Show();
    UpdateButtonStates();
}

void RemoveDirectory(FileSide side)
{
    WindowHandle list = Control(DirListRow(side));
    if (side == FileSide::Remote) {
        std::string name;
        if (HasSelection(list)) {
            name = CaretText(list);
            if (ConfirmDeletion(name) != kIdYes)
                name.clear();
        } else {
            helpTopic = kHelpRemoteDirectoryName;
            if (!PromptForText(&name, "Enter remote directory name:"))
                name.clear();
        }
        if (!name.empty()) {
            CommandRefusals refusals("RmDir");
            const ReplyClass reply = WindowRemote().RemoveDirectory(name);
            if (reply == ReplyCompletion && programSettings.autoUpdateRemote)
                RefreshRemote();
            if (refusals.NoteReply(reply, name))
                refusals.Show();
        }
    } else if (HasSelection(list)) {
        const std::string name = CaretText(list);
        // Drive entries and ".." name no directory of this one to remove.
        if (!IsDriveEntry(name) && name != ".." && ConfirmDeletion(name) == kIdYes) {
            CommandRefusals refusals("RmDir");
            std::error_code ec;
            if (!std::filesystem::is_directory(std::filesystem::symlink_status(name, ec)))
                refusals.NoteLocal(name, ec ? ec : std::make_error_code(std::errc::not_a_directory));
            else if (std::filesystem::remove(name, ec))
                ShowLocal();
            else
                refusals.NoteLocal(name, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
            refusals.Show();
        }
    }
    UpdateButtonStates();
}

void DeleteFiles(FileSide side)
{
    WindowHandle list = Control(FileListRow(side));
    if (!list)
        return;
    const std::vector<int> selected = GetSelectedItems(list, kMaxSelected);
    bool deleteSent = false;
    CommandRefusals refusals("Delete"); // shown once, after the last file
    for (int index : selected) {
        promptAnswer = EntryName(side, index);
        const std::string name = promptAnswer;
        int answer = kIdYes;
        if (programSettings.verifyDeletes)
            answer = ConfirmDeletion(name);
        if (answer == kIdCancel)
            break;
        if (answer != kIdYes || name.empty())
            continue;
        if (side == FileSide::Remote) {
            refusals.NoteReply(WindowRemote().DeleteFile(name), name);
            deleteSent = true;
        } else {
            std::error_code ec;
            // Only files: a name that is a directory here is left alone.
            if (std::filesystem::is_directory(std::filesystem::symlink_status(name, ec)))
                refusals.NoteLocal(name, std::make_error_code(std::errc::is_a_directory));
            else if (!std::filesystem::remove(name, ec))
                refusals.NoteLocal(name, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
        }
    }
    if (side == FileSide::Remote) {
        if (deleteSent && programSettings.autoUpdateRemote)
            RefreshRemote();
    } else if (!selected.empty()) {
        ShowLocal();
    }
    refusals.Show();
    UpdateButtonStates();
}

void RenameFile(FileSide side)
{
    WindowHandle list = Control(FileListRow(side));
    const int index = list ? GetCaretItem(list) : -1;
    if (index < 0)
        return;
    const std::string oldName = EntryName(side, index);
    if (oldName.empty())
        return;
    std::string answer = oldName;
    if (!PromptForText(&answer, "Enter new name for \"%s\":", oldName.c_str()) || answer.empty())
        return;
    CommandRefusals refusals("ReName");
    if (side == FileSide::Remote) {
        bool fromRefused = false;
        if (const ReplyClass reply = WindowRemote().Rename(oldName, answer, &fromRefused); reply != ReplyCompletion)
            refusals.NoteReply(reply, fromRefused ? oldName : answer);
        else if (!fromRefused && programSettings.autoUpdateRemote)
            RefreshRemote();
    } else {
        std::error_code ec;
        // Never over an existing file: a rename must not destroy another one.
        if (std::filesystem::exists(std::filesystem::symlink_status(answer, ec))) {
            refusals.NoteLocal(answer, std::make_error_code(std::errc::file_exists));
        } else {
            std::filesystem::rename(oldName, answer, ec);
            if (ec)
                refusals.NoteLocal(oldName, ec);
            else
                ShowLocal();
        }
    }
    refusals.Show();
    UpdateButtonStates();
}

void RefreshSide(FileSide side)
{
    if (side == FileSide::Remote) {
        if (Busy())
            return;
        if (Session *ftp = WindowRemote().Ftp())
            DrainControl(*ftp);
        RefreshRemote();
    } else {
        if (localMask.empty())
            localMask = "*.*";
        ShowLocal();
    }
    UpdateButtonStates();
}

void CloseRemoteSession()
{
    if (closeGuard)
        return;
    closeGuard = true;
    WindowRemote().Close();
    closeGuard = false;
    if (mainWindow)
        SetWindowTitle(mainWindow, kTitle);
    SetConnectLabel(kConnectLabel);
    ShowRemote();
    ClearServerCommands(windowSession);
    UpdateButtonStates();
}

void Disconnect()
{
    // A disconnect the user asked for is no loss, so no later command will offer to log on again.
    sessionLost = false;
    windowSession.stopRequested = 1;
    CloseRemoteSession();
    UpdateButtonStates();
    if (mainWindow)
        SetWindowTitle(mainWindow, kTitle);
    FlushListingCache(windowSession);
}

void AbortSession(int commandId)
{
    Session &s = windowSession;
    s.cancelled = 1;
    if (closeGuard)
        return;
    closeGuard = true;
    if (Busy()) {
        LogMessage(kAbortingThread);
        // The worker holds the control connection until it has ended; QUIT follows it.
        StopWorkerAndWait(kWorkerStopMs);
        SetTransferBusy(windowSession, 0);
    }
    WindowRemote().Close();
    closeGuard = false;
    if (mainWindow)
        SetWindowTitle(mainWindow, kTitle);
    SetConnectLabel(kConnectLabel);
    UpdateRemoteDirectoryButtons();
    UpdateRemoteFileButtons();
    if (commandId != kCmdExit && commandId != kCmdClose)
        ShowRemote();
}

void CancelCommand()
{
    Session &s = windowSession;
    s.cancelled = 1;
    s.stopRequested = 1;
    if (IsBlockingCallInProgress())
        CancelBlockingCall();
    // A transfer on the worker reads the control connection itself and still
    // needs the reply that ends the cancelled transfer.
    if (Session *ftp = WindowRemote().Ftp(); ftp && !Busy())
        DrainControl(*ftp);
}

// The host is in the title since the logon; an encrypted session says so
// beside it and in the status line, so that a clear-text one is never
// mistaken for it.
void ShowSessionSecurity()
{
    // SSH has no clear-text form.
    if (WindowRemote().Protocol() == RemoteProtocol::Sftp) {
        if (mainWindow)
            SetWindowTitle(mainWindow, std::string(kWindowLabel) + " " + currentProfile.host + " " + kSshMark);
        LogFormatted("Encrypted session with %s (SFTP over SSH)", currentProfile.host.c_str());
        return;
    }
    if (!SessionEncrypted(windowSession))
        return;
    if (mainWindow)
        SetWindowTitle(mainWindow, std::string(kWindowLabel) + " " + currentProfile.host + " " + kEncryptedMark);
    LogFormatted("Encrypted session with %s (TLS)", currentProfile.host.c_str());
}

void ConnectCommand(int commandId)
{
    Session &s = windowSession;
    if (Busy())
        return;
    if (s.controlSocket != kNoSocket || s.connected) {
        Disconnect();
        return;
    }
    FlushListingCache(windowSession);
    if (ShowProfileDialog(mainWindow) != 0) {
        s.cancelled = 0;
        currentProfile = workingProfile;
        // An empty local mask would list no file at all.
        if (WindowHandle field = Control(kLocalMask))
            SetControlText(field, currentProfile.localMask.empty() ? "*.*" : currentProfile.localMask);
        if (WindowHandle field = Control(kRemoteMask))
            SetControlText(field, currentProfile.remoteMask);
        // The first listing of the session already follows the profile's mask.
        ReadRemoteMask();
        if (!currentProfile.localDir.empty()) {
            const std::string &dir = currentProfile.localDir;
            const bool original = dir.size() == 7 && std::equal(dir.begin(), dir.end(), "origdir", [](char a, char b) {
                                      return std::tolower(static_cast<unsigned char>(a)) == b;
                                  });
            ChangeLocalDirectory(original ? startDirectory : currentProfile.localDir);
            ShowLocal();
        }
        LogOnWithProfile(commandId, {});
    }
    UpdateButtonStates();
    ArrowCursor();
    PostCommand(mainWindow, kCmdUpdateModeButtons);
    PlaySoundIfOn(s.connected ? EventSound::Connected : EventSound::Error);
    connectedOnce = true;
}

// True from the moment the loss is noticed until the user logs on again, declines the offer or
// disconnects.
bool SessionMayComeBack() { return sessionLost && !windowSession.connected; }

void LogOnWithProfile(int commandId, const std::string &directory)
{
    Session &s = windowSession;
    sessionLost = false;
    {
        RecreateRemoteFileList();
        SpeakProtocolOf(currentProfile);
        uint32_t retries = currentProfile.retries;
        for (;;) {
            if (WindowRemote().LogOn(currentProfile))
                break;
            const uint32_t noted = retries;
            if (retries > 0)
                --retries;
            if (noted == 0 || s.cancelled)
                break;
            ProcessPendingEvents();
        }
        if (WindowRemote().Connected()) {
            SetConnectLabel(kDisconnectLabel);
            const std::string &start = directory.empty() ? currentProfile.remoteDir : directory;
            if (!start.empty())
                WindowRemote().ChangeDirectory(start);
            if (commandId == kCmdConnect)
                ShowRemote();
            // After the first listing, whose replies would push it out of the status line.
            ShowSessionSecurity();
        }
    }
}

namespace {

// A server that has gone away ends the session, so the window offers to
// connect again instead of a connection that is no longer there.
void NoticeLostConnection()
{
    Session &s = windowSession;
    if (s.commandDepth > 0 || Busy() || closeGuard)
        return;
    if (!WindowRemote().EndedByServer())
        return;
    lostDirectory = windowSession.remoteDir;
    sessionLost = true;
    CloseRemoteSession();
    // Last, so that the status line says it, not the QUIT that closed the socket.
    LogMessage(kConnectionLost);
}

// The popup menu's commands that go to the server.
bool IsRemoteMenuCommand(int id)
{
    constexpr int kRemoteMenuCommands[] = {cmd::kMenuHelp,  cmd::kMenuSyst,  cmd::kMenuList,
                                           cmd::kMenuNlst,  cmd::kMenuPwd,   cmd::kMenuCwd,
                                           cmd::kMenuSite,  cmd::kMakeRemoteDirPrompt,
                                           cmd::kRemoveRemoteDirPrompt,     cmd::kMenuQuote,
                                           cmd::kMenuRetr,  cmd::kMenuStor};
    return std::find(std::begin(kRemoteMenuCommands), std::end(kRemoteMenuCommands), id) !=
           std::end(kRemoteMenuCommands);
}

// The commands that need the session: after the server ended it, the first
// of them offers to log on again.
bool NeedsSession(const Message &m)
{
    switch (m.id) {
    case cmd::kRemoteChangeDir:
    case cmd::kRemoteMakeDir:
    case cmd::kRemoteRemoveDir:
    case cmd::kSend:
    case cmd::kReceive:
    case cmd::kRemoteView:
    case cmd::kRemoteExec:
    case cmd::kRemoteRefresh:
    case cmd::kRemoteDelete:
    case cmd::kRemoteRename: return true;
    // Only a double click on a remote list asks something of the server; selecting an entry or
    // moving the focus must not raise the question.
    case kIdRemoteDirList:
    case kIdRemoteFileList: return m.notification == kNotifyDoubleClicked;
    default: return IsRemoteMenuCommand(m.id);
    }
}

// True when the command may go on: the session is back, or was never lost.
bool OfferToLogOnAgain(const Message &m)
{
    if (!sessionLost || windowSession.connected || m.kind != MessageKind::Command || !NeedsSession(m))
        return true;
    // Cleared before the question opens, so it is asked once for each loss: after No, further
    // remote commands go on without it, and a command arriving while the box is open does not ask
    // again.
    sessionLost = false;
    const std::string text = "The server ended the session with " + currentProfile.host +
                             ".\n\nLink-UP again and go on where you were?";
    if (ShowMessageBox(kWindowLabel, text, MessageButtons::YesNo, MessageIcon::Question, kIdYes) != kIdYes) {
        UpdateButtonStates();
        return false;
    }
    LogOnWithProfile(kCmdConnect, lostDirectory);
    UpdateButtonStates();
    PlaySoundIfOn(windowSession.connected ? EventSound::Connected : EventSound::Error);
    // If the logon failed, the command that started all this is dropped; otherwise it goes on in
    // the directory the user had before.
    return windowSession.connected != 0;
}

// Alt+X sits beside Alt+C, and QUiT and the close box are one slip away:
// a transfer is not thrown away without a question. Yes ends it as FuckiT
// does, so that the worker discards what arrived and the old file stays.
bool QuitConfirmed()
{
    static bool asking = false;
    if (!Busy() && !WindowQueueRunning())
        return true;
    if (asking)
        return false; // a second quit while the question is open is the same one
    asking = true;
    const bool yes = ShowMessageBox(kWindowLabel, kQuitDuringTransfer, MessageButtons::YesNo, MessageIcon::Question,
                                    kIdNo) == kIdYes;
    asking = false;
    if (yes && Busy())
        CancelCommand();
    if (yes)
        EndWindowQueue(kWorkerStopMs);
    return yes;
}

// True means the command is dealt with, even if it was ignored because a transfer is busy. False
// leaves it to the main window, and closing depends on that: the close and exit commands return
// false once the user has agreed.
bool DispatchMainCommand(WindowHandle window, const Message &m)
{
    const int id = m.id;
    Session &s = windowSession;
    if (m.kind == MessageKind::SysCommand) {
        if (id == kCmdAbout) {
            ShowAboutBox(window);
            return true;
        }
        return false;
    }
    const bool busy = Busy();
    // A transfer on the worker owns the control connection: a command sent
    // meanwhile would take the replies it waits for.
    if (IsRemoteMenuCommand(id)) {
        if (!busy)
            MenuRemoteCommand(id);
        return true;
    }
    switch (id) {
    case cmd::kProfileOnly: ShowProfileDialog(window); return true;
    case kIdLocalDirList:
    case kIdLocalFileList:
    case kIdRemoteDirList:
    case kIdRemoteFileList: ListNotification(m); return true;
    case cmd::kLocalChangeDir: ReadLocalMask(false); ChangeDirectory(FileSide::Local); return true;
    case cmd::kRemoteChangeDir:
        if (!busy) {
            ReadRemoteMask();
            ChangeDirectory(FileSide::Remote);
            ArrowCursor();
        }
        return true;
    case cmd::kLocalMakeDir: MakeDirectory(FileSide::Local); return true;
    case cmd::kRemoteMakeDir: if (!busy) MakeDirectory(FileSide::Remote); return true;
    case cmd::kLocalRemoveDir: RemoveDirectory(FileSide::Local); return true;
    case cmd::kRemoteRemoveDir: if (!busy) RemoveDirectory(FileSide::Remote); return true;
    // The accelerator notification marks a command that came from a key, for which held Ctrl or
    // Shift must not count.
    case cmd::kSend: StartTransfer(TransferDirection::Send, m.notification == kNotifyAccelerator); return true;
    case cmd::kReceive: StartTransfer(TransferDirection::Receive, m.notification == kNotifyAccelerator); return true;
    case cmd::kLocalView: ViewOrExecute(FileSide::Local, true); return true;
    case cmd::kRemoteView: if (!busy) ViewOrExecute(FileSide::Remote, true); return true;
    case cmd::kLocalExec: ViewOrExecute(FileSide::Local, false); return true;
    case cmd::kRemoteExec: if (!busy) ViewOrExecute(FileSide::Remote, false); return true;
    case cmd::kLocalRefresh: ReadLocalMask(false); RefreshSide(FileSide::Local); return true;
    case cmd::kRemoteRefresh:
        if (!busy) {
            ReadRemoteMask();
            RefreshSide(FileSide::Remote);
            ArrowCursor();
        }
        return true;
    case cmd::kLocalDelete: DeleteFiles(FileSide::Local); return true;
    case cmd::kRemoteDelete: if (!busy) DeleteFiles(FileSide::Remote); return true;
    case cmd::kLocalRename: RenameFile(FileSide::Local); return true;
    case cmd::kRemoteRename: if (!busy) RenameFile(FileSide::Remote); return true;
    case cmd::kLocalDirInfo: ShowDirectoryInfo(windowSession, window, FileSide::Local); return true;
    case cmd::kRemoteDirInfo: ShowDirectoryInfo(windowSession, window, FileSide::Remote); return true;
    case kIdLocalDirHistory:
        if (m.notification == kNotifySelectionChanged || m.notification == kNotifyDoubleClicked)
            ChooseLocalHistory();
        return true;
    case kIdRemoteDirHistory:
        if (m.notification == kNotifySelectionChanged || m.notification == kNotifyDoubleClicked)
            ChooseRemoteHistory();
        return true;
    case cmd::kMenuConnect:
    case kCmdConnect: ConnectCommand(id); return true;
    case cmd::kMenuDisconnect:
        // With a command still running, code further up the call stack is waiting on the session,
        // so it is aborted and told so through the cancelled flag. Otherwise an ordinary
        // disconnect will do.
        if (s.commandDepth > 0)
            AbortSession(id);
        else
            Disconnect();
        return true;
    case cmd::kMenuAbout:
    case kCmdAbout: ShowAboutBox(window); return true;
    case kCmdClose:
    case kCmdExit:
        if (!QuitConfirmed())
            return true; // the window stays, and so does the transfer
        if (s.commandDepth > 0)
            AbortSession(id);
        return false; // the main window closes itself
    case cmd::kAbortIfBusy:
        if (s.commandDepth > 0)
            AbortSession(id);
        return true;
    case cmd::kMenuAssociate:
        ShowAssociationsDialog(window);
        return true;
    case cmd::kAscii:
    case cmd::kAsciiButton:
        // Choosing a type by hand also ends the automatic choice. The auto command only flips its
        // own setting and leaves the type as it was.
        programSettings.transferMode = 'A';
        programSettings.autoMode = false;
        UpdateModeControls();
        return true;
    case cmd::kBinary:
    case cmd::kBinaryButton:
        programSettings.transferMode = 'I';
        programSettings.autoMode = false;
        UpdateModeControls();
        return true;
    case cmd::kAuto:
    case cmd::kAutoButton:
        programSettings.autoMode = !programSettings.autoMode;
        UpdateModeControls();
        return true;
    case kCmdUpdateModeButtons: UpdateModeControls(); return true;
    case cmd::kOptions:
    case cmd::kMenuOptions: ShowOptions(); return true;
    case cmd::kCancel: CancelCommand(); return true;
    case cmd::kHelp: ShowHelp(0); return true;
    default: return false;
    }
}

} // namespace

namespace {

// Commands running, a prompt of theirs perhaps waiting: the local lists stay
// as the command found them until it is done.
int commandsRunning = 0;

// The local lists follow the disk, unless a transfer or a command works from
// them: the change is then taken up at the next look after them.
void FollowLocalChanges()
{
    if (!mainWindow || Busy() || commandsRunning > 0 || closeGuard)
        return;
    if (LocalDirectoryChanged()) {
        FollowLocalDirectory(mainWindow);
        UpdateButtonStates();
    }
}

} // namespace

bool OnMainCommand(WindowHandle window, const Message &m)
{
    ++commandsRunning;
    // A counter and not a flag, since a prompt serves events and a second command can run inside
    // the first. The destructor lowers it on each way out, the early return included.
    struct Done {
        ~Done() { --commandsRunning; }
    } done;
    // Checked before the command, so that a session already gone leads to the offer and not to a
    // failing command, and again after it, because the server may have gone away while the command
    // ran.
    NoticeLostConnection();
    if (!OfferToLogOnAgain(m))
        return true;
    const bool handled = DispatchMainCommand(window, m);
    NoticeLostConnection();
    return handled;
}

void InstallMainCommands()
{
    mainWindowHooks.command = OnMainCommand;
    mainWindowHooks.showLocalDirectory = [] { ShowLocal(); };
    mainWindowHooks.showRemoteDirectory = [] { ShowRemote(); };
    mainWindowHooks.flushListingCache = [] { FlushListingCache(windowSession); };
    mainWindowHooks.watchConnection = NoticeLostConnection;
    mainWindowHooks.followLocalDirectory = FollowLocalChanges;
    mainWindowHooks.controlProc = TabProc;
    mainWindowHooks.popupMenu = [](::Point screen) {
        if (!mainWindow)
            return;
        // Made anew each time: the session's protocol decides what it offers.
        SetPopupMenu(mainWindow, FtpMenuEntries());
        ShowPopupMenu(mainWindow, screen);
    };
    mainWindowHooks.created = [](WindowHandle window) {
        sessionLost = false; // a window of its own, a session of its own
        SetPopupMenu(window, FtpMenuEntries());
        UpdateModeControls();
        // The listing file is kept, not deleted at once, so that nobody can
        // put a link of theirs under its name in the shared directory.
        creationListingFile = CreateTemporaryFile("DIR");
        windowSession.listingFile = creationListingFile;
        viewFile = CreateTemporaryFile(kViewFilePrefix);
        AcceptDroppedFiles(window, true);
    };
    mainWindowHooks.closing = [](WindowHandle window) {
        AcceptDroppedFiles(window, false);
        // Before the sockets close: the worker holds the control connection
        // until it has ended. One aborted earlier no longer holds the busy
        // flag but may still be ending, and must not outlive the window either.
        StopWorkerAndWait(kWorkerStopMs);
        // The queue's window is the main window's own, and goes first.
        EndWindowQueue(kWorkerStopMs);
        RemoveFile(creationListingFile);
        RemoveFile(viewFile);
        creationListingFile.clear();
        viewFile.clear();
        CloseHelpWindow();
    };
    SetTransferTypeChangedHook([] {
        if (mainWindow)
            PostCommand(mainWindow, kCmdUpdateModeButtons);
    });
    OptionsHooks options;
    options.recreateRemoteFileList = [] { RecreateRemoteFileList(); };
    options.replaceCustomFont = [] { ReplaceCustomFont(); };
    options.reparseRemoteListing = [] {
        if (WindowRemote().Ftp())
            ParseRemoteListing(windowSession, windowSession.listingFile);
        else
            WindowRemote().ShowDirectory(false);
    };
    options.currentRemoteDir = [] { return windowSession.remoteDir; };
    options.showAssociations = [](WindowHandle owner) { ShowAssociationsDialog(owner); };
    options.relayoutMainWindow = [] { RelayoutForNewArrangement(mainWindow); };
    options.mainWindowPlacement = [] { return CurrentMainWindowPlacement(mainWindow); };
    SetRemoteRefreshHook([] {
        Message refresh;
        refresh.kind = MessageKind::Command;
        refresh.id = cmd::kRemoteRefresh;
        if (mainWindow)
            OnMainCommand(mainWindow, refresh);
    });
    SetOptionsHooks(std::move(options));
    SetButtonStatesHook([] { UpdateButtonStates(); });
    InstallDrops();
    SetSessionQueries({[] { return windowSession.commandDepth.load() != 0; }, [] { return windowSession.connected != 0; }});
}
