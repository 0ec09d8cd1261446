// Reading and writing an option's field through the table.
#include "config/option_keys.h"

#include <algorithm>
#include <utility>

namespace {

// Moves option values between the settings file's numbers or text and the typed record fields, by
// visiting the member pointer each table row holds. Overloaded merges one lambda per field type
// into a single visitor, so a type added to OptionField without its lambda does not compile.
// ReadConfigOptions feeds the setters from the file for one home at a time and fills the global
// records; the other functions touch only the records passed in.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Older compilers deduce the aggregate's arguments only with a guide.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

int32_t OptionNumber(const OptionKey &option, const ProgramSettings &settings, const SessionProfile &profile)
{
    return std::visit(Overloaded{
                          [&](bool ProgramSettings::*f) -> int32_t { return settings.*f ? 1 : 0; },
                          [&](uint32_t ProgramSettings::*f) -> int32_t { return static_cast<int32_t>(settings.*f); },
                          [&](std::string ProgramSettings::*) -> int32_t { return 0; },
                          [&](SharedSetting<bool> ProgramSettings::*f) -> int32_t { return settings.*f ? 1 : 0; },
                          [&](SharedSetting<char> ProgramSettings::*f) -> int32_t {
                              // Through unsigned char, so that a code above 127 stays positive
                              // where char is signed: 0xE9 gives 233, not -23.
                              return static_cast<unsigned char>(settings.*f);
                          },
                          [&](bool SessionProfile::*f) -> int32_t { return profile.*f ? 1 : 0; },
                      },
                      option.field);
}

std::string OptionText(const OptionKey &option, const ProgramSettings &settings, const SessionProfile &profile)
{
    if (const auto *text = std::get_if<std::string ProgramSettings::*>(&option.field))
        return settings.**text;
    // Printed unsigned, because a large count travels as a negative int32_t: 4294967295 arrives
    // here as -1. A letter comes out as its code, 'I' as "73".
    return std::to_string(static_cast<uint32_t>(OptionNumber(option, settings, profile)));
}

void SetOptionNumber(const OptionKey &option, int32_t value, ProgramSettings &settings, SessionProfile &profile)
{
    // Compared as signed, so a negative number ends at kMinBlockSize instead of becoming a huge
    // size.
    if (option.value == OptionValue::BlockSize)
        value = std::clamp(value, static_cast<int32_t>(kMinBlockSize), static_cast<int32_t>(kMaxBlockSize));
    // Kept with "%u" and read modulo 2^32: a number past 2^31 in the file is
    // a large count, not a negative one.
    if (option.value == OptionValue::Parallel)
        value = static_cast<int32_t>(
            std::clamp(static_cast<uint32_t>(value), kMinParallelTransfers, kMaxParallelTransferSetting));
    // A text field ignores the number. A letter keeps the low byte only: 73 and 329 both store
    // 'I'.
    std::visit(Overloaded{
                   [&](bool ProgramSettings::*f) { settings.*f = value != 0; },
                   [&](uint32_t ProgramSettings::*f) { settings.*f = static_cast<uint32_t>(value); },
                   [&](std::string ProgramSettings::*) {},
                   [&](SharedSetting<bool> ProgramSettings::*f) { settings.*f = value != 0; },
                   [&](SharedSetting<char> ProgramSettings::*f) { settings.*f = static_cast<char>(value & 0xFF); },
                   [&](bool SessionProfile::*f) { profile.*f = value != 0; },
               },
               option.field);
}

void SetOptionText(const OptionKey &option, std::string value, ProgramSettings &settings, SessionProfile &)
{
    // A row whose field is not a string is left unchanged. The length is not cut here; maxChars is
    // applied by the caller's read.
    if (const auto *text = std::get_if<std::string ProgramSettings::*>(&option.field))
        settings.**text = std::move(value);
}

void ReadConfigOptions(OptionHome home)
{
    for (const OptionKey &option : kOptionKeys) {
        if (option.home != home)
            continue;
        // The row's value kind picks the setter, so it must agree with the field's type: a
        // mismatch would drop the value silently.
        if (option.value == OptionValue::Text)
            SetOptionText(option, ReadConfigString(option.key, option.defaultText, option.maxChars), programSettings,
                          currentProfile);
        else
            SetOptionNumber(option, ReadConfigInt(option.key, option.defaultValue), programSettings, currentProfile);
    }
}
