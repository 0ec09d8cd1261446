#pragma once
// A dialog as data: caption, size and controls in dialog units (x and width
// in quarters of the average character width, y and height in eighths of the
// line height), turned into a window by RunDialog. Dialogs use the
// application font.
#include "platform/ui/window.h"

#include <vector>

struct ControlTemplate {
    ControlClass controlClass;
    int id;
    const char *text;
    uint32_t style; // ctlstyle bits
    int x, y, width, height;
};

struct DialogTemplate {
    const char *name;
    const char *caption;
    int width, height;
    std::vector<ControlTemplate> controls;
};
