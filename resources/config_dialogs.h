#pragma once
// Templates and control ids of the session profile dialogs and the options
// dialogs: DLG_HOST, DLG_ADV_CONNECT, DLG_OPTIONS, DLG_PROG_OPTIONS,
// DLG_SES_OPTIONS and DLG_EXTENSIONS.
#include "platform/ui/dialog_template.h"

#include <string_view>

// Null when none of these dialogs has that name (FindDialogTemplate asks here too).
const DialogTemplate *FindConfigDialogTemplate(std::string_view name);

// DLG_HOST, "Session Profile".
namespace hostdlg {
inline constexpr int kProfileName = 105; // editable drop-down list, sorted
inline constexpr int kDelete = 102;
inline constexpr int kSave = 101;
inline constexpr int kNew = 103;
inline constexpr int kHost = 106;
inline constexpr int kPort = 117;
inline constexpr int kHostType = 107; // drop-down list, sorted; item data = code
inline constexpr int kSecurity = 114; // drop-down list in TlsMode order, then SFTP; item data = mode, 4 for SFTP
inline constexpr int kUserId = 108;
inline constexpr int kPassword = 109;
inline constexpr int kAccount = 119;
inline constexpr int kKeyFile = 121; // the private key of an SFTP logon
inline constexpr int kRemoteDir = 110;
inline constexpr int kLocalDir = 832;
inline constexpr int kComment = 954;
inline constexpr int kAnonymous = 111;
inline constexpr int kSavePassword = 113;
inline constexpr int kAutoSave = 837;
inline constexpr int kAdvanced = 913;
inline constexpr int kPasswordPlace = 115; // label: where a saved password is kept
} // namespace hostdlg

// DLG_ADV_CONNECT, "Advanced Profile Parameters".
namespace advdlg {
inline constexpr int kRetries = 835;
inline constexpr int kTimeout = 4040;
inline constexpr int kInitCommand = 909;
inline constexpr int kLocalMask = 2408;
inline constexpr int kRemoteMask = 955;
inline constexpr int kPassive = 836;
inline constexpr int kUseFirewall = 120;
inline constexpr int kFirewallHost = 106;
inline constexpr int kFirewallUser = 108;
inline constexpr int kFirewallPassword = 109;
inline constexpr int kFirewallPort = 118;
inline constexpr int kSiteHostname = 901; // to 904, in FirewallKind order
inline constexpr int kProxyOpen = 904;
inline constexpr int kSavePassword = 113;
} // namespace advdlg

// DLG_OPTIONS, "Options".
namespace optdlg {
inline constexpr int kProgramOptions = 915;
inline constexpr int kSessionOptions = 917;
inline constexpr int kExtensions = 129;
inline constexpr int kAssociations = 130;
inline constexpr int kSaveDirName = 911;
inline constexpr int kSaveWindowLocation = 128;
} // namespace optdlg

// DLG_PROG_OPTIONS, "Program Options".
namespace progdlg {
inline constexpr int kAlternateLayout = 907;
inline constexpr int kButtonsOnTop = 912;
inline constexpr int kFullDirInfo = 833;
inline constexpr int kAutoSave = 837;
inline constexpr int kVerifyDeletes = 952;
inline constexpr int kConnectOnStartup = 5120;
inline constexpr int kDebugMessages = 5110;
inline constexpr int kFontFirst = 131; // to 135: listFont 0 to 4
inline constexpr int kCustomFont = 135;
inline constexpr int kScaleFonts = 2403;
inline constexpr int kViewer = 3020;
inline constexpr int kMailAddress = 5250;
inline constexpr int kLogTransfers = 2407;
inline constexpr int kResumeTransfers = 5130;
inline constexpr int kKeepRemoteTimes = 5131;
inline constexpr int kKeepSentTimes = 5132;
inline constexpr int kParallelTransfers = 5133; // 1 to 10
inline constexpr int kLogFile = 2406;
inline constexpr int kDoubleClickFirst = 125; // to 127
inline constexpr int kDoubleClickLast = 127;
inline constexpr int kReceiveBytes = 958;
inline constexpr int kSendBytes = 959;
inline constexpr int kBitsPerSecond = 1851;
inline constexpr int kBytesPerSecond = 1852;
} // namespace progdlg

// DLG_SES_OPTIONS, "Session Options".
namespace sesdlg {
inline constexpr int kHostType = 107;
inline constexpr int kAutoUpdate = 834;
inline constexpr int kShowTransferDialog = 5040;
inline constexpr int kPassive = 836;
inline constexpr int kSortRemote = 908;
inline constexpr int kUseFirewall = 118;
inline constexpr int kSendUnique = 5100;
inline constexpr int kReceiveUnique = 5090;
inline constexpr int kPromptForNames = 5050;
inline constexpr int kSoundsNone = 1860;
inline constexpr int kSoundsBeeps = 1861;
inline constexpr int kSoundsWave = 1862;
inline constexpr int kModeAscii = 1851;
inline constexpr int kModeBinary = 1852;
inline constexpr int kModeL8 = 1853;
inline constexpr int kModeAuto = 1854;
inline constexpr int kLinksAsDirectories = 1856;
inline constexpr int kLinksAsFiles = 1857;
inline constexpr int kSaveAsDefault = 953;
} // namespace sesdlg

// DLG_EXTENSIONS, "Auto Detect Extensions".
namespace extdlg {
inline constexpr int kExtension = 954;
inline constexpr int kList = 955;
inline constexpr int kAdd = 128;
inline constexpr int kDelete = 945;
} // namespace extdlg
