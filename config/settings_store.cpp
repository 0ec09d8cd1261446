// Finding files, and the small readers and writers over the initialisation file.
#include "config/settings_store.h"

#include "platform/profile_file.h"
#include "platform/system_dirs.h"
#include "log/message_log.h"

namespace {

std::string JoinPath(std::string dir, std::string_view name)
{
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    dir += name;
    return dir;
}

// A write that fails leaves the setting unsaved; the user learns it from the
// log (with the debug messages on), the program goes on with what it holds.
void CheckWrite(bool ok, std::string_view section, std::string_view key)
{
    if (!ok)
        LogFormatted("[cannot write %.*s %.*s to %s]", static_cast<int>(section.size()), section.data(),
                     static_cast<int>(key.size()), key.data(), programSettings.iniPath.c_str());
}

} // namespace

std::string LocateFile(std::string_view name)
{
    // The Windows program limited the current directory to 143 characters; a
    // cut path would name another folder, so the whole path is taken here.
    const std::string cwd = CurrentDirectory();
    if (!cwd.empty()) {
        std::string path = JoinPath(cwd, name);
        if (FileExists(path))
            return path;
    }
    const std::string programDir = ProgramDirectory();
    if (!programDir.empty()) {
        std::string path = JoinPath(programDir, name);
        if (FileExists(path))
            return path;
    }
    // An installed program keeps its own files apart from the program.
    const std::string dataDir = DataDirectory();
    if (!dataDir.empty() && dataDir != programDir) {
        std::string path = JoinPath(dataDir, name);
        if (FileExists(path))
            return path;
    }
    const std::string configDir = ConfigDirectory();
    if (!configDir.empty())
        return JoinPath(configDir, name);
    return std::string(name);
}

int32_t ReadOptionFor(const SessionProfile &profile, std::string_view key, int32_t defaultValue)
{
    const int32_t programWide = ReadProfileInt(programSettings.iniPath, kConfigSection, key, defaultValue);
    return ReadProfileInt(programSettings.iniPath, profile.name, key, programWide);
}

int32_t ReadOption(std::string_view key, int32_t defaultValue)
{
    return ReadOptionFor(currentProfile, key, defaultValue);
}

void WriteOption(std::string_view section, std::string_view key, int32_t value)
{
    constexpr int32_t kAbsent = 99; // no option takes this value
    const int32_t programWide = ReadProfileInt(programSettings.iniPath, kConfigSection, key, kAbsent);
    if (programWide == kAbsent || programWide != value)
        CheckWrite(WriteProfileInt(programSettings.iniPath, section, key, static_cast<uint32_t>(value)), section,
                   key);
    else
        CheckWrite(DeleteProfileKey(programSettings.iniPath, section, key), section, key);
}

void WriteIntKey(std::string_view section, std::string_view key, uint32_t value)
{
    CheckWrite(WriteProfileInt(programSettings.iniPath, section, key, value), section, key);
}

std::string ReadConfigString(std::string_view key, std::string_view defaultValue, size_t maxChars)
{
    return ReadProfileString(programSettings.iniPath, kConfigSection, key, defaultValue, maxChars + 1);
}

void WriteConfigString(std::string_view key, std::optional<std::string_view> value)
{
    if (value)
        CheckWrite(WriteProfileString(programSettings.iniPath, kConfigSection, key, *value), kConfigSection, key);
    else
        CheckWrite(DeleteProfileKey(programSettings.iniPath, kConfigSection, key), kConfigSection, key);
}

int32_t ReadConfigInt(std::string_view key, int32_t defaultValue)
{
    return ReadProfileInt(programSettings.iniPath, kConfigSection, key, defaultValue);
}
