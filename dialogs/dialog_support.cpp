// Small pieces the settings dialogs share.
#include "dialogs/dialog_support.h"

#include "config/settings.h"
#include "platform/profile_file.h"
#include "platform/ui/controls_extra.h"
#include "platform/ui/message_box.h"
#include "log/message_log.h"

#include <charconv>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

uint32_t ReadNumberField(WindowHandle dialog, int id)
{
    WindowHandle field = GetControl(dialog, id);
    if (!field)
        return 0;
    const std::string text = GetControlText(field, 64);
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    const size_t last = text.find_last_not_of(" \t");
    uint32_t value = 0;
    const char *begin = text.data() + first, *end = text.data() + last + 1;
    if (*begin < '0' || *begin > '9')
        return 0;
    auto [ptr, error] = std::from_chars(begin, end, value);
    if (ptr != end)
        return 0;
    // A number too large for the field is as large as it can be: the limits
    // that follow then treat it as the large number it is.
    return error == std::errc::result_out_of_range ? UINT32_MAX : value;
}

void ShowNumberField(WindowHandle dialog, int id, uint32_t value)
{
    if (WindowHandle field = GetControl(dialog, id))
        SetControlText(field, std::to_string(value));
}

std::string ReadTextField(WindowHandle dialog, int id, size_t maxChars)
{
    WindowHandle field = GetControl(dialog, id);
    return field ? GetControlText(field, maxChars) : std::string();
}

void ShowTextField(WindowHandle dialog, int id, std::string_view text, size_t maxChars)
{
    if (WindowHandle field = GetControl(dialog, id)) {
        LimitControlText(field, maxChars);
        SetControlText(field, text);
    }
}

std::string TrimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::optional<uint32_t> WholeNumberIn(std::string_view text, uint32_t low, uint32_t high)
{
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Past high it can only grow: stopping here keeps any length of digits from wrapping.
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > high)
            return std::nullopt;
    }
    if (value < low)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

void RefuseField(WindowHandle dialog, int id, const std::string &caption, const std::string &text)
{
    ShowMessageBox(caption, text, MessageButtons::Ok, MessageIcon::Warning);
    WindowHandle field = GetControl(dialog, id);
    SetFocus(field);
    SelectEditText(field, 0, -1);
}

void ShowCheck(WindowHandle dialog, int id, bool checked)
{
    if (WindowHandle button = GetControl(dialog, id))
        CheckButton(button, checked);
}

bool IsChecked(WindowHandle dialog, int id) { return IsButtonChecked(GetControl(dialog, id)); }

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool BeginSettingsWrite(std::string_view section, std::string_view key, std::string_view value)
{
    if (WriteProfileString(programSettings.iniPath, section, key, value))
        return true;
    LogFormatted("Cannot write %s: the settings are kept for this run only", programSettings.iniPath.c_str());
    return false;
}

namespace {
SessionQueries sessionQueries;
}

void SetSessionQueries(SessionQueries queries) { sessionQueries = std::move(queries); }

bool SessionBusy() { return sessionQueries.busy && sessionQueries.busy(); }

bool SessionConnected() { return sessionQueries.connected && sessionQueries.connected(); }

void FollowBusyState(WindowHandle dialog) { ShowBusyCursor(dialog, SessionBusy()); }
