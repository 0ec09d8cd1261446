#pragma once
// Help topic numbers; TESSIV.HLP has an anchor "topicN" for each. Topics up
// to 10 open the contents.
inline constexpr int kHelpContents = 10;
inline constexpr int kHelpSessionProfile = 30;   // DLG_HOST
inline constexpr int kHelpAdvancedProfile = 35;  // DLG_ADV_CONNECT
inline constexpr int kHelpLogonPassword = 80;    // logon prompts; also the password after a change of directory
inline constexpr int kHelpLogonUser = 82;        // the firewall password prompt at logon
inline constexpr int kHelpLogonAccount = 85;
inline constexpr int kHelpMainWindowF2 = 140;
inline constexpr int kHelpCommandLineTransfer = 145;
inline constexpr int kHelpChangeDirectory = 180;
inline constexpr int kHelpMakeDirectory = 185;
inline constexpr int kHelpOptions = 260;         // DLG_OPTIONS
inline constexpr int kHelpSessionOptions = 263;  // DLG_SES_OPTIONS
inline constexpr int kHelpExtensions = 265;      // DLG_EXTENSIONS
inline constexpr int kHelpProgramOptions = 266;  // DLG_PROG_OPTIONS
inline constexpr int kHelpMailAddress = 270;
inline constexpr int kHelpAbout = 380;
inline constexpr int kHelpAssociations = 530;
inline constexpr int kHelpLocalFileName = 630;
inline constexpr int kHelpRemoteFileName = 640;
inline constexpr int kHelpRemoteDirectoryName = 650;
inline constexpr int kHelpSite = 700;
inline constexpr int kHelpQuote = 710;
