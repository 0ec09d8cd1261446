// Loading and saving one session profile, and the shared firewall section.
#include "config/option_keys.h"
#include "config/settings_store.h"

#include "platform/profile_file.h"
#include "platform/secret_store.h"
#include "platform/text_cut.h"
#include "log/message_log.h"

#include <filesystem>
#include <system_error>

namespace {

// The keyring route of an SFTP profile, beside the TLS modes 0 to 3 of FTP
// ones, and that of its key's passphrase.
constexpr unsigned kSftpRoute = 4;
constexpr unsigned kPassphraseRoute = 5;

MailAddressPrompt mailPrompt = nullptr;
MailAddressPrompt mailPromptForTest = nullptr;

const std::string &IniPath() { return programSettings.iniPath; }

std::string ReadText(std::string_view section, const char *key, size_t maxChars)
{
    return ReadProfileString(IniPath(), section, key, "", maxChars + 1);
}

uint32_t ReadUnsigned(std::string_view section, const char *key, uint32_t defaultValue)
{
    return static_cast<uint32_t>(ReadProfileInt(IniPath(), section, key, static_cast<int32_t>(defaultValue)));
}

void Write(std::string_view section, const char *key, std::string_view value)
{
    if (!WriteProfileString(IniPath(), section, key, value))
        LogFormatted("[cannot write %s to %s]", key, IniPath().c_str());
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The keyring files a password under the profile's name as the settings file
// knows it, which ignores case: "Demo" and "demo" are one profile.
std::string ProfileKeyName(std::string_view name)
{
    std::string key(name);
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The settings file as the keyring knows it: one file reached by another
// name (a link, a relative path) is the same file.
std::string SettingsFileKey()
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path absolute = fs::absolute(IniPath(), error);
    if (error)
        return IniPath();
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : canonical).string();
}

// FIREWALL's host, port and kind as they are in the file, which is where a
// logon through the firewall takes them from (LoadFirewallSettings).
FirewallSettings ReadFirewallRoute()
{
    FirewallSettings f;
    f.host = ReadText(kFirewallSection, inikey::Host, kProfileTextMax);
    f.port = ReadUnsigned(kFirewallSection, inikey::Port, kDefaultPort);
    f.kind = static_cast<FirewallKind>(
        ReadUnsigned(kFirewallSection, inikey::FirewallType, static_cast<uint32_t>(FirewallKind::UserAfterLogon)));
    return f;
}

// What a password is saved for and found by: this settings file, and the
// route a logon with the profile takes.
SecretKey KeyFor(const SessionProfile &p)
{
    SecretKey key;
    key.settingsFile = SettingsFileKey();
    key.profile = ProfileKeyName(p.name);
    key.host = p.host;
    key.port = p.port;
    key.user = p.userId;
    // An SFTP route is none of the FTP ones: its password is never handed to
    // an FTP logon of the same host and user, nor the other way round.
    key.tls = p.protocol == ProfileProtocol::Sftp ? kSftpRoute : static_cast<unsigned>(p.tls);
    key.firewall = p.useFirewall;
    if (p.useFirewall) {
        const FirewallSettings firewall = ReadFirewallRoute();
        key.firewallHost = firewall.host;
        key.firewallPort = firewall.port;
        key.firewallKind = static_cast<unsigned>(firewall.kind);
    }
    return key;
}

int AskForMailAddress(std::string *answer)
{
    if (mailPromptForTest)
        return mailPromptForTest(answer);
    return mailPrompt ? mailPrompt(answer) : 0;
}

// An anonymous logon sends the user's e-mail address as its password.
void UseMailAddressAsPassword(SessionProfile &profile)
{
    while (programSettings.mailAddress.empty()) {
        std::string answer;
        if (!AskForMailAddress(&answer))
            break;
        programSettings.mailAddress = CutText(answer, kMailAddressMax);
    }
    profile.password = CutText(programSettings.mailAddress, kProfileTextMax);
    if (!programSettings.mailAddress.empty() &&
        ReadText(kConfigSection, inikey::MailAddress, kMailAddressMax) != programSettings.mailAddress)
        Write(kConfigSection, inikey::MailAddress, programSettings.mailAddress);
}

// The keyring first; the settings file's scrambled form for files that hold
// one and for machines without a keyring.
void LoadPassword(SessionProfile &p)
{
    p.password.clear();
    p.savePassword = false;
    std::string secret;
    if (!p.userId.empty() && LookupSecret(KeyFor(p), secret) == SecretStatus::Ok) {
        p.password = CutText(secret, kProfileTextMax);
        p.savePassword = true;
    } else if (const std::string stored = ReadText(p.name, inikey::Password, kStoredPasswordMax);
               !p.userId.empty() && !stored.empty()) {
        p.password = CutText(DecodePassword(p.userId, stored), kProfileTextMax);
        p.savePassword = true;
    }
    if (EqualNoCase(p.userId, "anonymous") && p.password.empty())
        UseMailAddressAsPassword(p);
}

// The options a profile's section may hold, each else taken from "_config_":
// those of programSettings keep their value when neither names them, those
// of the profile take their default.
void ReadProfileOptions(SessionProfile &profile)
{
    for (const OptionKey &option : kOptionKeys) {
        int32_t fallback = option.defaultValue;
        if (option.home == OptionHome::ProfileOption)
            fallback = OptionNumber(option, programSettings, profile);
        else if (option.home != OptionHome::ProfileField)
            continue;
        SetOptionNumber(option, ReadOptionFor(profile, option.key, fallback), programSettings, profile);
    }
}

// A stored TLS value other than 0 to 3 is not a mode this program knows: it
// reads as a file without the key does, and the log says so, rather than
// being guessed at ("12" is not 1, 4294967298 is not 2).
TlsMode ReadTlsMode(std::string_view section)
{
    const std::string text = ReadText(section, inikey::Tls, 16);
    if (text.empty())
        return TlsMode::Plain;
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '3')
        return static_cast<TlsMode>(text[0] - '0');
    LogFormatted("[%s=%s in profile %.*s is not 0 to 3: plain FTP]", inikey::Tls, text.c_str(),
                 static_cast<int>(section.size()), section.data());
    return TlsMode::Plain;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

std::string CertificatePin(std::string_view text)
{
    constexpr std::string_view kPrefix = "sha256:";
    constexpr size_t kDigits = 64;
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (text.size() != kPrefix.size() + kDigits || !EqualNoCase(text.substr(0, kPrefix.size()), kPrefix))
        return {};
    std::string pin(kPrefix);
    for (const char c : text.substr(kPrefix.size())) {
        if (!IsHexDigit(c))
            return {};
        pin += c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return pin;
}

std::string HostKeyPin(std::string_view text)
{
    constexpr std::string_view kPrefix = "SHA256:";
    constexpr size_t kDigits = 43; // 32 bytes, unpadded
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (text.size() != kPrefix.size() + kDigits || text.substr(0, kPrefix.size()) != kPrefix)
        return {};
    for (const char c : text.substr(kPrefix.size())) {
        const bool base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!base64)
            return {};
    }
    return std::string(text);
}

void LoadProfileSecurity(std::string_view section, SessionProfile &profile)
{
    profile.protocol = EqualNoCase(ReadText(section, inikey::Protocol, 16), "SFTP") ? ProfileProtocol::Sftp
                                                                                      : ProfileProtocol::Ftp;
    profile.keyFile = ReadText(section, inikey::KeyFile, kKeyFileMax);
    profile.hostKeyPin = HostKeyPin(ReadText(section, inikey::HostKey, 4 * kCertificatePinMax));
    profile.tls = ReadTlsMode(section);
    // Read longer than a pin can be, so that a pin with more after it is no pin.
    profile.certificatePin = CertificatePin(ReadText(section, inikey::Certificate, 4 * kCertificatePinMax));
}

bool SaveCertificatePin(const std::string &profileName, const std::string &pin)
{
    if (profileName.empty() || EqualNoCase(profileName, kConfigSection))
        return false;
    if (pin.empty()) {
        if (DeleteProfileKey(IniPath(), profileName, inikey::Certificate))
            return true;
    } else {
        const std::string normal = CertificatePin(pin);
        if (normal.empty())
            return false;
        if (WriteProfileString(IniPath(), profileName, inikey::Certificate, normal))
            return true;
    }
    LogFormatted("[cannot write %s to %s]", inikey::Certificate, IniPath().c_str());
    return false;
}

void SetMailAddressPrompt(MailAddressPrompt prompt) { mailPrompt = prompt; }

void SetMailAddressPromptForTest(MailAddressPrompt prompt) { mailPromptForTest = prompt; }

void LoadProfile(SessionProfile &p)
{
    const std::string &section = p.name;
    p.host = ReadText(section, inikey::Host, kProfileTextMax);
    if (p.host.empty())
        p.host = p.name;
    p.userId = ReadText(section, inikey::UserId, kProfileTextMax);

    p.port = ReadUnsigned(section, inikey::Port, kDefaultPort);

    p.remoteDir = ReadText(section, inikey::RemoteDir, kDirectoryTextMax);
    p.account = ReadText(section, inikey::Account, kProfileTextMax);
    p.hostType = ReadUnsigned(section, inikey::HostType, kHostAutoDetect);
    p.timeout = ReadUnsigned(section, inikey::Timeout, kDefaultTimeout);
    p.localMask = ReadText(section, inikey::LocalMask, kMaskTextMax);
    p.remoteMask = ReadText(section, inikey::RemoteMask, kMaskTextMax);
    p.localDir = ReadText(section, inikey::LocalDir, kDirectoryTextMax);
    p.initCommand = ReadText(section, inikey::InitCommand, kProfileTextMax);
    p.retries = ReadUnsigned(section, inikey::Retries, 0);
    LoadProfileSecurity(section, p);
    ReadProfileOptions(p);
    // Last: the keyring's password is found by the route, TLS and firewall included.
    LoadPassword(p);
}

void SaveProfile(const SessionProfile &p)
{
    const std::string &section = p.name;
    if (section.empty())
        return; // "[]" would name no profile the dialog could show
    if (!DeleteProfileSection(IniPath(), section))
        LogFormatted("[cannot rewrite profile %s in %s]", section.c_str(), IniPath().c_str());
    Write(section, inikey::Host, p.host);
    Write(section, inikey::UserId, p.userId);
    // A secret saved for an old route must not outlive the change, nor one
    // the user no longer wants saved.
    const SecretStatus cleared = DeleteSecrets(SettingsFileKey(), ProfileKeyName(section));
    if (p.savePassword &&
        (cleared == SecretStatus::NoService || StoreSecret(KeyFor(p), p.password) != SecretStatus::Ok))
        Write(section, inikey::Password, EncodePassword(p.userId, p.password));
    else if (!p.savePassword && cleared == SecretStatus::NoService)
        LogFormatted("The keyring cannot be reached: a password saved there for profile %s may remain",
                     section.c_str());
    if (!p.account.empty())
        Write(section, inikey::Account, p.account);
    if (!p.localMask.empty())
        Write(section, inikey::LocalMask, p.localMask);
    if (!p.remoteMask.empty())
        Write(section, inikey::RemoteMask, p.remoteMask);
    if (p.hostType != kHostAutoDetect)
        WriteIntKey(section, inikey::HostType, p.hostType);
    if (p.timeout != kDefaultTimeout)
        WriteIntKey(section, inikey::Timeout, p.timeout);
    if (!p.localDir.empty())
        Write(section, inikey::LocalDir, p.localDir);
    if (!p.remoteDir.empty())
        Write(section, inikey::RemoteDir, p.remoteDir);
    if (p.useFirewall)
        Write(section, inikey::Firewall, "1");
    if (p.firewallKind != FirewallKind::SiteHostname)
        WriteIntKey(section, inikey::FirewallType, static_cast<uint32_t>(p.firewallKind));
    if (p.retries != 0)
        WriteIntKey(section, inikey::Retries, p.retries);
    if (p.port != kDefaultPort)
        WriteIntKey(section, inikey::Port, p.port);
    if (!p.initCommand.empty())
        Write(section, inikey::InitCommand, p.initCommand);
    if (p.tls != TlsMode::Plain)
        WriteIntKey(section, inikey::Tls, static_cast<uint32_t>(p.tls));
    if (const std::string pin = CertificatePin(p.certificatePin); !pin.empty())
        Write(section, inikey::Certificate, pin);
    if (p.protocol == ProfileProtocol::Sftp)
        Write(section, inikey::Protocol, "SFTP");
    if (!p.keyFile.empty())
        Write(section, inikey::KeyFile, p.keyFile);
    if (const std::string pin = HostKeyPin(p.hostKeyPin); !pin.empty())
        Write(section, inikey::HostKey, pin);
    WriteOption(section, inikey::Passive, p.passive ? 1 : 0);
}

bool PasswordsGoToKeyring()
{
    // Whether the service answers at all is what sends SaveProfile to the
    // keyring or to the file; a lookup, unlike SaveProfile's delete, changes nothing.
    SecretKey probe;
    probe.settingsFile = SettingsFileKey();
    std::string unused;
    return LookupSecret(probe, unused) != SecretStatus::NoService;
}

bool KeyringPassword(std::string_view profileName, const SessionProfile &logon, std::string &password)
{
    SessionProfile key = logon;
    key.name = profileName;
    std::string secret;
    if (LookupSecret(KeyFor(key), secret) != SecretStatus::Ok)
        return false;
    password = CutText(secret, kProfileTextMax);
    return true;
}

namespace {

SecretKey PassphraseKey(const SessionProfile &profile)
{
    SecretKey key = KeyFor(profile);
    key.tls = kPassphraseRoute;
    key.user = profile.userId + "\n" + (profile.keyFile.empty() ? std::string("~/.ssh") : profile.keyFile);
    return key;
}

} // namespace

bool KeyringPassphrase(const SessionProfile &profile, std::string &passphrase)
{
    // Only SSH logons use keys.
    if (profile.protocol != ProfileProtocol::Sftp)
        return false;
    return LookupSecret(PassphraseKey(profile), passphrase) == SecretStatus::Ok;
}

bool SaveKeyringPassphrase(const SessionProfile &profile, const std::string &passphrase)
{
    if (profile.protocol != ProfileProtocol::Sftp)
        return false;
    return StoreSecret(PassphraseKey(profile), passphrase) == SecretStatus::Ok;
}

void DeleteProfile(std::string_view name)
{
    DeleteSecrets(SettingsFileKey(), ProfileKeyName(name));
    if (!DeleteProfileSection(IniPath(), name))
        LogFormatted("Cannot delete profile %.*s from %s", static_cast<int>(name.size()), name.data(),
                     IniPath().c_str());
}

void SaveSessionName() { Write(kConfigSection, inikey::Session, currentProfile.name); }

void LoadFirewallSettings()
{
    FirewallSettings &f = firewallSettings;
    const FirewallSettings route = ReadFirewallRoute();
    f.host = route.host;
    f.userId = ReadText(kFirewallSection, inikey::UserId, kProfileTextMax);
    // Without PWD the password typed at the prompt earlier in the run stays.
    const std::string stored = ReadText(kFirewallSection, inikey::Password, kStoredPasswordMax);
    if (!stored.empty())
        f.password = CutText(DecodePassword(f.userId, stored), kProfileTextMax);
    f.port = route.port;
    f.kind = route.kind;
}

void SaveFirewallSettings(bool savePassword)
{
    const FirewallSettings &f = firewallSettings;
    Write(kFirewallSection, inikey::Host, f.host);
    Write(kFirewallSection, inikey::UserId, f.userId);
    if (savePassword)
        Write(kFirewallSection, inikey::Password, EncodePassword(f.userId, f.password));
    else if (!DeleteProfileKey(IniPath(), kFirewallSection, inikey::Password))
        LogFormatted("[cannot write %s to %s]", inikey::Password, IniPath().c_str());
    WriteIntKey(kFirewallSection, inikey::FirewallType, static_cast<uint32_t>(f.kind));
    WriteIntKey(kFirewallSection, inikey::Port, f.port);
}
