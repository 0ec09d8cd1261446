// Templates of the session profile and options dialogs; rectangles in dialog
// units. Labels are sized for the longest text at the application font with
// room to spare, since a toolkit font is often wider than its average.
#include "resources/config_dialogs.h"

#include "platform/ui/controls_extra.h"
#include "resources/dialogs.h"

#include <array>

namespace {

using namespace ctlstyle;
// Lays out six settings dialogs as constant data and finds one of them by name. Each template
// holds a name, a caption, a size and a list of rows, and a row gives class, control id, text,
// style, then x, y, width and height. FindConfigDialogTemplate walks a table of pointers to the
// templates and hands out the address of the match, which is the only way other files reach them.
// The ids come from the header, so the code that fills and reads a dialog agrees with its layout
// through those constants. Captions and group boxes have id -1 when no code needs to address them.
constexpr ControlClass S = ControlClass::Static;
// One class serves push buttons, check boxes, radio buttons and group boxes. The style column
// alone tells them apart, so a row with the wrong style still compiles but gives another kind of
// control.
constexpr ControlClass B = ControlClass::Button;
// An edit row has no caption of its own. Its label is the static row just before it, and as that
// label has id -1, only its place in the list ties its Alt letter to the field. Keep the two
// together when moving rows.
constexpr ControlClass E = ControlClass::Edit;
// The height of a combo row has to count the dropped list and not just the closed box: the profile
// name is 100 high at y 6, yet the next field starts at y 24. With kDropDown the user can type a
// value of his own; without it he can only pick from the list.
constexpr ControlClass C = ControlClass::ComboBox;
constexpr ControlClass L = ControlClass::ListBox;

// Horizontal scrolling lets a path or host name run past the visible width of its box. Editable
// combo boxes use this style too, since they contain an entry field.
constexpr uint32_t kField = kAutoHScroll | kTabStop;
constexpr uint32_t kCheck = kCheckBox | kTabStop;
// For the second and later choices of a set. Such a row joins the group opened by the nearest
// kFirstRadio above it, so its position in the list decides which buttons it excludes.
constexpr uint32_t kRadio = kRadioButton | kTabStop;
// Opens a new set of choices. In the program options, "bits/sec" follows the Double Click buttons;
// without the group start it would join their set, and choosing a rate would clear the
// double-click choice. The group box drawn around the buttons is only a frame and does not
// separate the sets.
constexpr uint32_t kFirstRadio = kRadioButton | kGroupStart | kTabStop;

// Every control has a letter of its own (Alt and it), the port sits beside
// the host it belongs to, and the line under the password says where a saved
// password goes.
const DialogTemplate hostDialog{
    "DLG_HOST", "Session Profile", 316, 256,
    {
        {S, -1, "&Profile Name:", 0, 7, 8, 62, 9},
        {C, hostdlg::kProfileName, "", kDropDown | kSorted | kField, 72, 6, 170, 100},
        {S, -1, "Host &Name:", 0, 7, 26, 62, 9},
        {E, hostdlg::kHost, "", kField, 72, 24, 104, 12},
        {S, -1, "Po&rt:", 0, 180, 26, 24, 9},
        {E, hostdlg::kPort, "", kField, 206, 24, 36, 12},
        {S, -1, "Host &Type:", 0, 7, 42, 62, 9},
        {C, hostdlg::kHostType, "", kSorted | kTabStop, 72, 40, 170, 120},
        {S, -1, "Securit&y:", 0, 7, 58, 62, 9},
        {C, hostdlg::kSecurity, "", kTabStop, 72, 56, 170, 72},
        {S, -1, "&User ID:", 0, 7, 74, 62, 9},
        {E, hostdlg::kUserId, "", kField, 72, 72, 170, 12},
        {S, -1, "Pass&word:", 0, 7, 90, 62, 9},
        {E, hostdlg::kPassword, "", kPassword | kField, 72, 88, 170, 12},
        {S, -1, "A&ccount:", 0, 7, 106, 62, 9},
        {E, hostdlg::kAccount, "", kField, 72, 104, 170, 12},
        {S, -1, "&Key File:", 0, 7, 122, 62, 9},
        {E, hostdlg::kKeyFile, "", kField, 72, 120, 170, 12},
        {B, hostdlg::kAnonymous, "Anonymous Lo&gin", kCheck, 72, 136, 84, 10},
        {B, hostdlg::kSavePassword, "Sa&ve Password", kCheck, 162, 136, 80, 10},
        {S, hostdlg::kPasswordPlace, "", 0, 72, 149, 170, 18},
        {B, -1, "Initial Directories", kGroupBox, 7, 170, 235, 46},
        {S, -1, "Re&mote Host:", 0, 13, 184, 56, 9},
        {E, hostdlg::kRemoteDir, "", kField, 72, 182, 164, 12},
        {S, -1, "&Local PC:", 0, 13, 200, 56, 9},
        {E, hostdlg::kLocalDir, "", kField, 72, 198, 164, 12},
        {S, -1, "C&omment:", 0, 7, 224, 62, 9},
        {E, hostdlg::kComment, "", kField, 72, 222, 170, 12},
        {B, hostdlg::kAutoSave, "Auto Save Con&fig", kCheck, 72, 240, 100, 10},
        {B, kIdOkButton, "OK", kDefaultButton | kTabStop, 252, 6, 58, 14},
        {B, kIdCancelButton, "Cancel", kTabStop, 252, 23, 58, 14},
        {B, hostdlg::kSave, "&Save", kTabStop, 252, 46, 58, 14},
        {B, hostdlg::kNew, "N&ew", kTabStop, 252, 63, 58, 14},
        {B, hostdlg::kDelete, "&Delete...", kTabStop, 252, 80, 58, 14},
        {B, hostdlg::kAdvanced, "&Advanced...", kTabStop, 252, 103, 58, 14},
        {B, kIdHelpButton, "&Help", kTabStop, 252, 120, 58, 14},
    }};

// The port is the session profile dialog's, beside the host.
const DialogTemplate advancedDialog{
    "DLG_ADV_CONNECT", "Advanced Profile Parameters", 332, 192,
    {
        {S, -1, "Connection Retry", 0, 7, 9, 84, 9},
        {E, advdlg::kRetries, "", kField, 94, 7, 40, 12},
        {S, -1, "Network &Timeout:", 0, 7, 25, 84, 9},
        {E, advdlg::kTimeout, "", kField, 94, 23, 40, 12},
        {B, advdlg::kPassive, "Passive transfers", kCheck, 146, 8, 100, 10},
        {B, advdlg::kUseFirewall, "Use Firewall", kCheck, 146, 24, 100, 10},
        {S, -1, "Initialize Command:", 0, 7, 41, 84, 9},
        {E, advdlg::kInitCommand, "", kField, 94, 39, 166, 12},
        {S, -1, "Local file mask:", 0, 7, 57, 84, 9},
        {E, advdlg::kLocalMask, "", kField, 94, 55, 80, 12},
        {S, -1, "Remote file mask:", 0, 7, 73, 84, 9},
        {E, advdlg::kRemoteMask, "", kField, 94, 71, 80, 12},
        {B, -1, "Firewall Information", kGroupBox, 7, 90, 198, 94},
        {S, -1, "Host &Name:", 0, 13, 104, 52, 9},
        {E, advdlg::kFirewallHost, "", kField, 68, 102, 130, 12},
        {S, -1, "&User ID:", 0, 13, 120, 52, 9},
        {E, advdlg::kFirewallUser, "", kField, 68, 118, 130, 12},
        {S, -1, "&Password:", 0, 13, 136, 52, 9},
        {E, advdlg::kFirewallPassword, "", kPassword | kField, 68, 134, 130, 12},
        {S, -1, "Po&rt:", 0, 13, 152, 52, 9},
        {E, advdlg::kFirewallPort, "", kField, 68, 150, 40, 12},
        {B, advdlg::kSavePassword, "Save Password", kCheck, 68, 168, 90, 10},
        {B, -1, "Firewall Type", kGroupBox, 212, 90, 112, 70},
        {B, advdlg::kSiteHostname, "SITE hostname", kFirstRadio, 218, 102, 102, 10},
        {B, advdlg::kSiteHostname + 1, "USER after logon", kRadio, 218, 116, 102, 10},
        {B, advdlg::kSiteHostname + 2, "USER with no logon", kRadio, 218, 130, 102, 10},
        {B, advdlg::kProxyOpen, "Proxy OPEN ", kRadio, 218, 144, 102, 10},
        {B, kIdOkButton, "OK", kDefaultButton | kTabStop, 268, 6, 56, 14},
        {B, kIdCancelButton, "Cancel", kTabStop, 268, 23, 56, 14},
        {B, kIdHelpButton, "&Help", kTabStop, 268, 40, 56, 14},
    }};

// Buttons only, with no value to enter, so there is no Cancel: Exit carries the OK id and is the
// default button. Rows are 18 units apart, except for a step of 24 from y 62 to y 86, which sets
// the two save commands off from the four buttons that open further dialogs.
const DialogTemplate optionsDialog{
    "DLG_OPTIONS", "Options", 172, 128,
    {
        {B, optdlg::kProgramOptions, "&Program Options...", kTabStop, 8, 8, 96, 14},
        {B, optdlg::kSessionOptions, "&Session Options...", kTabStop, 8, 26, 96, 14},
        {B, optdlg::kExtensions, "&Extensions...", kTabStop, 8, 44, 96, 14},
        {B, optdlg::kAssociations, "&Associations...", kTabStop, 8, 62, 96, 14},
        {B, optdlg::kSaveDirName, "Sa&ve Dir Name", kTabStop, 8, 86, 96, 14},
        {B, optdlg::kSaveWindowLocation, "Save &Win Loc", kTabStop, 8, 104, 96, 14},
        {B, kIdOkButton, "E&xit", kDefaultButton | kTabStop, 114, 8, 50, 14},
        {B, kIdHelpButton, "&Help", kTabStop, 114, 26, 50, 14},
    }};

// The font and double-click ids must stay consecutive, because rows are built by adding to the
// first id: kFontFirst + 3 is 134 and kCustomFont is 135, matching list fonts 3 and 4. A further
// font placed between them would need the custom id moved as well. The button captioned "Save" has
// the OK id.
const DialogTemplate programOptionsDialog{
    "DLG_PROG_OPTIONS", "Program Options", 350, 248,
    {
        {B, progdlg::kAlternateLayout, "Alter&nate Screen Layout", kCheck, 7, 7, 166, 10},
        {B, progdlg::kButtonsOnTop, "Show &Buttons at Top of Screen", kCheck, 7, 19, 166, 10},
        {B, progdlg::kFullDirInfo, "Show Full Directory &Information", kCheck, 7, 31, 166, 10},
        {B, progdlg::kAutoSave, "Auto &Save Host Configurations", kCheck, 7, 43, 166, 10},
        {B, progdlg::kVerifyDeletes, "&Verify Deletions", kCheck, 7, 55, 166, 10},
        {B, progdlg::kConnectOnStartup, "Show &Connect Dialog on Startup", kCheck, 7, 67, 166, 10},
        {B, progdlg::kDebugMessages, "&Debug Messages", kCheck, 7, 79, 166, 10},
        {B, -1, "Listbox &Font", kGroupBox, 180, 4, 100, 88},
        {B, progdlg::kFontFirst, "System Variable", kFirstRadio, 186, 16, 90, 10},
        {B, progdlg::kFontFirst + 1, "System Fixed", kRadio, 186, 28, 90, 10},
        {B, progdlg::kFontFirst + 2, "ANSI Variable", kRadio, 186, 40, 90, 10},
        {B, progdlg::kFontFirst + 3, "ANSI Fixed", kRadio, 186, 52, 90, 10},
        {B, progdlg::kCustomFont, "Custom Font", kRadio, 186, 64, 90, 10},
        {B, progdlg::kScaleFonts, "Scale Fonts", kCheck, 186, 78, 90, 10},
        {S, -1, "&Text Viewer:", 0, 7, 101, 64, 9},
        {E, progdlg::kViewer, "", kField, 74, 99, 206, 12},
        {S, -1, "&E-Mail Address:", 0, 7, 117, 64, 9},
        {E, progdlg::kMailAddress, "", kField, 74, 115, 206, 12},
        {B, progdlg::kLogTransfers, "Enable logging", kCheck, 7, 133, 76, 10},
        {S, -1, "Log filename:", 0, 86, 134, 60, 9},
        {E, progdlg::kLogFile, "", kField, 148, 131, 132, 12},
        {B, -1, "D&ouble Click", kGroupBox, 7, 150, 92, 54},
        {B, progdlg::kDoubleClickFirst, "Transfer", kFirstRadio, 13, 162, 80, 10},
        {B, progdlg::kDoubleClickFirst + 1, "View", kRadio, 13, 175, 80, 10},
        {B, progdlg::kDoubleClickLast, "Nothing", kRadio, 13, 188, 80, 10},
        {B, -1, "Rate Display", kGroupBox, 106, 150, 80, 54},
        {B, progdlg::kBitsPerSecond, "bits/sec", kFirstRadio, 112, 162, 70, 10},
        {B, progdlg::kBytesPerSecond, "Bytes/sec", kRadio, 112, 175, 70, 10},
        {S, -1, "Recv Bytes", 0, 196, 164, 46, 9},
        {E, progdlg::kReceiveBytes, "", kField, 244, 162, 36, 12},
        {S, -1, "Send Bytes", 0, 196, 182, 46, 9},
        {E, progdlg::kSendBytes, "", kField, 244, 180, 36, 12},
        {B, progdlg::kResumeTransfers, "&Resume interrupted transfers", kCheck, 7, 210, 140, 10},
        {B, progdlg::kKeepRemoteTimes, "&Keep remote modification times", kCheck, 150, 210, 190, 10},
        {S, -1, "&Parallel transfers:", 0, 7, 226, 76, 9},
        {E, progdlg::kParallelTransfers, "", kField, 86, 224, 24, 12},
        {B, progdlg::kKeepSentTimes, "Keep &local times on sent files", kCheck, 150, 224, 190, 10},
        {B, kIdOkButton, "Save", kDefaultButton | kTabStop, 290, 6, 52, 14},
        {B, kIdCancelButton, "Cancel", kTabStop, 290, 23, 52, 14},
        {B, kIdHelpButton, "&Help", kTabStop, 290, 40, 52, 14},
    }};

// Ids are unique only within one dialog: 118 is the firewall check box here but the firewall port
// in the advanced profile dialog. The three groups on the right are stacked 4 units apart, with
// Sounds ending at 26 + 52 = 78 and Transfer Mode starting at 82. One more sound, 12 units further
// down, would therefore push both lower groups down, and View Links already ends at 190 of 196, so
// the dialog would have to grow too.
const DialogTemplate sessionOptionsDialog{
    "DLG_SES_OPTIONS", "Session Options", 364, 196,
    {
        {S, -1, "Host &Type:", 0, 7, 9, 46, 9},
        {C, sesdlg::kHostType, "", kDropDown | kSorted | kField, 56, 7, 150, 120},
        {B, sesdlg::kAutoUpdate, "&Auto Update Remote Directories", kCheck, 7, 28, 170, 10},
        {B, sesdlg::kShowTransferDialog, "Sh&ow Transfer Dialog", kCheck, 7, 41, 170, 10},
        {B, sesdlg::kPassive, "&Use PASV Transfer Mode", kCheck, 7, 54, 170, 10},
        {B, sesdlg::kSortRemote, "Sort Remote File &Listbox", kCheck, 7, 67, 170, 10},
        {B, sesdlg::kUseFirewall, "Use &Firewall", kCheck, 7, 80, 170, 10},
        {B, -1, "File Names", kGroupBox, 7, 96, 178, 56},
        {B, sesdlg::kSendUnique, "&Send Unique (host assigns name)", kCheck, 13, 108, 168, 10},
        {B, sesdlg::kReceiveUnique, "&Receive Unique (PC assigns name)", kCheck, 13, 121, 168, 10},
        {B, sesdlg::kPromptForNames, "Prompt for &Destination File Names", kCheck, 13, 134, 168, 10},
        {B, -1, "Sounds", kGroupBox, 192, 26, 86, 52},
        {B, sesdlg::kSoundsNone, "None", kFirstRadio, 198, 38, 76, 10},
        {B, sesdlg::kSoundsBeeps, "Beeps", kRadio, 198, 50, 76, 10},
        {B, sesdlg::kSoundsWave, "Wave", kRadio, 198, 62, 76, 10},
        {B, -1, "Transfer &Mode", kGroupBox, 192, 82, 86, 64},
        {B, sesdlg::kModeAscii, "ASCII", kFirstRadio, 198, 94, 76, 10},
        {B, sesdlg::kModeBinary, "Binary", kRadio, 198, 106, 76, 10},
        {B, sesdlg::kModeL8, "L8", kRadio, 198, 118, 76, 10},
        {B, sesdlg::kModeAuto, "Auto Detect", kRadio, 198, 130, 76, 10},
        {B, -1, "View Links", kGroupBox, 192, 150, 86, 40},
        {B, sesdlg::kLinksAsDirectories, "as directories", kFirstRadio, 198, 162, 76, 10},
        {B, sesdlg::kLinksAsFiles, "as files", kRadio, 198, 174, 76, 10},
        {B, kIdOkButton, "Save", kDefaultButton | kTabStop, 288, 6, 68, 14},
        {B, kIdCancelButton, "&Cancel", kTabStop, 288, 23, 68, 14},
        {B, sesdlg::kSaveAsDefault, "Sa&ve as Default", kTabStop, 288, 40, 68, 14},
        {B, kIdHelpButton, "&Help", kTabStop, 288, 57, 68, 14},
    }};

// The list holds the exceptions: an extension in it means ASCII, and with an empty list auto mode
// sends everything as binary. Exit is the default button, not Add. The closing label gets a height
// of 26 because its sentence wraps.
const DialogTemplate extensionsDialog{
    "DLG_EXTENSIONS", "Auto Detect Extensions", 204, 152,
    {
        {S, -1, "ASCII &Mode", 0, 7, 9, 48, 9},
        {E, extdlg::kExtension, "", kField, 58, 7, 64, 12},
        {L, extdlg::kList, "", kSorted | kTabStop, 7, 24, 115, 88},
        {B, extdlg::kAdd, "&Add", kTabStop, 132, 6, 64, 14},
        {B, extdlg::kDelete, "&Delete", kTabStop, 132, 23, 64, 14},
        {B, kIdOkButton, "Exit", kDefaultButton | kTabStop, 132, 46, 64, 14},
        {B, kIdHelpButton, "&Help", kTabStop, 132, 63, 64, 14},
        {S, -1, "In Auto-Mode, all files are transferred as binary unless the extension is listed here.", 0, 7, 118,
         189, 26},
    }};

// A new dialog needs its pointer added and the count raised together. Too many pointers for the
// count will not compile, but a count that is too high leaves a null entry at the end, which the
// search below would dereference.
const std::array<const DialogTemplate *, 6> configDialogs{&hostDialog,           &advancedDialog,      &optionsDialog,
                                                         &programOptionsDialog, &sessionOptionsDialog, &extensionsDialog};

} // namespace

// The result points at a constant that lives as long as the program, so the caller neither frees
// nor copies it. Names must match exactly, including case: "DLG_OPTIONS" is found at the third
// entry, while "dlg_options" and an empty name give null.
const DialogTemplate *FindConfigDialogTemplate(std::string_view name)
{
    // The comparison is of characters and length, not of addresses, so the name may be a slice of
    // a longer string without a terminator. The six names differ, so the order of the table does
    // not affect the result.
    for (const DialogTemplate *d : configDialogs)
        if (name == d->name)
            return d;
    // Null is an ordinary answer here, meaning that the name belongs to no dialog of this table,
    // and the caller has to test for it before using the result.
    return nullptr;
}
