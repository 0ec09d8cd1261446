#pragma once
// Program-wide settings, the session profiles and the firewall settings, as
// read from and written to the initialisation file.
//
// Text fields are std::string; every writer keeps them within the capacity
// named beside them (characters, not counting a terminator) by cutting.
#include "rules/host_type_codes.h"

#include <atomic>
#include <cstdint>
#include <string>

// Capacities of the text fields, in characters.
inline constexpr size_t kProfileTextMax = 78;   // most profile fields
inline constexpr size_t kDirectoryTextMax = 142; // remoteDir, localDir
inline constexpr size_t kMaskTextMax = 18;       // localMask, remoteMask
inline constexpr size_t kMailAddressMax = 126;
inline constexpr size_t kViewerMax = 119;
inline constexpr size_t kLogFileNameMax = 155;
inline constexpr size_t kFontFaceMax = 30;
inline constexpr size_t kSoundPathMax = 255;
inline constexpr size_t kStoredPasswordMax = 156; // two hex digits per character
inline constexpr size_t kCertificatePinMax = 71;  // "sha256:" and 64 hex digits
inline constexpr size_t kKeyFileMax = 1024;       // keyFile, a full path

// How many files the window's transfer queue moves at once ("PARALLEL"), each
// over a connection of its own; 1 keeps to the window's own connection.
inline constexpr unsigned kMinParallelTransfers = 1;
inline constexpr unsigned kMaxParallelTransferSetting = 10;

inline constexpr const char *kConfigSection = "_config_";
inline constexpr const char *kFirewallSection = "FIREWALL";
inline constexpr const char *kNorvexSection = "NORVEX";

enum class FirewallKind : uint32_t {
    SiteHostname = 0,   // "SITE hostname"
    UserAfterLogon = 1, // "USER after logon"
    UserNoLogon = 2,    // "USER with no logon"
    ProxyOpen = 3,      // "Proxy OPEN "
};

struct CustomFont {
    int32_t height = -11;                // "FHEIGHT", pixels (negative: character height)
    int32_t width = 0;                   // "FWIDTH"
    int32_t weight = 400;                // "FWEIGHT"
    int32_t pitchAndFamily = 49;         // "FPITCH", pitch bits in the low nibble
    std::string faceName = "Courier New"; // "FNAME", at most kFontFaceMax
};

struct WindowPlacement {
    int32_t left = 10, top = 10;       // "LOC" screen pixels
    int32_t width = 500, height = 440; // "LOC"
    int32_t splitX = 0, splitY = 0;    // "LOC" split lines in client pixels; 0 = default
    bool maximized = false;            // "MAXIMIZE" present with "1"
};

// A setting that the GUI thread may change while a transfer worker reads or
// writes it: atomic, yet copied and assigned with its record like any field.
template <class T> class SharedSetting {
public:
    SharedSetting(T value = T{}) : value_(value) {}
    SharedSetting(const SharedSetting &other) : value_(other.value_.load()) {}
    SharedSetting &operator=(const SharedSetting &other)
    {
        value_ = other.value_.load();
        return *this;
    }
    SharedSetting &operator=(T value)
    {
        value_ = value;
        return *this;
    }
    operator T() const { return value_.load(); }

private:
    std::atomic<T> value_;
};

struct ProgramSettings {
    std::string iniPath;            // full path of TESSIV.INI, fixed by LoadSettings
    std::string helpPath;           // full path of TESSIV.HLP
    std::string extensionListPath;  // full path of TESSIV.EXT
    std::string mailAddress;        // "MAILADDR", anonymous password, at most kMailAddressMax
    std::string viewer = "xdg-open"; // "VIEWER", at most kViewerMax; the desktop opens what it knows
    bool debugMessages = false;     // "VERBOSE": show texts beginning with "[" in the log
    bool showTransferDialog = true; // "HASH", read from "_config_" only
    // Profile options: "_config_" holds the program-wide value, a profile may override it.
    bool receiveUnique = false;      // "RECU"
    bool sendUnique = false;         // "STOU"
    bool soundsOn = true;            // "BELL"
    bool useWave = true;             // "usewave"
    bool promptForNames = false;     // "PROMPT"
    bool autoUpdateRemote = true;    // "DOUPDATE"
    bool sortRemoteList = false;     // "SORTLBX"; a new settings file starts with 1 (kNewFileDefaults)
    // Shared, these two: the mode buttons work while a worker transfers, and
    // automatic mode sets the type from the worker.
    SharedSetting<char> transferMode = 'I'; // "MODE", stored as its character code: 'A', 'I' or 'L'
    SharedSetting<bool> autoMode = false;   // "AMODE"
    bool linksAsDirectories = true;  // "VLINK"
    // Program-wide only.
    bool rateInBytes = false;        // "tranrate": rates in bytes/s instead of bits/s
    bool autoSaveProfiles = false;   // "AUTOSAVE"
    bool fullDirInfo = false;        // "LONGDIR"
    uint32_t doubleClickAction = 0;  // "DBLCLK": 0 transfer, 1 view, 2 nothing
    bool connectOnStartup = true;    // "AUTOSTART"
    bool alternateLayout = false;    // "LAYOUT"
    bool buttonsOnTop = false;       // "BONTOP"
    uint32_t listFont = 1;           // "FONT": 0..4, 4 = custom
    bool scaleFonts = false;         // "SCALE"
    bool verifyDeletes = true;       // "VRFYDEL"
    uint32_t receiveBlockSize = 4096; // "RBP", 80..4096
    uint32_t sendBlockSize = 512;     // "SBP", 80..4096
    bool logTransfers = true;         // "dolog"
    // A receive that broke off keeps what came, and the next receive of the
    // same unchanged remote file into the same place goes on from there.
    bool resumeTransfers = true;      // "RESUME"
    // A received file takes the server's modify time.
    bool keepRemoteTimes = true;      // "KEEPTIME"
    // A sent file gives the server its local time where the server offers
    // MFMT. Off unless asked for: it costs a round trip per file.
    bool keepSentTimes = false;       // "SENDTIME"
    // A file that exists without the key goes on with one file at a time; a
    // new settings file starts with 2 (kNewFileDefaults).
    unsigned parallelTransfers = 1;   // "PARALLEL", kMinParallelTransfers..kMaxParallelTransferSetting
    std::string transferLogFile = "TESSIV.LOG"; // "logfile", at most kLogFileNameMax
    CustomFont customFont;            // "FHEIGHT" "FWIDTH" "FWEIGHT" "FPITCH" "FNAME"
    WindowPlacement windowPlacement;  // "LOC", "MAXIMIZE"
    std::string connectSound;         // "wav_Link-UP"; empty until read: program dir + "link-up.wav"
    std::string completeSound;        // "wav_complete"; default program dir + "complete.wav"
    std::string errorSound;           // "wav_error"; default program dir + "1stop.wav"
};

// What a profile's sessions speak.
enum class ProfileProtocol : uint32_t {
    Ftp = 0,
    Sftp = 1, // SSH's file transfer, through the sftp subsystem only
};

// How a session protects its connections.
enum class TlsMode : uint32_t {
    Plain = 0,            // clear text
    ExplicitIfOffered = 1, // AUTH TLS; continue in clear when the server refuses
    ExplicitRequired = 2,  // AUTH TLS or no session; nothing goes out in clear
    Implicit = 3,          // TLS from the first byte (port 990 when 21 is given)
};

struct SessionProfile {
    std::string name;        // section name, at most kProfileTextMax
    std::string host;        // "HOST"; the name when absent or empty
    std::string userId;      // "UID"
    std::string password;    // "PWD", clear in memory, stored scrambled
    std::string account;     // "ACT"
    std::string remoteDir;   // "DIR", at most kDirectoryTextMax
    std::string localDir;    // "LOCDIR", at most kDirectoryTextMax; "origdir" = start directory
    std::string initCommand; // "INITCMD", sent literally after logon
    std::string localMask;   // "LMASK", at most kMaskTextMax
    std::string remoteMask;  // "RMASK", at most kMaskTextMax
    uint32_t timeout = 65;   // "TIMEOUT", seconds
    HostType hostType = kHostAutoDetect; // "TYPE", a HostType code 6000..6037
    uint32_t port = 21;      // "PORT"; the firewall's port while the firewall is used
    FirewallKind firewallKind = FirewallKind::SiteHostname; // "FIRETYPE", written only
    uint32_t retries = 0;    // "RETRIES", 0..20 further connection attempts
    bool savePassword = false; // set on load when UID and PWD are both non-empty
    bool passive = false;      // "PASVMODE"
    bool useFirewall = false;  // "FIREWALL"
    TlsMode tls = TlsMode::Plain; // "TLS" 0..3; Plain for a stored profile without the key
    std::string certificatePin;   // "CERT", "sha256:<hex>" of a certificate the user trusts always
    ProfileProtocol protocol = ProfileProtocol::Ftp; // "PROTOCOL": "SFTP", or absent for FTP
    std::string keyFile;    // "KEYFILE": the private key an SFTP logon offers first
    std::string hostKeyPin; // "HOSTKEY": "SHA256:<base64>" the SFTP server's key must have
};

struct FirewallSettings {
    std::string host;     // "HOST"
    std::string userId;   // "UID"
    std::string password; // "PWD", scrambled with userId
    uint32_t port = 21;   // "PORT"
    FirewallKind kind = FirewallKind::UserAfterLogon; // "FIRETYPE" "0".."3"
};

// The program-wide records; they live for the whole run.
extern ProgramSettings programSettings;
extern SessionProfile currentProfile; // used by the engine
extern SessionProfile workingProfile; // edited by the profile dialogs
extern FirewallSettings firewallSettings;
