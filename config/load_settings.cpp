// Start-up reading of the initialisation file, with the "-i" and "-p" options.
#include "config/option_keys.h"
#include "config/settings_store.h"

#include "platform/profile_file.h"
#include "platform/system_dirs.h"
#include "platform/text_cut.h"
#include "platform/ui/message_box.h"

#include <new>

namespace {

constexpr const char *kCaption = "Tessivane=>";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(std::string_view &s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
}

std::string_view TakeToken(std::string_view &s)
{
    size_t n = 0;
    while (n < s.size() && !IsBlank(s[n]))
        ++n;
    const std::string_view token = s.substr(0, n);
    s.remove_prefix(n);
    return token;
}

// "-i" or "-p" as the first two characters, in either case.
bool StartsWithOption(std::string_view s, char letter)
{
    return s.size() >= 2 && s[0] == '-' && (s[1] == letter || s[1] == letter - 'a' + 'A');
}

// "-P N" (the capital alone, then a number) is the transfer list's count of
// connections, not a profile: "-p", "-PROFILE" and "-P NAME" still name one.
bool IsConnectionCount(std::string_view s)
{
    if (s.size() < 3 || s.substr(0, 2) != "-P" || (s[2] != ' ' && s[2] != '\t'))
        return false;
    s.remove_prefix(2);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    size_t digits = 0;
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9')
        ++digits;
    return digits > 0 && (digits == s.size() || s[digits] == ' ' || s[digits] == '\t');
}

// The token after an option token, with the blanks on both sides skipped.
std::string_view TakeOptionArgument(std::string_view &rest)
{
    TakeToken(rest);
    SkipBlanks(rest);
    const std::string_view argument = TakeToken(rest);
    SkipBlanks(rest);
    return argument;
}

void UseDefaultIni(const char *what, std::string_view given)
{
    programSettings.iniPath = LocateFile("TESSIV.INI");
    ShowMessageBox(kCaption, std::string(what) + std::string(given) + ", using " + programSettings.iniPath,
                   MessageButtons::Ok);
}

// "-i NAME": the named file under its full path, or the located default.
void ChooseIniFile(std::string_view name)
{
    if (name.size() < 2 || !FileExists(std::string(name))) {
        UseDefaultIni("Failed to locate ", name);
        return;
    }
    try {
        std::string path(name);
        if (name.front() != '/') {
            std::string full = CurrentDirectory();
            if (full.empty() || full.back() != '/')
                full += '/';
            full += name;
            if (FileExists(full))
                path = std::move(full);
        }
        programSettings.iniPath = std::move(path);
    } catch (const std::bad_alloc &) {
        UseDefaultIni("Alloc failed for ", name);
    }
}

// A settings file that does not exist yet starts with today's defaults: they
// hold for this run, and the write that creates the file puts them into it,
// so that the next run reads them back. A file that exists keeps its own.
void UseNewFileDefaults(bool newFile)
{
    if (!newFile) {
        SetNewFileText("", "");
        return;
    }
    std::string text = std::string("[") + kConfigSection + "]\n";
    for (const NewFileDefault &d : kNewFileDefaults) {
        for (const OptionKey &option : kOptionKeys)
            if (std::string_view(option.key) == d.key)
                SetOptionNumber(option, d.value, programSettings, currentProfile);
        text += std::string(d.key) + "=" + std::to_string(d.value) + "\n";
    }
    SetNewFileText(programSettings.iniPath, std::move(text));
}

void ReadProgramWideSettings()
{
    ReadConfigOptions(OptionHome::ProgramWide);
    ReadConfigOptions(OptionHome::ConfigOnly);
    // The profile options follow with the profile.
}

} // namespace

std::string LoadSettings(std::string_view commandLine)
{
    SessionProfile &profile = currentProfile;
    profile.name.clear();
    profile.userId.clear();
    profile.password.clear();
    profile.remoteDir.clear();
    programSettings.mailAddress.clear();
    programSettings.viewer.clear();
    profile.hostType = kHostAutoDetect;
    profile.timeout = kDefaultTimeout;

    std::string_view rest = commandLine;
    SkipBlanks(rest);
    if (StartsWithOption(rest, 'i'))
        ChooseIniFile(TakeOptionArgument(rest));
    else
        programSettings.iniPath = LocateFile("TESSIV.INI");
    programSettings.helpPath = LocateFile("TESSIV.HLP");
    programSettings.extensionListPath = LocateFile("TESSIV.EXT");

    if (StartsWithOption(rest, 'p') && !IsConnectionCount(rest))
        profile.name = CutText(TakeOptionArgument(rest), kProfileTextMax);
    if (profile.name.empty())
        profile.name = ReadConfigString(inikey::Session, "", kProfileTextMax);

    const bool newFile = !FileExists(programSettings.iniPath);
    ReadProgramWideSettings();
    UseNewFileDefaults(newFile);
    LoadProfile(profile);
    return std::string(rest);
}
