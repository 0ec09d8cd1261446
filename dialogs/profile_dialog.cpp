// The session profile dialog and its advanced dialog.
#include "dialogs/profile_dialog.h"

#include "dialogs/dialog_support.h"
#include "rules/host_type_codes.h"
#include "config/settings_store.h"
#include "platform/profile_file.h"
#include "platform/text_cut.h"
#include "platform/ui/controls_extra.h"
#include "resources/config_dialogs.h"
#include "resources/dialogs.h"
#include "dialogs/dialog_helpers.h"
#include "resources/help_topics.h"
#include "log/message_log.h"
#include "dialogs/prompts.h"
#include "platform/ui/message_box.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace {

constexpr const char *kAnonymousUser = "anonymous";
constexpr const char *kDialogCaption = "Session Profile";

// Section names the file cannot hold: "]" ends the name, line ends split it.
bool UsableProfileName(std::string_view name)
{
    return name.find_first_of("]\r\n") == std::string_view::npos && !EqualNoCase(name, kConfigSection);
}

// What the host field holds: "host", "host:port", "[v6]:port", "[v6]", or a
// bare IPv6 literal ("::1", "fe80::1%eth0"), whose colons name no port. The
// host is kept without brackets, as profiles keep it and the command line's
// URLs give it. An empty port (a ":" with nothing after it) is none.
struct HostFieldParts {
    std::string host;
    std::optional<std::string> port;
    std::string error; // empty when the text could be taken apart
};

HostFieldParts SplitHostField(std::string_view text)
{
    HostFieldParts parts;
    const std::string trimmed = TrimBlanks(text);
    std::string_view field = trimmed;
    std::string_view rest;
    if (!field.empty() && field.front() == '[') {
        const size_t close = field.find(']');
        if (close == std::string_view::npos) {
            parts.error = "there is no \"]\" after the IPv6 address";
            return parts;
        }
        parts.host = std::string(field.substr(1, close - 1));
        if (parts.host.find(':') == std::string::npos) {
            parts.error = "only an IPv6 address is written in brackets";
            return parts;
        }
        rest = field.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            parts.error = "only \":port\" may follow \"]\"";
            return parts;
        }
    } else if (std::count(field.begin(), field.end(), ':') == 1) {
        const size_t colon = field.find(':');
        parts.host = std::string(field.substr(0, colon));
        rest = field.substr(colon);
        if (parts.host.empty()) {
            parts.error = "there is no host name before the port";
            return parts;
        }
    } else {
        parts.host = trimmed;
    }
    if (rest.size() > 1)
        parts.port = std::string(rest.substr(1));
    return parts;
}

// A TCP port: digits only, 1 to 65535.
std::optional<uint32_t> PortNumber(std::string_view text) { return WholeNumberIn(text, 1, 65535); }

std::string IniText(std::string_view section, const char *key, size_t maxChars)
{
    return ReadProfileString(programSettings.iniPath, section, key, "", maxChars + 1);
}

constexpr const char *kUnsavedMark = " (not saved)";

bool StoredProfile(std::string_view name)
{
    return !name.empty() && !IniText(name, inikey::Host, kProfileTextMax).empty();
}

// Profiles logged on with this run that were never saved: the dialog keeps
// offering them, with what the user typed, until the program ends. Neither
// they nor their passwords go anywhere but this list unless the user saves.
std::vector<SessionProfile> unsavedProfiles;
constexpr size_t kUnsavedProfilesMax = 32; // beyond it the oldest goes

std::vector<SessionProfile>::iterator FindUnsaved(std::string_view name)
{
    return std::find_if(unsavedProfiles.begin(), unsavedProfiles.end(),
                        [name](const SessionProfile &p) { return EqualNoCase(p.name, name); });
}

// A profile the file holds is the file's: an unsaved copy of that name
// would show values the file does not have.
const SessionProfile *UnsavedProfile(std::string_view name)
{
    if (name.empty() || StoredProfile(name))
        return nullptr;
    const auto found = FindUnsaved(name);
    return found == unsavedProfiles.end() ? nullptr : &*found;
}

// The unsaved profile as the dialog shows it. "Trust always" during its
// session pinned the certificate in a section of its name, the one thing of
// it the file may hold: the pin counts from then on.
void TakeUnsaved(SessionProfile &p, const SessionProfile &unsaved)
{
    p = unsaved;
    SessionProfile pinned;
    LoadProfileSecurity(p.name, pinned);
    if (!pinned.certificatePin.empty())
        p.certificatePin = pinned.certificatePin;
}

void ForgetUnsaved(std::string_view name)
{
    if (const auto found = FindUnsaved(name); found != unsavedProfiles.end())
        unsavedProfiles.erase(found);
}

void RememberUnsaved(const SessionProfile &p)
{
    if (p.name.empty() || StoredProfile(p.name))
        return;
    if (const auto found = FindUnsaved(p.name); found != unsavedProfiles.end()) {
        *found = p;
        return;
    }
    if (unsavedProfiles.size() >= kUnsavedProfilesMax)
        unsavedProfiles.erase(unsavedProfiles.begin());
    unsavedProfiles.push_back(p);
}

bool Listed(WindowHandle list, std::string_view name)
{
    for (int i = 0; i < GetItemCount(list); ++i)
        if (EqualNoCase(GetItemText(list, i), name))
            return true;
    return false;
}

// Adding may select another row; the field keeps showing what it showed.
void AddToList(WindowHandle list, const std::string &name)
{
    if (Listed(list, name))
        return;
    const std::string shown = GetControlText(list);
    AddItem(list, name);
    SetControlText(list, shown);
}

// The title says when the profile shown lives in this run only.
void ShowUnsavedMark(WindowHandle dialog, std::string_view name)
{
    std::string title = kDialogCaption;
    if (UnsavedProfile(name))
        title.append(": ").append(name).append(kUnsavedMark);
    SetWindowTitle(dialog, title);
}

// Where SaveProfile will put a saved password, asked of the keyring itself:
// the user should know before ticking Save Password that without a keyring
// it lands in the settings file, merely scrambled.
void ShowPasswordPlace(WindowHandle dialog)
{
    SetControlText(GetControl(dialog, hostdlg::kPasswordPlace),
                   PasswordsGoToKeyring() ? "Password kept in the desktop keyring"
                                          : "Password kept in TESSIV.INI, scrambled, not encrypted");
}

void SelectHostType(WindowHandle combo, uint32_t hostType)
{
    SelectItem(combo, FindItemExact(combo, HostTypeName(hostType)));
}

void FillHostTypes(WindowHandle combo)
{
    ClearItems(combo);
    for (size_t i = 0; i < HostTypeNames.size(); ++i) {
        const int at = AddItem(combo, HostTypeNames[i]);
        SetItemData(combo, at, static_cast<int64_t>(kFirstHostType + i));
    }
}

// The entries of the Security list, in TlsMode order, then SFTP.
constexpr const char *kSecurityNames[] = {
    "None (plain FTP)",
    "TLS if the server offers it",
    "TLS required",
    "Implicit TLS (port 990)",
    "SFTP (SSH)",
};
constexpr int64_t kSftpChoice = 4;

void FillSecurity(WindowHandle combo)
{
    ClearItems(combo);
    for (size_t i = 0; i < std::size(kSecurityNames); ++i)
        SetItemData(combo, AddItem(combo, kSecurityNames[i]), static_cast<int64_t>(i));
}

void SelectSecurity(WindowHandle dialog, const SessionProfile &p)
{
    SelectItem(GetControl(dialog, hostdlg::kSecurity),
               p.protocol == ProfileProtocol::Sftp ? static_cast<int>(kSftpChoice) : static_cast<int>(p.tls));
}

// The protocol and TLS mode chosen; an SFTP session has no TLS of FTP's.
void TakeSecurity(WindowHandle dialog, SessionProfile &p)
{
    WindowHandle combo = GetControl(dialog, hostdlg::kSecurity);
    const int row = GetSelectedItem(combo);
    const int64_t choice = row >= 0 ? GetItemData(combo, row) : static_cast<int64_t>(TlsMode::ExplicitRequired);
    p.protocol = choice == kSftpChoice ? ProfileProtocol::Sftp : ProfileProtocol::Ftp;
    p.tls = choice == kSftpChoice ? TlsMode::Plain : static_cast<TlsMode>(choice);
}

// A profile the file does not hold yet is one being made here: it starts
// with TLS required, and passive (active mode fails behind the NAT most
// users sit behind), while a stored profile keeps what it was saved with.
void StartNewProfiles(SessionProfile &p)
{
    if (p.name.empty() || IniText(p.name, inikey::Host, kProfileTextMax).empty()) {
        p.tls = TlsMode::ExplicitRequired;
        p.passive = true;
    }
}

// An anonymous logon gives the e-mail address as password; ask for it while
// none is known, until the user gives one or cancels.
void AskForMailAddress()
{
    while (programSettings.mailAddress.empty()) {
        helpTopic = kHelpMailAddress;
        std::string answer;
        if (!PromptForText(&answer, "Enter your e-mail address:"))
            break;
        programSettings.mailAddress = CutText(answer, kMailAddressMax);
    }
}

void ShowPasswordMasked(WindowHandle dialog, bool masked)
{
    SetEditMasked(GetControl(dialog, hostdlg::kPassword), masked);
}

void ShowComment(WindowHandle dialog, const std::string &name)
{
    ShowTextField(dialog, hostdlg::kComment, IniText(name, inikey::Comment, kProfileTextMax), kProfileTextMax);
}

// The name in the profile field, as a profile name.
std::string ProfileNameField(WindowHandle dialog)
{
    return std::string(CutText(ReadTextField(dialog, hostdlg::kProfileName, kProfileTextMax), kProfileTextMax));
}

void InitHostDialog(WindowHandle dialog)
{
    using namespace hostdlg;
    WindowHandle list = GetControl(dialog, kProfileName);
    LimitControlText(list, kProfileTextMax);
    ListProfiles(list);
    for (const SessionProfile &unsaved : unsavedProfiles)
        if (!StoredProfile(unsaved.name))
            AddToList(list, unsaved.name);
    FillHostTypes(GetControl(dialog, kHostType));
    FillSecurity(GetControl(dialog, kSecurity));
    LimitControlText(GetControl(dialog, kPort), 10);
    LimitControlText(GetControl(dialog, kKeyFile), static_cast<int>(kKeyFileMax));

    workingProfile = currentProfile;
    if (const SessionProfile *unsaved = UnsavedProfile(workingProfile.name)) {
        TakeUnsaved(workingProfile, *unsaved);
    } else {
        LoadProfile(workingProfile);
        StartNewProfiles(workingProfile);
    }
    SessionProfile &p = workingProfile;

    SetControlText(list, p.name);
    ShowTextField(dialog, kHost, p.host, kProfileTextMax);
    ShowNumberField(dialog, kPort, p.port);
    SelectHostType(GetControl(dialog, kHostType), p.hostType);
    SelectSecurity(dialog, p);
    ShowTextField(dialog, kUserId, p.userId, kProfileTextMax);
    ShowTextField(dialog, kAccount, p.account, kProfileTextMax);
    ShowTextField(dialog, kKeyFile, p.keyFile, kKeyFileMax);
    ShowCheck(dialog, kSavePassword, p.savePassword);
    const bool anonymous = EqualNoCase(p.userId, kAnonymousUser);
    ShowCheck(dialog, kAnonymous, anonymous);
    if (anonymous && p.password.empty()) {
        AskForMailAddress();
        p.password = CutText(programSettings.mailAddress, kProfileTextMax);
    }
    ShowPasswordMasked(dialog, !anonymous);
    ShowTextField(dialog, kPassword, p.password, kProfileTextMax);
    ShowTextField(dialog, kRemoteDir, p.remoteDir, kDirectoryTextMax);
    ShowTextField(dialog, kLocalDir, p.localDir, kDirectoryTextMax);
    ShowCheck(dialog, kAutoSave, programSettings.autoSaveProfiles);
    ShowComment(dialog, p.name);
    ShowPasswordPlace(dialog);
    ShowUnsavedMark(dialog, p.name);
    CenterDialog(dialog);
}

// The profile list's name changed: show that profile when it has a host.
void FollowProfileName(WindowHandle dialog, std::string name)
{
    workingProfile.name = std::move(name);
    if (StoredProfile(workingProfile.name) || UnsavedProfile(workingProfile.name))
        ShowProfile(dialog, workingProfile);
    else
        ShowUnsavedMark(dialog, workingProfile.name);
}

void ClickAnonymous(WindowHandle dialog)
{
    using namespace hostdlg;
    if (IsChecked(dialog, kAnonymous)) {
        SetControlText(GetControl(dialog, kUserId), kAnonymousUser);
        AskForMailAddress();
        SetControlText(GetControl(dialog, kPassword), CutText(programSettings.mailAddress, kProfileTextMax));
        workingProfile.account.clear();
        SetControlText(GetControl(dialog, kAccount), "");
        ShowPasswordMasked(dialog, false);
    } else {
        ShowPasswordMasked(dialog, true);
    }
    SetFocus(GetControl(dialog, kAnonymous));
}

void ClickNew(WindowHandle dialog)
{
    workingProfile.name.clear();
    ShowProfile(dialog, workingProfile);
    SetControlText(GetControl(dialog, hostdlg::kProfileName), "");
    SetFocus(GetControl(dialog, hostdlg::kProfileName));
}

void ClickDelete(WindowHandle dialog)
{
    WindowHandle list = GetControl(dialog, hostdlg::kProfileName);
    const std::string name = TrimBlanks(ProfileNameField(dialog));
    // "_config_" holds the program's settings, not a profile.
    if (!name.empty() && !EqualNoCase(name, kConfigSection)) {
        // The password and a pinned certificate go with the profile, and
        // neither can be had back: only a Yes deletes.
        const bool unsaved = UnsavedProfile(name) != nullptr;
        const std::string question =
            unsaved ? "Delete the profile " + name + kUnsavedMark + "?"
                    : "Delete the profile " + name + ", with its saved password and pinned certificate?";
        if (ShowMessageBox(kDialogCaption, question, MessageButtons::YesNo, MessageIcon::Question, kIdNo) != kIdYes) {
            SetFocus(list);
            return;
        }
        if (!unsaved)
            DeleteProfile(name);
        ForgetUnsaved(name);
        int removed = -1;
        for (int i = 0; i < GetItemCount(list); ++i)
            if (EqualNoCase(GetItemText(list, i), name)) {
                removed = i;
                break;
            }
        if (removed >= 0)
            RemoveItem(list, removed);
        const int next = (removed >= 0 && removed < GetItemCount(list)) ? removed : 0;
        SelectItem(list, next);
    }
    workingProfile.name = ProfileNameField(dialog);
    ShowProfile(dialog, workingProfile);
    SetFocus(list);
}

// The host field and the port beside it, into host and port: a port typed
// after the host moves into the port field. False, after telling the user
// which field is wrong, when either cannot be taken.
bool TakeHostAndPort(WindowHandle dialog, std::string &host, uint32_t &port)
{
    using namespace hostdlg;
    const HostFieldParts parts = SplitHostField(ReadTextField(dialog, kHost, kProfileTextMax));
    if (!parts.error.empty()) {
        RefuseField(dialog, kHost, kDialogCaption, "Host Name: " + parts.error + ".");
        return false;
    }
    if (parts.port) {
        const std::optional<uint32_t> typed = PortNumber(*parts.port);
        if (!typed) {
            RefuseField(dialog, kHost, kDialogCaption,
                        "Host Name: the port \"" + *parts.port + "\" is not a number from 1 to 65535.");
            return false;
        }
        ShowNumberField(dialog, kPort, *typed);
    }
    ShowTextField(dialog, kHost, parts.host, kProfileTextMax);
    const std::string portText = TrimBlanks(ReadTextField(dialog, kPort, 16));
    port = kDefaultPort; // an empty field is the usual port
    if (!portText.empty()) {
        const std::optional<uint32_t> number = PortNumber(portText);
        if (!number) {
            RefuseField(dialog, kPort, kDialogCaption, "Port: \"" + portText + "\" is not a number from 1 to 65535.");
            return false;
        }
        port = *number;
    }
    host = parts.host;
    return true;
}

// What Save and OK share: the fields into the working profile; false, with
// the profile untouched, when the host or port cannot be taken.
bool TakeFields(WindowHandle dialog)
{
    using namespace hostdlg;
    SessionProfile &p = workingProfile;
    std::string host;
    uint32_t port = kDefaultPort;
    if (!TakeHostAndPort(dialog, host, port))
        return false;
    programSettings.autoSaveProfiles = IsChecked(dialog, kAutoSave);
    p.host = std::move(host);
    p.port = port;
    p.name = TrimBlanks(ProfileNameField(dialog));
    if (p.name.empty())
        p.name = TrimBlanks(p.host);
    p.userId = ReadTextField(dialog, kUserId, kProfileTextMax);
    p.password = ReadTextField(dialog, kPassword, kProfileTextMax);
    p.account = ReadTextField(dialog, kAccount, kProfileTextMax);
    p.savePassword = IsChecked(dialog, kSavePassword);
    WindowHandle types = GetControl(dialog, kHostType);
    const int row = GetSelectedItem(types);
    p.hostType = row >= 0 ? static_cast<uint32_t>(GetItemData(types, row)) : kHostAutoDetect;
    TakeSecurity(dialog, p);
    p.keyFile = ReadTextField(dialog, kKeyFile, kKeyFileMax);
    p.remoteDir = ReadTextField(dialog, kRemoteDir, kDirectoryTextMax);
    p.localDir = ReadTextField(dialog, kLocalDir, kDirectoryTextMax);
    return true;
}

// SaveProfile and the comment; false when nothing could be stored.
bool StoreWorkingProfile(WindowHandle dialog)
{
    const SessionProfile &p = workingProfile;
    if (p.name.empty())
        return false;
    if (!UsableProfileName(p.name)) {
        LogFormatted("A profile cannot be named %s", p.name.c_str());
        return false;
    }
    if (!BeginSettingsWrite(p.name, inikey::Host, p.host))
        return false;
    SaveProfile(p);
    const std::string comment = ReadTextField(dialog, hostdlg::kComment, kProfileTextMax);
    if (comment.empty())
        DeleteProfileKey(programSettings.iniPath, p.name, inikey::Comment);
    else
        WriteProfileString(programSettings.iniPath, p.name, inikey::Comment, comment);
    return true;
}

void ClickSave(WindowHandle dialog)
{
    if (!TakeFields(dialog))
        return;
    WindowHandle list = GetControl(dialog, hostdlg::kProfileName);
    if (StoreWorkingProfile(dialog)) {
        ForgetUnsaved(workingProfile.name);
        AddToList(list, workingProfile.name);
        ShowUnsavedMark(dialog, workingProfile.name);
        ShowPasswordPlace(dialog); // the keyring may have failed the save
    }
    SetFocus(list);
}

// A profile logged on with but not saved stays at hand for the rest of the
// run: the next Link-UP finds it as it was typed.
void ClickOk(WindowHandle dialog)
{
    if (!TakeFields(dialog))
        return;
    if (programSettings.autoSaveProfiles && StoreWorkingProfile(dialog))
        ForgetUnsaved(workingProfile.name);
    else
        RememberUnsaved(workingProfile);
    EndDialog(dialog, 1);
}

// The advanced dialog sees the port as typed; through the firewall the
// profile's port becomes the firewall's, and the field shows it.
void ShowAdvanced(WindowHandle dialog)
{
    const DialogTemplate *advanced = FindDialogTemplate("DLG_ADV_CONNECT");
    if (!advanced)
        return;
    const std::string portText = TrimBlanks(ReadTextField(dialog, hostdlg::kPort, 16));
    if (const std::optional<uint32_t> port = PortNumber(portText))
        workingProfile.port = *port;
    if (RunDialog(*advanced, dialog, AdvancedProfileMsgProc) == 1)
        ShowNumberField(dialog, hostdlg::kPort, workingProfile.port);
}

// ---- DLG_ADV_CONNECT ----

void EnableFirewallGroup(WindowHandle dialog)
{
    using namespace advdlg;
    const bool on = IsChecked(dialog, kUseFirewall);
    for (int id : {kFirewallHost, kFirewallUser, kFirewallPassword, kFirewallPort})
        EnableControl(GetControl(dialog, id), on);
    for (int id = kSiteHostname; id <= kProxyOpen; ++id)
        EnableControl(GetControl(dialog, id), on);
}

void InitAdvancedDialog(WindowHandle dialog)
{
    using namespace advdlg;
    SessionProfile &p = workingProfile;
    ShowNumberField(dialog, kRetries, p.retries);
    ShowNumberField(dialog, kTimeout, p.timeout);
    ShowCheck(dialog, kPassive, p.passive);
    ShowTextField(dialog, kLocalMask, p.localMask, kMaskTextMax);
    ShowTextField(dialog, kRemoteMask, p.remoteMask, kMaskTextMax);
    ShowTextField(dialog, kInitCommand, p.initCommand, kProfileTextMax);
    ShowCheck(dialog, kUseFirewall, p.useFirewall);
    for (int id : {kRetries, kTimeout, kFirewallPort})
        LimitControlText(GetControl(dialog, id), 10);

    FirewallSettings &f = firewallSettings;
    const std::string host = IniText(kFirewallSection, inikey::Host, kProfileTextMax);
    if (!host.empty()) {
        f.host = host;
        f.userId = IniText(kFirewallSection, inikey::UserId, kProfileTextMax);
        const std::string stored = IniText(kFirewallSection, inikey::Password, kStoredPasswordMax);
        f.password = stored.empty() ? std::string() : std::string(CutText(DecodePassword(f.userId, stored), kProfileTextMax));
        ShowCheck(dialog, kSavePassword, !stored.empty());
        const uint32_t fallback = p.port < 10 ? kDefaultPort : p.port;
        const int32_t port = ReadProfileInt(programSettings.iniPath, kFirewallSection, inikey::Port,
                                            static_cast<int32_t>(fallback));
        ShowNumberField(dialog, kFirewallPort, static_cast<uint32_t>(port));
    }
    ShowTextField(dialog, kFirewallHost, f.host, kProfileTextMax);
    ShowTextField(dialog, kFirewallUser, f.userId, kProfileTextMax);
    ShowTextField(dialog, kFirewallPassword, f.password, kProfileTextMax);
    const int32_t kind = ReadProfileInt(programSettings.iniPath, kFirewallSection, inikey::FirewallType,
                                        static_cast<int32_t>(FirewallKind::UserAfterLogon));
    CheckRadioButton(dialog, kSiteHostname, kProxyOpen, kSiteHostname + kind);
    CenterDialog(dialog);
    EnableFirewallGroup(dialog);
}

void ClickAdvancedOk(WindowHandle dialog)
{
    using namespace advdlg;
    SessionProfile &p = workingProfile;
    p.retries = std::min<uint32_t>(ReadNumberField(dialog, kRetries), 20);
    p.timeout = ReadNumberField(dialog, kTimeout);
    if (p.timeout == 0)
        p.timeout = kDefaultTimeout;
    p.initCommand = ReadTextField(dialog, kInitCommand, kProfileTextMax);
    p.localMask = ReadTextField(dialog, kLocalMask, kMaskTextMax);
    p.remoteMask = ReadTextField(dialog, kRemoteMask, kMaskTextMax);
    p.passive = IsChecked(dialog, kPassive);
    p.useFirewall = IsChecked(dialog, kUseFirewall);
    if (p.useFirewall) {
        FirewallSettings &f = firewallSettings;
        f.host = ReadTextField(dialog, kFirewallHost, kProfileTextMax);
        f.userId = ReadTextField(dialog, kFirewallUser, kProfileTextMax);
        f.password = ReadTextField(dialog, kFirewallPassword, kProfileTextMax);
        int kind = 3;
        for (int id = kSiteHostname; id < kProxyOpen; ++id)
            if (IsChecked(dialog, id)) {
                kind = id - kSiteHostname;
                break;
            }
        f.kind = static_cast<FirewallKind>(kind);
        p.firewallKind = f.kind;
        uint32_t port = ReadNumberField(dialog, kFirewallPort);
        if (port < 28 || port > 65535)
            port = kDefaultPort;
        f.port = port;
        p.port = port;
        if (BeginSettingsWrite(kFirewallSection, inikey::Host, f.host))
            SaveFirewallSettings(IsChecked(dialog, kSavePassword));
    }
    EndDialog(dialog, 1);
}

} // namespace

int ShowProfileDialog(WindowHandle owner)
{
    const DialogTemplate *dialog = FindDialogTemplate("DLG_HOST");
    if (!dialog)
        return 0;
    return RunDialog(*dialog, owner, NV_HostMsgProc) == 1 ? 1 : 0;
}

void ListProfiles(WindowHandle list)
{
    ClearItems(list);
    for (const std::string &name : ListProfileSections(programSettings.iniPath))
        if (!name.empty() && !EqualNoCase(name, kConfigSection))
            AddItem(list, name);
}

void ShowProfile(WindowHandle dialog, SessionProfile &p)
{
    using namespace hostdlg;
    if (const SessionProfile *unsaved = UnsavedProfile(p.name)) {
        TakeUnsaved(p, *unsaved);
    } else {
        LoadProfile(p);
        StartNewProfiles(p);
    }
    ShowTextField(dialog, kHost, p.host, kProfileTextMax);
    ShowNumberField(dialog, kPort, p.port);
    SelectSecurity(dialog, p);
    ShowTextField(dialog, kUserId, p.userId, kProfileTextMax);
    ShowCheck(dialog, kSavePassword, p.savePassword);
    const bool anonymous = EqualNoCase(p.userId, kAnonymousUser);
    ShowCheck(dialog, kAnonymous, anonymous);
    ShowPasswordMasked(dialog, !anonymous);
    ShowTextField(dialog, kPassword, p.password, kProfileTextMax);
    ShowTextField(dialog, kAccount, p.account, kProfileTextMax);
    ShowTextField(dialog, kKeyFile, p.keyFile, kKeyFileMax);
    SelectHostType(GetControl(dialog, kHostType), p.hostType);
    ShowTextField(dialog, kLocalDir, p.localDir, kDirectoryTextMax);
    ShowTextField(dialog, kRemoteDir, p.remoteDir, kDirectoryTextMax);
    ShowComment(dialog, p.name);
    ShowUnsavedMark(dialog, p.name);
}

void ForgetUnsavedProfiles() { unsavedProfiles.clear(); }

namespace {

void HostCommand(WindowHandle dialog, const Message &message)
{
    using namespace hostdlg;
    switch (message.id) {
    case kProfileName:
        if (message.notification == kNotifySelectionChanged) {
            WindowHandle list = GetControl(dialog, kProfileName);
            FollowProfileName(dialog, std::string(CutText(GetItemText(list, GetSelectedItem(list)), kProfileTextMax)));
        } else if (message.notification == kNotifyEditChanged || message.notification == kNotifyKillFocus) {
            FollowProfileName(dialog, ProfileNameField(dialog));
        }
        break;
    case kAnonymous: ClickAnonymous(dialog); break;
    case kNew: ClickNew(dialog); break;
    case kDelete: ClickDelete(dialog); break;
    case kSave: ClickSave(dialog); break;
    case kIdOkButton: ClickOk(dialog); break;
    case kIdCancelButton:
        workingProfile = currentProfile;
        EndDialog(dialog, 0);
        break;
    case kAdvanced: ShowAdvanced(dialog); break;
    default: break;
    }
}

void AdvancedCommand(WindowHandle dialog, const Message &message)
{
    using namespace advdlg;
    switch (message.id) {
    case kUseFirewall: EnableFirewallGroup(dialog); break;
    case kIdOkButton: ClickAdvancedOk(dialog); break;
    case kIdCancelButton: EndDialog(dialog, 0); break;
    default: break;
    }
}

} // namespace

intptr_t NV_HostMsgProc(WindowHandle dialog, const Message &message)
{
    return AnswerDialog(dialog, message, {kHelpSessionProfile, InitHostDialog, HostCommand});
}

intptr_t AdvancedProfileMsgProc(WindowHandle dialog, const Message &message)
{
    // F1 opens the profile topic, the Help button the advanced one.
    return AnswerDialog(dialog, message, {kHelpSessionProfile, InitAdvancedDialog, AdvancedCommand, kHelpAdvancedProfile});
}
