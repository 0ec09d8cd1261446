#pragma once
// The options of the initialisation file in one table: each key with the
// record field it fills, its value when absent and how it is kept. Start-up
// reading, profile loading and the options dialogs' savers all walk it, so a
// key is named once.
#include "config/settings_store.h"

#include <cstdint>
#include <string>
#include <variant>

// How the value is kept in the file.
enum class OptionValue {
    Flag,      // 0 or 1
    Number,    // unsigned decimal
    BlockSize, // unsigned decimal, brought into kMinBlockSize..kMaxBlockSize when read
    Parallel,  // unsigned decimal, brought into kMinParallelTransfers..kMaxParallelTransferSetting when read
    Text,      // at most maxChars characters
    Letter,    // one character, stored as its decimal character code
};

// Where the option lives, which fixes who reads and who writes it.
enum class OptionHome {
    ProgramWide,      // "_config_", read at start; the Program Options dialog writes it
    ProgramWideLater, // likewise, but read where it is used, not at start
    ConfigOnly,       // read from "_config_" at start; the Session Options dialog writes it
    ProfileOption,    // a ProgramSettings field a profile may override; read with the profile
    ProfileField,     // a SessionProfile field defaulting to "_config_"; read with the profile
};

using OptionField = std::variant<bool ProgramSettings::*, uint32_t ProgramSettings::*, std::string ProgramSettings::*,
                                 SharedSetting<bool> ProgramSettings::*, SharedSetting<char> ProgramSettings::*,
                                 bool SessionProfile::*>;

struct OptionKey {
    const char *key;
    OptionField field;
    int32_t defaultValue;    // when absent; profile options keep their running value instead
    const char *defaultText; // Text only
    size_t maxChars;         // Text only
    OptionValue value;
    OptionHome home;
};

// Program-wide options in the order the Program Options dialog writes them,
// then the session options in the order the Session Options dialog writes them.
inline const OptionKey kOptionKeys[] = {
    {inikey::Layout, &ProgramSettings::alternateLayout, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::ButtonsOnTop, &ProgramSettings::buttonsOnTop, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::LongDir, &ProgramSettings::fullDirInfo, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::AutoSave, &ProgramSettings::autoSaveProfiles, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::VerifyDelete, &ProgramSettings::verifyDeletes, 1, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::AutoStart, &ProgramSettings::connectOnStartup, 1, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::Verbose, &ProgramSettings::debugMessages, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::Viewer, &ProgramSettings::viewer, 0, "xdg-open", kViewerMax, OptionValue::Text, OptionHome::ProgramWide},
    {inikey::MailAddress, &ProgramSettings::mailAddress, 0, "", kMailAddressMax, OptionValue::Text,
     OptionHome::ProgramWide},
    {inikey::Font, &ProgramSettings::listFont, 1, nullptr, 0, OptionValue::Number, OptionHome::ProgramWide},
    {inikey::Scale, &ProgramSettings::scaleFonts, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::DoubleClick, &ProgramSettings::doubleClickAction, 0, nullptr, 0, OptionValue::Number,
     OptionHome::ProgramWide},
    {inikey::ReceiveBlock, &ProgramSettings::receiveBlockSize, 4096, nullptr, 0, OptionValue::BlockSize,
     OptionHome::ProgramWide},
    {inikey::SendBlock, &ProgramSettings::sendBlockSize, 512, nullptr, 0, OptionValue::BlockSize,
     OptionHome::ProgramWide},
    {inikey::DoLog, &ProgramSettings::logTransfers, 1, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWideLater},
    {inikey::Resume, &ProgramSettings::resumeTransfers, 1, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::KeepTimes, &ProgramSettings::keepRemoteTimes, 1, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::KeepSentTimes, &ProgramSettings::keepSentTimes, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::Parallel, &ProgramSettings::parallelTransfers, 1, nullptr, 0, OptionValue::Parallel,
     OptionHome::ProgramWide},
    {inikey::TransferRate, &ProgramSettings::rateInBytes, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProgramWide},
    {inikey::LogFile, &ProgramSettings::transferLogFile, 0, "TESSIV.LOG", kLogFileNameMax, OptionValue::Text,
     OptionHome::ProgramWideLater},

    {inikey::SendUnique, &ProgramSettings::sendUnique, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProfileOption},
    {inikey::ReceiveUnique, &ProgramSettings::receiveUnique, 0, nullptr, 0, OptionValue::Flag,
     OptionHome::ProfileOption},
    {inikey::Passive, &SessionProfile::passive, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProfileField},
    {inikey::DoUpdate, &ProgramSettings::autoUpdateRemote, 1, nullptr, 0, OptionValue::Flag,
     OptionHome::ProfileOption},
    {inikey::Hash, &ProgramSettings::showTransferDialog, 1, nullptr, 0, OptionValue::Flag, OptionHome::ConfigOnly},
    {inikey::Prompt, &ProgramSettings::promptForNames, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProfileOption},
    {inikey::Bell, &ProgramSettings::soundsOn, 1, nullptr, 0, OptionValue::Flag, OptionHome::ProfileOption},
    {inikey::UseWave, &ProgramSettings::useWave, 1, nullptr, 0, OptionValue::Flag, OptionHome::ProfileOption},
    {inikey::AutoMode, &ProgramSettings::autoMode, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProfileOption},
    {inikey::Mode, &ProgramSettings::transferMode, 'I', nullptr, 0, OptionValue::Letter, OptionHome::ProfileOption},
    {inikey::SortList, &ProgramSettings::sortRemoteList, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProfileOption},
    {inikey::ViewLinks, &ProgramSettings::linksAsDirectories, 1, nullptr, 0, OptionValue::Flag,
     OptionHome::ProfileOption},
    {inikey::Firewall, &SessionProfile::useFirewall, 0, nullptr, 0, OptionValue::Flag, OptionHome::ProfileField},
};

// What a settings file the program starts anew holds from the first: the
// defaults of today, where a file that exists reads an absent key as it always
// has (an unsorted remote list, one file at a time). LoadSettings applies them
// when there is no file, and the first write puts them into it.
struct NewFileDefault {
    const char *key;
    int32_t value;
};
inline constexpr NewFileDefault kNewFileDefaults[] = {
    {inikey::SortList, 1},
    {inikey::Parallel, 2},
};

inline bool WrittenByProgramOptions(const OptionKey &o)
{
    return o.home == OptionHome::ProgramWide || o.home == OptionHome::ProgramWideLater;
}
inline bool WrittenBySessionOptions(const OptionKey &o) { return !WrittenByProgramOptions(o); }

// The option's value as the file keeps it (Text options: use OptionText).
int32_t OptionNumber(const OptionKey &option, const ProgramSettings &settings, const SessionProfile &profile);
std::string OptionText(const OptionKey &option, const ProgramSettings &settings, const SessionProfile &profile);
// Stores a value read from the file into the option's field.
void SetOptionNumber(const OptionKey &option, int32_t value, ProgramSettings &settings, SessionProfile &profile);
void SetOptionText(const OptionKey &option, std::string value, ProgramSettings &settings, SessionProfile &profile);

// Reads the options of the given home from "_config_" (ProgramWide,
// ProgramWideLater, ConfigOnly) into programSettings.
void ReadConfigOptions(OptionHome home);
