#pragma once
// The settings store: finding TESSIV.INI, reading the program-wide
// settings and the session profiles, saving them, scrambled passwords and the
// ASCII extension list. Everything here runs on the user-interface thread,
// except IsAsciiExtension, which any thread may call.
#include "config/settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Full path of name: in the current directory when it exists there, else
// beside the program when it exists there, else in the program's data folder
// (DataDirectory, for an installed program) when it exists there, else in the configuration folder
// (existing or not); the bare name when not even that folder can be named.
std::string LocateFile(std::string_view name);

// Start-up: fixes iniPath ("-i FILE" or LocateFile), helpPath and
// extensionListPath, picks the profile ("-p NAME", else "_config_" SESSION),
// reads the program-wide settings and loads the current profile. Returns what
// is left of the command line after the options (empty when nothing is).
std::string LoadSettings(std::string_view commandLine);

// Fills every field of profile but name and firewallKind from its section,
// TLS (0 to 3; absent or any other value: plain) and CERT (a CertificatePin,
// else none) among them,
// and the profile options of programSettings; the password from the keyring
// when it holds one saved from this settings file for the profile and its
// route (host, port, user, TLS, firewall), else from the file. A missing
// section loads as a profile whose host is its name. May ask for the e-mail
// address (topic 270).
void LoadProfile(SessionProfile &profile);

// Replaces the profile's section by the non-default fields (a profile
// without a name is not saved). The section's COMMENT and profile options go.
// A saved password goes to the desktop's keyring when one can be reached
// (and then not into the file), else into the file, scrambled. The
// profile's secrets saved from this file go first; when they cannot (no
// keyring) and no password is to be saved, the log says one may remain.
void SaveProfile(const SessionProfile &profile);

// Where SaveProfile would put a saved password now: true when the desktop's
// keyring answers, false when it goes into the settings file, scrambled.
bool PasswordsGoToKeyring();

// The password the keyring holds for profileName in this settings file with
// logon's route (host, port, user, TLS, firewall); false when it holds none
// or cannot be reached.
bool KeyringPassword(std::string_view profileName, const SessionProfile &logon, std::string &password);

// The passphrase of the SFTP profile's private key (its key file, or the
// usual keys when it names none), kept in the keyring only, never in the
// settings file, under the profile's route; false when there is none or no
// keyring. Deleting the profile deletes it too.
bool KeyringPassphrase(const SessionProfile &profile, std::string &passphrase);
// Keeps it; false when no keyring takes it.
bool SaveKeyringPassphrase(const SessionProfile &profile, const std::string &passphrase);

// "sha256:" and the 64 hex digits of a certificate's SHA-256, the digits in
// lower case; empty when text is no such pin (blanks around it are allowed).
std::string CertificatePin(std::string_view text);

// TLS and CERT of the section into profile.tls and profile.certificatePin,
// as LoadProfile reads them; for those who read a profile's keys one by one.
void LoadProfileSecurity(std::string_view section, SessionProfile &profile);
// "SHA256:" and 43 characters of unpadded base64, as the form of a host key
// pin; empty when text is not one (blanks round it are dropped).
std::string HostKeyPin(std::string_view text);

// Pins a certificate for the named profile ("Trust always"): only its CERT
// key changes, whatever the profile holds besides; an empty pin removes the
// key. False, and nothing written, without a profile name, for a pin that is
// not one, or when the file cannot be written.
bool SaveCertificatePin(const std::string &profileName, const std::string &pin);

// Removes the profile's section and its passwords in the keyring saved from this file.
void DeleteProfile(std::string_view name);

// "_config_" SESSION = the current profile's name.
void SaveSessionName();

// The option from the current profile's section, else from "_config_", else defaultValue.
int32_t ReadOption(std::string_view key, int32_t defaultValue);
int32_t ReadOptionFor(const SessionProfile &profile, std::string_view key, int32_t defaultValue);

// Writes value ("%u") to the section unless "_config_" holds the same value,
// in which case the section's key is deleted. An absent "_config_" key reads
// as 99, a marker no option has, so the value is then always written.
void WriteOption(std::string_view section, std::string_view key, int32_t value);

// Write integer: value stored with "%u".
void WriteIntKey(std::string_view section, std::string_view key, uint32_t value);

// Keys of "_config_". maxChars counts characters without a terminator (the
// capacities of settings.h); an absent value (std::nullopt) deletes the key.
std::string ReadConfigString(std::string_view key, std::string_view defaultValue, size_t maxChars);
void WriteConfigString(std::string_view key, std::optional<std::string_view> value);
int32_t ReadConfigInt(std::string_view key, int32_t defaultValue);

// The stored form of a password: the password itself for the user id
// "anonymous" (exactly so, with case), else two capital hex digits per byte.
std::string EncodePassword(std::string_view userId, std::string_view password);
// The reverse. A stored form that is not all pairs of 0-9 A-F is decoded up
// to its first bad pair and the rest dropped; a pair decoding to 0 ends it too.
std::string DecodePassword(std::string_view userId, std::string_view stored);

// True when name (up to a ";" version suffix) ends with an entry of the
// extension list file, compared without case; without the file, when it ends
// with ".TXT". Reads only the file, so any thread may call it.
bool IsAsciiExtension(std::string_view name);

// Section "FIREWALL" into firewallSettings: HOST, UID, PORT (21), FIRETYPE
// (1); PWD decoded with the firewall user id, the password kept when absent.
void LoadFirewallSettings();
// firewallSettings into section "FIREWALL"; PWD is written scrambled when
// savePassword is set and deleted otherwise.
void SaveFirewallSettings(bool savePassword);

// The e-mail prompt of LoadProfile, installed by the dialogs above this layer.
// It gets the answer buffer and returns 1 for OK, 0 for Cancel; unset, nobody
// is asked and the address stays empty.
using MailAddressPrompt = int (*)(std::string *answer);
void SetMailAddressPrompt(MailAddressPrompt prompt);
// Test seam: replaces the installed prompt while set; nullptr restores it.
void SetMailAddressPromptForTest(MailAddressPrompt prompt);

// Key names of the initialisation file, exactly as stored.
namespace inikey {
inline constexpr const char *Session = "SESSION";
inline constexpr const char *MailAddress = "MAILADDR";
inline constexpr const char *Viewer = "VIEWER";
inline constexpr const char *Verbose = "VERBOSE";
inline constexpr const char *Hash = "HASH";
inline constexpr const char *ReceiveUnique = "RECU";
inline constexpr const char *SendUnique = "STOU";
inline constexpr const char *Bell = "BELL";
inline constexpr const char *UseWave = "usewave";
inline constexpr const char *Prompt = "PROMPT";
inline constexpr const char *DoUpdate = "DOUPDATE";
inline constexpr const char *SortList = "SORTLBX";
inline constexpr const char *Mode = "MODE";
inline constexpr const char *AutoMode = "AMODE";
inline constexpr const char *ViewLinks = "VLINK";
inline constexpr const char *TransferRate = "tranrate";
inline constexpr const char *AutoSave = "AUTOSAVE";
inline constexpr const char *LongDir = "LONGDIR";
inline constexpr const char *DoubleClick = "DBLCLK";
inline constexpr const char *AutoStart = "AUTOSTART";
inline constexpr const char *Layout = "LAYOUT";
inline constexpr const char *ButtonsOnTop = "BONTOP";
inline constexpr const char *Font = "FONT";
inline constexpr const char *Scale = "SCALE";
inline constexpr const char *VerifyDelete = "VRFYDEL";
inline constexpr const char *ReceiveBlock = "RBP";
inline constexpr const char *SendBlock = "SBP";
inline constexpr const char *DoLog = "dolog";
inline constexpr const char *Resume = "RESUME";
inline constexpr const char *KeepTimes = "KEEPTIME";
inline constexpr const char *KeepSentTimes = "SENDTIME";
inline constexpr const char *Parallel = "PARALLEL";
inline constexpr const char *LogFile = "logfile";
inline constexpr const char *FontHeight = "FHEIGHT";
inline constexpr const char *FontWidth = "FWIDTH";
inline constexpr const char *FontWeight = "FWEIGHT";
inline constexpr const char *FontPitch = "FPITCH";
inline constexpr const char *FontName = "FNAME";
inline constexpr const char *Location = "LOC";
inline constexpr const char *Maximize = "MAXIMIZE";
inline constexpr const char *ConnectSound = "wav_Link-UP";
inline constexpr const char *CompleteSound = "wav_complete";
inline constexpr const char *ErrorSound = "wav_error";
// Profile sections (PASVMODE and FIREWALL also in "_config_").
inline constexpr const char *Host = "HOST";
inline constexpr const char *UserId = "UID";
inline constexpr const char *Password = "PWD";
inline constexpr const char *Account = "ACT";
inline constexpr const char *RemoteDir = "DIR";
inline constexpr const char *LocalDir = "LOCDIR";
inline constexpr const char *InitCommand = "INITCMD";
inline constexpr const char *LocalMask = "LMASK";
inline constexpr const char *RemoteMask = "RMASK";
inline constexpr const char *Timeout = "TIMEOUT";
inline constexpr const char *HostType = "TYPE";
inline constexpr const char *Port = "PORT";
inline constexpr const char *FirewallType = "FIRETYPE";
inline constexpr const char *Retries = "RETRIES";
inline constexpr const char *Passive = "PASVMODE";
inline constexpr const char *Firewall = "FIREWALL";
inline constexpr const char *Comment = "COMMENT";
inline constexpr const char *Tls = "TLS";
inline constexpr const char *Certificate = "CERT";
inline constexpr const char *Protocol = "PROTOCOL";
inline constexpr const char *KeyFile = "KEYFILE";
inline constexpr const char *HostKey = "HOSTKEY";
} // namespace inikey

// Defaults the tables give for values with no field default of their own.
inline constexpr uint32_t kDefaultTimeout = 65;
inline constexpr uint32_t kDefaultPort = 21;
inline constexpr uint32_t kMinBlockSize = 80;
inline constexpr uint32_t kMaxBlockSize = 4096;
inline constexpr uint32_t kAnonymousPromptTopic = 270;
