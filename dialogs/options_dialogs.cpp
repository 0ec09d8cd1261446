// The options dialog and the program options, session options and extension
// list dialogs it opens; the custom font chooser.
#include "dialogs/options_dialogs.h"

#include "dialogs/dialog_support.h"
#include "rules/host_type_codes.h"
#include "config/option_keys.h"
#include "config/settings_store.h"
#include "platform/profile_file.h"
#include "platform/system_dirs.h"
#include "platform/text_cut.h"
#include "platform/ui/controls_extra.h"
#include "resources/config_dialogs.h"
#include "resources/dialogs.h"
#include "dialogs/dialog_helpers.h"
#include "resources/help_topics.h"
#include "log/message_log.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

OptionsHooks hooks;

constexpr size_t kViewerFieldMax = 69;
constexpr size_t kLocalDirMax = 143;
constexpr size_t kExtensionMax = 9; // also the chunk the list file is read in
constexpr const char *kDefaultExtension = ".TXT";
constexpr int kBusyCursorPeriod = 250; // ms

int RunNamed(const char *name, WindowHandle owner, WindowProc proc)
{
    const DialogTemplate *dialog = FindDialogTemplate(name);
    return dialog ? static_cast<int>(RunDialog(*dialog, owner, proc)) : 0;
}

void StartBusyCursor(WindowHandle dialog)
{
    FollowBusyState(dialog);
    SetTimer(dialog, kBusyCursorTimer, kBusyCursorPeriod);
}

int CheckedRadio(WindowHandle dialog, int first, int last)
{
    for (int id = first; id <= last; ++id)
        if (IsChecked(dialog, id))
            return id;
    return -1;
}

// ---- DLG_OPTIONS ----

void SaveDirectoryNames()
{
    if (!SessionConnected())
        return;
    const std::string &section = currentProfile.name;
    if (section.empty()) {
        LogMessage("No profile is in use: the directories are not stored");
        return;
    }
    const std::string remote = hooks.currentRemoteDir ? hooks.currentRemoteDir() : std::string();
    const std::string local(CutText(CurrentDirectory(), kLocalDirMax));
    if (BeginSettingsWrite(section, inikey::RemoteDir, remote))
        WriteProfileString(programSettings.iniPath, section, inikey::LocalDir, local);
}

WindowPlacement MainWindowPlacement()
{
    if (hooks.mainWindowPlacement)
        return hooks.mainWindowPlacement();
    WindowPlacement placement = programSettings.windowPlacement;
    if (mainWindow) {
        const Rect r = GetWindowRect(mainWindow);
        placement.left = r.x;
        placement.top = r.y;
        placement.width = r.width;
        placement.height = r.height;
        placement.maximized = IsMaximized(mainWindow);
    }
    return placement;
}

void SaveWindowLocation()
{
    if (!hooks.mainWindowPlacement && !mainWindow)
        return;
    const WindowPlacement w = MainWindowPlacement();
    if (w.maximized) {
        BeginSettingsWrite(kConfigSection, inikey::Maximize, "1");
        return;
    }
    char location[80];
    std::snprintf(location, sizeof location, "%u,%u,%u,%u,%u,%u", static_cast<unsigned>(w.left),
                  static_cast<unsigned>(w.top), static_cast<unsigned>(w.width), static_cast<unsigned>(w.height),
                  static_cast<unsigned>(w.splitX), static_cast<unsigned>(w.splitY));
    if (BeginSettingsWrite(kConfigSection, inikey::Location, location))
        WriteConfigString(inikey::Maximize, std::nullopt);
}

// ---- DLG_PROG_OPTIONS ----

void InitProgramOptions(WindowHandle dialog)
{
    using namespace progdlg;
    const ProgramSettings &s = programSettings;
    ShowCheck(dialog, kAlternateLayout, s.alternateLayout);
    ShowCheck(dialog, kButtonsOnTop, s.buttonsOnTop);
    ShowCheck(dialog, kFullDirInfo, s.fullDirInfo);
    ShowCheck(dialog, kAutoSave, s.autoSaveProfiles);
    ShowCheck(dialog, kVerifyDeletes, s.verifyDeletes);
    ShowCheck(dialog, kConnectOnStartup, s.connectOnStartup);
    ShowCheck(dialog, kDebugMessages, s.debugMessages);
    CheckRadioButton(dialog, kFontFirst, kCustomFont, kFontFirst + static_cast<int>(std::min<uint32_t>(s.listFont, 99)));
    ShowCheck(dialog, kScaleFonts, s.scaleFonts);
    ShowTextField(dialog, kViewer, CutText(s.viewer, kViewerFieldMax), kViewerFieldMax);
    ShowTextField(dialog, kMailAddress, s.mailAddress, kMailAddressMax);
    ReadConfigOptions(OptionHome::ProgramWideLater);
    ShowCheck(dialog, kLogTransfers, s.logTransfers);
    ShowCheck(dialog, kResumeTransfers, s.resumeTransfers);
    ShowCheck(dialog, kKeepRemoteTimes, s.keepRemoteTimes);
    ShowCheck(dialog, kKeepSentTimes, s.keepSentTimes);
    ShowTextField(dialog, kLogFile, s.transferLogFile, kLogFileNameMax);
    CheckRadioButton(dialog, kDoubleClickFirst, kDoubleClickLast,
                     kDoubleClickFirst + static_cast<int>(std::min<uint32_t>(s.doubleClickAction, 99)));
    CheckRadioButton(dialog, kBitsPerSecond, kBytesPerSecond, kBitsPerSecond + (s.rateInBytes ? 1 : 0));
    ShowNumberField(dialog, kReceiveBytes, s.receiveBlockSize);
    ShowNumberField(dialog, kSendBytes, s.sendBlockSize);
    LimitControlText(GetControl(dialog, kReceiveBytes), 10);
    LimitControlText(GetControl(dialog, kSendBytes), 10);
    ShowNumberField(dialog, kParallelTransfers, s.parallelTransfers);
    LimitControlText(GetControl(dialog, kParallelTransfers), 2);
    StartBusyCursor(dialog);
}

uint32_t BlockSize(WindowHandle dialog, int id)
{
    return std::clamp(ReadNumberField(dialog, id), kMinBlockSize, kMaxBlockSize);
}

// Unlike a block size, a count that is not one is refused rather than
// brought into range: the user may not know that 0 would mean one and 99 ten.
std::optional<unsigned> TakeParallelTransfers(WindowHandle dialog)
{
    using namespace progdlg;
    const std::string text = TrimBlanks(ReadTextField(dialog, kParallelTransfers, 16));
    const std::optional<uint32_t> count = WholeNumberIn(text, kMinParallelTransfers, kMaxParallelTransferSetting);
    if (!count)
        RefuseField(dialog, kParallelTransfers, "Program Options",
                    "Parallel transfers: \"" + text + "\" is not a number from " +
                        std::to_string(kMinParallelTransfers) + " to " + std::to_string(kMaxParallelTransferSetting) +
                        ".");
    return count;
}

// False, with nothing taken, while a field holds what cannot be stored.
bool SaveProgramOptions(WindowHandle dialog)
{
    using namespace progdlg;
    const std::optional<unsigned> parallel = TakeParallelTransfers(dialog);
    if (!parallel)
        return false;
    ProgramSettings &s = programSettings;
    s.alternateLayout = IsChecked(dialog, kAlternateLayout);
    s.buttonsOnTop = IsChecked(dialog, kButtonsOnTop);
    s.fullDirInfo = IsChecked(dialog, kFullDirInfo);
    s.autoSaveProfiles = IsChecked(dialog, kAutoSave);
    s.verifyDeletes = IsChecked(dialog, kVerifyDeletes);
    s.connectOnStartup = IsChecked(dialog, kConnectOnStartup);
    s.debugMessages = IsChecked(dialog, kDebugMessages);
    s.viewer = ReadTextField(dialog, kViewer, kViewerFieldMax);
    s.mailAddress = ReadTextField(dialog, kMailAddress, kMailAddressMax);
    if (const int font = CheckedRadio(dialog, kFontFirst, kCustomFont); font >= 0)
        s.listFont = static_cast<uint32_t>(font - kFontFirst);
    s.scaleFonts = IsChecked(dialog, kScaleFonts);
    s.doubleClickAction = IsChecked(dialog, kDoubleClickFirst) ? 0 : IsChecked(dialog, kDoubleClickFirst + 1) ? 1 : 2;
    s.receiveBlockSize = BlockSize(dialog, kReceiveBytes);
    s.sendBlockSize = BlockSize(dialog, kSendBytes);
    s.logTransfers = IsChecked(dialog, kLogTransfers);
    s.resumeTransfers = IsChecked(dialog, kResumeTransfers);
    s.keepRemoteTimes = IsChecked(dialog, kKeepRemoteTimes);
    s.keepSentTimes = IsChecked(dialog, kKeepSentTimes);
    s.rateInBytes = IsChecked(dialog, kBytesPerSecond);
    s.transferLogFile = ReadTextField(dialog, kLogFile, kLogFileNameMax);
    s.parallelTransfers = *parallel;

    // The first write finds out whether the file takes any.
    bool first = true;
    for (const OptionKey &option : kOptionKeys) {
        if (!WrittenByProgramOptions(option))
            continue;
        if (first) {
            if (!BeginSettingsWrite(kConfigSection, option.key, OptionText(option, s, currentProfile)))
                return true; // kept for this run, as the user was told; nothing to mend here
            first = false;
        } else if (option.value == OptionValue::Text) {
            WriteConfigString(option.key, OptionText(option, s, currentProfile));
        } else {
            WriteIntKey(kConfigSection, option.key, static_cast<uint32_t>(OptionNumber(option, s, currentProfile)));
        }
    }
    return true;
}

// ---- DLG_SES_OPTIONS ----

void InitSessionOptions(WindowHandle dialog)
{
    using namespace sesdlg;
    const ProgramSettings &s = programSettings;
    WindowHandle types = GetControl(dialog, kHostType);
    for (size_t i = 0; i < HostTypeNames.size(); ++i)
        SetItemData(types, AddItem(types, HostTypeNames[i]), static_cast<int64_t>(kFirstHostType + i));
    SelectItem(types, FindItemExact(types, HostTypeName(currentProfile.hostType)));
    ShowCheck(dialog, kSendUnique, s.sendUnique);
    ShowCheck(dialog, kReceiveUnique, s.receiveUnique);
    ShowCheck(dialog, kPassive, currentProfile.passive);
    ShowCheck(dialog, kAutoUpdate, s.autoUpdateRemote);
    ShowCheck(dialog, kShowTransferDialog, s.showTransferDialog);
    ShowCheck(dialog, kPromptForNames, s.promptForNames);
    const int sounds = s.soundsOn && s.useWave ? kSoundsWave : s.soundsOn ? kSoundsBeeps : kSoundsNone;
    CheckRadioButton(dialog, kSoundsNone, kSoundsWave, sounds);
    int mode = s.transferMode == 'A' ? kModeAscii : s.transferMode == 'L' ? kModeL8 : kModeBinary;
    if (s.autoMode)
        mode = kModeAuto;
    CheckRadioButton(dialog, kModeAscii, kModeAuto, mode);
    CheckRadioButton(dialog, kLinksAsDirectories, kLinksAsFiles,
                     s.linksAsDirectories ? kLinksAsDirectories : kLinksAsFiles);
    ShowCheck(dialog, kSortRemote, s.sortRemoteList);
    ShowCheck(dialog, kUseFirewall, currentProfile.useFirewall);
    StartBusyCursor(dialog);
}

// The dialog's choices into the records; "Auto Detect" leaves the letter as it is.
void ReadSessionControls(WindowHandle dialog, ProgramSettings &s, SessionProfile &p)
{
    using namespace sesdlg;
    s.sendUnique = IsChecked(dialog, kSendUnique);
    s.receiveUnique = IsChecked(dialog, kReceiveUnique);
    p.passive = IsChecked(dialog, kPassive);
    s.autoUpdateRemote = IsChecked(dialog, kAutoUpdate);
    s.showTransferDialog = IsChecked(dialog, kShowTransferDialog);
    s.promptForNames = IsChecked(dialog, kPromptForNames);
    s.soundsOn = !IsChecked(dialog, kSoundsNone);
    s.useWave = IsChecked(dialog, kSoundsWave);
    s.autoMode = false;
    if (IsChecked(dialog, kModeAscii))
        s.transferMode = 'A';
    else if (IsChecked(dialog, kModeBinary))
        s.transferMode = 'I';
    else if (IsChecked(dialog, kModeL8))
        s.transferMode = 'L';
    else if (IsChecked(dialog, kModeAuto))
        s.autoMode = true;
    s.sortRemoteList = IsChecked(dialog, kSortRemote);
    s.linksAsDirectories = IsChecked(dialog, kLinksAsDirectories);
    WindowHandle types = GetControl(dialog, kHostType);
    const int row = GetSelectedItem(types);
    p.hostType = row >= 0 ? static_cast<uint32_t>(GetItemData(types, row)) : kHostAutoDetect;
    p.useFirewall = IsChecked(dialog, kUseFirewall);
}

bool SaveSessionOptions(WindowHandle dialog)
{
    ProgramSettings &s = programSettings;
    SessionProfile &p = currentProfile;
    const bool wasSorted = s.sortRemoteList;
    ReadSessionControls(dialog, s, p);

    // The profile's section keeps only what differs from "_config_".
    const std::string &section = p.name;
    bool store = !section.empty();
    if (!store)
        LogMessage("No profile is in use: the session options are kept for this run only");
    else
        store = BeginSettingsWrite(section, inikey::HostType, std::to_string(p.hostType));
    if (store)
        for (const OptionKey &option : kOptionKeys)
            if (WrittenBySessionOptions(option))
                WriteOption(section, option.key, OptionNumber(option, s, p));
    if (s.sortRemoteList != wasSorted && hooks.recreateRemoteFileList)
        hooks.recreateRemoteFileList();
    if (SessionConnected() && hooks.reparseRemoteListing)
        hooks.reparseRemoteListing();
    return true;
}

// The dialog's choices as the program-wide defaults; the running values stay.
void SaveSessionDefaults(WindowHandle dialog)
{
    ProgramSettings s = programSettings;
    SessionProfile p = currentProfile;
    s.transferMode = 'I'; // what "Auto Detect" stores as the default letter
    ReadSessionControls(dialog, s, p);
    bool first = true;
    for (const OptionKey &option : kOptionKeys) {
        if (!WrittenBySessionOptions(option))
            continue;
        const uint32_t value = static_cast<uint32_t>(OptionNumber(option, s, p));
        if (first) {
            if (!BeginSettingsWrite(kConfigSection, option.key, std::to_string(value)))
                return;
            first = false;
        } else {
            WriteIntKey(kConfigSection, option.key, value);
        }
    }
}

// ---- DLG_EXTENSIONS ----

int FindEntryWithPrefix(WindowHandle list, std::string_view prefix)
{
    for (int i = 0; i < GetItemCount(list); ++i)
        if (StartsWithNoCase(GetItemText(list, i), prefix))
            return i;
    return -1;
}

void AddExtension(WindowHandle dialog)
{
    WindowHandle list = GetControl(dialog, extdlg::kList);
    const std::string entry = ReadTextField(dialog, extdlg::kExtension, kExtensionMax);
    if (entry.size() >= 2 && FindEntryWithPrefix(list, entry) < 0)
        AddItem(list, entry);
}

void DeleteExtension(WindowHandle dialog)
{
    WindowHandle list = GetControl(dialog, extdlg::kList);
    const std::string entry = ReadTextField(dialog, extdlg::kExtension, kExtensionMax);
    // An empty field names no entry; every entry would begin with it.
    if (entry.empty())
        return;
    RemoveItem(list, FindEntryWithPrefix(list, entry));
}

void PickExtension(WindowHandle dialog)
{
    WindowHandle list = GetControl(dialog, extdlg::kList);
    const int at = GetSelectedItem(list);
    if (at < 0)
        return;
    SetControlText(GetControl(dialog, extdlg::kExtension), GetItemText(list, at));
    SetFocus(GetControl(dialog, extdlg::kDelete));
}

// ---- the custom font ----

FontDescription CustomFontDescription()
{
    const CustomFont &c = programSettings.customFont;
    return {c.height, c.width, c.weight, c.pitchAndFamily, c.faceName};
}

void StoreCustomFont(const FontDescription &font)
{
    CustomFont &c = programSettings.customFont;
    c.height = font.height;
    c.width = font.width;
    c.weight = font.weight;
    c.pitchAndFamily = font.pitchAndFamily & 0xFF;
    c.faceName = CutText(font.faceName, kFontFaceMax);
    programSettings.listFont = 4;
    if (BeginSettingsWrite(kConfigSection, inikey::FontHeight, std::to_string(static_cast<uint32_t>(c.height)))) {
        WriteIntKey(kConfigSection, inikey::FontWidth, static_cast<uint32_t>(c.width));
        WriteIntKey(kConfigSection, inikey::FontWeight, static_cast<uint32_t>(c.weight));
        WriteIntKey(kConfigSection, inikey::FontPitch, static_cast<uint32_t>(c.pitchAndFamily));
        WriteIntKey(kConfigSection, inikey::Font, 4);
        WriteConfigString(inikey::FontName, c.faceName);
    }
    if (hooks.replaceCustomFont)
        hooks.replaceCustomFont();
}

// ---- the procedures ----

// What tells one options dialog from another: its help topic, its opening,
// what OK stores (none: OK and Cancel both just close with 1; false: the
// dialog stays open, a field refused) and the answers to its own buttons.
struct OptionsDialog {
    int helpTopic;
    void (*open)(WindowHandle dialog);
    bool (*save)(WindowHandle dialog);
    void (*command)(WindowHandle dialog, const Message &message);
};

intptr_t OptionsCase(WindowHandle dialog, const Message &message, const OptionsDialog &options)
{
    if (message.kind == MessageKind::Timer) {
        if (message.id == kBusyCursorTimer)
            FollowBusyState(dialog);
        return 1;
    }
    const auto command = [&](WindowHandle d, const Message &m) {
        switch (m.id) {
        case kIdOkButton:
            if (!options.save || options.save(d))
                EndDialog(d, 1);
            break;
        case kIdCancelButton: EndDialog(d, options.save ? 0 : 1); break;
        default: options.command(d, m); break;
        }
    };
    return AnswerDialog(dialog, message, {options.helpTopic, options.open, command});
}

void OpenOptions(WindowHandle dialog)
{
    EnableControl(GetControl(dialog, optdlg::kSaveDirName), SessionConnected());
    StartBusyCursor(dialog);
}

void OptionsCommand(WindowHandle dialog, const Message &message)
{
    using namespace optdlg;
    switch (message.id) {
    case kProgramOptions: ShowProgramOptions(dialog); break;
    case kSessionOptions: ShowSessionOptions(dialog); break;
    case kExtensions: ShowExtensionsDialog(dialog); break;
    case kAssociations:
        if (hooks.showAssociations)
            hooks.showAssociations(dialog);
        break;
    case kSaveDirName: SaveDirectoryNames(); break;
    case kSaveWindowLocation: SaveWindowLocation(); break;
    default: break;
    }
}

void ProgramOptionsCommand(WindowHandle dialog, const Message &message)
{
    using namespace progdlg;
    if (message.id == kCustomFont && IsChecked(dialog, kCustomFont)) {
        ChooseCustomFont(mainWindow);
        SetFocus(GetControl(dialog, kCustomFont));
    }
}

void SessionOptionsCommand(WindowHandle dialog, const Message &message)
{
    if (message.id == sesdlg::kSaveAsDefault)
        SaveSessionDefaults(dialog);
}

void OpenExtensions(WindowHandle dialog)
{
    LimitControlText(GetControl(dialog, extdlg::kExtension), kExtensionMax);
    LoadExtensionList(GetControl(dialog, extdlg::kList));
    StartBusyCursor(dialog);
}

bool SaveExtensions(WindowHandle dialog)
{
    SaveExtensionList(GetControl(dialog, extdlg::kList));
    return true;
}

void ExtensionsCommand(WindowHandle dialog, const Message &message)
{
    using namespace extdlg;
    switch (message.id) {
    case kAdd: AddExtension(dialog); break;
    case kDelete: DeleteExtension(dialog); break;
    case kList:
        if (message.notification == kNotifySelectionChanged)
            PickExtension(dialog);
        break;
    default: break;
    }
}

} // namespace

void SaveMainWindowLocation() { SaveWindowLocation(); }

void SetOptionsHooks(OptionsHooks newHooks) { hooks = std::move(newHooks); }

int ShowOptionsDialog(WindowHandle owner) { return RunNamed("DLG_OPTIONS", owner, NV_OptionsMsgProc); }

int ShowProgramOptions(WindowHandle owner)
{
    const bool layout = programSettings.alternateLayout, onTop = programSettings.buttonsOnTop;
    const int result = RunNamed("DLG_PROG_OPTIONS", owner, ProgramOptionsMsgProc);
    if (result == 1 && (layout != programSettings.alternateLayout || onTop != programSettings.buttonsOnTop) &&
        hooks.relayoutMainWindow)
        hooks.relayoutMainWindow();
    if (owner)
        if (WindowHandle exit = GetControl(owner, kIdOkButton))
            SetFocus(exit);
    return result;
}

int ShowSessionOptions(WindowHandle owner) { return RunNamed("DLG_SES_OPTIONS", owner, SessionOptionsMsgProc); }

int ShowExtensionsDialog(WindowHandle owner) { return RunNamed("DLG_EXTENSIONS", owner, ExtensionsMsgProc); }

void LoadExtensionList(WindowHandle list)
{
    ClearItems(list);
    std::ifstream in(programSettings.extensionListPath, std::ios::binary);
    if (!in) {
        AddItem(list, kDefaultExtension);
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Read as it always was, nine characters at a time: a longer line gives several entries.
        for (size_t at = 0; at < line.size(); at += kExtensionMax) {
            const std::string chunk = line.substr(at, kExtensionMax);
            if (chunk.size() >= 2)
                AddItem(list, chunk);
        }
    }
}

void SaveExtensionList(WindowHandle list)
{
    std::ofstream out(programSettings.extensionListPath, std::ios::binary | std::ios::trunc);
    if (!out) {
        LogFormatted("Cannot write %s: the extension list is not stored", programSettings.extensionListPath.c_str());
        return;
    }
    for (int i = 0; i < GetItemCount(list); ++i) {
        const std::string entry = GetItemText(list, i);
        if (entry.size() >= 2)
            out << entry << '\n';
    }
    out.flush();
    if (!out)
        LogFormatted("Cannot write %s: the extension list is not stored", programSettings.extensionListPath.c_str());
}

void ChooseCustomFont(WindowHandle owner)
{
    FontDescription font = CustomFontDescription();
    ChooseFontDialog(owner, font, StoreCustomFont);
    StoreCustomFont(font);
}

intptr_t NV_OptionsMsgProc(WindowHandle dialog, const Message &message)
{
    return OptionsCase(dialog, message, {kHelpOptions, OpenOptions, nullptr, OptionsCommand});
}

intptr_t ProgramOptionsMsgProc(WindowHandle dialog, const Message &message)
{
    return OptionsCase(dialog, message, {kHelpProgramOptions, InitProgramOptions, SaveProgramOptions, ProgramOptionsCommand});
}

intptr_t SessionOptionsMsgProc(WindowHandle dialog, const Message &message)
{
    return OptionsCase(dialog, message, {kHelpSessionOptions, InitSessionOptions, SaveSessionOptions, SessionOptionsCommand});
}

intptr_t ExtensionsMsgProc(WindowHandle dialog, const Message &message)
{
    return OptionsCase(dialog, message, {kHelpExtensions, OpenExtensions, SaveExtensions, ExtensionsCommand});
}
