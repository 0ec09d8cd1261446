#pragma once
// Message boxes. Without a display (or in unattended runs) the caption and
// text go to standard error and the default button is the answer.
#include <string>

// ResumeOverwriteCancel: a partial file is there; its answers are kIdResume,
// kIdOverwrite and kIdCancel.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, ResumeOverwriteCancel };

// Results, numbered as the program has always numbered them.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
inline constexpr int kIdResume = kIdYes;
inline constexpr int kIdOverwrite = kIdNo;

// The picture beside the text: a question asked, or a warning that something failed.
enum class MessageIcon { None, Question, Warning };

// defaultId: the answer Enter gives (and an unattended run); 0 for the first button.
int ShowMessageBox(const std::string &caption, const std::string &text, MessageButtons buttons,
                   MessageIcon icon = MessageIcon::None, int defaultId = 0);
