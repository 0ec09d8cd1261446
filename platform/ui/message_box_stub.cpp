// Stands in until the window layer exists: the message goes to standard error.
#include "platform/ui/message_box.h"

#include <cstdio>

int ShowMessageBox(const std::string &caption, const std::string &text, MessageButtons buttons)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? kIdYes : kIdOk;
}
