/*
 * Runs one-line modal prompts. An entry function formats the message into promptText and puts the
 * starting text into promptAnswer, then RunPrompt opens the named template with its procedure. The
 * procedure reads both at Init and writes promptAnswer back on OK. This state is shared by the
 * whole program, so a second prompt must not start while one is open.
 */
#include "dialogs/prompts.h"

#include "config/settings_store.h"
#include "resources/dialogs.h"
#include "dialogs/dialog_helpers.h"

#include <cstdarg>
#include <cstdio>

std::string promptAnswer;
int helpTopic = 0;

namespace {

// The choices of the list prompt that is open.
std::vector<std::string> promptChoices;

constexpr size_t kPromptTextMax = 511; // the prompt text as formatted

std::string promptText;

// Cuts to at most max bytes, never inside a UTF-8 character.
std::string CutText(std::string_view text, size_t max)
{
    if (text.size() <= max)
        return std::string(text);
    // text[cut] is the first byte dropped; if it is a continuation byte (10xxxxxx), the cut would
    // split a character, so it moves back to that character's lead byte. With max 2, "aé" (61 C3
    // A9) has A9 at 2 and C3 at 1, which leaves "a".
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut));
}

std::string FormatPrompt(const char *format, va_list args)
{
    // The measuring pass uses up the list it is given, so it gets a copy and args stays fresh for
    // the second pass.
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error (negative) and an empty result both give an empty prompt text.
    if (needed <= 0)
        return {};
    // The extra byte is for the NUL that vsnprintf writes; the resize below drops it again.
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
    return CutText(text, kPromptTextMax);
}

// The entry field's answer, or Cancel; the help topic is spent either way.
int RunPrompt(const char *dialogName, WindowProc proc)
{
    const DialogTemplate *dialog = FindDialogTemplate(dialogName);
    // A template that is not found counts as Cancel.
    intptr_t result = dialog ? RunDialog(*dialog, mainWindow, proc) : 0;
    // Reset only after the dialog has closed, because CommonPromptCase passes the topic on while
    // it is open.
    helpTopic = 0;
    return result == 1 ? 1 : 0;
}

int PromptWithEdit(const char *dialogName, std::string *text, const char *format, va_list args)
{
    promptText = FormatPrompt(format, args);
    promptAnswer = text ? CutText(*text, kPromptAnswerMax) : std::string();
    int confirmed = RunPrompt(dialogName, NV_InputMsgProc);
    // After Cancel the caller's string stays untouched.
    if (confirmed && text)
        *text = promptAnswer;
    return confirmed;
}

// Cases both prompt procedures share; entryId is the edit field or the combo box.
intptr_t CommonPromptCase(WindowHandle dialog, const Message &message, int entryId)
{
    // The handling shared by all dialogs comes first; a message it takes never reaches the switch.
    if (intptr_t result = 0; CommonCase(dialog, message, helpTopic, result))
        return result;
    switch (message.kind) {
    case MessageKind::Command:
        if (message.id == kIdOkButton) {
            // Stored before the dialog ends, since PromptWithEdit copies promptAnswer as soon as
            // RunPrompt returns.
            promptAnswer = GetControlText(GetControl(dialog, entryId), kPromptAnswerMax);
            EndDialog(dialog, 1);
        } else if (message.id == kIdCancelButton) {
            EndDialog(dialog, 0);
        }
        return 1;
    default:
        return 0;
    }
}

} // namespace

int PromptForText(std::string *text, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int confirmed = PromptWithEdit("DLG_INPUT", text, format, args);
    va_end(args);
    return confirmed;
}

int PromptForPassword(std::string *text, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int confirmed = PromptWithEdit("DLG_INPUT_PASSWORD", text, format, args);
    va_end(args);
    return confirmed;
}

int PromptFromList(std::vector<std::string> choices, const std::string &initial, const char *format, ...)
{
    // Kept at file level because the procedure receives only the dialog and the message.
    promptChoices = std::move(choices);
    va_list args;
    va_start(args, format);
    promptText = FormatPrompt(format, args);
    va_end(args);
    promptAnswer = CutText(initial, kPromptAnswerMax);
    return RunPrompt("DLG_INPUT1", InputListMsgProc);
}

intptr_t NV_InputMsgProc(WindowHandle dialog, const Message &message)
{
    if (message.kind != MessageKind::Init)
        return CommonPromptCase(dialog, message, kIdPromptEdit);
    CenterDialog(dialog);
    SetControlText(GetControl(dialog, kIdPromptLabel), promptText);
    WindowHandle edit = GetControl(dialog, kIdPromptEdit);
    LimitControlText(edit, kPromptAnswerMax);
    SetControlText(edit, promptAnswer);
    SelectEditText(edit, 0, -1);
    SetFocus(edit);
    return 0;
}

intptr_t InputListMsgProc(WindowHandle dialog, const Message &message)
{
    if (message.kind != MessageKind::Init)
        return CommonPromptCase(dialog, message, kIdPromptCombo);
    SetControlText(GetControl(dialog, kIdPromptLabel), promptText);
    WindowHandle combo = GetControl(dialog, kIdPromptCombo);
    LimitControlText(combo, kPromptAnswerMax);
    FillChoices(combo, promptChoices);
    CenterDialog(dialog);
    SetControlText(combo, promptAnswer);
    SetFocus(combo);
    return 0;
}

int FillChoices(WindowHandle combo, const std::vector<std::string> &choices)
{
    ClearItems(combo);
    for (const std::string &choice : choices)
        AddItem(combo, choice);
    return static_cast<int>(choices.size());
}

void InstallSettingsPrompts()
{
    SetMailAddressPrompt([](std::string *answer) {
        // Set anew for each prompt, as RunPrompt clears it every time.
        helpTopic = kAnonymousPromptTopic;
        return PromptForText(answer, "Enter your e-mail address:");
    });
}
