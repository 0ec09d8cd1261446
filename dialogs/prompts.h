#pragma once
// One-line prompts (text, hidden password, remote directory list) and the
// helpers every dialog shares.
#include "platform/ui/window.h"

#include <string>
#include <vector>

// Bytes an answer may hold, and what the caller's text offered at the start
// keeps: a path up to PATH_MAX fits. The field takes as many characters; an
// answer of more bytes is cut, never inside a UTF-8 character.
inline constexpr size_t kPromptAnswerMax = 4096;

// Program-wide prompt state; one prompt is open at a time.
extern std::string promptAnswer; // initial text when a prompt opens, the answer after OK
extern int helpTopic;            // set by the caller before a prompt; reset to 0 when it closes

// 1 when confirmed with OK, 0 when cancelled. On OK the answer is copied into
// *text (when text is given) and stays in promptAnswer.
int PromptForText(std::string *text, const char *format, ...) __attribute__((format(printf, 2, 3)));
int PromptForPassword(std::string *text, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The answer, one of choices or typed, is left in promptAnswer only.
int PromptFromList(std::vector<std::string> choices, const std::string &initial, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// Procedures of the prompt dialogs: DLG_INPUT and DLG_INPUT_PASSWORD, and DLG_INPUT1.
intptr_t NV_InputMsgProc(WindowHandle dialog, const Message &message);
intptr_t InputListMsgProc(WindowHandle dialog, const Message &message);

// Fills a combo box with choices; returns their number.
int FillChoices(WindowHandle combo, const std::vector<std::string> &choices);

// Gives the settings below their prompts: the e-mail address an anonymous
// logon sends, asked while a profile loads.
void InstallSettingsPrompts();
