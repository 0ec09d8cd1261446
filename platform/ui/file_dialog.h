#pragma once
// The system's open-file dialog.
#include "platform/ui/window.h"

#include <optional>
#include <string>
#include <vector>

struct FileFilter {
    std::string label;    // "Programs"
    std::string patterns; // "*.exe;*.pif": patterns separated by ";"
};

// An existing file chosen by the user, or nothing when cancelled. The first
// filter is selected; the current directory is left as it is. Without a
// person to ask it is cancelled, unless a test queued an answer.
std::optional<std::string> ChooseFileToOpen(WindowHandle owner, const std::string &title,
                                            const std::vector<FileFilter> &filters, const std::string &directory);

// Test seam: the next open-file dialog answers this (a path: chosen; none: cancelled).
void QueueOpenFileAnswerForTest(std::optional<std::string> answer);
